#pragma once
// TStatusWindow: a small window that is not modal and tells what a longer
// operation is doing: a title, a status line, an information line, an
// optional bar (moving block or position) and an optional Cancel button.
//
// The operation runs on a thread of its own, hands its steps to the GUI
// thread and reads Stopped() between them. The program creates one
// instance at start. Where no windows are in use (unattended runs, see
// WindowMessagesInUse) the window is never shown: the status lines go to
// the log and Stopped() stays false. GUI thread only, but Stopped() may be
// read from any thread.

#include <QPoint>
#include <QWidget>

#include <atomic>

class QLabel;
class QPushButton;
class TNewProgressBar;

class TStatusWindow : public QWidget {
  Q_OBJECT
public:
  explicit TStatusWindow(QWidget* parent = nullptr);

  // Shows the window, or updates it while it is visible (then the bar and
  // the place stay as they are). interval > 0: a moving block advanced
  // every interval ms; < 0: a position bar; 0: no bar. An empty titel
  // keeps the caption of a visible window.
  void ShowStatus(const QPoint& pos, const QString& titel, const QString& stat, bool allowBreak, int interval);
  // The lines shortened as paths to the width of the bar.
  void SetStatus(const QString& text);
  void SetInfo(const QString& text);
  // Clamped to the bar's range.
  void SetProgress(int position);

  // True once Cancel was pressed during the current status.
  bool Stopped() const { return FStopped; }

  QLabel* StatusLabel;
  QLabel* ProgLabel;
  TNewProgressBar* ProgressBar;
  QPushButton* btnCancel;

public slots:
  void btnCancelClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void CenterCancelButton();
  void SetPathLine(QLabel* label, const QString& text);

  std::atomic<bool> FStopped{false};
};
