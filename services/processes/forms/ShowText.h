#pragma once
// The output window: a small window with the text a console program wrote.

#include <QDialog>

class QPlainTextEdit;
class QWidget;

class TfrmShow : public QDialog {
  Q_OBJECT
public:
  explicit TfrmShow(QWidget* parent = nullptr);
  // Shows nothing for an empty text. Delay 0: modal with an OK button until
  // closed; otherwise shown without a button for Delay seconds while the
  // caller goes on (it returns at once). GUI thread.
  void Execute(const QString& title, const QString& text, int delaySeconds);
  QString Text() const;
  bool ButtonsVisible() const;

private:
  QPlainTextEdit* FMemo;
  QWidget* FButtons;
};

// A window made for the one call and freed after it (once its delay has
// passed).
void ShowTextWindow(const QString& title, const QString& text, int delaySeconds);
// Makes the process runner's ShowOutput flag use this window.
void InstallProcessTextWindow();
