// The counters a run writes into a task file, as a window that holds the
// task takes them over before it saves: the run's values where the window
// still holds what it read, the user's where the user changed them.
#include "backup/TaskRunCounters.h"

#include "backup/BackupTaskFile.h"
#include "backup/TaskDates.h"
#include "foundation/DateTimeUtils.h"
#include "tests/support/TempDir.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace {

TExtensionList Entry(const QString& source, int files, qint64 bytes, quint32 sync = 0)
{
  TExtensionList e;
  e.VPath = e.SPath = source;
  e.ICount = files;
  e.IBytes = bytes;
  e.SyncCount = sync;
  return e;
}

TBackupTask TwoEntryTask()
{
  TBackupTask t;
  t.BackupCount = 4;
  TryParseTaskDateTime(QStringLiteral("2026-03-01T10:00:00"), t.LastBackupTime);
  t.LastBuTime = QStringLiteral("2026-03-01T10:00:00");
  t.Entries.Add(Entry(QStringLiteral("/src/a"), 10, 100, 3));
  t.Entries.Add(Entry(QStringLiteral("/src/b"), 20, 200));
  return t;
}

// What two runs leave in the file: count 6, a later time, new counts of a.
TTaskRunCounters AfterTwoRuns(const TTaskRunCounters& read)
{
  TTaskRunCounters now = read;
  now.BackupCount = 6;
  now.LastBackupText = QStringLiteral("2026-03-02T08:30:00");
  TryParseTaskDateTime(now.LastBackupText, now.LastBackup);
  now.Entries[0].FileCount = 11;
  now.Entries[0].Bytes = 150;
  now.Entries[0].SyncCount = 5;
  return now;
}

}  // namespace

TEST(TaskRunCounters, WhatTheUserChangedStaysAndTheRestComesFromTheFile)
{
  struct TCase {
    const char* Name;
    std::function<void(TBackupTask&)> Edit;
    int Count;
    int FilesA;
    qint64 BytesA;
    quint32 SyncA;
    int FilesB;
  };
  const TCase cases[] = {
      {"no change", [](TBackupTask&) {}, 6, 11, 150, 5, 20},
      {"count reset", [](TBackupTask& t) { t.BackupCount = 1; }, 1, 11, 150, 5, 20},
      {"a recounted", [](TBackupTask& t) { t.Entries[0].ICount = 12, t.Entries[0].IBytes = 120; }, 6, 12, 120, 5, 20},
      {"entries swapped", [](TBackupTask& t) { t.Entries.Move(1, 0); }, 6, 11, 150, 5, 20},
      {"b removed", [](TBackupTask& t) { t.Entries.Delete(1); }, 6, 11, 150, 5, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupTask task = TwoEntryTask();
    const TTaskRunCounters read = RunCountersOf(task);
    c.Edit(task);
    EXPECT_TRUE(TakeRunCounters(task, read, AfterTwoRuns(read)));
    EXPECT_EQ(task.BackupCount, c.Count);
    EXPECT_EQ(task.LastBuTime, QStringLiteral("2026-03-02T08:30:00"));
    EXPECT_EQ(TaskDateTimeText(task.LastBackupTime), QStringLiteral("2026-03-02T08:30:00"));
    const int a = task.Entries[0].VPath == "/src/a" ? 0 : 1;
    EXPECT_EQ(task.Entries[a].ICount, c.FilesA);
    EXPECT_EQ(task.Entries[a].IBytes, c.BytesA);
    EXPECT_EQ(task.Entries[a].SyncCount, c.SyncA);
    if (c.FilesB >= 0) {
      EXPECT_EQ(task.Entries[1 - a].ICount, c.FilesB);
    }
  }
}

TEST(TaskRunCounters, AFileRewrittenWithOtherEntriesGivesNoCounts)
{
  TBackupTask task = TwoEntryTask();
  const TTaskRunCounters read = RunCountersOf(task);
  TTaskRunCounters now = AfterTwoRuns(read);
  // Another window saved the task with a at the second place.
  now.Entries[0].Source = QStringLiteral("/src/b");
  now.Entries[1].Source = QStringLiteral("/src/a");
  EXPECT_TRUE(TakeRunCounters(task, read, now));
  EXPECT_EQ(task.BackupCount, 6);
  EXPECT_EQ(task.Entries[0].ICount, 10);
  EXPECT_EQ(task.Entries[1].ICount, 20);
  // Nothing changed on disk: nothing is taken.
  TBackupTask same = TwoEntryTask();
  EXPECT_FALSE(TakeRunCounters(same, read, read));
}

// The file as the run leaves it, read back: what UpdateTaskCounters wrote.
TEST(TaskRunCounters, TheFileGivesWhatARunWrote)
{
  TTempDir dir;
  TBackupTask task = TwoEntryTask();
  task.Destination = dir.File("dst");
  const QString file = dir.File("t.buj");
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
  TTaskRunCounters read;
  ASSERT_TRUE(ReadRunCounters(file, read));
  EXPECT_EQ(read, RunCountersOf(task));

  TBackupTask run = task;
  run.Entries[1].ICount = 21;
  run.Entries[1].IBytes = qint64(5) << 32 | 7;
  const QDateTime start(QDate(2026, 3, 2), QTime(8, 30));
  ASSERT_TRUE(UpdateTaskCounters(file, run, start, DefaultTaskFileEnv()).Ok);
  TTaskRunCounters now;
  ASSERT_TRUE(ReadRunCounters(file, now));
  EXPECT_EQ(now.Entries, RunCountersOf(run).Entries);
  EXPECT_EQ(now.BackupCount, 5);
  EXPECT_EQ(now.LastBackupText, TaskDateTimeText(DateTimeFromQt(start)));
  EXPECT_EQ(now.Entries[1].Bytes, qint64(5) << 32 | 7);

  TTaskRunCounters untouched;
  untouched.BackupCount = 77;
  EXPECT_FALSE(ReadRunCounters(dir.File("missing.buj"), untouched));
  EXPECT_EQ(untouched.BackupCount, 77);
}
