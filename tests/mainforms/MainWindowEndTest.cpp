// The end side of the main window against a fake login manager on a
// private bus: the tray's end-action items, the end of the system while a
// logoff backup is due, sleep and resume, and a drive that comes and goes.
#include "backup/forms/ProgressWindow.h"
#include "backup/JobResult.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/forms/BackupPage.h"
#include "main/forms/BuMainForm.h"
#include "platform/SysLog.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

// Compared with the part of a recorded call before its bracket. An end action missing from this
// list would be dropped by Actions() and go untested.
const QStringList ActionNames{"PowerOff", "Reboot", "Suspend", "Hibernate", "HybridSleep", "Terminate", "Lock"};

// Tests write any slots first and call OpenWindow afterwards. Several of them destroy the window
// before their last checks, because its destruction is part of the behaviour under test.
class MainWindowEnd : public TLogindBusTest {
protected:
  void SetUp() override
  {
    TLogindBusTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so it has to be
    // asked for here before the rest relies on the bus.
    if (HasFatalFailure() || IsSkipped())
      return;
    InitBuConsts();
    QString title, date;
    InitProgramInfo("Tarnwick", "6.3.0", GetCopyrightLine(), 3, title, date);
    FSettings = LoadMainSettings(FCmd, FHome.Config(), TIniLoc::ilNormal);
    SetMessagePresenter(&FBoxes);
    // The path lies in this test's own directory, which keeps its log messages apart from the
    // system's log.
    SetSysLogSocketPathForTesting(FDir.File("no-log"));
    // Taken after loading, so a test may change TnSettings freely and TearDown brings back the
    // loaded values.
    FSaved = TnSettings;
  }
  void TearDown() override
  {
    TnSettings = FSaved;
    SetSysLogSocketPathForTesting(QString());
    // FBoxes dies with the fixture, so the global presenter must let go of it here.
    SetMessagePresenter(nullptr);
    TLogindBusTest::TearDown();
  }

  // A task backing up one file into dest; an invalid one (no destination)
  // fails before it copies.
  QString Task(const QString& name, bool valid)
  {
    // Task("end", true) writes end-src/a.txt and end.buj with end-dest as its destination;
    // BackedUp("end") later looks in that same directory.
    FDir.Write(name + "-src/a.txt", "a");
    return FDir.Write(name + ".buj", ("[Global]\nDestination=" + (valid ? Dest(name) : QString()) +
                                      "\nDirCount=1\n[Dir000]\nSource=" + FDir.File(name + "-src") +
                                      "\nEnabled=1\nBackupMode=1\n")
                                         .toUtf8());
  }
  QString Dest(const QString& name) const { return FDir.File(name + "-dest"); }
  bool BackedUp(const QString& name) const
  {
    // Searches all levels, so the test does not depend on the folders a backup creates below its
    // destination. A destination that was never created counts as not backed up.
    return QDirIterator(Dest(name), {"a.txt"}, QDir::Files, QDirIterator::Subdirectories).hasNext();
  }

  // Slot 1 runs task at logoff (not before midnight: always due), slot 2 at a
  // time of day, which keeps the schedule timer on.
  void WriteSlots(const QString& logoffTask, const QString& timedTask = QString())
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FSettings.IniName, false);
    ini.WriteString("Config", "TaskCount", "16");
    // Sections count from 0, so slot 1 is AutoTask0. An empty task name leaves the section
    // unwritten.
    if (!logoffTask.isEmpty()) {
      ini.WriteString("AutoTask0", "Name", logoffTask);
      ini.WriteString("AutoTask0", "Mode", "4");
      ini.WriteString("AutoTask0", "BackupTime", "0 ; 00:00:00");
    }
    if (!timedTask.isEmpty()) {
      ini.WriteString("AutoTask1", "Name", timedTask);
      ini.WriteString("AutoTask1", "Mode", "3");
      ini.WriteString("AutoTask1", "WeekDay", "639");
      // The number is the time of day in milliseconds: 86000000 ms are 86000 s, which is 23 h 53
      // min 20 s.
      ini.WriteString("AutoTask1", "BackupTime", "86000000 ; 23:53:20");
    }
    ini.Save();
  }
  std::unique_ptr<TBuMainForm> OpenWindow()
  {
    auto form = std::make_unique<TBuMainForm>(FCmd, FSettings);
    // Reports success without starting a process.
    form->StartProcess = [](const QString&, const QStringList&) { return true; };
    // Counts the request instead of ending the test program. The lambda holds the fixture, so the
    // window must not outlive it.
    form->QuitApplication = [this] { ++FQuits; };
    FCmd.NoSplash = true;
    form->InitProgram();
    form->show();
    QApplication::processEvents();
    return form;
  }
  // The power requests that reached logind since the count of calls was from.
  QStringList Actions(qsizetype from = 0)
  {
    QStringList actions;
    // "PowerOff(false)" is cut to "PowerOff" and kept whole in the result; "Inhibit(shutdown)" is
    // cut to "Inhibit" and left out.
    for (const QString& call : FLogind.Calls().mid(from))
      if (ActionNames.contains(call.section(u'(', 0, 0)))
        actions << call;
    return actions;
  }

  TProgramHome FHome;
  TTempDir FDir;
  TCmdLineState FCmd;
  TMainSettings FSettings;
  TScriptedBoxes FBoxes;
  TTnSettings FSaved;
  // Counts over all windows of a test, so tests that loop over cases reset it for each one.
  int FQuits = 0;
};

