#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/PrivateBus.h"

#include <gtest/gtest.h>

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
