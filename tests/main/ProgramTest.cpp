/*
 * Starts the real program as a child process and judges it from outside, by its exit code, output,
 * log, settings file and copied files. A TProgramSandbox gives each start a private home, a task
 * file is written there, and Run or Start launches the program. Where a window is wanted, the test
 * adds a display to the sandbox's environment, and where that window should stay open, a signal
 * ends it. The codes expected here are 0 for success, 1 for a missing task file, 2 for an unusable
 * destination, 3 for a missing source, 5 for an interrupt and 6 for an invalid task or option.
 */
#include "backup/TaskEnums.h"
#include "foundation/IniFileUtils.h"
#include "foundation/TextCodec.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <functional>

namespace {

// One start of the program over a prepared sandbox: its arguments (made
// from the sandbox's paths) and the exit code it must end with.
struct TExitCase {
  const char* Name;
  // Prepare writes its files into the sandbox and returns the arguments, so it has to run before
  // the program starts.
  std::function<QStringList(const TProgramSandbox&)> Prepare;
  int ExitCode;
};

// GoogleTest prints a failing case through this overload; a std::function has no readable form of
// its own.
void PrintTo(const TExitCase& c, std::ostream* os)
{
  *os << c.Name;
}

class ProgramExitCode : public ::testing::TestWithParam<TExitCase> {};

TEST_P(ProgramExitCode, IsTheRunsCode)
{
  TProgramSandbox box;
  // Relative names in the arguments work because the sandbox starts the program in its own folder.
  const QStringList args = GetParam().Prepare(box);
  const TProgramRun run = box.Run(args);
  // A run that hung or was ended by a signal reports -1, which matches no row; the message tells
  // the hang apart.
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << GetParam().Name << (run.TimedOut ? " (hung)" : "") << "\n"
                                               << run.Err.toStdString();
}

using B = const TProgramSandbox&;

// Returns the bare name, so a case can append it to its options or turn it into a full path. Calls
// within one sandbox share src and dest, which is why a.buj and b.buj back up the same folder to
// the same place.
QStringList GoodTask(B b, const QString& name)
{
  b.WriteTask(name, b.MakeSource("src"), b.Path("dest"));
  return {name};
}

// A row passes when the code is right, so each one breaks a single thing or nothing. With several
// tasks the most severe code wins: 1, 3 and 0 give 3, and 6, 3 and 0 give 6, whether they run in
// sequence or in parallel.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramExitCode,
    ::testing::Values(
        TExitCase{"relative task path", [](B b) { return QStringList{"/force"} + GoodTask(b, "t.buj"); }, 0},
        TExitCase{"absolute task path",
                  [](B b) { return QStringList{"/force", b.Path(GoodTask(b, "t.buj").first())}; }, 0},
        TExitCase{"task without extension", [](B b) { GoodTask(b, "t.buj"); return QStringList{"-force", "t"}; }, 0},
        TExitCase{"several tasks",
                  [](B b) { return QStringList{"/force"} + GoodTask(b, "a.buj") + GoodTask(b, "b.buj"); }, 0},
        TExitCase{"response file",
                  [](B b) {
                    GoodTask(b, "t.buj");
                    QFile f(b.Path("list.txt"));
                    f.open(QIODevice::WriteOnly);
                    // The options and the task stand on separate lines, and the text after the
                    // semicolon must be ignored. The file is flushed when f goes out of scope,
                    // before the program starts.
                    f.write("/force ; run it\nt.buj\n");
                    return QStringList{"@list.txt"};
                  },
                  0},
        TExitCase{"missing task file", [](B) { return QStringList{"/force", "nothing-here.buj"}; }, 1},
        TExitCase{"destination not writable",
                  [](B b) {
                    // Opening the file creates it. A folder cannot be made below a plain file, not
                    // even by root, whereas missing write permission would not stop root.
                    QFile f(b.Path("plain-file"));
                    f.open(QIODevice::WriteOnly);
                    b.WriteTask("t.buj", b.MakeSource("src"), b.Path("plain-file/dest"));
                    return QStringList{"/force", "t.buj"};
                  },
                  2},
        TExitCase{"missing source entry",
                  [](B b) {
                    b.WriteTask("t.buj", b.Path("no-such-source"), b.Path("dest"));
                    return QStringList{"/force", "t.buj"};
                  },
                  3},
        TExitCase{"an invalid time slot stops an unattended start",
                  [](B b) { return QStringList{"/force", "/timeslot:2025"} + GoodTask(b, "t.buj"); }, 6},
        TExitCase{"a valid time slot", [](B b) { return QStringList{"/force", "/timeslot:D7"} + GoodTask(b, "t.buj"); },
                  0},
        TExitCase{"invalid task: no destination",
                  [](B b) {
                    // An empty destination makes WriteTask leave out the Destination line
                    // altogether.
                    b.WriteTask("t.buj", b.MakeSource("src"), QString());
                    return QStringList{"/force", "t.buj"};
                  },
                  6},
        TExitCase{"invalid task: others may change it",
                  [](B b) {
                    // The task must be written first, because WriteTask sets the permissions
                    // itself and would take the write bit for others away again.
                    const QStringList t = GoodTask(b, "t.buj");
                    QFile::setPermissions(b.Path("t.buj"), QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther |
                                                               QFile::ReadOther);
                    return QStringList{"/force"} + t;
                  },
                  6},
        TExitCase{"the worst code of several runs",
                  [](B b) {
                    // The good task comes last in the arguments, so the result cannot simply be
                    // the code of the last run.
                    b.WriteTask("missing-src.buj", b.Path("nowhere"), b.Path("dest"));
                    return QStringList{"/force", "no-such-task.buj", "missing-src.buj"} + GoodTask(b, "t.buj");
                  },
                  3},
        TExitCase{"parallel tasks",
                  [](B b) { return QStringList{"/force", "/parallel"} + GoodTask(b, "a.buj") + GoodTask(b, "b.buj"); },
                  0},
        TExitCase{"parallel tasks, one with a missing source",
                  [](B b) {
                    b.WriteTask("missing-src.buj", b.Path("nowhere"), b.Path("dest"));
                    return QStringList{"/force", "/parallel", "missing-src.buj"} + GoodTask(b, "t.buj");
                  },
                  3},
        TExitCase{"three parallel tasks end with the most severe code",
                  [](B b) {
                    b.WriteTask("no-dest.buj", b.MakeSource("src"), QString());
                    b.WriteTask("missing-src.buj", b.Path("nowhere"), b.Path("dest-m"));
                    // The most severe task stands first and the good one last, so neither the
                    // position nor the last run may decide the code.
                    return QStringList{"/force", "/parallel", "no-dest.buj", "missing-src.buj"} + GoodTask(b, "t.buj");
                  },
                  6},
        TExitCase{"no batch option and no display runs as /force", [](B b) { return GoodTask(b, "t.buj"); }, 0},
        TExitCase{"no batch option, no display and a missing task", [](B) { return QStringList{"gone.buj"}; }, 1},
        TExitCase{"a missing verify task", [](B) { return QStringList{"/verify", "x.vfj"}; }, 1}));

