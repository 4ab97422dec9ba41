// The end of the session or of the system while backups at logoff are due,
// and the end actions, against a fake login manager on a private bus.
#include "backup/RunEnums.h"
#include "foundation/InitProg.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "main/EndActions.h"
#include "main/SessionEnd.h"
#include "platform/SysLog.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/SysLogListener.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <functional>
#include <optional>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The full text is written out here rather than built, so that a change of wording in the program
// shows up.
const QString ShutdownReason =
    "is interrupting shutdown process to perform backups! The shutdown will be continued automatically afterwards!";

// Logoff, Restart and PowerOff fix the mode themselves, whatever the preference says. Only
// SystemEnd looks at the preference, and there the lock turns dmHybrid into dmShutdown. The word
// is coarser than the mode: power off and hybrid both read "shutdown".
TEST(SessionEndMode, ALogoffStaysALogoffAndARestartARestart)
{
  const struct {
    TSessionEndKind Kind;
    TDownMode Preferred;
    bool Lock;
    TDownMode Mode;
    QString Word;
  } cases[] = {
      {TSessionEndKind::Logoff, TDownMode::dmRestart, false, TDownMode::dmLogOff, "logoff"},
      {TSessionEndKind::Logoff, TDownMode::dmShutdown, true, TDownMode::dmLogOff, "logoff"},
      {TSessionEndKind::Restart, TDownMode::dmShutdown, false, TDownMode::dmRestart, "restart"},
      {TSessionEndKind::Restart, TDownMode::dmHybrid, true, TDownMode::dmRestart, "restart"},
      {TSessionEndKind::PowerOff, TDownMode::dmRestart, false, TDownMode::dmShutdown, "shutdown"},
      // a shutdown of unknown kind takes the preference
      {TSessionEndKind::SystemEnd, TDownMode::dmShutdown, false, TDownMode::dmShutdown, "shutdown"},
      {TSessionEndKind::SystemEnd, TDownMode::dmPowerOff, false, TDownMode::dmPowerOff, "shutdown"},
      {TSessionEndKind::SystemEnd, TDownMode::dmRestart, false, TDownMode::dmRestart, "restart"},
      {TSessionEndKind::SystemEnd, TDownMode::dmHybrid, false, TDownMode::dmHybrid, "shutdown"},
      {TSessionEndKind::SystemEnd, TDownMode::dmHybrid, true, TDownMode::dmShutdown, "shutdown"},
  };
  for (const auto& c : cases) {
    const TDownMode mode = SessionEndMode(c.Kind, c.Preferred, c.Lock);
    EXPECT_EQ(mode, c.Mode) << int(c.Kind) << ' ' << int(c.Preferred) << ' ' << c.Lock;
    EXPECT_EQ(EndWord(mode), c.Word) << int(c.Kind) << ' ' << int(c.Preferred) << ' ' << c.Lock;
  }
  EXPECT_EQ(SessionEndReason(TDownMode::dmShutdown), ShutdownReason);
  EXPECT_EQ(SessionEndReason(TDownMode::dmLogOff),
            "is interrupting logoff process to perform backups! The logoff will be continued automatically "
            "afterwards!");
}

class EndActionRequest : public TLogindBusTest {};

// Four of the modes end in the same PowerOff call. A logoff takes two calls, since the session has
// to be found by the process id before it can be terminated. The false in the calls is logind's
// "interactive" argument, which keeps it from asking the user for authorisation.
TEST_F(EndActionRequest, AsksLogindWithoutForcingOrAskingForAuthorisation)
{
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const struct {
    TDownMode Mode;
    QStringList Calls;
  } cases[] = {
      {TDownMode::dmShutdown, {"PowerOff(false)"}},
      {TDownMode::dmPowerOff, {"PowerOff(false)"}},
      {TDownMode::dmIdleOff, {"PowerOff(false)"}},
      {TDownMode::dmHybrid, {"PowerOff(false)"}},
      {TDownMode::dmRestart, {"Reboot(false)"}},
      {TDownMode::dmLogOff, {"GetSessionByPID(" + pid + ")", "Terminate()"}},
  };
  for (const auto& c : cases) {
    // The fake keeps its calls over all cases, so only those from this position on belong to the
    // current one.
    const qsizetype before = FLogind.Calls().size();
    QString error;
    EXPECT_TRUE(PerformDownMode(c.Mode, &error)) << error.toStdString();
    EXPECT_EQ(FLogind.Calls().mid(before), c.Calls) << int(c.Mode);
  }
  QString error;
  EXPECT_TRUE(PerformSuspendMode(TSuspendMode::smStandby, &error));
  EXPECT_TRUE(PerformSuspendMode(TSuspendMode::smHibernate, &error));
  EXPECT_EQ(FLogind.Calls().mid(FLogind.Calls().size() - 2), QStringList({"Suspend(false)", "Hibernate(false)"}));

  FLogind.FRefuse = true;
  EXPECT_FALSE(PerformDownMode(TDownMode::dmRestart, &error));
  // The text joins the D-Bus error name and its message, so that the caller can show why the end
  // did not happen.
  EXPECT_EQ(error, "org.freedesktop.login1.NotAllowed: Operation not allowed");
}

