#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/CountAhead.h"
#include "backup/ExternalProgs.h"
#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/RunValidation.h"
#include "backup/SyncDest.h"
#include "backup/TaskChecks.h"
#include "backup/ZipRun.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/InitProg.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"
#include "services/snapshots/VssThread.h"

#include <QDir>
#include <QFileInfo>

TBackupRun::TEntryHook& TBackupRun::EntryHook()
{
  static TEntryHook hook;
  return hook;
}

namespace {

const char* const ModeItems[] = {N_("Update"), N_("Full (new)"), N_("Differential"), N_("Incremental")};
const char* const ModeWords[] = {"Updt", "Full", "Diff", "Incr"};

QString ModeItem(int index)
{
  return index >= 0 && index < 4 ? _(ModeItems[index]) : _(ModeItems[0]);
}

QString DateTimeText(TDateTime t)
{
  return TimeStampToStr(t);
}

// The backup mode the task's three switches stand for.
int TaskModeIndex(const TBackupTask& task)
{
  if (!task.ClearDest)
    return 0;
  if (!task.UseArchiv)
    return 1;
  return task.ResArchiv ? 3 : 2;
}

QString ReplaceModePlaceholder(QString text, int modeIndex)
{
  return text.replace(QStringLiteral("%mode%"), QLatin1String(ModeWords[qBound(0, modeIndex, 3)]),
                      Qt::CaseInsensitive);
}

}  // namespace

// ------------------------------------------------------------- rotation

int RotationStepKind(const TSchedule& s)
{
  const int p = s.NumZyk % 7 != 0 ? s.AktZyk : s.AktZyk - s.FullZyk;
  switch (s.SchedMode) {
  case TSchedMode::smDiff: return p == 1 ? 1 : 2;
  case TSchedMode::smIncr: return p == 1 ? 1 : 3;
  case TSchedMode::smDiff2:
  case TSchedMode::smIncr2: {
    const bool full = p == 1 || (s.NumZyk >= 6 && s.NumZyk / 2 == p - 1);
    return full ? 1 : (s.SchedMode == TSchedMode::smDiff2 ? 2 : 3);
  }
  case TSchedMode::smNormal: break;
  }
  return 0;
}

QString RotationSubDir(const TSchedule& s)
{
  if (s.StepMode < 1)
    return {};
  QString dir = (s.StepMode == 1 ? QStringLiteral("BD") : QStringLiteral("BW")) +
                QStringLiteral("%1").arg(s.AktZyk, s.NumZyk <= 99 ? 2 : 3, 10, QLatin1Char('0'));
  static const char* const suffix[] = {"", "F", "D", "I"};
  if (s.SchedMode != TSchedMode::smNormal)
    dir += QLatin1String(suffix[RotationStepKind(s)]);
  return dir;
}

QString RotationText(const TSchedule& s)
{
  QString text;
  if (s.StepMode != 1)
    text = _("week") + u' ' + QString::number(s.AktZyk);
  else if (s.NumZyk % 7 != 0)
    text = _("day") + u' ' + QString::number(s.AktZyk);
  else {
    const int t = s.AktZyk - 1;
    const QString day = GetLongDayName(t % 7 + 1);
    text = s.NumZyk == 7 ? day : QString::number(t / 7 + 1) + QStringLiteral(". ") + day;
  }
  return QStringLiteral(" (") + text + u')';
}

// ------------------------------------------------------------------- run

// What every way out of a run does once the lock file step is reached.
struct TBackupRun::TFinalProtection {
  TBackupRun& Run;
  ~TFinalProtection()
  {
    CloseNetConnection();
    Run.FDestLock.Release();
    if (Run.FLockCreated)
      DeleteLockFile();
    Run.FLockCreated = false;
    Run.FKeepAwake.Release();
  }
};

TBackupRun::TBackupRun(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
                       TRunEnvironment environment)
    : FTask(task), FLog(log), FObs(observer), FOptions(options), FEnv(std::move(environment)),
      FBuAction(options.RequestedAction())
{
  FControl.SetWaitHook([this] { FObs.Idle(); });
}

TBackupRun::~TBackupRun() = default;

