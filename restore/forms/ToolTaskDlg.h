#pragma once
// TToolTaskDialog: what the restore and the verify dialog have alike. Both
// show a task that comes from a backup: where its copies lie (separated
// files or zip archives, in a folder or on an FTP server), the folder they
// are compared with or restored to, the age of the files, the log, mail and
// the column of task-file buttons. The base builds these controls and
// carries out the task-file commands (load, save, save as, "save?" before
// loading or closing, scheduled task) over the few hooks by which the
// dialogs differ: their task, its file functions and their texts.
//
// GUI thread only.

#include "backup/BackupTaskFile.h"
#include "backup/RunEnumsFwd.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "restore/RestoreStart.h"

#include <QDialog>
#include <QStyle>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TRangeEdit;
enum class TLogKind;

// What the program lends the dialogs: its progress window, its end action
// and its scheduled-task wizard.
struct TToolDialogHost {
  TProgressWindowRunner Runner;
  std::function<void(TBuResult)> PerformAction;
  std::function<void(const QString& taskFolder, const QString& taskFile)> ScheduleTask;
};

class TToolTaskDialog : public QDialog {
public:
  // The host's seams, the scheduled-task button where the scheduler
  // answers, and the zip archive chosen in the file dialog.
  void UseHost(const TToolDialogHost& host);

  // Seams: the task file to load or save (empty: cancelled), the zip
  // archive of layouts 1 and 2, the progress window of Start and the
  // scheduled-task wizard (unset: the button stays disabled).
  std::function<QString(const QString& title, const QString& start, bool save)> ChooseTaskFile;
  std::function<QString(const QString& title, const QString& dir, const QString& file)> ChooseZipFile;
  TProgressWindowRunner RunInProgressWindow;
  std::function<void(const QString& taskFolder, const QString& taskFile)> ScheduleTask;
  // The end action a run asked for (shut down, log off, standby, hibernate).
  std::function<void(TBuResult result)> PerformAction;
  // A run started here lasts (its Start returned before its end).
  bool RunActive() const { return FRunActive; }

  // ---- the controls both dialogs have, named as the tasks' fields say
  QGroupBox* gbxSource;
  QRadioButton *rbSingle, *rbFolderZip, *rbZip;
  QLabel* Label3;
  QRadioButton *rbLocal, *rbFtp;
  QStackedWidget* pcSource;
  QWidget *tsDir, *tsFtp;
  QComboBox* cbSource;
  QToolButton *btnVolume, *btnAccount, *btSource;
  QLineEdit* edtFtp;
  QToolButton* btFtp;
  QGroupBox* gbxDest;
  QRadioButton *rbtOrigin, *rbtSelect;
  QStackedWidget* pcDest;
  QWidget *tsOrigin, *tsSelection;
  QLabel* Label5;
  QPushButton* bbtDriveId;
  QComboBox* cbDest;
  QToolButton* btDest;
  QGroupBox* gbTimeSlot;
  QRadioButton *rbAll, *rbNewer, *rbSince, *rbOlder, *rbBefore, *rbDate;
  QStackedWidget* pcDate;
  QWidget *tsPeriod, *tsDate;
  TRangeEdit* reCount;
  QComboBox* cbTimeUnits;
  QDateEdit* dpDate;
  QGroupBox* gbBakFiles;
  QLabel *Label1, *laBakSec, *Label6, *lasyncSec;
  QPushButton* btnBakCopies;
  QGroupBox* gbxFilter;
  QLineEdit* FilterText;
  QToolButton* FilterBtn;
  QPushButton* bbPassword;
  QGroupBox* gbMail;
  QCheckBox* cbMail;
  QPushButton* MailBtn;
  QGroupBox* gbLog;
  QLabel* lbProt;
  QPushButton *btnLog, *bbtShowLog;
  QPushButton *LoadBtn, *SaveBtn, *SaveAsBtn, *btnSchedTask, *bbtStart, *bbtInfo, *bbtBack;

  // The age of the files: mode 0 all, 1 before, 2 since, 3 to 10 older
  // (odd) or newer (even) than a count of days, weeks, months or years,
  // 11 only the date.
  void SetAgeMode(int mode, bool silent);

