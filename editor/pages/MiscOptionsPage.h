#pragma once
// The group "Miscellaneous" of the page "Other options": a list of fifteen
// topics, each with a page of its own. Choosing a topic fills its page from
// the task; the page's controls take effect only with "Apply changes",
// which writes the shown page into the task and marks it changed. Changes
// not applied are dropped when another topic is chosen.
//
// Each page writes only the task fields and bits it owns: the log settings
// keep "delete previous log entries", which belongs to the log file page.
//
// GUI thread only.

#include "editor/pages/TaskPage.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TRangeEdit;

class TMiscOptionsPage : public TTaskPage {
  Q_OBJECT
public:
  enum TTopic {
    otDescription,
    otSecurity,
    otLogFile,
    otLogSettings,
    otFileNames,
    otJunctions,
    otCopySettings,
    otCopyTimeout,
    otPriority,
    otSpeed,
    otTimestamp,
    otSkipDirs,
    otScanDirs,
    otPower,
    otRemovable,
    otTopicCount
  };

  explicit TMiscOptionsPage(TBackupTask& task, QWidget* parent = nullptr);

  // Selects the topic and fills its page; "Apply changes" disabled.
  void ShowOptionsPage(int topic);
  int Topic() const { return FTopic; }
  // Writes the shown page into the task; false (nothing written) when the
  // page's input is refused, with the reason in the error label.
  bool ApplyChanges();
  // The message of the last refused apply.
  QString LastError() const { return FLastError; }

  QListWidget* lbOptions;
  QStackedWidget* pcOptions;
  QPushButton* btnApply;
  // Task description
  QPlainTextEdit* meDescription;
  // Task security
  QLineEdit* edPassword;
  QLineEdit* edConfirm;
  // Log file
  QRadioButton* rbDefaultLog;
  QRadioButton* rbTaskLog;
  QLineEdit* edLogName;
  QCheckBox* cbDeleteLog;
  QLabel* laLogDir;
  // Log settings
  QButtonGroup* rgMode;
  QCheckBox* cbPrintLog;
  QCheckBox* cbWarnings;
  QCheckBox* cbErrorSummary;
  QPushButton* bbLogReset;
  // Filename processing
  QButtonGroup* rgCase;
  QRadioButton* rbNoRepl;
  QRadioButton* rbRepl;
  QLineEdit* edReplChar;
  // Junction points
  QCheckBox* cbIgnoreJunctions;
  QCheckBox* cbJunctions;
  QCheckBox* cbFollowJunctions;
  // Copy settings
  QLabel* laBuffer;
  TRangeEdit* edBuffer;
  QPushButton* btnRestBuf;
  QCheckBox* cbWriteCache;
  // Copy time out
  TRangeEdit* reTimeout;
  TRangeEdit* reMaxTimeouts;
  // Copy priority
  QButtonGroup* rgPriority;
  QCheckBox* cbReduceCpu;
  // Transfer speed
  TRangeEdit* edMaxRate;
  // One box each
  QCheckBox* cbTimestamp;
  QCheckBox* cbSkipDirs;
  QCheckBox* cbScanDirs;
  QCheckBox* cbDisplayOff;
  QCheckBox* cbShowErrors;
  QCheckBox* cbNoVolCheck;

signals:
  // The junction settings changed: the form shows the entry's folders again.
  void JunctionsApplied();
  // The volume check changed: the form tests the entries' availability again.
  void VolumeCheckApplied();

protected:
  void LoadControls() override;

private:
  QWidget* MakeDescriptionPage();
  QWidget* MakeSecurityPage();
  QWidget* MakeLogFilePage();
  QWidget* MakeLogSettingsPage();
  QWidget* MakeFileNamePage();
  QWidget* MakeJunctionPage();
  QWidget* MakeCopySettingsPage();
  QWidget* MakeTimeoutPage();
  QWidget* MakePriorityPage();
  QWidget* MakeSpeedPage();
  QWidget* MakeBoxPage(const QString& title, std::initializer_list<QCheckBox*> boxes);
  void FillPage();
  void FillLogFilePage();
  void ShowLogOptions(int logMode);
  void UpdateLogOptionVisibility();
  void UpdateJunctionControls();
  bool ApplyPage();
  bool ApplySecurity();
  void OptionsChange();
  int BufferMaximum() const;

  int FTopic = -1;
  QString FLastError;
  bool FFilling = false;
};
