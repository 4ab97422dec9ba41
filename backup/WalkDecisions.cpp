#include "backup/WalkDecisions.h"

#include "backup/SourceEntries.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/PathUtils.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"

#include <QFile>

namespace {

// 100-ns ticks since 1601 of a kernel time.
FILETIME KernelTicks(const timespec& ts)
{
  return (qint64(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
}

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

TWalkDirChoice ChooseWalkDir(const TExtensionList& entry, const QString& srcDir, bool top, bool& parentSel)
{
  TWalkDirChoice c;
  if (entry.IncludeDirs) {
    // The top of a "tagged only" entry is always entered, its own files never taken.
    if (!top)
      parentSel = parentSel || entry.SubDirList.Contains(srcDir);
    c.Selected = top || parentSel;
    c.ScanFiles = c.Selected && !top;
    c.Descend = true;
    return c;
  }
  c.Selected = !entry.SubDirList.Contains(srcDir);
  c.ScanFiles = c.Selected;
  c.Descend = c.Selected;
  return c;
}

TWalkLinkChoice ChooseWalkLink(bool useJunctions, const TExtensionList& entry, bool selected, bool entered,
                               const QString& linkTarget, const QString& linkRoot)
{
  if (!selected && !entry.IncludeDirs)
    return TWalkLinkChoice::NotSelected;
  if (!useJunctions)
    return TWalkLinkChoice::NotFollowed;
  if (entered || IsSubPath(linkTarget, linkRoot))
    return TWalkLinkChoice::Recursive;
  return TWalkLinkChoice::Follow;
}

TWalkFileNeeds WalkFileNeeds(const TExtensionList& entry, const TSelectionContext& context, bool useArchiv,
                             bool resArchiv)
{
  TWalkFileNeeds needs;
  needs.Attrs = useArchiv || resArchiv || entry.Attributes.Archive != TAttrMode::amIgnore ||
                entry.Attributes.System != TAttrMode::amIgnore;
  const TTimePeriod* period = EffectiveTimePeriod(context, entry);
  needs.LocalTimes = period == nullptr || period->Mode != TTimeMode::tmAll;
  return needs;
}

bool ReadWalkFile(const TDirScan& scan, const QString& srcDir, const TWalkFileNeeds& needs, TStatInfo& stat,
                  TFileInfo& info)
{
  const TEntryType type = scan.Type();
  if (type == TEntryType::Dir || type == TEntryType::Other)
    return false;
  // A link to a file is backed up as the file it names.
  if (scan.Stat(&stat, type == TEntryType::Link) != 0)
    return false;
  if (type == TEntryType::Unknown && stat.IsLink() && scan.Stat(&stat, true) != 0)
    return false;
  if (!stat.IsRegular())
    return false;
  const QString name = QFile::decodeName(scan.Name());
  if (name.compare(LockFileName, Qt::CaseInsensitive) == 0)
    return false;
  info = TFileInfo();
  info.Name = name;
  info.Size = stat.Size;
  info.FileTime = KernelTicks(stat.WriteTime);
  if (needs.LocalTimes) {
    info.DateTime = FileTimeToLocalDateTime(info.FileTime);
    info.CreationTime = FileTimeToLocalDateTime(KernelTicks(stat.BirthTime));
  }
  if (needs.Attrs) {
    const qint64 attr = FileGetAttr(srcDir + name, true);
    info.Attr = attr >= 0 ? quint32(attr) : BasicAttr(stat, name);
  } else {
    info.Attr = BasicAttr(stat, name);
  }
  return true;
}

bool ReadWalkSubDir(const TDirScan& scan, TStatInfo& stat, bool& link)
{
  const TEntryType type = scan.Type();
  if (type == TEntryType::File || type == TEntryType::Other)
    return false;
  if (scan.Stat(&stat) != 0)
    return false;
  link = stat.IsLink();
  if (link)
    // A link to a file is a file; a dangling link is nothing.
    return scan.Stat(&stat, true) == 0 && stat.IsDir();
  return stat.IsDir();
}

TWalkFileChoice ChooseWalkFile(const TFileSelection& selection, const TFileInfo& info, const TArchiveRule& rule)
{
  if (!selection.Selects(info))
    return TWalkFileChoice::NotSelected;
  if (rule.InForce() && (info.Attr & faArchive) == 0)
    return TWalkFileChoice::ArchiveBitNotSet;
  return TWalkFileChoice::BackedUp;
}
