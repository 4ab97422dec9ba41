/*
 * Runs whole backup tasks in a temporary folder and checks what comes of them: the result, the
 * exit code, the log text and what is left on disk. The fixture builds a small source tree, a
 * quiet task and the settings; its Run() puts a fresh log and run around them and leaves the exit
 * code and the log text in members for the test to read. A test steers the run beforehand, through
 * the task, the options or the Seams callbacks that replace steps of the run. Tests that need a
 * slot or faked external programs build the run themselves, and the rotation texts are checked
 * without a run.
 */
#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/TaskEnums.h"
#include "foundation/DayNames.h"
#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A headless observer that also keeps what it was told.
class TRecordingObserver : public THeadlessObserver {
public:
  TRecordingObserver() : THeadlessObserver(nullptr) {}
  // Counts before passing on, so the number is that of the calls that reach the observer, whatever
  // the base class then does with them.
  void SetProgress(const TProgressValues& values) override
  {
    ++ProgressReports;
    THeadlessObserver::SetProgress(values);
  }
  int ShowStatus(const TRunStatusView& view) override
  {
    // Keeps a copy, so a test can look at the view after the run has ended; the answer still comes
    // from the base class.
    Views.append(view);
    return THeadlessObserver::ShowStatus(view);
  }
  int ProgressReports = 0;
  QList<TRunStatusView> Views;
};

// Counts the files below dir at any depth, hidden ones too, but not the folders. The fixture's
// source tree gives 2, a missing folder gives 0.
int CountFiles(const QString& dir)
{
  int n = 0;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
    ++n;
  return n;
}

// GoogleTest makes a new object of this class for each test, so folder, task and observer start
// fresh. Several Run() calls within one test share them: what one run changes in Task or adds to
// Observer is still there in the next.
class BackupRunTest : public ::testing::Test {
protected:
  BackupRunTest()
  {
    QDir().mkpath(Dir.File("src/sub"));
    Dir.Write("src/a.txt", "a");
    Dir.Write("src/sub/b.txt", "b");
    SandboxRunFolders(Dir, Settings, Env);
    Settings.VersionText = "Version 6.3.0.0";
    Settings.SystemText = "Linux";
    Env.ComputerName = "testhost";
    Task.Destination = Dir.File("dest");
    Task.DestMode = DestModes::FullPath;
    AddEntry(Dir.File("src"));
    // Quiet makes the run an unattended one, which cannot ask for a password. The test that needs
    // the status view switches to iaPrompt.
    Options.Interaction = TInteraction::iaQuiet;
  }

  void AddEntry(const QString& path)
  {
    // Entries keep the order of the calls, and the "1st Directory" and "2nd Directory" headings of
    // the log follow that order.
    TExtensionList e;
    e.SPath = e.VPath = path;
    e.Selected = true;
    Task.Entries.Add(e);
  }

  // Runs the task with a verbose log; the log's text afterwards.
  TBuResult Run(int logMode = 3)
  {
    TRunLog log(Settings);
    log.OpenLogFile(logMode, Dir.File("log/run.log"), false);
    TBackupRun run(Task, log, Observer, Options, Env);
    // The seams are handed over here, before the run starts, so a test must fill Seams before it
    // calls Run().
    run.Seams() = Seams;
    const TBuResult result = run.RunBackupTask(0, Dir.File("tasks/t.buj"), Options.Interaction);
    // The exit code is taken first because closing the log needs it. The file is read back only
    // after the close, so that the last lines are in LogText too.
    ExitCode = run.ExitCode();
    log.CloseLogFile(false, ExitCode);
    LogText = QString::fromUtf8(Dir.Read("log/run.log"));
    return result;
  }


  // Points the system bus at a socket that does not exist, so that no test depends on the
  // computer's real login service. As the first member it is set before the others are built. The
  // inhibitor tests set the variable again, to a private bus.
  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TTempDir Dir;
  TRunLogSettings Settings;
  TRunEnvironment Env;
  TRunSeams Seams;  // the steps a test replaces, for every run of Run()
  TBackupTask Task;
  TBackupRunOptions Options;
  TRecordingObserver Observer;
  // No run has stored a code yet; -1 keeps a check made too early from passing as exit code 0.
  int ExitCode = -1;
  QString LogText;
};

}  // namespace

