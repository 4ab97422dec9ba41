#pragma once
// The automatic-backup page of the main window: on the left the schedule
// list (every used slot with its next start), on the right the 16 slot
// buttons and the group that edits the slot chosen: its task file, start
// mode, time, week days, "run if missed", status window, priority, rotation
// schedule, last run and log. The page edits the records of the main
// window's slot list; a slot's controls reach its record when another slot
// is shown or the page is left (StoreAutoTask).
//
// GUI thread only.

#include "backup/TaskEnums.h"
#include "main/AutoPageRules.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TBuMainForm;
class TCheckComboBox;

class TAutoPage : public QWidget {
  Q_OBJECT
public:
  explicit TAutoPage(TBuMainForm& form, QWidget* parent = nullptr);

  // Fills the page and shows slot index (0 for a negative one).
  void ShowAutoBackups(int index);
  // Takes the controls into slot index (nothing for a negative one).
  void StoreAutoTask(int index);
  // The slot shown; -1 when none (the page was left).
  int AutoTaskNr() const { return FAutoTaskNr; }
  void ForgetShownSlot() { FAutoTaskNr = -1; }

  void ShowAutoTask(int index);
  void UpdateSchedules(int selIndex);
  void UpdateSlotButtonHints();
  // The user chose a start mode (noPrompt: without the questions).
  void ChangeAutoMode(TAutoStart mode, bool noPrompt);

  // The open dialog for a task file; tests replace it.
  std::function<QString(QWidget* parent, const QString& folder)> ChooseTaskFile;

  // The page's own texts, tips and choices in the language in use; again on a switch.
  void RetranslateTexts();

signals:
  // "Keep running in background" as the slots now ask: set to waitActive,
  // or, with tickOnly, ticked when waitActive (never unticked).
  void KeepRunningProposed(bool waitActive, bool tickOnly);

private:
  void BuildPage();
  QWidget* BuildSlotGroup();
  TAutoTask& Slot(int index);
  TSlotEdit EditOfControls() const;
  void ShowEdit(const TSlotEdit& edit);
  void ShowTimeAndDays(TAutoStart mode);
  void UpdateAutoFlags(bool tickOnly);

  void AutoTaskBtnClick(int index);
  void bbLoadAutoTaskClick();
  void bbRemTaskClick();
  void bbEditTaskClick();
  void btbRunAutoClick();
  void bbAltSchedClick();
  void bbShowLogClick();
  void bbSchedListClick();
  void dtpAutoTimeChange();
  void lvSchedulesClick(QTreeWidgetItem* item);
  void lvSchedulesDblClick(QTreeWidgetItem* item);

  TBuMainForm& FForm;
  int FAutoTaskNr = -1;
  TAutoStart FAutoMode = TAutoStart::asNone;
  bool FAtShowing = false;

  QLabel* laTitle = nullptr;
  QLabel* laComing = nullptr;
  QLabel* laAutoName = nullptr;
  QLabel* laStatusWin = nullptr;
  QLabel* laPriority = nullptr;
  QLabel* laLastBackup = nullptr;
  QTreeWidget* lvSchedules = nullptr;
  QPushButton* bbSchedList = nullptr;
  QButtonGroup* FSlotButtons = nullptr;
  QGroupBox* gbAutoStart = nullptr;
  QLineEdit* AutoTaskName = nullptr;
  QPushButton *bbLoadAutoTask, *bbRemTask, *bbEditTask, *btbRunAuto;
  QComboBox* cbAutoStart = nullptr;
  QLabel* laAutoTime = nullptr;
  QTimeEdit* dtpAutoTime = nullptr;
  QLabel* laWeekdays = nullptr;
  TCheckComboBox* ccWeekdays = nullptr;
  QCheckBox* cbRunIfMissed = nullptr;
  QComboBox* AutoEndCbx = nullptr;
  QComboBox* PriorityCB = nullptr;
  QGroupBox* gbSchedInfo = nullptr;
  QLabel* laSchedInfo = nullptr;
  QPushButton* bbAltSched = nullptr;
  QLabel* LastAutoBuTime = nullptr;
  QLabel* LastBackupStatus = nullptr;
  QLabel* laAutoLog = nullptr;
  QPushButton* bbShowLog = nullptr;
};
