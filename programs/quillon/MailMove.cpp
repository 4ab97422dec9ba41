#include "programs/quillon/MailMove.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"

#include <QCryptographicHash>
#include <QDir>

namespace quillon {

namespace {

// Lies in the new folder while a move copies into it and names the folder
// copied from, so a move cut off there may start again into that folder.
const QString MoveMarkName = QStringLiteral(".tarnwick-move");
constexpr qint64 BlockSize = 1 << 20;

QString Failed(const QString& what, const QString& path, int code)
{
  return SafeFormat(what, {path}) + u'\n' + SysErrorMessage(code);
}

bool IsAccessList(const QString& name)
{
  return name.startsWith(QStringLiteral("system.posix_acl_"));
}

// Copies a tree below a folder that exists, keeping of every entry what the
// file system and this process allow: content, links as links, mode, owner,
// access lists, extended attributes and times. Folders get theirs after
// their content, so adding the content does not change them.
class TTreeCopy {
public:
  explicit TTreeCopy(const TMoveHooks& hooks) : FHooks(hooks) {}

  bool CopyFolder(const QString& from, const QString& to, bool root);
  bool CopyMeta(const QString& from, const QString& to, const TStatInfo& st);

  QString Error;
  int Files = 0;

private:
  bool CopyFile(const QString& from, const QString& to);
  bool CopyLink(const QString& from, const QString& to, const TStatInfo& st);
  bool Fail(const QString& text)
  {
    Error = text;
    return false;
  }

