// What `tarnwick /force task.buj` takes from a source tree, with task files
// written by hand: the directory masks of an entry, links into the tree and
// names that are not UTF-8; the copies compared with rsync.

#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RawNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Raw bytes for paths, so names that are not UTF-8 can be made and looked at.
QByteArray Raw(const QString& path)
{
  return path.toUtf8();
}

QByteArray RsyncDifferences(const QString& source, const QString& dest, bool deleted = false)
{
  return RsyncChanges(source, dest, deleted);
}

class SourceWalkProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    TN_REQUIRE_TOOL("rsync");
  }
  // The temporary folder cannot remove names that are not UTF-8.
  void TearDown() override { RunTool("rm", {"-rf", Source, Dest, Box.Path("restored")}); }

  // A task backing up src/ into dest/ as one folder (DestMode 2); global
  // and entry lines as "Key=Value\r\n", as a person writes them.
  QString WriteTask(const QString& global, const QString& entry) const
  {
    const QString text = "[Global]\r\nDestination=" + Dest + "\r\nDestMode=2\r\n" + global +
                         "DirCount=1\r\n[Dir000]\r\nSource=" + Source + "\r\nEnabled=1\r\nBackupMode=1\r\n" + entry;
    QFile f(Box.Path("t.buj"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return f.fileName();
  }

  void Backup(const QString& global, const QString& entry)
  {
    QDir(Dest).removeRecursively();
    const TProgramRun run = Box.Run({"/force", WriteTask(global, entry)});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    Err = run.Err;
  }

  void File(const QString& rel, const QByteArray& data = "x\n") const { MakeRawFile(Raw(Source + '/' + rel), data); }

  TProgramSandbox Box;
  const QString Source = Box.Path("src");
  const QString Dest = Box.Path("dest");
  const QString Expected = Box.Path("expected");
  QByteArray Err;
};

// The masks select in a run as in the editor's count and preview: tagged
// folders alone ("Tagged only"), or all but the tagged ones.
TEST_F(SourceWalkProgram, DirectoryMasksSelectTheFoldersOfARun)
{
  for (const QString& f : DirMaskTreeFiles())
    File(f);
  for (const TDirMaskCase& c : DirMaskCases()) {
    SCOPED_TRACE(c.Name);
    QDir(Expected).removeRecursively();
    for (const QString& f : c.Taken)
      MakeRawFile(Raw(Expected + '/' + f), "x\n");
    Backup(QString(), QString(c.Entry).replace("\n", "\r\n"));
    EXPECT_EQ(RsyncDifferences(Expected, Dest, true), QByteArray()) << Err.toStdString();
  }
}

// A link into the source tree is recorded; the folder it names is backed
// up as itself, whichever of the two the listing gives first.
TEST_F(SourceWalkProgram, ALinkIntoTheTreeNeverTakesThePlaceOfItsFolder)
{
  // Several pairs: the file system's listing order decides which comes
  // first, so some pairs meet the link first.
  for (int i = 0; i < 8; ++i) {
    const QString n = QString::number(i);
    if (i % 2 == 0)
      File("A" + n + "/a.txt", "a" + n.toUtf8());
    File("B" + n + "/b.txt", "b" + n.toUtf8());
    if (i % 2 != 0)
      File("A" + n + "/a.txt", "a" + n.toUtf8());
    ASSERT_EQ(::symlink(("../A" + n).toUtf8().constData(), Raw(Source + "/B" + n + "/toA").constData()), 0);
  }
  // A relative target is taken from the link's own folder: ext/B/toA
  // names ext/A, although the tree reaches it as src/L/toA.
  MakeRawFile(Raw(Box.Path("ext/A/e.txt")), "e\n");
  MakeRawFile(Raw(Box.Path("ext/B/f.txt")), "f\n");
  ASSERT_EQ(::symlink("../A", Raw(Box.Path("ext/B/toA")).constData()), 0);
  ASSERT_EQ(::symlink("../ext/B", Raw(Source + "/L").constData()), 0);
  File("A/inL.txt");  // src/A exists too: a textual "src/L/../A" would name it

  Backup("IgnoreJunctions=0\r\nAllowJunctions=1\r\n", QString());
  EXPECT_EQ(RsyncDifferences(Source, Dest), QByteArray()) << Err.toStdString();
  for (int i = 0; i < 8; ++i) {
    const QString link = Dest + "/B" + QString::number(i) + "/toA";
    EXPECT_FALSE(QFileInfo(link).isDir()) << link.toStdString();
    EXPECT_TRUE(QFileInfo::exists(link + ".tnlink")) << link.toStdString();
  }
  QFile e(Dest + "/L/toA/e.txt");
  ASSERT_TRUE(e.open(QIODevice::ReadOnly)) << Err.toStdString();
  EXPECT_EQ(e.readAll(), "e\n");
  EXPECT_TRUE(QFileInfo::exists(Dest + "/L/f.txt"));
}

// Names that are not UTF-8 are backed up under their own bytes, and the
// restore gives them back the same.
TEST_F(SourceWalkProgram, NamesThatAreNotUtf8KeepTheirBytesThroughBackupAndRestore)
{
  MakeRawFile(Raw(Source) + "/bad-\xff\xfe-name.txt", "bad\n");
  MakeRawFile(Raw(Source) + "/d\xe9j\xe0/inner.txt", "latin\n");
  MakeRawFile(Raw(Source) + "/d\xe9j\xe0/\xed\xa0\x80.bin", QByteArray(70000, 's'));
  File("plain.txt");
  Backup(QString(), QString());
  EXPECT_EQ(RsyncDifferences(Source, Dest, true), QByteArray()) << Err.toStdString();
  EXPECT_FALSE(Err.contains("not found")) << Err.toStdString();

  const QString restored = Box.Path("restored");
  const QString task = "[Restore]\r\nSource=" + Dest + "\r\nDestDir=" + restored + "\r\nOverwrite=0\r\nLogFile=2\r\n";
  QFile f(Box.Path("r.rsj"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(task.toUtf8());
  f.close();
  QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner);
  const TProgramRun run = Box.Run({"/restore", f.fileName()});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, restored, true), QByteArray()) << run.Err.toStdString();
}

}  // namespace
