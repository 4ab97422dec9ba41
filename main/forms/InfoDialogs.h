#pragma once
// Three small modal dialogs of the main program, each made for one use by
// its wrapper and freed afterwards:
// - TShowInfoDialog: a text of several lines with an optional action
//   button, optional status lines and an optional file list (the schedule
//   notice of the tray icon);
// - TStartImmDialog: how a backup started from the tray ends (backup only,
//   then standby, then hibernation);
// - TSelectDateDialog: a fixed date, or one relative to now.
// Where no windows are in use (unattended runs) none is shown and each
// answers Cancel. GUI thread only.

#include "foundation/CBFunctions.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/PreferencesFwd.h"

#include <QDialog>
#include <QPoint>

#include <functional>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TListSelectDialog;

// The answer of the information dialog's start button, beside the box results.
inline constexpr TModalResult mrContinue = static_cast<TModalResult>(12);

class TShowInfoDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowInfoDialog(QWidget* parent = nullptr);

  // pos: both coordinates negative centre the dialog on the screen, else its
  // top-left (bottomRight: bottom-right) corner, kept in the work area.
  TModalResult Execute(const QString& titel, const QString& infoText, const QString& buttonText, const QPoint& pos,
                       bool bottomRight, bool showDesktopBtn, bool showStat, const TGetStrings& getFileList);
  void ShowStatus(const QString& timeStatus, const QString& fileStatus);

  QLabel* laInfo;
  QLabel* laStatus;
  QLabel* laFiles;
  QPushButton* btClose;
  QPushButton* btOpen;
  QPushButton* btShowList;
  QPushButton* btStart;
  TListSelectDialog* FileListDlg;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void ShowFileList();

  int DefaultWidth = 0;
  TGetStrings FGetFileList;
  TModalResult FResult = TModalResult::mrCancel;
};

class TStartImmDialog : public QDialog {
  Q_OBJECT
public:
  explicit TStartImmDialog(QWidget* parent = nullptr);

  // mrOk backup only, mrYes then standby, mrNo then hibernation, mrCancel.
  TModalResult Execute(const QPoint& pos, const QString& taskName);

  QPushButton* bbOk;
  QPushButton* bbStandby;
  QPushButton* bbHibernate;
  QPushButton* bbCancel;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QPoint FCursor;
  TModalResult FResult = TModalResult::mrCancel;
};

class TSelectDateDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectDateDialog(QWidget* parent = nullptr);

  // True on OK, with Mode (0 fixed, else the unit), Count and Date (without
  // its time of day) of dateSel set; Auto stays.
  bool Execute(const QPoint& pos, const QString& title, TDateSelection& dateSel);
  // The moment the relative date counts back from; tests replace it.
  std::function<TDateTime()> Now;

  QRadioButton* rbFixed;
  QRadioButton* rbRelative;
  QStackedWidget* pcDate;
  QDateTimeEdit* dtpDate;
  QSpinBox* reCount;
  QComboBox* cbTimeUnit;
  QLabel* laDate;
  QPushButton* btOk;
  QPushButton* btCancel;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SelectMode(int mode);
  void ShowRelativeDate();
  void UnitChanged();
};

// The wrappers: each makes its dialog, runs it and frees it.
TModalResult ShowInfoList(const QString& titel, const QString& infoText, const QString& buttonText, const QPoint& pos,
                          bool bottomRight, bool showDesktopBtn, bool showStat, const TGetStrings& getFileList = {});
// The information dialog while ShowInfoList shows it, else nullptr.
TShowInfoDialog* ShownInfoDialog();
TModalResult StartImmediate(const QPoint& pos, const QString& taskName);
bool SelectDate(const QPoint& pos, const QString& title, TDateSelection& dateSel);
