/*
 * Drives TRunLog through short backup runs and compares the lines, file bytes and host calls that
 * come out with exact expected text. The fixture supplies temporary folders, settings, a fixed
 * clock and a host that records what it is told. A typical test opens a log with a mode word,
 * writes lines and errors, closes it and reads the file back, so text that is still buffered does
 * not matter unless a test reads before the close. Two parameterised suites cover which lines a
 * mode admits and which exit codes leave a record in the error log.
 */
#include "backup/RunLog.h"

#include "foundation/ProgUtils.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/ProgramState.h"
#include "platform/SysLog.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/SysLogListener.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The one moment these logs are given. It shows up as "26-03-05 14-15-16" in the private copy's
// name, as "2026-03-05" in a rolled-over log's name and as "14:15:16.789" before verbose lines.
// The one-digit month and day make a lost leading zero visible.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 15, 16, 789));

// Keeps what the log reports to its host in lists and counters, so a test can check how often
// something was said as well as what was said. Nothing is shown, printed or deleted here.
class TRecordingHost : public TRunLogHost {
public:
  // Title and heading are joined with a bar so that one string checks both: "Docs|Summary of
  // errors:".
  void ShowErrorList(const QString& title, const QString& heading) override { Shown << title + u'|' + heading; }
  void AddErrorListItem(const QString& item) override { Items << item; }
  void CloseErrorList() override { ++Closed; }
  void PrintLogCopy(const QString& fileName) override { Printed << fileName; }
  void LogWriteFailed(const QString& fileName, int error) override
  {
    Failures << fileName;
    LastError = error;
  }
  QStringList Shown, Items, Printed, Failures;
  int Closed = 0;
  int LastError = 0;
};

class RunLogTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    QDir().mkpath(Dir.File("logs"));
    QDir().mkpath(Dir.File("temp"));
    // Both folder settings end in a slash, and the test that points LogDir elsewhere keeps to
    // that.
    Settings.LogDir = Dir.File("logs") + u'/';
    Settings.TempDir = Dir.File("temp") + u'/';
    Settings.DefaultLogFile = Dir.File("logs/Tarnwick.log");
    Settings.ProgramName = QStringLiteral("Tarnwick");
    Settings.VersionText = QStringLiteral("Version 6.3.0.0");
    Settings.SystemText = QStringLiteral("Debian GNU/Linux 12");
    Settings.ErrorLogRetryMs = 10;
  }

  std::unique_ptr<TRunLog> MakeLog()
  {
    // The log gets the address of the fixture's Host. The tests hold their logs in local
    // variables, which are gone before the fixture and its members are destroyed.
    auto log = std::make_unique<TRunLog>(Settings, &Host);
    // Without the fixed clock the names and times expected below would change from run to run. It
    // has to be set before the log is opened, because the private copy is named after the time.
    log->SetClock([] { return kNow; });
    return log;
  }

  // The lines of a file as Python reads it with the byte-order mark
  // dropped and the line ends kept; fails on a bare LF or a missing BOM.
  QStringList PythonLines(const QString& path)
  {
    // Python reads the file independently of the Qt code under test. Complete CR LF pairs are
    // removed first, so any CR or LF still left is a bare one. The piece after the last CR LF is
    // cut off: "a", CR LF, CR LF gives "a" and one empty line. json.dumps escapes characters
    // outside ASCII, so the encoding of the output pipe does not matter.
    const TToolResult r = RunPython(QStringLiteral(R"(
import json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'no BOM'
text = open(sys.argv[1], encoding='utf-8-sig', newline='').read()
assert text.replace('\r\n', '').find('\n') < 0, 'bare LF'
assert text.replace('\r\n', '').find('\r') < 0, 'bare CR'
assert text.endswith('\r\n'), 'last line open'
print(json.dumps(text.split('\r\n')[:-1]))
)"),
                                    {path});
    // A failed assert in the script gives a non-zero exit code and prints no list, so the caller
    // gets an empty list and its own line count fails too.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    QStringList lines;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.Out).array())
      lines << v.toString();
    return lines;
  }

  QString Header(int actMode, const QString& action = QStringLiteral("Data backup")) const
  {
    // The mode stands in upper-case hexadecimal with at least two digits: 2 gives [02], 10 would
    // give [0A]. Flags are not part of it, since a log opened with 2 | TLogMode::Summary is
    // expected to show Header(2).
    return QStringLiteral("Tarnwick - 64-bit (Version 6.3.0.0) [%1] - ")
               .arg(QString::number(actMode, 16).toUpper().rightJustified(2, u'0')) +
           action;
  }

  TTempDir Dir;
  TRunLogSettings Settings;
  TRecordingHost Host;
};

