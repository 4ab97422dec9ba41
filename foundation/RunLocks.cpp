/*
 * Keeps two runs from writing to one destination by an flock on a file named after it, and lists
 * the lock files this process holds. TryTake opens and locks the file, writes the task into it and
 * lists its identity; Release undoes the listing and closes the file, which ends the lock.
 */
#include "foundation/RunLocks.h"

#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QCryptographicHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<dev_t, ino_t>>& OwnLocks()
{
  static std::vector<std::pair<dev_t, ino_t>> locks;
  return locks;
}

std::pair<dev_t, ino_t> IdentityOf(int fd)
{
  TStatInfo st;
  // Stands for a file whose identity cannot be read.
  if (StatHandle(fd, &st) != SysErr::Success)
    return {0, 0};
  return {st.Device, st.Inode};
}

}  // namespace

QString DestinationLockPath(const QString& dir, const QString& destination)
{
  // The exact text counts: "/a" and "/a/" give different lock files.
  const QByteArray digest = QCryptographicHash::hash(destination.toUtf8(), QCryptographicHash::Sha1).toHex();
  return AddPathDelimiter(dir) + QStringLiteral("Tarnwick-") + QString::fromLatin1(digest.left(16)) +
         QStringLiteral(".lock");
}

TDestinationLock::TState TDestinationLock::TryTake(const QString& dir, const QString& destination,
                                                   const QString& task, QString* holder, int* error)
{
  // An object holds one lock at most; the earlier one is gone even if this attempt fails.
  Release();
  const QString path = DestinationLockPath(dir, destination);
  TFileHandle file(OpenPath(path, TOpenMode::OpenOrCreateNoFollow, 0600, error));
  if (!file.IsOpen())
    return TState::Failed;
  const int code = TryFlockHandle(file.Get());
  if (code == SysErr::SharingViolation) {
    QByteArray text;
    // May be empty: the holder writes its task only after it has the lock.
    ReadToEnd(file.Get(), &text);
    *holder = QString::fromUtf8(text);
    return TState::Busy;
  }
  if (code != SysErr::Success) {
    *error = code;
    return TState::Failed;
  }
  // The holder's task, for the message of a run that has to wait.
  TruncateHandle(file.Get(), 0);
  WriteFull(file.Get(), task.toUtf8());
  // The lock must outlive this call, so the open file moves into the member.
  FFile = std::move(file);
  AddOwnLockFile(FFile.Get());
  return TState::Taken;
}

void TDestinationLock::Release()
{
  if (!FFile.IsOpen())
    return;
  // The file stays: removing it could let two runs lock two files of one name.
  RemoveOwnLockFile(FFile.Get());
  FFile.Close();
}

void AddOwnLockFile(int fd)
{
  OwnLocks().push_back(IdentityOf(fd));
}

void RemoveOwnLockFile(int fd)
{
  // Needs fd still open, as the identity is read from it. One entry goes per call.
  auto& locks = OwnLocks();
  const auto it = std::find(locks.begin(), locks.end(), IdentityOf(fd));
  if (it != locks.end())
    locks.erase(it);
}

bool IsOwnLockFile(const TStatInfo& st)
{
  const auto& locks = OwnLocks();
  return std::find(locks.begin(), locks.end(), std::make_pair(st.Device, st.Inode)) != locks.end();
}
