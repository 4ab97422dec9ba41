// A tree of 100,000 files counted on the scanner's thread gives the numbers
// a run of the same entry reports, and a cancel ends the count half-way;
// the editor answers clicks while it counts such a tree.
#include "backup/FileOps.h"
#include "backup/RunEnums.h"
#include "backup/BackupTaskFile.h"
#include "editor/BackupForm.h"
#include "editor/pages/SelectionScanner.h"
#include "foundation/ProgUtils.h"
#include "tests/support/ControlByName.h"
#include "tests/support/EventWait.h"
#include "tests/editor/PlainRunFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>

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
  scanner.Start(Task, {0}, context);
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
  scanner.Start(Task, {0}, context);
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_FALSE(finished.first().first().toBool());
  EXPECT_FALSE(scanner.Running());
  EXPECT_EQ(Task.Entries[0].ICount, counted.ICount);
  EXPECT_LE(reports, 2);
}

// The task is opened with unknown counts, so the editor counts the tree; the
// count is held in its 50th folder (on its own thread) while the user
// clicks the page "Files": the page changes and shows the total as being
// counted. Released, the count fills the totals. A second editor is closed
// with Escape while its count is held: it closes, the count ends, nothing
// is left waiting.
TEST_F(LargeScanTest, TheEditorAnswersClicksWhileItCountsALargeTree)
{
  Task.Entries[0].Exclude.SetNames({});
  Task.Entries[0].ICount = -1;
  Task.Entries[0].IBytes = -1;
  const QString file = Dir.File("large.buj");
  ASSERT_TRUE(WriteTaskFile(file, Task, {}, DefaultTaskFileEnv()).Ok);

  for (const bool closeMidway : {false, true}) {
    SCOPED_TRACE(closeMidway ? "closed while counting" : "clicked while counting");
    TBackupForm form;
    form.ChooseTaskFile = [file](const QString&, const QString&, bool) { return file; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> entered{0};
    auto* scanner = form.findChild<TSelectionScanner*>();
    ASSERT_NE(scanner, nullptr);
    // The bound only keeps an editor that waits for its count from hanging the test.
    scanner->OnDirEntered = [&entered, released](const QString&) {
      if (++entered == 50)
        released.wait_for(std::chrono::seconds(60));
    };
    QTest::mouseClick(Control<QPushButton>(&form, "LoadTaskBtn"), Qt::LeftButton);
    EXPECT_EQ(form.ActTaskName(), file) << "Open returned while the count runs";
    ASSERT_TRUE(ServeEventsUntil([&] { return entered.load() >= 50; }, 60000));
    EXPECT_TRUE(form.Counting());

    if (!closeMidway) {
      auto* pages = Control<QTabWidget>(&form, "pcSelection");
      QTabBar* bar = pages->tabBar();
      const int filesTab = pages->indexOf(form.findChild<QWidget*>("tsFiles"));
      ASSERT_GE(filesTab, 0);
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(filesTab).center());
      EXPECT_EQ(pages->currentIndex(), filesTab) << "the click was answered while the count is held";
      EXPECT_EQ(Control<QLabel>(&form, "lblFilesTotal")->text(), "Counting…");
      release.set_value();
      ASSERT_TRUE(ServeEventsUntil([&] { return !form.Counting(); }, 120000));
      EXPECT_EQ(form.Task().Entries[0].TCount, 100000);
      const QString total = FilesTotalingText(form.Task().Entries[0].ICount, form.Task().Entries[0].IBytes);
      EXPECT_EQ(Control<QLabel>(&form, "lblFilesTotal")->text(), total);
      EXPECT_EQ(Control<QLabel>(&form, "lblSum")->text(), total);
    } else {
      QTest::keyClick(&form, Qt::Key_Escape);
      EXPECT_FALSE(form.isVisible());
      release.set_value();
      ASSERT_TRUE(ServeEventsUntil([&] { return scanner->Idle(); }, 60000));
      EXPECT_FALSE(form.Counting());
      EXPECT_TRUE(form.Task().Entries[0].CountsUnknown()) << "the cancelled count left the entry as it was";
    }
  }
}