TEST_F(RunLogTest, LongLogDecodesInPythonWithHeaderStartMarkersAndNumberedErrorsInOrder)
{
  TN_REQUIRE_TOOL("python3");
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(2 | TLogMode::Summary, QStringLiteral("Task.log"), false), 0);
  log->InitLog(QStringLiteral("Data backup"));
  log->BeginLog(DateTimeFromQt(kNow), QStringLiteral("Backup task: Docs"));
  log->WriteToLog(TLogLevel::Long, TLogMarker::Step + QStringLiteral("Synchronising"));
  // The system error number adds a second line below the message, starting with "-> System error:
  // ". The summary repeats only the numbered message and not this line.
  log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Backup, QStringLiteral("Cannot read \"a.txt\""), 5);
  log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Sync, QStringLiteral("Cannot delete \"b.txt\""));
  log->WriteToLog(TLogLevel::Verbose, QStringLiteral("not in a long log"));
  log->WriteToLog(TLogLevel::Long, TLogMarker::Result + QStringLiteral("2 files copied"));
  // The summary is written into the log itself, so it has to come before the close. The close then
  // adds one empty line after it.
  log->WriteErrorSummary();
  log->CloseLogFile(true, 0);

  const QStringList lines = PythonLines(Dir.File("logs/Task.log"));
  // Header, system and start make three lines, the step one, the first error two, the second error
  // one and the result one. The summary has a heading and two entries, and the closing empty line
  // makes twelve.
  ASSERT_EQ(lines.size(), 12) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines[0], Header(2));
  EXPECT_EQ(lines[1], QStringLiteral("  Operating system: Debian GNU/Linux 12"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  ==> Start: "))) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("14:15:16 - Backup task: Docs"))) << lines[2].toStdString();
  // The start's time is written as the end's is.
  EXPECT_EQ(lines[2].mid(13, 20), TimeStampToStr(DateTimeFromQt(kNow)) + u' ') << lines[2].toStdString();
  EXPECT_EQ(lines[3], QStringLiteral("  ->  Synchronising"));
  EXPECT_EQ(lines[4], QStringLiteral("  *** (1) B: Cannot read \"a.txt\""));
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("      -> System error: "))) << lines[5].toStdString();
  EXPECT_EQ(lines[6], QStringLiteral("  *** (2) S: Cannot delete \"b.txt\""));
  EXPECT_EQ(lines[7], QStringLiteral("    => 2 files copied"));
  EXPECT_EQ(lines[8], QStringLiteral("  *** Summary of errors:"));
  EXPECT_EQ(lines[9], QStringLiteral("      => (1) B: Cannot read \"a.txt\""));
  EXPECT_EQ(lines[10], QStringLiteral("      => (2) S: Cannot delete \"b.txt\""));
  EXPECT_EQ(lines[11], QString());  // the empty line that closes the run
}

