#pragma once
// The answers of the new-task wizard and how they become a task. The
// wizard (NewTaskWizard.h) fills a TWizardAnswers; the editor's new-task
// command turns it into its task with ApplyWizardAnswers (or writes it at
// once with WriteWizardTask), and the main window sets an automatic-backup
// slot from AutoNr and the fields after it.
//
// The record keeps the names the wizard's answers have always had; it is
// not the task model TBackupTask (backup/BackupTask.h), whose name it once
// shared. No widgets: any thread may call these.

#include "backup/BackupTaskFile.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/PreferencesFwd.h"
#include "foundation/ProgramState.h"
#include "services/ftp/FtpParams.h"

#include <QString>

#include <functional>

enum class TBackupOption { boGzComp, boZipComp, boEncrypt, boVerify };

// A set of TBackupOption: bit 0 boGzComp to bit 3 boVerify.
class TBackupOptions {
public:
  void Include(TBackupOption o) { FBits |= Bit(o); }
  void Exclude(TBackupOption o) { FBits &= ~Bit(o); }
  bool Contains(TBackupOption o) const { return (FBits & Bit(o)) != 0; }
  void Clear() { FBits = 0; }
  quint32 Bits() const { return FBits; }
  bool operator==(const TBackupOptions&) const = default;

private:
  static quint32 Bit(TBackupOption o) { return 1u << int(o); }
  quint32 FBits = 0;
};

struct TWizardAnswers {
  QString NewTaskName;         // out: the task file chosen at "Done"
  QString TargetDir;           // in and out: the local or network destination
  bool FtpTarget = false;      // in and out
  TFtpParams FtpSettings;      // in and out; written back only for FTP
  QString DirList;             // out: the sources as comma text
  int TargetMode = 0;          // out: DestMode 0-7
  QString ZipName;             // out: empty for separate files and zip per root directory
  QString EncPwd;              // out: the encryption password entered, else empty
  TBackupOptions Options;      // out
  int AutoNr = -1;             // out: automatic-backup slot 0-15, -1 none
  TAutoStart AutoMode = TAutoStart::asNone;
  TDateTime AutoTime = 0;      // time of day only
  quint32 AutoDays = 0;        // bit 0 Monday to bit 6 Sunday
  bool Resume = false;         // run at the next logon when a start was missed
};

// The sources of the answers in list order.
QStringList WizardSources(const TWizardAnswers& answers);

// The task the answers stand for: the new-task state of the settings, the
// destination (or FTP server) with the buffer size that goes with it, the
// method, compression, verification, encryption (a password entered is
// kept as the task's fixed one) and one source entry per directory.
void ApplyWizardAnswers(const TWizardAnswers& answers, TBackupTask& task, const TTnSettings& settings = TnSettings);

// Why a new task cannot be written, in the order the checks run.
enum class TNewTaskError {
  None,
  IllegalDestName,   // a component of the destination is no valid name
  DestOnSourceRoot,  // the destination is the root of a source's drive
  MethodSources,     // the method does not fit the sources (names, drives)
  NoSources,
  NoDestination,     // no local destination, or an FTP one without server or user
  Overlap,           // a source inside the destination or the destination inside a source
  RunPaths           // refused by the run's own checks (backup/RunValidation.h)
};

struct TNewTaskCheck {
  TNewTaskError Error = TNewTaskError::None;
  QString Message;  // translated, for the error box
  bool Ok() const { return Error == TNewTaskError::None; }
};

// The editor's checks of a task (backup/TaskChecks.h) without questions,
// then the run's: a task that passes is one the run accepts. Paths compare
// as whole names with links resolved: a source inside its destination is
// refused as well as the destination inside a source.
TNewTaskCheck CheckNewTask(const TBackupTask& task);

struct TWizardTaskResult {
  TNewTaskCheck Check;      // why the task was refused; Ok when it passed
  TTaskFileResult File;     // the write, when the check passed
  bool Ok() const { return Check.Ok() && File.Ok; }
};

// Applies the answers, checks the task as a run would (CheckNewTask) and,
// only when it passes, counts its entries with countEntries and writes it to
// NewTaskName as a task's first version. The entries start with unknown
// counts (stored as -1, so that a reader counts them): without countEntries,
// or where it could not count, they are written so.
// The steps of WriteWizardTask for a caller that counts on a thread of its
// own in between: the answers applied and checked (File.Ok once the task
// may be written), then the file written.
TWizardTaskResult PrepareWizardTask(const TWizardAnswers& answers, TBackupTask& task,
                                    const TTaskFileEnv& env = DefaultTaskFileEnv());
TTaskFileResult WriteWizardTaskFile(const TWizardAnswers& answers, TBackupTask& task,
                                    const TTaskFileEnv& env = DefaultTaskFileEnv());
TWizardTaskResult WriteWizardTask(const TWizardAnswers& answers, TBackupTask& task,
                                  const TTaskFileEnv& env = DefaultTaskFileEnv(),
                                  const std::function<void(TBackupTask&)>& countEntries = {});
