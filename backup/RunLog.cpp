/*
 * Sends a run's lines to up to two files, the task's log and a temporary copy, each filtered by
 * its own mode. OpenLogFile settles modes, names and files, InitLog and BeginLog add the header
 * lines, and WriteToLog then takes the lines, among them the errors that WriteErrorToLog numbers
 * and collects. WriteErrorSummary has to run before CloseLogFile, which drops that collection,
 * closes both files, has the copy printed if asked and deletes it. Both files sit behind the
 * buffering TLogFile, whose write errors go to ReportWriteError.
 */
#include "backup/RunLog.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SystemInfo.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QLocale>
#include <QThread>

namespace {

constexpr char kBom[] = {'\xEF', '\xBB', '\xBF'};
constexpr qsizetype kBufferLimit = 64 * 1024;
// Bounds the search in FindUsableLogName; if it runs out, the last candidate is returned untested.
constexpr int kMaxBusyNames = 10000;
constexpr int kShownSummaryEntries = 100;
constexpr qsizetype kShortestSecret = 4;
const QString kLineEnd = QStringLiteral("\r\n");

bool FileExists(const QString& name)
{
  TStatInfo info;
  return StatPath(name, false, &info) == SysErr::Success;
}

// A file made new (never through a link) with the byte-order mark: 0, or
// the error; AlreadyExists when something carries the name. The file stays
// open in fileOut when given.
int CreateBomFile(const QString& name, TFileHandle* fileOut = nullptr)
{
  int error = SysErr::Success;
  TFileHandle file(OpenPath(name, TOpenMode::CreateNew, 0600, &error));
  if (!file.IsOpen())
    return error;
  qint64 done = 0;
  error = WriteFull(file.Get(), kBom, sizeof kBom, &done);
  // On success the open handle moves to the caller, who can go on writing behind the mark.
  // Otherwise the file is closed here, and a write error takes precedence over a close error.
  if (error == SysErr::Success && fileOut) {
    *fileOut = std::move(file);
    return SysErr::Success;
  }
  const int closeError = file.Close();
  return error != SysErr::Success ? error : closeError;
}

// The line tests of a log: every line up to its level, and in a short log
// with warnings the warning lines too.
bool Admits(int fileMode, int lineMode)
{
  // Example: file mode 5 (short plus warnings) refuses a line of mode 2, but takes one of mode 6,
  // since 6 carries the warning bit. File mode 1 refuses both.
  const int level = fileMode & TLogMode::LevelMask;
  if (level >= (lineMode & TLogMode::LevelMask))
    return true;
  return (fileMode & TLogMode::Warnings) && level == TLogLevel::Short && (lineMode & TLogLevel::Warning);
}

}  // namespace

// One open log file: lines are collected and written in blocks, or at once
// when the caller flushes. Errors are returned, never raised.
class TLogFile {
public:
  TLogFile(QString name, TFileHandle file) : FName(std::move(name)), FFile(std::move(file)) {}
  // An error of this Close is lost, so callers that want to report it call Close themselves first.
  ~TLogFile() { Close(); }
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // An existing file for appending, locked against other runs of the suite.
  static std::unique_ptr<TLogFile> OpenAppend(const QString& name, int* error)
  {
    TFileHandle file(OpenPath(name, TOpenMode::Append, 0600, error));
    if (!file.IsOpen())
      return nullptr;
    TryLockHandle(file.Get());  // a file that was free a moment ago; a race only costs the lock
    return std::make_unique<TLogFile>(name, std::move(file));
  }

  const QString& Name() const { return FName; }

  // The limit counts UTF-8 bytes, not characters. An error returned here can concern earlier lines
  // that were still in the buffer.
  int Append(const QString& line, bool flush)
  {
    FBuffer += line.toUtf8();
    FBuffer += "\r\n";
    return flush || FBuffer.size() >= kBufferLimit ? Flush() : SysErr::Success;
  }

