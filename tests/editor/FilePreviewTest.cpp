// The selection preview lists exactly what a run copies: both walk one tree
// and their lists are compared, file by file.
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "editor/FilePreview.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QButtonGroup>
#include <QGroupBox>
#include "foundation/ProgUtils.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>

#include <set>

namespace {

using TNames = std::set<QString>;

// A tree with what a selection must weigh: types left out, a name filter,
// a folder tagged as excluded, hidden files, a user's lock file, links to a
// file, to nowhere and back up the tree.
void MakeTree(const TTempDir& dir)
{
  dir.Write("src/keep.txt", "k");
  dir.Write("src/skip.tmp", "t");
  dir.Write("src/.hidden", "h");
  dir.Write("src/Tarnwick.lock", "");
  dir.Write("src/noext", "n");
  dir.Write("src/sub/a.doc", "a");
  dir.Write("src/sub/b.tmp", "b");
  dir.Write("src/sub/deeper/c.txt", "c");
  // Fits the name filter draft-* three folders down, so the filter has to reach below the top
  // folder.
  dir.Write("src/sub/deeper/draft-c.txt", "c2");
  dir.Write("src/excluded/x.txt", "x");
  dir.Write("src/excluded/inner/y.txt", "y");
  QDir().mkpath(dir.File("src/empty"));
  QFile::link(dir.File("src/keep.txt"), dir.File("src/link-to-file.txt"));
  // The target is never created, which makes this link dangle.
  QFile::link(dir.File("src/nowhere"), dir.File("src/dangling.txt"));
  // Points back to the root of the tree, so a walk that follows links would go round without end
  // unless it notices the loop.
  QFile::link(dir.File("src"), dir.File("src/sub/loop"));
}

void SelectLikeAUser(TExtensionList& entry, const TTempDir& dir)
{
  entry.InclMode = TIncludeMode::buExclude;
  // Written in capitals while the files end in .tmp; the run must still leave skip.tmp out, so
  // types match regardless of case.
  entry.Exclude.Add("TMP");
  entry.FFilter.SetFilter("draft-*");
  entry.FFilter.SetMode(TFilterMode::fmExclude);
  entry.SubDirList.Add(dir.File("src/excluded/"));
}

// "dir/name" of every file line, from the relative directory lines.
TNames PreviewFiles(const TPreviewList& list)
{
  TNames names;
  QString dir;
  for (const TPreviewLine& line : list.Lines) {
    // A file line carries just its name and belongs to the last directory line before it, so the
    // order of the lines matters. "*./sub" followed by " a.doc|..." gives "sub/a.doc", and the
    // root line "*./" leaves the folder empty. Lists built with full paths do not fit this cut of
    // three characters.
    if (line.Text.startsWith(u'*') || line.Text.startsWith(u'#')) {
      dir = line.Text.mid(3);  // "*./" + relative path
      continue;
    }
    const QString name = line.Text.mid(1).section(u'|', 0, 0);
    names.insert(dir.isEmpty() ? name : dir + u'/' + name);
  }
  return names;
}

// The files of the run's log lines "Copied: "rel" ...".
TNames CopiedFiles(const QString& log)
{
  TNames names;
  static const QRegularExpression copied(QStringLiteral("Copied(?: and verified)?: \"([^\"]+)\""));
  auto it = copied.globalMatch(log);
  while (it.hasNext())
    names.insert(it.next().captured(1));
  return names;
}

TNames AllFilesBelow(const QString& root)
{
  TNames names;
  // The iterator does not enter linked folders without FollowSymlinks. System is needed to see
  // broken links, which are then skipped: exists() looks at the target, so a link that does not
  // exist is a dangling one.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).isSymLink() && !QFileInfo(path).exists())
      continue;
    if (path.contains("/loop/"))
      continue;
    names.insert(QDir(root).relativeFilePath(path));
  }
  return names;
}

std::string Joined(const TNames& names)
{
  QStringList l(names.begin(), names.end());
  return l.join(", ").toStdString();
}

// The context is taken from the task at the time of the call, so the task's settings must be final
// before, as with UseJunctions in the first test.
TPreviewRequest Request(const TBackupTask& task, bool inverse)
{
  TPreviewRequest r;
  r.Inverse = inverse;
  r.ArchiveCheck = true;
  r.Context = PreviewContext(task);
  return r;
}

}  // namespace