TEST_F(MainWindowEnd, TrayItemsEndThroughLogindAfterTheWindowIsGone)
{
  const QString terminate = "Terminate()";
  const struct {
    TEndMenuItem Item;
    bool TaskValid;  // the logoff backup succeeds
    QStringList Actions;
    // Whether the program quits, which is not the same as asking logind for something: standby
    // sends Suspend but keeps the window open, and QuitProgram sends nothing but ends.
    bool Ends;
  } cases[] = {
      {TEndMenuItem::ShutdownWithoutBackup, true, {"PowerOff(false)"}, true},
      {TEndMenuItem::ShutdownAllowHybrid, true, {"PowerOff(false)"}, true},
      {TEndMenuItem::ShutdownAndRestart, true, {"Reboot(false)"}, true},
      {TEndMenuItem::LogoffWithoutBackup, true, {terminate}, true},
      {TEndMenuItem::StandbyWithoutBackup, true, {"Suspend(false)"}, false},
      {TEndMenuItem::QuitProgram, true, {}, true},
      {TEndMenuItem::ShutdownWithBackup, true, {"PowerOff(false)"}, true},
      {TEndMenuItem::ShutdownWithBackupThenHybrid, true, {"PowerOff(false)"}, true},
      // the restart the user asked for stays a restart
      {TEndMenuItem::ShutdownWithBackupThenRestart, true, {"Reboot(false)"}, true},
      {TEndMenuItem::LogoffWithBackup, true, {terminate}, true},
      {TEndMenuItem::StandbyWithBackup, true, {"Suspend(false)"}, false},
      // failed backups leave the computer running
      {TEndMenuItem::ShutdownWithBackup, false, {}, false},
      {TEndMenuItem::ShutdownWithBackupThenRestart, false, {}, false},
      {TEndMenuItem::LogoffWithBackup, false, {}, false},
      {TEndMenuItem::StandbyWithBackup, false, {}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new name for each case keeps BackedUp from finding the copy an earlier case made.
    const QString name = "t" + QString::number(++n);
    WriteSlots(Task(name, c.TaskValid));
    FQuits = 0;
    // The fake's call list grows over the cases; this count marks where the current one begins.
    const qsizetype from = FLogind.Calls().size();
    {
      // The inner block destroys the window before the actions are compared, since an ending item
      // sends its request only then.
      const auto form = OpenWindow();
      ASSERT_EQ(FLogind.Held().size(), 1) << "the logoff slot holds a shutdown";
      // No events are served between this call and the checks, so any backup must be finished when
      // it returns.
      form->RunEndMenuItem(c.Item);
      EXPECT_EQ(FQuits, c.Ends ? 1 : 0) << n;
      EXPECT_EQ(form->isVisible(), !c.Ends) << n;
      EXPECT_TRUE(Actions(from).isEmpty() || !c.Ends) << n << ": ends only once the window is gone";
    }
    EXPECT_EQ(Actions(from), c.Actions) << n;
    const bool withBackup = c.Item == TEndMenuItem::ShutdownWithBackup ||
                            c.Item == TEndMenuItem::ShutdownWithBackupThenHybrid ||
                            c.Item == TEndMenuItem::ShutdownWithBackupThenRestart ||
                            c.Item == TEndMenuItem::LogoffWithBackup || c.Item == TEndMenuItem::StandbyWithBackup;
    // The slot holds a valid task for the items without backup too, so t1 must copy nothing, while
    // t7 must copy and t12, with its invalid task, must not.
    EXPECT_EQ(BackedUp(name), withBackup && c.TaskValid) << n;
    // A hold left behind would also spoil the count of one that the next case expects.
    EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty()) << n;
  }
}

