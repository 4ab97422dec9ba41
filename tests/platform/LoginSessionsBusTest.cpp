/*
 * Checks the talk with the login manager, logind, over D-Bus without touching the real one. The
 * first test starts a private bus, names it as the system bus and puts a small fake on it that
 * answers ListSessions and GetAll; the session source has to merge the two answers into one record
 * per session. The other tests use the TLogindBusTest fixture, whose FLogind records calls and
 * held inhibitors, to check power questions, the lifetime of an inhibitor and the reporting of
 * errors.
 */
#include "platform/LoginSessions.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One entry of ListSessions as logind sends it: (susso).
struct TSessionRow {
  QString Id;
  uint Uid = 0;
  QString User;
  QString Seat;
  QDBusObjectPath Path;
};

}  // namespace

// The macro has to stand outside any namespace, hence the break in the unnamed one.
// QVariant::fromValue below depends on it.
Q_DECLARE_METATYPE(TSessionRow)

QDBusArgument& operator<<(QDBusArgument& a, const TSessionRow& r)
{
  // The begin and end calls wrap the five values into one D-Bus structure. Their order and types
  // make up the signature, so they must stay in step with the reading operator.
  a.beginStructure();
  a << r.Id << r.Uid << r.User << r.Seat << r.Path;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, TSessionRow& r)
{
  // qDBusRegisterMetaType needs this operator as well as the writing one, even though the fake
  // only sends rows.
  a.beginStructure();
  a >> r.Id >> r.Uid >> r.User >> r.Seat >> r.Path;
  a.endStructure();
  return a;
}

namespace {

// Answers the two calls the session source makes, as logind would.
class TFakeSessionList : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  // Returning false tells Qt that the call was not handled, so the caller gets an error reply
  // instead of waiting.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
  {
    if (m.member() == "ListSessions") {
      // Object paths escape a leading digit, so session "3" ends in _33, the hex code of '3'.
      // GetAll below tells the two sessions apart by this ending.
      const QList<TSessionRow> rows = {
          {"3", 1000, "alice", "seat0", QDBusObjectPath("/org/freedesktop/login1/session/_33")},
          {"c2", 1001, "bob", "", QDBusObjectPath("/org/freedesktop/login1/session/c2")}};
      return c.send(m.createReply(QVariant::fromValue(rows)));
    }
    if (m.member() == "GetAll" && m.arguments().value(0).toString() == "org.freedesktop.login1.Session") {
      QVariantMap p;
      const bool alice = m.path().endsWith("_33");
      p["Type"] = alice ? "wayland" : "tty";
      p["Class"] = alice ? "user" : "background";
      p["Remote"] = !alice;
      p["Active"] = alice;
      p["State"] = alice ? "active" : "online";
      p["RemoteHost"] = alice ? "" : "build.lan";
      // Microseconds since the epoch as an unsigned 64-bit number; the second session has 0.
      p["Timestamp"] = QVariant::fromValue<qulonglong>(alice ? 1700000000123456ULL : 0);
      return c.send(m.createReply(QVariant(p)));
    }
    return false;
  }
};

}  // namespace

