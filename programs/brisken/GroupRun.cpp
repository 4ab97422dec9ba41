/*
 * Turns a task group into one or more runs of the main program and reports failures to an
 * observer. RunGroup checks the group and its account, then hands over to RunSequence, which gives
 * all checked tasks to one process, or to RunParallel, which starts a process for each. Failed
 * starts and process ends both become a TRunResult, whose ErrorText is what the observer shows.
 * The run context carries the paths, the user and the rights, so these are looked up once and
 * passed along. StartApplication differs from the others: it starts a program and does not wait
 * for it.
 */
#include "programs/brisken/GroupRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "programs/brisken/BriskenSettings.h"
#include "programs/common/ProgramHelpers.h"
#include "services/processes/ProcessRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <pwd.h>
#include <vector>

namespace brisken {

namespace {

// The wait given to one process per turn of the loop in RunParallel. With three processes still
// running, a full round can take about 300 ms.
constexpr int PollMs = 100;
constexpr int ErrorsDuringBackup = 4;

QString TaskLine(const QString& file)
{
  return QStringLiteral("      ") + _("Backup task") + QStringLiteral(": ") + file;
}

// A given path is used without looking it up. Otherwise PATH is searched first and then the sbin
// folders, which PATH often lacks for ordinary users. An empty result means not found, which
// AccountRefusal reports.
QString FindRunUser(const QString& given)
{
  if (!given.isEmpty())
    return given;
  const QString found = QStandardPaths::findExecutable(QStringLiteral("runuser"));
  return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("runuser"),
                                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                         : found;
}

// The call that starts the main program, as this user or through runuser.
TProcessCall MainProgramCall(const TGroupRunContext& context, const QString& account, const QStringList& args)
{
  TProcessCall call;
  if (account.isEmpty()) {
    call.Program = context.TnPath;
    call.Arguments = args;
  } else {
    call.Program = FindRunUser(context.RunUser);
    // The "--" ends runuser's own options; without it runuser could take the main program's
    // arguments for its own.
    call.Arguments = QStringList{QStringLiteral("-u"), account, QStringLiteral("--"), context.TnPath} + args;
  }
  return call;
}

// Starts the main program; nullptr with the result of a failed start.
QProcess* StartMainProgram(const TGroupRunContext& context, const QString& account, const QStringList& args,
                           TRunResult& failure)
{
  try {
    return StartProcess(MainProgramCall(context, account, args));
  } catch (const EProcessError& e) {
    // Putting the exception into a TRunResult lets callers report a failed start the same way as a
    // bad exit.
    failure = TRunResult{TRunResultKind::StartFailed, 0, e.Message()};
    return nullptr;
  }
}

// An exit code 4 (errors during the backup) has been shown by the main
// program itself when its status window waits or shows errors.
bool Shown(const TRunResult& r, const TTaskProperties& g, bool interactive)
{
  // All four conditions are needed to stay silent. In an interactive run, exit code 4 with Status
  // 3 is not reported again, but with Status 1 it is; a batch run reports it in both cases.
  return interactive && r.Kind == TRunResultKind::MainProgramError && r.ExitCode == ErrorsDuringBackup &&
         g.Status >= 2;
}

void RunSequence(const TTaskProperties& g, bool interactive, const TGroupRunContext& context,
                 const QString& account, TGroupRunObserver& observer)
{
  QStringList args = BuildArguments(g, context.IniPath);
  for (int i = 0; i < g.TaskCount(); ++i) {
    if (!g.IsChecked(i))
      continue;
    // The files follow the options in run order, and the single process works through them.
    args << g.TaskFile(i);
    observer.LogLine(TaskLine(g.TaskFile(i)), TJobLevel::Short);
  }
  TRunResult result;
  QProcess* process = StartMainProgram(context, account, args, result);
  // After a failed start result already holds the reason, so it must not be overwritten.
  if (process)
    result = RunResultOf(WaitForProcess(process, 0, true));
  if (result.Kind != TRunResultKind::Success && !Shown(result, g, interactive))
    observer.ShowError(result.ErrorText());
}

void RunParallel(const TTaskProperties& g, bool interactive, const TGroupRunContext& context,
                 const QString& account, TGroupRunObserver& observer)
{
  // The options are the same for each task, so they are built once; ParallelTaskArguments works on
  // a copy.
  const QStringList base = BuildArguments(g, context.IniPath);
  // The task index stays with its process, because processes end in any order and the error text
  // names the task file.
  std::vector<std::pair<int, QProcess*>> running;
  for (int i = 0; i < g.TaskCount(); ++i) {
    if (!g.IsChecked(i))
      continue;
    observer.LogLine(TaskLine(g.TaskFile(i)), TJobLevel::Short);
    TRunResult failure;
    // A failed start is reported at once and does not hold back the remaining tasks; it never
    // enters the list that is waited for.
    if (QProcess* p = StartMainProgram(context, account, ParallelTaskArguments(base, g, i), failure))
      running.emplace_back(i, p);
    else
      observer.ShowError(failure.ErrorText());
  }
  // Goes round the processes until the list is empty, so the function returns only after each
  // started one has ended or failed.
  while (!running.empty()) {
    for (auto it = running.begin(); it != running.end();) {
      const TRunResult r = RunResultOf(WaitForProcess(it->second, PollMs, false));
      if (r.Kind == TRunResultKind::Running) {
        ++it;
        continue;
      }
      if (r.Kind != TRunResultKind::Success && !Shown(r, g, interactive))
        observer.ShowError(r.ErrorText() + QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ") +
                             g.TaskFile(it->first));
      // Erasing makes the old iterator invalid; the returned one already points to the next
      // process, hence no increment on this path.
      it = running.erase(it);
    }
  }
}

}  // namespace

QString TRunResult::ErrorText() const
{
  switch (Kind) {
  // These kinds have no text, so callers test Kind before showing anything.
  case TRunResultKind::Running:
  case TRunResultKind::Success: return QString();
  case TRunResultKind::MainProgramError:
    return SafeFormat(_("Error reported by Tarnwick: %s"), {GetResultCodeText(ExitCode)});
  case TRunResultKind::StartFailed: return SafeFormat(_("Error on starting Tarnwick: %s"), {Detail});
  case TRunResultKind::ExecFailed: return SafeFormat(_("Error on executing Tarnwick: %s"), {Detail});
  }
  return QString();
}

QString GetTaskLogName(const QString& taskFile, const QString& logDir, const QString& settingsFolder)
{
  // An empty result means there is no log to show, because the task file itself is missing.
  if (taskFile.isEmpty() || !QFileInfo(taskFile).isFile())
    return QString();
  QString name = ExpandBackupLogName(taskFile);
  // Without a name of its own the task logs into the main program's log.
  if (name.isEmpty())
    name = MainProgramName + QStringLiteral(".log");
  if (IsAbsolutePath(name))
    return name;
  // The group's log folder counts only if it exists; otherwise a relative name is looked for in
  // the settings folder. An absolute name has been returned before this and ignores both.
  const QString folder = !logDir.isEmpty() && QFileInfo(logDir).isDir() ? logDir : settingsFolder;
  return JoinPath(folder, name);
}

TRunResult RunResultOf(int waitResult)
{
  // Has to be told apart first: a wait that ran out is no failure, and RunParallel asks again on
  // Running.
  if (waitResult == ProcResult::TimedOut)
    return {TRunResultKind::Running, 0, QString()};
  if (waitResult == 0)
    return {};
  // Only the low byte is kept, so ExitCode lies within 0 to 255 and can be compared with codes
  // such as ErrorsDuringBackup. Anything that did not run to an exit code falls through to
  // ExecFailed.
  if (ProcessRan(waitResult) && ProcessExitCode(waitResult) != ProcResult::StillActive)
    return {TRunResultKind::MainProgramError, ProcessExitCode(waitResult) & 0xFF, QString()};
  return {TRunResultKind::ExecFailed, 0, ProcessResultText(waitResult)};
}

// Takes the user and the rights at the time of the call. RunUser keeps its default here.
TGroupRunContext CurrentRunContext(const QString& tnPath, const QString& iniPath)
{
  TGroupRunContext c;
  c.TnPath = tnPath;
  c.IniPath = iniPath;
  c.UserName = GetCurrentUserName();
  c.MayRunAsOthers = IsUserAdmin();
  return c;
}

// Builds options only; callers append the task files, so these come after the options. Options for
// empty or default values are left out.
QStringList BuildArguments(const TTaskProperties& g, const QString& iniPath)
{
  QStringList args{CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("brisken")),
                   CmdOptionValue(QStringLiteral("prompt"), StatusOption(g.Status))};
  if (!iniPath.isEmpty())
    args << CmdOptionValue(QStringLiteral("ini"), iniPath);
  if (!g.AltLogDir.isEmpty())
    args << CmdOptionValue(QStringLiteral("logdir"), g.AltLogDir);
  if (g.NoSplash)
    args << CmdOption(QStringLiteral("hide"));
  if (!g.PlaySound)
    args << CmdOption(QStringLiteral("nosound"));
  if (g.RunAs)
    args << CmdOption(QStringLiteral("elevate"));
  // The seconds go only with the modes "delay" (1) and "error" (3); the others get no waiting
  // time.
  if (g.Status == 1 || g.Status == 3)
    args << CmdOptionInt(QStringLiteral("wait"), g.Delay);
  args << CmdOption(QStringLiteral("force")) << CmdOption(QStringLiteral("noaction"));
  return args;
}

