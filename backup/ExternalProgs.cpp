/*
 * Runs one external program for a backup task and turns the way it ended into a status and a code.
 * ExecuteExtProg builds a TExtProgCall for a single run. Its Run asks for a password if the
 * command wants one, splits the command, expands each word, has ResolveExtProg find the file and
 * passes the result to the process runner. Judge then weighs the outcome, while NotFound and
 * Failed report runs that gave no exit code. Log lines and error boxes show the command as FShown,
 * fixed once in the constructor, so a hidden command appears there only as its hash text.
 */
#include "backup/ExternalProgs.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "foundation/DesktopUtils.h"
#include "platform/SysErrors.h"
#include "services/processes/ProcessRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString PasswordToken = QStringLiteral("%password%");
const QString LogFileToken = QStringLiteral("%logfile%");

// Decides whether a token that is neither a placeholder nor a date is looked up in the
// environment.
enum class TEnvVars { Expand, Keep };

QString PlaceholderValue(int index, const TExtProgValues& v, const QString& passwordText)
{
  // The order must match ExtProgPlaceholders entry by entry, because TokenValue passes the index
  // it found there. The null slot at index 7 makes the caller's passwordText the value.
  const QString* const values[] = {&v.TaskName, &v.Dest,     &v.ZipName, &v.SysDir,  &v.TaskDir,
                                   &v.ProgPath, &v.UserName, nullptr,    &v.LogFile, &v.Status};
  return values[index] ? *values[index] : passwordText;
}

// The value of one "%...%" token; false when the token means nothing here.
bool TokenValue(const QString& token, const TExtProgValues& values, const QString& passwordText, TEnvVars env,
                QString& value)
{
  for (int i = 0; i < ExtProgPlaceholders.size(); ++i)
    if (token.compare(ExtProgPlaceholders[i], Qt::CaseInsensitive) == 0) {
      value = PlaceholderValue(i, values, passwordText);
      return true;
    }
  // A date token is recognised by its text changing; a token that comes back unchanged goes on to
  // the environment.
  const QString date = ExpandDatePlaceholders(token, 0);
  if (date != token) {
    value = date;
    return true;
  }
  // The size test keeps "%%" from being looked up as a variable with an empty name.
  if (env == TEnvVars::Expand && token.size() > 2) {
    value = qEnvironmentVariable(token.mid(1, token.size() - 2).toLocal8Bit().constData());
    // A variable that is unset and one that is set to nothing both count as unknown, so the token
    // stays as typed.
    return !value.isEmpty();
  }
  return false;
}

// One pass from left to right: a token's value goes into the result and is
// never scanned again; a "%" that starts no known token stays as it is.
QString ExpandTokens(const QString& text, const TExtProgValues& values, const QString& passwordText, TEnvVars env)
{
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype start = text.indexOf(u'%', i);
    const qsizetype end = start < 0 ? -1 : text.indexOf(u'%', start + 1);
    if (end < 0) {
      out += text.mid(i);
      break;
    }
    out += text.mid(i, start - i);
    QString value;
    if (TokenValue(text.mid(start, end - start + 1), values, passwordText, env, value)) {
      out += value;
      i = end + 1;
    } else {
      // Only the opening "%" is passed over, because the closing one may open the next token. In
      // "a%b%password%" with no variable b, "%b%" fails, the result holds "a%", and the scan goes
      // on at index 2 and still finds "%password%".
      out += u'%';
      i = start + 1;
    }
  }
  return out;
}

QStringList ExpandWords(const QStringList& words, const TExtProgValues& values)
{
  QStringList expanded;
  // A word that merely contains the token is kept: "-p%password%" becomes "-p".
  for (const QString& word : words)
    if (word.compare(PasswordToken, Qt::CaseInsensitive) != 0)
      expanded.append(ExpandCommandWord(word, values, QString()));
  return expanded;
}

// The run around one program: its texts, its questions and its log lines.
class TExtProgCall {
public:
  // prog and context are held as references and must outlive this object. The values are copied
  // because Status is filled in here; a negative status leaves it empty, which Judge reads as a
  // run before the backup.
  TExtProgCall(const TExternalProg& prog, int status, const TExtProgContext& context)
      : FProg(prog), FContext(context), FValues(context.Values)
  {
    FValues.Status = status < 0 ? QString() : QString::number(status);
    FTitle = status < 0 ? _("External program before backup") : _("External program after backup");
    FShown = context.Hidden ? HiddenCommandText(prog.Command)
                            : ExpandTokens(prog.Command, FValues, PasswordPromptText, TEnvVars::Expand);
  }

