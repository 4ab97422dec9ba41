#pragma once
// Times and attributes of restored folders, and a look into a backup
// folder, for the companion programs that copy files themselves.
//
// Error numbers are the suite's (platform/SysErrors.h). Nothing here
// raises. Stateless; any thread may call these.

#include "foundation/DateTimeUtils.h"

#include <QString>

struct TSearchRec;

// Sets only the last-write time of a file or folder; time is UTC. 0 or the
// error number.
int SetFileWriteTime(const QString& path, TDateTime time);

// Gives a restored folder the last-write time and the attributes of the
// folder searchRec describes: 0 when both were set, the error number when
// the time could not be set, the error number negated when the attributes
// could not be set (the attributes are added to those path has).
int SetFileTimeAndAttr(const QString& path, const TSearchRec& searchRec);

// dir holds at least one entry (of any kind, hidden ones too) whose name
// ends in ext; ext may be given with or without its leading ".".
bool HasFilesWithExt(const QString& dir, const QString& ext);
