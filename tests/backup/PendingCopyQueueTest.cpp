// The bounds of the copy queue and its order: copies and steps come back
// in the order they were queued; a file above the byte bound goes alone.
#include "backup/PendingCopyQueue.h"
#include "tests/support/TempDir.h"
#include "transfer/CopyThreads.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class PendingCopyQueueTest : public ::testing::Test {
protected:
  PendingCopyQueueTest() { QDir().mkpath(Dir.File("dst")); }

  // A copy that the queue counts as size source bytes (the file copied is small).
  std::unique_ptr<TQueuedCopy> Copy(const QString& name, qint64 size)
  {
    auto job = std::make_unique<TQueuedCopy>();
    job->Pending.Source = Dir.Write("src/" + name, "data of " + name.toUtf8());
    job->Pending.Dest = Dir.File("dst/" + name);
    job->Pending.Info.Size = size;
    job->Worker = std::make_unique<TCopyThread>(job->Pending.Source, job->Pending.Dest, 0);
    return job;
  }

  TTempDir Dir;
};

}  // namespace

TEST_F(PendingCopyQueueTest, BoundsByCopiesAndBytesAndALargeFileGoesAlone)
{
  TPendingCopyQueue queue({3, 100, 2});
  EXPECT_TRUE(queue.HasRoom(qint64(1) << 40));  // an empty queue takes anything
  queue.Start(Copy("a", 60));
  EXPECT_TRUE(queue.HasRoom(40));
  EXPECT_FALSE(queue.HasRoom(41));
  queue.Start(Copy("b", 40));
  EXPECT_EQ(queue.Copies(), 2);
  EXPECT_EQ(queue.Bytes(), 100);
  EXPECT_TRUE(queue.HasRoom(0));
  queue.AddStep([] {});
  EXPECT_EQ(queue.Copies(), 2);  // a step is no copy
  queue.Start(Copy("c", 0));
  EXPECT_FALSE(queue.HasRoom(0));  // three copies in flight
  queue.TakeOldest();
  EXPECT_EQ(queue.Copies(), 2);
  EXPECT_EQ(queue.Bytes(), 40);
  EXPECT_TRUE(queue.HasRoom(0));
  EXPECT_FALSE(queue.HasRoom(61));

  TPendingCopyQueue big({3, 100, 2});
  big.Start(Copy("large", 1000));
  EXPECT_FALSE(big.HasRoom(0));  // nothing beside a file above the bound
}

TEST_F(PendingCopyQueueTest, EntriesComeBackInTheOrderTheyWereQueued)
{
  TPendingCopyQueue queue({8, qint64(1) << 30, 4});
  std::vector<QString> order;
  for (int i = 0; i < 6; ++i) {
    queue.Start(Copy(QString("f%1").arg(i), 10));
    if (i % 2 == 1)
      queue.AddStep([&order, i] { order.push_back(QString("step%1").arg(i)); });
  }
  while (!queue.Empty()) {
    std::unique_ptr<TQueuedCopy> job = queue.TakeOldest();
    if (job->Step) {
      job->Step();
      continue;
    }
    EXPECT_EQ(job->Worker->WaitForResult(), 0) << job->Worker->SysErrorMsg().toStdString();
    order.push_back(QFileInfo(job->Pending.Dest).fileName());
  }
  const std::vector<QString> expected{"f0", "f1", "step1", "f2", "f3", "step3", "f4", "f5", "step5"};
  EXPECT_EQ(order, expected);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Dir.Read(QString("dst/f%1").arg(i)), QString("data of f%1").arg(i).toUtf8());
}