  const TMoveHooks& FHooks;
};

bool TTreeCopy::CopyMeta(const QString& from, const QString& to, const TStatInfo& st)
{
  if (const int code = CopySecurity(from, to))
    return Fail(Failed(_("The permissions of \"%s\" could not be kept"), from, code));
  QStringList names;
  const int listed = ListXAttrs(from, false, &names);
  if (listed != SysErr::Success && listed != SysErr::NotSupported)
    return Fail(Failed(_("The extended attributes of \"%s\" could not be read"), from, listed));
  for (const QString& name : names) {
    if (IsAccessList(name))
      continue;  // kept with the permissions
    QByteArray value;
    int code = GetXAttr(from, name, false, &value);
    if (code == SysErr::Success)
      code = SetXAttr(to, name, value, false);
    // Attributes of the system's own namespaces go only where this process may set them.
    if (code != SysErr::Success && name.startsWith(QLatin1String(UserXAttrPrefix)))
      return Fail(Failed(_("The extended attributes of \"%s\" could not be kept"), from, code));
  }
  if (const int code = SetPathTimes(to, &st.AccessTime, &st.WriteTime, false))
    return Fail(Failed(_("The times of \"%s\" could not be kept"), from, code));
  return true;
}

bool TTreeCopy::CopyFile(const QString& from, const QString& to)
{
  int code = 0;
  const TFileHandle in(OpenPath(from, TOpenMode::ReadNoFollow, 0, &code));
  if (!in.IsOpen())
    return Fail(Failed(_("Error copying \"%s\""), from, code));
  const TFileHandle out(OpenPath(to, TOpenMode::CreateNew, 0600, &code));
  if (!out.IsOpen())
    return Fail(Failed(_("Error copying \"%s\""), from, code));
  QCryptographicHash read(QCryptographicHash::Sha256);
  QByteArray buffer(BlockSize, Qt::Uninitialized);
  for (;;) {
    qint64 got = 0;
    if ((code = ReadFull(in.Get(), buffer.data(), BlockSize, &got)))
      return Fail(Failed(_("Error copying \"%s\""), from, code));
    if (got == 0)
      break;
    read.addData(QByteArrayView(buffer.constData(), got));
    qint64 done = 0;
    if ((code = WriteFull(out.Get(), buffer.constData(), got, &done)))
      return Fail(Failed(_("Error copying \"%s\""), from, code));
    if (got < BlockSize)
      break;
  }
  if ((code = SyncHandle(out.Get())))
    return Fail(Failed(_("Error copying \"%s\""), from, code));
  // Read back from the device, not the cache, before the old file may go.
  DropCachedPages(out.Get());
  QCryptographicHash written(QCryptographicHash::Sha256);
  SeekHandle(out.Get(), 0, 0);
  for (;;) {
    qint64 got = 0;
    if ((code = ReadFull(out.Get(), buffer.data(), BlockSize, &got)))
      return Fail(Failed(_("Error copying \"%s\""), to, code));
    written.addData(QByteArrayView(buffer.constData(), got));
    if (got < BlockSize)
      break;
  }
  if (written.result() != read.result())
    return Fail(SafeFormat(_("The copy of \"%s\" differs from the original!"), {from}));
  return true;
}

bool TTreeCopy::CopyLink(const QString& from, const QString& to, const TStatInfo& st)
{
  // The link's own text, which may name a missing target (the client's lock link).
  QString target;
  int code = ReadSymLink(from, &target);
  if (code == SysErr::Success)
    code = MakeSymLink(target, to);
  if (code == SysErr::Success)
    code = SetPathTimes(to, &st.AccessTime, &st.WriteTime, false);
  return code == SysErr::Success || Fail(Failed(_("Error copying \"%s\""), from, code));
}

bool TTreeCopy::CopyFolder(const QString& from, const QString& to, bool root)
{
  QVector<TDirEntry> entries;
  if (const int code = ListDir(from, &entries))
    return Fail(Failed(_("Error accessing directory: \"%s\""), from, code));
  for (const TDirEntry& e : entries) {
    if (root && e.Name == MoveMarkName)
      continue;  // left by a move into this folder that was cut off after its commit
    const QString src = from + u'/' + e.Name;
    const QString dst = to + u'/' + e.Name;
    TStatInfo st;
    if (const int code = StatPath(src, false, &st))
      return Fail(Failed(_("Error copying \"%s\""), src, code));
    if (st.IsLink()) {
      if (!CopyLink(src, dst, st))
        return false;
    } else if (st.IsDir()) {
      // Closed to others until the folder has its own permissions.
      if (const int code = MakeDir(dst, 0700))
        return Fail(Failed(_("Could not create directory:\r\n\"%s\""), dst, code));
      if (!CopyFolder(src, dst, false) || !CopyMeta(src, dst, st))
        return false;
    } else if (st.IsRegular()) {
      if (!CopyFile(src, dst) || !CopyMeta(src, dst, st))
        return false;
      if (FHooks.Progress)
        FHooks.Progress(TMoveStage::FileCopied, ++Files);
    } else {
      return Fail(SafeFormat(_("\"%s\" is no file, folder or link and cannot be moved"), {src}));
    }
  }
  return true;
}

// Removes what lies below dir, keeping dir itself.
void RemoveContent(const QString& dir)
{
  RemoveTreeNoFollow(dir, false);
}

void SyncFolderFileSystem(const QString& dir)
{
  int code = 0;
  const TFileHandle fd(OpenPath(dir, TOpenMode::Read, 0, &code));
  if (fd.IsOpen())
    SyncFileSystem(fd.Get());
}

bool IsEmptyFolder(const QString& dir)
{
  QVector<TDirEntry> entries;
  return ListDir(dir, &entries) == SysErr::Success && entries.isEmpty();
}

// A folder that a move from source into it left when it was cut off.
bool IsLeftByMoveFrom(const QString& dir, const QString& source)
{
  int code = 0;
  const TFileHandle fd(OpenPath(dir + u'/' + MoveMarkName, TOpenMode::ReadNoFollow, 0, &code));
  QByteArray text;
  return fd.IsOpen() && ReadToEnd(fd.Get(), &text) == SysErr::Success && PathFromNative(text) == source;
}

bool WriteMoveMark(const QString& dir, const QString& source)
{
  int code = 0;
  const TFileHandle fd(OpenPath(dir + u'/' + MoveMarkName, TOpenMode::CreateNew, 0600, &code));
  return fd.IsOpen() && WriteFull(fd.Get(), NativePath(source)) == SysErr::Success && SyncHandle(fd.Get()) == 0 &&
         SyncDir(dir) == SysErr::Success;
}

}  // namespace

bool MoveFolderContents(const QString& from, const QString& to, const TMoveHooks& hooks, QString* error)
{
  QString err;
  const QString src = RealPath(from);
  const auto fail = [&](const QString& text) {
    if (error)
      *error = text;
    return false;
  };
  TStatInfo top;
  if (src.isEmpty() || StatPath(src, true, &top) != SysErr::Success || !top.IsDir())
    return fail(SafeFormat(_("Directory not found: \"%s\""), {from}));
  const QString dst = QDir::cleanPath(QDir::current().absoluteFilePath(to));
  if (MakeDirs(dst) != SysErr::Success)
    return fail(SafeFormat(_("Could not create directory:\r\n\"%s\""), {dst}));
  const QString canonDst = RealPath(dst);
  if (canonDst.isEmpty() || IsSubPath(src, canonDst) || IsSubPath(canonDst, src))
    return fail(_("The source directory is the same as the destination directory") + QStringLiteral(":\n") + dst);
  if (!IsEmptyFolder(canonDst)) {
    // A retry into the folder a cut-off move left: that copy goes, then it starts anew.
    if (!IsLeftByMoveFrom(canonDst, src))
      return fail(SafeFormat(_("The selected directory \"%s\" is not empty!"), {dst}));
    RemoveContent(canonDst);
    if (!IsEmptyFolder(canonDst))
      return fail(SafeFormat(_("The selected directory \"%s\" is not empty!"), {dst}));
  }
  if (!WriteMoveMark(canonDst, src))
    return fail(SafeFormat(_("Could not create directory:\r\n\"%s\""), {dst}));

  TTreeCopy copy(hooks);
  if (!copy.CopyFolder(src, canonDst, true) || !copy.CopyMeta(src, canonDst, top)) {
    RemoveContent(canonDst);
    return fail(copy.Error);
  }
  SyncFolderFileSystem(canonDst);
  if (hooks.Progress)
    hooks.Progress(TMoveStage::Copied, copy.Files);
  if (hooks.Commit && !hooks.Commit(&err)) {
    RemoveContent(canonDst);
    return fail(err);
  }
  // Only now: until the list names the new folder, the mark allows a retry into it.
  RemoveFile(canonDst + u'/' + MoveMarkName);
  SetPathTimes(canonDst, &top.AccessTime, &top.WriteTime, false);
  if (hooks.Progress)
    hooks.Progress(TMoveStage::Committed, copy.Files);
  // The old folder stays, empty, as the client may still look for it.
  RemoveContent(src);
  if (hooks.Progress)
    hooks.Progress(TMoveStage::OldRemoved, copy.Files);
  return true;
}

}  // namespace quillon
