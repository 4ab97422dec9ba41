// The directory watch: what it tells for changes of files and folders, the
// folders that appear after it started, and how it finds what it could not
// be told (an overflow, a vanished folder, folders beyond the watch limit).
#include "programs/sentrel/DirectoryWatch.h"

#include "foundation/Exceptions.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using TSeen = std::pair<TWatchAction, QString>;

// The callbacks fill Seen, Markers and Errors, and a test reads them after StartWatch and Settle
// have served events until the watch caught up. The tree starts with a.txt and sub/deep/x.txt, two
// levels down, so a test can tell a watched subfolder from a watched root.
class DirectoryWatchTest : public ::testing::Test {
protected:
  DirectoryWatchTest()
  {
    Root = Dir.File("tree");
    QDir().mkpath(Root + "/sub/deep");
    Dir.Write("tree/a.txt", "a");
    Dir.Write("tree/sub/deep/x.txt", "x");
    Watch.SetDirectory(Root);
    // Names beginning with ".marker" go to Markers and stay out of Seen, so the files Settle
    // writes can't upset a test that compares the whole of Seen. The id must be the 7 that Watch
    // was constructed with.
    Watch.SetOnNotify([this](TDirectoryWatch&, int id, TWatchAction action, const QString& name) {
      EXPECT_EQ(id, 7);
      if (!name.startsWith(".marker"))
        Seen.emplace_back(action, name);
      if (name.startsWith(".marker"))
        Markers.append(name);
    });
    Watch.SetOnError([this](TDirectoryWatch&, int code, const QString& text) { Errors.emplace_back(code, text); });
  }

  // Started, the whole tree watched, and what the start found forgotten.
  void StartWatch()
  {
    Watch.Start();
    ASSERT_TRUE(ServeEventsUntil([&] { return Watch.Ready(); }, 30000));
    // Settle has to come before the clear: a late report about the files of the constructor would
    // otherwise land in Seen after it was emptied and count as a change made by the test.
    Settle();
    Seen.clear();
  }

  // Everything changed before has been told: a marker written last comes last.
  void Settle()
  {
    // The counter gives each marker a fresh name, .marker1, then .marker2. With a fixed name the
    // second Settle would find the first marker in the list and return at once, before the new
    // changes were told.
    const QString name = QString(".marker%1").arg(++MarkerCount);
    Dir.Write("tree/" + name, "");
    ASSERT_TRUE(ServeEventsUntil([&] { return Markers.contains(name); }, 30000));
  }

  // For tests where the timing decides which action is told, so that the name alone can be
  // checked.
  bool SawName(const QString& name) const
  {
    return std::any_of(Seen.begin(), Seen.end(), [&](const TSeen& s) { return s.second == name; });
  }
  bool Saw(TWatchAction action, const QString& name) const
  {
    return std::find(Seen.begin(), Seen.end(), TSeen{action, name}) != Seen.end();
  }

  TTempDir Dir;
  QString Root;
  TDirectoryWatch Watch{7};
  std::vector<TSeen> Seen;
  QStringList Markers;
  int MarkerCount = 0;
  std::vector<std::pair<int, QString>> Errors;
};

TEST_F(DirectoryWatchTest, RenameTellsTheOldNameThenTheNew)
{
  StartWatch();
  ASSERT_TRUE(QFile::rename(Root + "/a.txt", Root + "/b.txt"));
  Settle();
  // The whole list is compared, so a missing, additional or swapped report fails: the old name has
  // to come directly before the new one.
  EXPECT_EQ(Seen, (std::vector<TSeen>{{TWatchAction::waRenamedOld, "a.txt"}, {TWatchAction::waRenamedNew, "b.txt"}}));
}

TEST_F(DirectoryWatchTest, FilesAreNamedRelativeToTheWatchedFolder)
{
  StartWatch();
  Dir.Write("tree/sub/deep/y.txt", "new");
  QFile::remove(Root + "/sub/deep/x.txt");
  Settle();
  // A new file with content is told twice, as added and as modified; a test that waits for one
  // report must not take the other for an error.
  EXPECT_TRUE(Saw(TWatchAction::waAdded, "sub/deep/y.txt"));
  EXPECT_TRUE(Saw(TWatchAction::waModified, "sub/deep/y.txt"));
  EXPECT_TRUE(Saw(TWatchAction::waRemoved, "sub/deep/x.txt"));
}

