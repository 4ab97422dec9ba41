/*
 * Finds, mounts and unmounts network shares, and tests whether a path answers and can be written
 * to. ConnectNetworkPath works out the share with ShareOf, mounts it only when it is an address
 * not yet mounted, and may then ask for a logon. Mounts made there are noted in a list, which
 * CancelNetConnection and CancelNetConnections work off. The current share, its user, the error
 * text and that list are shared under one mutex, which is released before any mount, probe or
 * prompt, since these can take long.
 */
#include "foundation/NetConnections.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/DeadlineCall.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/MountTable.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

QMutex gMutex;
QString gConnectedShare;
// Set only when the share was mounted with the account the caller passed. It stays empty for a
// share found mounted, for a bare user name and for a prompted logon, and CancelNetConnection then
// unmounts nothing.
QString gConnectedUser;
// Every share this program mounted and has not unmounted yet, the oldest first.
QVector<TNetDisconnection> gMounted;
QString gErrorText;
TNetLogonPrompt* gPrompt = nullptr;
// Milliseconds. Atomic because it is read without the mutex.
std::atomic<int> gTimeout{20000};
std::function<void(int)> gPause;

// IsAddress tells whether the share could be mounted here at all; First is the error of the first
// look at it.
struct TShare {
  QString Remote;      // the remote name
  bool IsAddress = false;
  int First = 0;       // 0: mounted and answering
  QString Problem;     // why First is not 0
};

// The three values change under one lock, so CancelNetConnection takes a share and a user that
// belong together.
void SetState(const QString& share, const QString& user, const QString& error)
{
  QMutexLocker lock(&gMutex);
  gConnectedShare = share;
  gConnectedUser = user;
  gErrorText = error;
}

QString ErrorTextOf(const QString& remote, int code, const QString& problem)
{
  return SafeFormat(_("%s: %s"), {remote, problem.isEmpty() ? SystemErrorText(code) : problem});
}

void Pause(int ms)
{
  std::function<void(int)> pause;
  {
    // The function is copied and called after the lock is released, so other threads are not held
    // up by the wait.
    QMutexLocker lock(&gMutex);
    pause = gPause;
  }
  if (pause)
    pause(ms);
  else
    QThread::msleep(static_cast<unsigned long>(ms));
}

// The address's local folder, or the error of finding it.
int LocalOfAddress(const QString& address, QString* local)
{
  const QString remote = ExtractFileDrive(address);
  QString root;
  const int code = NetMounter().LocalPath(remote, NetTimeout(), &root);
  if (code != SysErr::Success)
    return code;
  QString rest = address.mid(remote.size());
  while (rest.startsWith(PathDelim))
    rest.remove(0, 1);
  *local = JoinPath(root, rest);
  return SysErr::Success;
}

// The local folder of a path or address, or the error of finding it.
int LocalFolderOf(const QString& path, QString* local)
{
  if (IsUrlPath(path))
    return LocalOfAddress(path, local);
  // A relative path is refused rather than taken from the current folder.
  if (!path.startsWith(PathDelim))
    return SysErr::InvalidName;
  *local = path;
  return SysErr::Success;
}

TShare ShareOf(const QString& path)
{
  TShare s;
  if (IsUrlPath(path)) {
    s.IsAddress = true;
    s.Remote = ExtractFileDrive(path);
    QString local;
    // An address that is not mounted keeps NotConnected in First, the one code on which the
    // callers go on to mount it.
    s.First = NetMounter().LocalPath(s.Remote, NetTimeout(), &local);
    if (s.First == SysErr::Success)
      s.First = ProbeFolder(local, NetTimeout());
    return s;
  }
  if (!path.startsWith(PathDelim)) {
    s.Remote = path;
    s.First = SysErr::InvalidName;
    s.Problem = _("The path names no share (an absolute folder or an address such as smb://server/share is needed)");
    return s;
  }
  // A mount of the system: used as it is, and only probed.
  const TMountEntry mount = MountOf(QDir::cleanPath(path));
  // A folder on a local file system is accepted too, with its mount point as the share. The mount
  // point is probed, not the folder, so a missing folder below it is not noticed here.
  s.Remote = IsNetworkFsType(mount.FsType) ? mount.Source : mount.MountPoint;
  s.First = ProbeFolder(mount.MountPoint, NetTimeout());
  if (s.First == SysErr::Timeout)
    s.Problem = SafeFormat(_("The mount %s does not answer (the server may be gone)"), {mount.MountPoint});
  return s;
}

