/*
 * Runs whole backups and single synchronisations and checks what is left at the destination.
 * Synchronisation removes destination files whose source is gone, after mapping names, packing,
 * encryption, selections and old versions are taken into account. SyncDestTest goes through a
 * complete job and its log, while the later tests build small trees and call SyncEntryLocal
 * directly through SyncSrcToDest or TSyncFixture. With KeepSync, files are renamed into copies
 * instead of deleted. The direct calls report through a return value, a count of deleted files and
 * an error count, and most tests check these together with the remaining tree.
 */
#include "backup/SecurityCopies.h"
#include "backup/SyncDest.h"

#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/HeadlessObserver.h"
#include "backup/OldVersions.h"
#include "backup/TaskEnums.h"
#include "foundation/Preferences.h"
#include "tests/support/GlobalState.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class SyncDestTest : public ::testing::Test {
protected:
  SyncDestTest()
  {
    Dir.Write("src/a.txt", "a");
    Dir.Write("src/sub/b.txt", "b");
    Dir.Write("src/sub/deeper/c.txt", "c");
    Dir.Write("src/Mixed Case.TXT", "m");
    // Mode 1 switches the synchronisation on; it works on the copies that the same run has made or
    // found.
    Task.SyncMode = 1;
  }

  void Run() { Job.Run(); }

  // The entry's folder in the destination: where a.txt (in any case) landed.
  QString EntryDest() const
  {
    // The loop returns at its first hit. Both spellings are searched because a test may have the
    // copy change the case of names. If nothing was copied the result is empty, which the tests
    // should check before building paths from it.
    for (QDirIterator it(Dir.File("dest"), {"a.txt", "A.TXT"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
      return QFileInfo(it.next()).path();
    return {};
  }

  TTempDir Dir;
  // Job is built from Dir, and the three references below bind to members of Job, so this
  // declaration order must be kept.
  TTestRun Job{Dir};
  TBackupTask& Task = Job.Task;
  const int& ExitCode = Job.ExitCode;
  const QString& LogText = Job.LogText;
};

}  // namespace

TEST_F(SyncDestTest, ASynchronisedDestinationMirrorsTheSourceForRsync)
{
  TN_REQUIRE_TOOL("rsync");
  // The first run creates the destination; the second, after the changes below, has something to
  // remove.
  Run();
  const QString dst = EntryDest();
  ASSERT_FALSE(dst.isEmpty()) << LogText.toStdString();
  // Things the source no longer has.
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/gone.txt", "g");
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/olddir/x.txt", "x");
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/sub/old.txt", "o");
  // c.txt and its folder vanish from the source while the destination still holds both, so the log
  // later reports "sub/deeper" with one file.
  QFile::remove(Dir.File("src/sub/deeper/c.txt"));
  QDir(Dir.File("src/sub/deeper")).removeRecursively();
  Run();
  EXPECT_EQ(ExitCode, 0) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("->  Synchronize: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("File was deleted: \"gone.txt\""));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Directory was deleted: \"olddir\" (1 file)"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Directory was deleted: \"sub/deeper\" (1 file)"));

  // rsync serves as an independent judge. It makes a dry run (-n) that compares contents by
  // checksum (-c), and --delete makes it list surplus files as well. Any difference would print a
  // line, so empty output means both trees agree.
  const TToolResult rsync =
      RunTool(FindTool("rsync"), {"-rcn", "--delete", "--itemize-changes", Dir.File("src") + "/", dst + "/"});
  EXPECT_EQ(rsync.ExitCode, 0) << rsync.Err.toStdString();
  EXPECT_EQ(rsync.Out, QByteArray());

  Run();  // nothing left to do
  EXPECT_THAT(LogText.toStdString(), HasSubstr("=> Status: No files deleted"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("=> Status: No files copied"));
}

// The copy lowers case and replaces characters, so the destination holds names that do not exist
// in the source. The synchronisation has to map source names in the same way before comparing.
// Otherwise the second run would delete these copies and the copy step would make them again.
TEST_F(SyncDestTest, NamesMappedByTheCopyAreNotTakenForGoneFiles)
{
  Task.FnMode = TTextChange::tcLower;
  Task.ReplMode = TCharRepl::cpSimple;
  Task.ReplChar = u'_';
  Dir.Write("src/sub/odd:name?.txt", "q");
  Run();
  Run();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("=> Status: No files deleted"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("=> Status: No files copied"));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Warning: There were errors during synchronization!")));
}

