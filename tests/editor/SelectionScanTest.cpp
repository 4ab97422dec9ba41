// The count of an entry's selection against what a run of the same task
// copies, the booking of types, link loops, cancel, and the worker thread.
#include "backup/EntryDescription.h"
#include "backup/RunEnums.h"
#include "backup/SelectionScan.h"
#include "backup/TaskEnums.h"
#include "editor/pages/SelectionScanner.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "tests/editor/PlainRunFixture.h"

#include "tests/support/EventWait.h"

#include <QSignalSpy>

#include <unistd.h>

#include <future>

namespace {

// Counts the files an entry selects and holds the result against a real run of the same task, then
// checks how types are booked, how link loops end and what a failed count leaves behind.
// TSelectionScan does the count in the calling thread and writes into the entry; TSelectionScanner
// does it on a worker thread and reports through signals, so its tests have to serve events until
// the end arrives. Where the order of two threads matters, a promise holds the worker in its first
// folder until the test has acted. The last test covers the text that describes an entry's
// selection.
TSelectionContext Today()
{
  TSelectionContext c;
  c.Heute = TodayFromClock();
  return c;
}

// Without a cancel flag the scan gets a null pointer, which stands for a count that cannot be
// stopped. The result tells whether the count went through; the numbers themselves are in the
// entry.
bool Scan(TExtensionList& entry, bool useJunctions = false, const std::atomic<bool>* cancel = nullptr)
{
  TScanSetup setup;
  setup.Selection = Today();
  setup.UseJunctions = useJunctions;
  setup.Cancel = cancel;
  return TSelectionScan(setup).ScanDirEntry(entry);
}

// Null means the type is not listed at all, which differs from a listed type with a count of 0.
// The pointer leads into the list and is good only as long as the list is not changed.
const TExtListData* TypeData(const TExtTypeList& list, const QString& type)
{
  const int i = list.IndexOf(type);
  return i < 0 ? nullptr : &list.Item(i).Data;
}

class SelectionScanTest : public TPlainRunFixture {
protected:
  TExtensionList& Entry() { return Task.Entries[0]; }

  // A tree with several types, a file without extension, hidden files,
  // a folder to leave out and look-alike names.
  void MakeTree()
  {
    Dir.Write("src/a.txt", "alpha");
    Dir.Write("src/b.TXT", "bravo!");
    Dir.Write("src/c.doc", "charlie");
    Dir.Write("src/Makefile", "all:");
    Dir.Write("src/.hidden", "h");
    // The 5000 and 70000 bytes lie on either side of the 60000 byte limit used below, so d.txt
    // passes the size test and e.pdf does not.
    Dir.Write("src/sub/d.txt", QByteArray(5000, 'd'));
    Dir.Write("src/sub/e.pdf", QByteArray(70000, 'e'));
    Dir.Write("src/skip/f.txt", "never");
    Dir.Write("src/x/skip/g.txt", "kept: only src/skip/ is tagged");
    Dir.Write("src/sub/Tarnwick.lock", "a user's file like any other");
  }
};

}  // namespace