  int Flush()
  {
    if (FBuffer.isEmpty() || !FFile.IsOpen())
      return SysErr::Success;
    qint64 done = 0;
    const int error = WriteFull(FFile.Get(), FBuffer.constData(), FBuffer.size(), &done);
    FBuffer.clear();  // what could not be written is lost, as the next lines must not wait on it
    return error;
  }

  int Close()
  {
    if (!FFile.IsOpen())
      return SysErr::Success;
    // The handle is closed even when the flush failed, and the flush error is the one returned. A
    // second Close finds no open file and returns Success, so the destructor may follow an
    // explicit one.
    const int error = Flush();
    const int closeError = FFile.Close();
    return error != SysErr::Success ? error : closeError;
  }

private:
  QString FName;
  TFileHandle FFile;
  QByteArray FBuffer;
};

// The host is borrowed and may be null; each use checks for that.
TRunLog::TRunLog(TRunLogSettings settings, TRunLogHost* host) : FSettings(std::move(settings)), FHost(host)
{
}

TRunLog::~TRunLog()
{
  // Both files are closed before the copy is deleted. The name is still set only if CloseLogFile
  // did not run after the copy was made.
  FLog.reset();
  FTemp.reset();
  if (!FTempLogName.isEmpty())
    RemoveFile(FTempLogName);
}

void TRunLog::SetClock(TClock clock)
{
  FClock = std::move(clock);
}

QDateTime TRunLog::Now() const
{
  return FClock ? FClock() : QDateTime::currentDateTime();
}

bool TRunLog::TempProt() const
{
  return FTemp != nullptr;
}

bool TRunLog::IsOpen() const
{
  return FLog != nullptr;
}

const QStringList& TRunLog::LogErrorList() const
{
  // A lasting empty list, so that a reference can be returned while no run is open.
  static const QStringList kNone;
  return FErrorList ? *FErrorList : kNone;
}

// ------------------------------------------------------------------ opening

QString TRunLog::ResolveLogName(const QString& name) const
{
  if (name.isEmpty())
    return FSettings.DefaultLogFile;
  return IsAbsolutePath(name) ? name : FSettings.LogDir + name;
}

// A log held by another run (or that cannot be opened for writing) gives way
// to "name-1.log", "name-2.log", ...
QString TRunLog::FindUsableLogName(const QString& name) const
{
  QString candidate = name;
  // A name that does not exist ends the search too, as it can be created. The probe's lock goes
  // with its handle at the end of each round, which is why OpenAppend locks again.
  for (int n = 1; n < kMaxBusyNames && FileExists(candidate); ++n) {
    int error = SysErr::Success;
    const TFileHandle file(OpenPath(candidate, TOpenMode::Append, 0600, &error));
    const bool usable = file.IsOpen() && TryLockHandle(file.Get()) == SysErr::Success;
    if (usable)
      break;
    // The number is put on the original name, not on the last candidate: "a.log" leads to
    // "a-1.log" and "a-2.log", never "a-1-2.log".
    candidate = RemoveFileExt(name) + u'-' + QString::number(n) + QStringLiteral(".log");
  }
  return candidate;
}

// Moves a log above the size limit to "name yyyy-mm-dd.ext"; the dated name,
// or empty when the log stays (small enough, or the move failed).
QString TRunLog::RollOver(const QString& name)
{
  TStatInfo info;
  if (StatPath(name, false, &info) != SysErr::Success)
    return QString();
  const qint64 unit = FSettings.DecimalSizes ? 1000 : 1024;
  // With the default LogSize of 1000 the limit is 1,024,000 bytes, or 1,000,000 with DecimalSizes;
  // a file of exactly that size stays. The cast keeps the product from overflowing an int.
  if (info.Size <= qint64(FSettings.LogSize) * unit)
    return QString();
  const QString dated = InsertBeforeExt(name, u' ' + Now().date().toString(QStringLiteral("yyyy-MM-dd")));
  // Nothing is overwritten: if the dated name is already taken, for instance by a move earlier the
  // same day, the log stays and keeps growing.
  return RenameNoReplace(name, dated) == SysErr::Success ? dated : QString();
}

