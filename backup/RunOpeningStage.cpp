// The opening of a backup run, up to the program before it.
#include "backup/RunOpeningStage.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/CountAhead.h"
#include "backup/ExternalProgs.h"
#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/RunValidation.h"
#include "backup/SyncDest.h"
#include "backup/TaskChecks.h"
#include "backup/ZipRun.h"
#include "foundation/DayNames.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"
#include "services/snapshots/VssThread.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Both tables share one index, 0 to 3. ModeItems is translated for display, while ModeWords goes
// into destination paths and stays the same in every language.
const char* const ModeItems[] = {N_("Update"), N_("Full (new)"), N_("Differential"), N_("Incremental")};
const char* const ModeWords[] = {"Updt", "Full", "Diff", "Incr"};

QString ModeItem(int index)
{
  // An index outside the table falls back to the text of Update.
  return index >= 0 && index < 4 ? _(ModeItems[index]) : _(ModeItems[0]);
}

QString DateTimeText(TDateTime t)
{
  return TimeStampToStr(t);
}

// The backup mode the task's three switches stand for.
int TaskModeIndex(const TBackupTask& task)
{
  // ClearDest off settles the mode alone, and the other two switches count only when it is on.
  // With all three on the result is 3, incremental.
  if (!task.ClearDest)
    return 0;
  if (!task.UseChanged)
    return 1;
  return task.ResetChanged ? 3 : 2;
}

QString ReplaceModePlaceholder(QString text, int modeIndex)
{
  // The index is clamped, so a value above 3 gives "Incr" instead of reading past the table.
  return text.replace(QStringLiteral("%mode%"), QLatin1String(ModeWords[qBound(0, modeIndex, 3)]), Qt::CaseInsensitive);
}

}  // namespace

TRunOpeningStage::TRunOpeningStage(TRunContext& run) : FRun(run) {}

// Prepares what both outcomes need. Title and start time are set before the check because
// ConfigurationValid begins the log with them when it refuses the task.
bool TRunOpeningStage::Begin()
{
  // Opening steps 1 to 3.
  FRun.Task.SaveEntryCounters();
  FRun.Log.InitLog(_("Data backup"));
  FAwakeError.clear();
  // A failed inhibitor does not stop the run. Its error text is kept until Open has begun the log
  // and can write it.
  FRun.KeepAwake = TLogindInhibitor(QStringLiteral("idle:sleep"), QStringLiteral("Tarnwick"), _("A backup is running"),
                                    QStringLiteral("block"), &FAwakeError);
  FRun.Title = MakeTitle(FRun.Slot, FRun.TaskName);
  FRun.StartTime = NowDateTime();
  return ConfigurationValid(FRun.TaskName);
}

void TRunOpeningStage::Reset()
{
  // A working copy: the user's choice in ApplyCommandTimeSlot changes FTimeSlot and leaves the
  // command line's value in Options untouched.
  FTimeSlot = FRun.Options.CmdTmPeriod;
}