// The flow with its runs recorded; the inhibitors are logind's (the fake's).
class SessionEnd : public TLogindBusTest {
protected:
  void SetUp() override
  {
    // The base class goes first here and last in TearDown, so the bus is there for as long as the
    // test's own settings are.
    TLogindBusTest::SetUp();
    InitBuConsts();
    SetSysLogSocketPathForTesting(FLogDir.File("log"));
  }
  void TearDown() override
  {
    SetSysLogSocketPathForTesting(QString());
    TLogindBusTest::TearDown();
  }
  // Each hook writes a step, so that tests can compare the whole order of events as one list. No
  // hook locks, waits or runs a backup.
  TSessionEndHooks Hooks()
  {
    TSessionEndHooks hooks;
    hooks.LogOffActive = [this] { return FLogOffActive; };
    hooks.RunLogoffTasks = [this] {
      // The inhibitors are noted at the moment the backups run, which proves that the end was held
      // then and not only before or after.
      FSteps << "run";
      for (const auto& held : FLogind.Held())
        FSteps << "held: " + held.Why;
      return FResult;
    };
    hooks.LockSession = [this](QString*) {
      FSteps << "lock";
      return true;
    };
    // Nothing is timed here. The callback is kept, and the test decides when the wait is over by
    // calling it.
    hooks.Wait = [this](int seconds, std::function<void()> done) {
      FSteps << "wait " + QString::number(seconds);
      FWaiting = std::move(done);
    };
    hooks.ReleaseHold = [this] { FSteps << "hold released"; };
    return hooks;
  }
  // Continue with its wait over at once; the result of the backups.
  TBuResult Continue(TSessionEnd& end)
  {
    std::optional<TBuResult> result;
    // Without a delay the Wait hook is not called, and the result must have come by the time
    // Continue returns. With one, it comes only after the kept callback has run.
    end.Continue(FPrefs, [&result](TBuResult r) { result = r; });
    // The member is emptied before the callback runs, so a later Continue cannot run an old wait a
    // second time.
    if (FWaiting)
      std::exchange(FWaiting, nullptr)();
    EXPECT_TRUE(result.has_value()) << "the end was not told";
    // brRepeat stands for "no result"; the tests expect only brOK or brError.
    return result.value_or(TBuResult::brRepeat);
  }

  TTempDir FLogDir;
  // The listener needs the folder above it and is there before SetUp points the log at its socket,
  // so the first message is not lost.
  TLogListener FLog{FLogDir.File("log")};
  bool FLogOffActive = true;
  TBuResult FResult = TBuResult::brOK;
  QStringList FSteps;
  std::function<void()> FWaiting;  // the end of the wait, when one runs
  TTnShutdownSettings FPrefs;
};

