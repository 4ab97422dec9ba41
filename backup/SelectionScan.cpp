/*
 * Counts the files a source entry selects by walking its folder tree depth first. ScanDirEntry
 * saves the entry, sets up the selection and the set of entered folders as members, then starts
 * CountSelectedFiles at the top folder. That calls itself for the subfolders and hands a folder's
 * own files to CountFiles, which passes them one by one to BookFile. A false from the walk means
 * cancelled, and the entry is then put back as it was.
 */
#include "backup/SelectionScan.h"

#include "backup/BackupTask.h"
#include "backup/DirWalk.h"
#include "backup/SourceEntries.h"
#include "backup/SourceFiles.h"
#include "backup/TaskEnums.h"
#include "backup/WalkDecisions.h"
#include "foundation/PathUtils.h"
#include "platform/DirScan.h"
#include "platform/NativeNames.h"

#include <vector>

struct TSelectionScan::TDir {
  QString Path;  // with a trailing "/"
  bool Top = false;
  bool IsLink = false;
  QString LinkTarget;  // real path with "/", for a link
  bool ParentSel = false;
  int Depth = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
};

QList<int> EntriesToScan(const TBackupTask& task, bool all)
{
  QList<int> indexes;
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (task.Entries[i].DoUpdate || (all && task.Entries[i].Selected))
      indexes.append(i);
  return indexes;
}

void TakeScanCounts(const TExtensionList& counted, TExtensionList& entry)
{
  // Only the type lists, their mode and the counts go over; the filters, limits and tags of the
  // target stay as they are.
  entry.Include = counted.Include;
  entry.Exclude = counted.Exclude;
  entry.InclMode = counted.InclMode;
  entry.TCount = counted.TCount;
  entry.ICount = counted.ICount;
  entry.IBytes = counted.IBytes;
  entry.ECount = counted.ECount;
  entry.EBytes = counted.EBytes;
  entry.SyncCount = 0;
  entry.DoUpdate = false;
}

TSelectionScan::TSelectionScan(TScanSetup setup) : FSetup(std::move(setup)) {}

bool TSelectionScan::Stopped()
{
  // Relaxed order is enough, as no other data is read here on the strength of the flag. FCancelled
  // holds until the next ScanDirEntry.
  if (FSetup.Cancel != nullptr && FSetup.Cancel->load(std::memory_order_relaxed))
    FCancelled = true;
  return FCancelled;
}

bool TSelectionScan::ScanDirEntry(TExtensionList& entry)
{
  FCancelled = false;
  // Taken before Clear or Reset wipes the counts, because a cancelled scan has to give them back.
  const TExtensionList before = entry;
  TDir top;
  top.Path = AddPathDelimiter(entry.SPath);
  top.Top = true;
  if (entry.SPath.isEmpty() || StatDirIdentity(top.Path, &top.Device, &top.Inode) != 0)
    return false;
  // An active type filter alone decides the split: the lists are built anew.
  if (entry.EFilter.Mode() != TFilterMode::fmOff)
    entry.Clear();
  else
    entry.Reset();
  const TFileSelection selection(entry, FSetup.Selection);
  FSelection = &selection;
  FNeeds = SourceFileNeeds(entry, FSetup.Selection, false);
  FEntered.clear();
  FRealTop = LinkTargetDir(top.Path);
  const bool done = CountSelectedFiles(top, entry);
  // The selection is a local of this call, so the pointer must not outlast it.
  FSelection = nullptr;
  if (!done)
    entry = before;
  return done;
}

