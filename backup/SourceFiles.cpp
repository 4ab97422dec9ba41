#include "backup/SourceFiles.h"

#include "backup/SourceEntries.h"

#include <QFile>

namespace {

const QString LockFileName = QStringLiteral("Tarnwick.lock");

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
  needs.Attrs = archiveBit || entry.Attributes.Archive != TAttrMode::amIgnore ||
                entry.Attributes.System != TAttrMode::amIgnore;
  const TTimePeriod* period = EffectiveTimePeriod(context, entry);
  needs.LocalTimes = period == nullptr || period->Mode != TTimeMode::tmAll;
  return needs;
}

bool StatSourceFile(const TDirScan& scan, TStatInfo& st, QString& name)
{
  const TEntryType type = scan.Type();
  if (type == TEntryType::Dir || type == TEntryType::Other)
    return false;
  if (scan.Stat(&st, type == TEntryType::Link) != 0)
    return false;
  if (type == TEntryType::Unknown && st.IsLink() && scan.Stat(&st, true) != 0)
    return false;
  if (!st.IsRegular())
    return false;
  name = QFile::decodeName(scan.Name());
  return name.compare(LockFileName, Qt::CaseInsensitive) != 0;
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
  qint64 attr = -1;
  if (needs.Attrs)
    attr = FileGetAttr(dir + name, true);
  info.Attr = attr >= 0 ? quint32(attr) : BasicAttr(st, name);
  return info;
}
