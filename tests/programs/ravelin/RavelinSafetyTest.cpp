// What a restore run of ravelin must never do, whatever it finds: end by an
// error that nobody catches, change anything outside the destination
// through a link there, take a user's own gzip file for the suite's copy,
// or restore its own output again when the destination lies in the backup.
#include "RavelinTestFiles.h"
#include "foundation/MsgTypes.h"
#include "programs/ravelin/RavelinRestore.h"
#include "programs/ravelin/RavelinZipList.h"
#include "restore/TnFileList.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RawNames.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace ravelin;

namespace {

// Answers Yes and OK; keeps what it was told.
class TQuietUser : public TRavelinObserver {
public:
  // Errors takes the error messages shown while the run goes on; Details takes the list handed
  // over when it ends. The tests look at Details for what a run reports.
  QStringList Errors, Details;
  QString Info;
  // May stay unset. Calling an empty std::function throws, so Idle checks it first.
  std::function<void()> OnIdle;

  // Errors are kept, every question is answered Yes, a password never given.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    if (question.Type == TMsgDialogType::mdtError)
      Errors << question.Text;
    button = question.Type == TMsgDialogType::mdtError ? TModalResult::mrOk : TModalResult::mrYes;
    return TJobAnswer::Ok;
  }
  TJobAnswer AskPassword(const TPasswordQuestion&, QString&) override { return TJobAnswer::Cancel; }
  bool Unattended() const override { return false; }
  void Finished(const QString& info, const QStringList& errors) override
  {
    Info = info;
    Details = errors;
  }
  void Idle() override
  {
    if (OnIdle)
      OnIdle();
  }
};