TEST_F(RunLogTest, HundredFiftyErrorsGiveHundredEntriesAndFiftyMore)
{
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(2 | TLogMode::Summary, QStringLiteral("Many.log"), false), 0);
  for (int i = 1; i <= 150; ++i)
    log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Backup, QStringLiteral("error %1").arg(i));
  // The count goes on past the hundred errors that the summary prints, and the "50 more errors"
  // line depends on that.
  EXPECT_EQ(log->ErrorListCount(), 150);
  log->WriteErrorSummary();
  log->CloseLogFile(false, 0);

  const QStringList lines = QString::fromUtf8(Dir.Read("logs/Many.log").mid(3)).split(QStringLiteral("\r\n"));
  const qsizetype heading = lines.indexOf(QStringLiteral("  *** Summary of errors:"));
  // InitLog and BeginLog are not called, so the file has no header or start line. The 150 error
  // lines take indexes 0 to 149 and the heading follows at 150.
  ASSERT_EQ(heading, 150);
  EXPECT_EQ(lines[heading + 1], QStringLiteral("      => (1) B: error 1"));
  EXPECT_EQ(lines[heading + 100], QStringLiteral("      => (100) B: error 100"));
  EXPECT_EQ(lines[heading + 101], QStringLiteral("      => 50 more errors"));
  EXPECT_EQ(lines[heading + 102], QString());
  // After the heading come 100 entries, the "more" line, the closing empty line and the empty
  // piece that split leaves behind the last CR LF. With the 151 lines up to and including the
  // heading that makes 254, which is 150 + 104.
  EXPECT_EQ(lines.size(), heading + 104);  // the closing empty line, then nothing after the last CR LF
}

TEST_F(RunLogTest, VerboseLinesCarryTimePrefixButHeaderStartAndSummaryDoNot)
{
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(3 | TLogMode::Summary, QStringLiteral("Verbose.log"), false), 0);
  log->InitLog(QStringLiteral("Data backup"));
  log->BeginLog(DateTimeFromQt(kNow), QStringLiteral("Task"));
  // Switched on only after the header and start line are written, which is why those have no time.
  // The summary is written with it still on and has to leave the time out by itself.
  log->SetLogTime(true);
  log->WriteToLog(TLogLevel::Verbose, QStringLiteral("    copied a.txt"));
  log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Backup, QStringLiteral("broken"));
  // An empty line stays empty: it gets no time, or the blank lines that separate blocks would no
  // longer be blank.
  log->WriteToLog(TLogLevel::Short, QString());
  log->WriteErrorSummary();
  // Verbose logs reach the disk line by line, before any close.
  const QStringList lines = QString::fromUtf8(Dir.Read("logs/Verbose.log").mid(3)).split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], Header(3));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  ==> Start: ")));
  // The four leading blanks of the text give way to the time prefix, so the text follows the colon
  // after a single blank.
  EXPECT_EQ(lines[3], QStringLiteral("  14:15:16.789: copied a.txt"));
  EXPECT_EQ(lines[4], QStringLiteral("  14:15:16.789: *** (1) B: broken"));
  EXPECT_EQ(lines[5], QString());
  EXPECT_EQ(lines[6], QStringLiteral("  *** Summary of errors:"));
  EXPECT_EQ(lines[7], QStringLiteral("      => (1) B: broken"));
  log->CloseLogFile(false, 0);
}

// One way to open the log and the lines expected from it. CmdMode is a mode given on the command
// line; -1 means none was given and ModeWord decides.
struct TLevelCase {
  const char* Name;
  int ModeWord;
  int CmdMode;
  QStringList Expected;
};

// One run's writes through logs of different modes.
class RunLogLevelTest : public RunLogTest, public ::testing::WithParamInterface<TLevelCase> {};

TEST_P(RunLogLevelTest, WritesTheLinesItsModeAdmits)
{
  const TLevelCase& c = GetParam();
  // A log that already holds a line shows whether the open kept the old content or started empty.
  Dir.Write("logs/Level.log", QByteArray("\xEF\xBB\xBFold line\r\n"));
  auto log = MakeLog();
  // Set before the open, where the mode takes effect. When given, it replaces the whole mode word:
  // 12 drops the Summary flag and 3 drops StartEmpty, so the old line stays.
  log->SetCmdProtMode(c.CmdMode);
  ASSERT_EQ(log->OpenLogFile(c.ModeWord, QStringLiteral("Level.log"), false), 0);
  log->WriteToLog(TLogLevel::Short, QStringLiteral("short"));
  log->WriteToLog(TLogLevel::Long, QStringLiteral("long"));
  log->WriteToLog(TLogLevel::Verbose, QStringLiteral("verbose"));
  log->WriteToLog(TLogLevel::LongOrWarning, QStringLiteral("warning"));
  // This overload takes the detail as text instead of a system error number. The detail line
  // appears in mode 5 and in long and verbose logs, but not in mode 1.
  log->WriteErrorToLog(TLogLevel::Short, TLogGroup::Backup, QStringLiteral("err"), QStringLiteral("detail"),
                       QString());
  log->WriteErrorSummary();
  log->CloseLogFile(false, 0);
  QStringList lines = QString::fromUtf8(Dir.Read("logs/Level.log").mid(3)).split(QStringLiteral("\r\n"));
  // The closing empty line and the empty piece after the last CR LF carry nothing about the mode,
  // so the table leaves them out.
  lines.removeAll(QString());
  EXPECT_EQ(lines, c.Expected);
}

