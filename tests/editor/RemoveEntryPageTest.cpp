// Removing a source entry with its backed-up files: on a destination that
// holds the backups of two entries exactly the first entry's files go, and
// the deletion is never offered where it would reach the destination root.
#include "backup/RunEnums.h"
#include "editor/pages/EntryRemoval.h"
#include "tests/editor/PlainRunFixture.h"
#include "tests/support/FtpTestServer.h"

namespace {

// Backs up two sources, looks up the backup folder of one entry, removes that entry and compares
// file counts before and after. FindEntryBackup names the folder, its root and whether a deletion
// may be offered; RemoveSourceEntry takes the entry out of the task and, when asked to, deletes
// its backup as well. The counts include hidden and system files in all subfolders, so one file
// too many or too few shows up as a wrong number. The same removal is checked on a local
// destination and on an FTP server.
int CountFiles(const QString& dir)
{
  int n = 0;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();
       it.next())
    ++n;
  return n;
}

// Three files lie below src and two below src2, which makes the 5 copies that a run has to leave
// in dst.
class RemoveEntryTest : public TPlainRunFixture {
protected:
  RemoveEntryTest()
  {
    Dir.Write("src/a.txt", "a");
    Dir.Write("src/sub/b.txt", "b");
    Dir.Write("src/sub/c.txt", "c");
    Dir.Write("src2/d.txt", "d");
    Dir.Write("src2/e.txt", "e");
    // A look-alike: the second source's folder name begins with the first's.
    TExtensionList second;
    second.SPath = second.VPath = Dir.File("src2");
    Task.Entries.Add(second);
  }
};

}  // namespace

// The path of src is a textual prefix of the path of src2. A deletion that compared plain text
// instead of whole folder names would take all 5 files, not 3.
TEST_F(RemoveEntryTest, DeletesExactlyTheFirstEntrysFiles)
{
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  const int before = CountFiles(Dir.File("dst"));
  ASSERT_EQ(before, 5);

  // Looked up before the removal, because the entry is gone from the task afterwards while the
  // folder name is still needed for the check below.
  const TEntryBackup backup = FindEntryBackup(Task, Task.Entries[0]);
  ASSERT_TRUE(backup.Offer);
  EXPECT_EQ(backup.Root, Dir.File("dst/"));
  const TEntryBackupDeletion deletion = RemoveSourceEntry(Task, 0, true);
  EXPECT_TRUE(deletion.Done) << deletion.Message.toStdString();
  EXPECT_EQ(deletion.Files, 3);
  EXPECT_TRUE(deletion.Message.contains("3 files deleted")) << deletion.Message.toStdString();
  EXPECT_EQ(CountFiles(Dir.File("dst")), before - 3);
  EXPECT_FALSE(QFileInfo::exists(backup.Dir));
  EXPECT_EQ(CountFiles(Dir.File("src")), 3);  // the source stays
  ASSERT_EQ(Task.Entries.Count(), 1);
  // The second entry has moved up to index 0.
  EXPECT_EQ(Task.Entries[0].SPath, Dir.File("src2"));
}

// A real run comes first, so there are backups that a wrong deletion could hit. Each case then
// changes one setting of the task, and the request must be turned down without touching a file.
TEST_F(RemoveEntryTest, IsNeverOfferedWhereItWouldReachTheDestinationRoot)
{
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  struct TCase {
    const char* name;
    std::function<void(TBackupTask&)> set;
  } cases[] = {
      {"one directory: the entry's folder is the root", [](TBackupTask& t) { t.DestMode = DestModes::OneDirectory; }},
      {"zip layout", [](TBackupTask& t) { t.DestMode = DestModes::OneZip; }},
      {"emptied destination", [](TBackupTask& t) { t.ClearDest = true; }},
      {"relative root", [](TBackupTask& t) { t.Destination = "dst"; }},
      {"missing root", [&](TBackupTask& t) { t.Destination = Dir.File("nowhere"); }},
      {"empty root", [](TBackupTask& t) { t.Destination.clear(); }},
      {"destination inside the source", [&](TBackupTask& t) { t.Destination = Dir.File("src/sub"); }},
      {"source inside the destination", [&](TBackupTask& t) { t.Destination = Dir.Path(); }},
  };
  // Counts the whole temporary directory and not just dst, since some cases point the destination
  // into the source or at the folder above both.
  const int before = CountFiles(Dir.Path());
  for (const TCase& c : cases) {
    // Every case works on its own copy, so settings do not add up and the fixture's task stays
    // intact for the check after the loop.
    TBackupTask task = Task;
    c.set(task);
    EXPECT_FALSE(FindEntryBackup(task, task.Entries[0]).Offer) << c.name;
    // The deletion is asked for although it was not offered, so the refusal cannot depend on the
    // caller looking at Offer first.
    const TEntryBackupDeletion deletion = RemoveSourceEntry(task, 0, true);
    EXPECT_FALSE(deletion.Done) << c.name;
    EXPECT_EQ(task.Entries.Count(), 1) << c.name;  // removed all the same
    EXPECT_EQ(CountFiles(Dir.Path()), before) << c.name;
  }
  // A forged request for the root itself is refused too.
  TEntryBackup root = FindEntryBackup(Task, Task.Entries[0]);
  // The rest of the record comes from a proper lookup and only Dir is widened to the root, so
  // DeleteEntryBackup has to notice this by itself.
  root.Dir = root.Root;
  EXPECT_FALSE(DeleteEntryBackup(Task, root).Done);
  EXPECT_EQ(CountFiles(Dir.Path()), before);
}