// Gives the first folder of that name at any depth below dest, or an empty string if there is
// none. The slash in front makes the whole last part of the path match.
QString StoredFolder(const QString& dest, const QString& name)
{
  for (QDirIterator it(dest, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString dir = it.next(); dir.endsWith("/" + name))
      return dir;
  return QString();
}

// The archives are listed first, then one is deleted, so the run works from a list that names a
// file no longer there. It must count that as an error, go on with what it can still read, and end
// in the normal way.
TEST(RavelinSafety, AnArchiveGoneAfterTheLoadIsAnErrorOfTheRunNotItsEnd)
{
  TProgramSandbox box;
  Put(box.Path("src/a.txt"), "alpha\n");
  Put(box.Path("src/sub/b.txt"), "beta\n");
  Put(box.Path("src/sub/deep/c.txt"), "gamma\n");
  struct {
    const char* Name;
    int DestMode;
    const char* Removed;  // below the folder of the loaded archive
    // With one archive all three files are lost with it, so 0. With an archive per folder only the
    // one of sub is gone: b.txt is lost, while a.txt and deep/c.txt still come back, which makes
    // 2.
    int Restored;
  } cases[] = {
      {"one archive", DestModes::OneZip, "Daily.zip", 0},
      {"archive per folder", DestModes::ZipPerSubDir, "sub/Daily.zip", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString dest = box.Path(QString("dest-") + QString::number(c.DestMode));
    BackUp(box, box.Path("src"), dest, true, c.DestMode);
    QString root = dest + "/";
    // One archive for everything lies at the top of dest. With an archive per folder the tree is
    // kept, so the first one lies in the stored src folder further down.
    if (c.DestMode == DestModes::ZipPerSubDir)
      root = StoredFolder(dest, "src") + "/";
    ASSERT_TRUE(QFileInfo::exists(root + "Daily.zip")) << root.toStdString();
    TQuietUser user;
    QString pwd;
    TFileTransferList list;
    ASSERT_TRUE(LoadZipArchive(user, "Restore", root + "Daily.zip", c.DestMode == DestModes::ZipPerSubDir, pwd, list)
                    .Loaded);
    ASSERT_TRUE(QFile::remove(root + c.Removed));
    const QString log = box.Path("Ravelin.log");
    // Both cases use the same log file. Without this, the error lines of the first would satisfy
    // the check made for the second.
    QFile::remove(log);
    TRavelinRestore restore(user, "Restore", log);
    // Declared outside the macro, because EXPECT_NO_THROW runs its statement in a block of its own
    // and the result is needed after it.
    TRavelinResult r;
    EXPECT_NO_THROW(r = restore.RestoreFromZip(list, box.Path(QString("out-") + QString::number(c.DestMode)),
                                               UnpackAll(), pwd));
    EXPECT_EQ(r.Restored, c.Restored);
    // Counted once per archive and not per file: in the first case three files are missing, yet
    // there is one error.
    EXPECT_EQ(r.Errors, 1);
    ASSERT_EQ(user.Details.size(), 2);
    EXPECT_EQ(user.Details[0], "Error restoring file: " + root + c.Removed);
    EXPECT_FALSE(restore.Restoring());
    const QString text = QString::fromUtf8(Get(log));
    EXPECT_TRUE(text.contains("\n  *** ")) << "the log is saved with the error: " << text.toStdString();
  }
}

TEST(RavelinSafety, NothingOutsideTheDestinationChangesThroughALinkInIt)
{
  TTempDir dir;
  Put(dir.File("backup/docs/report.txt"), "report\n");
  Put(dir.File("backup/top.txt"), "top\n");
  // One entry for the access time and one for the modification time. A date far back makes it
  // plain if the time of docs were set on the folder behind the link.
  const timespec old[2] = {{981173106, 0}, {981173106, 0}};  // 2001
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.File("backup/docs")).constData(), old, 0), 0);
  // Read-only, so the mode differs from that of the new folder outside. Copying it through the
  // link would show in st_mode.
  ASSERT_EQ(chmod(QFile::encodeName(dir.File("backup/docs")).constData(), 0555), 0);
  QDir().mkpath(dir.File("outside"));
  QDir().mkpath(dir.File("target"));
  // target/docs is now a link to outside. A restore that followed it would write report.txt there
  // and give that folder the time and mode of backup/docs.
  ASSERT_TRUE(QFile::link(dir.File("outside"), dir.File("target/docs")));
  struct stat before {};
  ASSERT_EQ(stat(QFile::encodeName(dir.File("outside")).constData(), &before), 0);

  TQuietUser user;
  TRavelinRestore restore(user, "Restore", QString());
  const TRavelinResult r = restore.RestoreDirectory(dir.File("backup"), dir.File("target"), UnpackAll());
  struct stat after {};
  ASSERT_EQ(stat(QFile::encodeName(dir.File("outside")).constData(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "mode " << std::oct << after.st_mode;
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_TRUE(QDir(dir.File("outside")).isEmpty());
  EXPECT_EQ(Get(dir.File("target/top.txt")), "top\n");
  EXPECT_TRUE(QFileInfo(dir.File("target/docs")).isSymLink()) << "the user's link stays";
  EXPECT_GE(r.Errors, 1) << "the folder that could not be made is said";
  // The right to write is given back, as the file in docs could not be deleted without it when the
  // temporary folder is cleared away.
  chmod(QFile::encodeName(dir.File("backup/docs")).constData(), 0755);
}

TEST(RavelinSafety, AUsersOwnLookAlikeFilesComeBackAsTheyAre)
{
  TProgramSandbox box;
  Put(box.Path("src/a.txt"), "alpha\n");
  Put(box.Path("src/sub/notes.txt"), QByteArray(5000, 'n'));
  // The -k option keeps notes.txt beside its packed copy. The copy is then renamed to already.gz,
  // a valid gzip file of the user's that must come back packed and under that name, even though
  // unpacking is on.
  const TToolResult gz = RunTool("gzip", {"-k", box.Path("src/sub/notes.txt")});
  ASSERT_EQ(gz.ExitCode, 0) << gz.Err.toStdString();
  ASSERT_TRUE(QFile::rename(box.Path("src/sub/notes.txt.gz"), box.Path("src/sub/already.gz")));
  // Other look-alikes: names of the suite's files, contents of the user's.
  Put(box.Path("src/z.enc"), "not encrypted at all\n");
  Put(box.Path("src/sub/notes.tnlink"), "my notes on links\n");
  Put(box.Path("src/sub/$TimeStamp.tnu"), "a file of mine\n");
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "gzip copies" : "plain");
    const QString dest = box.Path(compress ? "dest-gz" : "dest-plain");
    BackUp(box, box.Path("src"), dest, compress, DestModes::SeparateDrives);
    const QString stored = StoredFolder(dest, "src");
    // Either name will do: a compressed backup may add a second .gz to a file that already ends in
    // one.
    ASSERT_TRUE(QFileInfo::exists(stored + "/sub/already.gz") || QFileInfo::exists(stored + "/sub/already.gz.gz"));
    TQuietUser user;
    TRavelinRestore restore(user, "Restore", QString());
    const QString target = box.Path(compress ? "out-gz" : "out-plain");
    const TRavelinResult r = restore.RestoreDirectory(stored, target, UnpackAll());
    EXPECT_EQ(r.Errors, 0) << user.Details.join('\n').toStdString();
    // The whole tree is compared, so a look-alike that was unpacked, renamed, dropped or taken for
    // a file of the suite shows up here.
    EXPECT_EQ(RsyncChanges(box.Path("src"), target, true), QByteArray());
    // The preview names it as it comes back.
    const TRavelinPreview preview = TRavelinRestore::PreviewDirectory(stored, UnpackAll());
    bool listed = false;
    // The bar right after the name makes the match exact: a line for "already.gz.gz" or "already"
    // does not count.
    for (const TRavelinPreviewLine& line : preview.Lines)
      listed = listed || line.Text.startsWith(" already.gz|");
    EXPECT_TRUE(listed);
  }
}

TEST(RavelinSafety, ADestinationInsideTheBackupIsLeftOutOfIt)
{
  TTempDir dir;
  Put(dir.File("backup/a.txt"), "alpha\n");
  Put(dir.File("backup/sub/b.txt"), "beta\n");
  const QString target = dir.File("backup/out");
  TQuietUser user;
  TRavelinRestore restore(user, "Restore", QString());
  // Today's fault restored the output again and again: stop it when it nests.
  user.OnIdle = [&] {
    // Stop is called from within the run. The result is then marked as stopped and the test fails,
    // where it might otherwise never end.
    if (QFileInfo::exists(target + "/out/out"))
      restore.Stop();
  };
  // The first run starts without the target folder. The second finds it inside the backup with
  // a.txt and sub/b.txt in it, and must still restore just the two original files.
  for (int run = 0; run < 2; ++run) {
    const TRavelinResult r = restore.RestoreDirectory(dir.File("backup"), target, UnpackAll());
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(r.Restored, 2);
    EXPECT_EQ(r.Errors, 0);
  }
  EXPECT_FALSE(QFileInfo::exists(target + "/out"));
  EXPECT_EQ(Get(target + "/a.txt"), "alpha\n");
  EXPECT_EQ(Get(target + "/sub/b.txt"), "beta\n");
}

}  // namespace