void TBackupRun::SetEntryHookForTesting(TEntryHook hook)
{
  EntryHook() = std::move(hook);
}

void TBackupRun::WriteLine(int level, const QString& line, bool toMail)
{
  FLog.WriteToLog(level, line);
  FObs.LogLine(line, level);
  if (toMail)
    AddToMail(line);
}

void TBackupRun::WriteError(const QString& group, const QString& text, int code)
{
  FLog.WriteErrorToLog(group, text, code);
  FObs.LogLine(TLogMarker::Error + text, TLogLevel::Short);
}

TModalResult TBackupRun::Ask(const TRunQuestion& question)
{
  const TModalResult answer = FObs.Ask(question);
  if (FObs.Unattended())
    WriteLine(TLogLevel::Short, UnattendedAnswerLine(question.Text, answer), false);
  return answer;
}

bool TBackupRun::AskPassword(const TPasswordQuestion& question, QString& password)
{
  const bool ok = FObs.AskPassword(question, password);
  if (FObs.Unattended())
    WriteLine(TLogLevel::Short, UnattendedPasswordLine(question), false);
  return ok;
}

void TBackupRun::ReportProgress(int filePercent, qint64 fileSize, int totalPercent, TFileAction action,
                                const QString& speed)
{
  // A total that the throttle holds back goes with the next report.
  if (totalPercent >= 0)
    FPendingTotal = totalPercent;
  if (!FThrottle.Due())
    return;
  totalPercent = FPendingTotal;
  if (action != TFileAction::acNone)
    FObs.SetAction(action);
  TProgressValues v;
  v.FilePercent = filePercent;
  v.FileSize = fileSize;
  v.TotalPercent = qMin(totalPercent, 99);
  v.Speed = speed;
  FObs.SetProgress(v);
  // Reports come while data flows; a window draws and takes its clicks here.
  FObs.Idle();
}

TBuResult TBackupRun::RunBackupTask(int slot, const QString& taskName, TInteraction interAct)
{
  FSlot = slot;
  FTaskName = taskName;
  FInterAct = interAct;
  TFinalProtection protection{*this};
  // Whatever a step throws ends the run as an error: the closing steps run,
  // the holds are released as on every other way out, the caller closes the log.
  try {
    return DoRunBackupTask(slot, taskName, interAct);
  } catch (const EInOutError& e) {
    UnexpectedError(SystemErrorText(e.ErrorCode()));
  } catch (const std::exception& e) {
    UnexpectedError(QString::fromUtf8(e.what()));
  } catch (...) {
    UnexpectedError(_("unknown failure"));
  }
  return TBuResult::brError;
}

TBuResult TBackupRun::DoRunBackupTask(int slot, const QString& taskName, TInteraction interAct)
{
  // Opening steps 1 to 3.
  FTask.SaveEntryCounters();
  FLog.InitLog(_("Data backup"));
  QString awakeError;
  FKeepAwake = TLogindInhibitor(QStringLiteral("idle:sleep"), QStringLiteral("Tarnwick"), _("A backup is running"),
                                QStringLiteral("block"), &awakeError);
  const bool awake = FKeepAwake.Held();
  FTitle = MakeTitle(slot, taskName);
  FStartTime = NowDateTime();
  if (!ConfigurationValid(taskName))
    return TBuResult::brError;

  ResetState();
  // A lock file that no live run holds is what a killed run left: it is
  // taken over, and the new log names the run it belonged to.
  QString interrupted;
  TDateTime interruptedAt = 0;
  const bool leftBehind = ReadLockFile(FEnv.LockDir, interrupted, interruptedAt);
  FLockCreated = CreateLockFile(FEnv.LockDir, taskName);
  if (FTask.Encrypt && !AskEncryptionPassword())
    return TBuResult::brError;

  ComputeSwitches(slot, interAct);
  FLog.BeginLog(FStartTime, FTitle + FMark);
  InitMail();
  WriteLogHeader(slot);
  WriteTaskWarnings(true);
  if (!awake)
    WriteLine(TLogLevel::Short, TLogMarker::Step + _("The system may go to sleep during the backup") +
                                   QStringLiteral(" (") + awakeError + u')', false);
  if (leftBehind)
    WriteLine(TLogLevel::Long, TLogMarker::Step + SafeFormat(_("A backup run of \"%s\" did not end: its lock file was removed"),
                                                             {interrupted}), false);
  // Held by a run of another task, the lock file is not this run's to make.
  if (!FLockCreated && !LockFileExists(FEnv.LockDir))
    WriteLine(TLogLevel::Long, TLogMarker::Step + SafeFormat(_("The lock file could not be created in \"%s\""),
                                                             {FEnv.LockDir}), false);
  if (!ApplyCommandTimeSlot())
    return AbortOpening();
  OpenProgressView(slot);
  FBaseDest = ExpandBaseDest();
  if (!RunProgramBefore())
    return AbortOpening();

  MakeSnapshots();
  ShowTotalAmount();
  if (PrepareDestination()) {
    ProcessSourceEntries();
    WriteNothingSelected();
    FLog.WriteErrorSummary();
    if (FLog.CurrentLogMode() >= 3)
      WriteLine(TLogLevel::Verbose, QString(), false);
    FinishZipArchive();
    EndDestination();
    CopySnapshotDocument();
  }
  CloseRun();
  return AfterClosing();
}

