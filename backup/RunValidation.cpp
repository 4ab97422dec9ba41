/*
 * Refuses paths with which a run would copy into its own source, delete its sources or mix two
 * entries in one folder. TaskRunPathCheck turns a task into sources and destinations;
 * CheckRunPaths puts them through the checks and returns the first refusal. Local paths are
 * compared only after ComparablePath has resolved their links. CheckTaskFileTrust stands apart: it
 * looks at the owner and permissions of a task file, and an empty text means no objection.
 */
#include "backup/RunValidation.h"

#include "backup/BackupTask.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TRunPathVerdict Refuse(TRunPathError error, const QString& p1, const QString& p2, const QString& message)
{
  return TRunPathVerdict{error, p1, p2, message};
}

// Only local folders can overlap in a way this can see; an address or a
// volume name is resolved by the run before it checks.
bool IsLocal(const QString& path)
{
  return path.startsWith(PathDelim);
}

// Both paths must already have come through ComparablePath, since a link or an unclean spelling
// would hide the overlap. The verdict names the inner path first, then the outer one.
TRunPathVerdict CheckOverlap(const QString& dest, const QString& source)
{
  if (IsSubPath(source, dest))
    return Refuse(TRunPathError::DestInsideSource, dest, source,
                  SafeFormat(_("The destination \"%s\" lies inside the source \"%s\": clearing, synchronising or "
                               "moving would delete the source files!"),
                             {dest, source}));
  if (IsSubPath(dest, source))
    return Refuse(TRunPathError::SourceInsideDest, source, dest,
                  SafeFormat(_("The source \"%s\" lies inside the destination \"%s\": clearing, synchronising or "
                               "moving would delete the source files!"),
                             {source, dest}));
  return {};
}

TRunPathVerdict CheckDestructive(const TRunPathCheck& check)
{
  QStringList dests{ComparablePath(check.Destination)};
  for (const TRunPathEntry& e : check.Entries)
    if (IsLocal(e.Dest))
      dests.append(ComparablePath(e.Dest));
  // Each destination is held against all local sources, not just its own entry's: the folder of
  // one entry may hold the source of another.
  for (const QString& dest : dests) {
    if (!IsLocal(dest))
      continue;
    if (IsDriveRoot(dest))
      return Refuse(TRunPathError::DestIsRoot, dest, {},
                    SafeFormat(_("The destination \"%s\" is the root of a file system: clearing or synchronising "
                                 "it would delete the whole volume!"),
                               {dest}));
    for (const TRunPathEntry& e : check.Entries)
      if (IsLocal(e.Source))
        if (TRunPathVerdict v = CheckOverlap(dest, ComparablePath(e.Source)); !v.Ok())
          return v;
  }
  return {};
}

TRunPathVerdict CheckCollisions(const TRunPathCheck& check)
{
  for (qsizetype i = 0; i < check.Entries.size(); ++i) {
    if (check.Entries[i].Dest.isEmpty())
      continue;
    const QString a = ComparablePath(check.Entries[i].Dest);
    for (qsizetype j = i + 1; j < check.Entries.size(); ++j)
      if (!check.Entries[j].Dest.isEmpty() && ComparablePath(check.Entries[j].Dest) == a)
        return Refuse(TRunPathError::DestinationsCollide, check.Entries[i].Source, check.Entries[j].Source,
                      SafeFormat(_("The source entries \"%s\" and \"%s\" have the same destination \"%s\"!"),
                                 {check.Entries[i].Source, check.Entries[j].Source, a}));
  }
  return {};
}

// A backup into the folder it copies would copy its own copies.
TRunPathVerdict CheckSourceIsDest(const TRunPathCheck& check)
{
  for (const TRunPathEntry& e : check.Entries) {
    if (!IsLocal(e.Source))
      continue;
    const QString source = ComparablePath(e.Source);
    // Equality alone counts here, so a destination somewhere below the source passes;
    // CheckDestructive refuses that for runs that delete.
    for (const QString& dest : {check.Destination, e.Dest})
      if (IsLocal(dest) && ComparablePath(dest) == source)
        return Refuse(TRunPathError::SourceIsDest, source, source,
                      SafeFormat(_("The source \"%s\" is the destination itself: a backup cannot go into the folder "
                                   "it copies!"),
                                 {source}));
  }
  return {};
}

}  // namespace