// No run has taken place, so the destination is there but holds nothing for entry 1. That counts
// as done with 0 files, not as a failure.
TEST_F(RemoveEntryTest, AnEntryWithoutBackupsIsRemovedAndNothingIsDeleted)
{
  QDir().mkpath(Dir.File("dst"));
  const TEntryBackupDeletion deletion = RemoveSourceEntry(Task, 1, true);
  EXPECT_TRUE(deletion.Done);
  EXPECT_EQ(deletion.Files, 0);
  EXPECT_EQ(Task.Entries.Count(), 1);
}

// Two of the four entries are unavailable. The second call finds none left and returns 0, so
// repeating it does no harm.
TEST(RemoveEntries, OnlyTheUnavailableOnesGo)
{
  TBackupTask task;
  for (bool available : {true, false, true, false}) {
    TExtensionList e;
    e.IsAvailable = available;
    task.Entries.Add(e);
  }
  EXPECT_EQ(RemoveUnavailableEntries(task), 2);
  EXPECT_EQ(task.Entries.Count(), 2);
  EXPECT_EQ(RemoveUnavailableEntries(task), 0);
}

TEST(RemoveEntryFromFtp, DeletesTheEntrysFolderOnTheServerOnly)
{
  if (!HavePyftpdlib())
    GTEST_SKIP() << "FTP server not installed";
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  TTempDir dir;
  TBackupTask task;
  task.BuFtp = true;
  task.DestMode = DestModes::FullPath;
  task.FtpPar.Host = "127.0.0.1";
  task.FtpPar.Port = server.Port();
  task.FtpPar.Username = server.User();
  task.FtpPar.Password = server.Password();
  task.FtpPar.Directory = "/backup/";
  for (const char* name : {"src", "src2"}) {
    TExtensionList e;
    // These folders are not created: the place on the server follows from the path alone.
    e.SPath = e.VPath = dir.File(name);
    task.Entries.Add(e);
  }
  const TEntryBackup backup = FindEntryBackup(task, task.Entries[0]);
  ASSERT_TRUE(backup.Offer);
  EXPECT_EQ(backup.Root, "/backup/");
  // The backups of both entries as the layout puts them on the server.
  const QString first = server.Root() + backup.Dir;
  // Dir is the path as the FTP account sees it, below /backup/. With the server's local root in
  // front it becomes a path on disk, so the test can plant files there without an upload.
  const QString second = server.Root() + FindEntryBackup(task, task.Entries[1]).Dir;
  for (const QString& file : {first + "a.txt", first + "sub/b.txt", second + "c.txt"}) {
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const int before = CountFiles(server.Root());
  const TEntryBackupDeletion deletion = RemoveSourceEntry(task, 0, true);
  EXPECT_TRUE(deletion.Done) << deletion.Message.toStdString();
  EXPECT_EQ(deletion.Files, 2);
  EXPECT_EQ(CountFiles(server.Root()), before - 2);
  EXPECT_FALSE(QFileInfo::exists(first));
  // The server folder of src2 also begins with the text of the first one and has to survive.
  EXPECT_TRUE(QFileInfo::exists(second + "c.txt"));

  // An account without a folder on the server is never cleared.
  task.FtpPar.Directory.clear();
  EXPECT_FALSE(FindEntryBackup(task, task.Entries[0]).Offer);
}