void TBackupRun::ResetState()
{
  FActPwd.clear();
  FEncrypt = false;
  FBuStatus = TBuStatus::bsOK;
  FCounters = TRunCounters();
  FFatalText.clear();
  FStatusText.clear();
  FBaseDir.clear();
  FSnapshotDrive.clear();
  FSnapshotDocument.clear();
  FLastEntryRoot.clear();
  FMovedSources.clear();
  FArchivedSources.clear();
  FHeldCopies.clear();
  FNetConnected = false;
  FClosed = false;
  FControl.Reset();
  FRunZip.reset();
  FTimeSlot = FOptions.CmdTmPeriod;
}

QString TBackupRun::MakeTitle(int slot, const QString& taskName) const
{
  if (slot >= 1)
    return SafeFormat(_("Automatic backup %u: "), {slot}) + FSlotInfo.TaskName;
  if (!taskName.isEmpty())
    return _("Backup task") + QStringLiteral(": ") + MakeRelativePath(FEnv.TaskFolder, taskName);
  return _("New backup task");
}

// The destination text of the task, or the one given for this run.
static QString DestinationText(const TBackupTask& task, const TBackupRunOptions& options)
{
  if (task.BuFtp)
    return task.FtpPar.Host;
  return options.DestDir.isEmpty() ? task.Destination : options.DestDir;
}

QString TBackupRun::AnchoredDestination(const QString& dest) const
{
  if (FTask.BuFtp || dest.isEmpty() || IsAbsolutePath(dest) || IsVolumePath(dest) || dest.contains(QLatin1String("://")) ||
      FTaskName.isEmpty())
    return dest;
  // A relative destination lies beside the task file, not wherever the run was started.
  return QDir::cleanPath(JoinPath(ExtractFilePath(FTaskName), dest));
}

