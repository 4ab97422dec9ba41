#pragma once
// File operations on user paths that do a little more than the plain one of
// FileUtils, FileLinkUtils or the system: clear the read-only attribute
// first, mask attributes, fall back to a default, or leave a mount point
// alone. Results as in the called operation; none raises. Stateless; any
// thread may call these.

#include "foundation/DateTimeUtils.h"
#include "foundation/FileUtils.h"

#include <QString>

// rmdir of dir without its trailing delimiter.
int RemoveFolder(const QString& dir);
int RemoveFolderClearing(const QString& dir, bool clearReadOnly);
int DeleteFileClearing(const QString& fileName, bool clearReadOnly);
int DeleteFileIfExists(const QString& fileName, bool clearReadOnly);
bool TryDeleteFile(const QString& fileName, bool clearReadOnly);
// The rename error, else the attribute error negated; 0 when both succeed.
int RenameSetAttr(const QString& oldName, const QString& newName, quint32 attr);
// attr is masked to read-only, hidden, system, archive, normal, temporary,
// offline and not indexed (0x31A7).
int SetSettableAttr(const QString& fileName, quint32 attr, bool followLink);
TDateTime FileAgeOr(const QString& fileName, TDateTime fallback);
TFileTimestamps DirTimestamps(const QString& dir, bool followLink);
// 0 without action for the root of a drive (a mount point).
int ApplyDirTimes(const QString& dir, const TFileTimestamps& times, bool checkTime, bool allTimes);