TEST_F(BackupRunTest, SuccessfulRunLogsHeaderDestinationAndSummary)
{
  EXPECT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Tarnwick - 64-bit (Version 6.3.0.0) [03] - Data backup"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> Start: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Computer: testhost"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Method: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Destination volume: "));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  Backup mode: Update to \"" + Dir.File("dest") + "\"").toStdString()));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  1st Directory: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr(("    Source: " + Dir.File("src") + "/").toStdString()));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> End: "));
  // The match stops after the tens digit of the seconds, so an elapsed time below ten seconds
  // passes.
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Status: OK - Elapsed time: 00:00:0"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Backup: 2 of 2 files copied"));
  // Without logind the run goes on and says so.
  EXPECT_THAT(LogText.toStdString(), HasSubstr("The system may go to sleep during the backup"));
  EXPECT_TRUE(QDir(Dir.File("dest")).exists());
}

TEST_F(BackupRunTest, TaskWithoutEntriesIsAnInvalidConfiguration)
{
  Task.Entries.Clear();
  EXPECT_EQ(Run(), TBuResult::brError);
  EXPECT_EQ(ExitCode, 6);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  *** Invalid task configuration: " + Dir.File("tasks/t.buj")).toStdString()));
  // The refusal comes before the run proper: there is no end line, no status view and no
  // destination folder. Errors found later, such as an invalid time slot, do write their end line.
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("  ==> End: ")));
  EXPECT_TRUE(Observer.Views.isEmpty());
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

TEST_F(BackupRunTest, DestinationThatCannotBeWrittenGivesExitCode2)
{
  Dir.Write("file", "x");
  Task.Destination = Dir.File("file/dest");  // below a file: not even root can write there
  // The return value does not tell of this failure: it is brOK, and the caller has to look at the
  // exit code.
  EXPECT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(ExitCode, 2);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  *** Could not write to path \"" + Dir.File("file/dest") + "\"!").toStdString()));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  *** Directory \"" + Dir.File("file/dest") + "\" not available for backup!").toStdString()));
  EXPECT_THAT(
      LogText.toStdString(),
      HasSubstr(("  Status: Directory \"" + Dir.File("file/dest") + "\" not available for backup!").toStdString()));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("1st Directory")));
}

