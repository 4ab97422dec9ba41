#pragma once
// The run of one task group through the main program: one process with
// all checked task files in order (sequence), or one process per checked
// task file, started one after the other with a growing delay and watched
// until all have ended (parallel). The starter copies nothing itself.
//
// The main program always starts as a program with an argument list. A
// group without an account, or with this user's, runs as this user; another
// account only when this process runs as root (through runuser, which asks
// no password); otherwise the group is refused with a message. No password
// is ever asked for, passed on or logged.
//
// Errors go to the observer (an error box in the window, a log line in a
// batch start); nothing is raised out of RunGroup. Any thread: the waits
// block it (a window runs the group on a thread of its own), and the
// processes are started and waited for on that thread.

#include "foundation/JobObserver.h"

#include <QString>
#include <QStringList>

class QProcess;

namespace brisken {

class TTaskProperties;

// What became of one start of the main program. The starter's own kinds
// (still running, a failed start, an exit code that could not be read) are
// kept apart from the main program's exit codes.
enum class TRunResultKind { Running, Success, MainProgramError, StartFailed, ExecFailed };

struct TRunResult {
  TRunResultKind Kind = TRunResultKind::Success;
  int ExitCode = 0;  // MainProgramError: the main program's exit code (1 to 255)
  QString Detail;    // StartFailed, ExecFailed: the system's reason

  // The error text; empty for Running and Success.
  QString ErrorText() const;
};

// The job interface as a group's run uses it: the lines of the batch log
// ("      Backup task: <file>") as LogLine, and its errors (text without a
// prefix) as ShowError.
class TGroupRunObserver : public TJobObserver {
public:
  void LogLine(const QString& line, int level) override = 0;
};

struct TGroupRunContext {
  QString TnPath;   // the main program
  QString IniPath;  // the starter's "ini:" folder, handed on; may be empty
  QString UserName; // who runs the starter
  bool MayRunAsOthers = false;  // this process runs as root
  QString RunUser;  // runuser; empty: looked up in the system folders
};

// The context of this process: the main program given, the user and root
// right found out.
TGroupRunContext CurrentRunContext(const QString& tnPath, const QString& iniPath);

// The main program's arguments for the group, without task files:
// /startapp:brisken, /prompt:, /ini:, /logdir:, /hide, /nosound, /elevate,
// /wait:, /force, /noaction.
QStringList BuildArguments(const TTaskProperties& group, const QString& iniPath);
// The arguments of the parallel task on line index: the base, /delay: for
// its own place (index * StartDelay, when both are above 0), /xinst:index+1
// and the task file.
QStringList ParallelTaskArguments(const QStringList& base, const TTaskProperties& group, int index);

// The account part of a group's User ("domain\user" gives "user"); empty
// when the group runs as the starter's user.
QString OtherAccount(const TTaskProperties& group, const QString& ownUser);

// The run. Returns false only when nothing was started because the user
// cancelled; with no password prompt on this system that never happens,
// and the result is true whatever errors occurred.
bool RunGroup(const TTaskProperties& group, bool interactive, const TGroupRunContext& context,
              TGroupRunObserver& observer);

// Opens task file index of the group in the main program's task editor, as
// the group's account, and waits until the editor is closed; a result other
// than 0 goes to the observer.
void RunTaskEditor(const TTaskProperties& group, int index, const TGroupRunContext& context,
                   TGroupRunObserver& observer);

// Starts a user's command line (program and arguments, split as a shell
// would, never run by one) as account (empty: this user) without waiting;
// empty, or the error text.
QString StartApplication(const QString& account, const QString& commandLine, const TGroupRunContext& context);

// The run log of a task file as the main program names it: the task's
// "LogName", else the main program's own log; a relative name lies in
// logDir when that folder exists, else in settingsFolder (the main program
// keeps its logs beside its settings when it is given no folder). Empty
// when the task file does not exist.
QString GetTaskLogName(const QString& taskFile, const QString& logDir, const QString& settingsFolder);

// The result of a process runner's wait (services/processes).
TRunResult RunResultOf(int waitResult);

}  // namespace brisken
