#pragma once
// TErrorActionDialog ("Subsequent action") chooses the errors on which the
// end action of a run (standby, shutdown, ...) is skipped, as the bit mask
// that travels on the command line as /erractions. The mask changes only on
// OK; without windows (unattended runs) the dialog answers Cancel. GUI
// thread only.

#include <QDialog>
#include <QPoint>

class QCheckBox;
class QGroupBox;
class QPushButton;

// The error classes by bit: 1 task file not found, 2 destination not
// accessible, 4 source directory not found, 8 invalid task configuration,
// 16 other errors.
inline constexpr int ErrorActionCount = 5;

class TErrorActionDialog : public QDialog {
  Q_OBJECT
public:
  explicit TErrorActionDialog(QWidget* parent = nullptr);

  bool Execute(const QPoint& pos, const QString& subAction, int& checkMask);

  QGroupBox* gbSettings;
  QCheckBox* cbErr[ErrorActionCount];  // cbErr1, cbErr2, cbErr4, cbErr8, cbErr16
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The dialog for one call, its top-left corner at pos; true on OK with the
// mask of the checked errors.
bool EditErrorActions(const QPoint& pos, const QString& subAction, int& checkMask);