// Returns no value when the run may go on, and a result when it ends here. The steps build on each
// other: the password decides the encryption mark, ComputeSwitches puts that mark and the mode in
// place, and the log title, the progress view and the destination then use them.
std::optional<TBuResult> TRunOpeningStage::Open()
{
  const int slot = FRun.Slot;
  const bool awake = FRun.KeepAwake.Held();
  // A lock file that no live run holds is what a killed run left: it is
  // taken over, and the new log names the run it belonged to.
  QString interrupted;
  TDateTime interruptedAt = 0;
  // Read before CreateLockFile, which may replace the old file and with it the name of the
  // interrupted run. The answer is held until the log has begun.
  const bool leftBehind = ReadLockFile(FRun.Env.LockDir, interrupted, interruptedAt);
  FRun.LockCreated = CreateLockFile(FRun.Env.LockDir, FRun.TaskName);
  if (FRun.Task.Encrypt && !AskEncryptionPassword())
    return TBuResult::brError;

  ComputeSwitches(slot, FRun.InterAct);
  FRun.Log.BeginLog(FRun.StartTime, FRun.Title + FRun.Mark);
  FRun.InitMail();
  WriteLogHeader(slot);
  WriteTaskWarnings(true);
  if (!awake)
    FRun.WriteLine(TLogLevel::Short,
                   TLogMarker::Step + _("The system may go to sleep during the backup") + QStringLiteral(" (") +
                       FAwakeError + u')',
                   false);
  if (leftBehind)
    FRun.WriteLine(TLogLevel::Long,
                   TLogMarker::Step +
                       SafeFormat(_("A backup run of \"%s\" did not end: its lock file was removed"), {interrupted}),
                   false);
  // Held by a run of another task, the lock file is not this run's to make.
  if (!FRun.LockCreated && !LockFileExists(FRun.Env.LockDir))
    FRun.WriteLine(TLogLevel::Long,
                   TLogMarker::Step + SafeFormat(_("The lock file could not be created in \"%s\""), {FRun.Env.LockDir}),
                   false);
  // Asked before the progress view opens, so an abort at this point has no view to close.
  if (!ApplyCommandTimeSlot())
    return AbortOpening();
  OpenProgressView(slot);
  // Needs the ModeIndex from ComputeSwitches, as %mode% in the destination is replaced with it.
  FRun.BaseDest = ExpandBaseDest();
  if (!RunProgramBefore())
    return AbortOpening();
  return std::nullopt;
}

// A slot from 1 up wins over the task name: slot 3 with the task name Docs gives "Automatic backup
// 3: Docs". Otherwise the task file is shown relative to the task folder.
QString TRunOpeningStage::MakeTitle(int slot, const QString& taskName) const
{
  if (slot >= 1)
    return SafeFormat(_("Automatic backup %u: "), {slot}) + FRun.SlotInfo.TaskName;
  if (!taskName.isEmpty())
    return _("Backup task") + QStringLiteral(": ") + MakeRelativePath(FRun.Env.TaskFolder, taskName);
  return _("New backup task");
}

// The destination text of the task, or the one given for this run.
static QString DestinationText(const TBackupTask& task, const TBackupRunOptions& options)
{
  // For FTP the host of the task is used even when the run was given a DestDir.
  if (task.BuFtp)
    return task.FtpPar.Host;
  return options.DestDir.isEmpty() ? task.Destination : options.DestDir;
}

// Makes a relative destination absolute: "../bak" in the task /home/u/tasks/docs becomes
// /home/u/bak. Without a task file the text comes back relative, and ConfigurationProblem then
// refuses it.
QString TRunOpeningStage::AnchoredDestination(const QString& dest) const
{
  if (FRun.Task.BuFtp || dest.isEmpty() || IsAbsolutePath(dest) || IsVolumePath(dest) ||
      dest.contains(QLatin1String("://")) || FRun.TaskName.isEmpty())
    return dest;
  // A relative destination lies beside the task file, not wherever the run was started.
  return QDir::cleanPath(JoinPath(ExtractFilePath(FRun.TaskName), dest));
}