  TExtProgResult Run();

private:
  bool AskForPassword(QString& password) const;
  TExtProgResult NotFound() const;
  TExtProgResult Judge(int result) const;
  TExtProgResult Failed(int result, const QString& reason) const;
  void Log(const QString& text) const { FContext.Log(TLogLevel::Short, TLogMarker::Program + text); }
  TModalResult Box(TMsgDialogType type, const QString& text, TMsgDlgBtn button) const
  {
    return FContext.Ask(TJobQuestion{type, FTitle + u'|' + text, button});
  }
  // The separator is a space for the log, to stay on one line, and a line break for the box.
  QString ErrorText(const QString& separator) const
  {
    return SafeFormat(_("Error executing:%s%s"), {separator, FShown});
  }

  const TExternalProg& FProg;
  const TExtProgContext& FContext;
  TExtProgValues FValues;
  QString FTitle;
  // For display only: the program is started from the words that ExpandWords gives, never from
  // this text.
  QString FShown;
};

// The prompt leaves environment variables unexpanded, unlike FShown. Any answer but Ok makes Run
// end before a program is looked for.
bool TExtProgCall::AskForPassword(QString& password) const
{
  const QString command =
      FContext.Hidden ? HiddenCommandText(FProg.Command) : ReplaceCmdPlaceholders(FProg.Command, FValues);
  TPasswordQuestion question;
  question.Title = FTitle;
  question.Prompt = SafeFormat(_("Executing the external program:\r\n%s\r\nrequires a password!"), {command});
  return FContext.AskPassword(question, password) == TJobAnswer::Ok;
}

TExtProgResult TExtProgCall::Run()
{
  const bool usesPassword = FProg.Command.contains(PasswordToken, Qt::CaseInsensitive);
  QString password;
  if (usesPassword && !AskForPassword(password))
    return {ExtProgStatus::Failed, 0};
  QStringList words;
  if (!SplitCommandLine(FProg.Command, words))
    return Failed(SysErr::InvalidParameter, _("A quotation mark is not closed"));
  const TResolvedProg prog = ResolveExtProg(ExpandWords(words, FValues), FContext.TaskFolder, FContext.ProgramFolder);
  if (!prog.Found)
    return NotFound();
  FContext.Log(TLogLevel::Verbose, TLogMarker::Program + SafeFormat(_("Starting external program: %s"), {FShown}));

  TProcessCall call{prog.Program, prog.Arguments, FContext.TaskFolder, {}, {}};
  if (usesPassword) {
    call.Environment.insert(ExtProgPasswordVariable, password);
    // The line feed ends the password for a program that reads its input by lines.
    call.Input = password.toUtf8() + '\n';
  }
  const int wait = FProg.Wait;
  // ConsoleWindow matters only for a console program; for a graphical one the flags stay 0.
  const int flags = !prog.Console ? 0
                    : (wait & TExternalProg::ConsoleWindow) ? ExecFlags::Console | ExecFlags::OwnConsole
                                                           : ExecFlags::Console;
  // The low 12 bits of Wait hold the limit in seconds: 30 gives 30000 ms, and the largest value,
  // 4095, gives 4095000 ms, which still fits an int.
  const int timeoutMs = (wait & 0xFFF) * 1000;
  // An elevated process needs no second request for rights, so only an AsAdmin program of an
  // unelevated run goes through OpenAndWait.
  const bool direct = IsProcessElevated() || !(wait & TExternalProg::AsAdmin);
  // The log is closed while a program that names it runs, so nothing may be logged between the two
  // ReleaseLog calls. Judge writes log lines and therefore has to follow the reopening.
  const bool usesLog = FProg.Command.contains(LogFileToken, Qt::CaseInsensitive) && FContext.ReleaseLog;
  if (usesLog)
    FContext.ReleaseLog(true);
  const int result = direct ? ExecuteProcess(call, flags, timeoutMs, false, nullptr)
                            : OpenAndWait(call.Program, call.Arguments, call.WorkDir, true, timeoutMs, false);
  if (usesLog)
    FContext.ReleaseLog(false);
  return Judge(result);
}

TExtProgResult TExtProgCall::NotFound() const
{
  Log(SafeFormat(_("External program not found:%s%s"), {QStringLiteral(" "), FShown}));
  if (FContext.ShowErrors)
    Box(TMsgDialogType::mdtError, SafeFormat(_("External program not found:%s%s"), {QStringLiteral("\r\n"), FShown}),
        TMsgDlgBtn::mbOK);
  return {ExtProgStatus::NotFound, 0};
}

