#include "foundation/SafeFile.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <unistd.h>

namespace {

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

}  // namespace

int CreateUniqueFile(const QString& dir, const QString& stem, unsigned mode, QString* path)
{
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString suffix;
    for (int i = 0; i < 8; ++i)
      suffix += QChar::fromLatin1(kChars[QRandomGenerator::system()->bounded(62)]);
    const QString name = dir + "/." + stem + "." + suffix + ".tmp";
    int code = SysErr::Success;
    const int fd = OpenPath(name, TOpenMode::CreateNew, mode, &code);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    if (code != SysErr::AlreadyExists)
      return -1;  // errno as the opening left it
  }
  errno = EEXIST;
  return -1;
}

TSafeFile::TSafeFile(const QString& target, unsigned newFileMode) : FTarget(ResolveLinks(target))
{
  const QFileInfo fi(FTarget);
  TStatInfo old;
  const bool exists = StatPath(FTarget, true, &old) == SysErr::Success;
  const unsigned mode = exists ? (old.Mode & 07777) : newFileMode;
  FFile = TFileHandle(CreateUniqueFile(fi.absolutePath(), fi.fileName(), mode, &FTempPath));
  if (!FFile.IsOpen()) {
    const int code = LastSysError();
    throw EFCreateError(SafeFormat(_("Cannot create file \"%s\". %s"), {FTarget, SystemErrorText(code)}), code);
  }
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
    ThrowWrite(FTarget, code);
}

void TSafeFile::Commit()
{
  Q_ASSERT(FFile.IsOpen());
  // A failed step removes the temporary file; the target stays as it was.
  int code = SyncHandleAndMetadata(FFile.Get());
  if (code == SysErr::Success)
    code = FFile.Close();
  if (code == SysErr::Success)
    code = RenamePath(FTempPath, FTarget);
  if (code != SysErr::Success) {
    Discard();
    ThrowWrite(FTarget, code);
  }
  FTempPath.clear();
  SyncDir(QFileInfo(FTarget).absolutePath());
}

void TSafeFile::Discard()
{
  FFile.Close();
  if (!FTempPath.isEmpty()) {
    RemoveFile(FTempPath);
    FTempPath.clear();
  }
}

int ReadWholeFile(const QString& path, QByteArray* data)
{
  data->clear();
  int code = SysErr::Success;
  const TFileHandle file(OpenPath(path, TOpenMode::Read, 0, &code));
  return file.IsOpen() ? ReadToEnd(file.Get(), data) : code;
}