TEST(FilePreviewTest, ThePreviewListsExactlyTheFilesTheRunCopies)
{
  TTempDir dir;
  MakeTree(dir);
  TTestRun run(dir);
  SelectLikeAUser(run.Task.Entries[0], dir);
  for (bool followLinks : {false, true}) {
    SCOPED_TRACE(followLinks ? "links followed" : "links not followed");
    // The second pass starts with no destination, so files left by the first cannot keep the run
    // from copying and logging them again.
    QDir(dir.File("dest")).removeRecursively();
    run.Task.UseJunctions = followLinks;
    TPreviewList list;
    ASSERT_TRUE(BuildPreviewList(run.Task, run.Task.Entries[0], Request(run.Task, false), list));
    ASSERT_EQ(run.Run(), TBuResult::brOK) << run.LogText.toStdString();
    const TNames copied = CopiedFiles(run.LogText);
    // Two empty sets would also be equal, so the comparison below means something just when files
    // were copied.
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(PreviewFiles(list), copied) << "preview: " << Joined(PreviewFiles(list)) << "\nrun: " << Joined(copied);
    // The sets drop duplicates but Count does not, so a file listed twice shows up here.
    EXPECT_EQ(list.Count, int(copied.size()));
  }
  EXPECT_EQ(CopiedFiles(run.LogText).count("keep.txt"), 1u);
  EXPECT_EQ(CopiedFiles(run.LogText).count("skip.tmp"), 0u);
}

TEST(FilePreviewTest, TheInversePreviewListsEveryOtherFileOfTheFoldersLookedAt)
{
  TTempDir dir;
  MakeTree(dir);
  TTestRun run(dir);
  SelectLikeAUser(run.Task.Entries[0], dir);
  TPreviewList in, out;
  BuildPreviewList(run.Task, run.Task.Entries[0], Request(run.Task, false), in);
  BuildPreviewList(run.Task, run.Task.Entries[0], Request(run.Task, true), out);
  const TNames a = PreviewFiles(in), b = PreviewFiles(out);
  // No name may be in both lists; together with the comparison of the union below, each expected
  // file is in exactly one of them.
  for (const QString& name : b)
    EXPECT_EQ(a.count(name), 0u) << name.toStdString();
  TNames all = a;
  all.insert(b.begin(), b.end());
  // Everything but what the excluded folder holds: that folder is a "#" line.
  TNames expected = AllFilesBelow(dir.File("src"));
  expected.erase("excluded/x.txt");
  expected.erase("excluded/inner/y.txt");
  EXPECT_EQ(all, expected) << Joined(all) << "\n" << Joined(expected);
  bool excludedMarked = false;
  for (const TPreviewLine& line : out.Lines)
    excludedMarked |= line.Text == "#./excluded";
  EXPECT_TRUE(excludedMarked);
}

TEST(FilePreviewTest, LinesCarryTheirDirectoryFilesSizesAndCounts)
{
  TTempDir dir;
  dir.Write("src/one.txt", QByteArray(2048, 'x'));
  QDir().mkpath(dir.File("src/empty"));
  TTestRun run(dir);
  TPreviewRequest request = Request(run.Task, false);
  request.FullPaths = true;
  TPreviewList list;
  BuildPreviewList(run.Task, run.Task.Entries[0], request, list);
  // The list is indexed below, so the test stops here if the count differs: two directory lines
  // and one file line.
  ASSERT_EQ(list.Lines.size(), 3);
  EXPECT_EQ(list.Lines[0].Text, "*" + dir.File("src"));
  EXPECT_EQ(list.Lines[0].Count, 1);
  EXPECT_TRUE(list.Lines[1].Text.startsWith(" one.txt|")) << list.Lines[1].Text.toStdString();
  // A file line is name, time and size parted by bars, so section 2 is the size.
  EXPECT_EQ(list.Lines[1].Text.section(u'|', 2), FileSizeToStr(2048, false));
  EXPECT_EQ(list.Lines[2].Text, "*" + dir.File("src/empty"));
  EXPECT_EQ(list.Lines[2].Count, 0);
  // Counts files, not lines: one file among three lines.
  EXPECT_EQ(list.Count, 1);
  EXPECT_EQ(list.Size, 2048);
}

