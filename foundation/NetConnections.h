#pragma once
// Network connections of backup sources and destinations.
//
// A share is either an address ("smb://server/share/dir", mounted through
// gio, platform/NetMounts.h) or a folder below a mount of the system (NFS,
// CIFS, sshfs, ...), which is used as it is: the suite never mounts or
// unmounts those. The "remote name" of a path is the share part of an
// address, or the source of the network mount that holds the folder
// ("//nas/backup", "nas:/export").
//
// Nothing here waits on a network file system without a deadline: every
// probe runs with the time-out of NetTimeout() and a dead server gives
// SysErr::Timeout instead of a hung program. Results are suite error numbers
// (platform/SysErrors.h); nothing raises.
//
// The unit keeps the share and user of the last connection, and every share
// it mounted itself (with an account, the user's name or a prompted logon):
// CancelNetConnections (and the end of the program) unmounts all of them,
// so a later connection never makes the program forget one. Shares mounted
// by the system or before the program are never unmounted.
// The functions may be called from any thread; the prompt is called on the
// calling thread.

#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

// The account with which a share is connected. A name "DOMAIN\user" carries
// the domain before the backslash.
struct TUserAccount {
  QString Username;
  QString Password;
};

TUserAccount MakeUserAccount(const QString& userName, const QString& password);

// Asks the user for the account of a share. Unattended runs install none,
// and every question counts as cancelled.
class TNetLogonPrompt {
public:
  virtual ~TNetLogonPrompt() = default;
  // share: the remote name; problem: why the question is asked (the error
  // of the last attempt, empty at first). False: the user cancelled.
  virtual bool AskLogon(const QString& share, const QString& problem, TUserAccount& account) = 0;
};

// The prompt in use (nullptr: none, the unattended answer). Owned by the caller.
void SetNetLogonPrompt(TNetLogonPrompt* prompt);
TNetLogonPrompt* NetLogonPrompt();

// 0 when the share of Path is usable, else the error number: the share is
// mounted when it is not, with Account when that names a user, else with
// UserName and the credentials the system keeps; with Prompt the user is
// asked for an account while the server refuses the logon. After a prompted
// connection the share must take a new file unless NoWriteTest is set.
int ConnectNetworkPath(const QString& path, const QString& userName, const TUserAccount& account,
                       bool noWriteTest, bool prompt);

// What went wrong in the last ConnectNetworkPath of any thread, in words
// (the tool's own message where there is one); empty after success.
QString GetNetErrorText();

// Mounts the share of Path with the credentials the system keeps; 0 or the
// error number. A mounted folder answers whether it can be reached.
int AddNetConnection(const QString& path);
bool ReconnectNetPath(const QString& path);
// The file-system data of Path can be read in time.
bool IsPathReachable(const QString& path);

// A new file can be made in Dir. A missing Dir is created for the test and
// removed again (its last level). The test file has a new unique name, so
// no file that exists is touched.
bool TestWriteAccess(const QString& dir);

QString GetConnectedShare();
bool GetConnectedUser(QString& userName);
// Hands out the stored names of the last connection and clears them; when
// both were set and this program mounted the share, unmounts it and returns
// the result (0 or the error), else -1.
int CancelNetConnection(QString& share, QString& userName);

// A share unmounted: its remote name, the user it was mounted as (empty for
// the system's credentials) and the result (0 or the error).
struct TNetDisconnection {
  QString Share;
  QString User;
  int Code = 0;
};
// Unmounts every share this program mounted, the newest first, and clears
// the stored names; what was unmounted, each with its result.
QVector<TNetDisconnection> CancelNetConnections();
// CancelNetConnections without the list: the first error, 0, or -1 when
// nothing was mounted.
int CloseNetConnection();

// The time-out of every probe and tool call, in milliseconds.
int NetTimeout();
void SetNetTimeout(int ms);
// Replaces the pause between connection attempts (1 second) for tests;
// an empty function restores it.
void SetNetPauseForTesting(std::function<void(int ms)> pause);

// Reads the free and total space of a network path on a thread of its own;
// OnTerminate runs on the thread of the application object once it ended.
// The owner deletes the object; the deletion waits at most NetTimeout() for
// the thread to end.
class TNetGetVolThread final : public QThread {
public:
  TNetGetVolThread(const QString& netPath, std::function<void()> onTerminate);
  ~TNetGetVolThread() override;

  qint64 FreeSpace() const { return FFree; }
  qint64 TotalSpace() const { return FTotal; }
  bool Success() const { return FSuccess; }

protected:
  void run() override;

private:
  std::atomic<qint64> FFree{0};
  std::atomic<qint64> FTotal{0};
  QString FPath;
  std::atomic<bool> FSuccess{false};
};