// The same five writes go through each row. With 1 | Summary only "short" and the bare error get
// through, since a short log neither numbers errors nor prints a summary. Mode 5 adds the warning
// and the error's detail, and 2 | Summary adds the long line, the number "(1) B: " and the
// summary. "verbose" appears only in mode 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, RunLogLevelTest,
    ::testing::Values(
        TLevelCase{"ShortWithWarnings", 5, -1,
                   {"old line", "short", "warning", "  *** err", "      -> detail"}},
        TLevelCase{"ShortWithSummaryBitNumbersNothing", 1 | TLogMode::Summary, -1, {"old line", "short", "  *** err"}},
        TLevelCase{"LongWithSummary", 2 | TLogMode::Summary, -1,
                   {"old line", "short", "long", "warning", "  *** (1) B: err", "      -> detail",
                    "  *** Summary of errors:", "      => (1) B: err"}},
        TLevelCase{"StartEmptyBit", 1 | TLogMode::StartEmpty, -1, {"short", "  *** err"}},
        TLevelCase{"CommandLine12IsLongStartingEmptyWithoutSummary", 1 | TLogMode::Summary, 12,
                   {"short", "long", "warning", "  *** err", "      -> detail"}},
        TLevelCase{"CommandLine3IsVerboseAndKeepsOldLines", 1 | TLogMode::StartEmpty, 3,
                   {"old line", "short", "long", "verbose", "warning", "  *** err", "      -> detail"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RunLogTest, LoggingOffWithMailCopyWritesOnlyThePrivateCopyAtShortLevel)
{
  auto log = MakeLog();
  // Mode 0 opens no log, yet the call succeeds: the last argument asks for the copy that is
  // mailed, and that copy exists on its own.
  ASSERT_EQ(log->OpenLogFile(0, QStringLiteral("Off.log"), true), 0);
  EXPECT_FALSE(log->IsOpen());
  ASSERT_TRUE(log->TempProt());
  const QString copy = log->TempLogName();
  EXPECT_EQ(copy, Dir.File("temp/TN 26-03-05 14-15-16.log"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  log->InitLog(QStringLiteral("Data backup"));
  log->WriteToLog(TLogLevel::Long, QStringLiteral("long"));
  log->WriteErrorToLog(TLogGroup::Backup, QStringLiteral("err"));
  // From here on the copy is complete on disk and takes no more lines. It stays in the folder
  // until CloseLogFile, so it can still be attached.
  log->CloseTempCopy();  // as the report mail does before attaching it
  EXPECT_EQ(Dir.Read("temp/TN 26-03-05 14-15-16.log"),
            QByteArray("\xEF\xBB\xBF") + Header(0).toUtf8() + "\r\n  *** err\r\n");
  // A line written after the copy was closed must neither bring the file back nor leave it behind,
  // which the two checks at the end confirm.
  log->WriteToLog(QStringLiteral("after the mail"));
  log->CloseLogFile(true, 0);
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QFileInfo::exists(Dir.File("logs/Off.log")));
}

TEST_F(RunLogTest, LinkPlantedAtTheCopysNameIsNeverFollowed)
{
  const QString victim = Dir.Write("victim.txt", "keep me");
  // The link can be put in place beforehand because the fixed clock makes the copy's name known. A
  // plain open for writing would follow it and overwrite victim.txt. The log has to end up with a
  // regular file of its own under that same name.
  ASSERT_TRUE(QFile::link(victim, Dir.File("temp/TN 26-03-05 14-15-16.log")));
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("Link.log"), true), 0);
  log->WriteToLog(QStringLiteral("line"));
  log->CloseTempCopy();
  EXPECT_EQ(Dir.Read("victim.txt"), QByteArray("keep me"));
  EXPECT_FALSE(QFileInfo(log->TempLogName()).isSymLink());
  EXPECT_EQ(Dir.Read("temp/TN 26-03-05 14-15-16.log"), QByteArray("\xEF\xBB\xBF" "line\r\n"));
  log->CloseLogFile(false, 0);
}

TEST_F(RunLogTest, PrintBitHandsTheCopyToThePrinterBeforeItIsDeleted)
{
  auto log = MakeLog();
  // The print flag alone is enough to make a private copy, although the last argument asks for
  // none.
  ASSERT_EQ(log->OpenLogFile(1 | TLogMode::Print, QStringLiteral("Print.log"), false), 0);
  log->WriteToLog(QStringLiteral("line"));
  // The name is read before the close, since the close is what deletes the file.
  const QString copy = log->TempLogName();
  log->CloseLogFile(true, 0);
  EXPECT_EQ(Host.Printed, QStringList{copy});
  EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(RunLogTest, NewLogFileIsPrivateToTheUser)
{
  auto log = MakeLog();
  // A relative name is placed below LogDir, and the missing folders "sub/dir" are created on the
  // way.
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("sub/dir/New.log"), false), 0);
  log->CloseLogFile(false, 0);
  EXPECT_EQ(log->LastLogFile(), Dir.File("logs/sub/dir/New.log"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(log->LastLogFile()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A run that writes nothing still leaves the byte-order mark and the closing empty line.
  EXPECT_EQ(Dir.Read("logs/sub/dir/New.log"), QByteArray("\xEF\xBB\xBF\r\n"));
}

TEST_F(RunLogTest, BigLogRollsOverToDatedNameAndSecondMoveSameDayContinues)
{
  Settings.LogSize = 1;  // 1024 bytes
  // 3 bytes of mark, 1100 of text and 2 of line end make 1105, just over the limit of 1024.
  const QByteArray big = QByteArray("\xEF\xBB\xBF") + QByteArray(1100, 'x') + "\r\n";
  Dir.Write("logs/Roll.log", big);
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("Roll.log"), false), 0);
  log->InitLog(QStringLiteral("Data backup"));
  log->CloseLogFile(false, 0);
  const QString dated = Dir.File("logs/Roll 2026-03-05.log");
  EXPECT_EQ(Dir.Read("logs/Roll 2026-03-05.log"), big);
  // The new log starts with a pointer to the file it continues, then an empty line. Mode 1 has no
  // system line, so the header is followed directly by the closing empty line.
  EXPECT_EQ(Dir.Read("logs/Roll.log"), QByteArray("\xEF\xBB\xBF") + "Continuation of \"" + dated.toUtf8() +
                                           "\"\r\n\r\n" + Header(1).toUtf8() + "\r\n\r\n");

  // Big again on the same day: the dated name is taken, so the log goes on.
  Dir.Write("logs/Roll.log", big);
  // The same object is opened again after its close. Moving the file now would overwrite the first
  // part of the day, so the log grows past its limit instead.
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("Roll.log"), false), 0);
  log->WriteToLog(QStringLiteral("more"));
  log->CloseLogFile(false, 0);
  EXPECT_EQ(Dir.Read("logs/Roll.log"), big + "more\r\n\r\n");
  EXPECT_EQ(Dir.Read("logs/Roll 2026-03-05.log"), big);
}

