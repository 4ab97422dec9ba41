/*
 * Gives the stages of a run one common way to log, ask, report progress, expand placeholders and
 * start programs, and works out step, folder and label of a rotating schedule. Lines go to the log
 * and the observer and, where wanted, to the report mail. File operations and external programs
 * get callbacks that lead back into the context, so their output and questions take the same
 * route. Those callbacks hold the context's address, which must stay valid while they are in use.
 * Filled seams are called in place of the built-in mail line and program start.
 */
#include "backup/RunContext.h"

#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "backup/ExternalProgs.h"
#include "backup/FileOps.h"
#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/TaskEnums.h"
#include "backup/ZipRun.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"

// ------------------------------------------------------------- rotation

int RotationStepKind(const TSchedule& s)
{
  // In cycles of whole weeks the full step is shifted by FullZyk: with NumZyk 7 and FullZyk 2,
  // AktZyk 3 gives p = 1, a full backup. Other lengths start with it at AktZyk 1.
  const int p = s.NumZyk % 7 != 0 ? s.AktZyk : s.AktZyk - s.FullZyk;
  switch (s.SchedMode) {
  case TSchedMode::smDiff: return p == 1 ? 1 : 2;
  case TSchedMode::smIncr: return p == 1 ? 1 : 3;
  case TSchedMode::smDiff2:
  case TSchedMode::smIncr2: {
    // These modes make a second full backup halfway, from a length of 6 on: NumZyk 10 has them at
    // p = 1 and 6, NumZyk 7 at 1 and 4, as the division rounds down.
    const bool full = p == 1 || (s.NumZyk >= 6 && s.NumZyk / 2 == p - 1);
    return full ? 1 : (s.SchedMode == TSchedMode::smDiff2 ? 2 : 3);
  }
  case TSchedMode::smNormal: break;
  }
  return 0;
}

// The number is padded to two digits, or to three for cycles above 99, so that folder names sort
// in step order: step 12 of 120 gives "012".
QString RotationSubDir(const TSchedule& s)
{
  if (s.StepMode < 1)
    return {};
  QString dir = (s.StepMode == 1 ? QStringLiteral("BD") : QStringLiteral("BW")) +
                QStringLiteral("%1").arg(s.AktZyk, s.NumZyk <= 99 ? 2 : 3, 10, QLatin1Char('0'));
  // Indexed by the result of RotationStepKind, so both must keep the same order.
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
    // Counted from zero to split into week and weekday: step 9 of 14 gives t = 8, thus day 2 of
    // week 2. A single week needs no week number.
    const int t = s.AktZyk - 1;
    const QString day = GetLongDayName(t % 7 + 1);
    text = s.NumZyk == 7 ? day : QString::number(t / 7 + 1) + QStringLiteral(". ") + day;
  }
  return QStringLiteral(" (") + text + u')';
}

// ------------------------------------------------------------ snapshots

QString TRunSnapshots::ReplacementFor(const QString& path) const
{
  // The longest matching root wins, so with "/" and "/home" a path below /home is read from the
  // snapshot of /home.
  QString best;
  qsizetype bestLength = -1;
  for (const QString& replacement : Replacements) {
    const QString root = replacement.left(replacement.indexOf(u'='));
    // The added slash keeps "/homework" from matching "/home". The root "/" needs its own test,
    // since with the slash it would become "//".
    const bool below = root == u"/" || path == root || path.startsWith(root + u'/');
    if (below && root.size() > bestLength) {
      best = replacement;
      bestLength = root.size();
    }
  }
  return best;
}

// -------------------------------------------------------------- context

TRunContext::TRunContext(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
                         TRunEnvironment environment)
    : Task(task),
      Log(log),
      Obs(observer),
      Options(options),
      Env(std::move(environment)),
      BuAction(options.RequestedAction())
{
  // The hook keeps the address of this context, which is why the context cannot be copied. It lets
  // the observer work while the control waits.
  Control.SetWaitHook([this] { Obs.Idle(); });
}