// Returns the first problem found as text, or an empty string when the task can run. It only reads
// the run's state, so it can be called before anything has been opened.
QString TRunOpeningStage::ConfigurationProblem() const
{
  // The line break in the message is replaced because the reason is written as a single log line.
  if (const TTaskCheck moving = CheckSourceDeletion(FRun.Task); !moving.Ok())
    return QString(moving.Message).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  if (DestinationText(FRun.Task, FRun.Options).trimmed().isEmpty())
    return FRun.Task.BuFtp ? _("The task names no FTP server") : _("The task names no destination");
  if (FRun.Task.Entries.IsEmpty())
    return _("The task has no source entry");
  bool anySelected = false;
  for (int i = 0; i < FRun.Task.Entries.Count(); ++i)
    anySelected |= FRun.Task.Entries[i].Selected;
  if (!anySelected)
    return _("No source entry of the task is selected");
  // The paths as the run will use them, for the checks of destructive modes.
  const int modeIndex =
      FRun.Options.SpecMode != TSpecMode::smTask ? int(FRun.Options.SpecMode) : TaskModeIndex(FRun.Task);
  // FRun.ModeIndex is not set until ComputeSwitches runs in Open, so %mode% is filled from the
  // local index.
  QString destination = AnchoredDestination(
      GetResolvedVolumePath(ReplaceModePlaceholder(DestinationText(FRun.Task, FRun.Options), modeIndex), false));
  // A path still relative after anchoring means there was no task file to anchor it to.
  if (!FRun.Task.BuFtp && !IsAbsolutePath(destination) && !IsVolumePath(destination) &&
      !destination.contains(QLatin1String("://")))
    return SafeFormat(_("The destination \"%s\" is a relative path, and the task has no file it could lie beside"),
                      {destination});
  // An absolute subfolder replaces the destination, a relative one is added to it: "week1" under
  // /mnt/b gives /mnt/b/week1.
  if (!FRun.Options.BackupSubDir.isEmpty())
    destination = IsAbsolutePath(FRun.Options.BackupSubDir) ? FRun.Options.BackupSubDir
                                                            : JoinPath(destination, FRun.Options.BackupSubDir);
  if (DestModes::IsZipMode(FRun.Task.DestMode)) {
    // One file name: an archive, its segments and its versions stay in the destination.
    const QString zip =
        FRun.Task.DestMode == DestModes::ZipPerRootDir
            ? RootZipName(QStringLiteral("/x"), FRun.Task.ZipName, QStringLiteral("x"), QString(), 0).mid(1)
            : FRun.ZipFileName();
    // With an archive per root folder the name under test is built from a sample root, "x", so the
    // message quotes the task's ZipName instead. The null character is tested separately because
    // system calls would end the name there.
    if (!IsSingleName(zip) || zip.contains(QChar(0)))
      return SafeFormat(_("The name of the zip archive \"%s\" is not one file name: it may hold no \"/\" and may "
                          "not be \"..\""),
                        {FRun.Task.DestMode == DestModes::ZipPerRootDir ? FRun.Task.ZipName : zip});
  }
  // The mode switches of a command line or a rotation step clear as well.
  const bool files = !DestModes::IsZipMode(FRun.Task.DestMode);
  const bool rotationClears =
      FRun.Slot >= 1 && FRun.SlotInfo.Alternating() && RotationStepKind(FRun.SlotInfo.Schedule) >= 2;
  // Rotation counts only for slots from 1 up and the command line's mode only below that, the same
  // split as in ComputeSwitches. Zip destinations always give false here.
  const bool modeClears =
      files && (rotationClears || (FRun.Slot < 1 && FRun.Options.SpecMode >= TSpecMode::smDifferential));
  // The message is empty when the paths pass, which ConfigurationValid reads as a valid task.
  return CheckRunPaths(TaskRunPathCheck(FRun.Task, destination, modeClears)).Message;
}

// On a refusal this begins the log itself, because the BeginLog in Open comes later. The title
// carries no mark yet, as the mode has not been computed. Exit code 6 stands for an invalid
// configuration.
bool TRunOpeningStage::ConfigurationValid(const QString& taskName)
{
  const QString reason = ConfigurationProblem();
  if (reason.isEmpty())
    return true;
  FRun.Log.BeginLog(FRun.StartTime, FRun.Title);
  FRun.WriteLine(TLogLevel::Short,
                 TLogMarker::Error + _("Invalid task configuration") + QStringLiteral(": ") + taskName, false);
  FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + reason, false);
  WriteTaskWarnings(false);
  // WriteTaskWarnings(false) leaves the cut-off file out, so it is written here, as an error and
  // not as a warning.
  if (TaskFileCutOff(taskName))
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + TaskFileCutOffText(taskName), false);
  FRun.ExitCode = 6;
  return false;
}

