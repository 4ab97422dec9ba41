/*
 * Sorts what a directory scan delivers into files, folders and the rest, and builds the record
 * that the file tests read. SourceFileNeeds is asked first for what an entry's tests depend on,
 * and SourceFileInfo then does the costlier lookups only where they are needed.
 */
#include "backup/SourceFiles.h"

#include "backup/SourceEntries.h"

#include "foundation/TempNames.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"

namespace {

// Stands in for the attributes when they are not asked for or cannot be read.
quint32 BasicAttr(const TStatInfo& st, const QString& name)
{
  quint32 attr = faArchive;  // Linux keeps no archive bit: changed unless known otherwise
  if (!st.OwnerWritable())
    attr |= faReadOnly;
  if (name.startsWith(u'.'))
    attr |= faHidden;
  return attr;
}

}  // namespace

bool SelectSourceDir(const TExtensionList& entry, const QString& dir, bool& parentSel)
{
  if (entry.IncludeDirs) {
    parentSel = parentSel || entry.SubDirList.Contains(dir);
    return parentSel;
  }
  return !entry.SubDirList.Contains(dir);
}

TSourceFileNeeds SourceFileNeeds(const TExtensionList& entry, const TSelectionContext& context, bool archiveBit)
{
  TSourceFileNeeds needs;
  // Read-only and hidden follow from the record and the name, so tests on these alone do not cause
  // a lookup for each file.
  needs.Attrs = archiveBit || entry.Attributes.Archive != TAttrMode::amIgnore ||
                entry.Attributes.System != TAttrMode::amIgnore;
  const TTimePeriod* period = EffectiveTimePeriod(context, entry);
  needs.LocalTimes = period == nullptr || period->Mode != TTimeMode::tmAll;
  return needs;
}

TSourceEntry ClassifySourceEntry(const TDirScan& scan, TStatInfo& st, QString& name, int* error)
{
  const TEntryType type = scan.Type();
  // Leaves before name and st are filled; they mean something only for the later results.
  if (type == TEntryType::Dir)
    return TSourceEntry::NotFile;
  name = PathFromNative(scan.Name());
  if (const int code = scan.Stat(&st, false); code != 0) {
    *error = code;
    return TSourceEntry::Unreadable;
  }
  // The second Stat follows the link and overwrites st, so size and times are those of the target
  // while name stays the link's.
  if (st.IsLink()) {
    const int code = scan.Stat(&st, true);
    if (code == SysErr::CantResolveFilename)
      return TSourceEntry::LinkLoop;
    if (code == SysErr::FileNotFound || code == SysErr::PathNotFound)
      return TSourceEntry::Dangling;
    if (code != 0)
      return TSourceEntry::NotFile;
  }
  if (st.IsDir())
    return TSourceEntry::NotFile;
  if (!st.IsRegular())
    return TSourceEntry::Special;
  return IsTempFileName(name) ? TSourceEntry::TempFile : TSourceEntry::File;
}

bool StatSourceFile(const TDirScan& scan, TStatInfo& st, QString& name)
{
  int error = 0;
  return ClassifySourceEntry(scan, st, name, &error) == TSourceEntry::File;
}

bool StatSourceDir(const TDirScan& scan, TStatInfo& st, bool& isLink)
{
  const TEntryType type = scan.Type();
  if (type == TEntryType::File || type == TEntryType::Other || scan.Stat(&st) != 0)
    return false;
  isLink = st.IsLink();
  if (isLink && scan.Stat(&st, true) != 0)
    return false;
  return st.IsDir();
}

TFileInfo SourceFileInfo(const QString& dir, const QString& name, const TStatInfo& st, TSourceFileNeeds needs)
{
  TFileInfo info;
  info.Name = name;
  info.Size = st.Size;
  info.FileTime = KernelToFileTime(st.WriteTime);
  if (needs.LocalTimes) {
    info.DateTime = FileTimeToLocalDateTime(info.FileTime);
    info.CreationTime = FileTimeToLocalDateTime(KernelToFileTime(st.BirthTime));
  }
  // -1 stands for both not asked and failed; either way BasicAttr steps in.
  qint64 attr = -1;
  if (needs.Attrs)
    attr = FileGetAttr(dir + name, true);
  info.Attr = attr >= 0 ? quint32(attr) : BasicAttr(st, name);
  return info;
}
