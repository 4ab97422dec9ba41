#pragma once
// Atomic replacement of files: the suite's temporary files, the pending
// file that every replacement is made of, the safe file of settings and
// task files, and the removal of what killed runs left behind.

#include "platform/FileHandle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class TDirScan;
class TDurableBatch;

// The suite's temporary files have the one form of foundation/TempNames.h.
// Their writer holds an exclusive lock (flock) on the file from its
// creation until it is renamed into place or removed, and keeps the
// descriptor open that long; a temporary file nobody holds locked is the
// leftover of a killed run.

// What a new temporary file got when it was made: its device, owner,
// group and permission bits (Known false where they could not be read).
struct TCreatedFile {
  bool Known = false;
  dev_t Device = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
  mode_t Mode = 0;
};

// A new temporary file in folder dir for the final name finalName, made
// with O_EXCL and the given mode, opened for reading and writing and
// already locked; returns the descriptor (or -1 with errno set) and the
// name in path, and what it got in created when given.
int CreateUniqueFile(const QString& dir, const QString& finalName, unsigned mode, QString* path,
                     TCreatedFile* created = nullptr);
// Links the unnamed file open at fd (TPendingFile::CreateUnnamedHeld) under
// a new temporary name beside finalName, marked as in use through fd; 0 and
// the name in path, or the error.
int LinkUnderTempName(int fd, const QString& finalName, QString* path);
// Gives the unnamed file open at fd its final name target by a link. Where
// a file came to that name meanwhile and replace, it is linked under a
// temporary name (in tempPath) that is renamed over it; a failed rename
// leaves that name. 0 or the error.
int LinkInPlace(int fd, const QString& target, bool replace, QString* tempPath);
// A file without a name in folder dir, for reading and writing, gone with
// its last descriptor; where the file system has no unnamed files, a
// temporary file that is removed at once. -1 with the suite error in *error.
int CreateStagingFile(const QString& dir, unsigned mode, int* error);
// Keeps a temporary file marked as in use after its writer closed it (for
// finishing steps, or a segment that waits for the others): a descriptor of
// its own on the same open file holds the lock until Release() or the end
// of the object.
class TTempFileLock {
public:
  TTempFileLock() = default;
  // Shares the lock of the open temporary file fd, which stays the caller's.
  explicit TTempFileLock(int fd) : FLock(DuplicateHandle(fd)) {}

  void Release() noexcept { FLock.Close(); }
  bool Holds() const { return FLock.IsOpen(); }
  int Handle() const { return FLock.Get(); }
  // The descriptor, which the caller now owns; the lock is empty.
  int Take() { return FLock.Release(); }

private:
  TFileHandle FLock;
};

// The one mechanism of atomic replacement, under TSafeFile, the copy
// destination (TWriteFileStream) and the archive file (TZipStream): a new
// temporary file beside a final name, marked as in use from its creation,
// that takes the final name only by PutInPlace and is removed otherwise
// (Discard, or the end of the object). The descriptor Create returns is the
// caller's, who writes, flushes and closes it; the mark holds after it is
// closed. With CreateHeld the mark rests on that descriptor alone (no
// second one per file): the caller calls HoldMark before closing it while
// the file is pending. Returns suite error numbers; one thread at a time.
class TPendingFile {
public:
  TPendingFile() = default;
  ~TPendingFile() { Discard(); }
  TPendingFile(TPendingFile&& other) noexcept;
  TPendingFile& operator=(TPendingFile&& other) noexcept;
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // Creates the temporary file for target with mode (less the umask), open
  // for reading and writing: its descriptor, or -1 with the suite error
  // number in *error. A long name is shortened in the temporary form only.
  int Create(const QString& target, unsigned mode, int* error);
  // Create without a descriptor of its own for the mark (see above).
  int CreateHeld(const QString& target, unsigned mode, int* error);
  // CreateHeld for a target that the caller knows nothing carries yet (a
  // folder it made or listed): a file without a name where the file system
  // has them, which takes the target's name by a link (PutInPlace, the
  // batch) instead of a rename. No temporary name is made, and a killed run
  // leaves nothing behind. Its descriptors keep it; the mark of HoldMark is
  // one of them.
  int CreateUnnamedHeld(const QString& target, unsigned mode, int* error);
  // The mark from now on on a descriptor of its own, taken from fd (the
  // open temporary file), so that the caller may close fd.
  void HoldMark(int fd);
  // Renames the temporary file over the target (replace), or to it only
  // while no file has that name, then flushes the folder. The data must be
  // on the device already. A failed rename leaves the file pending. An
  // unnamed file is linked to the target, through a temporary name when it
  // replaces one.
  int PutInPlace(bool replace);
  // Hands the temporary file and its descriptor fd (open, or -1) to batch,
  // which flushes and renames it (DurableBatch.h).
  void HandTo(TDurableBatch& batch, int fd, bool replace);
  // Lets go of the temporary file without a rename and returns its name;
  // keepInUse, when given, keeps it marked as in use.
  QString Keep(TTempFileLock* keepInUse);
  // An unnamed file gets a temporary name (for code that works by name);
  // 0 or the error. A named one is left as it is.
  int GiveName();
  // Removes the temporary file; the final name stays as it was.
  void Discard() noexcept;