// Defined here because the header only forward declares the types its unique_ptr members delete.
TRunContext::~TRunContext() = default;

void TRunContext::WriteLine(int level, const QString& line, bool toMail)
{
  Log.WriteToLog(level, line);
  Obs.LogLine(line, level);
  if (toMail)
    AddToMail(line);
}

// The observer gets the text alone; group and code go to the log only.
void TRunContext::WriteError(const QString& group, const QString& text, int code)
{
  Log.WriteErrorToLog(group, text, code);
  Obs.LogLine(TLogMarker::Error + text, TLogLevel::Short);
}

// A filled seam takes the line instead of the mail; with neither of them the line is dropped.
void TRunContext::AddToMail(const QString& line)
{
  if (Seams.AddToMail)
    Seams.AddToMail(line);
  else if (Mail)
    Mail->AddToMail(Task.MailMode, line);
}

// The observer fills in a button even when nobody answers. That choice is logged and returned like
// a real one.
TModalResult TRunContext::Ask(const TJobQuestion& question)
{
  TModalResult button = TModalResult::mrNone;
  if (Obs.Ask(question, button) == TJobAnswer::Nobody)
    WriteLine(TLogLevel::Short, UnattendedAnswerLine(question.Text, button), false);
  return button;
}

TJobAnswer TRunContext::AskPassword(const TPasswordQuestion& question, QString& password)
{
  const TJobAnswer answer = Obs.AskPassword(question, password);
  if (answer == TJobAnswer::Nobody)
    WriteLine(TLogLevel::Short, UnattendedPasswordLine(question), false);
  return answer;
}

// A negative totalPercent means no new total, and the last one known is sent again.
void TRunContext::ReportProgress(int filePercent, qint64 fileSize, int totalPercent, TFileAction action,
                                 const QString& speed)
{
  // A total that the throttle holds back goes with the next report.
  if (totalPercent >= 0)
    FPendingTotal = totalPercent;
  // A report held back here loses its action, file values and speed; only the totals are kept.
  if (!FThrottle.Due())
    return;
  totalPercent = FPendingTotal;
  if (action != TFileAction::acNone)
    Obs.SetAction(action);
  if (FPendingProgress.Total > 0)
    Obs.Progress(FPendingProgress);
  TProgressValues v;
  v.FilePercent = filePercent;
  v.FileSize = fileSize;
  // Held at 99 while the run is still reporting; an unknown total of -1 passes through.
  v.TotalPercent = qMin(totalPercent, 99);
  v.Speed = speed;
  Obs.SetProgress(v);
  // Reports come while data flows; a window draws and takes its clicks here.
  Obs.Idle();
}

// Stored before the call, which sends it at once if the throttle allows.
void TRunContext::ReportTotal(const TJobProgress& total)
{
  FPendingProgress = total;
  ReportProgress(-1, 0, SharePercent(total));
}

// Only a status of bsOK is replaced, so a full volume or a lost connection is not relabelled as a
// cancel. Those also return true.
bool TRunContext::CheckCancel()
{
  if (Control.CancelRequested() && BuStatus == TBuStatus::bsOK)
    BuStatus = Control.CancelAllRequested() ? TBuStatus::bsCancelAll : TBuStatus::bsCanceled;
  return BuStatus != TBuStatus::bsOK;
}

// The callbacks and the control pointer refer to this context, so the returned object must not
// outlive it. Log mode and warnings flag are read once, here.
TFileOps TRunContext::MakeFileOps()
{
  TRunSink sink;
  sink.Line = [this](int level, const QString& text) { WriteLine(level, text, false); };
  sink.Error = [this](int level, const QString& group, const QString& text, int code) {
    Log.WriteErrorToLog(level, group, text, code);
    Obs.LogLine(TLogMarker::Error + text, TLogLevel::Short);
  };
  sink.Status = [this](int index, const QString& text) { Obs.SetStatus(index, text); };
  sink.LogMode = Log.CurrentLogMode();
  sink.Warnings = (Log.ActMode() & TLogMode::Warnings) != 0;
  TFileOpsSettings s;
  s.BaseDir = BaseDir;
  s.FnMode = Task.FnMode;
  s.TargetType = Task.TargetType;
  s.NoAttributes = Task.NoAttributes;
  // A MaxWaitTime of 10 gives a pause of 2000 ms.
  s.RetryPauseMs = Env.Settings.OtherSettings.MaxWaitTime * 200;
  s.Control = &Control;
  return TFileOps(std::move(sink), std::move(s));
}