TEST_F(RunLogTest, DecimalSizesCountThousandBytesToTheKilobyte)
{
  Settings.LogSize = 1;
  Settings.DecimalSizes = true;
  // 1001 bytes are over 1000 but under 1024, so the log is moved only if DecimalSizes is taken
  // into account.
  Dir.Write("logs/Dec.log", QByteArray(1001, 'x'));
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("Dec.log"), false), 0);
  log->CloseLogFile(false, 0);
  EXPECT_TRUE(QFileInfo::exists(Dir.File("logs/Dec 2026-03-05.log")));
}

TEST_F(RunLogTest, LogHeldByAnotherRunGivesWayToNumberedName)
{
  auto first = MakeLog();
  ASSERT_EQ(first->OpenLogFile(1, QStringLiteral("Busy.log"), false), 0);
  auto second = MakeLog();
  // The open succeeds under another name instead of failing. All three logs live in this one
  // process, so a hold that only kept other processes out would not be enough.
  ASSERT_EQ(second->OpenLogFile(1, QStringLiteral("Busy.log"), false), 0);
  EXPECT_EQ(second->LastLogFile(), Dir.File("logs/Busy-1.log"));
  auto third = MakeLog();
  ASSERT_EQ(third->OpenLogFile(1, QStringLiteral("Busy.log"), false), 0);
  EXPECT_EQ(third->LastLogFile(), Dir.File("logs/Busy-2.log"));
  second->WriteToLog(QStringLiteral("second"));
  second->CloseLogFile(false, 0);
  third->CloseLogFile(false, 0);
  // The first log is closed last. Only then is "Busy.log" free for the fourth one, which shows
  // that a number is not kept once it is no longer needed.
  first->CloseLogFile(false, 0);
  EXPECT_EQ(Dir.Read("logs/Busy-1.log"), QByteArray("\xEF\xBB\xBFsecond\r\n\r\n"));
  // Free again: the next run takes the first name.
  auto fourth = MakeLog();
  ASSERT_EQ(fourth->OpenLogFile(1, QStringLiteral("Busy.log"), false), 0);
  EXPECT_EQ(fourth->LastLogFile(), Dir.File("logs/Busy.log"));
  fourth->CloseLogFile(false, 0);
}