bool TSelectionScan::CountSelectedFiles(const TDir& dir, TExtensionList& entry)
{
  if (Stopped())
    return false;
  bool parentSel = dir.ParentSel;
  const bool taken = dir.Top ? (entry.IncludeDirs || SelectSourceDir(entry, dir.Path, parentSel))
                             : SelectSourceDir(entry, dir.Path, parentSel);
  // A folder too deep is passed over with true, since false would end the whole scan as cancelled.
  if (dir.Depth > MaxWalkDepth)
    return true;
  // Tested before the insert below, so that a link passed over does not mark its folder as entered
  // and hide it from a later visit by another path.
  if (dir.IsLink && (!FSetup.UseJunctions || (!taken && !entry.IncludeDirs) || IsSubPath(FRealTop, dir.LinkTarget)))
    return true;
  // A folder reached twice (a link back up, links at each other, a bind
  // mount) is counted once.
  if (!FEntered.insert({quint64(dir.Device), quint64(dir.Inode)}).second)
    return true;
  if (FSetup.DirEntered)
    FSetup.DirEntered(dir.Path);

  // With IncludeDirs the walk also goes below folders that are not taken, because a tagged one may
  // lie deeper. Otherwise a folder not taken ends its whole branch.
  if (taken || entry.IncludeDirs) {
    std::vector<TDir> subs;
    TDirScan scan;
    if (scan.Open(dir.Path) == 0) {
      while (scan.Next()) {
        TStatInfo st;
        TDir sub;
        if (!StatSourceDir(scan, st, sub.IsLink))
          continue;
        sub.Path = dir.Path + PathFromNative(scan.Name()) + u'/';
        if (sub.IsLink)
          sub.LinkTarget = LinkTargetDir(sub.Path);
        sub.ParentSel = parentSel;
        sub.Depth = dir.Depth + 1;
        sub.Device = st.Device;
        sub.Inode = st.Inode;
        subs.push_back(std::move(sub));
      }
    }
    // Closed before the recursion, which is why the subfolders are collected first: a deep tree
    // then does not hold one open scan per level.
    scan.Close();
    for (const TDir& sub : subs) {
      if (!CountSelectedFiles(sub, entry))
        return false;
    }
  }
  // The top of a "Tagged only" entry holds no selected files itself.
  if (taken && !(dir.Top && entry.IncludeDirs))
    return CountFiles(dir.Path, entry);
  return !Stopped();
}

bool TSelectionScan::CountFiles(const QString& dir, TExtensionList& entry)
{
  TDirScan scan;
  if (scan.Open(dir) != 0)
    return true;
  int n = 0;
  while (scan.Next()) {
    if (++n % 256 == 0 && Stopped())
      return false;
    TStatInfo st;
    QString name;
    if (!StatSourceFile(scan, st, name))
      continue;
    // Counted before the file tests, so TCount can exceed ICount + ECount: of 10 files with 7
    // matching and 5 of those backed up, TCount is 10, ICount 5 and ECount 2.
    ++entry.TCount;
    const TFileInfo info = SourceFileInfo(dir, name, st, FNeeds);
    BookFile(entry, FileTypeName(name), FSelection->MatchSearchRec(info), info.Size);
  }
  return !Stopped();
}

void TSelectionScan::BookFile(TExtensionList& entry, const QString& typeName, bool match, qint64 size)
{
  bool backedUp;
  if (entry.EFilter.Mode() != TFilterMode::fmOff)
    backedUp = entry.EFilter.MatchesFilter(typeName);
  else if (entry.InclMode == TIncludeMode::buInclude)
    backedUp = entry.Include.Contains(typeName);
  else
    backedUp = !entry.Exclude.Contains(typeName);
  // The list that decides never grows here: in buInclude mode an unknown type goes to Exclude, in
  // buExclude mode to Include. Later files of the type are therefore judged the same way.
  TExtTypeList& list = backedUp ? entry.Include : entry.Exclude;
  int index = list.IndexOf(typeName);
  if (index < 0)
    index = list.Add(typeName);
  if (!match)
    return;
  // Fetched only after a possible Add, which may move the items in memory.
  TExtListData& data = list.Item(index).Data;
  ++data.FileCount;
  data.SizeCount += size;
  if (backedUp) {
    ++entry.ICount;
    entry.IBytes += size;
  } else {
    ++entry.ECount;
    entry.EBytes += size;
  }
}