int TRunContext::ExecuteExtProg(const TExternalProg& prog, int status, int& errorLevel)
{
  if (Seams.ExecuteExtProg)
    return Seams.ExecuteExtProg(prog, status, errorLevel);
  TExtProgContext context;
  context.Values = ExtProgValues(-1);  // ExecuteExtProg fills in the status
  context.TaskFolder = context.Values.TaskDir;
  context.ProgramFolder = context.Values.ProgPath;
  context.Hidden = Task.CmdEnc == 1;
  // Errors are shown only if the run may prompt and somebody is there to see them.
  context.ShowErrors =
      (InterAct == TInteraction::iaPrompt || InterAct == TInteraction::iaErrorPrompt) && !Obs.Unattended();
  context.Log = [this](int level, const QString& line) { WriteLine(level, line, false); };
  context.AskPassword = [this](const TPasswordQuestion& q, QString& password) { return AskPassword(q, password); };
  context.Ask = [this](const TJobQuestion& q) { return Ask(q); };
  // Lets go of the log file and opens it again on request of the program start.
  context.ReleaseLog = [this](bool release) {
    if (release)
      Log.ReleaseLogFile(1);
    else
      Log.ReopenLogFile(1);
  };
  Obs.SetDestination(BaseDest);
  Obs.UpdatePrompt(TSourceSelection::ssNoSrc,
                   status < 0 ? _("External program before backup") : _("External program after backup"),
                   CommandText(prog, status), 0);
  // The leading :: selects the free function; without it the name would find this method.
  const TExtProgResult result = ::ExecuteExtProg(prog, status, context);
  errorLevel = result.Code;
  return result.Status;
}

QString TRunContext::CommandText(const TExternalProg& prog, int status) const
{
  // Tested before any placeholder is expanded, so the plain command does not get into the text.
  if (Task.CmdEnc == 1)
    return HiddenCommandText(prog.Command);
  return ReplaceCmdPlaceholders(prog.Command, ExtProgValues(status));
}

TExtProgValues TRunContext::ExtProgValues(int status) const
{
  TExtProgValues values;
  values.TaskName = TaskName.isEmpty() ? Task.ActTaskName : TaskName;
  values.Dest = BaseDest;
  values.ZipName = DestModes::IsZipMode(Task.DestMode) ? ZipName : QString();
  values.SysDir = GetSystemDir();
  values.TaskDir = ExcludeTrailingPathDelimiter(Env.TaskFolder);
  values.ProgPath = ExcludeTrailingPathDelimiter(ProgPath());
  values.UserName = GetCurrentUserName();
  values.LogFile = Log.LastLogFile();
  // A negative status, the program before the backup, leaves the placeholder empty.
  values.Status = status < 0 ? QString() : QString::number(status);
  return values;
}

QString TRunContext::ZipFileName() const
{
  if (!ZipName.isEmpty())
    return ZipName;
  // The first entry gives the volume name; a task without entries uses an empty one instead of
  // reading entry 0.
  const QString volume = Task.Entries.IsEmpty() ? QString() : Task.Entries[0].VName;
  return MakeZipName(Task.ZipName, volume, Task.BackupCount);
}
// Result 0, a program that did not run, adds no line. Only result 3 names the errorlevel: with 7
// the line ends in "(Returned errorlevel = 7)".
void TRunContext::MailProgramResult(int result, int errorLevel, const QString& command)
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