TEST_F(SessionEnd, WaitsForTheBackupsWithItsReasonAndThenLetsTheEndGoOn)
{
  FPrefs.DownMode = TDownMode::dmShutdown;
  FPrefs.ShutdownDelay = 30;
  TSessionEnd end(Hooks());
  // False means that the end may not go on yet. Query itself runs no backup: it takes the
  // inhibitor, writes the log line and leaves the work to Continue.
  EXPECT_FALSE(end.Query(TSessionEndKind::SystemEnd, FPrefs));
  EXPECT_TRUE(end.IdleBackup());
  EXPECT_TRUE(end.BlockReasonSet());
  const auto held = FLogind.Held();
  // One inhibitor in "delay" mode is expected; logind waits for such a one only for a limited
  // time, unlike "block".
  ASSERT_EQ(held.size(), 1);
  EXPECT_EQ(held[0].What, "shutdown");
  EXPECT_EQ(held[0].Who, "Tarnwick");
  EXPECT_EQ(held[0].Why, ShutdownReason);
  EXPECT_EQ(held[0].Mode, "delay");
  EXPECT_TRUE(FSteps.isEmpty()) << "the backups run at the next idle moment";
  EXPECT_THAT(FLog.Next().toStdString(),
              ::testing::HasSubstr("Tarnwick[" + std::to_string(QCoreApplication::applicationPid()) +
                                   "]: Session end (shutdown) held back to run the backups due"));

  // The wait goes on beside the program's events; the end is held until it is over.
  std::optional<TBuResult> result;
  // Called directly and not through the helper, so that the state during the wait can be looked
  // at: the backups have run, but the result is not told and the inhibitor is still held.
  end.Continue(FPrefs, [&result](TBuResult r) { result = r; });
  EXPECT_EQ(FSteps, QStringList({"run", "held: " + ShutdownReason, "wait 30"}));
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(end.CanEndSession());
  EXPECT_EQ(FLogind.Held().size(), 1);
  ASSERT_TRUE(FWaiting);
  // This ends the 30 seconds. Only now may the hold be released and the result told, in that one
  // go.
  std::exchange(FWaiting, nullptr)();
  EXPECT_EQ(result, TBuResult::brOK);
  EXPECT_EQ(FSteps, QStringList({"run", "held: " + ShutdownReason, "wait 30", "hold released"}));
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());
  EXPECT_TRUE(end.CanEndSession());
  EXPECT_FALSE(end.IdleBackup());
  // The end may now go on; nothing runs twice.
  EXPECT_TRUE(end.Query(TSessionEndKind::SystemEnd, FPrefs));
  // The second Continue gives the result of the first run. Still one "run" in the steps means that
  // it came without running the backups again.
  EXPECT_EQ(Continue(end), TBuResult::brOK);
  EXPECT_EQ(FSteps.count("run"), 1);
  // Nothing of our own ends the system: logind goes on with its own shutdown.
  for (const QString& call : FLogind.Calls())
    EXPECT_TRUE(call.startsWith("Inhibit(")) << call.toStdString();
}

TEST_F(SessionEnd, TheReasonNamesWhatEndsAndHoldsUntilTheBackupsAreDone)
{
  const struct {
    TSessionEndKind Kind;
    TDownMode Preferred;
    QString Word;
  } cases[] = {
      {TSessionEndKind::Logoff, TDownMode::dmShutdown, "logoff"},
      {TSessionEndKind::Restart, TDownMode::dmShutdown, "restart"},
      {TSessionEndKind::SystemEnd, TDownMode::dmRestart, "restart"},
      {TSessionEndKind::PowerOff, TDownMode::dmRestart, "shutdown"},
  };
  for (const auto& c : cases) {
    FSteps.clear();
    FPrefs.DownMode = c.Preferred;
    // Each case needs a new object, since one whose backups are done lets the end pass.
    TSessionEnd end(Hooks());
    EXPECT_FALSE(end.Query(c.Kind, FPrefs));
    Continue(end);
    // The word appears twice in the reason. For SystemEnd with a preferred restart it is
    // "restart"; for PowerOff with the same preference it is "shutdown", because the kind comes
    // first.
    const QString reason = "is interrupting " + c.Word + " process to perform backups! The " + c.Word +
                           " will be continued automatically afterwards!";
    // With the default settings neither a lock nor a wait is among the steps.
    EXPECT_EQ(FSteps, QStringList({"run", "held: " + reason, "hold released"})) << c.Word.toStdString();
    EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty()) << c.Word.toStdString();
  }
}