// An exit code and what it should leave behind. Record says whether TnErrors.log is expected, and
// CountGrowth how much ErrorCount rises.
struct TErrorLogCase {
  const char* Name;
  int ExitCode;
  bool Portable;
  bool Record;
  int CountGrowth;
};

class RunLogErrorLogTest : public RunLogTest, public ::testing::WithParamInterface<TErrorLogCase> {};

TEST_P(RunLogErrorLogTest, FailedRunAppendsRecord)
{
  const TErrorLogCase& c = GetParam();
  Settings.Portable = c.Portable;
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("Run.log"), false), 0);
  log->InitLog(QStringLiteral("Data backup"));
  log->BeginLog(DateTimeFromQt(kNow), QStringLiteral("Task"));
  log->SetLogInfo(QStringLiteral("  ->  Started by the task scheduler"));
  // ErrorCount outlives a single test, so only its growth during the close is compared.
  const int before = ErrorCount;
  log->CloseLogFile(true, c.ExitCode);
  EXPECT_EQ(ErrorCount - before, c.CountGrowth);
  const QByteArray record = Dir.Read("logs/TnErrors.log");
  if (!c.Record) {
    EXPECT_FALSE(QFileInfo::exists(Dir.File("logs/TnErrors.log")));
    return;
  }
  ASSERT_TRUE(record.startsWith("\xEF\xBB\xBF"));
  const QStringList lines = QString::fromUtf8(record.mid(3)).split(QStringLiteral("\r\n"));
  // Header, start line, the info line, the error text and a separating empty line, plus the empty
  // piece after the last CR LF.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], Header(1));
  EXPECT_EQ(lines[1], log->LogBegin());
  EXPECT_EQ(lines[2], QStringLiteral("  ->  Started by the task scheduler"));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  *** "))) << lines[3].toStdString();
  EXPECT_TRUE(lines[3].endsWith(u'!')) << lines[3].toStdString();
  EXPECT_EQ(lines[4], QString());
}

