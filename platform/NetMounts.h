#pragma once
// Mounting network shares given as addresses ("smb://server/share"), and
// probing mounted folders without hanging on a dead server.
//
// Addresses are mounted through "gio mount" where it is installed; a share
// that the system has mounted already (NFS, CIFS, sshfs, a gio mount) is
// used as it is. Credentials never go on a command line: gio asks for them
// on its terminal, and the answers go to its standard input, each kind of
// question answered once (a second question means the answer was refused).
//
// Every call returns within its time-out. Results carry a suite error
// number (platform/SysErrors.h) and, on failure, the tool's own message.
// Thread-safe.

#include <QString>
#include <functional>

struct TNetResult {
  int Code = 0;
  QString Message;  // what the tool said; empty on success
};

// The answers for the questions of a mount.
struct TMountCredentials {
  QString User;      // empty: the tool's default user
  QString Domain;    // empty: the tool's default domain
  QString Password;
  bool HasPassword = false;  // false: a password question fails the mount
};

class TNetMounter {
public:
  virtual ~TNetMounter() = default;
  // The local folder through which the mounted share of address is reached:
  // 0 and the folder, SysErr::NotConnected when it is not mounted, or the
  // error of the query (SysErr::Timeout when it got no answer).
  virtual int LocalPath(const QString& address, int timeoutMs, QString* path) = 0;
  virtual TNetResult Mount(const QString& address, const TMountCredentials& credentials,
                           int timeoutMs) = 0;
  virtual TNetResult Unmount(const QString& address, int timeoutMs) = 0;
};

// The mounter over "gio" (or the program given).
class TGioMounter : public TNetMounter {
public:
  explicit TGioMounter(const QString& program = QStringLiteral("gio")) : FProgram(program) {}
  int LocalPath(const QString& address, int timeoutMs, QString* path) override;
  TNetResult Mount(const QString& address, const TMountCredentials& credentials, int timeoutMs) override;
  TNetResult Unmount(const QString& address, int timeoutMs) override;

private:
  QString FProgram;
};

// The mounter in use: a TGioMounter unless a test installed another
// (nullptr goes back to gio). The object stays owned by the caller.
TNetMounter& NetMounter();
void SetNetMounterForTesting(TNetMounter* mounter);

// The suite error number for a message of gio (LC_ALL=C), such as
// "Failed to mount Windows share: Connection refused".
int GioMessageToSysError(const QString& message);

// Reads the file-system data of a folder (statvfs): 0 or the error number.
// Runs on the calling thread; use it through ProbeFolder.
int StatFolder(const QString& path, qint64* freeBytes, qint64* totalBytes);

// StatFolder with a deadline (RunWithDeadline, keyed by the mount point):
// SysErr::Timeout when the folder did not answer in time.
int ProbeFolder(const QString& path, int timeoutMs, qint64* freeBytes = nullptr,
                qint64* totalBytes = nullptr);
// Replaces StatFolder inside ProbeFolder for tests; an empty function restores it.
using TFolderProbe = std::function<int(const QString& path, qint64* freeBytes, qint64* totalBytes)>;
void SetFolderProbeForTesting(TFolderProbe probe);