TEST_F(BackupRunTest, MissingSourceEntryGivesExitCode3AndTheNextEntryRuns)
{
  Task.Entries.Clear();
  AddEntry(Dir.File("gone"));
  AddEntry(Dir.File("src"));
  int hooked = 0;
  // Replaces the work on an entry and just counts. The missing folder never gets this far, so two
  // entries give one call.
  Seams.Entry = [&](TRunContext&, TExtensionList&, const QString&) { ++hooked; };
  Run();
  EXPECT_EQ(ExitCode, 3);
  EXPECT_EQ(hooked, 1);
  EXPECT_THAT(LogText.toStdString(), HasSubstr(("Directory \"" + Dir.File("gone") + "\" not found!").toStdString()));
  // The missing entry keeps its place in the count, so src is still the second.
  EXPECT_THAT(LogText.toStdString(), HasSubstr("2nd Directory"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Status: 1 error during backup"));
}

TEST_F(BackupRunTest, FileErrorsGiveExitCode4)
{
  // Plays an entry with one failed file by setting the counters behind the summary: 2 processed
  // and 1 copied give "1 of 2 files copied", and 1 failed byte gives "(1 B". This needs no
  // unreadable file, which root could read anyway.
  Seams.Entry = [](TRunContext& run, TExtensionList&, const QString& dir) {
    run.WriteError(TLogGroup::Backup, "Error - Could not read from file: " + dir + "a.txt", 5);
    ++run.Counters.Errors;
    run.Counters.BytesFailed += 1;
    run.Counters.FilesProcessed += 2;
    run.Counters.FilesCopied += 1;
  };
  Run();
  EXPECT_EQ(ExitCode, 4);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Could not read from file"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Status: 1 error during backup (1 B"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("1 of 2 files copied"));
}

TEST_F(BackupRunTest, CancelledRunGivesExitCode5)
{
  Options.Interaction = TInteraction::iaPrompt;  // the status view is shown
  Task.Entries.Clear();
  AddEntry(Dir.File("src"));
  AddEntry(Dir.File("src/sub"));
  int hooked = 0;
  // Cancels from within the first entry, as in the middle of a run. Both folders exist, so it is
  // the cancel that keeps the second entry from starting.
  Seams.Entry = [&](TRunContext& run, TExtensionList&, const QString&) {
    ++hooked;
    run.Control.RequestCancel(false);
  };
  EXPECT_EQ(Run(), TBuResult::brError);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(hooked, 1);  // the second entry never starts
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Status: Canceled by user - Elapsed time: "));
  // Has to be an ASSERT: the next line reads Views[0], which an empty list does not have.
  ASSERT_EQ(Observer.Views.size(), 1);
  EXPECT_EQ(Observer.Views[0].Mode, TResultStatus::psCancel);
}

TEST_F(BackupRunTest, DestructiveModesNeverStartOnADestinationInsideTheSource)
{
  // Taken before the first run. A mode that did start would delete from this tree or copy into it,
  // and the number would change.
  const int before = CountFiles(Dir.File("src"));
  Task.Destination = Dir.File("src/backup");
  for (int variant = 0; variant < 3; ++variant) {
    // Each round sets all three switches, so just one is on at a time: ClearDest in round 0,
    // SyncMode in round 1, SourceDelete in round 2. A switch left on from an earlier round could
    // otherwise cause the refusal credited to the next.
    Task.ClearDest = variant == 0;
    Task.SyncMode = variant == 1 ? 1 : 0;
    Task.SourceDelete = variant == 2;
    bool walked = false;
    Seams.Entry = [&](TRunContext&, TExtensionList&, const QString&) { walked = true; };
    EXPECT_EQ(Run(), TBuResult::brError) << variant;
    EXPECT_EQ(ExitCode, 6) << variant;
    EXPECT_FALSE(walked) << variant;
    EXPECT_THAT(LogText.toStdString(), HasSubstr("  *** Invalid task configuration")) << variant;
    EXPECT_THAT(LogText.toStdString(), HasSubstr("lies inside the source"));
  }
  EXPECT_EQ(CountFiles(Dir.File("src")), before);
  EXPECT_FALSE(QDir(Dir.File("src/backup")).exists());
}

TEST_F(BackupRunTest, LockFileExistsExactlyWhileTheRunHoldsIt)
{
  const QString lock = Dir.File("cfg/Tarnwick.lock");
  bool existedDuring = false;
  // Looks from inside the run, while the lock should be held; the checks before and after the run
  // expect the file to be missing.
  Seams.Entry = [&](TRunContext&, TExtensionList&, const QString&) { existedDuring = QFile::exists(lock); };
  EXPECT_FALSE(QFile::exists(lock));
  Run();
  EXPECT_TRUE(existedDuring);
  EXPECT_FALSE(QFile::exists(lock));
  // An early way out releases it too.
  Seams.Entry = {};
  Dir.Write("file", "x");
  // The path lies below a plain file, so the run ends at the destination check and reaches no
  // entry.
  Task.Destination = Dir.File("file/dest");
  Run();
  EXPECT_FALSE(QFile::exists(lock));
}

TEST_F(BackupRunTest, ProgressReachesTheObserverThrottled)
{
  // Sends 100000 reports in a tight loop in place of copying. At least one must get through, and
  // fewer than one in a hundred; bounds this wide do not depend on the speed of the computer.
  Seams.Entry = [](TRunContext& run, TExtensionList&, const QString&) {
    for (int i = 0; i < 100000; ++i)
      run.ReportProgress(i % 100, 4096, 10);
  };
  Run();
  EXPECT_GE(Observer.ProgressReports, 1);
  EXPECT_LT(Observer.ProgressReports, 1000);
}

TEST_F(BackupRunTest, SnapshotsNameEveryVolumeReadWithoutOne)
{
  Task.UseVss = true;
  Run();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ### Creating a Volume Shadow Copy for drive "));
  // Where the test folder has no snapshot provider, the run says why and reads live.
  EXPECT_TRUE(LogText.contains("are read without a snapshot: ") ||
              LogText.contains("  ### Volume Shadow Copy was created: "))
      << LogText.toStdString();
  // Reading the live files for want of a snapshot does not count as an error, so the code is 0
  // either way.
  EXPECT_EQ(ExitCode, 0);
}

TEST_F(BackupRunTest, UnattendedEncryptionWithoutPasswordIsAnError)
{
  // The fixture's run is quiet and the task gets no password. The run has to fail at once instead
  // of waiting for an answer, and must not put the failure down to the user.
  Task.Encrypt = true;
  EXPECT_EQ(Run(), TBuResult::brError);
  EXPECT_EQ(ExitCode, 4);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr("  *** The task encrypts its files and has no fixed password: an unattended run cannot "
                        "ask for it"));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Canceled by user")));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("File encryption: no password (unattended)"));
  EXPECT_FALSE(QFile::exists(Dir.File("cfg/Tarnwick.lock")));
}