TEST_F(MainWindowEnd, TheActionChosenInTheStatusViewFollowsTheRun)
{
  const struct {
    QString Choice;
    QStringList Actions;
    bool Ends;
  } cases[] = {
      {"None", {}, false},
      {"Shutdown", {"PowerOff(false)"}, true},
      {"Logoff", {"Terminate()"}, true},
      {"Standby", {"Suspend(false)"}, false},
      {"Hibernate", {"Hibernate(false)"}, false},
  };
  for (const auto& c : cases) {
    const QString task = Task("run" + c.Choice, true);
    FQuits = 0;
    const qsizetype from = FLogind.Calls().size();
    {
      const auto form = OpenWindow();
      QTimer chooser;
      // Polls during the run, because the status view appears only later. Until then a tick does
      // nothing. The button is set before the view is closed, so that the choice stands when the
      // run goes on.
      QObject::connect(&chooser, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* window = qobject_cast<TProgressWindow*>(w); window && window->InStatusView()) {
            for (QRadioButton* item : window->findChildren<QRadioButton*>())
              if (item->text() == c.Choice)
                item->setChecked(true);
            window->CloseStatus();
          }
      });
      chooser.start(20);
      form->RunBackupTask(task);
      // Start returns while the run goes on.
      EXPECT_TRUE(ServeEventsUntil([&form] { return !form->BackupIsRunning(); }, 600000)) << c.Choice.toStdString();
      EXPECT_TRUE(BackedUp("run" + c.Choice)) << c.Choice.toStdString();
      EXPECT_EQ(FQuits, c.Ends ? 1 : 0) << c.Choice.toStdString();
    }
    EXPECT_EQ(Actions(from), c.Actions) << c.Choice.toStdString();
  }
}

TEST_F(MainWindowEnd, AFailedEndActionIsShownAndTheProgramStillEnds)
{
  FCmd.InterActiveMode = TInteraction::iaPrompt;
  // Makes the fake answer the request with the error expected below.
  FLogind.FRefuse = true;
  {
    const auto form = OpenWindow();
    form->RunEndMenuItem(TEndMenuItem::ShutdownAndRestart);
    // The quit is counted while the window still exists, before the refused request can show its
    // error.
    EXPECT_EQ(FQuits, 1);
  }
  // Must be fatal, as the next check reads the first entry.
  ASSERT_EQ(FBoxes.Hints.size(), 1);
  // The expected text is the program's own line, then the D-Bus error name and message joined by a
  // colon.
  EXPECT_EQ(FBoxes.Hints[0],
            "Error on shutting down or logging off!\r\norg.freedesktop.login1.NotAllowed: Operation not allowed");
}

TEST_F(MainWindowEnd, AShutdownWaitsForTheLogoffBackupAndLogindGoesOnWithIt)
{
  WriteSlots(Task("end", true));
  const auto form = OpenWindow();
  // A second top-level window, to show that the end of the system closes more than the main form.
  QWidget other;
  other.show();
  ASSERT_EQ(FLogind.Held().size(), 1);
  // A restart: logind goes on with it once our inhibitors are gone, so the
  // program asks for nothing itself.
  EmitSignal("PrepareForShutdown", {true});
  // Both signals announce the same shutdown, so the single quit checked at the end also shows that
  // the second one starts nothing twice.
  EmitSignal("PrepareForShutdownWithMetadata", {true, QVariantMap{{"type", "reboot"}}});
  ASSERT_TRUE(ServeEventsUntil([this] { return FQuits > 0; }));
  EXPECT_TRUE(BackedUp("end"));
  EXPECT_EQ(form->LogOffMode(), TDownMode::dmNone) << "no end action of our own is pending";
  EXPECT_FALSE(form->DownTask());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(other.isVisible());
  EXPECT_EQ(FLogind.Calls().filter("Inhibit(shutdown)").size(), 2) << "the hold and the reason";
  // The form still exists here, so the holds were released by the program's own handling and not
  // by the destructor. Logind waits for that release.
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());
  EXPECT_TRUE(Actions().isEmpty());
  EXPECT_EQ(FQuits, 1);
}