void TRunOpeningStage::WriteTaskWarnings(bool counted)
{
  // Works on a copy, so the cut-off text added below does not pile up in FTaskWarnings. Two stored
  // warnings and a cut-off file raise the warning counter by 3.
  QStringList warnings = FTaskWarnings;
  if (counted && TaskFileCutOff(FRun.TaskName))
    warnings << TaskFileCutOffText(FRun.TaskName);
  // In the log and, unattended, on standard error: a value the reader had to
  // replace changes what the run does.
  for (const QString& warning : warnings)
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Warning: ") + warning, counted);
  if (counted)
    FRun.Counters.Warnings += int(warnings.size());
}

// True means the run goes on, either with a password in ActPwd or, with the user's consent,
// without encryption. False leaves ExitCode set for the caller.
bool TRunOpeningStage::AskEncryptionPassword()
{
  if (FRun.Task.FixPwd)
    FRun.ActPwd = FRun.Task.CryptPwd;
  // A password already present is used without a question; a fixed password that is empty still
  // leads to one.
  if (FRun.ActPwd.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("File encryption");
    q.Prompt = q.Title + QStringLiteral("\r\n") + _("uses file encryption!");
    q.MinLength = FRun.Env.Settings.OtherSettings.MinPwdLength;
    q.Confirm = true;
    // The status covers the follow-up question as well and is set back to 0 before any of the
    // outcomes is handled.
    FRun.Obs.SetLockStatus(1);
    const bool ok = FRun.AskPassword(q, FRun.ActPwd) == TJobAnswer::Ok;
    bool goOn = ok;
    // An empty password confirmed with OK is not taken as consent: only an explicit Yes continues,
    // and No is the default button.
    if (ok && FRun.ActPwd.isEmpty())
      goOn = FRun.Ask({TMsgDialogType::mdtConfirm,
                       _("No encryption password specified!\r\nContinue backup without encryption?"),
                       TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
    FRun.Obs.SetLockStatus(0);
    // Tested before the user's refusal so that the exit codes differ: 4 when nobody could answer,
    // 5 when the user declined.
    if (!goOn && FRun.Obs.Unattended()) {
      // Nobody could answer: the backup did not happen, which is an error.
      FRun.WriteLine(TLogLevel::Short,
                     TLogMarker::Error + _("The task encrypts its files and has no fixed password: an unattended run "
                                           "cannot ask for it"),
                     false);
      FRun.ExitCode = 4;
      return false;
    }
    if (!goOn) {
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Canceled by user"), false);
      FRun.ExitCode = 5;
      return false;
    }
  }
  // May be false although Task.Encrypt is on, so later steps must ask FRun.Encrypt and not the
  // task.
  FRun.Encrypt = !FRun.ActPwd.isEmpty();
  // The log learns the password before Open writes the header and the command texts.
  if (FRun.Encrypt)
    FRun.Log.AddSecret(FRun.ActPwd);
  return true;
}

// Derives the waiting, prompting, synchronisation and mode settings once for the whole run. It
// must run after the password question, because the mark shows FRun.Encrypt.
void TRunOpeningStage::ComputeSwitches(int slot, TInteraction interAct)
{
  using enum TInteraction;
  switch (interAct) {
  case iaDelay: FRun.StatusWait = FRun.Env.Settings.ViewSettings.AutoWaitTime; break;
  case iaQuiet: FRun.StatusWait = WaitNever; break;
  // The flag sits above the bits for the seconds: a wait of 30 gives 4096 + 30 = 4126. The sum
  // works only while AutoWaitTime stays below 4096.
  case iaErrorPrompt: FRun.StatusWait = FRun.Env.Settings.ViewSettings.AutoWaitTime + WaitNoCountdownOnError; break;
  case iaQuietError: FRun.StatusWait = WaitOnErrorOnly; break;
  case iaPrompt:
  case iaNone: FRun.StatusWait = 0; break;
  }
  FRun.MayPrompt = interAct == iaPrompt || interAct == iaErrorPrompt;
  // A quiet run that reports errors may still ask for media, although it may not prompt otherwise.
  FRun.MayAskMedia = FRun.MayPrompt || interAct == iaQuietError;
  const int dm = FRun.Task.DestMode;
  // A one-directory destination takes part only with at most one entry in the task, and entries
  // that are not selected count too.
  FRun.SyncApplies = FRun.Task.SyncMode >= 1 && (dm == 0 || dm == 1 || dm == 3 ||
                                                 (dm == DestModes::OneDirectory && FRun.Task.Entries.Count() <= 1));
  FRun.Rotation = slot >= 1 && FRun.SlotInfo.Alternating();

  const int spec = int(FRun.Options.SpecMode);
  const QString sync = FRun.SyncApplies ? QStringLiteral(" (S)") : QString();
  static const char* const marks[] = {"", " (F)", " (D)", " (I)"};
  // A rotation step comes first, then a mode from the command line for a run without a slot, and
  // the task's own switches last.
  if (FRun.Rotation) {
    FRun.ModeIndex = RotationStepKind(FRun.SlotInfo.Schedule);
    FRun.Mark = QLatin1String(marks[FRun.ModeIndex]);
  } else if (slot < 1 && spec >= 1) {
    FRun.ModeIndex = spec;
    // 2 and 3 take their own marks, and any other value from 1 up takes " (F)", which keeps the
    // index inside the table.
    FRun.Mark = QLatin1String(marks[spec == 2 || spec == 3 ? spec : 1]);
  } else {
    FRun.ModeIndex = TaskModeIndex(FRun.Task);
    // Synchronisation shows " (S)" in place of the mode. Without it, a scheduled incremental run
    // shows " (I)" and a run without a slot shows nothing.
    FRun.Mark = FRun.SyncApplies ? sync : (slot >= 1 ? QString(QLatin1String(marks[FRun.ModeIndex])) : QString());
  }
  FRun.ModeText = ModeItem(FRun.ModeIndex);
  // Added to the mode mark with a plus, as in " (I)+(Encrypted)", or after a space when it stands
  // alone.
  if (FRun.Encrypt)
    FRun.Mark += (FRun.Mark.isEmpty() ? QStringLiteral(" ") : QStringLiteral("+")) + _("(Encrypted)");
}

// A run without a slot names the task file and the program that started it; a scheduled one names
// the loaded task and its schedule. SetLogInfo keeps the starter or schedule text in the log
// object, from where it is read back for the line.
void TRunOpeningStage::WriteLogHeader(int slot)
{
  using namespace TLogLevel;
  if (slot < 1) {
    FRun.WriteLine(Verbose, QStringLiteral("  ") + _("Filename:") + u' ' + FRun.TaskName, false);
    static const char* const starters[] = {"",
                                           N_("Started by the task scheduler"),
                                           N_("Started by Quillon"),
                                           N_("Started by Brisken"),
                                           N_("Started by Almanor"),
                                           N_("Started by Orvane")};
    // The range matches the table below index 6 and skips 0, which has no text and so gets no
    // line.
    if (FRun.Options.StartApp >= 1 && FRun.Options.StartApp <= 5) {
      FRun.Log.SetLogInfo(TLogMarker::Step + _(starters[FRun.Options.StartApp]));
      FRun.WriteLine(Short, FRun.Log.LogInfo(), false);
    }
  } else {
    FRun.WriteLine(Long, QStringLiteral("      ") + _("Filename:") + u' ' + FRun.Task.LoadedTaskName);
    FRun.Log.SetLogInfo(QStringLiteral("      ") + _("Time schedule") + QStringLiteral(": ") +
                        FRun.SlotInfo.ScheduleText);
    FRun.WriteLine(Long, FRun.Log.LogInfo(), false);
  }
  FRun.WriteLine(Long, QStringLiteral("  ") + _("Computer: ") + FRun.Env.ComputerName);
  FRun.WriteLine(
      Short, QStringLiteral("  ") + _("Method: ") + GetDestModeText(FRun.Task.DestMode, FRun.Task.MaxZipSize), false);
  if (FRun.Log.CurrentLogMode() >= 2)
    WriteSettingsLists();
}

namespace {

// "  Settings: first" and the further items below it.
void WriteItemList(TRunContext& run, const QString& head, const QStringList& items)
{
  // Without items the heading is left out as well.
  if (items.isEmpty())
    return;
  // As wide as the heading, so further items line up under the first: "  Settings: " is 12
  // characters and gives 12 spaces.
  const QString indent(head.size(), u' ');
  run.WriteLine(TLogLevel::Long, head + items.first(), false);
  for (qsizetype i = 1; i < items.size(); ++i)
    run.WriteLine(TLogLevel::Long, indent + items[i], false);
}

}  // namespace

void TRunOpeningStage::WriteSettingsLists()
{
  QStringList settings;
  // Captions arrive marked with N_ only, and the translation happens here when the item is added.
  const auto add = [&settings](bool on, const char* caption) {
    if (on)
      settings.append(_(caption));
  };
  // These settings concern files copied one by one, so they are not listed for zip destinations.
  if (!DestModes::IsZipMode(FRun.Task.DestMode)) {
    if (FRun.Task.Compress)
      settings.append(_("Compress files") + (FRun.Task.ZipCompress ? u' ' + _("as zip") : QString()));
    add(FRun.Task.Xattrs, N_("Copy extended attributes"));
    add(FRun.Task.CopySummary, N_("Copy document properties"));
    add(FRun.Task.CopyPerms, N_("Copy permissions"));
    add(FRun.Task.CreationTime, N_("Keep creation time"));
  }
  add(FRun.Task.NoAttributes, N_("Do not copy attributes"));
  // Takes the run's switch and not the task's: after the user agreed to go on without a password,
  // encryption is not listed.
  add(FRun.Encrypt, N_("Encrypt files"));
  add(FRun.Task.EncNames, N_("Encrypt file names"));
  add(FRun.Task.Verify, N_("Verify copies"));
  add(FRun.Task.DelDir, N_("Delete empty directories"));
  add(FRun.Task.SourceDelete, N_("Delete source files"));
  WriteItemList(FRun, QStringLiteral("  ") + _("Settings: "), settings);

  QStringList options;
  static const char* const syncItems[] = {"", N_("all files"), N_("selected, keep others"),
                                          N_("selected, delete others")};
  // The range check keeps the index inside syncItems and leaves out a task that does not
  // synchronise.
  if (FRun.Task.SyncMode >= 1 && FRun.Task.SyncMode <= 3)
    options.append(_("Synchronize") + QStringLiteral(" - ") + _(syncItems[FRun.Task.SyncMode]));
  QStringList keep;
  if (FRun.Task.KeepBak)
    keep.append(_("Old versions of backups"));
  if (FRun.Task.KeepSync)
    keep.append(_("Old versions of synchronisation"));
  if (!keep.isEmpty())
    options.append(_("Security copies") + QStringLiteral(": ") + keep.join(_(" and ")));
  if (FRun.Task.MailMode != TMailMode::mmNone)
    options.append(_("Send report mail"));
  const QString ext = _("External programs: ");
  QStringList programs;
  if (FRun.Task.BuPreCmd.IsEnabled())
    programs.append(SafeFormat(_("before Backup (%s)"), {FRun.CommandText(FRun.Task.BuPreCmd, -1)}));
  if (FRun.Task.BuPostCmd.IsEnabled())
    programs.append(SafeFormat(_("after Backup (%s)"), {FRun.CommandText(FRun.Task.BuPostCmd, -1)}));
  if (!programs.isEmpty())
    options.append(ext + programs.join(u';' + QString(ext.size() + 1, u' ')));
  WriteItemList(FRun, QStringLiteral("  ") + _("Options:  "), options);
}

// Only the prompt and error modes need action; any other mode passes unchanged.
bool TRunOpeningStage::ApplyCommandTimeSlot()
{
  if (FTimeSlot.Mode == TTimeMode::tmPrompt) {
    FRun.Obs.SetLockStatus(1);
    // The default SelectTimeSlot of the observer returns false, so an observer that cannot ask
    // ends the run here.
    const bool chosen = FRun.Obs.SelectTimeSlot(FTimeSlot);
    FRun.Obs.SetLockStatus(0);
    if (!chosen) {
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Canceled by user"));
      return false;
    }
  } else if (FTimeSlot.Mode == TTimeMode::tmError) {
    // An unreadable slot ends the run instead of falling back to some other period.
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Invalid time slot from command line!"));
    return false;
  }
  return true;
}

void TRunOpeningStage::OpenProgressView(int slot)
{
  TProgressStart start;
  start.Task = FRun.Title + FRun.Mark;
  if (const QString code = StartAppCode(FRun.Options.StartApp); !code.isEmpty())
    start.Task += QStringLiteral(" - ") + code;
  start.Description = _("Destination");
  start.Destination = ExpandBaseDest();
  start.Options = {TProgressOption::poBackup, TProgressOption::poMinimize, TProgressOption::poPause};
  // The subsequent actions are offered only for a negative slot and the automatic-task option only
  // from 1 up, so slot 0 gets neither.
  if (slot < 0)
    start.Options.Include(TProgressOption::poAction);
  if (slot >= 1)
    start.Options.Include(TProgressOption::poAutoTask);
  start.SelectedAction = FRun.BuAction;
  start.Wait = FRun.StatusWait;
  start.Swapped = FRun.Task.ClearDest || (FRun.SyncApplies && FRun.Task.SyncBefore);
  // The view gets a pointer into the run context, which must outlive it.
  start.Control = &FRun.Control;
  FRun.Obs.ShowProgress(start);
  // Lets a window process its events at once, before the program before the backup may keep the
  // run waiting.
  FRun.Obs.Idle();
}

// Anchoring comes last because a replaced placeholder can make the path absolute. With ModeIndex
// 3, "%mode%/docs" becomes "Incr/docs" and is then placed beside the task file.
QString TRunOpeningStage::ExpandBaseDest() const
{
  const QString first = FRun.Task.Entries.IsEmpty() ? QString() : FRun.Task.Entries[0].VName;
  return AnchoredDestination(ExpandVolumePlaceholders(
      ReplaceModePlaceholder(DestinationText(FRun.Task, FRun.Options), FRun.ModeIndex), first, FRun.Task.BackupCount));
}

// Results 0 and 1 count as success, 2 and 3 stop the run, and any other value marks PreFailed but
// lets the backup go on.
bool TRunOpeningStage::RunProgramBefore()
{
  if (!FRun.Task.BuPreCmd.IsEnabled())
    return true;
  FRun.Obs.SetLockStatus(2);
  int errorLevel = 0;
  const int result = FRun.ExecuteExtProg(FRun.Task.BuPreCmd, -1, errorLevel);
  FRun.Obs.SetLockStatus(0);
  // Recorded before the decision below, so a result that stops the run is passed on too.
  FRun.MailProgramResult(result, errorLevel, FRun.CommandText(FRun.Task.BuPreCmd, -1));
  FRun.Counters.PreFailed = result != 1 && result != 0;
  const bool goOn = result != 2 && result != 3;
  // Closed here because AbortOpening does not touch the view.
  if (!goOn)
    FRun.Obs.CloseProgress();
  return goOn;
}

// The common end for a refused time slot and a stopping program. It expects the log and the mail
// set up by Open, writes the end line, sends the cancel mail and leaves exit code 4.
TBuResult TRunOpeningStage::AbortOpening()
{
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose, QString(), false);
  FRun.WriteLine(TLogLevel::Short, TLogMarker::Section + _("End") + QStringLiteral(": ") + DateTimeText(NowDateTime()) +
                                       QStringLiteral(" - ") + FRun.Title + FRun.Mark);
  FRun.SendMail(_("Backup was canceled!"), _("Canceled by user"), true);
  FRun.ExitCode = 4;
  return TBuResult::brError;
}

// ----------------------------------------------------------------- seams