TEST_F(BackupRunTest, InvalidTimeSlotAbortsWithExitCode4)
{
  Options.CmdTmPeriod.Mode = TTimeMode::tmError;
  EXPECT_EQ(Run(), TBuResult::brError);
  EXPECT_EQ(ExitCode, 4);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  *** Invalid time slot from command line!"));
  // This abort still writes its end line, though it comes before the destination folder is
  // created.
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> End: "));
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

TEST_F(BackupRunTest, KeepAwakeInhibitorIsHeldWhileTheRunRuns)
{
  TN_REQUIRE_TOOL("dbus-daemon");
  // A private bus with a fake login service replaces the dead address of the fixture. The variable
  // must be set before Run(), and logind is declared before service so that it outlives the object
  // that uses it.
  TPrivateBus bus;
  ASSERT_TRUE(bus.Ok());
  TEnvVar system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toUtf8());
  TFakeLogind logind;
  TBusService service(bus, "org.freedesktop.login1", "/org/freedesktop/login1", logind);
  ASSERT_TRUE(service.Ok());
  QVector<TFakeLogind::TInhibitor> heldDuring;
  // The list is copied during the run, because the inhibitor should be gone again once Run() has
  // returned.
  Seams.Entry = [&](TRunContext&, TExtensionList&, const QString&) { heldDuring = logind.Held(); };
  Run();
  ASSERT_EQ(heldDuring.size(), 1);
  EXPECT_EQ(heldDuring[0].What, "idle:sleep");
  EXPECT_EQ(heldDuring[0].Who, "Tarnwick");
  EXPECT_TRUE(logind.HeldAfterRelease(0).isEmpty());
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("The system may go to sleep")));
}

TEST(RotationTest, StepsFoldersAndTexts)
{
  // One schedule is changed step by step, so each check builds on the values set before it. The
  // folder name pads the step to the width of the cycle's length: step 9 of 14 gives 09, step 7 of
  // 100 gives 007. The last letter follows the kind of step, here F or I.
  TSchedule s;
  s.StepMode = 1;
  s.NumZyk = 14;
  s.AktZyk = 9;
  s.FullZyk = 1;
  s.SchedMode = TSchedMode::smDiff2;
  EXPECT_EQ(RotationStepKind(s), 1);  // 14 div 2 = 8 - 1
  EXPECT_EQ(RotationSubDir(s), "BD09F");
  // Fourteen daily steps span two weeks, and step 9 is the second day of the second week (9 - 7 =
  // 2).
  EXPECT_EQ(RotationText(s), " (2. " + GetLongDayName(2) + ")");
  s.AktZyk = 5;
  s.SchedMode = TSchedMode::smIncr;
  EXPECT_EQ(RotationSubDir(s), "BD05I");
  s.NumZyk = 100;
  s.AktZyk = 7;
  s.SchedMode = TSchedMode::smIncr;
  EXPECT_EQ(RotationSubDir(s), "BD007I");
  // With 100 steps the text gives the plain number of the day, where 14 steps gave a weekday.
  EXPECT_EQ(RotationText(s), " (day 7)");
  s.StepMode = 2;
  s.NumZyk = 12;
  s.AktZyk = 12;
  EXPECT_EQ(RotationSubDir(s), "BW12I");
  EXPECT_EQ(RotationText(s), " (week 12)");
}

TEST_F(BackupRunTest, EntriesThatShareADestinationFolderAreRefused)
{
  QDir().mkpath(Dir.File("a/Projects"));
  QDir().mkpath(Dir.File("b/Projects"));
  Task.Entries.Clear();
  AddEntry(Dir.File("a/Projects"));
  AddEntry(Dir.File("b/Projects"));
  Task.DestMode = DestModes::ByRootDirectory;  // both go to dest/Projects
  Run();
  EXPECT_EQ(ExitCode, 6);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("have the same destination"));
  // Nothing but the mode changes for the second run, which shows that the refusal was about the
  // shared folder and not about the entries.
  Task.DestMode = DestModes::FullPath;  // dest/<path>/a/Projects and .../b/Projects
  Run();
  EXPECT_EQ(ExitCode, 0) << LogText.toStdString();
}