// --help and --version answer wherever the program runs, also without a
// display, and do nothing else.
TEST(Program, HelpAndVersionPrintAndEnd)
{
  TProgramSandbox box;
  // The last list asks for help in the middle of a batch start. Its t.buj does not exist in the
  // sandbox, so a program that tried to run it would not end with 0.
  for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"/?"},
                                  QStringList{"/force", "--help", "t.buj"}}) {
    const TProgramRun run = box.Run(args);
    EXPECT_EQ(run.ExitCode, 0) << args.join(' ').toStdString();
    EXPECT_TRUE(run.Out.startsWith("Usage: tarnwick")) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("\nExit codes:\n")) << args.join(' ').toStdString();
    EXPECT_TRUE(run.Out.contains("  /force ")) << args.join(' ').toStdString();
    // The sandbox has no display, and help must not complain about that.
    EXPECT_FALSE(run.Err.contains("display")) << run.Err.toStdString();
  }
  const TProgramRun version = box.Run({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "tarnwick " TN_VERSION "\n");
  // None of the starts above may have left a settings file behind.
  EXPECT_FALSE(QFileInfo::exists(box.Path("home/.config/Tarnwick/tarnwick.ini")));
}

// An unattended start never runs with a guess at what a bad option meant.
TEST(Program, ABadOptionStopsAnUnattendedStartAndNamesTheOption)
{
  struct TCase {
    QStringList Args;
    const char* Says;
  };
  const TCase cases[] = {
      {{"/force", "/mode:bogus"}, "/mode:"},
      {{"/force", "/logmode:9"}, "/logmode:"},
      {{"/force", "/nosuchoption"}, "\"/nosuchoption\""},
      {{"/mode:bogus"}, "/mode:"},  // no display: unattended too
  };
  for (const TCase& c : cases) {
    // Each case gets a new sandbox, so a dest folder found below can only come from its own run.
    TProgramSandbox box;
    const TProgramRun run = box.Run(c.Args + GoodTask(box, "t.buj"));
    EXPECT_EQ(run.ExitCode, 6) << c.Args.join(' ').toStdString() << "\n" << run.Err.toStdString();
    // The code alone would not tell which option was wrong, so the message has to name it.
    EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(box.Path("dest"))) << c.Args.join(' ').toStdString() << " ran";
  }
}

