#include "programs/quillon/MailMove.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

QByteArray FileHash(const QString& path, bool* ok)
{
  QFile f(path);
  QCryptographicHash h(QCryptographicHash::Sha256);
  *ok = f.open(QIODevice::ReadOnly) && h.addData(&f);
  return h.result();
}

// One file copied, flushed and compared with its source.
bool CopyOneFile(const QString& src, const QString& dst, QString* error)
{
  QFile in(src);
  QFile out(dst);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    *error = SafeFormat(_("Error copying \"%s\""), {src}) + u'\n' + (in.isOpen() ? out : in).errorString();
    return false;
  }
  QCryptographicHash h(QCryptographicHash::Sha256);
  QByteArray buffer;
  while (!in.atEnd()) {
    buffer = in.read(1 << 20);
    if (buffer.isEmpty() && in.error() != QFile::NoError)
      break;
    h.addData(buffer);
    if (out.write(buffer) != buffer.size())
      break;
  }
  const QFileInfo info(src);
  const bool written = in.error() == QFile::NoError && out.error() == QFile::NoError && out.flush() &&
                       ::fdatasync(out.handle()) == 0;
  if (written)
    out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
  out.close();
  if (!written) {
    *error = SafeFormat(_("Error copying \"%s\""), {src}) + u'\n' + out.errorString();
    return false;
  }
  bool ok = false;
  if (FileHash(dst, &ok) != h.result() || !ok) {
    *error = SafeFormat(_("The copy of \"%s\" differs from the original!"), {src});
    return false;
  }
  out.setPermissions(info.permissions());
  return true;
}

void SyncFolder(const QString& dir)
{
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// Removes what the move put below to, keeping to itself.
void RemoveCopy(const QString& to)
{
  QDir dir(to);
  for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    if (e.isDir() && !e.isSymLink())
      QDir(e.absoluteFilePath()).removeRecursively();
    else
      QFile::remove(e.absoluteFilePath());
  }
}

}  // namespace

bool MoveFolderContents(const QString& from, const QString& to, const TMoveHooks& hooks, QString* error)
{
  QString err;
  const QString src = QFileInfo(from).canonicalFilePath();
  const QString dst = QFileInfo(to).absoluteFilePath();
  const auto fail = [&](const QString& text) {
    if (error)
      *error = text;
    return false;
  };
  if (src.isEmpty() || !QFileInfo(src).isDir())
    return fail(SafeFormat(_("Directory not found: \"%s\""), {from}));
  if (!QDir().mkpath(dst))
    return fail(SafeFormat(_("Could not create directory:\r\n\"%s\""), {dst}));
  const QString canonDst = QFileInfo(dst).canonicalFilePath();
  if (IsSubPath(src, canonDst) || IsSubPath(canonDst, src))
    return fail(_("The source directory is the same as the destination directory") + QStringLiteral(":\n") + dst);
  if (!QDir(canonDst).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    return fail(SafeFormat(_("The selected directory \"%s\" is not empty!"), {dst}));

  int files = 0;
  QDirIterator it(src, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo e = it.fileInfo();
    const QString rel = e.absoluteFilePath().mid(src.size() + 1);
    const QString target = canonDst + u'/' + rel;
    bool ok = true;
    if (e.isSymLink()) {
      // The link's own text, which may name a missing target (the client's lock link).
      QByteArray raw(4096, '\0');
      const ssize_t n = ::readlink(QFile::encodeName(e.absoluteFilePath()).constData(), raw.data(), 4095);
      ok = n > 0 && ::symlink(raw.left(n).constData(), QFile::encodeName(target).constData()) == 0;
      if (!ok)
        err = SafeFormat(_("Error copying \"%s\""), {e.absoluteFilePath()});
    } else if (e.isDir()) {
      ok = QDir().mkpath(target);
      if (!ok)
        err = SafeFormat(_("Could not create directory:\r\n\"%s\""), {target});
    } else if (e.isFile()) {
      ok = CopyOneFile(e.absoluteFilePath(), target, &err);
      if (ok && hooks.Progress)
        hooks.Progress(TMoveStage::FileCopied, ++files);
    }
    if (!ok) {
      RemoveCopy(canonDst);
      return fail(err);
    }
  }
  SyncFolder(canonDst);
  if (hooks.Progress)
    hooks.Progress(TMoveStage::Copied, files);
  if (hooks.Commit && !hooks.Commit(&err)) {
    RemoveCopy(canonDst);
    return fail(err);
  }
  if (hooks.Progress)
    hooks.Progress(TMoveStage::Committed, files);
  // The old folder stays, empty, as the client may still look for it.
  RemoveCopy(src);
  if (hooks.Progress)
    hooks.Progress(TMoveStage::OldRemoved, files);
  return true;
}

}  // namespace quillon
