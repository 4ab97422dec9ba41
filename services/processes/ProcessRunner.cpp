/*
 * Runs external programs as child processes and folds exit codes, signals, time-outs and start
 * failures into one int. A call is first resolved to an executable file, then its channels and
 * environment are set, then it is started and waited for, and last its outcome is encoded.
 * ExecuteProcess does all of this in one blocking call, while StartProcess hands the running
 * process to the caller, who passes it to WaitForProcess. The open and elevate functions first
 * rewrite the call to go through xdg-open or pkexec where needed. Two atomics are shared by all
 * threads: the abort request and the registered text viewer.
 */
#include "services/processes/ProcessRunner.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// One flag for the whole program, not one for each run: AbortProcessWait sets it, untimed waits of
// ExecuteProcess poll it, and ExecuteProcess clears it on entry and on return.
std::atomic<bool> gAbortWait{false};
std::atomic<TTextViewer> gTextViewer{nullptr};

// Also the longest time an abort request goes unnoticed by a wait that polls for it.
constexpr int WaitStepMs = 100;
constexpr int EndGraceMs = 5000;

// The program file the call names, or a suite error number.
int ResolveProgram(const TProcessCall& call, QString& path)
{
  if (call.Program.isEmpty())
    return SysErr::FileNotFound;
  // A slash makes it a path, taken relative to the child's working directory: "bin/tool" with
  // WorkDir "/srv/a" gives "/srv/a/bin/tool". A bare name is searched in PATH only, not in
  // WorkDir.
  if (call.Program.contains(u'/')) {
    const QDir base(call.WorkDir.isEmpty() ? QDir::currentPath() : call.WorkDir);
    path = QDir::cleanPath(base.absoluteFilePath(call.Program));
  } else {
    path = QStandardPaths::findExecutable(call.Program);
    if (path.isEmpty())
      return SysErr::FileNotFound;
  }
  const QFileInfo info(path);
  if (!info.exists())
    return SysErr::FileNotFound;
  // Directories often carry the execute bit, so they are ruled out by type. OpenCall relies on
  // AccessDenied here to recognise a document.
  if (info.isDir() || !info.isExecutable())
    return SysErr::AccessDenied;
  return SysErr::Success;
}

enum class TOutput { Drop, Capture, CaptureWithErrors, Forward };

int Prepare(QProcess& process, const TProcessCall& call, TOutput output)
{
  QString path;
  if (const int error = ResolveProgram(call, path))
    return error;
  process.setProgram(path);
  process.setArguments(call.Arguments);
  if (!call.WorkDir.isEmpty())
    process.setWorkingDirectory(call.WorkDir);
  // setProcessEnvironment replaces the whole environment, so the additions are laid over a copy of
  // the caller's.
  if (!call.Environment.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = call.Environment.cbegin(); it != call.Environment.cend(); ++it)
      env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
  }
  // The null device gives the child end of file at once, so it cannot hang waiting for input. With
  // input the channel stays a pipe for Start to fill.
  if (call.Input.isEmpty())
    process.setStandardInputFile(QProcess::nullDevice());
  // The capture modes leave standard output at QProcess's default pipe, which ExecuteProcess reads
  // after the wait.
  switch (output) {
  case TOutput::Drop:
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    break;
  case TOutput::Capture: process.setStandardErrorFile(QProcess::nullDevice()); break;
  case TOutput::CaptureWithErrors: process.setProcessChannelMode(QProcess::MergedChannels); break;
  case TOutput::Forward: process.setProcessChannelMode(QProcess::ForwardedChannels); break;
  }
  return SysErr::Success;
}

// Starts the prepared process and hands it its input; a suite error number.
int Start(QProcess& process, const TProcessCall& call)
{
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(-1))
    return ErrnoToSysError(ENOEXEC);  // the file was checked: it is no program the system can run
  if (!call.Input.isEmpty()) {
    // write only queues the bytes. The channel closes once they have been delivered, and the child
    // then sees end of file.
    process.write(call.Input);
    process.closeWriteChannel();
  }
  return SysErr::Success;
}

// True when the process ended; false on a time-out or an abort.
bool WaitUntilFinished(QProcess& process, int timeoutMs, bool abortable)
{
  if (process.state() == QProcess::NotRunning)
    return true;
  // The sign of the time-out is ignored. waitForFinished also returns false for a process that has
  // already ended, so the state is checked as well.
  if (timeoutMs != 0)
    return process.waitForFinished(std::abs(timeoutMs)) || process.state() == QProcess::NotRunning;
  // In steps, so an abort from another thread ends the wait soon.
  for (;;) {
    if (process.waitForFinished(WaitStepMs) || process.state() == QProcess::NotRunning)
      return true;
    if (abortable && gAbortWait.load())
      return false;
  }
}

int FinishedResult(const QProcess& process)
{
  // After a crash exitCode holds the signal number: signal 9 gives 0x10000009. A normal exit with
  // code 3 gives 0x20000003, and code 0 stays plain 0.
  if (process.exitStatus() == QProcess::CrashExit)
    return ProcResult::SignalBase + process.exitCode();
  const int code = process.exitCode() & 0xFFFF;
  return code == 0 ? 0 : ProcResult::Ran + code;
}