TEST(FilePreviewTest, ABuildIsCancelledOnTheWorkerThread)
{
  TTempDir dir;
  for (int i = 0; i < 300; ++i)
    dir.Write(QString("src/d%1/f.txt").arg(i), "x");
  TTestRun run(dir);
  // Set before the build starts, so the cancel does not depend on timing. How far the build gets
  // is left open, as long as it stays below the 300 files.
  std::atomic_bool cancel{true};
  TPreviewList list;
  EXPECT_FALSE(BuildPreviewList(run.Task, run.Task.Entries[0], Request(run.Task, false), list, &cancel));
  EXPECT_TRUE(list.Cancelled);
  EXPECT_LT(list.Count, 300);

  TPreviewThread thread(run.Task, 0, Request(run.Task, false));
  thread.start();
  // The result is read after the thread has ended; if it has not within 20 seconds, the test stops
  // before touching it.
  ASSERT_TRUE(thread.wait(20000));
  EXPECT_FALSE(thread.Result().Cancelled);
  EXPECT_EQ(thread.Result().Count, 300);
}

TEST(FilePreviewTest, TheBackgroundBuildHandsTheListToTheGuiThread)
{
  TTempDir dir;
  dir.Write("src/a.txt", "a");
  dir.Write("src/b/c.txt", "c");
  TTestRun run(dir);
  TPreviewList list;
  bool built = false;
  // The callback writes to locals by reference, so the test serves events until it has run.
  BuildPreviewInBackground(run.Task, 0, Request(run.Task, false), [&](const TPreviewList& result) {
    list = result;
    built = true;
  });
  // The result arrives through the event loop, which is not served until the next line.
  EXPECT_FALSE(built) << "the call returns before the list is built";
  ASSERT_TRUE(ServeEventsUntil([&] { return built; }));
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(PreviewFiles(list), (TNames{"a.txt", "b/c.txt"}));
}

class FilePreviewWindowTest : public TWindowedTest {};

TEST_F(FilePreviewWindowTest, DirectoryChoicesAndSearchPickTheRows)
{
  TPreviewList list;
  // Seven lines, numbered 0 to 6: the root with two files, an empty folder at 3, a tagged one at
  // 4, and docs at 5 with its file.
  list.Lines = {{"*./", 2}, {" abc.txt|2026-01-02 10:00:00|1 KiB", 0}, {" other.md|2026-01-02 10:00:00|2 KiB", 0},
                {"*./empty", 0}, {"#./tagged", 0}, {"*./docs", 1}, {" a1.txt|2026-01-02 10:00:00|3 KiB", 0}};
  TShowFilePreview window;
  window.Prepare("Preview", "/home/me", "Hint", 0, list);
  EXPECT_EQ(window.FileCount(), 6);  // "Only selected": no "#" rows
  window.FDirButtons->button(TShowFilePreview::dcAll)->click();
  EXPECT_EQ(window.FileCount(), 7);
  window.FDirButtons->button(TShowFilePreview::dcOnlyNotEmpty)->click();
  EXPECT_EQ(window.FileCount(), 5);  // the empty directory goes too

  // "abc" is a part of a line; "a*.txt" a mask the whole stored line must match.
  window.edSearch->setText("ABC");
  window.btSearch->click();
  EXPECT_EQ(window.FileIndex().value(window.FoundRow()), 1);
  window.edSearch->setText("a*.txt");
  window.btSearch->click();
  // File lines start with a blank and end with the size, so this mask fits none of them as a
  // whole.
  EXPECT_EQ(window.FoundRow(), -1);
  window.edSearch->setText("*docs");
  window.btSearch->click();
  EXPECT_EQ(window.FileIndex().value(window.FoundRow()), 5);

  TShowFilePreview fixed;
  fixed.Prepare("Preview", "/home/me", "", TPreviewOption::FixedNotEmpty | TPreviewOption::CreationTimes, list);
  // isHidden asks whether the group itself was hidden, so it holds although this window is never
  // shown.
  EXPECT_TRUE(fixed.rgDirs->isHidden());
  EXPECT_EQ(fixed.FileCount(), 5);
  EXPECT_EQ(fixed.lvwFiles->model()->headerData(1, Qt::Horizontal).toString(), "Created");
}

TEST_F(FilePreviewWindowTest, PlaceAndSizeAreKeptInTheSettingsFile)
{
  TTempDir dir;
  const QString ini = dir.File("Tarnwick.ini");
  {
    // The block ends the first window before the second reads the file. SavePosition takes no
    // path, so Init has to name the file first.
    TShowFilePreview window;
    window.Init(ini);
    window.resize(700, 500);
    window.SavePosition();
  }
  TShowFilePreview again;
  again.Init(ini);
  EXPECT_EQ(again.width(), 700);
  EXPECT_EQ(again.height(), 500);
}