// Answers for the mount's questions; "DOMAIN\user" is split.
TMountCredentials CredentialsOf(const QString& userName, const QString& password, bool hasPassword)
{
  TMountCredentials c;
  const qsizetype slash = userName.lastIndexOf(u'\\');
  c.User = slash < 0 ? userName : userName.mid(slash + 1);
  c.Domain = slash < 0 ? QString() : userName.left(slash);
  c.Password = password;
  // Tells a password that is empty from one that was not given.
  c.HasPassword = hasPassword;
  return c;
}

// Up to three attempts, one second apart, while the connection drops (64).
TNetResult MountWithRetries(const QString& remote, const TMountCredentials& credentials)
{
  TNetResult r;
  // Any code other than NetNameDeleted, success included, ends the loop. At worst three mounts and
  // two pauses are made, and the last result is returned.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0)
      Pause(1000);
    r = NetMounter().Mount(remote, credentials, NetTimeout());
    if (r.Code != SysErr::NetNameDeleted)
      break;
  }
  return r;
}

// Asks and mounts until a logon works, the user gives up or the mount fails for a reason other
// than the logon. Each question shows the problem of the attempt before it. user holds the last
// name tried, even when that failed.
TNetResult PromptForLogon(const QString& remote, TNetResult last, QString& user)
{
  for (;;) {
    TNetLogonPrompt* prompt;
    {
      // Read again in each round, so a prompt taken away meanwhile ends the loop as an unattended
      // run.
      QMutexLocker lock(&gMutex);
      prompt = gPrompt;
    }
    const QString problem = last.Message.isEmpty() ? SystemErrorText(last.Code) : last.Message;
    TUserAccount account;
    if (!prompt)
      return {SysErr::Cancelled, SafeFormat(_("%s (no one to ask for a logon in an unattended run)"), {problem})};
    // The empty message makes ErrorTextOf use the system's text for the code.
    if (!prompt->AskLogon(remote, problem, account))
      return {SysErr::Cancelled, {}};
    user = account.Username;
    last = NetMounter().Mount(remote, CredentialsOf(account.Username, account.Password, true), NetTimeout());
    // Only a refused logon can be mended by asking again.
    if (last.Code != SysErr::LogonFailure && last.Code != SysErr::AccessDenied)
      return last;
  }
}

bool WriteTestFile(const QString& dir)
{
  // Runs started together test the same new folder: one may remove the
  // folder it made while another writes its test file there, so a test
  // whose folder vanished under it is made again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    TStatInfo info;
    const bool existed = StatPath(dir, true, &info) == SysErr::Success;
    // The levels the test makes go again with it: the run makes its
    // folders itself, with the modes they are to have.
    QStringList made;
    if (!existed) {
      // Collects the missing levels from the deepest up. If only /mnt/a exists, /mnt/a/b/c yields
      // c and then b, the order in which they can be removed again. The root is its own parent and
      // ends the walk.
      for (QString level = QDir::cleanPath(dir); StatPath(level, true, &info) != SysErr::Success;) {
        made << level;
        const QString parent = ExtractFileDir(level);
        if (parent == level || parent.isEmpty())
          break;
        level = parent;
      }
      if (MakeDirs(dir) != SysErr::Success)
        return false;
    }
    QString name;
    const TFileHandle test(CreateUniqueFile(dir, QStringLiteral("test"), 0600, &name));
    // The file has to go before the folders, because a folder that still holds it cannot be
    // removed. Linux allows this while the handle is open.
    if (test.IsOpen())
      RemoveFile(name);
    // If one level cannot be removed, the levels above still hold it, so the loop stops there.
    for (const QString& level : made)
      if (RemoveDir(level) != SysErr::Success)
        break;
    if (test.IsOpen())
      return true;
    // A failure is final only if the folder was there before the test and still is; otherwise it
    // may have vanished meanwhile and the test runs again.
    if (existed && StatPath(dir, true, &info) == SysErr::Success)
      return false;
  }
  return false;
}

void RegisterCloseAtExit()
{
  static std::once_flag once;
  // Qt runs the routine when the application object is destroyed; call_once keeps it from being
  // registered for each mount.
  std::call_once(once, [] { qAddPostRoutine([] { CloseNetConnection(); }); });
}

