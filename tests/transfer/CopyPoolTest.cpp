// Copies of many files through the worker pool with one durable batch, as a
// backup run makes them: identical copies with their metadata, failures of
// the batch reported per file, progress only for files that take time, and
// a kill at any moment leaving every final name old-complete or
// new-complete.

#include "foundation/DurableBatch.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/CopyThreads.h"
#include "transfer/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kHangGuardMs = 120000;

QByteArray Content(const char* kind, int i)
{
  QByteArray line = QByteArray(kind) + " content of file " + QByteArray::number(i) + "\n";
  return line.repeated(1 + (i * 37) % 900);
}

QString Name(int i)
{
  return QStringLiteral("d%1/f%2.txt").arg(i % 7).arg(i, 4, 10, QChar('0'));
}

// Copies files[i] to dests[i] through pool and batch, committing every
// commitEvery files as a run does; returns the workers' results.
std::vector<int> CopyAll(const QStringList& files, const QStringList& dests, int commitEvery,
                         QVector<TBatchFailure>* failures, bool overwrite = true)
{
  TWorkerPool pool(4);
  TDurableBatch batch;
  std::vector<int> results;
  std::vector<std::unique_ptr<TCopyThread>> running;
  const auto drain = [&] {
    for (auto& w : running)
      results.push_back(w->WaitForResult(kHangGuardMs));
    running.clear();
    *failures += batch.Commit();
  };
  for (qsizetype i = 0; i < files.size(); ++i) {
    auto w = std::make_unique<TCopyThread>(files[i], dests[i], 64 * 1024);
    w->SetOverwrite(overwrite);
    w->SetDurableBatch(&batch);
    w->SetProgressInterval(100);
    w->StartOn(pool);
    running.push_back(std::move(w));
    if (int(running.size()) == commitEvery)
      drain();
  }
  drain();
  *failures += batch.Finish();
  return results;
}

struct TTrees {
  TTempDir Tmp;
  QStringList Sources, Dests;

  explicit TTrees(int count)
  {
    for (int i = 0; i < count; ++i) {
      Sources << Tmp.Write("src/" + Name(i), Content("new", i));
      Dests << Tmp.File("dst/" + Name(i));
    }
    for (int i = 0; i < 7; ++i)
      QDir().mkpath(Tmp.File(QStringLiteral("dst/d%1").arg(i)));
  }
  QStringList DestEntries(int folder) const
  {
    return QDir(Tmp.File(QStringLiteral("dst/d%1").arg(folder)))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
};

}  // namespace

TEST(CopyPool, ManyFilesThroughPoolAndBatchAreIdenticalWithTheirTimes)
{
  TTrees t(300);
  ASSERT_EQ(RunTool("touch", {"-d", "2020-01-02 03:04:05.987654321", t.Sources[5]}).ExitCode, 0);
  QVector<TBatchFailure> failures;
  const std::vector<int> results = CopyAll(t.Sources, t.Dests, 64, &failures);
  ASSERT_EQ(results.size(), size_t(300));
  for (int r : results)
    EXPECT_EQ(r, 0);
  EXPECT_TRUE(failures.isEmpty());
  // rsync compares content by checksum and the times to the nanosecond.
  TN_REQUIRE_TOOL("rsync");
  const TToolResult diff = RunTool("rsync", {"-rcnO", "--times", "--itemize-changes", "--modify-window=-1",
                                             t.Tmp.File("src") + "/", t.Tmp.File("dst") + "/"});
  EXPECT_EQ(diff.ExitCode, 0);
  EXPECT_EQ(diff.Out, QByteArray()) << diff.Out.toStdString();
  for (int folder = 0; folder < 7; ++folder)
    for (const QString& name : t.DestEntries(folder))
      EXPECT_FALSE(name.startsWith('.')) << "temporary file left: " << name.toStdString();
}

