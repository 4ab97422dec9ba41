// Large trees: every change in a tree of 10,000 folders reaches the
// destination within one interval, and so does every change of a burst
// larger than the system's queue of changes (checked with rsync).
#include "tests/programs/sentrel/SentrelTestSupport.h"

#include <QFile>

#include <atomic>
#include <thread>

namespace {

class TreeTest : public TMonitorFixture {
protected:
  // Folders of the large tree (100 x 100) and of the small one (10 x 10).
  static QString Folder(int i) { return QString("d%1/e%2").arg(i % 100, 2, 10, QChar('0')).arg(i * 7 % 100); }
  static QString SmallFolder(int i) { return QString("d%1/e%2").arg(i % 10, 2, 10, QChar('0')).arg(i / 10 % 10); }

  void MakeFolders(int top, int below)
  {
    for (int d = 0; d < top; ++d)
      for (int e = 0; e < below; ++e)
        ASSERT_TRUE(QDir().mkpath(Dir.File(QString("src/d%1/e%2").arg(d, 2, 10, QChar('0')).arg(e))));
  }

  // The waiting changes are copied at the end of one interval of 5 s.
  void OneInterval()
  {
    Settle();
    for (int i = 0; i < 5; ++i)
      Monitor.Tick();
    Monitor.WaitForCopies();
    EXPECT_TRUE(Observer.LinesWith("  *** ").isEmpty()) << Observer.LinesWith("  *** ").join('\n').toStdString();
  }
};

TEST_F(TreeTest, EveryChangeInATreeOfTenThousandFoldersReachesTheDestinationWithinOneInterval)
{
  TN_REQUIRE_TOOL("rsync");
  MakeFolders(100, 100);
  Dir.Write("outside/pack/p1.txt", "p1");
  Dir.Write("outside/pack/inner/p2.txt", "p2");
  AddEntries();
  Start(5);
  for (int i = 0; i < 1000; ++i)
    Dir.Write("src/" + Folder(i) + QString("/f%1.txt").arg(i), QByteArray::number(i));
  OneInterval();
  EXPECT_EQ(Differences(Dir.File("src")), "");

  for (int i = 0; i < 300; ++i)
    Dir.Write("src/" + Folder(i) + QString("/f%1.txt").arg(i), "changed " + QByteArray::number(i));
  for (int i = 300; i < 400; ++i)
    ASSERT_TRUE(QFile::rename(Dir.File("src/" + Folder(i) + QString("/f%1.txt").arg(i)),
                              Dir.File("src/" + Folder(i) + QString("/g%1.txt").arg(i))));
  for (int i = 400; i < 500; ++i)
    ASSERT_TRUE(QFile::rename(Dir.File("src/" + Folder(i) + QString("/f%1.txt").arg(i)),
                              Dir.File(QString("src/d99/e99/moved%1.txt").arg(i))));
  for (int i = 500; i < 600; ++i)
    ASSERT_TRUE(QFile::remove(Dir.File("src/" + Folder(i) + QString("/f%1.txt").arg(i))));
  for (int k = 0; k < 50; ++k) {
    ASSERT_TRUE(QDir().mkpath(Dir.File(QString("src/new%1/sub").arg(k))));
    Dir.Write(QString("src/new%1/sub/a.txt").arg(k), "a");
    Dir.Write(QString("src/new%1/b.txt").arg(k), "b");
  }
  ASSERT_TRUE(QDir().rename(Dir.File("src/d10"), Dir.File("src/d10-renamed")));
  ASSERT_TRUE(QDir().rename(Dir.File("outside/pack"), Dir.File("src/d20/pack")));
  OneInterval();
  EXPECT_EQ(Differences(Dir.File("src")), "");
  EXPECT_TRUE(Observer.Problems.isEmpty()) << Observer.Problems.join('\n').toStdString();
}

TEST_F(TreeTest, AfterTheSystemsQueueRanOverALookByTimeStillFindsEveryChangedFile)
{
  TN_REQUIRE_TOOL("rsync");
  const int queue = QString::fromLatin1(ReadWholeFile("/proc/sys/fs/inotify/max_queued_events")).trimmed().toInt();
  // A queue too large to fill here is run over by throwing its changes away.
  const bool fill = queue > 0 && queue <= 100000;
  std::atomic<bool> hold{false}, drop{false};
  Monitor.SetWatchSetup([&](TDirectoryWatch& watch) {
    watch.SetBeforeRead([&] {
      while (hold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return drop.exchange(false);
    });
  });
  MakeFolders(10, 10);
  AddEntries();
  Start(5);
  for (int i = 0; i < 200; ++i)
    Dir.Write("src/" + SmallFolder(i) + QString("/f%1.txt").arg(i), QByteArray::number(i));
  OneInterval();
  ASSERT_EQ(Differences(Dir.File("src")), "");

  // Each new file is made, written and closed: three changes.
  const int burst = fill ? queue / 2 + 1000 : 3000;
  hold = true;
  for (int i = 0; i < burst; ++i)
    Dir.Write("src/" + SmallFolder(i) + QString("/burst%1.txt").arg(i), QByteArray::number(i));
  for (int i = 0; i < 200; i += 3)
    Dir.Write("src/" + SmallFolder(i) + QString("/f%1.txt").arg(i), "changed in the burst");
  drop = !fill;
  hold = false;
  ASSERT_TRUE(ServeEventsUntil([&] { return !Observer.Problems.isEmpty() && Monitor.Entry(0).DirWatch->Ready(); }, 120000));
  EXPECT_TRUE(Observer.Problems[0].contains("Too many changes at once")) << Observer.Problems[0].toStdString();
  OneInterval();
  EXPECT_EQ(Differences(Dir.File("src")), "");
}

}  // namespace
