#include "foundation/SafeFile.h"

#include "foundation/DurableBatch.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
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

}  // namespace

int CreateUniqueFile(const QString& dir, const QString& stem, unsigned mode, QString* path)
{
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // One call to the system's source per name: 8 of its 62 letters.
    quint64 bits = QRandomGenerator::system()->generate64();
    QString suffix;
    for (int i = 0; i < 8; ++i, bits /= 62)
      suffix += QChar::fromLatin1(kChars[bits % 62]);
    const QString name = dir + "/." + stem + "." + suffix + ".tmp";
    const int fd = ::open(Native(name).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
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
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0)
    fail();
  if (::rename(Native(FTempPath).constData(), Native(FTarget).constData()) != 0)
    fail();
  FTempPath.clear();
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
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (!FTempPath.isEmpty()) {
    ::unlink(Native(FTempPath).constData());
    FTempPath.clear();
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
