#pragma once
// The values of a task file that a run writes (UpdateTaskCounters): the
// backup count, the time of the last backup and each entry's counts. A
// window that holds a task while runs may go on (the editor) keeps them as
// it read them, and before it writes the task takes over those a run has
// changed in the file meanwhile, so that saving never rolls a run back.
// No widgets; any thread.

#include "backup/BackupTask.h"

#include <QString>
#include <QVector>

struct TTaskRunCounters {
  struct TEntry {
    QString Source;  // VPath, as the section holds it
    int FileCount = -1;
    qint64 Bytes = -1;
    quint32 SyncCount = 0;
    bool operator==(const TEntry&) const = default;
  };
  int BackupCount = 1;
  TDateTime LastBackup = 0;  // 0: never
  QString LastBackupText;    // as stored
  QVector<TEntry> Entries;   // in the order of the file's sections
  bool operator==(const TTaskRunCounters&) const = default;
};

// The counters as the task holds them, entries in list order.
TTaskRunCounters RunCountersOf(const TBackupTask& task);
// The counters as the task file holds them; false (and out untouched)
// when it cannot be read.
bool ReadRunCounters(const QString& fileName, TTaskRunCounters& out);

// For each counter the task still holds as it was read (read) while the
// file now holds another value (now), the file's value goes into the task:
// what the user changed (a count reset, a recount) stays the user's. An
// entry is known by its source: the first entry read with the same source
// not yet taken, whose section in the file still names that source.
// Returns whether anything was taken.
bool TakeRunCounters(TBackupTask& task, const TTaskRunCounters& read, const TTaskRunCounters& now);
