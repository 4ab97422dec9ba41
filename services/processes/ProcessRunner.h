#pragma once
// Starting external programs and waiting for them, for every program of the
// suite. A program always starts as a file with an argument list, never
// through a shell; only ExecuteCommandLine takes a user's command line, and
// it splits it into program and arguments once.
//
// Results follow one convention (an int):
//   0                      the process ended with exit code 0
//   ProcResult::Ran + code the process ended with the exit code code (1-255)
//   ProcResult::TimedOut   the wait timed out or was aborted (the child is ended)
//   ProcResult::Ran + ProcResult::StillActive  a time-out when the exit code was asked for
//   ProcResult::SignalBase + signal  the process was killed by a signal
//   any other              a suite error number (platform/SysErrors.h) of a failed start
// ProcessRan() tells the first three from a failure of the runner.
//
// Output of a captured child is read while it runs, so a child that writes
// megabytes never blocks, and every byte is kept.
//
// Every wait blocks the calling thread and handles no events: a window runs
// the programs it waits for on its run's own thread (ui/JobThread.h), or
// starts them and goes on (QProcess::finished). Any thread; a process is
// waited for on the thread that started it.

#include "foundation/Exceptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QProcess;

namespace ProcResult {
inline constexpr int Ran = 0x20000000;
inline constexpr int TimedOut = 258;
inline constexpr int StillActive = 259;
inline constexpr int SignalBase = 0x10000000;
}  // namespace ProcResult

// True when the result says the process ran to an exit code (0 or Ran set).
bool ProcessRan(int result);
// The exit code of a result that ProcessRan.
int ProcessExitCode(int result);
// What a failed result means, for logs and messages: the system's text for
// an error number, or the signal that ended the process.
QString ProcessResultText(int result);

// Flags of ExecuteProcess.
namespace ExecFlags {
inline constexpr int Console = 1;       // a console program: standard output into the capture
inline constexpr int StdErr = 2;        // with Console: standard error into the capture too
inline constexpr int OwnConsole = 4;    // with Console: output goes to the program's terminal, not the capture
inline constexpr int ShowOutput = 8;    // show the captured text in the output window when no list is given
inline constexpr int ReportErrors = 16; // accepted for callers; failures are in the result
}  // namespace ExecFlags

// One program to start.
struct TProcessCall {
  QString Program;        // a path, or a name looked up in PATH
  QStringList Arguments;  // each reaches the program as one argument
  QString WorkDir;        // empty: the caller's
  QMap<QString, QString> Environment;  // set on top of the caller's environment
  QByteArray Input;       // written to standard input, which is then closed
  bool ForwardOutput = false;  // StartProcess: output and errors go to the caller's, not nowhere
};

TN_DECLARE_EXCEPTION(EProcessError, ECodedError);

// Splits a command line into program and arguments the way a POSIX shell
// would split words (blanks separate, '...' and "..." group, \ escapes in
// double quotes and outside), without expanding anything. False on an
// unterminated quote.
bool SplitCommandLine(const QString& commandLine, QStringList& words);

// Starts a program and returns at once; the caller passes the handle to
// WaitForProcess. Standard input is empty, and so are output and error
// unless the call forwards them. Raises EProcessError when it cannot start.
QProcess* StartProcess(const TProcessCall& call);
// Starting as another user with a password is not offered on this system:
// always raises EProcessError ("not supported on this system").
QProcess* StartProcessAsUser(const QString& userName, const QString& domain, const QString& password,
                             const TProcessCall& call);

// Timeout 0: waits until the process ends.
// Otherwise waits |timeout| ms; on expiry returns TimedOut and leaves the
// process running and the handle open unless getExitCode, which gives
// Ran + StillActive, ends the process and closes the handle. Any other
// result closes the handle (process becomes nullptr).
int WaitForProcess(QProcess*& process, int timeoutMs, bool getExitCode);

// Starts a program, waits and captures what it writes. Timeout 0 waits
// until the process ends or AbortProcessWait is called (TimedOut); otherwise
// |timeout| ms. On a time-out the process is ended; exitCodeOnTimeout gives
// Ran + StillActive instead of TimedOut. With Console the captured text
// (UTF-8, lines) replaces output when given, or is shown in the output
// window with ShowOutput.
int ExecuteProcess(const TProcessCall& call, int flags, int timeoutMs, bool exitCodeOnTimeout,
                   QStringList* output);
// A user's command line split once (SplitCommandLine) and run by
// ExecuteProcess; an unterminated quote gives SysErr::InvalidParameter.
int ExecuteCommandLine(const QString& commandLine, const QString& workDir, int flags, int timeoutMs,
                       bool exitCodeOnTimeout, QStringList* output);
// Ends a running untimed wait of ExecuteProcess within 100 ms (TimedOut).
// Any thread.
void AbortProcessWait();

// Opens a file: a program is started with the arguments, a document with the
// desktop's program for it (xdg-open). elevated runs the program through
// pkexec, which asks for an administrator's consent. Waits as
// WaitForProcess does and always closes the handle.
int OpenAndWait(const QString& fileName, const QStringList& params, const QString& dir, bool elevated,
                int timeoutMs, bool getExitCode);
// Starts the program through pkexec without waiting; false when this
// process is elevated already or pkexec cannot be started.
bool StartElevated(const QString& fileName, const QStringList& params, const QString& dir);
bool RunAsAdmin(const QString& fileName, const QStringList& params);

// The output window (services/processes/forms) registers itself here, so the
// runner links no widgets. Without a viewer, shown text is dropped.
using TTextViewer = void (*)(const QString& title, const QString& text);
void SetProcessTextViewer(TTextViewer viewer);
