/*
 * Derives from a task's settings the values that are stored or used by a run, and passes counter
 * saving and restoring on to every source entry.
 */
#include "backup/BackupTask.h"

void TBackupTask::SaveEntryCounters()
{
  for (int i = 0; i < Entries.Count(); ++i)
    Entries[i].SaveCounters();
}

void TBackupTask::RestoreEntryCounters()
{
  for (int i = 0; i < Entries.Count(); ++i)
    Entries[i].RestoreCounters();
}

int TBackupTask::EncryptValue() const
{
  if (!Encrypt)
    return 0;
  switch (EncKey) {
    case TEncKeyChoice::ek128: return 2;
    case TEncKeyChoice::ek256: return 3;
    default: return 1;
  }
}

int TBackupTask::TaskBufferBytes() const
{
  // Zero or less means no size was set and gives 256 KiB. Otherwise 1000 bytes rise to 64 KiB, and
  // 100 MiB stay for a local destination but drop to 16 MiB for FTP.
  if (TaskBufferSize <= 0)
    return TaskBufferBounds::Fallback;
  return qBound(TaskBufferBounds::Min, TaskBufferSize, BuFtp ? TaskBufferBounds::FtpMax : TaskBufferBounds::LocalMax);
}

bool TBackupTask::HasDirFilters() const
{
  for (int i = 0; i < Entries.Count(); ++i)
    if (Entries[i].Selected && !Entries[i].DirMask.isEmpty())
      return true;
  return false;
}