QString ComparablePath(const QString& path)
{
  if (!IsLocal(path))
    return ExcludeTrailingPathDelimiter(path);
  QString head = QDir::cleanPath(path);
  QString tail;
  // The part that exists with its links resolved, the rest as written.
  while (head != QStringLiteral("/") && !QFileInfo::exists(head)) {
    // Suppose /mnt/link leads to /data and new/sub does not exist yet. /mnt/link/new/sub loses
    // "/sub", then "/new", head stops at /mnt/link, and the result is /data/new/sub.
    const qsizetype cut = head.lastIndexOf(PathDelim);
    tail = head.mid(cut) + tail;
    head = cut > 0 ? head.left(cut) : QStringLiteral("/");
  }
  const QString real = QFileInfo(head).canonicalFilePath();
  // The tail brings its own slash, so a head of "/" and a tail of "/new" join to "//new";
  // cleanPath below folds that.
  const QString joined = (real.isEmpty() ? head : real) + tail;
  return ExcludeTrailingPathDelimiter(QDir::cleanPath(joined));
}

TRunPathVerdict CheckRunPaths(const TRunPathCheck& check)
{
  if (TRunPathVerdict v = CheckSourceIsDest(check); !v.Ok())
    return v;
  if (check.Destructive())
    if (TRunPathVerdict v = CheckDestructive(check); !v.Ok())
      return v;
  return CheckCollisions(check);
}

TRunPathCheck TaskRunPathCheck(const TBackupTask& task, const QString& destination, bool modeClears)
{
  TRunPathCheck check;
  check.Destination = destination;
  const QString mask = task.DriveId.isEmpty() ? GetDriveFolderMask() : task.DriveId;
  // Only with a local destination that is neither one common directory nor an archive does an
  // entry get its own folder. Otherwise its Dest stays empty, and CheckCollisions skips it.
  const bool ownFolder =
      !task.BuFtp && task.DestMode != DestModes::OneDirectory && !DestModes::IsZipMode(task.DestMode);
  for (int i = 0; i < task.Entries.Count(); ++i) {
    const TExtensionList& e = task.Entries[i];
    if (!e.Selected)
      continue;
    const QString source = GetResolvedVolumePath(e.SPath, false);
    check.Entries.append({source, ownFolder ? GetDestinationDir(task.DestMode, mask, destination, source) : QString()});
  }
  check.ClearDest = task.ClearDest || modeClears;
  check.SyncDeletes = task.SyncMode >= 1 && !DestModes::IsZipMode(task.DestMode);
  check.MoveSources = task.SourceDelete;
  // An FTP destination is no local path. With it cleared, and no entry holding a Dest, none of the
  // path checks has anything to object to.
  if (task.BuFtp)
    check.Destination.clear();
  return check;
}

QString CheckTaskFileTrust(const QString& taskFile)
{
  TStatInfo info;
  if (StatPath(taskFile, true, &info) != 0)
    return {};  // a missing file is reported by the run itself
  // The owner is compared with the effective user, so even a file of root is refused when another
  // user runs it.
  if (info.Owner != ::geteuid())
    return SafeFormat(_("The task file \"%s\" belongs to another user: an unattended run does not execute it!"),
                      {taskFile});
  // Either bit is enough: mode 0644 passes, 0664 is refused for the group bit, 0646 for the others
  // bit.
  if (info.Mode & (S_IWGRP | S_IWOTH))
    return SafeFormat(_("The task file \"%s\" may be changed by other users (group or others may write it): an "
                        "unattended run does not execute it!"),
                      {taskFile});
  return {};
}