// An aborted run (5) leaves a record but does not raise the count, while a run with errors (4)
// does both. Success leaves neither, and in portable mode even a run with errors leaves neither.
INSTANTIATE_TEST_SUITE_P(Codes, RunLogErrorLogTest,
                         ::testing::Values(TErrorLogCase{"Errors", 4, false, true, 1},
                                           TErrorLogCase{"AbortedIsNotCounted", 5, false, true, 0},
                                           TErrorLogCase{"Success", 0, false, false, 0},
                                           TErrorLogCase{"Portable", 4, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RunLogTest, ErrorLogRecordsOfTwoRunsFollowEachOther)
{
  for (int run = 0; run < 2; ++run) {
    auto log = MakeLog();
    // An empty name selects Settings.DefaultLogFile, which the last check of this test looks for.
    ASSERT_EQ(log->OpenLogFile(1, QString(), false), 0);
    log->InitLog(QStringLiteral("Run %1").arg(run));
    log->CloseLogFile(true, 4);
  }
  const QByteArray text = Dir.Read("logs/TnErrors.log");
  EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"));
  // The mark belongs at the very start of the file. A second one would mean that the later record
  // was written as if the file were new.
  EXPECT_EQ(text.count("\xEF\xBB\xBF"), 1);
  EXPECT_EQ(text.count("  *** Errors during backup!\r\n\r\n"), 2);
  EXPECT_LT(text.indexOf("Run 0"), text.indexOf("Run 1"));
  EXPECT_TRUE(QFileInfo::exists(Settings.DefaultLogFile));
}

TEST_F(RunLogTest, LogInFolderThatCannotBeMadeRunsOnWithoutLog)
{
  Dir.Write("afile", "x");
  // A path below a regular file cannot be created by any user, root included, which a folder
  // without write permission would not guarantee.
  Settings.LogDir = Dir.File("afile") + u'/';
  auto log = MakeLog();
  EXPECT_NE(log->OpenLogFile(2, QStringLiteral("x.log"), true), 0);
  EXPECT_EQ(log->ActMode(), 0);
  EXPECT_FALSE(log->TempProt());  // the copy follows only a successful open
  // The remaining calls have no output to check. They have to pass without harm on a log that
  // never opened, because the backup makes them in any case.
  log->InitLog(QStringLiteral("Data backup"));
  log->WriteErrorToLog(TLogGroup::Backup, QStringLiteral("err"));
  log->CloseLogFile(true, 4);
}

TEST_F(RunLogTest, FullDeviceNeverStopsTheRunAndIsReportedOnce)
{
  if (!QFileInfo::exists(QStringLiteral("/dev/full")))
    GTEST_SKIP() << "no /dev/full";
  auto log = MakeLog();
  // An absolute name is used as it stands, not placed below LogDir. The device opens normally and
  // fails only when written to, so the open still returns 0.
  ASSERT_EQ(log->OpenLogFile(3, QStringLiteral("/dev/full"), false), 0);
  for (int i = 0; i < 20; ++i)
    log->WriteToLog(QStringLiteral("line %1").arg(i));
  log->FlushLogFile(1);
  log->CloseLogFile(false, 0);
  EXPECT_TRUE(log->WriteFailed());
  // Twenty lines, a flush and a close all meet the full device, but the host hears of it once.
  EXPECT_EQ(Host.Failures, QStringList{QStringLiteral("/dev/full")});
}

TEST_F(RunLogTest, UnpromptedOpenFailureGoesToTheSystemLogOnce)
{
  TLogListener listener(Dir.File("syslog"));
  ASSERT_TRUE(listener.Ok());
  // The listener has to be bound to the socket before the path is switched over. No ASSERT stands
  // between here and the reset, so a failing check cannot leave later tests writing to this
  // socket.
  SetSysLogSocketPathForTesting(Dir.File("syslog"));
  auto log = MakeLog();
  log->CheckLogError(0, false);
  EXPECT_EQ(listener.Next(), QString());
  log->CheckLogError(5, false);
  const QString entry = listener.Next();
  SetSysLogSocketPathForTesting(QString());
  EXPECT_TRUE(entry.contains(QStringLiteral("Tarnwick["))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("0xC000000D"))) << entry.toStdString();
  // An empty result means nothing more arrived, so the failure gave exactly one entry.
  EXPECT_EQ(listener.Next(), QString());
}

TEST_F(RunLogTest, RegisteredPasswordsNeverReachALine)
{
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(2 | TLogMode::Summary, QStringLiteral("Secret.log"), false), 0);
  log->AddSecret(QStringLiteral("s3cr3t-pw"));
  log->WriteToLog(QStringLiteral("connecting with s3cr3t-pw"));
  log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Backup, QStringLiteral("login s3cr3t-pw refused"));
  log->WriteErrorSummary();
  log->CloseLogFile(true, 4);
  EXPECT_FALSE(Dir.Read("logs/Secret.log").contains("s3cr3t-pw"));
  // Eight stars replace a password of nine characters, so the log does not give away its length.
  EXPECT_TRUE(Dir.Read("logs/Secret.log").contains("connecting with ********"));
  // The error log is a separate file with its own writes, so it is checked as well.
  EXPECT_FALSE(Dir.Read("logs/TnErrors.log").contains("s3cr3t-pw"));
}