// A share this program mounted, with the user it was mounted as: it is
// unmounted when the run or the program ends, whatever the next
// connection does.
void NoteMounted(const QString& remote, const QString& user)
{
  {
    QMutexLocker lock(&gMutex);
    // A share is listed once, with the user first noted, so it is unmounted once.
    for (const TNetDisconnection& m : gMounted)
      if (m.Share == remote)
        return;
    gMounted.append({remote, user, 0});
  }
  RegisterCloseAtExit();
}

}  // namespace

TUserAccount MakeUserAccount(const QString& userName, const QString& password)
{
  return {userName, password};
}

// Only the pointer is kept: the prompt must stay alive as long as a connection may still ask it.
void SetNetLogonPrompt(TNetLogonPrompt* prompt)
{
  QMutexLocker lock(&gMutex);
  gPrompt = prompt;
}

TNetLogonPrompt* NetLogonPrompt()
{
  QMutexLocker lock(&gMutex);
  return gPrompt;
}

int ConnectNetworkPath(const QString& path, const QString& userName, const TUserAccount& account,
                       bool noWriteTest, bool prompt)
{
  // The former connection is forgotten first, so a failure does not leave its share as the current
  // one. Its entry in gMounted remains.
  SetState({}, {}, {});
  const TShare share = ShareOf(path);
  if (share.First == SysErr::Success) {
    // Without a user, CancelNetConnection leaves this share mounted.
    SetState(share.Remote, {}, {});
    return SysErr::Success;
  }
  // Only an address that is not mounted can be mounted here; a mount of the
  // system that fails to answer is reported as it is.
  if (!share.IsAddress || share.First != SysErr::NotConnected) {
    SetState({}, {}, ErrorTextOf(share.Remote, share.First, share.Problem));
    return share.First;
  }

  TNetResult r;
  if (!account.Username.isEmpty()) {
    r = MountWithRetries(share.Remote, CredentialsOf(account.Username, account.Password, true));
    if (r.Code == SysErr::Success) {
      SetState(share.Remote, account.Username, {});
      NoteMounted(share.Remote, account.Username);
      return SysErr::Success;
    }
  } else if (userName.isEmpty()) {
    // No mount is tried. The code is that of a refused logon, so the prompt below can still ask
    // for an account.
    r = {SysErr::LogonFailure, _("no account to connect with")};
  } else {
    r = MountWithRetries(share.Remote, CredentialsOf(userName, {}, false));
  }
  if (r.Code == SysErr::Success) {
    SetState(share.Remote, {}, {});
    NoteMounted(share.Remote, userName);
    return SysErr::Success;
  }
  // Another logon cannot help when the server or share is not found.
  if (r.Code == SysErr::BadNetPath || !prompt) {
    SetState({}, {}, ErrorTextOf(share.Remote, r.Code, r.Message));
    return r.Code;
  }

  QString promptedUser;
  r = PromptForLogon(share.Remote, r, promptedUser);
  if (r.Code != SysErr::Success) {
    SetState({}, {}, ErrorTextOf(share.Remote, r.Code, r.Message));
    return r.Code;
  }
  SetState(share.Remote, {}, {});
  // Noted before the write test, so a share that refuses writes is still unmounted at the end.
  NoteMounted(share.Remote, promptedUser);
  QString local;
  // Only a share mounted through the prompt is tested. When the test fails the share stays mounted
  // and current, with the error text set.
  if (!noWriteTest && (LocalOfAddress(share.Remote, &local) != SysErr::Success || !TestWriteAccess(local))) {
    SetState(share.Remote, {}, ErrorTextOf(share.Remote, SysErr::AccessDenied, _("no new file can be made in the share")));
    return SysErr::AccessDenied;
  }
  return SysErr::Success;
}

QString GetNetErrorText()
{
  QMutexLocker lock(&gMutex);
  return gErrorText;
}

int AddNetConnection(const QString& path)
{
  const TShare share = ShareOf(path);
  if (!share.IsAddress || share.First != SysErr::NotConnected)
    return share.First;
  // Mounts without credentials and notes nothing, so the cancel functions here do not unmount this
  // share.
  return NetMounter().Mount(share.Remote, CredentialsOf({}, {}, false), NetTimeout()).Code;
}

bool ReconnectNetPath(const QString& path)
{
  return AddNetConnection(path) == SysErr::Success;
}

