#pragma once
// Helpers shared by the .cpp files of FileUtils; not for other units.

#include "foundation/FileUtils.h"
#include "platform/FileSys.h"

#include <ctime>

FILETIME TimespecToFileTime(const timespec& ts);
timespec FileTimeToTimespec(FILETIME ft);
FILETIME CurrentFileTime();
// CheckTime: a time more than a day ahead of now (or one that does not
// convert) becomes now.
FILETIME CheckedFileTime(FILETIME ft);

// The attributes of an entry already described by info (as statx gave it,
// following links or not).
quint32 AttributesOf(const QString& path, const TStatInfo& info, bool followLink);
// Stat and attributes in one; 0 or the error.
int ReadEntry(const QString& path, bool followLink, TStatInfo* info, quint32* attr);
void FillAttrData(const TStatInfo& info, quint32 attr, TFileAttrData* data);
// Writes the attributes through an open descriptor (the copy's temporary file).
int WriteHandleAttributes(int fd, quint32 attr);