// The delay is kept between 0 and 600 seconds: 7200 becomes 600, and -5 becomes 0. A delay of 0
// leaves the wait out altogether instead of waiting 0 seconds. The lock comes before the backups,
// so the computer is not left open while they run.
TEST_F(SessionEnd, LocksFirstAndKeepsTheDelayWithinItsRange)
{
  const struct {
    bool Lock;
    int Delay;
    QStringList Steps;
  } cases[] = {
      {true, 0, {"lock", "run", "hold released"}},
      {false, 600, {"run", "wait 600", "hold released"}},
      {false, 7200, {"run", "wait 600", "hold released"}},
      {false, -5, {"run", "hold released"}},
  };
  for (const auto& c : cases) {
    FSteps.clear();
    FPrefs.LockComputer = c.Lock;
    FPrefs.ShutdownDelay = c.Delay;
    TSessionEnd end(Hooks());
    EXPECT_FALSE(end.Query(TSessionEndKind::Logoff, FPrefs));
    Continue(end);
    // The expression drops the steps that begin with "held", whose text is checked elsewhere, and
    // keeps the order of the rest.
    EXPECT_EQ(FSteps.filter(QRegularExpression("^(?!held)")), c.Steps) << c.Lock << ' ' << c.Delay;
  }
}

TEST_F(SessionEnd, WithoutLogoffSlotsTheEndGoesOnAtOnce)
{
  FLogOffActive = false;
  TSessionEnd end(Hooks());
  // With no logoff slot active, Query lets the end pass at once. It leaves no trace: no inhibitor,
  // no log line, and a Continue that reports brOK without calling a single hook that writes a
  // step.
  EXPECT_TRUE(end.Query(TSessionEndKind::Logoff, FPrefs));
  EXPECT_FALSE(end.IdleBackup());
  EXPECT_FALSE(end.BlockReasonSet());
  EXPECT_EQ(Continue(end), TBuResult::brOK);
  EXPECT_TRUE(FSteps.isEmpty());
  EXPECT_TRUE(FLogind.Calls().isEmpty());
  EXPECT_EQ(FLog.Next(), "");
}

TEST_F(SessionEnd, ALaterAnnouncementNamesTheKindButRunsNothingAgain)
{
  FPrefs.DownMode = TDownMode::dmShutdown;
  FResult = TBuResult::brError;
  TSessionEnd end(Hooks());
  EXPECT_FALSE(end.Query(TSessionEndKind::SystemEnd, FPrefs));
  EXPECT_EQ(end.LogOffMode(), TDownMode::dmShutdown);
  // The mode follows what is known best. SystemEnd first gives the preferred dmShutdown, and the
  // Restart then names the kind and changes it to dmRestart. The SystemEnd after it knows less and
  // must not turn it back to dmShutdown.
  EXPECT_FALSE(end.Query(TSessionEndKind::Restart, FPrefs));
  EXPECT_EQ(end.LogOffMode(), TDownMode::dmRestart);
  EXPECT_FALSE(end.Query(TSessionEndKind::SystemEnd, FPrefs));
  EXPECT_EQ(end.LogOffMode(), TDownMode::dmRestart);
  // Three announcements, one inhibitor: the one taken first is kept.
  EXPECT_EQ(FLogind.Calls().filter("Inhibit").size(), 1);
  // Failed backups do not hold the end for ever.
  EXPECT_EQ(Continue(end), TBuResult::brError);
  EXPECT_EQ(FSteps.count("run"), 1);
  EXPECT_TRUE(end.CanEndSession());
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());
}

TEST_F(SessionEnd, ARefusedReasonStillLetsTheBackupsRun)
{
  // logind refuses new inhibitors once the shutdown runs; the hold taken
  // before it keeps the end waiting.
  FLogind.FRefuse = true;
  TSessionEnd end(Hooks());
  // Whether the end must wait depends on the backups due, not on whether logind granted the
  // inhibitor. So the answer is still false, while BlockReasonSet tells that no reason is shown.
  EXPECT_FALSE(end.Query(TSessionEndKind::SystemEnd, FPrefs));
  EXPECT_FALSE(end.BlockReasonSet());
  Continue(end);
  // No "held" step appears, as there was no inhibitor while the backups ran. The hold taken by
  // others is released all the same.
  EXPECT_EQ(FSteps, QStringList({"run", "hold released"}));
}

}  // namespace
