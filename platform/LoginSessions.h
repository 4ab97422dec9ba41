#pragma once
// What the login manager (systemd-logind, over the system D-Bus) offers:
// the login sessions and the session each process belongs to (its control
// group "session-<id>.scope", which is how logind files processes), the
// power actions and what the system can do of them, and inhibitors that
// hold off a shutdown or sleep while the suite works.
//
// The session source can be replaced for tests, and the power calls sent to
// another bus. Thread-safe; the bus calls block until logind answers.

#include "platform/FileHandle.h"

#include <QString>
#include <QVector>

class QDBusConnection;

struct TLoginSession {
  QString Id;           // logind's session id ("3", "c1")
  uint Uid = 0;
  QString UserName;
  QString Type;         // "x11", "wayland", "tty", "mir", "web", "unspecified"
  QString Class;        // "user", "greeter", "lock-screen", "background", ...
  bool Remote = false;  // a login over the network (ssh, remote desktop)
  bool Active = false;  // the session in the foreground of its seat
  QString State;        // "online", "active", "closing"
  QString RemoteHost;
  qint64 StartUsec = 0;  // start, microseconds since 1970 (UTC); 0 unknown
};

class TLoginSessionSource {
public:
  virtual ~TLoginSessionSource() = default;
  // Every session logind knows; false when it cannot be asked.
  virtual bool ListSessions(QVector<TLoginSession>* sessions) = 0;
  // The running processes; 0 or the error of the enumeration.
  virtual int ListProcesses(QVector<qint64>* pids) = 0;
  // The session of a process; empty when it has none or cannot be read.
  virtual QString SessionOfProcess(qint64 pid) = 0;
};

// logind over the system bus and the process table of /proc.
class TLogindSessionSource : public TLoginSessionSource {
public:
  explicit TLogindSessionSource(const QString& procRoot = QStringLiteral("/proc"), int timeoutMs = 5000)
      : FProcRoot(procRoot), FTimeoutMs(timeoutMs) {}
  bool ListSessions(QVector<TLoginSession>* sessions) override;
  int ListProcesses(QVector<qint64>* pids) override;
  QString SessionOfProcess(qint64 pid) override;

private:
  QString FProcRoot;
  int FTimeoutMs;
};

// The session named by a /proc/<pid>/cgroup text; empty when none.
QString SessionOfCgroup(const QByteArray& cgroupText);

// The source in use (nullptr restores logind). Owned by the caller.
TLoginSessionSource& LoginSessions();
void SetLoginSessionsForTesting(TLoginSessionSource* source);

// ---- power actions and inhibitors

enum class TPowerAction { PowerOff, Reboot, Suspend, Hibernate, HybridSleep, LogOff, LockSession };

// Asks logind for the action (LogOff ends this program's login session,
// LockSession locks it).
// True only when logind accepted the request; error receives its reason.
// interactive lets logind ask for authorisation.
bool LogindPowerAction(TPowerAction action, bool interactive, QString* error = nullptr);
bool LogindPowerAction(TPowerAction action, bool interactive, const QDBusConnection& bus, QString* error);
// Tests send the power requests, the questions and the inhibitors to another
// bus (empty: the system bus), so that no test can reach the real login
// manager.
void SetPowerBusForTesting(const QString& address);
// The bus that SetPowerBusForTesting named; empty for the system bus.
QString PowerBusAddress();

// What logind answers to CanPowerOff, CanSuspend, CanHibernate ... for this
// user: "yes", "no", "challenge" (after authorisation) or "na" (the system
// cannot); empty when logind cannot be asked (and for LogOff and LockSession).
QString LogindCanDo(TPowerAction action, QString* error = nullptr);

// An inhibitor lock of logind ("shutdown", "sleep", "idle" ..., several
// joined by ":"; mode "block" or "delay"), held for the life of the object
// or until Release(). logind lists it with who and why
// (systemd-inhibit --list) and drops it when the lock's descriptor closes,
// also when the process ends.
class TLogindInhibitor {
public:
  TLogindInhibitor() = default;
  // Held() is false when logind refused or cannot be asked; error then
  // receives the reason.
  TLogindInhibitor(const QString& what, const QString& who, const QString& why, const QString& mode,
                   QString* error = nullptr);

  bool Held() const { return FLock.IsOpen(); }
  void Release() { FLock.Close(); }

private:
  TFileHandle FLock;
};