  // ---- the task-file commands
  // 0 saved or nothing to save, 1 not saved and no task file, 2 cancelled.
  int CheckTaskSaved();
  // Load: "save?" first, then the chosen file; false when cancelled or unread.
  bool OpenTaskFile();
  bool SaveTaskFileAs();
  void SaveBtnClick();
  void btnSchedTaskClick();

protected:
  // How the dialog names its task files and asks about them.
  struct TTaskFileTexts {
    QString Filter;     // "Restore tasks|*.%s"
    QString Extension;  // without the dot
    QString LoadTitle;
    QString SaveTitle;
    QString NewTaskQuestion;    // "save?" for a task without file
    bool FileNameOnly = false;  // the question names the file without its folder
    QString TaskTitle;          // "Restore task", before the file's name
  };

  TToolTaskDialog(QWidget* parent, const QString& helpTopic);

  // The groups and columns; the texts are each dialog's own.
  QWidget* BuildSourceGroup(const QString& title, const char* name, const QString& location);
  QWidget* BuildDestGroup(const QString& title);
  QWidget* BuildAgeGroup();
  // The age controls' clicks to SetAgeMode.
  void ConnectAgeControls();
  QGroupBox* BuildFilterGroup(QWidget* parent);
  // The security copies to leave out (checkable: they count only when ticked).
  QGroupBox* BuildSecCopyGroup(const QString& title, bool checkable);
  // The password button, mail and log groups at the foot of layout.
  void AddPasswordMailLog(QWidget* column, QVBoxLayout* layout, const QString& passwordHint, const QString& mailHint);
  struct TButtonTexts {
    QString Load, Save, SaveAs, Schedule, Start, StartHint;
  };
  QWidget* BuildButtonColumn(const TButtonTexts& texts);

  // The fixed password (its button's glyph shows whether one is set) and
  // the drive identifier of the task, each through its own question.
  void EditFixedPassword(QString& defPwd);
  void ShowPasswordGlyph(const QString& defPwd);
  void EditDriveIdent(QString& driveIdent);

  // The task file shown modally, read with logMode as the log mode of a
  // file without its own; the task file read, or the one last saved or
  // loaded in the window; empty when it is missing or unread.
  QString ShowTaskFileModal(const QString& file, int& protMode, int logMode, QString& cryptPwd);

  // Start through the host's progress window, or a plain one, and return;
  // done follows at the run's end, unless the dialog has gone. While a run
  // lasts, Start is disabled and a second run is refused with a message
  // (false); the dialog does not close.
  bool RunInWindow(TWindowJob job, const QString& iniName, TJobDone done);

  // The log settings (with the task's own log file once it came from a
  // file), and the log of the task in the viewer.
  void EditTaskLog(const QPoint& pos, TLogKind kind, bool loaded, int& protMode, QString& taskLogName);
  void ShowTaskLog(const QString& taskLogName, const QString& taskFile);

  // ---- what the dialogs supply
  virtual TTaskFileTexts TaskFileTexts() const = 0;
  virtual QString TaskFileName() const = 0;
  virtual bool TaskChanged() const = 0;
  virtual bool TaskLoaded() const = 0;
  virtual int& TaskAgeMode() = 0;
  virtual bool ReadTask(const QString& fileName) = 0;
  virtual bool WriteTask(const QString& fileName) = 0;
  // After a task file was loaded through OpenTaskFile.
  virtual void TaskOpened() {}
  virtual QPoint SaveQuestionPos() const = 0;
  virtual void ShowTask() = 0;
  virtual void TakeTask() = 0;
  virtual void SetEditStatus(TEditStatus status) = 0;
  virtual void SetCaption(const QString& fileName) = 0;
  virtual void ShowLogMode() = 0;
  virtual void MarkChanged() = 0;

  // Reads fileName into task; the options snapshot of a task loaded before
  // stays, so that closing never turns a loaded task into the defaults.
  template <class Task, class Options>
  bool ReadTaskFile(const QString& fileName, Task& task, Options& snapshot,
                    TTaskFileResult (*read)(const QString&, Task&, const TTaskFileEnv&))
  {
    TakeTask();
    const bool loaded = task.LoadedTask;
    const Options before = snapshot;
    const TTaskFileResult result = read(fileName, task, DefaultTaskFileEnv());
    if (loaded)
      snapshot = before;
    if (!result.Ok) {
      ErrorMessage(result.Error);
      return false;
    }
    ShowTask();
    SetEditStatus(TEditStatus::esSaved);
    return true;
  }
  // Writes the shown task to fileName. The first file of this opening:
  // what it shows now comes back at the close, as after a load.
  template <class Task>
  bool WriteTaskFile(const QString& fileName, Task& task,
                     TTaskFileResult (*write)(const QString&, Task&, const TTaskFileEnv&))
  {
    TakeTask();
    if (!task.LoadedTask)
      task.SaveOptions();
    const TTaskFileResult written = write(fileName, task, DefaultTaskFileEnv());
    if (!written.Ok) {
      ErrorMessage(written.Error);
      SetEditStatus(TEditStatus::esChanged);
      return false;
    }
    SetCaption(fileName);
    SetEditStatus(TEditStatus::esSaved);
    return true;
  }

