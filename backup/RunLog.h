#pragma once
// The run log of a backup, restore, verification or cleanup run: the log
// file of the task, a temporary copy of the current run's lines (for the
// report mail and for printing), the numbered errors of the run with their
// summary, and the error log "TnErrors.log".
//
// Files are UTF-8 with a byte-order mark (written when a file is created),
// lines end with CR LF, and files are only appended to. New files get mode
// 0600. The temporary copy lives in the program's private temporary folder
// and is made with O_EXCL, never under a name another user can plant. A log
// file that another run of the suite holds (an open-file-description lock)
// or that cannot be opened for writing is "in use": the next free
// "name-1.log", "name-2.log", ... is taken instead.
//
// A log that cannot be written (disk full, folder removed) never stops a
// run: every write, flush and close error is swallowed and reported once per
// run through TRunLogHost::LogWriteFailed. Texts of secrets registered with
// AddSecret never reach a line.
//
// One log is open at a time per object; every call comes from the run's
// thread. The class owns its files; the destructor closes them (without an
// error-log record).

#include "foundation/DateTimeUtils.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The log mode word of a task (its "LogFile" value) and the levels of lines.
namespace TLogMode {
inline constexpr int LevelMask = 0x03;    // 0 off, 1 short, 2 long, 3 verbose
inline constexpr int Warnings = 0x04;     // short: warning lines too; long: skipped files
inline constexpr int Print = 0x40;        // print the run's lines afterwards
inline constexpr int Summary = 0x80;      // error summary
inline constexpr int StartEmpty = 0x100;  // delete previous log entries
inline constexpr int ShowErrors = 0x400;  // error list window during the run
}  // namespace TLogMode

// Levels a line is written at (bits 0-1; bit 2 marks a warning line).
namespace TLogLevel {
inline constexpr int Always = 0;
inline constexpr int Short = 1;
inline constexpr int Long = 2;
inline constexpr int Verbose = 3;
inline constexpr int Warning = 4;
inline constexpr int LongOrWarning = 6;  // long, or short when warnings are asked for
}  // namespace TLogLevel

// The fixed markers at the start of log lines.
namespace TLogMarker {
inline const QString Section = QStringLiteral("  ==> ");
inline const QString Error = QStringLiteral("  *** ");
inline const QString Step = QStringLiteral("  ->  ");
inline const QString Result = QStringLiteral("    => ");
inline const QString Detail = QStringLiteral("   => ");
inline const QString Program = QStringLiteral("  ### ");
inline const QString ErrorDetail = QStringLiteral("      -> ");
inline const QString SummaryEntry = QStringLiteral("      => ");
}  // namespace TLogMarker

// The indent of the detail lines of a folder's work (six blanks).
inline QString Indent6()
{
  return QStringLiteral("      ");
}

// Group letters of numbered errors.
namespace TLogGroup {
inline const QString Backup = QStringLiteral("B");
inline const QString Sync = QStringLiteral("S");
inline const QString Verify = QStringLiteral("V");
inline const QString Restore = QStringLiteral("R");
inline const QString Cleanup = QStringLiteral("C");
}  // namespace TLogGroup

inline const QString ErrorLogName = QStringLiteral("TnErrors.log");

// What the log takes from the preferences and the program.
struct TRunLogSettings {
  QString LogDir;              // with "/"; relative log names are joined to it, TnErrors.log lives here
  QString DefaultLogFile;      // used for an empty log name
  QString TempDir;             // the program's private temporary folder, with "/"
  int LogSize = 1000;          // kB; a bigger log is moved to a dated name
  bool DecimalSizes = false;   // a kB is 1000 bytes, else 1024
  QString MailLogPrefix = QStringLiteral("TN");
  QString ProgramName;         // the header begins with it
  QString BitnessText = QStringLiteral(" - 64-bit");
  QString VersionText;         // "Version 6.3.0.0"
  QString SystemText;          // the operating system line's text
  bool Portable = false;       // no record in the error log (set by the program)
  int ErrorLogRetryMs = 2000;  // pause between the two attempts at TnErrors.log

  // The values of the running program (preferences, folders, version).
  static TRunLogSettings FromProgram();
};

// What the log asks of the program around it. Every call comes from the
// run's thread; the defaults do nothing.
class TRunLogHost {
public:
  virtual ~TRunLogHost() = default;
  // The first numbered error of a run whose task shows its errors.
  virtual void ShowErrorList(const QString& title, const QString& heading) { (void)title; (void)heading; }
  virtual void AddErrorListItem(const QString& item) { (void)item; }
  virtual void CloseErrorList() {}
  // The task asks for its run's lines on paper.
  virtual void PrintLogCopy(const QString& fileName) { (void)fileName; }
  // A log line could not be written; called at most once per run. The log
  // goes on trying with the following lines.
  virtual void LogWriteFailed(const QString& fileName, int error) { (void)fileName; (void)error; }
};

class TLogFile;

class TRunLog {
public:
  using TClock = std::function<QDateTime()>;

  explicit TRunLog(TRunLogSettings settings, TRunLogHost* host = nullptr);
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Local time for time prefixes, dated names and the copy's name (tests).
  void SetClock(TClock clock);
  const TRunLogSettings& Settings() const { return FSettings; }
  void SetSettings(const TRunLogSettings& settings) { FSettings = settings; }