QStringList ParallelTaskArguments(const QStringList& base, const TTaskProperties& g, int index)
{
  QStringList args = base;
  // The first task starts at once and each later one waits a multiple: with a StartDelay of 30,
  // index 2 gets 60 seconds.
  if (g.StartDelay > 0 && index > 0)
    args << CmdOptionInt(QStringLiteral("delay"), index * g.StartDelay);
  // Instance numbers begin at 1. They come from the place in the whole task list, so unchecked
  // tasks leave gaps: with task 1 unchecked, the others get 1 and 3.
  args << CmdOptionInt(QStringLiteral("xinst"), index + 1) << g.TaskFile(index);
  return args;
}

// Drops a domain in front of the name and returns empty when no change of user is needed:
// "OFFICE\anna" gives "anna", or nothing if anna is the one running the starter. The comparison
// heeds case.
QString OtherAccount(const TTaskProperties& g, const QString& ownUser)
{
  const qsizetype slash = g.User.indexOf(u'\\');
  const QString account = (slash < 0 ? g.User : g.User.mid(slash + 1)).trimmed();
  return account.isEmpty() || account == ownUser ? QString() : account;
}

namespace {

// The refusal of another account without root; empty when the start may go.
QString AccountRefusal(const TTaskProperties& g, const QString& account, const TGroupRunContext& context)
{
  if (account.isEmpty())
    return QString();
  // Rights are checked first, so a user without them gets this reason rather than one about
  // runuser or the account.
  if (!context.MayRunAsOthers)
    return SafeFormat(_("The group \"%s\" runs as the user \"%s\": only the administrator (root) "
                        "can start programs as another user"),
                      {g.Desc, account});
  if (FindRunUser(context.RunUser).isEmpty())
    return SafeFormat(_("Error on starting Tarnwick: %s"), {_("runuser not found on this system")});
  // Else runuser's own failure would read as the main program's exit code.
  if (!::getpwnam(account.toLocal8Bit().constData()))
    return SafeFormat(_("The user account \"%s\" of group \"%s\" does not exist"), {account, g.Desc});
  return QString();
}

}  // namespace

