#include "foundation/SafeFile.h"

#include "foundation/DurableBatch.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
  return QFile::encodeName(path);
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

void SyncFolder(const QString& dir)
{
  const int fd = ::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

constexpr int kTempRandomLength = 8;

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
  int fd = -1;
  for (const int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
    fd = ::open(native.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
      break;
  }
  if (fd < 0)
    return false;
  bool removed = false;
  struct stat held {};
  struct stat named {};
  if (LockTempFile(fd, true) && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      ::lstat(native.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    removed = ::unlink(native.constData()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

int CreateUniqueFile(const QString& dir, const QString& stem, unsigned mode, QString* path)
{
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString suffix;
    for (int i = 0; i < kTempRandomLength; ++i)
      suffix += QChar::fromLatin1(kChars[QRandomGenerator::system()->bounded(62)]);
    const QString name = dir + "/." + stem + "." + suffix + ".tmp";
    const int fd = ::open(Native(name).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno != EEXIST)
        return -1;
      continue;
    }
    // Where the file system has no locks, cleaners cannot lock it either
    // and leave it alone.
    LockTempFile(fd, false);
    // A cleaner that came between the open and the lock saw no lock and
    // removed the file: take another name.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    *path = name;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

TTempFileLock::TTempFileLock(int fd) : FFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1)
{
}

TTempFileLock& TTempFileLock::operator=(TTempFileLock&& other) noexcept
{
  if (this != &other) {
    Release();
    FFd = other.FFd;
    other.FFd = -1;
  }
  return *this;
}

void TTempFileLock::Release() noexcept
{
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

bool IsSuiteTempFileName(const QString& name)
{
  static const QRegularExpression re(
      QStringLiteral("^\\..+\\.[A-Za-z0-9]{%1}\\.tmp$").arg(kTempRandomLength));
  return re.match(name).hasMatch();
}

QStringList RemoveLeftoverTempFiles(const QString& dir)
{
  QStringList removed;
  const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : names)
    if (IsSuiteTempFileName(name) && RemoveIfUnlocked(dir + u'/' + name))
      removed << name;
  return removed;
}

TSafeFile::TSafeFile(const QString& target, unsigned newFileMode) : FTarget(ResolveLinks(target))
{
  const QFileInfo fi(FTarget);
  struct stat st {};
  const bool exists = ::stat(Native(FTarget).constData(), &st) == 0;
  const unsigned mode = exists ? (st.st_mode & 07777) : newFileMode;
  FFd = CreateUniqueFile(fi.absolutePath(), fi.fileName(), mode, &FTempPath);
  if (FFd < 0) {
    const int code = LastSysError();
    throw EFCreateError(SafeFormat(_("Cannot create file \"%s\". %s"), {FTarget, SystemErrorText(code)}), code);
  }
  if (exists) {
    // O_CREAT applied the umask; the old file's mode and owner carry over.
    ::fchmod(FFd, st.st_mode & 07777);
    if (::geteuid() == 0)
      (void)::fchown(FFd, st.st_uid, st.st_gid);
  }
}

TSafeFile::~TSafeFile()
{
  Discard();
}

void TSafeFile::Write(const char* data, qint64 count)
{
  Q_ASSERT(FFd >= 0);
  while (count > 0) {
    const ssize_t n = ::write(FFd, data, static_cast<size_t>(qMin<qint64>(count, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ThrowWrite(FTarget, LastSysError());
    }
    if (n == 0)
      ThrowWrite(FTarget, SysErr::DiskFull);
    data += n;
    count -= n;
  }
}

void TSafeFile::Commit()
{
  Q_ASSERT(FFd >= 0);
  // A failed step removes the temporary file; the target stays as it was.
  const auto fail = [this] {
    const int code = LastSysError();
    Discard();
    ThrowWrite(FTarget, code);
  };
  if (::fsync(FFd) != 0)
    fail();
  // Renamed while still open: the lock keeps cleaners off the temporary file.
  if (::rename(Native(FTempPath).constData(), Native(FTarget).constData()) != 0)
    fail();
  FTempPath.clear();
  // fsync has reported every write error already: the file in place is whole.
  ::close(FFd);
  FFd = -1;
  SyncFolder(QFileInfo(FTarget).absolutePath());
}

void TSafeFile::CommitTo(TDurableBatch& batch)
{
  Q_ASSERT(FFd >= 0);
  batch.Add(FFd, FTempPath, FTarget, true);
  FFd = -1;
  FTempPath.clear();
}

void TSafeFile::Discard()
{
  // Removed before it is closed, while the lock still says it is in use.
  if (!FTempPath.isEmpty()) {
    ::unlink(Native(FTempPath).constData());
    FTempPath.clear();
  }
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

int ReadWholeFile(const QString& path, QByteArray* data)
{
  data->clear();
  const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return LastSysError();
  int code = SysErr::Success;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      code = LastSysError();
      data->clear();
      break;
    }
    if (n == 0)
      break;
    data->append(buf, n);
  }
  ::close(fd);
  return code;
}