TEST_F(BackupRunTest, RotationStepOfASlotWritesIntoItsCycleFolder)
{
  TRunSlot slot;
  slot.TaskName = "Nightly";
  slot.ScheduleText = "By request";
  // Step 2 of a daily cycle of 10, incremental: this gives the folder BD02I and the "(I)" in the
  // header.
  slot.Schedule.StepMode = 1;
  slot.Schedule.NumZyk = 10;
  slot.Schedule.AktZyk = 2;
  slot.Schedule.SchedMode = TSchedMode::smIncr;
  TRunLog log(Settings);
  log.OpenLogFile(3, Dir.File("log/run.log"), false);
  // Built by hand because Run() has no way to hand over a slot; SetSlot has to come before
  // RunBackupTask.
  TBackupRun run(Task, log, Observer, Options, Env);
  run.SetSlot(slot);
  // The first argument is the number shown in the header as "Automatic backup 3"; the runs without
  // a slot pass 0.
  run.RunBackupTask(3, Dir.File("tasks/t.buj"), Options.Interaction);
  log.CloseLogFile(false, run.ExitCode());
  LogText = QString::fromUtf8(Dir.Read("log/run.log"));
  EXPECT_EQ(run.ExitCode(), 0) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> Start: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr(" - Automatic backup 3: Nightly (I)"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("      Time schedule: By request"));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("Backup mode: Incremental to \"" + Dir.File("dest/BD02I") + "\"").toStdString()));
  EXPECT_TRUE(QDir(Dir.File("dest/BD02I")).exists());
  EXPECT_TRUE(Task.ClearDest);  // an incremental step clears its folder

  // The same step on a destination inside the source never starts.
  Task.ClearDest = false;
  // The first run switched ClearDest on in the task itself, so it has just been put back. The
  // refusal must now come from what the step is going to do, not from a switch left over.
  Task.Destination = Dir.File("src/bak");
  TBackupRun inside(Task, log, Observer, Options, Env);
  inside.SetSlot(slot);
  EXPECT_EQ(inside.RunBackupTask(3, Dir.File("tasks/t.buj"), Options.Interaction), TBuResult::brError);
  EXPECT_EQ(inside.ExitCode(), 6);
}

TEST_F(BackupRunTest, UnexpectedIoErrorClosesTheRunAndFreesItsLock)
{
  // The exception must not reach the caller: Run() returns as usual with an error, after the end
  // line is written and the lock file removed.
  Seams.Entry = [](TRunContext&, TExtensionList&, const QString&) { throw EInOutError("disk gone", 5); };
  EXPECT_EQ(Run(), TBuResult::brError);
  EXPECT_EQ(ExitCode, 4);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> End: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  *** Unexpected error during backup ("));
  EXPECT_FALSE(QFile::exists(Dir.File("cfg/Tarnwick.lock")));
}

// Whatever a step throws, the run ends as an error with its end line and
// summary, its lock file gone and the computer free to sleep again; the
// next run holds and releases as usual.
TEST_F(BackupRunTest, AnyExceptionEndsTheRunAsAnErrorAndReleasesItsHolds)
{
  TN_REQUIRE_TOOL("dbus-daemon");
  TPrivateBus bus;
  ASSERT_TRUE(bus.Ok());
  TEnvVar system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toUtf8());
  TFakeLogind logind;
  TBusService service(bus, "org.freedesktop.login1", "/org/freedesktop/login1", logind);
  ASSERT_TRUE(service.Ok());
  // One exception derives from std::exception, the other is a plain int, which a handler for
  // std::exception does not catch.
  const std::vector<std::pair<const char*, std::function<void()>>> throws = {
      {"std::invalid_argument", [] { throw std::invalid_argument("TCrypt: the work buffer needs at least one byte"); }},
      {"not a std::exception", [] { throw 42; }}};
  for (const auto& [name, thrower] : throws) {
    // Without the old log, the texts checked below can only come from this round.
    QFile::remove(Dir.File("log/run.log"));
    // Stays -1 if the seam is never reached, so the check for 1 then fails instead of passing by
    // chance.
    int held = -1;
    // C++17 does not let a lambda capture a structured binding through a plain [&]. The
    // init-capture gives the seam its own copy, which also stays valid after the round, as Seams
    // outlives the loop.
    Seams.Entry = [&, thrower = thrower](TRunContext&, TExtensionList&, const QString&) {
      held = int(logind.Held().size());
      thrower();
    };
    EXPECT_EQ(Run(), TBuResult::brError) << name;
    EXPECT_EQ(ExitCode, 4) << name;
    EXPECT_EQ(held, 1) << name;
    EXPECT_TRUE(logind.HeldAfterRelease(0).isEmpty()) << name;
    EXPECT_THAT(LogText.toStdString(), HasSubstr("  *** Unexpected error during backup ("));
    EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> End: "));
    EXPECT_THAT(LogText.toStdString(), HasSubstr("  Status: Unexpected error during backup"));
    EXPECT_FALSE(QFile::exists(Dir.File("cfg/Tarnwick.lock"))) << name;
  }
  // An empty seam brings the real copying back, so this run shows that the failed ones left
  // nothing held.
  Seams.Entry = {};
  EXPECT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(logind.HeldAfterRelease(0).isEmpty());
}