void EndProcess(QProcess& process)
{
  if (process.state() == QProcess::NotRunning)
    return;
  // kill cannot be caught by the child. The wait after it collects the ended process before the
  // QProcess object is destroyed.
  process.kill();
  process.waitForFinished(EndGraceMs);
}

QStringList TextLines(const QString& text)
{
  if (text.isEmpty())
    return {};
  // Text that ends in a line break yields one empty last piece, which is dropped: "a\r\nb\n" gives
  // a and b, while "a\n\n" keeps one empty line.
  QStringList lines = text.split(u'\n');
  if (lines.last().isEmpty())
    lines.removeLast();
  for (QString& line : lines)
    if (line.endsWith(u'\r'))
      line.chop(1);
  return lines;
}

TProcessCall OpenCall(const QString& fileName, const QStringList& params, const QString& dir, bool elevated,
                      int& error)
{
  TProcessCall call{fileName, params, dir, {}, {}};
  QString path;
  error = ResolveProgram(call, path);
  if (elevated) {
    // pkexec gets the resolved path, so the file that was checked is the one it is asked to run.
    // On an error the call comes back unchanged and must not be started.
    if (error == SysErr::Success)
      call = TProcessCall{QStringLiteral("pkexec"), QStringList{path} + params, dir, {}, {}};
    return call;
  }
  const QFileInfo document(QDir(dir.isEmpty() ? QDir::currentPath() : dir).absoluteFilePath(fileName));
  // A file that exists but cannot be executed counts as a document. Its error is cleared and the
  // parameters are dropped, since xdg-open gets only the file.
  if (error == SysErr::AccessDenied && document.isFile()) {
    error = SysErr::Success;
    call = TProcessCall{QStringLiteral("xdg-open"), {document.absoluteFilePath()}, dir, {}, {}};
  }
  return call;
}

}  // namespace

bool ProcessRan(int result)
{
  // Tests the Ran bit, so a time-out reported as Ran + StillActive passes, while plain TimedOut
  // (258) and the signal results do not.
  return result == 0 || (result & ProcResult::Ran) != 0;
}

int ProcessExitCode(int result)
{
  // Removes the Ran bit. A time-out reads as 259, which no real exit code reaches, as those end at
  // 255.
  return result & 0xFFFF;
}

QString ProcessResultText(int result)
{
  // Must come before the fallback, which would read 258 as a system error number.
  if (result == ProcResult::TimedOut)
    return _("The wait for the program timed out");
  if (result > ProcResult::SignalBase && result < ProcResult::SignalBase + 128) {
    const int signal = result - ProcResult::SignalBase;
    return SafeFormat(_("The program was ended by signal %d (%s)"), {signal, QString::fromLocal8Bit(strsignal(signal))});
  }
  return SystemErrorText(result);
}

bool SplitCommandLine(const QString& commandLine, QStringList& words)
{
  words.clear();
  QString word;
  // Kept apart from the word's text so that a quoted empty string still counts: a '' b gives three
  // words, the second one empty.
  bool inWord = false;
  // A null character means outside quotes; otherwise it holds the quote that will close the group.
  QChar quote;
  for (qsizetype i = 0; i < commandLine.size(); ++i) {
    const QChar c = commandLine[i];
    if (quote == u'\'') {
      if (c == u'\'')
        quote = QChar();
      else
        word += c;
    } else if (quote == u'"') {
      // Within double quotes a backslash escapes only a double quote, a backslash, a dollar sign
      // or a backquote. Before other characters it stays in the word.
      if (c == u'"')
        quote = QChar();
      else if (c == u'\\' && i + 1 < commandLine.size() &&
               QStringLiteral("\"\\$`").contains(commandLine[i + 1]))
        word += commandLine[++i];
      else
        word += c;
    } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      if (inWord)
        words.append(word);
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      // Quotes may open in the middle of a word and join it: a"b c"d becomes the single word ab
      // cd. A backslash at the very end is kept as it is.
      if (c == u'\'' || c == u'"')
        quote = c;
      else if (c == u'\\' && i + 1 < commandLine.size())
        word += commandLine[++i];
      else
        word += c;
    }
  }
  // The words completed before the open quote are still in the list, so callers must check the
  // result first.
  if (!quote.isNull())
    return false;
  if (inWord)
    words.append(word);
  return true;
}

// The caller owns the returned object. WaitForProcess deletes it, except when it returns TimedOut.
QProcess* StartProcess(const TProcessCall& call)
{
  auto* process = new QProcess;
  int error = Prepare(*process, call, call.ForwardOutput ? TOutput::Forward : TOutput::Drop);
  if (error == SysErr::Success)
    error = Start(*process, call);
  if (error != SysErr::Success) {
    delete process;
    throw EProcessError(SafeFormat(_("%s: %s"), {call.Program, SystemErrorText(error)}), error);
  }
  return process;
}