TEST_F(SyncDestTest, ADestinationOutsideTheBaseFolderIsRefused)
{
  Run();
  const QString dst = EntryDest();
  ASSERT_FALSE(dst.isEmpty());
  // The entry's folder becomes a link to a folder outside the backup.
  Dir.Write("outside/keep.txt", "k");
  // The real folder has to go first, because a link cannot be created under a name that is taken.
  ASSERT_TRUE(QDir(dst).removeRecursively());
  ASSERT_TRUE(QFile::link(Dir.File("outside"), dst));
  // The source has no keep.txt, so a synchronisation that followed the link would delete it as
  // surplus. The check on the resolved location has to stop that before any file is examined.
  Run();
  EXPECT_TRUE(QFile::exists(Dir.File("outside/keep.txt")));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("is not inside the backup folder"));
  EXPECT_EQ(ExitCode, 4);
}

TEST_F(SyncDestTest, LinksAtTheDestinationAreNeverEntered)
{
  Run();
  const QString dst = EntryDest();
  Dir.Write("outside/keep.txt", "k");
  // The source has no "linked", so the entry is surplus. Removing it must take away the link and
  // leave the folder behind it untouched.
  ASSERT_TRUE(QFile::link(Dir.File("outside"), dst + "/linked"));
  Run();
  EXPECT_TRUE(QFile::exists(Dir.File("outside/keep.txt")));
  EXPECT_FALSE(QFileInfo(dst + "/linked").isSymLink());  // the link itself was gone from the source
}

TEST_F(SyncDestTest, AFailedDeletionIsAnErrorOfTheSynchronisation)
{
  Run();
  const QString dst = EntryDest();
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/sub/gone.txt", "g");
  // Deleting a file needs write permission on its folder, not on the file itself, so locking the
  // folder makes the deletion fail.
  TUnwritableDir locked(dst + "/sub");
  if (!locked.Ok())
    GTEST_SKIP() << "no way to make a folder unwritable here";
  Run();
  EXPECT_TRUE(QFile::exists(dst + "/sub/gone.txt"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Error deleting file: \"sub/gone.txt\""));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("*** Warning: There were errors during synchronization!"));
}

// A missing source must not be treated as an empty one: every copy would then count as surplus and
// be deleted, for example when a drive is not plugged in. The call returns false with one error
// before it touches the destination.
TEST_F(SyncDestTest, AMissingSourceDeletesNothing)
{
  Run();
  const QString dst = EntryDest();
  TSyncSetup setup;
  setup.Task = &Task;
  setup.BaseDir = Dir.File("dest");
  QStringList lines;
  TRunSink sink;
  // Plain lines and errors go into one list, errors with their group in front. That is where the
  // "S: " of the expected text comes from.
  sink.Line = [&](int, const QString& text) { lines << text; };
  sink.Error = [&](int, const QString& group, const QString& text, int) { lines << group + ": " + text; };
  TFileOps ops(sink, TFileOpsSettings{});
  TSyncDest sync(setup, ops);
  int deleted = 0;
  int errors = 0;
  EXPECT_FALSE(sync.SyncEntryLocal(Task.Entries[0], Dir.File("unplugged"), dst, deleted, errors));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(lines.contains("S: Synchronize - Directory \"" + Dir.File("unplugged") + "\" not found!"))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(QFile::exists(dst + "/a.txt"));
}

// Both sources are gone, but only a.txt is listed as moved by the run. Its copy is the last one
// left and must stay, while the copy of b.txt is ordinary surplus, so one deletion is counted.
TEST_F(SyncDestTest, CopiesOfSourcesTheRunMovedAwayStay)
{
  Run();
  const QString dst = EntryDest();
  QFile::remove(Dir.File("src/a.txt"));
  QFile::remove(Dir.File("src/sub/b.txt"));
  // The set holds full source paths, not paths relative to the entry. The setup takes only its
  // address, so it must live until the synchronisation is done.
  const QSet<QString> moved{Dir.File("src/a.txt")};
  TSyncSetup setup;
  setup.Task = &Task;
  setup.BaseDir = Dir.File("dest");
  setup.MovedSources = &moved;
  TFileOps ops(TRunSink{}, TFileOpsSettings{});
  TSyncDest sync(setup, ops);
  int deleted = 0;
  int errors = 0;
  EXPECT_TRUE(sync.SyncEntryLocal(Task.Entries[0], Dir.File("src"), dst, deleted, errors));
  EXPECT_EQ(Dir.Read(QDir(Dir.Path()).relativeFilePath(dst + "/a.txt")), "a");  // moved by the run: the only copy
  EXPECT_FALSE(QFile::exists(dst + "/sub/b.txt"));                                // gone otherwise
  EXPECT_EQ(deleted, 1);
}

