/*
 * Takes snapshots of a task's run counters, from the task in memory or from its file, and merges
 * changes made in the file into the task. The merge compares three states: the snapshot from when
 * the task was read, a newer one from the file, and the task as it is now. A counter moves over
 * when the task still has the old value and the file does not.
 */
#include "backup/TaskRunCounters.h"

#include "backup/SourceEntryFile.h"
#include "backup/TaskDates.h"
#include "backup/TaskFields.h"
#include "backup/TaskIniReader.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/TaskNames.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString Global = QStringLiteral("Global");

TTaskRunCounters::TEntry EntryCounters(const TExtensionList& e)
{
  return {e.VPath, e.ICount, e.IBytes, e.SyncCount};
}

// The index in read of the entry with that source, skipping those taken.
int Origin(const TTaskRunCounters& read, const QString& source, QVector<bool>& taken)
{
  for (int k = 0; k < read.Entries.size(); ++k)
    if (!taken[k] && read.Entries[k].Source == source) {
      // Marking the entry lets repeated sources pair up in order: of two task entries with the
      // same source, the first gets the first one read and the second the next.
      taken[k] = true;
      return k;
    }
  return -1;
}

}  // namespace

TTaskRunCounters RunCountersOf(const TBackupTask& task)
{
  TTaskRunCounters c;
  c.BackupCount = task.BackupCount;
  c.LastBackup = task.LastBackupTime;
  c.LastBackupText = task.LastBuTime;
  for (int i = 0; i < task.Entries.Count(); ++i)
    c.Entries << EntryCounters(task.Entries[i]);
  return c;
}

bool ReadRunCounters(const QString& fileName, TTaskRunCounters& out)
{
  // Size is checked before the file is opened for parsing, so an oversized one is not loaded.
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || QFileInfo(fileName).size() > TInputLimits::MaxTaskFileBytes)
    return false;
  try {
    // Read with the bounds of the task reader, so that the values compare
    // with those the task holds.
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    TTaskRunCounters c;
    c.BackupCount = in.Bounded(Global, TaskGlobalKeys::BackupCount, 1, 0, MaxBackupCount);
    c.LastBackupText = in.String(Global, TaskGlobalKeys::LastBackup);
    TDateTime last = 0;
    c.LastBackup = TryParseTaskDateTime(c.LastBackupText, last) ? last : 0;
    // Integer and a clamp are used instead of Count, which would throw: a stored -3 reads as no
    // entries, and a huge number stops at the limit.
    const int count = std::clamp(in.Integer(Global, TaskKeys::DirCount, 0), 0, TInputLimits::MaxTaskEntries);
    for (int i = 0; i < count; ++i) {
      const QString s = EntrySectionName(i);
      TTaskRunCounters::TEntry e;
      e.Source = in.String(s, TaskKeys::Source);
      ReadEntryCounts(in, s, e.FileCount, e.Bytes, e.SyncCount);
      c.Entries << e;
    }
    // Assigned after the last read that can throw, so a failure halfway leaves out as it was.
    out = c;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TakeRunCounters(TBackupTask& task, const TTaskRunCounters& read, const TTaskRunCounters& now)
{
  bool taken = false;
  // With 5 read and 7 now in the file, a task still at 5 gets 7, while one the user reset to 0
  // stays at 0.
  const auto take = [&taken](auto& field, const auto& wasRead, const auto& onDisk) {
    if (field == wasRead && onDisk != wasRead) {
      field = onDisk;
      taken = true;
    }
  };
  take(task.BackupCount, read.BackupCount, now.BackupCount);
  // The time decides for both fields, so the stored text always moves together with the time it
  // belongs to.
  if (task.LastBackupTime == read.LastBackup && now.LastBackup != read.LastBackup) {
    task.LastBackupTime = now.LastBackup;
    task.LastBuTime = now.LastBackupText;
    taken = true;
  }
  QVector<bool> used(read.Entries.size(), false);
  for (int i = 0; i < task.Entries.Count(); ++i) {
    TExtensionList& e = task.Entries[i];
    const int k = Origin(read, e.VPath, used);
    // Index k comes from the older snapshot, so the file may since have fewer sections or another
    // source at that position; such an entry keeps its own counts.
    if (k < 0 || k >= now.Entries.size() || now.Entries[k].Source != e.VPath)
      continue;
    const TTaskRunCounters::TEntry& was = read.Entries[k];
    const TTaskRunCounters::TEntry& disk = now.Entries[k];
    // Files and bytes are one count: both from the run or both the user's.
    if (e.ICount == was.FileCount && e.IBytes == was.Bytes && (disk.FileCount != was.FileCount || disk.Bytes != was.Bytes)) {
      e.ICount = disk.FileCount;
      e.IBytes = disk.Bytes;
      // Worked out after both counts are set, since it must reflect the new ones.
      e.DoUpdate = e.CountsUnknown();
      taken = true;
    }
    take(e.SyncCount, was.SyncCount, disk.SyncCount);
  }
  return taken;
}
