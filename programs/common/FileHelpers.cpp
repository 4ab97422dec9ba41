/*
 * Sets times and attributes on restored folders and probes a folder through a file mask.
 */
#include "programs/common/FileHelpers.h"

#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "platform/SysErrors.h"

int SetFileWriteTime(const QString& path, TDateTime time)
{
  return SetFileWriteTimeChecked(path, DateTimeToFileTime(time), false);
}

int SetFileTimeAndAttr(const QString& path, const TSearchRec& searchRec)
{
  const int timeError = SetFileWriteTimeChecked(path, searchRec.FindData.LastWriteTime, false);
  if (timeError != SysErr::Success)
    return timeError;
  // The sign tells which step failed: attribute error 5 comes back as -5.
  return -ChangeFileAttr(path, searchRec.Attr, false, true);
}

bool HasFilesWithExt(const QString& dir, const QString& ext)
{
  // "bak" and ".bak" both give "*.bak".
  const QString mask = QStringLiteral("*") + (ext.isEmpty() || ext.startsWith(u'.') ? ext : u'.' + ext);
  TSearchRec rec;
  const bool found = FindFirst(JoinPath(dir, mask), faAnyFile, rec) == SysErr::Success;
  // The search is closed whether or not it matched.
  FindClose(rec);
  return found;
}