TEST_F(MainWindowEnd, WithoutALogoffSlotAShutdownChangesNothing)
{
  const auto form = OpenWindow();
  EmitSignal("PrepareForShutdown", {true});
  // Serves as a marker: signals from one sender arrive in order, so once the resume timer runs,
  // the shutdown signal before it has been handled as well.
  EmitSignal("PrepareForSleep", {false});
  auto* resume = form->findChild<QTimer*>("tmResume");
  ASSERT_TRUE(resume);
  ASSERT_TRUE(ServeEventsUntil([resume] { return resume->isActive(); }));
  EXPECT_EQ(FQuits, 0);
  EXPECT_TRUE(form->isVisible());
  // Not even an Inhibit call is expected, since no backup is due at logoff.
  EXPECT_TRUE(FLogind.Calls().isEmpty());
}

TEST_F(MainWindowEnd, SleepStopsTheScheduleAndResumeStartsItAfterTheStartupDelay)
{
  WriteSlots(QString(), Task("timed", true));
  const auto form = OpenWindow();
  auto* schedule = form->findChild<QTimer*>("tmSchedule");
  auto* resume = form->findChild<QTimer*>("tmResume");
  ASSERT_TRUE(schedule && resume);
  int updateChecks = 0;
  form->CheckUpdateAfterResume = [&] { ++updateChecks; };
  ASSERT_TRUE(schedule->isActive());

  // An hour in seconds, 3600000 ms as the timer's interval, so the timer cannot fire while the
  // test runs.
  TnSettings.StartSettings.StartupDelay = 3600;
  EmitSignal("PrepareForSleep", {true});
  // Waiting for the stop first proves that sleep itself turned the schedule off, before resume
  // comes into play.
  ASSERT_TRUE(ServeEventsUntil([schedule] { return !schedule->isActive(); }));
  EmitSignal("PrepareForSleep", {false});
  ASSERT_TRUE(ServeEventsUntil([resume] { return resume->isActive(); }));
  EXPECT_EQ(resume->interval(), 3600 * 1000);
  EXPECT_FALSE(schedule->isActive()) << "not before the start-up delay";
  EXPECT_EQ(updateChecks, 0);

  // A delay of none (a hand-edited file) restarts at once.
  TnSettings.StartSettings.StartupDelay = 0;
  // The resume timer of the first round is still running, so this round also has to stop it.
  EmitSignal("PrepareForSleep", {true});
  EmitSignal("PrepareForSleep", {false});
  ASSERT_TRUE(ServeEventsUntil([&] { return updateChecks == 1; }));
  EXPECT_TRUE(schedule->isActive());
  EXPECT_FALSE(resume->isActive());
}

TEST_F(MainWindowEnd, TheSelectedTaskIsShownAnewWhenItsDriveComes)
{
  const QString task = Task("drive", true);
  const QString drive = FDir.File("drive-dest");
  // The mount below needs an existing directory.
  ASSERT_TRUE(QDir().mkpath(drive));
  const auto form = OpenWindow();
  form->AddBackupTask(task);
  const QString before = form->BackupPage()->Summary().DestInfo;
  ASSERT_FALSE(before.isEmpty());
  // Mounting needs privileges that many test environments lack, hence the skip. The text was read
  // before the mount, so a change can only come from the window noticing the drive.
  if (::mount("tn-test", drive.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  // Not fatal on purpose: the test must go on to the unmount, or the drive would stay mounted
  // inside the temporary directory.
  EXPECT_TRUE(ServeEventsUntil([&] { return form->BackupPage()->Summary().DestInfo != before; }))
      << before.toStdString();
  // The small drive's free space is shown; once it is gone, the other drive's.
  const QString mounted = form->BackupPage()->Summary().DestInfo;
  ::umount(drive.toLocal8Bit().constData());
  // Compared with the small drive's text and not with the first one, because the free space of the
  // other drive may have changed meanwhile.
  EXPECT_TRUE(ServeEventsUntil([&] { return form->BackupPage()->Summary().DestInfo != mounted; }))
      << mounted.toStdString();
}

}  // namespace
