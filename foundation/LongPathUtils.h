#pragma once
// The wrappers through which every file operation on a user path goes.
//
// Linux paths need no long form: LongPathName returns a path unchanged, and
// each wrapper calls the plain operation of FileUtils, FileLinkUtils or the
// system with its arguments as given. Keeping every call on this one layer
// leaves one place for error numbers and attributes. Results as in the
// called operation; none raises except XlCopyFile (ECopyError). Stateless;
// any thread may call these.

#include "foundation/DateTimeUtils.h"
#include "foundation/FileUtils.h"

#include <QString>

QString LongPathName(const QString& Path);

bool XlForceDirectories(const QString& Dir);
int XlRemoveDir(const QString& Dir);
int XlRemoveDirForced(const QString& Dir, bool ClearReadOnly);
bool XlDirectoryExists(const QString& Dir, bool FollowLink);
bool XlIsDirEmpty(const QString& Dir);
bool XlFileExists(const QString& FileName, bool FollowLink);
bool XlIsMissing(const QString& Path);
int XlDeleteFile(const QString& FileName, bool ClearReadOnly);
int XlDeleteFileIfExists(const QString& FileName, bool ClearReadOnly);
bool XlTryDeleteFile(const QString& FileName, bool ClearReadOnly);
int XlRenameFile(const QString& OldName, const QString& NewName);
// The rename error, else the attribute error negated; 0 when both succeed.
int XlRenameFileSetAttr(const QString& OldName, const QString& NewName, quint32 Attr);
bool XlGetFileInfo(const QString& FileName, TFileInfo& Info);
bool XlFindFileData(const QString& FileName, TFindData& FindData);
qint64 XlGetFileSize(const QString& FileName);
qint64 XlFileGetAttr(const QString& FileName, bool FollowLink);
// Attr is masked to read-only, hidden, system, archive, normal, temporary,
// offline and not indexed (0x31A7).
int XlFileSetAttr(const QString& FileName, quint32 Attr, bool FollowLink);
int XlChangeFileAttr(const QString& FileName, quint32 Attr, bool Clear, bool FollowLink);
qint64 XlGetFileWriteTime(const QString& FileName);
TDateTime XlFileAge(const QString& FileName, bool FollowLink);
TDateTime XlFileAgeOrDefault(const QString& FileName, TDateTime Default);
int XlFileSetDate(const QString& FileName, qint32 DosDateTime, bool FollowLink);
int XlSetFileWriteTime(const QString& FileName, FILETIME LocalFileTime, bool FollowLink);
// Links are followed whatever FollowLink says.
TDateTime XlDirectoryAge(const QString& Dir, bool FollowLink);
TFileTimestamps XlGetDirTimes(const QString& Dir, bool FollowLink);
int XlSetFileTimes(const QString& FileName, const TFileTimestamps& Times, bool CheckTime, bool AllTimes,
                   bool FollowLink);
// 0 without action for the root of a drive (a mount point).
int XlSetDirTimes(const QString& Dir, const TFileTimestamps& Times, bool CheckTime, bool AllTimes);
bool XlIsSymLink(const QString& Path);
int XlCreateJunction(const QString& Dir, const QString& Target);
void XlCopyFile(const QString& Source, const QString& Dest, int Attr, qint64 BufSize);
int XlCopyFileAcl(const QString& Source, const QString& Dest);
int XlCopyFileStreams(const QString& Source, const QString& Dest);
int XlDeleteOldFiles(const QString& Dir, const QString& Mask, TDateTime Date);
bool XlCanListDirectory(const QString& Dir, int& ErrorCode);
int XlFindFirst(const QString& Path, quint32 Attr, TSearchRec& SearchRec);
