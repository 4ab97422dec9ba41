// What a job of a task file written by hand takes from its source tree: the
// directory masks of an entry, links into the tree and names that are not
// UTF-8; the copies compared with rsync.

#include "backup/JobResult.h"
#include "tests/backup/HandTaskJob.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RawNames.h"

#include <QFileInfo>

#include <unistd.h>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class SourceWalkJob : public THandTaskJob {
protected:
  void SetUp() override { TN_REQUIRE_TOOL("rsync"); }
  // The temporary folder cannot remove names that are not UTF-8.
  void TearDown() override { RunTool("rm", {"-rf", Dir.File("src"), Dir.File("dest")}); }

  // src/ into dest/ as one folder (DestMode 2), with the given lines of
  // section "Global" and of the entry, as a person writes them.
  TJobResult Backup(const QString& global, const QString& entry)
  {
    QDir(Dir.File("dest")).removeRecursively();
    const QString text = "[Global]\nDestination=" + Dir.File("dest") + "\nDestMode=2\nLogFile=3\nLogName=" +
                         Dir.File("log/job.log") + "\n" + global + "DirCount=1\n[Dir000]\nSource=" + Dir.File("src") +
                         "\nEnabled=1\nBackupMode=1\n" + entry;
    const TJobResult r = Job(WriteRaw("job.buj", Utf16(text)));
    EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
    return r;
  }

  QByteArray Raw(const QString& rel) const { return Dir.File(rel).toUtf8(); }

  QByteArray RsyncDifferences(const QString& from, const QString& to, bool deleted)
  {
    return RsyncChanges(Dir.File(from), Dir.File(to), deleted);
  }
};

}  // namespace

// The masks select in a run as in the editor's count and preview: tagged
// folders alone ("Tagged only"), or all but the tagged ones.
TEST_F(SourceWalkJob, DirectoryMasksSelectTheFoldersOfARun)
{
  for (const QString& f : DirMaskTreeFiles())
    MakeRawFile(Raw("src/" + f));
  for (const TDirMaskCase& c : DirMaskCases()) {
    SCOPED_TRACE(c.Name);
    QDir(Dir.File("expected")).removeRecursively();
    for (const QString& f : c.Taken)
      MakeRawFile(Raw("expected/" + f));
    Backup(QString(), c.Entry);
    EXPECT_EQ(RsyncDifferences("expected", "dest", true), QByteArray()) << LogText.toStdString();
  }
}

// A link into the source tree is recorded; the folder it names is backed
// up as itself, whichever of the two the listing gives first.
TEST_F(SourceWalkJob, ALinkIntoTheTreeNeverTakesThePlaceOfItsFolder)
{
  // Several pairs: the file system's listing order decides which of a pair
  // comes first, so some pairs meet the link first.
  for (int i = 0; i < 8; ++i) {
    const QString n = QString::number(i);
    MakeRawFile(Raw("src/A" + n + "/a.txt"), "a" + n.toUtf8());
    MakeRawFile(Raw("src/B" + n + "/b.txt"), "b" + n.toUtf8());
    ASSERT_EQ(::symlink(("../A" + n).toUtf8().constData(), Raw("src/B" + n + "/toA").constData()), 0);
  }
  // A relative target is taken from the link's own folder: ext/B/toA names
  // ext/A, though the walk reaches it as src/L/toA (src/A exists too).
  MakeRawFile(Raw("ext/A/e.txt"), "e\n");
  MakeRawFile(Raw("ext/B/f.txt"), "f\n");
  MakeRawFile(Raw("src/A/inA.txt"));
  ASSERT_EQ(::symlink("../A", Raw("ext/B/toA").constData()), 0);
  ASSERT_EQ(::symlink("../ext/B", Raw("src/L").constData()), 0);

  Backup("IgnoreJunctions=0\nAllowJunctions=1\n", QString());
  // Every real file of the tree is there.
  EXPECT_EQ(RsyncDifferences("src", "dest", false), QByteArray()) << LogText.toStdString();
  for (int i = 0; i < 8; ++i) {
    const QString link = Dir.File("dest/B" + QString::number(i) + "/toA");
    EXPECT_FALSE(QFileInfo(link).isDir()) << link.toStdString();
    EXPECT_TRUE(QFileInfo::exists(link + ".tnlink")) << link.toStdString();
  }
  EXPECT_EQ(Dir.Read("dest/L/toA/e.txt"), "e\n") << LogText.toStdString();
  EXPECT_EQ(Dir.Read("dest/L/f.txt"), "f\n");
}

// Names that are not UTF-8 are backed up under their own bytes.
TEST_F(SourceWalkJob, NamesThatAreNotUtf8KeepTheirBytes)
{
  MakeRawFile(Raw("src") + "/bad-\xff\xfe-name.txt", "bad\n");
  MakeRawFile(Raw("src") + "/d\xe9j\xe0/inner.txt", "latin\n");
  MakeRawFile(Raw("src") + "/d\xe9j\xe0/\xed\xa0\x80.bin", QByteArray(300000, 's'));
  MakeRawFile(Raw("src/plain.txt"));
  Backup(QString(), QString());
  EXPECT_EQ(RsyncDifferences("src", "dest", true), QByteArray()) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("not found")));
  // A second run finds every copy up to date.
  EXPECT_EQ(Job(Dir.File("tasks/job.buj")).ExitCode, 0);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("No files copied"));
}