// ---- the rules of one synchronisation, on trees made by the test

namespace {

// One row of the rule table. The file names are relative to src/ and dest/src/, and setup adjusts
// task and entry before any file is written.
struct TSyncCase {
  const char* name;
  std::function<void(TBackupTask&, TExtensionList&, const TTempDir&)> setup;
  QStringList source;
  QStringList dest;
  QStringList remaining;  // what the destination holds afterwards
};

// Lists files only, hidden ones included, so an empty folder does not show up. The result is
// sorted by character code, capitals before small letters, and expected lists must be written in
// that order.
QStringList TreeFiles(const QString& root)
{
  QStringList files;
  for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files << QDir(root).relativeFilePath(it.next());
  files.sort();
  return files;
}

// Synchronises <dir>/dest/src with <dir>/src, the base folder <dir>/dest.
bool SyncSrcToDest(const TBackupTask& task, TExtensionList& entry, const TTempDir& dir, int& deleted, int& errors,
                   const TTnSecCopySettings& defaults = {})
{
  // The sink stays empty, so log lines are dropped and callers judge by the counts and the tree.
  // The entry is not const because the synchronisation stores its file count in it.
  TSyncSetup setup;
  setup.Task = &task;
  setup.BaseDir = dir.File("dest");
  setup.SecCopy = defaults;
  TFileOps ops(TRunSink{}, TFileOpsSettings{});
  TSyncDest sync(setup, ops);
  return sync.SyncEntryLocal(entry, dir.File("src"), dir.File("dest/src"), deleted, errors);
}

}  // namespace