TEST_F(DirectoryWatchTest, FoldersMadeAfterTheStartAreWatchedAndTheirFirstFilesTold)
{
  StartWatch();
  // The file may come before the folder's watch: it is told either way.
  ASSERT_TRUE(QDir().mkpath(Root + "/new/inner"));
  Dir.Write("tree/new/inner/first.txt", "1");
  Settle();
  // No action is checked here, because it depends on whether the folder was watched before the
  // file was written. After the Settle the folder is surely watched, so second.txt must come as
  // waAdded.
  EXPECT_TRUE(SawName("new/inner/first.txt"));
  Dir.Write("tree/new/inner/second.txt", "2");
  Settle();
  EXPECT_TRUE(Saw(TWatchAction::waAdded, "new/inner/second.txt"));
}

TEST_F(DirectoryWatchTest, AFolderRenamedInsideTheTreeIsToldWithItsFilesAndWatchedUnderItsNewName)
{
  StartWatch();
  ASSERT_TRUE(QDir().rename(Root + "/sub", Root + "/moved"));
  Settle();
  // The old folder is told as a single name with a slash at its end, while the new place is told
  // file by file. A receiver drops all below "sub/" and adds moved/deep/x.txt.
  EXPECT_TRUE(Saw(TWatchAction::waRenamedOld, "sub/"));
  EXPECT_TRUE(Saw(TWatchAction::waRenamedNew, "moved/deep/x.txt"));
  Seen.clear();
  Dir.Write("tree/moved/deep/later.txt", "l");
  Settle();
  EXPECT_TRUE(Saw(TWatchAction::waAdded, "moved/deep/later.txt"));
  // A watch that kept its old path after the rename would tell the new file under sub/, a folder
  // that no longer exists.
  EXPECT_FALSE(SawName("sub/deep/later.txt"));
}

TEST_F(DirectoryWatchTest, AFolderMovedInIsToldAsItsFilesAndOneMovedOutIsForgotten)
{
  // The folder lies beside the tree in the same temporary folder: it is not watched, yet can be
  // moved in with a plain rename. It is filled before the start, so its file can become known
  // through the move alone.
  Dir.Write("outside/in/z.txt", "z");
  StartWatch();
  ASSERT_TRUE(QDir().rename(Dir.File("outside/in"), Root + "/in"));
  ASSERT_TRUE(QDir().rename(Root + "/sub", Dir.File("outside/sub")));
  Settle();
  EXPECT_TRUE(Saw(TWatchAction::waRenamedNew, "in/z.txt"));
  EXPECT_TRUE(Saw(TWatchAction::waRenamedOld, "sub/"));
  Seen.clear();
  Dir.Write("outside/sub/deep/gone.txt", "g");
  Dir.Write("tree/in/here.txt", "h");
  Settle();
  EXPECT_TRUE(Saw(TWatchAction::waAdded, "in/here.txt"));
  // The search is for a part of the name, as a watch left on the moved folder might tell the file
  // under any path.
  EXPECT_FALSE(std::any_of(Seen.begin(), Seen.end(), [](const TSeen& s) { return s.second.contains("gone"); }));
}

TEST_F(DirectoryWatchTest, StartRefusesAnEmptyOrMissingFolderAndStaysStopped)
{
  TDirectoryWatch empty(1);
  try {
    empty.Start();
    // FAIL returns from the test and throws nothing, so the handler below does not catch it.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Please specify a directory to watch");
  }
  TDirectoryWatch missing(1);
  missing.SetDirectory(Dir.File("nowhere"));
  try {
    missing.Start();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Error trying to create file handle for \"" + Dir.File("nowhere") + "\""))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(missing.Running());
}

TEST_F(DirectoryWatchTest, SettingsRestartOnlyWhenTheyChange)
{
  int changes = 0;
  Watch.SetOnChange([&](TDirectoryWatch&) { ++changes; });
  StartWatch();
  // The start itself counts as the first change. The second Start, the same folder with blanks
  // around it and the subtree setting already in force must leave the count at 1.
  EXPECT_EQ(changes, 1);
  Watch.Start();
  Watch.SetDirectory("  " + Root + "  ");
  Watch.SetWatchSubTree(true);
  EXPECT_EQ(changes, 1);
  // Without waAdded only the writing of a new file is told.
  Watch.SetWatchActions({TWatchAction::waModified});
  // New actions on a running watch do count. Settle goes on working without waAdded because the
  // empty marker file is told as a modification too.
  EXPECT_EQ(changes, 2);
  Dir.Write("tree/new.txt", "n");
  Settle();
  EXPECT_TRUE(Saw(TWatchAction::waModified, "new.txt"));
  EXPECT_FALSE(Saw(TWatchAction::waAdded, "new.txt"));
}