TEST(CopyPool, BatchReportsATargetItCannotReplaceAndRemovesItsTemporaryFile)
{
  TTrees t(20);
  // Files that exist before and may not be replaced.
  t.Tmp.Write("dst/" + Name(3), "older");
  t.Tmp.Write("dst/" + Name(11), "older");
  QVector<TBatchFailure> failures;
  // Without overwrite the workers refuse existing names when they start;
  // the batch refuses names that appear meanwhile.
  const std::vector<int> results = CopyAll(t.Sources, t.Dests, 8, &failures, false);
  int refused = 0;
  for (int r : results)
    refused += r != 0;
  EXPECT_EQ(refused + failures.size(), 2);
  EXPECT_EQ(t.Tmp.Read("dst/" + Name(3)), "older");
  EXPECT_EQ(t.Tmp.Read("dst/" + Name(11)), "older");
  EXPECT_EQ(t.Tmp.Read("dst/" + Name(4)), Content("new", 4));

  // A name taken between the copy and the commit comes back from Commit().
  TDurableBatch batch;
  {
    TCopyThread w(t.Sources[0], t.Tmp.File("late.txt"), 4096);
    w.SetDurableBatch(&batch);
    w.Start();
    ASSERT_EQ(w.WaitForResult(kHangGuardMs), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(t.Tmp.File("late.txt")));
  t.Tmp.Write("late.txt", "got there first");
  const QVector<TBatchFailure> late = batch.Finish();
  ASSERT_EQ(late.size(), 1);
  EXPECT_EQ(late[0].Target, t.Tmp.File("late.txt"));
  EXPECT_EQ(t.Tmp.Read("late.txt"), "got there first");
  EXPECT_EQ(QDir(t.Tmp.Path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
}

TEST(CopyPool, DiscardedBatchLeavesTheOldCopiesAndNoTemporaryFiles)
{
  TTrees t(10);
  for (int i = 0; i < 10; ++i)
    t.Tmp.Write("dst/" + Name(i), "old " + QByteArray::number(i));
  {
    TDurableBatch batch;
    TWorkerPool pool(2);
    std::vector<std::unique_ptr<TCopyThread>> workers;
    for (int i = 0; i < 10; ++i) {
      workers.push_back(std::make_unique<TCopyThread>(t.Sources[i], t.Dests[i], 4096));
      workers.back()->SetOverwrite(true);
      workers.back()->SetDurableBatch(&batch);
      workers.back()->StartOn(pool);
    }
    for (auto& w : workers)
      EXPECT_EQ(w->WaitForResult(kHangGuardMs), 0);
    EXPECT_EQ(batch.Pending(), 10);
  }  // no Commit(): a cancelled run
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(t.Tmp.Read("dst/" + Name(i)), "old " + QByteArray::number(i));
  for (int folder = 0; folder < 7; ++folder)
    EXPECT_EQ(t.DestEntries(folder).filter(".tmp"), QStringList());
}

TEST(CopyPool, PacedProgressSkipsFilesDoneWithinOneBlock)
{
  TTempDir tmp;
  const QString small = tmp.Write("small.bin", QByteArray(1000, 'x'));
  int calls = 0;
  TCopyThread w(small, tmp.File("copy.bin"), 64 * 1024);
  w.SetProgressInterval(100);
  w.SetOnProgress([&](TFileAction, qint64, bool) { ++calls; });
  TWorkerPool pool(1);
  w.StartOn(pool);
  ASSERT_EQ(w.WaitForResult(kHangGuardMs), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(tmp.Read("copy.bin"), QByteArray(1000, 'x'));
}

TEST(CopyPool, KillDuringBatchFlushedCopiesLeavesEveryNameOldOrNewComplete)
{
  constexpr int kFiles = 400;
  // Kills at several moments of the run: while copying, flushing, renaming.
  for (int delayMs : {3, 10, 25, 60, 150}) {
    TTrees t(kFiles);
    for (int i = 0; i < kFiles; ++i)
      t.Tmp.Write("dst/" + Name(i), Content("old", i));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A thread of its own: the child shares no event loop with the parent.
      QVector<TBatchFailure> failures;
      std::thread run([&] { CopyAll(t.Sources, t.Dests, 50, &failures); });
      run.join();
      ::_exit(failures.isEmpty() ? 0 : 1);
    }
    ::usleep(useconds_t(delayMs * 1000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    int olds = 0, news = 0;
    for (int i = 0; i < kFiles; ++i) {
      const QByteArray now = t.Tmp.Read("dst/" + Name(i));
      const bool isOld = now == Content("old", i), isNew = now == Content("new", i);
      EXPECT_TRUE(isOld || isNew) << "file " << i << " after a kill at " << delayMs << " ms: " << now.size()
                                  << " bytes";
      olds += isOld;
      news += isNew;
    }
    EXPECT_EQ(olds + news, kFiles);
  }
}