// The scan and the run get the same entry, and the run's counters are the yardstick. The fixed
// numbers after that make sure both are not wrong in the same way.
TEST_F(SelectionScanTest, CountsWhatARunOfTheEntryCopies)
{
  MakeTree();
  TExtensionList& e = Entry();
  // Tagged folders are left out here because IncludeDirs is not set. The tag holds for this one
  // path, so src/x/skip/ is still taken in.
  e.SubDirList.Add(Dir.File("src/skip/"));
  // Types are kept in upper case and without the dot, so DOC covers c.doc.
  e.Exclude.SetNames({"DOC"});
  e.SizeLimits.Mode = TSizeMode::szSmaller;
  e.SizeLimits.MaxSize = 60000;
  ASSERT_TRUE(Scan(e));

  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(e.ICount, Counters.FilesCopied) << LogText.toStdString();
  EXPECT_EQ(e.IBytes, Counters.BytesCopied);
  EXPECT_EQ(e.ICount, 7);  // a, b, Makefile, .hidden, d, g, the user's Tarnwick.lock
  // 9 is made up of the 7 files counted, c.doc with its excluded type and e.pdf with its size.
  EXPECT_EQ(e.TCount, 9);  // every file in the folders taken in (nothing of skip/)
  EXPECT_EQ(e.ECount, 1);  // c.doc
  // The 7 bytes are the text "charlie" in c.doc.
  EXPECT_EQ(e.EBytes, 7);
  // e.pdf fails the size test: its type is listed with nothing counted.
  ASSERT_NE(TypeData(e.Include, "PDF"), nullptr);
  EXPECT_EQ(TypeData(e.Include, "PDF")->FileCount, 0);
  ASSERT_NE(TypeData(e.Include, NoExtTypeName), nullptr);
  // a.txt, b.TXT, d.txt and g.txt: the case of the extension makes no difference.
  EXPECT_EQ(TypeData(e.Include, "TXT")->FileCount, 4);
  EXPECT_EQ(TypeDisplayName(NoExtTypeName), "<none>");
  EXPECT_EQ(EntryCountText(e), "7 files totaling " + FileSizeToStr(e.IBytes, false));
}

// With IncludeDirs the tags turn into the list of what to take. Files directly in src are then
// left out, and the total of 4 shows that they are not even looked at.
TEST_F(SelectionScanTest, TaggedOnlyCountsTheTaggedFoldersAndWhatLiesBelowThem)
{
  MakeTree();
  Dir.Write("src/sub/deeper/h.txt", "below a tagged folder");
  TExtensionList& e = Entry();
  // Turns the meaning of the tag list round, from folders to leave out to folders to take in.
  e.IncludeDirs = true;
  e.SubDirList.Add(Dir.File("src/sub/"));
  ASSERT_TRUE(Scan(e));
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(e.ICount, 4);  // d, e, h, the user's Tarnwick.lock
  EXPECT_EQ(e.ICount, Counters.FilesCopied);
  EXPECT_EQ(e.TCount, 4);
}

// Three files of three types go through each case. The types found must end up in the include list
// or outside it just as the mode, the given names or the type filter decide.
TEST(SelectionScan, TypesAreBookedByTheModeOrTheTypeFilter)
{
  TTempDir dir;
  dir.Write("a.txt", "1");
  dir.Write("b.jpg", "22");
  dir.Write("c", "333");
  struct TCase {
    const char* name;
    TIncludeMode mode;
    QStringList listed;
    const char* typeFilter;  // nullptr: off
    QStringList included;
    int iCount;
  } cases[] = {
      {"all except nothing", TIncludeMode::buExclude, {}, nullptr, {"TXT", "JPG", NoExtTypeName}, 3},
      {"only nothing", TIncludeMode::buInclude, {}, nullptr, {}, 0},
      {"only TXT", TIncludeMode::buInclude, {"TXT"}, nullptr, {"TXT"}, 1},
      {"all except JPG", TIncludeMode::buExclude, {"JPG"}, nullptr, {"TXT", NoExtTypeName}, 2},
      {"type filter", TIncludeMode::buInclude, {"TXT"}, "jp*", {"JPG"}, 1},
  };
  for (const TCase& c : cases) {
    TExtensionList e;
    e.SPath = dir.Path();
    e.InclMode = c.mode;
    (c.mode == TIncludeMode::buInclude ? e.Include : e.Exclude).SetNames(c.listed);
    // An active type filter outranks the mode and the names. In the last case TXT is listed as the
    // only type, yet "jp*" takes b.jpg and leaves a.txt out.
    if (c.typeFilter != nullptr) {
      e.EFilter.SetFilter(c.typeFilter);
      e.EFilter.SetMode(TFilterMode::fmInclude);
    }
    ASSERT_TRUE(Scan(e)) << c.name;
    // Both lists are sorted before they are compared, so the order in which the scan met the types
    // does not matter.
    QStringList included = e.Include.Names();
    included.sort();
    QStringList expected = c.included;
    expected.sort();
    EXPECT_EQ(included, expected) << c.name;
    EXPECT_EQ(e.ICount, c.iCount) << c.name;
    // A file is booked either as included or as excluded by its type, so the two counts add up to
    // the three files.
    EXPECT_EQ(e.ICount + e.ECount, 3) << c.name;
    EXPECT_EQ(e.TCount, 3) << c.name;
    // The filter's result is stored as an exclude list, whatever mode the entry had before.
    if (c.typeFilter != nullptr)
      EXPECT_EQ(e.InclMode, TIncludeMode::buExclude) << c.name;
  }
}

