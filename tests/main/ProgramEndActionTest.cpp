#include "backup/TaskEnums.h"
#include "foundation/IniFileUtils.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/PrivateBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct TEndCase {
  QStringList Args;
  bool MissingSource;
  QStringList Calls;
};

// The program with the fake as its system bus: only end actions reach it.
QStringList CallsOf(const TEndCase& c)
{
  TPrivateBus bus;
  EXPECT_TRUE(bus.Ok());
  TFakeLogind logind;
  TBusService service(bus, "org.freedesktop.login1", "/org/freedesktop/login1", logind);
  EXPECT_TRUE(service.Ok());
  TProgramSandbox box;
  box.WriteTask("t.buj", c.MissingSource ? box.Path("nowhere") : box.MakeSource("src"), box.Path("dest"));
  QProcess p;
  QProcessEnvironment env = box.Environment();
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(box.Path(""));
  p.start(QStringLiteral(TN_TARNWICK), c.Args + QStringList{"t.buj"});
  EXPECT_TRUE(p.waitForFinished(30000));
  QStringList calls;
  // Questions (sessions, inhibitors) left aside: only actions count.
  const QStringList actions{"PowerOff", "Reboot", "Suspend", "Hibernate", "HybridSleep", "Terminate", "Lock"};
  for (const QString& call : logind.Calls())
    if (actions.contains(call.section(u'(', 0, 0)))
      calls << call;
  return calls;
}

TEST(ProgramEndAction, GoesToTheLoginManager)
{
  TN_REQUIRE_TOOL("dbus-daemon");
  const TEndCase cases[] = {
      {{"/force"}, false, {}},
      {{"/force", "/end:restart"}, false, {"Reboot(false)"}},
      // a restart is performed whatever the job's result
      {{"/force", "/end:restart"}, true, {"Reboot(false)"}},
      // a shutdown follows the run's result: the requested action is its
      // preset, so it is taken after errors too unless /erractions: says no
      {{"/force", "/end:shutdown"}, false, {"PowerOff(false)"}},
      {{"/force", "/end:shutdown"}, true, {"PowerOff(false)"}},
      {{"/force", "/end:shutdown", "/erractions:4"}, true, {}},
      {{"/force", "/end:standby"}, false, {"Suspend(false)"}},
  };
  for (const TEndCase& c : cases)
    EXPECT_EQ(CallsOf(c), c.Calls) << c.Args.join(' ').toStdString() << (c.MissingSource ? " (missing source)" : "");
}

}  // namespace

namespace {

class ProgramSessionEnd : public TLogindBusTest {};

// The window open with a logoff slot, as the user left it; then logind
// announces a shutdown, or the session is stopped (SIGTERM).
TEST_F(ProgramSessionEnd, TheEndWaitsForTheLogoffBackupAndThenGoesOnWithoutTheProgram)
{
  for (const bool byLogind : {true, false}) {
    SCOPED_TRACE(byLogind ? "shutdown announced" : "SIGTERM");
    TProgramSandbox box;
    const QString task = box.WriteTask("t.buj", box.MakeSource("src"), box.Path("dest"));
    QDir().mkpath(box.Path("home/.config/Tarnwick"));
    {
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(box.Path("home/.config/Tarnwick/tarnwick.ini"), false);
      ini.WriteInteger("Config", "TaskCount", 16);
      ini.WriteString("AutoTask0", "Name", task);
      ini.WriteInteger("AutoTask0", "Mode", int(TAutoStart::asLogoff));
      ini.WriteString("AutoTask0", "BackupTime", "0 ; 00:00:00");
      ini.Save();
    }
    QProcessEnvironment env = box.Environment();
    env.insert("DISPLAY", ":99");  // a display; the window itself draws offscreen
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", FBus->Address());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(box.Path(""));
    const qsizetype from = FLogind.Calls().size();
    p.start(QStringLiteral(TN_TARNWICK), QStringList());
    ASSERT_TRUE(p.waitForStarted());
    // The program holds shutdowns while its logoff slot is pending.
    QDeadlineTimer deadline(20000);
    while (FLogind.Held().isEmpty() && !deadline.hasExpired())
      QThread::msleep(20);
    ASSERT_EQ(FLogind.Held().size(), 1) << p.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(box.Path("dest")));
    const auto reasons = [&] { return FLogind.Calls().mid(from).filter("Inhibit(shutdown)").size(); };
    if (byLogind) {
      // Until the program listens, an announcement may go unheard: it is
      // sent again until the program sets its reason.
      while (reasons() < 2 && p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        EmitSignal("PrepareForShutdown", {true});
        p.waitForFinished(200);
      }
    } else {
      ::kill(pid_t(p.processId()), SIGTERM);
    }
    ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(20000));
    EXPECT_EQ(reasons(), 2) << "the hold and the reason";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(box.Path("dest"))) << "the logoff backup ran: "
                                                     << p.readAllStandardError().toStdString();
    EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());
    const QStringList actions{"PowerOff", "Reboot", "Suspend", "Hibernate", "HybridSleep", "Terminate", "Lock"};
    for (const QString& call : FLogind.Calls().mid(from))
      EXPECT_FALSE(actions.contains(call.section(u'(', 0, 0))) << call.toStdString() << ": the end goes on by itself";
  }
}

}  // namespace