// The newcomer's stick left at home: the run must not write the backup onto
// the root file system below /media.
TEST(Program, ADestinationOnAStickThatIsNotPluggedInIsNotAvailable)
{
  TProgramSandbox box;
  // The process id keeps test processes that run at the same time from using the same folder below
  // /media.
  const QString stick = "/media/tn-test-stick-" + QString::number(QCoreApplication::applicationPid());
  box.WriteTask("t.buj", box.MakeSource("src"), stick + "/backup");
  const TProgramRun run = box.Run({"/force", "t.buj"});
  // The finding is kept and the folder removed before anything is checked, so a failing run leaves
  // nothing behind in /media.
  const bool made = QFileInfo::exists(stick);
  if (made)
    QDir(stick).removeRecursively();
  EXPECT_FALSE(made) << "the run made " << stick.toStdString();
  EXPECT_EQ(run.ExitCode, 2) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("not available for backup!")) << run.Err.toStdString();
}

// The run writes its counters into the task file and leaves what a person
// wrote there: comment lines and keys it does not know.
TEST(Program, ARunKeepsTheCommentsAndUnknownKeysOfItsTaskFile)
{
  TProgramSandbox box;
  // Each extra line ends with its own line break, as WriteTask adds none.
  const QString task = box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"),
                                     "; the weekly copy of my documents\r\nMyOwnKey=kept\r\n# ask Anna first\r\n");
  const TProgramRun run = box.Run({"/force", "t.buj"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QString text = DecodeText(ReadWholeFile(task));
  // This shows that the run did write to the file; otherwise the kept lines would prove nothing.
  EXPECT_TRUE(text.contains("LastBackup=")) << text.toStdString();
  for (const char* kept : {"; the weekly copy of my documents\r\n", "MyOwnKey=kept\r\n", "# ask Anna first\r\n"})
    EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.toStdString();
}

TEST(Program, AnInterruptAbortsTheJob)
{
  TProgramSandbox box;
  box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"));
  QProcess p;
  // The delay holds the run before its first copy, which leaves time to send the interrupt.
  box.Start(p, {"/force", "/delay:60", "t.buj"});
  ASSERT_TRUE(p.waitForStarted());
  // The delay is announced once the program waits.
  p.setReadChannel(QProcess::StandardError);
  QByteArray err;
  // The loop also ends when the program does, so an early failure cannot keep the test waiting for
  // the text.
  while (!err.contains("Waiting") && p.state() == QProcess::Running) {
    p.waitForReadyRead(5000);
    // The output is collected, because the word may arrive split over two reads.
    err += p.readAllStandardError();
  }
  ::kill(pid_t(p.processId()), SIGINT);
  // The bound is far shorter than the delay is meant to last, so a program that just sits out its
  // countdown fails here.
  ASSERT_TRUE(p.waitForFinished(10000)) << "the countdown did not notice the interrupt";
  EXPECT_EQ(p.exitCode(), 5);
}

// A backup whose terminal or pipe has gone (`tarnwick /force t.buj | head`)
// finishes its copies and ends with its own code, not with SIGPIPE.
TEST(Program, AClosedOutputPipeDoesNotEndTheRun)
{
  TProgramSandbox box;
  box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"));
  // The read end is closed before the program starts, so its first write to the pipe already
  // fails.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const int writeEnd = fds[1];
  QProcess p;
  // The modifier runs in the child just before the program is loaded and puts the broken pipe in
  // place of the channels that QProcess has set up.
  p.setChildProcessModifier([writeEnd] {
    ::dup2(writeEnd, STDOUT_FILENO);
    ::dup2(writeEnd, STDERR_FILENO);
  });
  box.Start(p, {"/force", "t.buj"});
  ::close(writeEnd);
  ASSERT_TRUE(p.waitForStarted());
  ASSERT_TRUE(p.waitForFinished(30000));
  // An unhandled SIGPIPE would show up here as a crash exit.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal";
  EXPECT_EQ(p.exitCode(), 0);
  // A clean exit code is not enough: the copies have to be there too.
  EXPECT_FALSE(QDir(box.Path("dest")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(Program, ModeAndLogModeFromTheCommandLineChangeTheRun)
{
  struct TCase {
    QStringList Args;
    const char* InLog;
    const char* NotInLog;
  };
  // The first row shows that "Operating system:" is missing without /logmode:2, and the third that
  // it appears with it. A null NotInLog skips the second check.
  const TCase cases[] = {
      {{"/force"}, "Backup mode: Update", "Operating system:"},
      {{"/force", "/mode:full", "/logmode:2"}, "Backup mode: Full", nullptr},
      {{"/force", "/mode:full", "/logmode:2"}, "Operating system:", nullptr},
      {{"/force", "/mode:diff"}, "Backup mode: Differential", nullptr},
      {{"/force", "/mode:i"}, "Backup mode: Incremental", nullptr},
  };
  for (const TCase& c : cases) {
    TProgramSandbox box;
    // The task itself asks for a log file; the test reads it from the default place afterwards.
    box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"), "LogFile=1\r\n");
    const TProgramRun run = box.Run(c.Args + QStringList{"t.buj"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QByteArray log = DecodeText(ReadWholeFile(box.DefaultLog())).toUtf8();
    EXPECT_TRUE(log.contains(c.InLog)) << c.Args.join(' ').toStdString() << "\n" << log.toStdString();
    if (c.NotInLog) {
      EXPECT_FALSE(log.contains(c.NotInLog)) << c.Args.join(' ').toStdString();
    }
  }
}

TEST(Program, RunShExampleTaskIsAValidTask)
{
  // The shipped example, run from the top of the tree as ./run.sh does,
  // into a destination of the test's own.
  TProgramSandbox box;
  QString text = QString::fromUtf8(ReadWholeFile(QStringLiteral(TN_SOURCE_DIR "/examples/example.buj")));
  // Replacing in an empty text does nothing, so an example that cannot be read must stop the test
  // here.
  ASSERT_FALSE(text.isEmpty());
  // Both relative paths become absolute, because the program starts in the sandbox and not at the
  // top of the tree. The search texts must match the example word for word: after an edit there,
  // the replacement would silently do nothing.
  text.replace("Destination=../example-backup", "Destination=" + box.Path("dest"));
  text.replace("Source=examples/sample-files",
               "Source=" + QDir::cleanPath(QStringLiteral(TN_SOURCE_DIR "/examples/sample-files")));
  QFile f(box.Path("example.buj"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
  f.close();
  const TProgramRun run = box.Run({"/force", "example.buj"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // The files are really there, below the drive folder of the layout.
  QStringList copied;
  // The search goes through the subfolders and keeps the file names alone, so the test does not
  // depend on the folder layout below dest.
  for (QDirIterator it(box.Path("dest"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    copied << QFileInfo(it.next()).fileName();
  // QDirIterator promises no order.
  copied.sort();
  EXPECT_EQ(copied, QStringList({"hello.txt", "shopping-list.txt", "table.csv"})) << run.Err.toStdString();
}

}  // namespace

namespace {

// Starts the program on a display with args in p: the run copies into
// dest, then its status view waits for the user until an interrupt ends it.
void ExpectTheStatusViewWaitsUntilInterrupted(const TProgramSandbox& box, QProcess& p, const QStringList& args)
{
  // TProgramSandbox::Start would set an environment without a display, so the process is set up by
  // hand.
  QProcessEnvironment env = box.Environment();
  env.insert("DISPLAY", ":99");  // a display; the window itself draws offscreen
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(box.Path(""));
  p.start(QStringLiteral(TN_TARNWICK), args);
  ASSERT_TRUE(p.waitForStarted());
  QElapsedTimer t;
  t.start();
  // Polling for dest finds the moment the run has begun to copy; the limit of 20 seconds stops a
  // run that never gets that far.
  while (!QDir(box.Path("dest")).exists() && t.elapsed() < 20000)
    QThread::msleep(50);
  ASSERT_TRUE(QDir(box.Path("dest")).exists()) << p.readAllStandardError().toStdString();
  // False means that the second passed and the program was still there.
  EXPECT_FALSE(p.waitForFinished(1000)) << "the status view waits";
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(10000)) << "the status view did not notice the interrupt";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  // The signal closes the view after the run is done, so the run's own code counts and not the 5
  // of an aborted job.
  EXPECT_EQ(p.exitCode(), 0) << "the run itself was fine";
}

}  // namespace

TEST(Program, ATaskWithoutBatchOptionRunsInTheWindowUntilTheUserOrAnInterruptEndsIt)
{
  TProgramSandbox box;
  box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"));
  QProcess p;
  ExpectTheStatusViewWaitsUntilInterrupted(box, p, {"t.buj"});
}

// A start from the main window's list: a batch run that shows its progress
// window, whose status view waits for the user as after a single start.
TEST(Program, AListStartWithShowProgressRunsInTheProgressWindow)
{
  TProgramSandbox box;
  box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"));
  QProcess p;
  // The double dash separates the options from the task path.
  ExpectTheStatusViewWaitsUntilInterrupted(
      box, p, {"/force", "/noaction", "/prompt:wait", "/hide", "/showprogress", "/xinst:2", "--", box.Path("t.buj")});

  // The same batch without the option runs headless and ends by itself.
  QDir(box.Path("dest")).removeRecursively();
  // p still has the environment with the display, so it is the missing option and not a missing
  // screen that makes this run headless.
  p.start(QStringLiteral(TN_TARNWICK), {"/force", "/noaction", "/prompt:wait", "/hide", "--", box.Path("t.buj")});
  ASSERT_TRUE(p.waitForFinished(60000)) << "headless: nothing waits";
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // The folder was removed after the first run, so it can only come from this one.
  EXPECT_TRUE(QDir(box.Path("dest")).exists());
}

// Runs in sequence with the progress window go one after the other while
// the program serves its windows; each status view here closes by itself
// (/wait:1). The program ends with the code of the worst run, as without a
// window, and the log holds each run whole.
TEST(Program, ListStartsWithTheProgressWindowEndWithTheWorstCodeAndEveryRunLogged)
{
  TProgramSandbox box;
  const QString good = box.WriteTask("good.buj", box.MakeSource("src"), box.Path("dest"));
  const QString bad = box.WriteTask("bad.buj", box.Path("no-such-folder"), box.Path("dest2"));
  // The run without a window supplies the code to compare with, so the test need not know its
  // number.
  const TProgramRun headless = box.Run({"/force", bad});
  // With a 0 here, the comparison below could not tell the worst run from the good one.
  ASSERT_NE(headless.ExitCode, 0) << "a source that is missing fails the run";
  // The log of the first run has to go, or it would add to the counts of start and end lines
  // below.
  ASSERT_TRUE(QFile::remove(box.DefaultLog()));
  QProcess p;
  QProcessEnvironment env = box.Environment();
  env.insert("DISPLAY", ":590");  // windows shown; the platform stays offscreen
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(box.Path(""));
  // The good task comes first and the failing one second, and both have to appear in the log.
  p.start(QStringLiteral(TN_TARNWICK), {"/force", "/showprogress", "/prompt:delay", "/wait:1", "--", good, bad});
  // The bound only ends a program that would never end.
  ASSERT_TRUE(p.waitForFinished(300000)) << p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  // The good run must not hide the failure of the other.
  EXPECT_EQ(p.exitCode(), headless.ExitCode) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(QDir(box.Path("dest")).exists());
  const QString log = DecodeText(ReadWholeFile(box.DefaultLog()));
  EXPECT_TRUE(log.contains("==> End: ") && log.contains(" - Backup task: " + good)) << log.toStdString();
  // Two starts and two ends for two tasks: no run is missing, doubled or cut short.
  EXPECT_EQ(log.count("==> Start: "), 2) << log.toStdString();
  EXPECT_EQ(log.count("==> End: "), 2) << log.toStdString();
  EXPECT_TRUE(log.contains("Status: 1 error during backup")) << log.toStdString();
}

namespace {

// The settings file of the sandbox with one slot for the task.
void WriteSlot(const TProgramSandbox& box, const QString& task, TAutoStart mode)
{
  QDir().mkpath(box.Path("home/.config/Tarnwick"));
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(box.Path("home/.config/Tarnwick/tarnwick.ini"), false);
  ini.WriteInteger("Config", "TaskCount", 16);
  ini.WriteString("AutoTask0", "Name", task);
  ini.WriteInteger("AutoTask0", "Mode", int(mode));
  ini.WriteString("AutoTask0", "BackupTime", "0 ; 00:00:00");
  ini.Save();
}

// Gives an empty text when the key is not there.
QString StoredSlotValue(const TProgramSandbox& box, const QString& key)
{
  return ReadIniString(box.Path("home/.config/Tarnwick/tarnwick.ini"), "AutoTask0", key, "");
}

}  // namespace

TEST(Program, ASlotSelectorRunsTheSlotAndStoresItsResult)
{
  TProgramSandbox box;
  WriteSlot(box, box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest")), TAutoStart::asByRequest);
  // Selectors count from 1 and the sections from 0, so #1 means AutoTask0.
  const TProgramRun run = box.Run({"/force", "#1"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(box.Path("dest"))) << run.Err.toStdString();
  // The run has to leave its date and its result in the slot, not just copy the files.
  EXPECT_NE(StoredSlotValue(box, "LastDate"), "0");
  EXPECT_EQ(StoredSlotValue(box, "ErrorStatus"), "0");
}

TEST(Program, AStartWithoutTaskOpensTheMainWindowAndTheSessionsEndRunsTheLogoffSlots)
{
  TProgramSandbox box;
  WriteSlot(box, box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest")), TAutoStart::asLogoff);
  QProcessEnvironment env = box.Environment();
  env.insert("DISPLAY", ":99");  // a display; the window itself draws offscreen
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(box.Path(""));
  p.start(QStringLiteral(TN_TARNWICK), QStringList());
  ASSERT_TRUE(p.waitForStarted());
  // The program gets a second and a half to end by mistake; a window that stays open makes the
  // wait time out.
  EXPECT_FALSE(p.waitForFinished(1500)) << "the window stays open: " << p.readAllStandardError().toStdString();
  // This has to be checked before the signal, since the signal is what sets the logoff slot going.
  EXPECT_FALSE(QFileInfo::exists(box.Path("dest"))) << "a logoff slot waits for the end of the session";
  ::kill(pid_t(p.processId()), SIGTERM);
  // The wait includes the backup itself, which runs between the signal and the end of the program.
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(box.Path("dest"))) << "the logoff slot ran";
  EXPECT_NE(StoredSlotValue(box, "LastDate"), "0");
  EXPECT_TRUE(QFileInfo::exists(box.Path("home/.config/autostart/tarnwick-autobackup.desktop")))
      << "an active slot starts the program after logon";
}

TEST(Program, AnAutomaticStartWaitsForItsTimedSlotAndASecondStartOpensTheWindow)
{
  TProgramSandbox box;
  // The mode makes the slot wait for its time; the date written next puts that time out of reach
  // of this test.
  WriteSlot(box, box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest")), TAutoStart::asDailyAt);
  // Not due before tomorrow.
  WriteIniString(box.Path("home/.config/Tarnwick/tarnwick.ini"), "AutoTask0", "BackupDate",
                 QString::number(QDate::currentDate().addDays(1).toJulianDay() - 1721425));
  QProcessEnvironment env = box.Environment();
  env.insert("DISPLAY", ":99");
  QProcess waiting;
  waiting.setProcessEnvironment(env);
  waiting.setWorkingDirectory(box.Path(""));
  // With /auto the program has something to wait for and stays, even though no window has been
  // asked for yet.
  waiting.start(QStringLiteral(TN_TARNWICK), {"/auto"});
  ASSERT_TRUE(waiting.waitForStarted());
  EXPECT_FALSE(waiting.waitForFinished(1500)) << "a timed slot keeps the program: "
                                              << waiting.readAllStandardError().toStdString();
  EXPECT_FALSE(QFileInfo::exists(box.Path("dest")));

  QProcess second;
  // Both processes get the same environment, and with it the same home and runtime folder, where
  // the second can find the first.
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(box.Path(""));
  second.start(QStringLiteral(TN_TARNWICK), QStringList());
  // The second process ends by itself, while the first, checked right after, has to go on running.
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0) << "the second start only asks for the window";
  EXPECT_FALSE(waiting.waitForFinished(1500)) << "the waiting instance shows its window";
  ::kill(pid_t(waiting.processId()), SIGTERM);
  ASSERT_TRUE(waiting.waitForFinished(20000));
  EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().toStdString();
  // The window writes its lists when it ends; the background wait never does.
  EXPECT_EQ(ReadIniString(box.Path("home/.config/Tarnwick/tarnwick.ini"), "MyBackup", "Count", ""), "0");
  EXPECT_FALSE(QFileInfo::exists(box.Path("dest"))) << "the timed slot was not due";
}

namespace {

// "Edit" as the companion programs ask for it: the starter (with its log
// folder), the planner and the watchdog.
struct TEditCase {
  const char* Name;
  // Receives the full path of the task, which each program puts at a different place among its
  // options.
  std::function<QStringList(const TProgramSandbox&, const QString& task)> Arguments;
};

class ProgramEdit : public ::testing::TestWithParam<TEditCase> {};

// On a real X server: the task editor opens on the task, alone; nothing
// runs; the program ends when the editor closes (at the session's end,
// SIGTERM, here), and the task heads the backup list afterwards.
TEST_P(ProgramEdit, OpensTheTaskInTheEditorAndEndsWhenItCloses)
{
  // Declared before the process, so the process is destroyed first and never outlives its display.
  TXServer x;
  if (!x.Ok())
    GTEST_SKIP() << "Xvfb or xwininfo not installed";
  TProgramSandbox box;
  const QString task = box.WriteTask("weekly-photos.buj", box.MakeSource("src"), box.Path("dest"));
  QProcessEnvironment env = box.Environment();
  // Has to come after Environment, which takes DISPLAY out and selects the offscreen platform;
  // without a real display there would be no window to find.
  x.Apply(env);
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(box.Path(""));
  p.start(QStringLiteral(TN_TARNWICK), GetParam().Arguments(box, task));
  ASSERT_TRUE(p.waitForStarted());
  // The title is the sign that the editor is open; the list of windows in the message helps when
  // it is not.
  EXPECT_TRUE(x.WaitForWindow("Configure backup task")) << x.ViewableWindows().join(" | ").toStdString();
  const QStringList windows = x.ViewableWindows();
  // A second window would mean that the main window had opened along with the editor.
  EXPECT_EQ(windows.size(), 1) << "the editor alone: " << windows.join(" | ").toStdString();
  EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // The task is a valid one, so a missing dest means that it was not run rather than that it
  // failed.
  EXPECT_FALSE(QFileInfo::exists(box.Path("dest"))) << "the task was run";
  EXPECT_FALSE(QFileInfo::exists(box.DefaultLog())) << "a run was logged";
  // The starter's case moves the log folder with /logdir, so the default place alone would not
  // show a run there.
  EXPECT_FALSE(QFileInfo::exists(box.Path("logs/tarnwick.log"))) << "a run was logged";
  // The editor had this task: it heads the backup list the program wrote.
  EXPECT_EQ(ReadIniString(box.Path("home/.config/Tarnwick/tarnwick.ini"), "MyBackup", "Task0", ""), task);
}

// The last argument turns Name into a part of the test's name, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Companions, ProgramEdit,
    ::testing::Values(TEditCase{"Starter",
                                [](const TProgramSandbox& b, const QString& task) {
                                  // The log folder is made here, before the program starts with
                                  // /logdir pointing to it.
                                  QDir().mkpath(b.Path("logs"));
                                  return QStringList{"/startapp:brisken", "/logdir:" + b.Path("logs"), task, "/edit"};
                                }},
                      TEditCase{"Planner",
                                [](const TProgramSandbox&, const QString& task) {
                                  return QStringList{task, "/startapp:almanor", "/edit"};
                                }},
                      TEditCase{"Watchdog",
                                [](const TProgramSandbox&, const QString& task) { return QStringList{task, "/edit"}; }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
