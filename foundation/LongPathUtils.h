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

QString LongPathName(const QString& path);

bool XlForceDirectories(const QString& dir);
int XlRemoveDir(const QString& dir);
int XlRemoveDirForced(const QString& dir, bool clearReadOnly);
bool XlDirectoryExists(const QString& dir, bool followLink);
bool XlIsDirEmpty(const QString& dir);
bool XlFileExists(const QString& fileName, bool followLink);
bool XlIsMissing(const QString& path);
int XlDeleteFile(const QString& fileName, bool clearReadOnly);
int XlDeleteFileIfExists(const QString& fileName, bool clearReadOnly);
bool XlTryDeleteFile(const QString& fileName, bool clearReadOnly);
int XlRenameFile(const QString& oldName, const QString& newName);
// The rename error, else the attribute error negated; 0 when both succeed.
int XlRenameFileSetAttr(const QString& oldName, const QString& newName, quint32 attr);
bool XlGetFileInfo(const QString& fileName, TFileInfo& info);
qint64 XlGetFileSize(const QString& fileName);
qint64 XlFileGetAttr(const QString& fileName, bool followLink);
// attr is masked to read-only, hidden, system, archive, normal, temporary,
// offline and not indexed (0x31A7).
int XlFileSetAttr(const QString& fileName, quint32 attr, bool followLink);
int XlChangeFileAttr(const QString& fileName, quint32 attr, bool clear, bool followLink);
TDateTime XlFileAge(const QString& fileName, bool followLink);
TDateTime XlFileAgeOrDefault(const QString& fileName, TDateTime fallback);
int XlFileSetDate(const QString& fileName, qint32 dosDateTime, bool followLink);
int XlSetFileWriteTime(const QString& fileName, FILETIME localFileTime, bool followLink);
// Links are followed whatever followLink says.
TDateTime XlDirectoryAge(const QString& dir, bool followLink);
TFileTimestamps XlGetDirTimes(const QString& dir, bool followLink);
int XlSetFileTimes(const QString& fileName, const TFileTimestamps& times, bool checkTime, bool allTimes,
                   bool followLink);
// 0 without action for the root of a drive (a mount point).
int XlSetDirTimes(const QString& dir, const TFileTimestamps& times, bool checkTime, bool allTimes);
void XlCopyFile(const QString& source, const QString& dest, int attr, qint64 bufSize);
int XlDeleteOldFiles(const QString& dir, const QString& mask, TDateTime date);
bool XlCanListDirectory(const QString& dir, int& errorCode);
int XlFindFirst(const QString& path, quint32 attr, TSearchRec& searchRec);