TEST(LoginSessionsBusTest, SessionsAreReadFromTheLoginManagerOnTheSystemBus)
{
  TN_REQUIRE_TOOL("dbus-daemon");
  TPrivateBus bus;
  ASSERT_TRUE(bus.Ok());
  // Must be set before the session source connects, since this variable decides which bus counts
  // as the system bus.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toUtf8());

  // Both the row and the list must be registered before the first reply, or Qt cannot put them
  // into a message.
  qDBusRegisterMetaType<TSessionRow>();
  qDBusRegisterMetaType<QList<TSessionRow>>();
  TFakeSessionList logind;
  TBusService service(bus, "org.freedesktop.login1", "/org/freedesktop/login1", logind);
  ASSERT_TRUE(service.Ok());

  QVector<TLoginSession> sessions;
  EXPECT_TRUE(TLogindSessionSource().ListSessions(&sessions));
  ASSERT_EQ(sessions.size(), 2);
  EXPECT_EQ(sessions[0].Id, "3");
  EXPECT_EQ(sessions[0].Uid, 1000u);
  EXPECT_EQ(sessions[0].UserName, "alice");
  EXPECT_EQ(sessions[0].Type, "wayland");
  EXPECT_EQ(sessions[0].Class, "user");
  EXPECT_FALSE(sessions[0].Remote);
  EXPECT_TRUE(sessions[0].Active);
  EXPECT_EQ(sessions[0].State, "active");
  EXPECT_EQ(sessions[0].StartUsec, 1700000000123456LL);
  EXPECT_EQ(sessions[1].Id, "c2");
  EXPECT_EQ(sessions[1].Class, "background");
  EXPECT_TRUE(sessions[1].Remote);
  EXPECT_EQ(sessions[1].RemoteHost, "build.lan");
}

namespace {

// The power calls of one test go to a private bus with a fake logind on it.
class LoginManagerPower : public TLogindBusTest {};

}  // namespace

TEST_F(LoginManagerPower, QuestionsGetLogindsAnswers)
{
  FLogind.SetCan("CanSuspend", "yes");
  FLogind.SetCan("CanHibernate", "challenge");
  EXPECT_EQ(LogindCanDo(TPowerAction::Suspend), "yes");
  EXPECT_EQ(LogindCanDo(TPowerAction::Hibernate), "challenge");
  // Nothing was set for this question, so the fake says "na". LogOff is no question for logind:
  // its answer is empty, and the list of calls shows that nothing was sent.
  EXPECT_EQ(LogindCanDo(TPowerAction::HybridSleep), "na");
  EXPECT_EQ(LogindCanDo(TPowerAction::LogOff), "");
  EXPECT_EQ(FLogind.Calls(), QStringList({"CanSuspend()", "CanHibernate()", "CanHybridSleep()"}));
}

TEST_F(LoginManagerPower, AnInhibitorIsListedWhileHeldAndGoneAfter)
{
  {
    TLogindInhibitor block("shutdown", "Tarnwick", "Backup of Home running", "delay");
    ASSERT_TRUE(block.Held());
    const auto held = FLogind.Held();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].What, "shutdown");
    EXPECT_EQ(held[0].Who, "Tarnwick");
    EXPECT_EQ(held[0].Why, "Backup of Home running");
    EXPECT_EQ(held[0].Mode, "delay");
  }
  // Leaving the block destroyed the inhibitor, which must end the lock without a call to Release.
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());

  TLogindInhibitor first("sleep", "Tarnwick", "run", "block");
  // Moving hands over the one lock: the source holds nothing, and logind still counts one and not
  // two.
  TLogindInhibitor moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_TRUE(moved.Held());
  EXPECT_EQ(FLogind.HeldAfterRelease(1).size(), 1);
  moved.Release();
  EXPECT_FALSE(moved.Held());
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());
}

TEST_F(LoginManagerPower, RefusalsAndAMissingLoginManagerAreReported)
{
  // From here on the fake answers with an error, which has to arrive as the error's name, a colon
  // and its message.
  FLogind.FRefuse = true;
  QString error;
  TLogindInhibitor refused("shutdown", "Tarnwick", "run", "delay", &error);
  EXPECT_FALSE(refused.Held());
  EXPECT_EQ(error, "org.freedesktop.login1.NotAllowed: Operation not allowed");
  EXPECT_FALSE(LogindPowerAction(TPowerAction::Suspend, false));

  // No socket exists at this address, so connecting itself fails.
  SetPowerBusForTesting("unix:path=/nonexistent/system_bus_socket");
  // Cleared so that the text of the earlier refusal cannot satisfy the check below.
  error.clear();
  EXPECT_EQ(LogindCanDo(TPowerAction::Suspend, &error), "");
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(TLogindInhibitor("shutdown", "Tarnwick", "run", "delay").Held());
}
