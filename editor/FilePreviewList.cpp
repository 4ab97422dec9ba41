/*
 * Walks one source entry depth first and appends text lines where a run would copy files.
 * BuildPreviewList creates a walk whose Run starts Walk at the entry's directory; Walk decides
 * about one directory, lets ListFiles add its line and files, and WalkSubDirs calls Walk again for
 * the subdirectories. A false return means cancelled and is passed straight up, whereas a
 * directory that cannot be opened just yields no files. TPreviewThread runs the same builder on
 * its own copy of the task.
 */
#include "editor/FilePreviewList.h"

#include "backup/BackupTask.h"
#include "backup/DirWalk.h"
#include "backup/SourceFiles.h"
#include "backup/WalkDecisions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"

#include <cmath>
#include <set>
#include <utility>

namespace {

// One walk over an entry: the same decisions as the run's walk, lines
// instead of copies.
class TPreviewWalk {
public:
  // Task, entry, request and list are held by reference, so they must outlive the walk.
  TPreviewWalk(const TBackupTask& task, const TExtensionList& entry, const TPreviewRequest& request,
               TPreviewList& list, const std::atomic_bool* cancel)
      : FTask(task), FEntry(entry), FRequest(request), FList(list), FCancel(cancel),
        FSelection(entry, request.Context)
  {
    FNeeds = SourceFileNeeds(entry, request.Context, task.UseChanged || task.ResetChanged);
    FNeeds.LocalTimes = true;  // the list shows the times
    if (request.ArchiveCheck)
      FRule = TArchiveRule{task.UseChanged, task.ArchFile, task.ClearDest, task.DestMode};
    const TTimePeriod* period = EffectiveTimePeriod(request.Context, entry);
    FCreationTimes = period != nullptr && period->TmRef == TTimeRef::trCreate;
    FBase = ExcludeTrailingPathDelimiter(entry.SPath);
    FRealBase = LinkTargetDir(FBase);
  }

  bool Run()
  {
    struct TDirId {
      dev_t Device = 0;
      ino_t Inode = 0;
    } top;
    // The start directory's identity goes into FEntered too, so a link leading back to it is
    // recognised as already entered.
    StatDirIdentity(FBase, &top.Device, &top.Inode);
    const QString dir = AddPathDelimiter(FBase);
    return Walk(QString(), dir, dir, false, false, top.Device, top.Inode, 0);
  }

private:
  // Relaxed order is enough because the flag publishes no other data. A null pointer means the
  // walk cannot be cancelled.
  bool Stopped() const { return FCancel != nullptr && FCancel->load(std::memory_order_relaxed); }

  QString DirLine(QChar kind, const QString& rel) const
  {
    if (FRequest.FullPaths)
      return kind + (rel.isEmpty() ? FBase : JoinPath(FBase, rel));
    return kind + QStringLiteral("./") + rel;
  }

  // dir with a trailing "/"; linkRoot: the folder a link below must not
  // lead back into (dir, or the target of the link dir is); excluded: a
  // folder above was left out (inverse lists only).
  bool Walk(const QString& rel, const QString& dir, const QString& linkRoot, bool parentSel, bool excluded,
            dev_t device, ino_t inode, int depth)
  {
    if (Stopped())
      return false;
    // The insert both tests and marks: a directory reached a second time, through a link for
    // instance, adds no line, which also ends link cycles. The depth test comes first, so a
    // directory that is too deep is not marked as entered.
    if (depth > MaxWalkDepth || !FEntered.insert({quint64(device), quint64(inode)}).second)
      return true;
    const TWalkDirChoice choice = ChooseWalkDir(FEntry, dir, rel.isEmpty(), parentSel);
    excluded = excluded || (!choice.Selected && !choice.Descend);
    bool listed;
    bool descend;
    if (!FRequest.Inverse) {
      listed = choice.ScanFiles;
      descend = choice.Descend;
    } else {
      listed = !excluded;
      // An inverse list descends even into left-out folders, so that each folder below them gets
      // its "#" line; excluded stays true on the way down.
      descend = true;
    }
    if (listed) {
      if (!ListFiles(dir, rel, choice.ScanFiles))
        return false;
    } else {
      FList.Lines.append({DirLine(u'#', rel), 0});
    }
    if (!descend)
      return true;
    return WalkSubDirs(rel, dir, linkRoot, parentSel, excluded, depth);
  }

