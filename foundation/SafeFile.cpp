#include "foundation/SafeFile.h"

#include "foundation/DurableBatch.h"

#include "foundation/Exceptions.h"
#include "foundation/TempNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/NativeNames.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
  return NativePath(path);
}

[[noreturn]] void ThrowWrite(const QString& target, int code)
{
  throw EWriteError(SafeFormat(_("Error writing to \"%s\""), {target}), code);
}

QString ResolveLinks(const QString& path)
{
  const QFileInfo fi(path);
  if (!fi.isSymLink())
    return path;
  const QString target = fi.symLinkTarget();
  return target.isEmpty() ? path : target;
}

// flock: the lock belongs to the open file, so it holds as long as any
// descriptor of it (a dup included) stays open, and ends with the process.
bool LockTempFile(int fd, bool tryOnly)
{
  int rc;
  do
    rc = ::flock(fd, LOCK_EX | (tryOnly ? LOCK_NB : 0));
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Removes path when it is a regular file that no one holds locked. The lock
// is held while the name is checked and removed, so a writer that is just
// creating the file notices (its file has no name left) and takes another.
bool RemoveIfUnlocked(const QString& path)
{
  const QByteArray native = Native(path);
  // Opened for writing where it may be: locks over NFS need it.
  TFileHandle file;
  for (const int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
    file = TFileHandle(::open(native.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.IsOpen() || errno != EACCES)
      break;
  }
  if (!file.IsOpen())
    return false;
  struct stat held {};
  struct stat named {};
  return LockTempFile(file.Get(), true) && ::fstat(file.Get(), &held) == 0 && S_ISREG(held.st_mode) &&
         ::lstat(native.constData(), &named) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino && ::unlink(native.constData()) == 0;
}

// What a file got when it was made, from its stat.
TCreatedFile CreatedFrom(const struct stat& st)
{
  return TCreatedFile{true, st.st_dev, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// Marks the temporary file just named, open at fd, as in use; created,
// when given, gets what the file got. Where the file system has no locks,
// cleaners cannot lock it either and leave it alone. A cleaner that came
// between the naming and the lock saw no lock and removed the name: false,
// and the caller takes another.
bool MarkNewTempFile(int fd, TCreatedFile* created)
{
  LockTempFile(fd, false);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && st.st_nlink == 0)
    return false;
  if (created)
    *created = known ? CreatedFrom(st) : TCreatedFile{};
  return true;
}

}  // namespace

int CreateUniqueFile(const QString& dir, const QString& finalName, unsigned mode, QString* path,
                     TCreatedFile* created)
{
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = dir + u'/' + MakeTempFileName(finalName);
    TFileHandle file(::open(Native(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.IsOpen()) {
      if (errno != EEXIST)
        return -1;
      continue;
    }
    if (!MarkNewTempFile(file.Get(), created))
      continue;
    *path = name;
    return file.Release();
  }
  errno = EEXIST;
  return -1;
}

int LinkUnderTempName(int fd, const QString& finalName, QString* path)
{
  const QString dir = QFileInfo(finalName).absolutePath();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = dir + u'/' + MakeTempFileName(finalName);
    const int code = LinkUnnamedFile(fd, name);
    if (code == SysErr::AlreadyExists)
      continue;
    if (code != SysErr::Success)
      return code;
    // A cleaner that came before the mark took the name, not the data.
    if (!MarkNewTempFile(fd, nullptr))
      continue;
    *path = name;
    return SysErr::Success;
  }
  return SysErr::AlreadyExists;
}

int LinkInPlace(int fd, const QString& target, bool replace, QString* tempPath)
{
  const int linked = LinkUnnamedFile(fd, target);
  // A file came meanwhile: replaced as a named one would replace it.
  if (linked != SysErr::AlreadyExists || !replace)
    return linked;
  if (const int code = LinkUnderTempName(fd, target, tempPath); code != SysErr::Success)
    return code;
  const int code = RenamePath(*tempPath, target);
  if (code == SysErr::Success)
    tempPath->clear();
  return code;
}

int CreateStagingFile(const QString& dir, unsigned mode, int* error)
{
  int fd = CreateUnnamedFile(dir, mode_t(mode), error);
  if (fd >= 0 || *error != SysErr::NotSupported)
    return fd;
  QString path;
  fd = CreateUniqueFile(dir, QStringLiteral("staging"), mode, &path);
  if (fd < 0) {
    *error = LastSysError();
    return -1;
  }
  ::unlink(Native(path).constData());
  *error = SysErr::Success;
  return fd;
}

TPendingFile::TPendingFile(TPendingFile&& other) noexcept
    : FTarget(std::move(other.FTarget)), FTempPath(std::move(other.FTempPath)), FUnnamed(other.FUnnamed),
      FLock(std::move(other.FLock)), FCreated(other.FCreated)
{
  other.FTempPath.clear();
  other.FUnnamed = false;
}

TPendingFile& TPendingFile::operator=(TPendingFile&& other) noexcept
{
  if (this != &other) {
    Discard();
    FTarget = std::move(other.FTarget);
    FTempPath = std::move(other.FTempPath);
    FUnnamed = other.FUnnamed;
    FLock = std::move(other.FLock);
    FCreated = other.FCreated;
    other.FTempPath.clear();
    other.FUnnamed = false;
  }
  return *this;
}

int TPendingFile::Create(const QString& target, unsigned mode, int* error)
{
  return CreateFile(target, mode, error, true);
}

int TPendingFile::CreateHeld(const QString& target, unsigned mode, int* error)
{
  return CreateFile(target, mode, error, false);
}

int TPendingFile::CreateFile(const QString& target, unsigned mode, int* error, bool ownLock)
{
  Discard();
  FTarget = target;
  const int fd = CreateUniqueFile(QFileInfo(target).absolutePath(), target, mode, &FTempPath, &FCreated);
  if (fd < 0) {
    *error = LastSysError();
    FTempPath.clear();
    return -1;
  }
  // The lock of its own keeps the mark after the caller closes fd.
  if (ownLock)
    FLock = TTempFileLock(fd);
  return fd;
}

int TPendingFile::CreateUnnamedHeld(const QString& target, unsigned mode, int* error)
{
  Discard();
  const int fd = CreateLinkableFile(QFileInfo(target).absolutePath(), mode_t(mode), error);
  if (fd < 0 && *error == SysErr::NotSupported)
    return CreateHeld(target, mode, error);
  if (fd < 0)
    return -1;
  FTarget = target;
  FUnnamed = true;
  struct stat st {};
  FCreated = ::fstat(fd, &st) == 0 ? CreatedFrom(st) : TCreatedFile{};
  return fd;
}

int TPendingFile::LinkTempName(int fd)
{
  const int code = LinkUnderTempName(fd, FTarget, &FTempPath);
  if (code == SysErr::Success)
    FUnnamed = false;
  return code;
}

int TPendingFile::GiveName()
{
  if (!FUnnamed)
    return SysErr::Success;
  return FLock.Holds() ? LinkTempName(FLock.Handle()) : SysErr::InvalidHandle;
}

void TPendingFile::HoldMark(int fd)
{
  if (IsPending() && !FLock.Holds() && fd >= 0)
    FLock = TTempFileLock(fd);
}

int TPendingFile::PutInPlace(bool replace)
{
  if (!IsPending())
    return SysErr::InvalidHandle;
  int code = SysErr::Success;
  if (FUnnamed) {
    if (!FLock.Holds())
      return SysErr::InvalidHandle;
    code = LinkInPlace(FLock.Handle(), FTarget, replace, &FTempPath);
    // A failed rename leaves it pending under the temporary name.
    FUnnamed = code != SysErr::Success && FTempPath.isEmpty();
  } else {
    code = replace ? RenamePath(FTempPath, FTarget) : RenameNoReplace(FTempPath, FTarget);
    if (code == SysErr::Success)
      FTempPath.clear();
  }
  if (code != SysErr::Success)
    return code;
  FLock.Release();
  SyncDir(QFileInfo(FTarget).absolutePath());
  return SysErr::Success;
}

void TPendingFile::HandTo(TDurableBatch& batch, int fd, bool replace)
{
  if (FUnnamed) {
    // The batch keeps the file by its descriptor until it links it.
    batch.AddUnnamed(fd >= 0 ? fd : FLock.Take(), FTarget, replace);
    FUnnamed = false;
    FLock.Release();
    return;
  }
  // The batch's descriptor holds the lock from here.
  batch.Add(fd, FTempPath, FTarget, replace);
  FTempPath.clear();
  FLock.Release();
}

QString TPendingFile::Keep(TTempFileLock* keepInUse)
{
  if (GiveName() != SysErr::Success)
    return QString();
  const QString name = FTempPath;
  FTempPath.clear();
  if (keepInUse)
    *keepInUse = std::move(FLock);
  FLock.Release();
  return name;
}

void TPendingFile::Discard() noexcept
{
  // Removed while the lock still says it is in use.
  if (!FTempPath.isEmpty()) {
    RemoveFile(FTempPath);
    FTempPath.clear();
  }
  // An unnamed file goes with its last descriptor.
  FUnnamed = false;
  FLock.Release();
}

QStringList RemoveLeftoverTempFiles(const QString& dir)
{
  // One pass over the names as the kernel gives them: a run calls this for
  // every folder it writes, and only hidden names can be temporary files.
  TDirScan scan;
  if (scan.Open(dir) != 0)
    return {};
  return RemoveLeftoverTempFiles(scan, dir);
}

QStringList RemoveLeftoverTempFiles(TDirScan& scan, const QString& dir)
{
  QStringList removed;
  QStringList names;
  while (scan.Next()) {
    if (scan.Name()[0] != '.' || (scan.Type() != TEntryType::File && scan.Type() != TEntryType::Unknown))
      continue;
    const QString name = PathFromNative(scan.Name());
    if (IsTempFileName(name))
      names << name;
  }
  scan.Rewind();
  // Removed in name order; RemoveIfUnlocked checks each is a regular file.
  names.sort();
  for (const QString& name : names)
    if (RemoveIfUnlocked(dir + u'/' + name))
      removed << name;
  return removed;
}

TSafeFile::TSafeFile(const QString& target, unsigned newFileMode)
{
  const QString resolved = ResolveLinks(target);
  TStatInfo old;
  const bool exists = StatPath(resolved, true, &old) == SysErr::Success;
  const unsigned mode = exists ? (old.Mode & 07777) : newFileMode;
  int code = SysErr::Success;
  FFile = TFileHandle(FPending.Create(resolved, mode, &code));
  if (!FFile.IsOpen())
    throw EFCreateError(SafeFormat(_("Cannot create file \"%s\". %s"), {resolved, SystemErrorText(code)}), code);
  if (exists) {
    // O_CREAT applied the umask; the old file's mode and owner carry over.
    SetHandleMode(FFile.Get(), old.Mode & 07777);
    if (::geteuid() == 0)
      SetHandleOwner(FFile.Get(), old.Owner, old.Group);
  }
}

TSafeFile::~TSafeFile()
{
  Discard();
}

void TSafeFile::Write(const char* data, qint64 count)
{
  Q_ASSERT(FFile.IsOpen());
  qint64 done = 0;
  if (const int code = WriteFull(FFile.Get(), data, count, &done); code != SysErr::Success)
    ThrowWrite(Target(), code);
}

void TSafeFile::Commit()
{
  Q_ASSERT(FFile.IsOpen());
  // A failed step removes the temporary file; the target stays as it was.
  int code = SyncHandleAndMetadata(FFile.Get());
  if (code == SysErr::Success)
    code = FPending.PutInPlace(true);
  if (code != SysErr::Success) {
    Discard();
    ThrowWrite(Target(), code);
  }
  // fsync has reported every write error already: the file in place is whole.
  FFile.Close();
}

void TSafeFile::CommitTo(TDurableBatch& batch)
{
  Q_ASSERT(FFile.IsOpen());
  // The batch owns the descriptor from here and closes it after the rename.
  FPending.HandTo(batch, FFile.Release(), true);
}

void TSafeFile::Discard()
{
  FPending.Discard();
  FFile.Close();
}

int ReadWholeFile(const QString& path, QByteArray* data)
{
  data->clear();
  int code = SysErr::Success;
  const TFileHandle file(OpenPath(path, TOpenMode::Read, 0, &code));
  return file.IsOpen() ? ReadToEnd(file.Get(), data) : code;
}