namespace {

// A run whose external programs end with a given result.
class TProgramRun : public TBackupRun {
public:
  TProgramRun(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
              TRunEnvironment env)
      : TBackupRun(task, log, observer, options, std::move(env))
  {
    // Starts no program: it notes the status handed over, sets error level 7 and returns Result.
    // The run judges by Result, while the 7 only turns up in its message. Both lambdas capture
    // this, so the object must not be copied or moved.
    Seams().ExecuteExtProg = [this](const TExternalProg&, int status, int& errorLevel) {
      Statuses.append(status);
      errorLevel = 7;
      return Result;
    };
    Seams().AddToMail = [this](const QString& line) { Mail.append(line); };
  }
  // 1 counts as success. A test sets another value, such as 3, before it starts the run to play a
  // failure.
  int Result = 1;
  QStringList Mail;
  QList<int> Statuses;
};

}  // namespace

TEST_F(BackupRunTest, FailedProgramBeforeStopsTheRunWithExitCode4)
{
  Task.BuPreCmd.Command = "prepare-backup";
  Task.BuPreCmd.Wait = TExternalProg::Enabled;
  TRunLog log(Settings);
  log.OpenLogFile(3, Dir.File("log/run.log"), false);
  TProgramRun run(Task, log, Observer, Options, Env);
  run.Result = 3;
  EXPECT_EQ(run.RunBackupTask(0, Dir.File("tasks/t.buj"), Options.Interaction), TBuResult::brError);
  log.CloseLogFile(false, run.ExitCode());
  EXPECT_EQ(run.ExitCode(), 4);
  // A program before the backup is given -1, as there is no outcome yet; the one after a clean run
  // is given 0.
  EXPECT_EQ(run.Statuses, QList<int>{-1});
  EXPECT_TRUE(run.Mail.contains("  ### Error executing: prepare-backup (Returned errorlevel = 7)"))
      << run.Mail.join("\n").toStdString();
  EXPECT_TRUE(QString::fromUtf8(Dir.Read("log/run.log")).contains("  ==> End: "));
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

TEST_F(BackupRunTest, ProgramAfterIsSkippedByItsConditions)
{
  Task.BuPostCmd.Command = "after";
  Task.BuPostCmd.Wait = TExternalProg::Enabled;
  Task.BuPostCmd.ErrorLevel = 4;  // not when nothing was copied
  // With both files gone the tree holds folders but nothing to copy, which is the case that
  // ErrorLevel 4 skips.
  QFile::remove(Dir.File("src/a.txt"));
  QFile::remove(Dir.File("src/sub/b.txt"));
  TRunLog log(Settings);
  log.OpenLogFile(3, Dir.File("log/run.log"), false);
  TProgramRun run(Task, log, Observer, Options, Env);
  run.RunBackupTask(0, Dir.File("tasks/t.buj"), Options.Interaction);
  log.CloseLogFile(false, run.ExitCode());
  EXPECT_TRUE(run.Statuses.isEmpty());
  const QString text = QString::fromUtf8(Dir.Read("log/run.log"));
  EXPECT_TRUE(text.contains("  ### External program after backup was skipped [0]"));

  Task.BuPostCmd.ErrorLevel = 1;  // not after a destination failure or a cancel
  // A new run object starts with empty lists, so Statuses and Mail show this run only. There is
  // still nothing to copy, yet condition 1 lets the program run.
  TProgramRun again(Task, log, Observer, Options, Env);
  again.RunBackupTask(0, Dir.File("tasks/t.buj"), Options.Interaction);
  EXPECT_EQ(again.Statuses, QList<int>{0});
  EXPECT_TRUE(again.Mail.contains("  ### External program was successful: after"));
}
