/*
 * Wraps the file system calls so that the paths go through LongPathName on their way down. A
 * wrapper that calls another wrapper hands over the path as it got it, so the conversion is
 * applied once. The deleting and renaming functions return SysErr::Success or an error number, and
 * where they take two steps, a failure of the first ends the call before the second.
 */
#include "foundation/LongPathUtils.h"

#include "foundation/FileLinkUtils.h"
#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

namespace {

// XlFileSetAttr drops other bits without an error: 0x30 becomes 0x20. XlChangeFileAttr does not
// apply this mask.
constexpr quint32 kSettableAttrs = 0x31A7;

// Takes the read-only attribute off path (not following a link) when clear
// asks for it: 0 or the error number.
int ClearReadOnlyIf(bool clear, const QString& path)
{
  return clear ? XlChangeFileAttr(path, faReadOnly, true, false) : SysErr::Success;
}

}  // namespace

// Returns the path unchanged; a special form for long paths would have to be made here alone.
QString LongPathName(const QString& path)
{
  return path;
}

bool XlForceDirectories(const QString& dir)
{
  return ForceDirectories(LongPathName(dir));
}

int XlRemoveDir(const QString& dir)
{
  // The trailing delimiter goes so that "dir/" and "dir" are treated alike.
  return RemoveDir(ExcludeTrailingPathDelimiter(LongPathName(dir)));
}

int XlRemoveDirForced(const QString& dir, bool clearReadOnly)
{
  // When the removal fails after this step, the read-only attribute stays off; nothing here puts
  // it back.
  const int code = ClearReadOnlyIf(clearReadOnly, dir);
  return code != SysErr::Success ? code : XlRemoveDir(dir);
}

bool XlDirectoryExists(const QString& dir, bool followLink)
{
  return DirectoryExists(LongPathName(dir), followLink);
}

bool XlIsDirEmpty(const QString& dir)
{
  return IsDirEmpty(LongPathName(dir));
}

bool XlFileExists(const QString& fileName, bool followLink)
{
  return FileExists(LongPathName(fileName), followLink);
}

bool XlIsMissing(const QString& path)
{
  return IsMissingPath(LongPathName(path));
}

int XlDeleteFile(const QString& fileName, bool clearReadOnly)
{
  const int code = ClearReadOnlyIf(clearReadOnly, fileName);
  return code != SysErr::Success ? code : RemoveFile(LongPathName(fileName));
}

int XlDeleteFileIfExists(const QString& fileName, bool clearReadOnly)
{
  // An absent file is the wanted end state, so it counts as success.
  return XlFileExists(fileName, true) ? XlDeleteFile(fileName, clearReadOnly) : SysErr::Success;
}

bool XlTryDeleteFile(const QString& fileName, bool clearReadOnly)
{
  return XlDeleteFile(fileName, clearReadOnly) == SysErr::Success;
}

int XlRenameFile(const QString& oldName, const QString& newName)
{
  return RenamePath(LongPathName(oldName), LongPathName(newName));
}

int XlRenameFileSetAttr(const QString& oldName, const QString& newName, quint32 attr)
{
  const int code = XlRenameFile(oldName, newName);
  if (code != SysErr::Success)
    return code;
  // The sign tells the steps apart: a positive number means that the rename failed, a negative one
  // that the file has its new name but not its attributes.
  return -XlFileSetAttr(newName, attr, true);
}

bool XlGetFileInfo(const QString& fileName, TFileInfo& info)
{
  return GetFileInfo(LongPathName(fileName), info, false);
}

qint64 XlGetFileSize(const QString& fileName)
{
  return GetFileSizeByName(LongPathName(fileName));
}

qint64 XlFileGetAttr(const QString& fileName, bool followLink)
{
  return FileGetAttr(LongPathName(fileName), followLink);
}

int XlFileSetAttr(const QString& fileName, quint32 attr, bool followLink)
{
  return FileSetAttr(LongPathName(fileName), attr & kSettableAttrs, followLink);
}

int XlChangeFileAttr(const QString& fileName, quint32 attr, bool clear, bool followLink)
{
  return ChangeFileAttr(LongPathName(fileName), attr, clear, followLink);
}

TDateTime XlFileAge(const QString& fileName, bool followLink)
{
  return FileAgeOrZero(LongPathName(fileName), followLink);
}

TDateTime XlFileAgeOrDefault(const QString& fileName, TDateTime fallback)
{
  const TDateTime age = FileAgeOrZero(LongPathName(fileName), false);
  // An age of 0 stands for none, so fallback replaces just that value. The age asked for is that
  // of a link itself, not of its target.
  return age == 0 ? fallback : age;
}

int XlFileSetDate(const QString& fileName, qint32 dosDateTime, bool followLink)
{
  // DOS times count in steps of two seconds, so an odd second cannot be kept; XlSetFileWriteTime
  // takes the finer FILETIME.
  return SetFileDosTime(LongPathName(fileName), dosDateTime, followLink);
}

int XlSetFileWriteTime(const QString& fileName, FILETIME localFileTime, bool followLink)
{
  return DoSetLocalWriteTime(LongPathName(fileName), localFileTime, followLink);
}

TDateTime XlDirectoryAge(const QString& dir, bool followLink)
{
  Q_UNUSED(followLink);
  return GetDirAge(LongPathName(dir), true);
}

TFileTimestamps XlGetDirTimes(const QString& dir, bool followLink)
{
  TFileTimestamps times;
  GetDirTimestamps(times, LongPathName(dir), followLink);
  return times;
}

int XlSetFileTimes(const QString& fileName, const TFileTimestamps& times, bool checkTime, bool allTimes,
                   bool followLink)
{
  return ApplyFileTimes(LongPathName(fileName), times, checkTime, allTimes, followLink);
}

int XlSetDirTimes(const QString& dir, const TFileTimestamps& times, bool checkTime, bool allTimes)
{
  // An empty name or a drive root is left alone and reported as success, so a caller that walks up
  // a path need not test for its top.
  if (dir.isEmpty() || IsDriveRoot(dir))
    return SysErr::Success;
  return ApplyFileTimes(LongPathName(dir), times, checkTime, allTimes, false);
}

void XlCopyFile(const QString& source, const QString& dest, int attr, qint64 bufSize)
{
  CopyFileChecked(LongPathName(source), LongPathName(dest), attr, bufSize);
}

int XlDeleteOldFiles(const QString& dir, const QString& mask, TDateTime date)
{
  return DeleteOlderFiles(LongPathName(dir), mask, date);
}

bool XlCanListDirectory(const QString& dir, int& errorCode)
{
  return CanListDirectory(LongPathName(dir), errorCode);
}

int XlFindFirst(const QString& path, quint32 attr, TSearchRec& searchRec)
{
  return FindFirst(LongPathName(path), attr, searchRec);
}