TEST(SyncDestRulesTest, PackedCopiesSelectionsAndInternalFiles)
{
  const auto none = [](TBackupTask&, TExtensionList&, const TTempDir&) {};
  const auto compress = [](TBackupTask& t, TExtensionList&, const TTempDir&) { t.Compress = true; };
  const auto compressTxt = [](TBackupTask& t, TExtensionList&, const TTempDir&) {
    t.Compress = true;
    t.AktNoComp = QStringList{"txt", "gz"};
  };
  const auto encrypt = [](TBackupTask& t, TExtensionList&, const TTempDir&) { t.Encrypt = true; };
  const auto packedVersions = [](bool zip) {
    // zip is captured by value because the returned function is called after packedVersions has
    // ended.
    return [zip](TBackupTask& t, TExtensionList&, const TTempDir&) {
      t.Compress = true;
      t.ZipCompress = zip;
      t.KeepBak = true;
      t.BakSec.FileSuffix = "%fdate%";
    };
  };
  const auto listSub = [](int mode, bool include) {
    return [mode, include](TBackupTask& t, TExtensionList& e, const TTempDir& dir) {
      t.SyncMode = mode;
      e.IncludeDirs = include;
      // The listed folder is given as a full path with a closing slash. IncludeDirs then decides
      // whether it is the only one taken or the one left out.
      e.SubDirList.Add(dir.File("src/sub") + "/");
    };
  };
  // Each copy is judged by the name its source would get today. With packing on, keep.txt
  // justifies keep.txt.gz, but a plain b.txt goes although b.txt exists in the source. A dated
  // version stays as long as its file does: f.2020-09-13-12-26.txt.gz belongs to f.txt, while the
  // one of g has no source. Mode 2 leaves unselected areas alone, so sub/old.txt survives there,
  // and mode 3 clears them. The time stamp file is spared at the top only, whereas link records
  // are spared in subfolders too.
  const TSyncCase cases[] = {
      {"a packed copy goes with its source", compress, {"keep.txt"}, {"gone.txt.gz", "keep.txt.gz"}, {"keep.txt.gz"}},
      {"an unpacked copy where a packed one belongs", compress, {"b.txt"}, {"b.txt"}, {}},
      {"a type never packed stays unpacked", compressTxt, {"b.txt"}, {"b.txt"}, {"b.txt"}},
      {"a source that is packed already", compressTxt, {"x.gz"}, {"x.gz"}, {"x.gz"}},
      {"a packed copy's dated version stays with its file", packedVersions(false), {"f.txt"},
       {"f.txt.gz", "f.2020-09-13-12-26.txt.gz", "g.2020-09-13-12-26.txt.gz"},
       {"f.2020-09-13-12-26.txt.gz", "f.txt.gz"}},
      {"a zipped copy's dated version stays with its file", packedVersions(true), {"f.txt"},
       {"f.txt.zip", "f.2020-09-13-12-26.txt.zip", "g.2020-09-13-12-26.txt.zip"},
       {"f.2020-09-13-12-26.txt.zip", "f.txt.zip"}},
      {"an unencrypted copy where an encrypted one belongs", encrypt, {"c.doc"}, {"c.doc", "c.doc.enc"},
       {"c.doc.enc"}},
      {"internal files at the top only", none, {"s/other.txt"}, {"$TimeStamp.tnu", "VssBackupDoc.xml", "l.tnlink",
                                                   "s/$TimeStamp.tnu", "s/l.tnlink"},
       {"$TimeStamp.tnu", "VssBackupDoc.xml", "l.tnlink", "s/l.tnlink"}},
      {"excluded folder kept with mode 2", listSub(2, false), {"sub/f.txt", "top.txt"},
       {"sub/f.txt", "sub/old.txt", "old.txt", "top.txt"}, {"sub/f.txt", "sub/old.txt", "top.txt"}},
      {"excluded folder removed with mode 3", listSub(3, false), {"sub/f.txt", "top.txt"},
       {"sub/f.txt", "old.txt", "top.txt"}, {"top.txt"}},
      {"top files removed by mode 3 with an include list", listSub(3, true), {"sub/f.txt", "top.txt"},
       {"sub/f.txt", "sub/old.txt", "top.txt"}, {"sub/f.txt"}},
  };
  for (const TSyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    TBackupTask task;
    task.SyncMode = 1;
    TExtensionList entry;
    entry.SPath = entry.VPath = dir.File("src");
    entry.Selected = true;
    QDir().mkpath(dir.File("src"));
    QDir().mkpath(dir.File("dest/src"));
    // Runs after the folders exist and before the files are written, since some setups build paths
    // from dir.
    c.setup(task, entry, dir);
    for (const QString& f : c.source)
      dir.Write("src/" + f, "s");
    for (const QString& f : c.dest)
      dir.Write("dest/src/" + f, "d");
    int deleted = 0;
    int errors = 0;
    EXPECT_TRUE(SyncSrcToDest(task, entry, dir, deleted, errors));
    EXPECT_EQ(TreeFiles(dir.File("dest/src")), c.remaining);
    // Files are counted, not folders. In the row that removes an excluded folder, three files
    // shrink to one, so sub/f.txt and old.txt make 2.
    EXPECT_EQ(deleted, int(c.dest.size() - c.remaining.size()));
    EXPECT_EQ(errors, 0);
  }
}

TEST(SyncDestRulesTest, FoldersEmptiedByTheSynchronisationGoWithDelDir)
{
  TTempDir dir;
  TBackupTask task;
  task.SyncMode = 1;
  task.DelDir = true;
  TExtensionList entry;
  dir.Write("src/kept/k.txt", "s");
  // The folder exists in the source but is empty. With DelDir the destination folder goes as well
  // once its last file is deleted, so it is emptiness that decides, not a missing source folder.
  QDir().mkpath(dir.File("src/emptied"));
  dir.Write("dest/src/kept/k.txt", "d");
  dir.Write("dest/src/emptied/gone.txt", "d");
  int deleted = 0;
  int errors = 0;
  EXPECT_TRUE(SyncSrcToDest(task, entry, dir, deleted, errors));
  EXPECT_FALSE(QDir(dir.File("dest/src/emptied")).exists());
  EXPECT_TRUE(QFile::exists(dir.File("dest/src/kept/k.txt")));
  EXPECT_EQ(deleted, 1);
  // SyncCount covers the files examined, kept or not: k.txt and gone.txt.
  EXPECT_EQ(entry.SyncCount, 2u);
}

// ---- synchronisation copies, old versions, the count before a first run