TEST_F(DirectoryWatchTest, ChangesTheSystemDroppedAreFoundByTheirTimesAfterTheOverflow)
{
  std::atomic<bool> hold{false};
  std::atomic<bool> drop{false};
  Watch.SetBeforeRead([&] {
    while (hold.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // True makes the watch treat this read as an overflow. The exchange resets the flag in the
    // same step, so one read is lost and the following ones are delivered again.
    return drop.exchange(false);
  });
  StartWatch();
  hold = true;
  Dir.Write("tree/sub/burst1.txt", "1");
  Dir.Write("tree/sub/deep/burst2.txt", "2");
  ASSERT_TRUE(QFile::rename(Root + "/a.txt", Root + "/sub/a-renamed.txt"));
  // drop must be set before hold is released, or the waiting read could return false and deliver
  // the changes in the normal way.
  drop = true;
  hold = false;
  // Ready alone would not do, as it may still be true from the start; the error shows that the
  // overflow was noticed.
  ASSERT_TRUE(ServeEventsUntil([&] { return !Errors.empty() && Watch.Ready(); }, 30000));
  Settle();
  EXPECT_EQ(Errors.front().first, TWatchError::Overflow);
  EXPECT_TRUE(Saw(TWatchAction::waModified, "sub/burst1.txt"));
  EXPECT_TRUE(Saw(TWatchAction::waModified, "sub/deep/burst2.txt"));
  // A search afterwards finds the file at its present place and can't tell that it was renamed, so
  // it comes as modified under the new name.
  EXPECT_TRUE(Saw(TWatchAction::waModified, "sub/a-renamed.txt"));
  // The watches were set up afresh: later changes are told again.
  Seen.clear();
  Dir.Write("tree/sub/deep/after.txt", "a");
  Settle();
  EXPECT_TRUE(Saw(TWatchAction::waAdded, "sub/deep/after.txt"));
}

TEST_F(DirectoryWatchTest, AVanishedFolderIsReportedAndWatchedAgainWhenItIsBack)
{
  Watch.SetRetryMs(50);
  StartWatch();
  ASSERT_TRUE(QDir(Root).removeRecursively());
  ASSERT_TRUE(ServeEventsUntil([&] { return !Errors.empty(); }, 30000));
  EXPECT_TRUE(Errors.front().second.contains("no longer available")) << Errors.front().second.toStdString();
  // Running and Ready part here: the watch stays started while its folder is gone, and becomes
  // ready once a later try finds the folder again.
  EXPECT_FALSE(Watch.Ready());
  EXPECT_TRUE(Watch.Running());
  Dir.Write("tree/back/again.txt", "b");
  ASSERT_TRUE(ServeEventsUntil([&] { return Watch.Ready(); }, 30000));
  Settle();
  EXPECT_TRUE(SawName("back/again.txt"));
}

TEST_F(DirectoryWatchTest, FoldersBeyondTheWatchLimitAreReportedAndLookedThroughAtIntervals)
{
  // The root and sub fit; sub/deep and what follows do not.
  Watch.SetMaxWatches(2);
  Watch.SetRescanMs(100);
  StartWatch();
  ASSERT_FALSE(Errors.empty());
  EXPECT_EQ(Errors.front().first, TWatchError::WatchLimit);
  // The tree has three folders, the root, sub and sub/deep. With a limit of 2 one remains without
  // a watch, hence the 1.
  EXPECT_TRUE(Errors.front().second.startsWith("1 folders of")) << Errors.front().second.toStdString();
  Dir.Write("tree/sub/deep/unwatched.txt", "u");
  // Settle would not help: its marker lies in the watched root and may be told before the next
  // look through sub/deep. The test therefore waits for the report itself.
  ASSERT_TRUE(ServeEventsUntil([&] { return Saw(TWatchAction::waModified, "sub/deep/unwatched.txt"); }, 30000));
}

}  // namespace