  // takenIn: the run scans the folder's files (else none of them is backed up).
  bool ListFiles(const QString& dir, const QString& rel, bool takenIn)
  {
    // The index is kept, not a reference, because appending file lines may move the vector's
    // storage.
    const int lineIndex = int(FList.Lines.size());
    FList.Lines.append({DirLine(u'*', rel), 0});
    TDirScan scan;
    if (scan.Open(dir) != 0)
      return true;  // the folder gives its line and no files
    int count = 0;
    while (scan.Next()) {
      if (Stopped())
        return false;
      TStatInfo st;
      QString name;
      if (!StatSourceFile(scan, st, name))
        continue;
      const TFileInfo info = SourceFileInfo(dir, name, st, FNeeds);
      const bool backedUp = takenIn && FSelection.Selects(info) && !FRule.Skips(info.Attr);
      // Inverse false skips files with backedUp false, Inverse true those with backedUp true. With
      // takenIn false, backedUp is false throughout, so an inverse list shows every file of the
      // folder.
      if (backedUp == FRequest.Inverse)
        continue;
      // The time shown is the one the entry's period selects by.
      const TDateTime time = FCreationTimes ? info.CreationTime : info.DateTime;
      FList.Lines.append({u' ' + info.Name + u'|' + TimeStampToStr(time) + u'|' + FileSizeToStr(info.Size, false), 0});
      ++count;
      ++FList.Count;
      FList.Size += info.Size;
    }
    FList.Lines[lineIndex].Count = count;
    return true;
  }

  bool WalkSubDirs(const QString& rel, const QString& dir, const QString& linkRoot, bool parentSel, bool excluded,
                   int depth)
  {
    struct TSub {
      QString Name;
      TStatInfo Stat;
      bool Link = false;
    };
    std::vector<TSub> subs;
    TDirScan scan;
    if (scan.Open(dir) == 0) {
      while (scan.Next()) {
        TSub sub;
        if (StatSourceDir(scan, sub.Stat, sub.Link)) {
          sub.Name = PathFromNative(scan.Name());
          subs.push_back(std::move(sub));
        }
      }
    }
    // The names are collected and the scan closed before recursing; otherwise one directory handle
    // would stay open per level of depth.
    scan.Close();
    for (const TSub& sub : subs) {
      const QString subRel = rel.isEmpty() ? sub.Name : JoinPath(rel, sub.Name);
      const QString subDir = AddPathDelimiter(dir + sub.Name);
      QString subLinkRoot = subDir;
      if (sub.Link) {
        subLinkRoot = LinkTargetDir(dir + sub.Name);
        // The probe works on a copy, so the parentSel used for the siblings and for Walk below
        // stays as it was.
        bool childSel = parentSel;
        const bool childSelected = ChooseWalkDir(FEntry, subDir, false, childSel).Selected;
        const bool entered = FEntered.count({quint64(sub.Stat.Device), quint64(sub.Stat.Inode)}) != 0;
        if (ChooseWalkLink(FTask.UseJunctions, FEntry, childSelected, entered, subLinkRoot, linkRoot, FRealBase) !=
            TWalkLinkChoice::Follow)
          continue;
      }
      if (!Walk(subRel, subDir, subLinkRoot, parentSel, excluded, sub.Stat.Device, sub.Stat.Inode, depth + 1))
        return false;
    }
    return true;
  }

  const TBackupTask& FTask;
  const TExtensionList& FEntry;
  const TPreviewRequest& FRequest;
  TPreviewList& FList;
  const std::atomic_bool* FCancel;
  TFileSelection FSelection;
  TSourceFileNeeds FNeeds;
  TArchiveRule FRule;
  bool FCreationTimes = false;
  QString FBase;
  QString FRealBase;  // FBase as a real path, with "/"
  std::set<std::pair<quint64, quint64>> FEntered;
};

}  // namespace

TSelectionContext PreviewContext(const TBackupTask& task)
{
  TSelectionContext c;
  c.Heute = TodayFromClock();
  c.LastBackupTime = task.LastBackupTime;
  return c;
}

// Cancelled is overwritten on either outcome, but lines and totals are added to what list already
// holds, so a reused list must be emptied first.
bool BuildPreviewList(const TBackupTask& task, const TExtensionList& entry, const TPreviewRequest& request,
                      TPreviewList& list, const std::atomic_bool* cancel)
{
  TPreviewWalk walk(task, entry, request, list, cancel);
  const bool done = walk.Run();
  list.Cancelled = !done;
  return done;
}

TPreviewThread::TPreviewThread(const TBackupTask& task, int entryIndex, const TPreviewRequest& request,
                               QObject* parent)
    : QThread(parent), FTask(new TBackupTask(task)), FEntryIndex(entryIndex), FRequest(request)
{
}

TPreviewThread::~TPreviewThread()
{
  // Cancelling before the wait keeps it short. The task may be deleted only after the wait,
  // because run() reads it.
  FCancel = true;
  wait();
  delete FTask;
}

void TPreviewThread::run()
{
  // An exception must not leave a thread's run(), so it ends here and the partial list is reported
  // as cancelled. An entry index out of range gives an empty list that is not cancelled.
  try {
    if (FEntryIndex >= 0 && FEntryIndex < FTask->Entries.Count())
      BuildPreviewList(*FTask, FTask->Entries[FEntryIndex], FRequest, FList, &FCancel);
  } catch (...) {
    FList.Cancelled = true;
  }
}
