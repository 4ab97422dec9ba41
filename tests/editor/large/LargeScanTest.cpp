// A tree of 100,000 files counted on the scanner's thread gives the numbers
// a run of the same entry reports, and a cancel ends the count half-way.
#include "backup/FileOps.h"
#include "backup/RunEnums.h"
#include "editor/pages/SelectionScanner.h"
#include "tests/editor/PlainRunFixture.h"

#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 400 folders of 250 files, three types, sizes 0-99 bytes; made with plain
// system calls, as QFile would take most of the test's time.
void MakeLargeTree(const QString& root)
{
  static const char* types[] = {".txt", ".log", ""};
  const QByteArray data(100, 'x');
  for (int d = 0; d < 400; ++d) {
    const QByteArray dir = QFile::encodeName(root) + "/d" + QByteArray::number(d / 20) + "/e" + QByteArray::number(d);
    QDir().mkpath(QFile::decodeName(dir));
    for (int f = 0; f < 250; ++f) {
      const int n = d * 250 + f;
      const QByteArray name = dir + "/f" + QByteArray::number(n) + types[n % 3];
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, data.constData(), n % 100), n % 100);
      ::close(fd);
    }
  }
}

class LargeScanTest : public TPlainRunFixture {
protected:
  LargeScanTest()
  {
    Task.Entries[0].Exclude.SetNames({"LOG"});
    MakeLargeTree(Dir.File("src"));
  }
};

}  // namespace

TEST_F(LargeScanTest, CountsWhatTheRunCopiesAndStopsWhenCancelled)
{
  TSelectionContext context;
  context.Heute = TodayFromClock();
  TSelectionScanner scanner;
  QSignalSpy finished(&scanner, &TSelectionScanner::Finished);
  ASSERT_TRUE(scanner.Start(Task, {0}, context));
  ASSERT_TRUE(finished.wait(120000));
  ASSERT_TRUE(finished.first().first().toBool());
  const TExtensionList counted = Task.Entries[0];
  EXPECT_EQ(counted.TCount, 100000);
  EXPECT_EQ(counted.ECount, 33333);

  // The run over an up-to-date copy (cp -a keeps the times) examines every
  // file it selects and copies none: its numbers without 100,000 copies.
  const QString copy = EntryDestinationDir(Task.DestMode, Task.DriveId, Task.FnMode, Dir.File("dst"), Dir.File("src"));
  QDir().mkpath(copy);
  // A loaded machine copies 100,000 files slowly: the limit only catches a hang.
  ASSERT_EQ(RunTool(FindTool("cp"), {"-a", Dir.File("src") + "/.", copy}, {}, 600000).ExitCode, 0);
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.left(2000).toStdString();
  EXPECT_EQ(Counters.FilesCopied, 0);
  EXPECT_EQ(counted.ICount, Counters.FilesProcessed);
  EXPECT_EQ(counted.IBytes, Counters.BytesProcessed);

  // A cancel at the first report: the count ends without a result, and the
  // entry keeps the counts it had.
  finished.clear();
  int reports = 0;
  QString lastDir;
  QObject::connect(&scanner, &TSelectionScanner::Progress, [&](const QString& dir) {
    ++reports;
    lastDir = dir;
    scanner.Cancel();
  });
  Task.Entries[0].Exclude.SetNames({});
  ASSERT_TRUE(scanner.Start(Task, {0}, context));
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_FALSE(finished.first().first().toBool());
  EXPECT_FALSE(scanner.Running());
  EXPECT_EQ(Task.Entries[0].ICount, counted.ICount);
  EXPECT_LE(reports, 2);
}