void RunTaskEditor(const TTaskProperties& g, int index, const TGroupRunContext& context,
                   TGroupRunObserver& observer)
{
  // Besides giving the message, this protects the clamp below, which needs an upper bound of at
  // least 0.
  if (g.TaskCount() == 0) {
    observer.ShowError(_("No backup tasks specified!"));
    return;
  }
  const QString account = OtherAccount(g, context.UserName);
  if (const QString refusal = AccountRefusal(g, account, context); !refusal.isEmpty()) {
    observer.ShowError(refusal);
    return;
  }
  QStringList args{CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("brisken"))};
  if (!g.AltLogDir.isEmpty())
    args << CmdOptionValue(QStringLiteral("logdir"), g.AltLogDir);
  // An index outside the list opens the nearest task: with three tasks, 7 becomes 2 and -1 becomes
  // 0.
  args << g.TaskFile(std::clamp(index, 0, g.TaskCount() - 1)) << CmdOption(QStringLiteral("edit"));
  TRunResult result;
  QProcess* process = StartMainProgram(context, account, args, result);
  if (process)
    result = RunResultOf(WaitForProcess(process, 0, true));
  if (result.Kind != TRunResultKind::Success)
    observer.ShowError(result.ErrorText());
}

// Returns an empty text when the program was started, otherwise the message to show. How the
// program ends later is not reported.
QString StartApplication(const QString& account, const QString& commandLine, const TGroupRunContext& context)
{
  const auto failed = [](const QString& why) { return SafeFormat(_("Error starting application: %s"), {why}); };
  QStringList words;
  if (!SplitCommandLine(commandLine, words) || words.isEmpty())
    return failed(_("The command line is empty or a quote is not closed"));
  TProcessCall call;
  if (account.isEmpty() || account == context.UserName) {
    // Taking the first word out leaves just the arguments: "viewer a.txt" runs "viewer" with
    // "a.txt".
    call.Program = words.takeFirst();
    call.Arguments = words;
  } else if (!context.MayRunAsOthers) {
    return failed(SafeFormat(_("only the administrator (root) can start programs as the user \"%s\""), {account}));
  } else {
    call.Program = FindRunUser(context.RunUser);
    call.Arguments = QStringList{QStringLiteral("-u"), account, QStringLiteral("--")} + words;
  }
  try {
    QProcess* process = StartProcess(call);
    // Not waited for: the program lives on after the starter.
    process->setParent(nullptr);
    // With no parent left to free it, the object deletes itself once the program has ended.
    // Deleting it sooner would kill the program, as QProcess does in its destructor.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return QString();
  } catch (const EProcessError& e) {
    return failed(e.Message());
  }
}

// Returns true for refused groups as well, so the outcome is told only through the observer.
bool RunGroup(const TTaskProperties& g, bool interactive, const TGroupRunContext& context,
              TGroupRunObserver& observer)
{
  if (g.TaskCount() == 0) {
    observer.ShowError(_("No backup tasks specified!"));
    return true;
  }
  const QString account = OtherAccount(g, context.UserName);
  // Checked once for the whole group, before a log line is written or a process started, so
  // RunParallel does not repeat the same refusal for each task.
  if (const QString refusal = AccountRefusal(g, account, context); !refusal.isEmpty()) {
    observer.ShowError(refusal);
    return true;
  }
  if (g.ParProc)
    RunParallel(g, interactive, context, account, observer);
  else
    RunSequence(g, interactive, context, account, observer);
  return true;
}

}  // namespace brisken
