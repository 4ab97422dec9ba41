#pragma once
// A file's classic data on open descriptors, for copies that read their
// source's metadata once and give it to the copy without a path lookup per
// call (the copy workers). Results are 0 or the suite error number; any
// thread.

#include "foundation/FileUtils.h"

#include <QStringList>

#include <ctime>

struct TStatInfo;

// The attributes (as FileGetAttr gives them) of the open file fd named
// path, from info (its fstat) and xattrNames (its attribute names): only
// suite attributes that are there are read.
quint32 HandleAttributes(int fd, const QString& path, const TStatInfo& info, const QStringList& xattrNames);
// The attributes (as FileGetAttr gives them) of an entry that a folder
// listing described already by info (not following a link): its extended
// attributes are listed once and only the suite's that are there are read.
quint32 ListedEntryAttr(const QString& path, const TStatInfo& info);
// The same for the entry name of the open folder dirFd (at path), listed
// relative to the folder.
quint32 ListedEntryAttrAt(int dirFd, const char* name, const QString& path, const TStatInfo& info);
// The size, attributes and times of the same as FindFileData fills them.
void FillHandleData(const TStatInfo& info, quint32 attr, TFileAttrData& data);

// Sets the times as ApplyFileTimes does, on an open file; where the time to
// set is exact's (to 100 ns), exact's nanoseconds are kept.
int ApplyHandleTimes(int fd, const TFileTimestamps& times, bool checkTime, bool allTimes, const timespec& exactAccess,
                     const timespec& exactWrite);

// The permission bits that the read-only attribute of attr leaves of mode.
mode_t ModeForAttributes(mode_t mode, quint32 attr);
// Writes the archive mark and the bits Linux lacks of attr onto a new open
// file that carries no suite attributes yet; info is its fstat after its
// times were set. The read-only bit is the caller's (ModeForAttributes).
// A file system without extended attributes is no failure.
int WriteNewHandleAttributes(int fd, const TStatInfo& info, quint32 attr);