  // Opens the log of a run: pm is the task's mode word (kept for printing
  // and for ShowErrors), logName the log name (empty: the default log; a
  // relative one is taken in the log folder), mailLog whether the report
  // mail may attach the run's lines. 0 or the error number of the failed
  // file operation; the run goes on without the file that failed.
  int OpenLogFile(int pm, const QString& logName, bool mailLog);
  // A failed open: with prompt an error box, else a system-log entry.
  void CheckLogError(int errorCode, bool prompt);
  // The header lines of a run; clears LogTime and LogInfo.
  void InitLog(const QString& action);
  // The start line of a run or section.
  void BeginLog(TDateTime dt, const QString& desc);

  void WriteToLog(int mode, const QString& msg);
  void WriteToLog(const QString& msg) { WriteToLog(TLogLevel::Short, msg); }
  void WriteToLog() { WriteToLog(TLogLevel::Short, QString()); }

  // An error line, numbered and collected for the summary in long and
  // verbose logs with a summary, and up to two detail lines.
  void WriteErrorToLog(int mode, const QString& gMsg, const QString& msg, const QString& eMsg1,
                       const QString& eMsg2);
  void WriteErrorToLog(const QString& gMsg, const QString& msg, const QString& eMsg1, const QString& eMsg2);
  // With "System error: ..." for a non-zero errCode as the detail line.
  void WriteErrorToLog(int mode, const QString& gMsg, const QString& msg, int errCode);
  void WriteErrorToLog(const QString& gMsg, const QString& msg, int errCode);
  void WriteErrorToLog(int mode, const QString& gMsg, const QString& msg);
  void WriteErrorToLog(const QString& gMsg, const QString& msg);

  // The first 100 numbered errors and the count of the others.
  void WriteErrorSummary();
  // Ends the run's log. With errorLog and a non-zero exitCode a record goes
  // to TnErrors.log (not in portable mode), and unless the code is 5
  // (aborted) the program's count of failed runs grows; the record says
  // resultText, by default the backup's text of the code.
  void CloseLogFile(bool errorLog, int exitCode, const QString& resultText = QString());

  // Each acts only when the level in force is at least mode.
  void FlushLogFile(int mode);
  void ReleaseLogFile(int mode);  // closes the file for another program
  void ReopenLogFile(int mode);   // appends again; a failed open loses the lines (reported once)

  // The report mail closes the temporary copy before it attaches it.
  void CloseTempCopy();

  // Texts replaced by "********" in every line (passwords of the task).
  // Texts shorter than 4 characters are not masked: they would hide
  // ordinary words.
  void AddSecret(const QString& secret);
  void ClearSecrets() { FSecrets.clear(); }

  int CurrentLogMode() const { return FActMode & TLogMode::LevelMask; }
  int ActMode() const { return FActMode; }
  int TempMode() const { return FTempMode; }
  int TaskProtMode() const { return FTaskProtMode; }
  // The mode given on the command line ("/logmode:"); -1 when none.
  int CmdProtMode() const { return FCmdProtMode; }
  void SetCmdProtMode(int mode) { FCmdProtMode = mode; }
  bool ErrorSummary() const { return FErrorSummary; }
  bool ShowErrors() const { return FShowErrors; }
  // Time prefixes in verbose logs; the run switches them on after its
  // header lines and off before each source entry's heading.
  bool LogTime() const { return FLogTime; }
  void SetLogTime(bool on) { FLogTime = on; }
  const QString& LogHeader() const { return FLogHeader; }
  const QString& LogBegin() const { return FLogBegin; }
  // A note line of the run for the error log (the program that started it).
  const QString& LogInfo() const { return FLogInfo; }
  void SetLogInfo(const QString& info) { FLogInfo = info; }
  // The name shown in the title of the error list window.
  void SetTaskName(const QString& name) { FTaskName = name; }

  // The log file in use (kept after closing, for the viewer).
  const QString& LastLogFile() const { return FLastLogFile; }
  const QString& TempLogName() const { return FTempLogName; }
  bool TempProt() const;
  bool IsOpen() const;
  // The numbered errors of the run; empty when closed.
  const QStringList& LogErrorList() const;
  int ErrorListCount() const { return FErrorList ? int(FErrorList->size()) : 0; }
  // The text of the run's first error line (whatever the level in force),
  // for the status view; empty until one was written after InitLog.
  const QString& FirstError() const { return FFirstError; }
  // A write of this run failed (reported once).
  bool WriteFailed() const { return FWriteFailed; }

private:
  QString ResolveLogName(const QString& name) const;
  QString FindUsableLogName(const QString& name) const;
  QString RollOver(const QString& name);
  int OpenTempCopy();
  QString MaskSecrets(const QString& line) const;
  QString TimePrefixed(const QString& line) const;
  void WriteLine(TLogFile* file, const QString& line, bool flush);
  void ReportWriteError(const QString& fileName, int error);
  void AppendErrorLogRecord(const QString& resultText);
  QDateTime Now() const;

  TRunLogSettings FSettings;
  TRunLogHost* FHost;
  TClock FClock;
  std::unique_ptr<TLogFile> FLog;
  std::unique_ptr<TLogFile> FTemp;
  int FActMode = 0;
  int FTempMode = 0;
  int FTaskProtMode = 0;
  int FCmdProtMode = -1;
  bool FErrorSummary = false;
  bool FShowErrors = false;
  bool FLogTime = false;
  bool FWriteFailed = false;
  QString FLogHeader;
  QString FLogBegin;
  QString FLogInfo;
  QString FFirstError;
  QString FTaskName;
  QString FLastLogFile;
  QString FTempLogName;
  std::optional<QStringList> FErrorList;
  QStringList FSecrets;
};