int TRunLog::OpenLogFile(int pm, const QString& logName, bool mailLog)
{
  FLog.reset();
  FTemp.reset();
  if (!FTempLogName.isEmpty())
    RemoveFile(FTempLogName);  // a run that was never closed
  FWriteFailed = false;
  int mode = pm;
  bool startEmpty = (pm & TLogMode::StartEmpty) != 0;
  // A command-line mode replaces the task's: 12 gives mode 2 and an emptied log, 2 the same mode
  // without emptying. The remainder is at most 9, so the flags from 0x40 upwards are not set in
  // it.
  if (FCmdProtMode >= 0) {
    mode = FCmdProtMode % 10;
    startEmpty = FCmdProtMode > 10;
  }
  FTaskProtMode = pm;
  // Keeps the level and the warnings bit; the higher flags are held in their own fields.
  FActMode = mode & 7;
  FErrorSummary = (mode & TLogMode::Summary) != 0;
  FShowErrors = (mode & TLogMode::ShowErrors) != 0;
  const bool tempCopy = mailLog || (mode & TLogMode::Print);
  // The copy gets at least the short lines, so a task with its log off (FActMode 0) still has
  // something to mail or print.
  FTempMode = tempCopy ? qMax(FActMode, int(TLogLevel::Short)) : 0;

  int result = SysErr::Success;
  if (FActMode > 0) {
    const QString name = ResolveLogName(logName);
    MakeDirs(ExtractFileDir(name));
    FLastLogFile = FindUsableLogName(name);
    // Rolling over comes before the delete: a log above the limit survives under its dated name,
    // and only one that stayed in place is removed.
    const QString dated = RollOver(FLastLogFile);
    if (startEmpty)
      RemoveFile(FLastLogFile);
    if (!FileExists(FLastLogFile)) {
      result = CreateBomFile(FLastLogFile);
      if (result == SysErr::AlreadyExists)
        result = SysErr::Success;  // another run made it meanwhile
    }
    if (result == SysErr::Success)
      FLog = TLogFile::OpenAppend(FLastLogFile, &result);
    // With mode 0 the level in force is 0 too, so ReopenLogFile will not try this file again.
    if (!FLog)
      FActMode = 0;
    else if (!dated.isEmpty())
      WriteToLog(TLogLevel::Short, SafeFormat(_("Continuation of \"%s\""), {dated}) + kLineEnd);
  }
  FTempLogName.clear();
  FLogHeader.clear();
  if (result == SysErr::Success && tempCopy)
    result = OpenTempCopy();
  // The list exists from here until CloseLogFile, even while empty.
  FErrorList.emplace();
  return result;
}

// The copy of the run's lines in the program's private temporary folder.
int TRunLog::OpenTempCopy()
{
  const QString name = FSettings.TempDir + FSettings.MailLogPrefix +
                       Now().toString(QStringLiteral(" yy-MM-dd hh-mm-ss")) + QStringLiteral(".log");
  TFileHandle file;
  int error = CreateBomFile(name, &file);
  if (error == SysErr::AlreadyExists) {
    // Only this process writes into its private folder: a copy of an
    // earlier run in the same second.
    RemoveFile(name);
    error = CreateBomFile(name, &file);
  }
  if (error != SysErr::Success)
    return error;
  // The name is stored only once the file has been made, so the later clean-up deletes nothing
  // that this object did not create.
  FTempLogName = name;
  FTemp = std::make_unique<TLogFile>(name, std::move(file));
  return SysErr::Success;
}

