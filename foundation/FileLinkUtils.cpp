/*
 * Answers questions about links and folders, makes links and copies extended attributes. Folder
 * questions such as emptiness or a file count run through ScanDir, which hands the entries to a
 * small visitor; the EntryIs helpers ask the disk only where the listed type does not settle the
 * matter. CreateJunction checks both paths before it changes the disk and leaves the final step to
 * PlaceLink. Functions that must see a link itself strip the trailing delimiter first, because a
 * path ending in a slash names what the link points to.
 */
#include "foundation/FileLinkUtils.h"

#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SystemUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"

#include <QDir>
#include <QRandomGenerator>

namespace {

// Walks the entries of dir; stops when visit returns false.
template <typename Visit>
int ScanDir(const QString& dir, Visit visit)
{
  QVector<TDirEntry> entries;
  // The list is complete before the first visit. When listing fails visit never runs, so the
  // caller's start value becomes its answer: CountIn gives 0, IsDirEmpty and HasNoSubDirs give
  // true.
  const int code = ListDir(dir, &entries);
  if (code != SysErr::Success)
    return code;
  for (const TDirEntry& e : entries)
    if (!visit(e))
      break;
  return SysErr::Success;
}

bool EntryIsDir(const QString& dir, const TDirEntry& e, bool followLinks)
{
  if (e.Type == TEntryType::Dir)
    return true;
  // A listed type other than Dir settles the answer, except Unknown, and Link when links are
  // followed; only those cost a stat.
  if (e.Type != TEntryType::Unknown && !(followLinks && e.Type == TEntryType::Link))
    return false;
  TStatInfo info;
  return StatPath(JoinPath(dir, e.Name), followLinks, &info) == SysErr::Success && info.IsDir();
}

// FileGetAttr gives -1 for an entry it cannot read. That value has the directory bit set like all
// others, so such an entry does not count as a file.
bool EntryIsFile(const QString& dir, const TDirEntry& e)
{
  // A link to a folder counts as a folder entry, as its attributes say.
  if (e.Type == TEntryType::Link || e.Type == TEntryType::Unknown)
    return (FileGetAttr(JoinPath(dir, e.Name), false) & faDirectory) == 0;
  return e.Type != TEntryType::Dir;
}

bool MatchesExt(const QString& name, const QString& ext)
{
  if (ext.isEmpty() || ext == u"*" || ext == u".*")
    return true;
  // Both ".txt" and "txt" become the mask "*.txt". A full mask does not fit here: "*.txt" would
  // turn into "*.*.txt".
  return FileMatchesMask(ext.startsWith(u'.') ? u'*' + ext : QStringLiteral("*.") + ext, name);
}

int CountIn(const QString& dir, bool recursive, const QString& ext)
{
  int count = 0;
  ScanDir(dir, [&](const TDirEntry& e) {
    // Links are not followed here, so a link back to a parent folder cannot cause endless
    // recursion. The extension filters files only; subfolders are entered whatever their names.
    if (recursive && EntryIsDir(dir, e, false))
      count += CountIn(JoinPath(dir, e.Name), true, ext);
    else if (EntryIsFile(dir, e) && MatchesExt(e.Name, ext))
      ++count;
    return true;
  });
  return count;
}

// The target folder as an absolute, clean path; empty when it is none.
QString ExistingTargetDir(const QString& target)
{
  if (target.isEmpty())
    return {};
  // A relative target is resolved against the process's current folder, not the folder of the
  // link: with /home/a as current folder, "../b" gives /home/b.
  const QString full = QDir::cleanPath(QDir::isAbsolutePath(target) ? target : QDir::current().absoluteFilePath(target));
  TStatInfo info;
  return StatPath(full, true, &info) == SysErr::Success && info.IsDir() ? full : QString();
}

// Puts a link to target at dir, over an existing empty folder or link.
int PlaceLink(const QString& dir, const QString& target, const TStatInfo* existing)
{
  if (existing && existing->IsLink()) {
    // Replace the old link in one step: a new link under a name nobody
    // uses, renamed over the old one.
    QString temp;
    int code = SysErr::AlreadyExists;
    // Only a name already taken leads to another attempt; success or a different error ends the
    // loop at once.
    for (int attempt = 0; attempt < 100 && code == SysErr::AlreadyExists; ++attempt) {
      // The temporary name extends dir itself, as in "link.tn-0000beef", so it lies in the same
      // folder and the rename stays within one file system.
      temp = dir + QStringLiteral(".tn-%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
      code = MakeSymLink(target, temp);
    }
    // The rename's error replaces code inside the condition, and the result of the clean-up is
    // ignored so that this error is the one returned.
    if (code == SysErr::Success && (code = RenamePath(temp, dir)) != SysErr::Success)
      RemoveFile(temp);
    return code;
  }
  if (existing) {
    // A rename cannot put a link over a folder, so the folder goes first. For a moment nothing
    // exists at dir.
    int code = RemoveDir(dir);
    if (code != SysErr::Success)
      return code;
    code = MakeSymLink(target, dir);
    // The caller gets the link error even when restoring the folder fails too.
    if (code != SysErr::Success)
      MakeDir(dir, existing->Mode & 07777);  // put the empty folder back
    return code;
  }
  return MakeSymLink(target, dir);
}

}  // namespace

bool IsReparsePoint(const QString& fileName)
{
  TStatInfo info;
  return StatPath(ExcludeTrailingPathDelimiter(fileName), false, &info) == SysErr::Success && info.IsLink();
}

bool HasDirAttr(const QString& path)
{
  // The signed 64-bit value keeps -1 apart from real attributes; without the test for attr >= 0 an
  // unreadable path would pass as a folder.
  const qint64 attr = FileGetAttr(ExcludeTrailingPathDelimiter(path), false);
  return attr >= 0 && (attr & faDirectory) != 0;
}

int GetReparseKind(const QString& path)
{
  TStatInfo info;
  if (StatPath(ExcludeTrailingPathDelimiter(path), false, &info) != SysErr::Success)
    return 0;
  return info.IsLink() ? 2 : 3;
}

QString ResolveLinkTarget(const QString& linkName)
{
  QString target;
  return GetSymLinkTarget(linkName, target) ? target : QString();
}

bool GetLinkTargetEx(const QString& givenPath, qint64 attr, QString& target, int& kind)
{
  target.clear();
  kind = 0;
  // The caller's attr may be out of date. If the path is no longer a link, kind becomes 3 and
  // target stays empty while the result is true, so check target before using it.
  if (attr == -1 || (attr & faSymLink) == 0)
    return false;
  const QString path = ExcludeTrailingPathDelimiter(givenPath);
  kind = GetReparseKind(path);
  target = ResolveLinkTarget(path);
  return kind != 0;
}

bool GetLinkTarget(const QString& path, qint64 attr, QString& target)
{
  int kind = 0;
  return GetLinkTargetEx(path, attr, target, kind);
}

// An existing link is replaced when it leads nowhere or to an empty folder; one that leads to a
// folder with entries gives DirNotEmpty, like a real folder. A plain file gives AlreadyExists.
// Missing parent folders of the link are created.
int CreateJunction(const QString& givenDir, const QString& givenTarget)
{
  const QString dir = ExcludeTrailingPathDelimiter(givenDir);
  TStatInfo existing;
  const bool exists = StatPath(dir, false, &existing) == SysErr::Success;
  if (exists) {
    TStatInfo followed;
    const bool isDir = StatPath(dir, true, &followed) == SysErr::Success && followed.IsDir();
    if (!existing.IsLink() && !existing.IsDir())
      return SysErr::AlreadyExists;
    if (isDir && !IsDirEmpty(dir))
      return SysErr::DirNotEmpty;
  }
  // The target is checked before anything is made, so a missing one leaves
  // nothing behind.
  const QString target = ExistingTargetDir(givenTarget);
  if (target.isEmpty())
    return SysErr::PathNotFound;
  if (!exists) {
    const int code = MakeDirs(ExtractFileDir(dir));
    if (code != SysErr::Success)
      return code;
  }
  return PlaceLink(dir, target, exists ? &existing : nullptr);
}

int CopyUserXattrs(const QString& source, const QString& dest)
{
  TUserXattrSearch data;
  int code = FindFirstUserXattr(source, data);
  // HandleEof from the first search skips the loop and is returned unchanged, whereas the same
  // code from a later search marks the normal end and becomes Success. An error in between stops
  // the copy, and attributes already written to dest stay there.
  while (code == SysErr::Success) {
    const QString attr = UserXattrName(data.Name);
    // An entry for which UserXattrName gives no name is passed over without an error.
    if (!attr.isEmpty()) {
      QByteArray value;
      code = GetXAttr(source, attr, true, &value);
      if (code == SysErr::Success)
        code = SetXAttr(dest, attr, value, true);
      if (code != SysErr::Success)
        break;
    }
    code = FindNextUserXattr(data);
    if (code == SysErr::HandleEof) {
      code = SysErr::Success;
      break;
    }
  }
  FindCloseUserXattr(data);
  return code;
}

int CopyFileSecurity(const QString& source, const QString& dest)
{
  return CopySecurity(source, dest);
}

bool IsDirEmpty(const QString& dir)
{
  bool empty = true;
  ScanDir(dir, [&](const TDirEntry&) { return empty = false; });
  return empty;
}

bool HasNoSubDirs(const QString& dir)
{
  bool none = true;
  ScanDir(dir, [&](const TDirEntry& e) {
    // Links to folders and unreadable entries also count as subfolders, since EntryIsFile rejects
    // them.
    if (!EntryIsFile(dir, e))
      none = false;
    return none;
  });
  return none;
}

bool CanListDirectory(const QString& dir, int& errorCode)
{
  if (!DirectoryExists(dir, true)) {
    errorCode = SysErr::PathNotFound;
    return false;
  }
  // The visitor stops at the first entry because only the result of the listing matters; an empty
  // folder succeeds as well.
  errorCode = ScanDir(dir, [](const TDirEntry&) { return false; });
  return errorCode == SysErr::Success;
}

bool IsDirAccessible(const QString& dir)
{
  int code = 0;
  return CanListDirectory(dir, code);
}

bool IsMissingPath(const QString& path)
{
  TStatInfo info;
  // The link itself is examined, so a link whose target is gone is not missing. Other errors, such
  // as denied access, give false because they do not prove absence.
  const int code = StatPath(path, false, &info);
  return code == SysErr::FileNotFound || code == SysErr::PathNotFound || code == SysErr::InvalidName;
}

int CountFiles(const QString& dir, bool recursive, const QString& ext)
{
  return CountIn(ExcludeTrailingPathDelimiter(dir), recursive, ext);
}

bool DeleteDirTree(const QString& dir, bool deleteRoot)
{
  return RemoveTreeNoFollow(ExcludeTrailingPathDelimiter(dir), deleteRoot);
}

bool DeleteDirTree(const QString& dir, bool deleteRoot, TRemoveTally& tally)
{
  return RemoveTreeNoFollow(ExcludeTrailingPathDelimiter(dir), deleteRoot, &tally);
}
