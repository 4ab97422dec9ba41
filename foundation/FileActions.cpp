/*
 * Wraps single file system calls in small policies: clearing the read-only bit before a delete,
 * masking attributes, a default for a missing age, no action on a drive root. The deletes with a
 * clear option share one order: clear first, delete only when that gave 0, so a clearing error
 * comes back and the entry stays. Errors travel back as numbers, which TryDeleteFile reduces to a
 * Boolean.
 */
#include "foundation/FileActions.h"

#include "foundation/FileLinkUtils.h"
#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

namespace {

constexpr quint32 kSettableAttrs = 0x31A7;

// Takes the read-only attribute off path (not following a link) when clear
// asks for it: 0 or the error number.
int ClearReadOnlyIf(bool clear, const QString& path)
{
  return clear ? ChangeFileAttr(path, faReadOnly, true, false) : SysErr::Success;
}

}  // namespace

int RemoveFolder(const QString& dir)
{
  return RemoveDir(ExcludeTrailingPathDelimiter(dir));
}

int RemoveFolderClearing(const QString& dir, bool clearReadOnly)
{
  const int code = ClearReadOnlyIf(clearReadOnly, dir);
  return code != SysErr::Success ? code : RemoveFolder(dir);
}

int DeleteFileClearing(const QString& fileName, bool clearReadOnly)
{
  const int code = ClearReadOnlyIf(clearReadOnly, fileName);
  return code != SysErr::Success ? code : RemoveFile(fileName);
}

int DeleteFileIfExists(const QString& fileName, bool clearReadOnly)
{
  return FileExists(fileName, true) ? DeleteFileClearing(fileName, clearReadOnly) : SysErr::Success;
}

bool TryDeleteFile(const QString& fileName, bool clearReadOnly)
{
  return DeleteFileClearing(fileName, clearReadOnly) == SysErr::Success;
}

int RenameSetAttr(const QString& oldName, const QString& newName, quint32 attr)
{
  const int code = RenamePath(oldName, newName);
  if (code != SysErr::Success)
    return code;
  // The rename is not undone when this step fails: an attribute error of 5 returns -5, and the
  // file already bears newName.
  return -SetSettableAttr(newName, attr, true);
}

int SetSettableAttr(const QString& fileName, quint32 attr, bool followLink)
{
  // The mask drops the bits that describe an entry's type: 0x430 (link, directory, archive)
  // becomes 0x20.
  return FileSetAttr(fileName, attr & kSettableAttrs, followLink);
}

TDateTime FileAgeOr(const QString& fileName, TDateTime fallback)
{
  const TDateTime age = FileAgeOrZero(fileName, false);
  // An age of exactly 0 counts as no age.
  return age == 0 ? fallback : age;
}

TFileTimestamps DirTimestamps(const QString& dir, bool followLink)
{
  TFileTimestamps times;
  GetDirTimestamps(times, dir, followLink);
  return times;
}

int ApplyDirTimes(const QString& dir, const TFileTimestamps& times, bool checkTime, bool allTimes)
{
  if (dir.isEmpty() || IsDriveRoot(dir))
    return SysErr::Success;
  return ApplyFileTimes(dir, times, checkTime, allTimes, false);
}