namespace {

// The entry <dir>/src, synchronised with <dir>/dest/src (base <dir>/dest).
struct TSyncFixture {
  // Prepares an entry whose copies are named by "_" and "sync": a file becomes gone.sync.txt, and
  // a copy folder is called _sync. Tests change the public members before they call Sync.
  TSyncFixture()
  {
    Task.SyncMode = 1;
    Task.SyncSec.DirPrefix = "_";
    Task.SyncSec.FileSuffix = "sync";
    Entry.SPath = Entry.VPath = Dir.File("src");
    QDir().mkpath(Dir.File("src"));
    QDir().mkpath(Dir.File("dest/src"));
  }
  void Write(const QStringList& source, const QStringList& dest) const
  {
    for (const QString& f : source)
      Dir.Write("src/" + f, "s");
    for (const QString& f : dest)
      Dir.Write("dest/src/" + f, "d");
  }
  // Expects success without errors and returns the number of deleted files. Tests that expect a
  // refusal call SyncSrcToDest themselves.
  int Sync()
  {
    int deleted = 0;
    int errors = 0;
    EXPECT_TRUE(SyncSrcToDest(Task, Entry, Dir, deleted, errors, Defaults));
    EXPECT_EQ(errors, 0);
    return deleted;
  }

  TTempDir Dir;
  TBackupTask Task;
  TExtensionList Entry;
  // The preferences' suffix of the synchronisation copy folders.
  TTnSecCopySettings Defaults = [] {
    TTnSecCopySettings s;
    s.SyncSuffix = "sync";
    return s;
  }();
};

}  // namespace