QString TBackupRun::ConfigurationProblem() const
{
  if (const TTaskCheck moving = CheckSourceDeletion(FTask); !moving.Ok())
    return QString(moving.Message).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  if (DestinationText(FTask, FOptions).trimmed().isEmpty())
    return FTask.BuFtp ? _("The task names no FTP server") : _("The task names no destination");
  if (FTask.Entries.IsEmpty())
    return _("The task has no source entry");
  bool anySelected = false;
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    anySelected |= FTask.Entries[i].Selected;
  if (!anySelected)
    return _("No source entry of the task is selected");
  // The paths as the run will use them, for the checks of destructive modes.
  const int modeIndex = FOptions.SpecMode != TSpecMode::smTask ? int(FOptions.SpecMode) : TaskModeIndex(FTask);
  QString destination = AnchoredDestination(
      GetResolvedVolumePath(ReplaceModePlaceholder(DestinationText(FTask, FOptions), modeIndex), false));
  if (!FTask.BuFtp && !IsAbsolutePath(destination) && !IsVolumePath(destination) &&
      !destination.contains(QLatin1String("://")))
    return SafeFormat(_("The destination \"%s\" is a relative path, and the task has no file it could lie beside"),
                      {destination});
  if (!FOptions.BackupSubDir.isEmpty())
    destination = IsAbsolutePath(FOptions.BackupSubDir) ? FOptions.BackupSubDir
                                                         : JoinPath(destination, FOptions.BackupSubDir);
  if (DestModes::IsZipMode(FTask.DestMode)) {
    // One file name: an archive, its segments and its versions stay in the destination.
    const QString zip = FTask.DestMode == DestModes::ZipPerRootDir
                            ? RootZipName(QStringLiteral("/x"), FTask.ZipName, QStringLiteral("x"), QString(), 0).mid(1)
                            : ZipFileName();
    if (!IsSingleName(zip) || zip.contains(QChar(0)))
      return SafeFormat(_("The name of the zip archive \"%s\" is not one file name: it may hold no \"/\" and may "
                          "not be \"..\""),
                        {FTask.DestMode == DestModes::ZipPerRootDir ? FTask.ZipName : zip});
  }
  // The mode switches of a command line or a rotation step clear as well.
  const bool files = !DestModes::IsZipMode(FTask.DestMode);
  const bool rotationClears = FSlot >= 1 && FSlotInfo.Alternating() && RotationStepKind(FSlotInfo.Schedule) >= 2;
  const bool modeClears = files && (rotationClears || (FSlot < 1 && FOptions.SpecMode >= TSpecMode::smDifferential));
  return CheckRunPaths(TaskRunPathCheck(FTask, destination, modeClears)).Message;
}

bool TBackupRun::ConfigurationValid(const QString& taskName)
{
  const QString reason = ConfigurationProblem();
  if (reason.isEmpty())
    return true;
  FLog.BeginLog(FStartTime, FTitle);
  WriteLine(TLogLevel::Short, TLogMarker::Error + _("Invalid task configuration") + QStringLiteral(": ") + taskName,
            false);
  WriteLine(TLogLevel::Short, TLogMarker::Error + reason, false);
  WriteTaskWarnings(false);
  if (TaskFileCutOff(taskName))
    WriteLine(TLogLevel::Short,
              TLogMarker::Error + SafeFormat(_("The task file \"%s\" ends in the middle of a line: it may be cut off"),
                                             {taskName}),
              false);
  FExitCode = 6;
  return false;
}

void TBackupRun::WriteTaskWarnings(bool counted)
{
  QStringList warnings = FTaskWarnings;
  if (counted && TaskFileCutOff(FTaskName))
    warnings << SafeFormat(_("The task file \"%s\" ends in the middle of a line: it may be cut off"), {FTaskName});
  // In the log and, unattended, on standard error: a value the reader had to
  // replace changes what the run does.
  for (const QString& warning : warnings)
    WriteLine(TLogLevel::Short, TLogMarker::Error + _("Warning: ") + warning, counted);
  if (counted)
    FCounters.Warnings += int(warnings.size());
}

void TBackupRun::WriteNothingSelected()
{
  const TRunCounters& c = FCounters;
  if (FBuStatus != TBuStatus::bsOK || !FFatalText.isEmpty() || c.Errors > 0 || c.FilesProcessed > 0)
    return;
  WriteLine(TLogLevel::Short, TLogMarker::Error + _("Warning: ") +
                                  _("No file was selected for the backup: check the file types, filters and time "
                                    "slot of the source entries"));
}