  bool IsPending() const { return !FTempPath.isEmpty() || FUnnamed; }
  bool IsUnnamed() const { return FUnnamed; }
  // The descriptor of the mark (HoldMark), -1 without one.
  int MarkHandle() const { return FLock.Handle(); }
  const QString& Target() const { return FTarget; }
  // Another final name in the same folder, for PutInPlace.
  void SetTarget(const QString& target) { FTarget = target; }
  const QString& TempPath() const { return FTempPath; }
  // What the temporary file got when it was made.
  const TCreatedFile& Created() const { return FCreated; }

private:
  int CreateFile(const QString& target, unsigned mode, int* error, bool ownLock);
  // Links the unnamed file open at fd under a new temporary name.
  int LinkTempName(int fd);

  QString FTarget;
  QString FTempPath;
  bool FUnnamed = false;  // no name yet: FLock (once held) keeps it
  TTempFileLock FLock;
  TCreatedFile FCreated;
};

// Atomic replacement of a file.
//
// The data goes to a new temporary file in the target's folder; Commit()
// flushes it to disk and renames it over the target. Without Commit() (an
// error, a cancel, an exception) the destructor removes the temporary file.
// The target therefore holds either its old or its new complete contents,
// and a partial file never carries the target's name. An existing target's
// mode is kept; a new target gets newFileMode less the umask. A target that
// is a symbolic link is replaced through the link.
//
// One thread uses an object at a time. Errors raise EFCreateError (the
// temporary file cannot be made) or EWriteError (writing, flushing or the
// rename failed), with the suite error number as ErrorCode.
class TSafeFile {
public:
  explicit TSafeFile(const QString& target, unsigned newFileMode = 0666);
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // Writes all bytes or raises (a device that takes no more is DiskFull).
  void Write(const char* data, qint64 count);
  void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
  // Flushes, closes and renames over the target.
  void Commit();
  // Hands the complete file to batch, which flushes and renames it with
  // others (DurableBatch.h); the object lets go of it.
  void CommitTo(TDurableBatch& batch);
  // Removes the temporary file now; the target stays as it was.
  void Discard();

  int Handle() const { return FFile.Get(); }
  const QString& Target() const { return FPending.Target(); }
  const QString& TempPath() const { return FPending.TempPath(); }

private:
  TPendingFile FPending;  // for the final name, a link resolved
  TFileHandle FFile;
};

// Removes the suite's temporary files in dir (not below it) that no running
// process holds locked: what killed runs left behind. A run calls it for
// each folder it writes. Returns the names removed; a file that cannot be
// checked or removed stays, and dir itself is never an error.
QStringList RemoveLeftoverTempFiles(const QString& dir);
// The same through scan, the open listing of dir, which is rewound after.
QStringList RemoveLeftoverTempFiles(TDirScan& scan, const QString& dir);

// Reads a whole file; returns 0 or the suite error number (FileNotFound for a
// missing file), with data empty on failure.
int ReadWholeFile(const QString& path, QByteArray* data);