TEST(SyncDestCopiesTest, KeepSyncRenamesWhatIsGoneIntoTheCopyFolderOfEachMode)
{
  // For each folder mode, lists where the copies of two surplus files and one surplus folder must
  // end up.
  struct TCase {
    TSecDirMode mode;
    QStringList remaining;  // below dest/
  };
  const QStringList kept{"src/keep.txt", "src/sub/k.txt"};
  // The modes differ in where _sync stands. For sub/gone2.txt, sdSubDir puts it inside sub,
  // sdSepDir at the top of the entry's folder with sub repeated below it, and the root modes
  // beside src with src/sub repeated. sdNone uses no copy folder: files get the suffix in place,
  // and a folder only gets the prefix, as in _olddir.
  const TCase cases[] = {
      {TSecDirMode::sdNone, {"src/_olddir/x.txt", "src/gone.sync.txt", "src/sub/gone2.sync.txt"}},
      {TSecDirMode::sdSubDir, {"src/_sync/gone.sync.txt", "src/_sync/olddir/x.txt", "src/sub/_sync/gone2.sync.txt"}},
      {TSecDirMode::sdSepDir, {"src/_sync/gone.sync.txt", "src/_sync/olddir/x.txt", "src/_sync/sub/gone2.sync.txt"}},
      {TSecDirMode::sdRootDir, {"_sync/src/gone.sync.txt", "_sync/src/olddir/x.txt", "_sync/src/sub/gone2.sync.txt"}},
      {TSecDirMode::sdRootDate, {"_sync/src/gone.sync.txt", "_sync/src/olddir/x.txt", "_sync/src/sub/gone2.sync.txt"}},
      // Files keep the drive level; folders go below the base's copy folder.
      {TSecDirMode::sdRootDrive, {"_sync/src/olddir/x.txt", "src/_sync/gone.sync.txt", "src/_sync/sub/gone2.sync.txt"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TSyncFixture f;
    f.Task.KeepSync = true;
    f.Task.DelDir = true;
    f.Task.SyncSec.DirMode = c.mode;
    f.Write({"keep.txt", "sub/k.txt"}, {"keep.txt", "gone.txt", "olddir/x.txt", "sub/k.txt", "sub/gone2.txt"});
    // gone.txt, olddir/x.txt and sub/gone2.txt: a file renamed into a copy counts like a deleted
    // one, and a folder counts by its files.
    EXPECT_EQ(f.Sync(), 3);
    QStringList expected = kept + c.remaining;
    expected.sort();
    EXPECT_EQ(TreeFiles(f.Dir.File("dest")), expected);
    // The copies are copies: the next run leaves them alone.
    EXPECT_EQ(f.Sync(), 0);
    EXPECT_EQ(TreeFiles(f.Dir.File("dest")), expected);
  }
}

// The version d.bak.txt keeps its own stem when it is renamed. If it were named after its file,
// both copies would claim d.sync.txt and one would be lost.
TEST(SyncDestCopiesTest, AnOldVersionAndItsFileGetCopiesOfTheirOwn)
{
  TSyncFixture f;
  f.Task.KeepSync = true;
  f.Task.KeepBak = true;
  f.Task.BakSec.FileSuffix = "bak";
  f.Write({}, {"d.txt", "d.bak.txt"});
  EXPECT_EQ(f.Sync(), 2);
  EXPECT_EQ(TreeFiles(f.Dir.File("dest/src")), (QStringList{"d.bak.sync.txt", "d.sync.txt"}));
}

TEST(SyncDestCopiesTest, NumberedVersionsWithoutAStemStayWithTheirFile)
{
  TSyncFixture f;
  f.Task.KeepBak = true;
  // The suffix is a bare number, so d.1.txt and d.2.txt are versions of d.txt, within the limit of
  // 3 set below.
  f.Task.BakSec.FileSuffix = "#";
  f.Task.BakSec.MaxHist = 3;
  // photo.2024.jpg is a source file of its own, not a version of photo.jpg.
  f.Write({"d.txt", "photo.2024.jpg"}, {"d.txt", "d.1.txt", "d.2.txt", "photo.2024.jpg", "gone.txt", "gone.1.txt"});
  // gone.txt and its version gone.1.txt, which lies in the same folder and is counted too.
  EXPECT_EQ(f.Sync(), 2);
  EXPECT_EQ(TreeFiles(f.Dir.File("dest/src")), (QStringList{"d.1.txt", "d.2.txt", "d.txt", "photo.2024.jpg"}));
}

TEST(SyncDestCopiesTest, ACopyFolderNameThatLeavesItsFolderIsRefused)
{
  TSyncFixture f;
  f.Task.KeepSync = true;
  f.Task.SyncSec.DirMode = TSecDirMode::sdSubDir;
  // The ".." steps lead out of the entry's folder and out of the base folder dest as well.
  f.Task.SyncSec.DirPrefix = "../../../outside";
  f.Write({}, {"gone.txt"});
  int deleted = 0;
  int errors = 0;
  // The refusal must come before the file is touched: neither renamed nor deleted, and the call
  // returns false.
  EXPECT_FALSE(SyncSrcToDest(f.Task, f.Entry, f.Dir, deleted, errors));
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(QFile::exists(f.Dir.File("dest/src/gone.txt")));
  EXPECT_FALSE(QDir(f.Dir.File("outsidesync")).exists());
}

TEST(SyncDestCopiesTest, OldVersionsGoWithTheirFileAndEmptiedVersionFoldersAreRemoved)
{
  for (const TSecDirMode mode : {TSecDirMode::sdSubDir, TSecDirMode::sdSepDir, TSecDirMode::sdRootDir,
                                 TSecDirMode::sdRootDate, TSecDirMode::sdRootDrive}) {
    SCOPED_TRACE(int(mode));
    TSyncFixture f;
    f.Task.KeepBak = true;
    f.Task.BakSec.DirMode = mode;
    f.Task.BakSec.DirPrefix = "~bak";
    // The number sign stands for the version number, so MaxHist 12 allows gone.old1.txt up to
    // gone.old12.txt.
    f.Task.BakSec.FileSuffix = "old#";
    f.Task.BakSec.MaxHist = 12;
    // gonex.txt stays in the source while gone.txt does not. Their names share a beginning, which
    // shows whether versions are matched by the full stem. In sub2 only gone.txt will have a
    // version, so its version folder can run empty.
    f.Write({"sub/keep.txt", "sub/gonex.txt", "sub2/k.txt"}, {"sub/keep.txt", "sub/gone.txt", "sub/gonex.txt", "sub2/k.txt", "sub2/gone.txt"});
    // Where the copy keeps the old versions of the files of a folder.
    const auto versions = [&](const QString& sub) {
      // Asks the same function that places old versions, so the test needs no path table per mode.
      // The result ends with a slash, as names are appended to it directly.
      return OldVersionDir(f.Task.BakSec, f.Dir.File("dest/src/" + sub), f.Dir.File("dest/src"), f.Dir.File("dest"),
                           QDate::currentDate());
    };
    for (const QString& name : {"gone.old1.txt", "gone.old12.txt", "keep.old1.txt", "gonex.old1.txt"})
      f.Dir.Write(QDir(f.Dir.Path()).relativeFilePath(versions("sub") + name), "v");
    f.Dir.Write(QDir(f.Dir.Path()).relativeFilePath(versions("sub2") + "gone.old1.txt"), "v");
    // Only sub/gone.txt and sub2/gone.txt are counted. Their three versions in the separate
    // version folders are removed along with them without adding to the number.
    EXPECT_EQ(f.Sync(), 2);
    EXPECT_EQ(QDir(versions("sub")).entryList(QDir::Files, QDir::Name), (QStringList{"gonex.old1.txt", "keep.old1.txt"}));
    // The last version is gone, so the folder goes too, although DelDir is not set.
    EXPECT_FALSE(QDir(versions("sub2")).exists()) << versions("sub2").toStdString();
    EXPECT_TRUE(QFile::exists(f.Dir.File("dest/src/sub2/k.txt")));
  }
}

namespace {

// Keeps what the synchronisation shows on the progress view.
class TProgressRecorder : public THeadlessObserver {
public:
  TProgressRecorder() : THeadlessObserver(nullptr) {}
  // Joins hint and prompt into one string, so the test can look for text that spans the border
  // between them.
  void UpdatePrompt(TSourceSelection, const QString& hint, const QString& prompt, qint64) override
  {
    Prompts << hint + " | " + prompt;
  }
  void SetProgress(const TProgressValues& values) override { Percents << values.FilePercent; }
  QStringList Prompts;
  QList<int> Percents;
};

}  // namespace

// A percentage needs a total. If the entry has a count from an earlier run (10), that one is used
// as it stands; with 0 the destination is counted beforehand.
TEST(SyncDestCopiesTest, AFirstSynchronisationCountsTheDestinationForItsPercentage)
{
  for (const quint32 lastCount : {0u, 10u}) {
    SCOPED_TRACE(lastCount);
    TSyncFixture f;
    f.Task.SyncMode = 2;
    f.Task.Compress = true;
    f.Entry.FFilter.SetMode(TFilterMode::fmExclude);
    // The filter is applied to the name without the packing suffix: "*.tmp" excludes skip.tmp.gz.
    f.Entry.FFilter.SetFilter("*.tmp");
    f.Entry.SyncCount = lastCount;
    f.Write({"a.txt", "b.txt", "c.txt", "d.txt"},
            {"a.txt.gz", "b.txt.gz", "c.txt.gz", "d.txt.gz", "skip.tmp.gz", "$TimeStamp.tnu"});
    TProgressRecorder progress;
    TSyncSetup setup;
    setup.Task = &f.Task;
    setup.BaseDir = f.Dir.File("dest");
    setup.Observer = &progress;
    setup.SecCopy = f.Defaults;
    TFileOps ops(TRunSink{}, TFileOpsSettings{});
    TSyncDest sync(setup, ops);
    int deleted = 0;
    int errors = 0;
    EXPECT_TRUE(sync.SyncEntryLocal(f.Entry, f.Dir.File("src"), f.Dir.File("dest/src"), deleted, errors));
    const QString prompts = progress.Prompts.join('\n');
    // Six files are there, but skip.tmp.gz is not selected and the time stamp file is internal, so
    // the count beforehand finds four.
    const QString expected = lastCount == 0 ? "4 files" : "10 files";
    EXPECT_TRUE(prompts.contains("is being synchronized (" + expected + ") | ")) << prompts.toStdString();
    // The "Found" prompt must appear exactly when there was no earlier count; with 10 given,
    // counting is left out.
    EXPECT_EQ(prompts.contains(f.Dir.File("dest/src") + " - Found: 4 files"), lastCount == 0) << prompts.toStdString();
    // The first file examined is reported at once: a quarter of four files, a tenth of ten.
    ASSERT_GE(progress.Percents.size(), 2);
    // Index 1 is the report after the first file: 1 of 4 is 25, 1 of 10 is 10.
    EXPECT_EQ(progress.Percents[1], lastCount == 0 ? 25 : 10);
    // The walk examines every file there, the one not selected too (mode 2 keeps it).
    EXPECT_EQ(f.Entry.SyncCount, 5u);
    EXPECT_TRUE(QFile::exists(f.Dir.File("dest/src/skip.tmp.gz")));
  }
}