// a and b link to each other and a also links to the root, so following the links blindly would go
// round for ever. A folder reached by several ways may count just once.
TEST(SelectionScan, LinksAtEachOtherAndBackUpEndAndCountEachFolderOnce)
{
  TTempDir dir;
  dir.Write("root/a/1.txt", "1");
  dir.Write("root/b/2.txt", "22");
  // A relative link target is resolved from the folder that holds the link, so "../b" inside
  // root/a leads to root/b.
  ASSERT_EQ(::symlink("../b", dir.File("root/a/to_b").toLocal8Bit()), 0);
  ASSERT_EQ(::symlink("../a", dir.File("root/b/to_a").toLocal8Bit()), 0);
  ASSERT_EQ(::symlink("..", dir.File("root/a/up").toLocal8Bit()), 0);
  TExtensionList e;
  e.SPath = dir.File("root");
  ASSERT_TRUE(Scan(e, true));
  EXPECT_EQ(e.ICount, 2);
  // One byte in 1.txt and two in 2.txt; a folder counted twice would give more.
  EXPECT_EQ(e.IBytes, 3);
  // Without following links only the real folders count.
  ASSERT_TRUE(Scan(e, false));
  EXPECT_EQ(e.ICount, 2);
}

// The entry starts with made-up counts that no scan of this folder could give, so any write by a
// scan that did not go through would be noticed.
TEST(SelectionScan, AFailedOrCancelledScanKeepsTheFormerCounts)
{
  TTempDir dir;
  dir.Write("a.txt", "1");
  TExtensionList e;
  e.SPath = dir.Path();
  e.Exclude.SetNames({"OLD"});
  e.ICount = 41;
  e.IBytes = 4100;
  const TExtensionList before = e;
  // Set before the scan begins, so the outcome does not depend on timing.
  const std::atomic<bool> cancelled{true};
  EXPECT_FALSE(Scan(e, false, &cancelled));
  EXPECT_EQ(e.ICount, 41);
  EXPECT_EQ(e.Exclude, before.Exclude);
  e.SPath = dir.File("missing");
  EXPECT_FALSE(Scan(e));
  EXPECT_EQ(e.IBytes, 4100);
}

TEST(SelectionScanner, CountsOnItsThreadAndPutsTheResultIntoTheTask)
{
  TTempDir dir;
  dir.Write("one/a.txt", "1");
  dir.Write("two/b.txt", "22");
  TBackupTask task;
  for (const char* name : {"one", "two", "missing"}) {
    TExtensionList e;
    e.SPath = dir.File(name);
    // DoUpdate and SyncCount get values that a finished count resets, which later tells the
    // counted entries from the one that failed.
    e.DoUpdate = true;
    e.SyncCount = 7;
    task.Entries.Add(e);
  }
  EXPECT_EQ(EntriesToScan(task, false), QList<int>({0, 1, 2}));
  TSelectionScanner scanner;
  QSignalSpy counted(&scanner, &TSelectionScanner::EntryCounted);
  QSignalSpy finished(&scanner, &TSelectionScanner::Finished);
  scanner.Start(task, {0, 1, 2}, Today());
  EXPECT_TRUE(scanner.Running());
  // The wait runs the event loop, which the worker's results need to get into this thread and into
  // the task.
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(finished.first().first().toBool());  // the missing folder ends it
  // Entries 0 and 1 are reported one by one before the missing folder stops the count, and they
  // keep their results.
  EXPECT_EQ(counted.count(), 2);
  EXPECT_EQ(task.Entries[1].IBytes, 2);
  EXPECT_FALSE(task.Entries[1].DoUpdate);
  EXPECT_EQ(task.Entries[1].SyncCount, 0u);
  // The entry that could not be counted is still marked as due for an update.
  EXPECT_TRUE(task.Entries[2].DoUpdate);
  EXPECT_FALSE(scanner.Running());
}