TEST_F(RunLogTest, ErrorListWindowFollowsNumberedErrors)
{
  auto log = MakeLog();
  log->SetTaskName(QStringLiteral("Docs"));
  ASSERT_EQ(log->OpenLogFile(2 | TLogMode::Summary | TLogMode::ShowErrors, QStringLiteral("List.log"), false), 0);
  log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Backup, QStringLiteral("one"));
  // A warning takes no number and does not reach the window, so the next error is (2) and not (3).
  log->WriteErrorToLog(TLogLevel::LongOrWarning, TLogGroup::Backup, QStringLiteral("a warning"));
  log->WriteErrorToLog(TLogLevel::Long, TLogGroup::Sync, QStringLiteral("two"));
  log->CloseLogFile(false, 0);
  EXPECT_EQ(Host.Shown, QStringList{QStringLiteral("Docs|Summary of errors:")});
  // The window's items carry the number but not the group letters "B: " and "S: " that the log and
  // its summary use.
  EXPECT_EQ(Host.Items, (QStringList{QStringLiteral("(1) one"), QStringLiteral("(2) two")}));
  EXPECT_EQ(Host.Closed, 1);
}

TEST_F(RunLogTest, LinesWhileReleasedAreLostAndReopenAppends)
{
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("Rel.log"), false), 0);
  log->WriteToLog(QStringLiteral("before"));
  log->ReleaseLogFile(1);
  // Released: another program may hold it, and it is complete on disk.
  EXPECT_EQ(Dir.Read("logs/Rel.log"), QByteArray("\xEF\xBB\xBF" "before\r\n"));
  log->WriteToLog(QStringLiteral("lost"));
  log->ReopenLogFile(1);
  log->WriteToLog(QStringLiteral("after"));
  log->CloseLogFile(false, 0);
  // Reopening neither empties the file nor writes a second mark, and "lost" is missing. That loss
  // is expected and is not reported to the host.
  EXPECT_EQ(Dir.Read("logs/Rel.log"), QByteArray("\xEF\xBB\xBF" "before\r\nafter\r\n\r\n"));
  EXPECT_TRUE(Host.Failures.isEmpty());
}

TEST_F(RunLogTest, LogFolderRemovedWhileReleasedLosesLinesAndSaysSoOnce)
{
  auto log = MakeLog();
  ASSERT_EQ(log->OpenLogFile(1, QStringLiteral("gone/Run.log"), false), 0);
  log->ReleaseLogFile(1);
  // The folder can only vanish while the log is released, and the log file goes with it. The
  // reopen then fails and is reported.
  ASSERT_TRUE(QDir(Dir.File("logs/gone")).removeRecursively());
  log->ReopenLogFile(1);
  log->WriteToLog(QStringLiteral("lost"));
  log->ReleaseLogFile(1);
  // A second failing reopen must stay silent, or a long run that releases its log again and again
  // would repeat the same message.
  log->ReopenLogFile(1);
  log->CloseLogFile(true, 4);
  EXPECT_EQ(Host.Failures, QStringList{Dir.File("logs/gone/Run.log")});
}

}  // namespace