bool IsPathReachable(const QString& path)
{
  QString local;
  // Probes the folder itself and mounts nothing; an address that is not mounted counts as
  // unreachable.
  return LocalFolderOf(path, &local) == SysErr::Success && ProbeFolder(local, NetTimeout()) == SysErr::Success;
}

bool TestWriteAccess(const QString& dir)
{
  QString local;
  if (LocalFolderOf(dir, &local) != SysErr::Success)
    return false;
  // Shared with the worker, which may still be running when the deadline has passed and this call
  // has returned; a local variable would be gone by then.
  auto ok = std::make_shared<std::atomic<bool>>(false);
  const QString key = QStringLiteral("write:") + MountOf(QDir::cleanPath(local)).MountPoint;
  return RunWithDeadline(key, NetTimeout(), [ok, local] { *ok = WriteTestFile(local); }) && *ok;
}

QString GetConnectedShare()
{
  QMutexLocker lock(&gMutex);
  return gConnectedShare;
}

// When no user is recorded, userName is emptied and the result is false.
bool GetConnectedUser(QString& userName)
{
  QMutexLocker lock(&gMutex);
  userName = gConnectedUser;
  return !userName.isEmpty();
}

int CancelNetConnection(QString& share, QString& userName)
{
  bool mounted = false;
  {
    QMutexLocker lock(&gMutex);
    share = gConnectedShare;
    userName = gConnectedUser;
    gConnectedShare.clear();
    gConnectedUser.clear();
    // The entry leaves the list before the unmount, so no other thread unmounts the same share. It
    // does not come back if the unmount fails.
    if (!userName.isEmpty())
      for (qsizetype i = 0; i < gMounted.size(); ++i)
        if (gMounted[i].Share == share) {
          gMounted.remove(i);
          mounted = true;
          break;
        }
  }
  if (share.isEmpty() || userName.isEmpty())
    return -1;
  // A share that was mounted before this program came is not its to unmount.
  if (!mounted)
    return -1;
  return NetMounter().Unmount(share, NetTimeout()).Code;
}

QVector<TNetDisconnection> CancelNetConnections()
{
  QVector<TNetDisconnection> mounted;
  {
    QMutexLocker lock(&gMutex);
    // Taking the whole list under the lock gives each share to one caller; a second call finds it
    // empty.
    mounted.swap(gMounted);
    gConnectedShare.clear();
    gConnectedUser.clear();
  }
  // The newest mount is undone first.
  std::reverse(mounted.begin(), mounted.end());
  for (TNetDisconnection& m : mounted)
    m.Code = NetMounter().Unmount(m.Share, NetTimeout()).Code;
  return mounted;
}

// -1 when there was nothing to unmount, else the first error, or 0 if there was none: the codes 0,
// 5, 0 give 5. All shares have been tried before the codes are read.
int CloseNetConnection()
{
  int code = -1;
  for (const TNetDisconnection& m : CancelNetConnections())
    if (code <= 0)
      code = m.Code;
  return code;
}

int NetTimeout()
{
  return gTimeout;
}

void SetNetTimeout(int ms)
{
  // Zero or a negative time becomes 1 ms.
  gTimeout = qMax(1, ms);
}

void SetNetPauseForTesting(std::function<void(int ms)> pause)
{
  QMutexLocker lock(&gMutex);
  // An empty function brings back the real sleep.
  gPause = std::move(pause);
}

TNetGetVolThread::TNetGetVolThread(const QString& netPath, std::function<void()> onTerminate)
    : FPath(netPath)
{
  if (onTerminate) {
    QObject* context = QCoreApplication::instance();
    // With an application object as context, the callback runs on that object's thread, which must
    // process events. The connection is made before start, so the end of a quick run is not
    // missed.
    connect(this, &QThread::finished, context ? context : this, std::move(onTerminate));
  }
  start();
}

// Blocks the caller until run has ended, because run uses the fields of this object.
TNetGetVolThread::~TNetGetVolThread()
{
  // run() ends within the probe's deadline.
  wait();
}

void TNetGetVolThread::run()
{
  msleep(200);
  QString local;
  qint64 free = 0;
  qint64 total = 0;
  if (LocalFolderOf(FPath, &local) == SysErr::Success &&
      ProbeFolder(AddPathDelimiter(local), NetTimeout(), &free, &total) == SysErr::Success) {
    // The fields are written only on success, so the sizes mean something only when FSuccess is
    // true after the thread has finished.
    FFree = free;
    FTotal = total;
    FSuccess = true;
  }
}