// Without a prompt the failure is recorded only if the event source is registered; otherwise
// nothing is shown or written.
void TRunLog::CheckLogError(int errorCode, bool prompt)
{
  if (errorCode <= 0)
    return;
  if (prompt) {
    ErrorMessage(_("Error opening log file!") + u'\n' + SystemErrorText(errorCode) + u'\n' + FLastLogFile);
  } else if (IsEventSourceRegistered(QStringLiteral("Tarnwick"))) {
    WriteEventLogEntry(QStringLiteral("Tarnwick"), TnEvent::ErrorType, 1, TnEvent::LogOpenFailed, {});
  }
}

// ------------------------------------------------------------------ writing

void TRunLog::InitLog(const QString& action)
{
  FLogTime = false;
  FFirstError.clear();
  // Kept in a field because AppendErrorLogRecord repeats it. The bracket shows the mode in force
  // as two hex digits, such as [06] for a long log with warnings.
  FLogHeader = FSettings.ProgramName + FSettings.BitnessText + QStringLiteral(" (") + FSettings.VersionText +
               QStringLiteral(") [") + QString::asprintf("%.2X", unsigned(FActMode)) + QStringLiteral("] - ") +
               action;
  WriteToLog(TLogLevel::Short, FLogHeader);
  WriteToLog(TLogLevel::Long, QStringLiteral("  ") + _("Operating system: ") + FSettings.SystemText);
  // A note set before InitLog is lost, so SetLogInfo has to be called after it.
  FLogInfo.clear();
}

void TRunLog::BeginLog(TDateTime dt, const QString& desc)
{
  // As the run's "End" line writes its time.
  FLogBegin = TLogMarker::Section + _("Start: ") + TimeStampToStr(dt) + QStringLiteral(" - ") + desc;
  WriteToLog(TLogLevel::Short, FLogBegin);
}

QString TRunLog::TimePrefixed(const QString& line) const
{
  // The prefix takes the place of up to four leading blanks and deeper indents keep the rest: a
  // detail line with six blanks still has two after the time.
  qsizetype blanks = 0;
  while (blanks < 4 && blanks < line.size() && line[blanks] == u' ')
    ++blanks;
  return Now().time().toString(QStringLiteral("  hh:mm:ss.zzz: ")) + line.mid(blanks);
}

QString TRunLog::MaskSecrets(const QString& line) const
{
  QString masked = line;
  for (const QString& secret : FSecrets)
    masked.replace(secret, QStringLiteral("********"));
  return masked;
}

void TRunLog::AddSecret(const QString& secret)
{
  if (secret.size() >= kShortestSecret && !FSecrets.contains(secret))
    FSecrets.append(secret);
}

void TRunLog::ReportWriteError(const QString& fileName, int error)
{
  // The flag is shared by both files and reset only in OpenLogFile, so a second failure in the
  // same run goes unreported whichever file it hits.
  if (error == SysErr::Success || FWriteFailed)
    return;
  FWriteFailed = true;
  if (FHost)
    FHost->LogWriteFailed(fileName, error);
}

void TRunLog::WriteLine(TLogFile* file, const QString& line, bool flush)
{
  ReportWriteError(file->Name(), file->Append(line, flush));
}

void TRunLog::WriteToLog(int mode, const QString& msg)
{
  const bool toLog = FLog && Admits(FActMode, mode);
  const bool toTemp = FTemp && Admits(FTempMode, mode);
  if (!toLog && !toTemp)
    return;
  // The log's own level decides for both files. In a verbose log each line is written at once, so
  // little is lost if the program dies; at lower levels lines wait in the buffer.
  const bool verbose = CurrentLogMode() == TLogLevel::Verbose;
  QString line = verbose && FLogTime && !msg.isEmpty() ? TimePrefixed(msg) : msg;
  // Masking comes last and before either file sees the line, so both get the same masked text.
  if (!FSecrets.isEmpty())
    line = MaskSecrets(line);
  if (toLog)
    WriteLine(FLog.get(), line, verbose);
  if (toTemp)
    WriteLine(FTemp.get(), line, verbose);
}

