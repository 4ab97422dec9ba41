#pragma once
// One backup run per destination at a time. A run holds an exclusive flock
// on the lock file of its destination for as long as it writes there: a
// file in the settings folder named after a digest of the destination
// ("Tarnwick-<16 hex digits>.lock") that holds the task of its holder. The
// lock belongs to the open file, so it ends with its holder however that
// ends, and a file whose holder is gone is simply taken again. Runs with
// another settings folder (another user, "/ini:") do not see the lock.
//
// The lock files this process holds ("Tarnwick.lock" of InitProg.h among
// them) are the suite's own: a run never backs them up (IsOwnLockFile).
// Main thread only.

#include "platform/FileHandle.h"

#include <QString>

struct TStatInfo;

class TDestinationLock {
public:
  enum class TState { Taken, Busy, Failed };

  TDestinationLock() = default;
  ~TDestinationLock() { Release(); }
  TDestinationLock(const TDestinationLock&) = delete;
  TDestinationLock& operator=(const TDestinationLock&) = delete;

  // Takes the lock of destination (a local folder with its links resolved,
  // or an FTP address) in folder dir without waiting, for task. Busy:
  // another run holds it, whose task is in *holder. Failed: the lock file
  // cannot be made or locked, the suite error in *error.
  TState TryTake(const QString& dir, const QString& destination, const QString& task, QString* holder, int* error);
  void Release();
  bool Held() const { return FFile.IsOpen(); }

private:
  TFileHandle FFile;
};

// The lock file of a destination in folder dir.
QString DestinationLockPath(const QString& dir, const QString& destination);

// Lock files this process holds are listed by their file identity.
void AddOwnLockFile(int fd);
void RemoveOwnLockFile(int fd);
bool IsOwnLockFile(const TStatInfo& st);