  void keyPressEvent(QKeyEvent* event) override;

private:
  QString ChooseTask(const QString& title, const QString& start, bool save);

  QString FHelpTopic;
  bool FRunActive = false;
};

// The part of the restore and the verify dialog that works on their task
// alike: the base's hooks that only look at the task, the handlers that
// only edit it, the shared controls filled from it and taken back, and the
// close that brings back the settings shown before a task file was read.
// Made for TRestoreTask and TVerifyTask (ToolTaskDlg_task.cpp).
template <class Task>
class TToolTaskDialogOf : public TToolTaskDialog {
public:
  // The settings of iniName (or of the program's fallback file), once.
  void Init(const QString& iniName);
  // The dialog's state into the settings file; a failure is shown.
  void SaveToIni();
  // Forgets the settings file, so that the dialog's end writes nothing.
  void ForgetIniName() { FTask.FIniName.clear(); }
  void ResetPosition() { move(50, 50); }

  // The handlers of the base's controls that each dialog has its own way with.
  virtual void btSourceClick() = 0;
  virtual void btnVolumeClick() = 0;
  virtual void btnAccountClick() = 0;
  virtual void btDestClick() = 0;
  virtual void FilterBtnClick() = 0;
  virtual void btnBakCopiesClick() = 0;
  virtual void btnLogClick() = 0;
  virtual void bbtStartClick() = 0;

  void btFtpClick();
  void bbPasswordClick();
  void bbtDriveIdClick();
  void cbMailClick();
  void MailBtnClick();
  void bbtShowLogClick();
  void bbtInfoClick();

protected:
  TToolTaskDialogOf(QWidget* parent, const QString& helpTopic);

  bool TaskChanged() const override { return FTask.EditStatus == TEditStatus::esChanged; }
  bool TaskLoaded() const override { return FTask.LoadedTask; }
  int& TaskAgeMode() override { return FTask.AgeMode; }
  QString TaskFileName() const override;
  bool ReadTask(const QString& fileName) override;
  bool WriteTask(const QString& fileName) override;
  void SetEditStatus(TEditStatus status) override;
  void ShowLogMode() override;
  void MarkChanged() override;
  void done(int result) override;

  // The shared controls from the task and back; each dialog adds its own.
  void ShowSharedTask();
  void TakeSharedTask();
  void ShowFilter();
  // The task's histories into the source and destination boxes, their
  // texts kept.
  void ShowHistories();
  // The controls whose handlers are the same in both dialogs.
  void ConnectSharedHandlers();
  // The account of the backup location, asked under title.
  void EditSourceAccount(const QString& title);
  // An FTP server as the backup location: taken when the task is filled in
  // or loaded, else chosen in the FTP dialog; the layouts of archives then
  // go. Whether the server was taken.
  bool TakeFtpSource(bool useFtp);

  Task FTask;
  bool FShowing = false;  // controls are being filled: no change marks
};

// Shared by the dialogs' builders.
namespace ToolForms {

template <class W>
W* Named(W* widget, const char* name, const QString& hint = QString())
{
  widget->setObjectName(QString::fromLatin1(name));
  if (!hint.isEmpty())
    widget->setToolTip(hint);
  return widget;
}
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon);
void SetHistory(QComboBox* combo, const QStringList& history, const QString& text);
QPoint TopRightOf(const QWidget* w);
QPoint BottomLeftOf(const QWidget* w);
// The "save?" before a changed task is left, asked through ask (which
// answers Yes, No or Cancel): Yes saves through save, No with a task file
// drops the changes through dropChanges. 0 saved or dropped, 1 not saved
// and no task file, 2 cancelled or the save failed.
int AskToSaveTask(const QString& file, const QString& newTaskQuestion, bool fileNameOnly,
                  const std::function<TModalResult(const QString& question)>& ask, const std::function<bool()>& save,
                  const std::function<void()>& dropChanges);
// The security copies a record names: "Directories with prefix ...",
// "Files with suffix ..." or "none".
QString SecCopyNames(const TSecSettings& sec);

}  // namespace ToolForms