void TRunLog::WriteErrorToLog(int mode, const QString& gMsg, const QString& msg, const QString& eMsg1,
                              const QString& eMsg2)
{
  const int level = CurrentLogMode();
  // Set before any level test, so the status view has the text even when no line is logged. It
  // bypasses WriteToLog and therefore is masked here.
  if (FFirstError.isEmpty())
    FFirstError = MaskSecrets(msg);
  QString line;
  // A line mode with the warning bit is at least 4 and the level at most 3, so such errors are not
  // numbered.
  if (level >= TLogLevel::Long && mode <= level && FErrorSummary && FErrorList) {
    const qsizetype n = FErrorList->size() + 1;
    const QString number = u'(' + QString::number(n) + u')';
    if (FShowErrors && FHost) {
      if (n == 1)
        FHost->ShowErrorList(FTaskName, _("Summary of errors:"));
      FHost->AddErrorListItem(MaskSecrets(number + u' ' + msg));
    }
    // The third error with group "S" is stored as "(3) S: " and the message; without a group it is
    // "(3): " and the message.
    FErrorList->append(number + (gMsg.isEmpty() ? QString() : u' ' + gMsg) + QStringLiteral(": ") + msg);
    line = TLogMarker::Error + FErrorList->last();
  } else {
    line = TLogMarker::Error + msg;
  }
  WriteToLog(mode, line);
  if (level > TLogLevel::Short || (FActMode & TLogMode::Warnings)) {
    for (const QString* detail : {&eMsg1, &eMsg2})
      if (!detail->isEmpty())
        WriteToLog(mode, TLogMarker::ErrorDetail + *detail);
  }
}

void TRunLog::WriteErrorToLog(const QString& gMsg, const QString& msg, const QString& eMsg1, const QString& eMsg2)
{
  WriteErrorToLog(TLogLevel::Short, gMsg, msg, eMsg1, eMsg2);
}

void TRunLog::WriteErrorToLog(int mode, const QString& gMsg, const QString& msg, int errCode)
{
  // Code 0 gives an empty detail, which the full overload leaves out.
  const QString detail = errCode != 0 ? SafeFormat(_("System error: %s"), {SystemErrorText(errCode)}) : QString();
  WriteErrorToLog(mode, gMsg, msg, detail, QString());
}

void TRunLog::WriteErrorToLog(const QString& gMsg, const QString& msg, int errCode)
{
  WriteErrorToLog(TLogLevel::Short, gMsg, msg, errCode);
}

void TRunLog::WriteErrorToLog(int mode, const QString& gMsg, const QString& msg)
{
  WriteErrorToLog(mode, gMsg, msg, QString(), QString());
}

void TRunLog::WriteErrorToLog(const QString& gMsg, const QString& msg)
{
  WriteErrorToLog(TLogLevel::Short, gMsg, msg, QString(), QString());
}

void TRunLog::WriteErrorSummary()
{
  FLogTime = false;
  if (!FErrorList || !FErrorSummary || FErrorList->isEmpty())
    return;
  WriteToLog(TLogLevel::Long, TLogMarker::Error + _("Summary of errors:"));
  const qsizetype count = FErrorList->size();
  // With 130 errors, 100 are listed and the last line counts the other 30.
  for (qsizetype i = 0; i < qMin<qsizetype>(count, kShownSummaryEntries); ++i)
    WriteToLog(TLogLevel::Long, TLogMarker::SummaryEntry + FErrorList->at(i));
  if (count > kShownSummaryEntries)
    WriteToLog(TLogLevel::Long, TLogMarker::SummaryEntry +
                                    SafeFormat(_("%u more errors"), {qint64(count - kShownSummaryEntries)}));
}

// ------------------------------------------------------------------ closing