TExtProgResult TExtProgCall::Judge(int result) const
{
  if (!ProcessRan(result)) {
    if (result != ProcResult::TimedOut)
      return Failed(result, ProcessResultText(result));
    const QString timeOut = SafeFormat(_("Time out executing external program: %s"), {FShown});
    Log(timeOut);
    // The status starts as Failed and turns to Success through IgnoreTimeout or a Yes to the
    // question. With ShowErrors off nobody is asked and it stays Failed. Code keeps the runner's
    // result either way.
    TExtProgResult r{ExtProgStatus::Failed, result};
    if (FProg.Wait & TExternalProg::IgnoreTimeout)
      r.Status = ExtProgStatus::Success;
    else if (FContext.ShowErrors &&
             Box(TMsgDialogType::mdtConfirm, timeOut + QStringLiteral("\r\n") + _("Continue backup?"),
                 TMsgDlgBtn::mbYes) == TModalResult::mrYes)
      r.Status = ExtProgStatus::Success;
    return r;
  }
  const int code = ProcessExitCode(result);
  const bool before = FValues.Status.isEmpty();
  if (code == 0) {
    Log(SafeFormat(_("External program was successful: %s"), {FShown}));
    return {ExtProgStatus::Success, 0};
  }
  // Before the backup ErrorLevel is a threshold: with 4, exit codes 1 to 3 are accepted and 4 is
  // an error. After the backup only its bit 8 counts, and it accepts every exit code.
  if ((before && code < FProg.ErrorLevel) || (!before && (FProg.ErrorLevel & 8))) {
    Log(SafeFormat(_("External program (%s) returned accepted errorlevel: %u"), {FShown, code}));
    return {ExtProgStatus::Success, code};
  }
  const QString level = SafeFormat(_("Returned errorlevel = %u"), {code});
  Log(ErrorText(QStringLiteral(" ")) + QStringLiteral(" -> ") + level);
  if (FContext.ShowErrors)
    Box(TMsgDialogType::mdtError, ErrorText(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + level,
        TMsgDlgBtn::mbOK);
  return {ExtProgStatus::ErrorLevel, code};
}

TExtProgResult TExtProgCall::Failed(int result, const QString& reason) const
{
  Log(ErrorText(QStringLiteral(" ")) + QStringLiteral(" -> ") + reason);
  if (FContext.ShowErrors)
    Box(TMsgDialogType::mdtError, ErrorText(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + reason,
        TMsgDlgBtn::mbOK);
  return {ExtProgStatus::Failed, result};
}

}  // namespace

QString ExpandCommandWord(const QString& word, const TExtProgValues& values, const QString& passwordText)
{
  return ExpandTokens(word, values, passwordText, TEnvVars::Expand);
}

QString ReplaceCmdPlaceholders(const QString& command, const TExtProgValues& values)
{
  return ExpandTokens(command, values, PasswordPromptText, TEnvVars::Keep);
}

QString HiddenCommandText(const QString& command)
{
  // The hash covers the command as stored, before expansion, so the same command gives the same
  // text whatever its placeholders hold. 16 hex digits are the first 8 bytes of the digest.
  const QByteArray hash = QCryptographicHash::hash(command.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return _("Hidden command line") + QStringLiteral(" [sha256:") + QString::fromLatin1(hash) + u']';
}

TResolvedProg ResolveExtProg(const QStringList& words, const QString& taskFolder, const QString& programFolder)
{
  TResolvedProg r;
  if (words.isEmpty() || words.first().isEmpty())
    return r;
  const QString token = words.first();
  const QString suffix = QFileInfo(token).suffix().toLower();
  r.Kind = suffix == QLatin1String("sh") ? 1 : suffix == QLatin1String("ps1") ? 3 : 0;
  QString path;
  if (r.Kind != 0 || token.contains(u'/')) {
    path = ExpandPathCanonical(taskFolder, token);
  } else {
    const QString local = QDir(programFolder).filePath(token);
    // Without the test for an empty program folder, the name would be looked up in the current
    // directory of the process.
    path = !programFolder.isEmpty() && QFileInfo(local).isFile() ? local : QStandardPaths::findExecutable(token);
  }
  r.Found = !path.isEmpty() && QFileInfo(path).isFile();
  if (!r.Found)
    return r;
  const QStringList rest = words.mid(1);
  // Scripts run under a console interpreter, so the file type is read for Kind 0 only.
  r.Console = r.Kind != 0 || GetExeType(path) != etGuiProgram;
  switch (r.Kind) {
  case 1:
    // The script is passed to sh as an argument, so it needs no execute permission.
    r.Program = QStringLiteral("sh");
    r.Arguments = QStringList{path} + rest;
    break;
  case 3:
    r.Program = QStringLiteral("pwsh");
    // "-File" has to be the last option for pwsh itself: what follows the path goes to the script.
    // "-NoProfile" keeps the user's profile scripts from running first.
    r.Arguments = QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-File"), path} + rest;
    break;
  default:
    r.Program = path;
    r.Arguments = rest;
    break;
  }
  return r;
}

TExtProgResult ExecuteExtProg(const TExternalProg& prog, int status, const TExtProgContext& context)
{
  // The default result carries NotRun, so callers can tell a skipped program from a successful
  // one.
  if (prog.Command.isEmpty() || !prog.IsEnabled())
    return {};
  return TExtProgCall(prog, status, context).Run();
}