QProcess* StartProcessAsUser(const QString&, const QString&, const QString&, const TProcessCall&)
{
  // The password could not be checked without a set-uid helper; no program
  // runs under another account on a password given here.
  const QString text = _("Starting a program as another user with a password is not supported on this system");
  throw EProcessError(text + QStringLiteral(" (0x%1)").arg(SysErr::CallNotImplemented, 8, 16, QChar(u'0')),
                      SysErr::CallNotImplemented);
}

// This wait does not look at the abort flag, so with time-out 0 only the end of the process ends
// it.
int WaitForProcess(QProcess*& process, int timeoutMs, bool getExitCode)
{
  if (!process)
    return SysErr::InvalidHandle;
  const bool finished = WaitUntilFinished(*process, timeoutMs, false);
  // The process keeps running and the caller's pointer stays valid, so the wait can be repeated.
  if (!finished && !getExitCode)
    return ProcResult::TimedOut;
  const int result = finished ? FinishedResult(*process) : ProcResult::Ran + ProcResult::StillActive;
  EndProcess(*process);
  delete process;
  process = nullptr;
  return result;
}

int ExecuteProcess(const TProcessCall& call, int flags, int timeoutMs, bool exitCodeOnTimeout,
                   QStringList* output)
{
  gAbortWait = false;
  const bool console = (flags & ExecFlags::Console) != 0;
  const bool ownConsole = console && (flags & ExecFlags::OwnConsole);
  const bool capture = console && !ownConsole;
  // Without Console the other output flags have no effect and all output is dropped. OwnConsole
  // wins over StdErr.
  const TOutput mode = ownConsole  ? TOutput::Forward
                       : !capture ? TOutput::Drop
                       : (flags & ExecFlags::StdErr) ? TOutput::CaptureWithErrors
                                                     : TOutput::Capture;
  QProcess process;
  int result = Prepare(process, call, mode);
  if (result == SysErr::Success)
    result = Start(process, call);
  if (result != SysErr::Success) {
    gAbortWait = false;
    return result;
  }
  // Only an untimed wait can be aborted; a timed one runs to its limit.
  if (WaitUntilFinished(process, timeoutMs, timeoutMs == 0)) {
    result = FinishedResult(process);
    if (ownConsole)
      EndProcess(process);
  } else {
    result = exitCodeOnTimeout ? ProcResult::Ran + ProcResult::StillActive : ProcResult::TimedOut;
    EndProcess(process);
  }
  // After a time-out reported as Ran + StillActive the output written so far is still delivered.
  // After TimedOut or a signal the caller's list is left untouched.
  if (capture && ProcessRan(result)) {
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // A given list takes precedence over ShowOutput. The viewer is called on the thread that ran
    // the program.
    if (output)
      *output = TextLines(text);
    else if ((flags & ExecFlags::ShowOutput) && !text.isEmpty())
      if (const TTextViewer viewer = gTextViewer.load())
        viewer(call.Program, text);
  }
  gAbortWait = false;
  return result;
}

int ExecuteCommandLine(const QString& commandLine, const QString& workDir, int flags, int timeoutMs,
                       bool exitCodeOnTimeout, QStringList* output)
{
  QStringList words;
  if (!SplitCommandLine(commandLine, words))
    return SysErr::InvalidParameter;
  if (words.isEmpty())
    return SysErr::FileNotFound;
  // Braced initialisers are evaluated from left to right, so the program has already left the list
  // when the rest is copied as arguments.
  const TProcessCall call{words.takeFirst(), words, workDir, {}, {}};
  return ExecuteProcess(call, flags, timeoutMs, exitCodeOnTimeout, output);
}

void AbortProcessWait()
{
  // Returns at once. The waiting thread sees the flag at its next step and then ends the child
  // itself.
  gAbortWait = true;
}

int OpenAndWait(const QString& fileName, const QStringList& params, const QString& dir, bool elevated,
                int timeoutMs, bool getExitCode)
{
  int error = SysErr::Success;
  const TProcessCall call = OpenCall(fileName, params, dir, elevated, error);
  if (error != SysErr::Success)
    return error;
  QProcess* process = nullptr;
  try {
    process = StartProcess(call);
  } catch (const EProcessError& e) {
    return e.ErrorCode();
  }
  // The wait is for the process started here, which is pkexec or xdg-open when OpenCall has
  // rewritten the call.
  const int result = WaitForProcess(process, timeoutMs, getExitCode);
  if (process) {  // a time-out without the exit code: the handle is closed all the same
    EndProcess(*process);
    delete process;
  }
  return result;
}

bool StartElevated(const QString& fileName, const QStringList& params, const QString& dir)
{
  if (IsProcessElevated())
    return false;
  int error = SysErr::Success;
  const TProcessCall call = OpenCall(fileName, params, dir, true, error);
  if (error != SysErr::Success)
    return false;
  // Success means that pkexec was started, not that consent was given or that the program ran.
  return QProcess::startDetached(call.Program, call.Arguments, dir);
}

bool RunAsAdmin(const QString& fileName, const QStringList& params)
{
  return StartElevated(fileName, params, QDir::currentPath());
}

void SetProcessTextViewer(TTextViewer viewer)
{
  // Atomic because runs on other threads may read it meanwhile; a null pointer removes the viewer.
  gTextViewer = viewer;
}
