#pragma once
// Login sessions as the login manager (systemd-logind, over the system
// D-Bus) keeps them, and the session each process belongs to (its control
// group "session-<id>.scope", which is how logind files processes).
//
// The source can be replaced for tests. Thread-safe.

#include <QString>
#include <QVector>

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

// A logind inhibitor ("systemd-inhibit --list" shows it) held for the life
// of the object or until Release(): logind keeps the file descriptor it
// handed out and lifts the inhibitor when the last copy closes. Without
// logind (no system bus, no service, refused) Acquire fails with the reason
// and nothing is held. One thread at a time per object.
class TLogindInhibitor {
public:
  TLogindInhibitor() = default;
  ~TLogindInhibitor() { Release(); }
  TLogindInhibitor(const TLogindInhibitor&) = delete;
  TLogindInhibitor& operator=(const TLogindInhibitor&) = delete;

  // what: "idle:sleep", "shutdown", ...; who: the program; why: shown to the
  // user; mode: "block" or "delay". A held inhibitor is released first.
  bool Acquire(const QString& what, const QString& who, const QString& why, const QString& mode,
               QString* error = nullptr, int timeoutMs = 5000);
  void Release();
  bool Held() const { return FFd >= 0; }

private:
  int FFd = -1;
};