void TRunLog::AppendErrorLogRecord(const QString& resultText)
{
  const QString name = FSettings.LogDir + ErrorLogName;
  const int created = CreateBomFile(name);
  // AlreadyExists is the usual case: the call only makes sure that a new file starts with its
  // byte-order mark.
  if (created != SysErr::Success && created != SysErr::AlreadyExists)
    return;
  int error = SysErr::Success;
  TFileHandle file;
  // The pause blocks the run's thread, but only once, after the first failed attempt.
  for (int attempt = 0; attempt < 2 && !file.IsOpen(); ++attempt) {
    file = TFileHandle(OpenPath(name, TOpenMode::Append, 0600, &error));
    if (!file.IsOpen() && attempt == 0)
      QThread::msleep(FSettings.ErrorLogRetryMs);
  }
  if (!file.IsOpen())
    return;
  QStringList lines{FLogHeader, FLogBegin};
  if (!FLogInfo.isEmpty())
    lines << FLogInfo;
  // The empty last entry becomes a blank line that separates this record from the next.
  lines << TLogMarker::Error + resultText << QString();
  // One write, so that records of programs appending at once never mix.
  const QByteArray record = MaskSecrets(lines.join(kLineEnd) + kLineEnd).toUtf8();
  qint64 done = 0;
  WriteFull(file.Get(), record.constData(), record.size(), &done);
}

void TRunLog::CloseLogFile(bool errorLog, int exitCode, const QString& resultText)
{
  if (errorLog && exitCode != 0 && !FSettings.Portable) {
    if (exitCode != 5)
      ++ErrorCount;
    AppendErrorLogRecord(resultText.isEmpty() ? GetResultCodeText(exitCode) : resultText);
  }
  if (FActMode > 0 && FLog) {
    // A blank line sets this run apart from the next one appended to the same file.
    WriteLine(FLog.get(), QString(), false);
    ReportWriteError(FLog->Name(), FLog->Close());
  }
  FLog.reset();
  // The copy must be closed before it is printed, as its last lines may still be in the buffer.
  CloseTempCopy();
  FActMode = 0;
  FTempMode = 0;
  if ((FTaskProtMode & TLogMode::Print) && FHost && !FTempLogName.isEmpty() && FileExists(FTempLogName))
    FHost->PrintLogCopy(FTempLogName);
  if (!FTempLogName.isEmpty()) {
    // Follows directly on PrintLogCopy, so the host must be done with the file when that call
    // returns.
    RemoveFile(FTempLogName);
    FTempLogName.clear();
  }
  FErrorList.reset();
  if (FShowErrors && FHost)
    FHost->CloseErrorList();
}

// FTempLogName stays set, so the file can still be attached or printed. Later lines no longer
// reach the copy, and a second call does nothing.
void TRunLog::CloseTempCopy()
{
  if (FTemp)
    ReportWriteError(FTemp->Name(), FTemp->Close());
  FTemp.reset();
}

void TRunLog::FlushLogFile(int mode)
{
  if (CurrentLogMode() < mode)
    return;
  if (FLog)
    ReportWriteError(FLog->Name(), FLog->Flush());
  if (FTemp)
    ReportWriteError(FTemp->Name(), FTemp->Flush());
}

// Only the log is released: FActMode and FLastLogFile stay for ReopenLogFile. Lines written in
// between miss the log but still reach an open copy.
void TRunLog::ReleaseLogFile(int mode)
{
  if (CurrentLogMode() < mode || !FLog)
    return;
  ReportWriteError(FLog->Name(), FLog->Close());
  FLog.reset();
}

void TRunLog::ReopenLogFile(int mode)
{
  // Does nothing if the log is already open, or if FActMode is 0 because logging is off, failed to
  // open or has ended.
  if (CurrentLogMode() < mode || FLog || FActMode == 0)
    return;
  int error = SysErr::Success;
  FLog = TLogFile::OpenAppend(FLastLogFile, &error);
  if (!FLog)
    ReportWriteError(FLastLogFile, error);  // the following lines are lost: say so once
}