bool TBackupRun::AskEncryptionPassword()
{
  if (FTask.FixPwd)
    FActPwd = FTask.CryptPwd;
  if (FActPwd.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("File encryption");
    q.Prompt = q.Title + QStringLiteral("\r\n") + _("uses file encryption!");
    q.MinLength = FEnv.Settings.OtherSettings.MinPwdLength;
    q.Confirm = true;
    FObs.SetLockStatus(1);
    const bool ok = AskPassword(q, FActPwd);
    bool goOn = ok;
    if (ok && FActPwd.isEmpty())
      goOn = Ask({TMsgDialogType::mdtConfirm,
                       _("No encryption password specified!\r\nContinue backup without encryption?"),
                       TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
    FObs.SetLockStatus(0);
    if (!goOn && FObs.Unattended()) {
      // Nobody could answer: the backup did not happen, which is an error.
      WriteLine(TLogLevel::Short,
                TLogMarker::Error + _("The task encrypts its files and has no fixed password: an unattended run "
                                      "cannot ask for it"),
                false);
      FExitCode = 4;
      return false;
    }
    if (!goOn) {
      WriteLine(TLogLevel::Short, TLogMarker::Error + _("Canceled by user"), false);
      FExitCode = 5;
      return false;
    }
  }
  FEncrypt = !FActPwd.isEmpty();
  if (FEncrypt)
    FLog.AddSecret(FActPwd);
  return true;
}

void TBackupRun::ComputeSwitches(int slot, TInteraction interAct)
{
  using enum TInteraction;
  switch (interAct) {
  case iaDelay: FStatusWait = FEnv.Settings.ViewSettings.AutoWaitTime; break;
  case iaQuiet: FStatusWait = WaitNever; break;
  case iaErrorPrompt: FStatusWait = FEnv.Settings.ViewSettings.AutoWaitTime + WaitNoCountdownOnError; break;
  case iaQuietError: FStatusWait = WaitOnErrorOnly; break;
  case iaPrompt:
  case iaNone: FStatusWait = 0; break;
  }
  FMayPrompt = interAct == iaPrompt || interAct == iaErrorPrompt;
  FMayAskMedia = FMayPrompt || interAct == iaQuietError;
  const int dm = FTask.DestMode;
  FSyncApplies = FTask.SyncMode >= 1 &&
                 (dm == 0 || dm == 1 || dm == 3 || (dm == DestModes::OneDirectory && FTask.Entries.Count() <= 1));
  FRotation = slot >= 1 && FSlotInfo.Alternating();

  const int spec = int(FOptions.SpecMode);
  const QString sync = FSyncApplies ? QStringLiteral(" (S)") : QString();
  static const char* const marks[] = {"", " (F)", " (D)", " (I)"};
  FFullFlag = FDiffFlag = false;
  if (FRotation) {
    FModeIndex = RotationStepKind(FSlotInfo.Schedule);
    FMark = QLatin1String(marks[FModeIndex]);
    const TSchedMode sched = FSlotInfo.Schedule.SchedMode;
    FDiffFlag = sched == TSchedMode::smDiff || sched == TSchedMode::smDiff2;
  } else if (slot < 1 && spec >= 1) {
    FModeIndex = spec;
    FMark = QLatin1String(marks[spec == 2 || spec == 3 ? spec : 1]);
    FFullFlag = spec == 1;
    FDiffFlag = spec == 2;
  } else {
    FModeIndex = TaskModeIndex(FTask);
    FMark = FSyncApplies ? sync : (slot >= 1 ? QString(QLatin1String(marks[FModeIndex])) : QString());
  }
  FModeText = ModeItem(FModeIndex);
  if (FEncrypt)
    FMark += (FMark.isEmpty() ? QStringLiteral(" ") : QStringLiteral("+")) + _("(Encrypted)");
}

void TBackupRun::WriteLogHeader(int slot)
{
  using namespace TLogLevel;
  if (slot < 1) {
    WriteLine(Verbose, QStringLiteral("  ") + _("Filename:") + u' ' + FTaskName, false);
    static const char* const starters[] = {"",
                                           N_("Started by Windows Task Scheduler"),
                                           N_("Started by Quillon"),
                                           N_("Started by Brisken"),
                                           N_("Started by Almanor"),
                                           N_("Started by Orvane")};
    if (FOptions.StartApp >= 1 && FOptions.StartApp <= 5) {
      FLog.SetLogInfo(TLogMarker::Step + _(starters[FOptions.StartApp]));
      WriteLine(Short, FLog.LogInfo(), false);
    }
  } else {
    WriteLine(Long, QStringLiteral("      ") + _("Filename:") + u' ' + FTask.LoadedTaskName);
    FLog.SetLogInfo(QStringLiteral("      ") + _("Time schedule") + QStringLiteral(": ") + FSlotInfo.ScheduleText);
    WriteLine(Long, FLog.LogInfo(), false);
  }
  WriteLine(Long, QStringLiteral("  ") + _("Computer: ") + FEnv.ComputerName);
  WriteLine(Short, QStringLiteral("  ") + _("Method: ") + GetDestModeText(FTask.DestMode, FTask.MaxZipSize), false);
  if (FLog.CurrentLogMode() >= 2)
    WriteSettingsLists();
}

namespace {

// "  Settings: first" and the further items below it.
void WriteItemList(TBackupRun& run, const QString& head, const QStringList& items)
{
  if (items.isEmpty())
    return;
  const QString indent(head.size(), u' ');
  run.WriteLine(TLogLevel::Long, head + items.first(), false);
  for (qsizetype i = 1; i < items.size(); ++i)
    run.WriteLine(TLogLevel::Long, indent + items[i], false);
}


}  // namespace

void TBackupRun::WriteSettingsLists()
{
  QStringList settings;
  const auto add = [&settings](bool on, const char* caption) {
    if (on)
      settings.append(_(caption));
  };
  if (!DestModes::IsZipMode(FTask.DestMode)) {
    if (FTask.Compress)
      settings.append(_("Compress files") + (FTask.ZipCompress ? u' ' + _("as zip") : QString()));
    add(FTask.AltStreams, N_("Copy extended attributes"));
    add(FTask.CopySummary, N_("Copy document properties"));
    add(FTask.CopyPerms, N_("Copy permissions"));
    add(FTask.CreationTime, N_("Keep creation time"));
  }
  add(FTask.NoAttributes, N_("Do not copy attributes"));
  add(FEncrypt, N_("Encrypt files"));
  add(FTask.EncNames, N_("Encrypt file names"));
  add(FTask.Verify, N_("Verify copies"));
  add(FTask.DelDir, N_("Delete empty directories"));
  add(FTask.SourceDelete, N_("Delete source files"));
  WriteItemList(*this, QStringLiteral("  ") + _("Settings: "), settings);

  QStringList options;
  static const char* const syncItems[] = {"", N_("all files"), N_("selected, keep others"),
                                          N_("selected, delete others")};
  if (FTask.SyncMode >= 1 && FTask.SyncMode <= 3)
    options.append(_("Synchronize") + QStringLiteral(" - ") + _(syncItems[FTask.SyncMode]));
  QStringList keep;
  if (FTask.KeepBak)
    keep.append(_("Old versions of backups"));
  if (FTask.KeepSync)
    keep.append(_("Old versions of synchronisation"));
  if (!keep.isEmpty())
    options.append(_("Security copies") + QStringLiteral(": ") + keep.join(_(" and ")));
  if (FTask.MailMode != TMailMode::mmNone)
    options.append(_("Send report mail"));
  const QString ext = _("External programs: ");
  QStringList programs;
  if (FTask.BuPreCmd.IsEnabled())
    programs.append(SafeFormat(_("before Backup (%s)"), {CommandText(FTask.BuPreCmd, -1)}));
  if (FTask.BuPostCmd.IsEnabled())
    programs.append(SafeFormat(_("after Backup (%s)"), {CommandText(FTask.BuPostCmd, -1)}));
  if (!programs.isEmpty())
    options.append(ext + programs.join(u';' + QString(ext.size() + 1, u' ')));
  WriteItemList(*this, QStringLiteral("  ") + _("Options:  "), options);
}

bool TBackupRun::ApplyCommandTimeSlot()
{
  if (FTimeSlot.Mode == TTimeMode::tmPrompt) {
    FObs.SetLockStatus(1);
    const bool chosen = FObs.SelectTimeSlot(FTimeSlot);
    FObs.SetLockStatus(0);
    if (!chosen) {
      WriteLine(TLogLevel::Short, TLogMarker::Error + _("Canceled by user"));
      return false;
    }
  } else if (FTimeSlot.Mode == TTimeMode::tmError) {
    WriteLine(TLogLevel::Short, TLogMarker::Error + _("Invalid time slot from command line!"));
    return false;
  }
  return true;
}

void TBackupRun::OpenProgressView(int slot)
{
  TProgressStart start;
  start.Task = FTitle + FMark;
  if (const QString code = StartAppCode(FOptions.StartApp); !code.isEmpty())
    start.Task += QStringLiteral(" - ") + code;
  start.Description = _("Destination");
  start.Destination = ExpandBaseDest();
  start.Options = {TProgressOption::poBackup, TProgressOption::poMinimize, TProgressOption::poPause};
  if (slot < 0)
    start.Options.Include(TProgressOption::poAction);
  if (slot >= 1)
    start.Options.Include(TProgressOption::poAutoTask);
  start.SelectedAction = FBuAction;
  start.Wait = FStatusWait;
  start.Swapped = FTask.ClearDest || (FSyncApplies && FTask.SyncBefore);
  start.Control = &FControl;
  FObs.ShowProgress(start);
  FObs.Idle();
}

QString TBackupRun::ExpandBaseDest() const
{
  const QString first = FTask.Entries.IsEmpty() ? QString() : FTask.Entries[0].VName;
  return AnchoredDestination(ExpandVolumePlaceholders(
      ReplaceModePlaceholder(DestinationText(FTask, FOptions), FModeIndex), first, FTask.BackupCount));
}

bool TBackupRun::RunProgramBefore()
{
  if (!FTask.BuPreCmd.IsEnabled())
    return true;
  FObs.SetLockStatus(2);
  int errorLevel = 0;
  const int result = ExecuteExtProg(FTask.BuPreCmd, -1, errorLevel);
  FObs.SetLockStatus(0);
  MailProgramResult(result, errorLevel, CommandText(FTask.BuPreCmd, -1));
  FCounters.PreFailed = result != 1 && result != 0;
  const bool goOn = result != 2 && result != 3;
  if (!goOn)
    FObs.CloseProgress();
  return goOn;
}

QString TBackupRun::CommandText(const TExternalProg& prog, int status) const
{
  if (FTask.CmdEnc == 1)
    return HiddenCommandText(prog.Command);
  return ReplaceCmdPlaceholders(prog.Command, ExtProgValues(status));
}

TExtProgValues TBackupRun::ExtProgValues(int status) const
{
  TExtProgValues values;
  values.TaskName = FTaskName.isEmpty() ? FTask.ActTaskName : FTaskName;
  values.Dest = FBaseDest;
  values.ZipName = DestModes::IsZipMode(FTask.DestMode) ? FZipName : QString();
  values.SysDir = GetSystemDir();
  values.TaskDir = ExcludeTrailingPathDelimiter(FEnv.TaskFolder);
  values.ProgPath = ExcludeTrailingPathDelimiter(ProgPath());
  values.UserName = GetCurrentUserName();
  values.LogFile = FLog.LastLogFile();
  values.Status = status < 0 ? QString() : QString::number(status);
  return values;
}

void TBackupRun::MailProgramResult(int result, int errorLevel, const QString& command)
{
  switch (result) {
  case 1: AddToMail(TLogMarker::Program + SafeFormat(_("External program was successful: %s"), {command})); break;
  case 2:
  case 3:
    AddToMail(TLogMarker::Program + SafeFormat(_("Error executing:%s%s"), {QStringLiteral(" "), command}) +
              (result == 3 ? QStringLiteral(" (") + SafeFormat(_("Returned errorlevel = %u"), {errorLevel}) + u')'
                           : QString()));
    break;
  case 4:
    AddToMail(TLogMarker::Program + SafeFormat(_("External program not found:%s%s"), {QStringLiteral(" "), command}));
    break;
  default: break;
  }
}

TBuResult TBackupRun::AbortOpening()
{
  if (FLog.CurrentLogMode() >= 3)
    WriteLine(TLogLevel::Verbose, QString(), false);
  WriteLine(TLogLevel::Short, TLogMarker::Section + _("End") + QStringLiteral(": ") + DateTimeText(NowDateTime()) +
                                  QStringLiteral(" - ") + FTitle + FMark);
  SendMail(_("Backup was canceled!"), _("Canceled by user"), true);
  FExitCode = 4;
  return TBuResult::brError;
}

qint64 TBackupRun::RunTotal() const
{
  qint64 total = 0;
  for (int i = 0; i < FTask.Entries.Count(); ++i) {
    const TExtensionList& e = FTask.Entries[i];
    // A source that is not there adds nothing, known or not.
    if (!e.Selected || !e.IsAvailable)
      continue;
    if (e.CountsUnknown())
      return -1;
    total += FEnv.Settings.ViewSettings.SizeProgress ? e.IBytes : e.ICount;
  }
  return total;
}

void TBackupRun::ShowTotalAmount()
{
  // An unknown total is no "No files".
  const qint64 total = RunTotal();
  FObs.SetTotalAmount(total < 0              ? QString()
                      : FEnv.Settings.ViewSettings.SizeProgress ? FileSizeToStr(total, true)
                                          : FileCountText(int(total), false));
}

bool TBackupRun::CheckCancel()
{
  if (FControl.CancelRequested() && FBuStatus == TBuStatus::bsOK)
    FBuStatus = FControl.CancelAllRequested() ? TBuStatus::bsCancelAll : TBuStatus::bsCanceled;
  return FBuStatus != TBuStatus::bsOK;
}

// ----------------------------------------------------------------- seams

int TBackupRun::ExecuteExtProg(const TExternalProg& prog, int status, int& errorLevel)
{
  TExtProgContext context;
  context.Values = ExtProgValues(-1);  // ExecuteExtProg fills in the status
  context.TaskFolder = context.Values.TaskDir;
  context.ProgramFolder = context.Values.ProgPath;
  context.Hidden = FTask.CmdEnc == 1;
  context.ShowErrors = (FInterAct == TInteraction::iaPrompt || FInterAct == TInteraction::iaErrorPrompt) &&
                       !FObs.Unattended();
  context.Log = [this](int level, const QString& line) { WriteLine(level, line, false); };
  context.AskPassword = [this](const TPasswordQuestion& q, QString& password) { return AskPassword(q, password); };
  context.Ask = [this](const TRunQuestion& q) { return Ask(q); };
  context.ReleaseLog = [this](bool release) {
    if (release)
      FLog.ReleaseLogFile(1);
    else
      FLog.ReopenLogFile(1);
  };
  FObs.SetDestination(FBaseDest);
  FObs.UpdatePrompt(TSourceSelection::ssNoSrc,
                    status < 0 ? _("External program before backup") : _("External program after backup"),
                    CommandText(prog, status), 0);
  const TExtProgResult result = ::ExecuteExtProg(prog, status, context);
  errorLevel = result.Code;
  return result.Status;
}

QString TBackupRun::EntryReadPath(const TExtensionList& entry, int index) const
{
  QString path = index == 0 && !FOptions.ReplSourceDir.isEmpty() ? FOptions.ReplSourceDir : entry.SPath;
  if (!FOptions.ReplDrive.isEmpty())
    path = ApplyDriveReplacement(path, FOptions.ReplDrive);
  return path;
}

bool TBackupRun::ResolveEntrySource(TExtensionList& entry, int index, QString& dir, int& code)
{
  // The entry's heading carries no time, the lines of its walk do.
  FLog.SetLogTime(false);
  QString path = EntryReadPath(entry, index);
  QString label;
  const bool volumeMissing = !FTask.NoVolCheck && ResolveVolumePath(path, label, false) == 2;
  dir = AddPathDelimiter(path);
  if (FLog.CurrentLogMode() >= 3)
    WriteLine(TLogLevel::Verbose, QString(), false);
  WriteLine(TLogLevel::Short, QStringLiteral("  ") + OrdinalStr(index + 1) + _("Directory") + QStringLiteral(": "),
            false);
  WriteLine(TLogLevel::Short, QStringLiteral("    ") + _("Source: ") + dir);
  const QString shadow = SnapshotReplacementFor(dir);
  if (!shadow.isEmpty())
    WriteLine(TLogLevel::Short, QStringLiteral("      (") + ApplyDriveReplacement(dir, shadow) + u')', false);
  code = 0;
  if (volumeMissing)
    code = 3;
  else if (!XlCanListDirectory(dir, code) && code == 0)
    code = 3;
  entry.IsAvailable = code == 0;
  return entry.IsAvailable;
}