TEST(SelectionScanner, ACancelEndsTheCountAndKeepsWhatTheEntryHad)
{
  TTempDir dir;
  // Enough folders that the count is still running when the first report comes.
  for (int d = 0; d < 60; ++d)
    for (int f = 0; f < 10; ++f)
      dir.Write(QStringLiteral("src/d%1/f%2.txt").arg(d).arg(f), "x");
  TBackupTask task;
  TExtensionList e;
  e.SPath = dir.File("src");
  e.ICount = 5;
  task.Entries.Add(e);
  TSelectionScanner scanner;
  QSignalSpy finished(&scanner, &TSelectionScanner::Finished);
  // The count waits in its first folder until Cancel has been called, so a
  // fast worker cannot finish first.
  std::promise<void> cancelled;
  std::shared_future<void> cancelledSeen = cancelled.get_future().share();
  // The shared future is captured by value, so the worker waits on its own copy and not on a local
  // variable of the test.
  scanner.OnDirEntered = [cancelledSeen](const QString&) { cancelledSeen.wait(); };
  // The order matters: Cancel comes while the worker is held, and only then does set_value let it
  // go on. Released any earlier, it could finish the count before the cancel reached it.
  scanner.Start(task, {0}, Today());
  scanner.Cancel();
  cancelled.set_value();
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(finished.first().first().toBool());
  EXPECT_EQ(task.Entries[0].ICount, 5);
  EXPECT_FALSE(scanner.Running());
}

// A second request while a count is held in its first folder: the first
// is cancelled and nothing of it reaches the task or the signals; only the
// second's result and end come.
TEST(SelectionScanner, ASecondStartReplacesTheCountThatRuns)
{
  TTempDir dir;
  dir.Write("one/a.txt", "1");
  dir.Write("two/b.txt", "22");
  TBackupTask task;
  for (const char* name : {"one", "two"}) {
    TExtensionList e;
    e.SPath = dir.File(name);
    e.ICount = 9;
    task.Entries.Add(e);
  }
  TSelectionScanner scanner;
  QSignalSpy counted(&scanner, &TSelectionScanner::EntryCounted);
  QSignalSpy finished(&scanner, &TSelectionScanner::Finished);
  std::promise<void> replaced;
  std::shared_future<void> replacedSeen = replaced.get_future().share();
  // Written by the worker and read by the test, hence atomic.
  std::atomic<bool> firstHeld{false};
  scanner.OnDirEntered = [&, replacedSeen](const QString&) {
    firstHeld = true;
    replacedSeen.wait();
  };
  scanner.Start(task, {0}, Today());
  // The second Start must meet a count that is really under way, so the test waits until the first
  // one has entered its folder.
  ASSERT_TRUE(ServeEventsUntil([&] { return firstHeld.load(); }));
  // Cleared before the second Start, so the count of entry 1 does not stop at the same gate.
  scanner.OnDirEntered = {};
  scanner.Start(task, {1}, Today());
  // Released only after the second Start, so the first worker wakes up when it has already been
  // replaced.
  replaced.set_value();
  ASSERT_TRUE(finished.wait(10000));
  // Both threads have sent all they will: the first one's end is dropped.
  ASSERT_TRUE(ServeEventsUntil([&] { return scanner.Idle(); }));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(finished.first().first().toBool());
  // The only report carries index 1; one from the replaced count would carry index 0.
  ASSERT_EQ(counted.count(), 1);
  EXPECT_EQ(counted.first().first().toInt(), 1);
  EXPECT_EQ(task.Entries[0].ICount, 9) << "the replaced count left its entry alone";
  EXPECT_EQ(task.Entries[1].IBytes, 2);
}

