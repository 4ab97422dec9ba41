#include "foundation/LongPathUtils.h"

#include "foundation/FileLinkUtils.h"
#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

namespace {

constexpr quint32 kSettableAttrs = 0x31A7;

// Takes the read-only attribute off Path (not following a link) when clear
// asks for it: 0 or the error number.
int ClearReadOnlyIf(bool clear, const QString& Path)
{
  return clear ? XlChangeFileAttr(Path, faReadOnly, true, false) : SysErr::Success;
}

}  // namespace

QString LongPathName(const QString& Path)
{
  return Path;
}

bool XlForceDirectories(const QString& Dir)
{
  return ForceDirectories(LongPathName(Dir));
}

int XlRemoveDir(const QString& Dir)
{
  return RemoveDir(ExcludeTrailingPathDelimiter(LongPathName(Dir)));
}

int XlRemoveDirForced(const QString& Dir, bool ClearReadOnly)
{
  const int code = ClearReadOnlyIf(ClearReadOnly, Dir);
  return code != SysErr::Success ? code : XlRemoveDir(Dir);
}

bool XlDirectoryExists(const QString& Dir, bool FollowLink)
{
  return DirectoryExists(LongPathName(Dir), FollowLink);
}

bool XlIsDirEmpty(const QString& Dir)
{
  return IsDirEmpty(LongPathName(Dir));
}

bool XlFileExists(const QString& FileName, bool FollowLink)
{
  return FileExists(LongPathName(FileName), FollowLink);
}

bool XlIsMissing(const QString& Path)
{
  return IsMissingPath(LongPathName(Path));
}

int XlDeleteFile(const QString& FileName, bool ClearReadOnly)
{
  const int code = ClearReadOnlyIf(ClearReadOnly, FileName);
  return code != SysErr::Success ? code : RemoveFile(LongPathName(FileName));
}

int XlDeleteFileIfExists(const QString& FileName, bool ClearReadOnly)
{
  return XlFileExists(FileName, true) ? XlDeleteFile(FileName, ClearReadOnly) : SysErr::Success;
}

bool XlTryDeleteFile(const QString& FileName, bool ClearReadOnly)
{
  return XlDeleteFile(FileName, ClearReadOnly) == SysErr::Success;
}

int XlRenameFile(const QString& OldName, const QString& NewName)
{
  return RenamePath(LongPathName(OldName), LongPathName(NewName));
}

int XlRenameFileSetAttr(const QString& OldName, const QString& NewName, quint32 Attr)
{
  const int code = XlRenameFile(OldName, NewName);
  if (code != SysErr::Success)
    return code;
  return -XlFileSetAttr(NewName, Attr, true);
}

bool XlGetFileInfo(const QString& FileName, TFileInfo& Info)
{
  return GetFileInfo(LongPathName(FileName), Info, false);
}

bool XlFindFileData(const QString& FileName, TFindData& FindData)
{
  return FindFileAttrData(LongPathName(FileName), FindData);
}

qint64 XlGetFileSize(const QString& FileName)
{
  return GetFileSizeByName(LongPathName(FileName));
}

qint64 XlFileGetAttr(const QString& FileName, bool FollowLink)
{
  return FileGetAttr(LongPathName(FileName), FollowLink);
}

int XlFileSetAttr(const QString& FileName, quint32 Attr, bool FollowLink)
{
  return FileSetAttr(LongPathName(FileName), Attr & kSettableAttrs, FollowLink);
}

int XlChangeFileAttr(const QString& FileName, quint32 Attr, bool Clear, bool FollowLink)
{
  return ChangeFileAttr(LongPathName(FileName), Attr, Clear, FollowLink);
}

qint64 XlGetFileWriteTime(const QString& FileName)
{
  return GetFileWriteTime(LongPathName(FileName));
}

TDateTime XlFileAge(const QString& FileName, bool FollowLink)
{
  return FileAgeOrZero(LongPathName(FileName), FollowLink);
}

TDateTime XlFileAgeOrDefault(const QString& FileName, TDateTime Default)
{
  const TDateTime age = FileAgeOrZero(LongPathName(FileName), false);
  return age == 0 ? Default : age;
}

int XlFileSetDate(const QString& FileName, qint32 DosDateTime, bool FollowLink)
{
  return SetFileDosTime(LongPathName(FileName), DosDateTime, FollowLink);
}

int XlSetFileWriteTime(const QString& FileName, FILETIME LocalFileTime, bool FollowLink)
{
  return DoSetLocalWriteTime(LongPathName(FileName), LocalFileTime, FollowLink);
}

TDateTime XlDirectoryAge(const QString& Dir, bool FollowLink)
{
  Q_UNUSED(FollowLink);
  return GetDirAge(LongPathName(Dir), true);
}

TFileTimestamps XlGetDirTimes(const QString& Dir, bool FollowLink)
{
  TFileTimestamps times;
  GetDirTimestamps(times, LongPathName(Dir), FollowLink);
  return times;
}

int XlSetFileTimes(const QString& FileName, const TFileTimestamps& Times, bool CheckTime, bool AllTimes,
                   bool FollowLink)
{
  return ApplyFileTimes(LongPathName(FileName), Times, CheckTime, AllTimes, FollowLink);
}

int XlSetDirTimes(const QString& Dir, const TFileTimestamps& Times, bool CheckTime, bool AllTimes)
{
  if (Dir.isEmpty() || IsDriveRoot(Dir))
    return SysErr::Success;
  return ApplyFileTimes(LongPathName(Dir), Times, CheckTime, AllTimes, false);
}

bool XlIsSymLink(const QString& Path)
{
  return IsReparsePoint(LongPathName(Path));
}

int XlCreateJunction(const QString& Dir, const QString& Target)
{
  return CreateJunction(LongPathName(Dir), LongPathName(Target));
}

void XlCopyFile(const QString& Source, const QString& Dest, int Attr, qint64 BufSize)
{
  CopyFileChecked(LongPathName(Source), LongPathName(Dest), Attr, BufSize);
}

int XlCopyFileAcl(const QString& Source, const QString& Dest)
{
  return CopyFileSecurity(LongPathName(Source), LongPathName(Dest));
}

int XlCopyFileStreams(const QString& Source, const QString& Dest)
{
  return CopyDataStreams(LongPathName(Source), LongPathName(Dest));
}

int XlDeleteOldFiles(const QString& Dir, const QString& Mask, TDateTime Date)
{
  return DeleteOlderFiles(LongPathName(Dir), Mask, Date);
}

bool XlCanListDirectory(const QString& Dir, int& ErrorCode)
{
  return CanListDirectory(LongPathName(Dir), ErrorCode);
}

int XlFindFirst(const QString& Path, quint32 Attr, TSearchRec& SearchRec)
{
  return FindFirst(LongPathName(Path), Attr, SearchRec);
}