// Each entry starts from the same bare source and sets a few parts, so the expected text shows
// which piece of the description comes from which setting.
TEST(EntryDescription, FollowsTheGrammarOfItsParts)
{
  const auto entry = [] {
    TExtensionList e;
    e.SPath = "/src";
    return e;
  };
  TExtensionList plain = entry();
  EXPECT_EQ(GetEntryDescription(plain, false), " [all]");

  TExtensionList tagged = entry();
  for (const char* d : {"/src/a/", "/src/b/", "/src/c/"})
    tagged.SubDirList.Add(d);
  tagged.Exclude.SetNames({"TMP"});
  // -3 stands for three folders left out and [E] for a list of excluded types.
  EXPECT_EQ(GetEntryDescription(tagged, false), " [-3] [all] [E]");

  TExtensionList masks = entry();
  masks.FFilter.SetFilter("*.tmp|*.bak");
  masks.FFilter.SetMode(TFilterMode::fmExclude);
  EXPECT_EQ(GetEntryDescription(masks, false), " [all except *.tmp|*.bak]");

  TExtensionList slot = entry();
  slot.TmPeriod.Mode = TTimeMode::tmLastDays;
  slot.TmPeriod.Days = 7;
  slot.TmPeriod.TmRef = TTimeRef::trCreate;
  slot.FFilter.SetFilter("*.doc");
  slot.FFilter.SetMode(TFilterMode::fmInclude);
  slot.Attributes.Archive = TAttrMode::amInclude;
  slot.InclMode = TIncludeMode::buInclude;
  // The time slot, file filter and attributes share one pair of brackets. [C] marks the creation
  // time as reference, and [I] after them says that types are chosen by an include list.
  EXPECT_EQ(GetEntryDescription(slot, false), " [not older than 7 days[C], only *.doc [+a]] [I]");

  TExtensionList sizes = entry();
  sizes.IncludeDirs = true;
  sizes.Attributes.Hidden = TAttrMode::amExclude;
  sizes.SizeLimits.Mode = TSizeMode::szBetween;
  sizes.SizeLimits.MinSize = 1024;
  sizes.SizeLimits.MaxSize = 2048;
  // +0 shows tagged-only mode with no folder tagged yet. The hidden attribute appears as -h
  // because it is excluded.
  EXPECT_EQ(GetEntryDescription(sizes, false),
            " [+0] [all [-h] " + FileSizeToStr(1024, true) + ".." + FileSizeToStr(2048, true) + "]");

  // A filter of 27 characters stays whole in the list, one of 28 is cut to 25.
  TExtensionList longFilter = entry();
  longFilter.FFilter.SetMode(TFilterMode::fmInclude);
  longFilter.FFilter.SetFilter("abcdefg.txt|hijklmn.doc|x.a");
  EXPECT_EQ(GetEntryDescription(longFilter, true), " [only abcdefg.txt|hijklmn.doc|x.a]");
  longFilter.FFilter.SetFilter("abcdefg.txt|hijklmn.doc|x.ab");
  // The first 25 characters end with the x; with the two dots the text is 27 long again. Without
  // the list flag, as in the next check, nothing is cut.
  EXPECT_EQ(GetEntryDescription(longFilter, true), " [only abcdefg.txt|hijklmn.doc|x..]");
  EXPECT_EQ(GetEntryDescription(longFilter, false), " [only abcdefg.txt|hijklmn.doc|x.ab]");

  // An entry of chosen files begins with [F].
  TExtensionList files(TTimePeriod(), TSubDirMode::sdmFiles);
  files.FFilter.SetMode(TFilterMode::fmInclude);
  files.FFilter.SetFilter("a.txt|b.txt");
  EXPECT_EQ(GetEntryDescription(files, true), " [F] [only a.txt|b.txt]");
}
