#include "foundation/SafeFile.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// A writer in its own process, between the start of a save and its end.
class TWriterProcess {
public:
  explicit TWriterProcess(const QString& target)
  {
    FProcess.start(TN_TEMP_WRITER, {target});
    if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(10000))
      FTempPath = QString::fromLocal8Bit(FProcess.readLine().trimmed());
  }
  ~TWriterProcess()
  {
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  QString TempName() const { return QFileInfo(FTempPath).fileName(); }
  void Kill()
  {
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  bool Commit()
  {
    FProcess.write("commit\n");
    return FProcess.waitForReadyRead(10000) && FProcess.readLine().trimmed() == "done";
  }

private:
  QProcess FProcess;
  QString FTempPath;
};

}  // namespace

TEST(TempFiles, NamesOfTheSuitesTemporaryFilesAreKnown)
{
  for (const char* name : {".Tarnwick.cfg.aZ09bY18.tmp", ".a.b.c.12345678.tmp", ".x.zip.ABCDEFGH.tmp"})
    EXPECT_TRUE(IsSuiteTempFileName(name)) << name;
  for (const char* name : {"Tarnwick.cfg.aZ09bY18.tmp", "..aZ09bY18.tmp", ".x.aZ09bY1.tmp", ".x.aZ09bY18a.tmp",
                           ".x.aZ09-Y18.tmp", ".x.aZ09bY18.TMP", ".x.aZ09bY18.tmp~", ".notes.tmp"})
    EXPECT_FALSE(IsSuiteTempFileName(name)) << name;
  TTempDir tmp;
  QString path;
  const int fd = CreateUniqueFile(tmp.Path(), "report.txt", 0600, &path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsSuiteTempFileName(QFileInfo(path).fileName())) << path.toStdString();
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(tmp.Path()).absoluteFilePath());
  ::close(fd);
}

TEST(TempFiles, LeftoverOfAKilledWriterIsRemovedOneOfARunningWriterStays)
{
  TTempDir tmp;
  tmp.Write("report.txt", "old");
  TWriterProcess killed(tmp.File("report.txt"));
  TWriterProcess running(tmp.File("report.txt"));
  ASSERT_FALSE(killed.TempName().isEmpty());
  ASSERT_FALSE(running.TempName().isEmpty());
  killed.Kill();
  // Files of the same look that are not the suite's, and one that is a link.
  tmp.Write(".notes.txt", "mine");
  tmp.Write(".draft.abc.tmp", "mine");
  tmp.Write("sub/.deep.aZ09bY18.tmp", "below: not this folder");
  ASSERT_TRUE(QFile::link(tmp.File("report.txt"), tmp.File(".link.aZ09bY18.tmp")));

  EXPECT_EQ(RemoveLeftoverTempFiles(tmp.Path()), QStringList{killed.TempName()});
  EXPECT_FALSE(QFileInfo::exists(tmp.File(killed.TempName())));
  EXPECT_TRUE(QFileInfo::exists(tmp.File(running.TempName())));
  for (const char* kept : {".notes.txt", ".draft.abc.tmp", "sub/.deep.aZ09bY18.tmp", ".link.aZ09bY18.tmp"})
    EXPECT_TRUE(QFileInfo(tmp.File(kept)).isFile()) << kept;
  EXPECT_EQ(tmp.Read("report.txt"), "old");

  // The running writer finishes undisturbed.
  ASSERT_TRUE(running.Commit());
  EXPECT_EQ(tmp.Read("report.txt"), QByteArray(4096, 'x'));
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
}

TEST(TempFiles, SavesOfThisProcessAreInUseUntilTheyEnd)
{
  TTempDir tmp;
  auto save = std::make_unique<TSafeFile>(tmp.File("a.ini"));
  save->Write("data");
  const QString temp = save->TempPath();
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(temp));
  save->Commit();
  EXPECT_EQ(tmp.Read("a.ini"), "data");
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.File("missing")).isEmpty());
}

TEST(TempFiles, PendingFileTakesTheNameOnlyWhenPutInPlaceAndStaysInUseAfterItsDescriptorCloses)
{
  TTempDir tmp;
  tmp.Write("data.bin", "old");
  {
    TPendingFile pending;
    int error = 0;
    const int fd = pending.Create(tmp.File("data.bin"), 0600, &error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    // Closed but pending: no cleaner takes it, and without replace the old file wins.
    EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
    EXPECT_NE(pending.PutInPlace(false), 0);
    EXPECT_TRUE(pending.IsPending());
    EXPECT_EQ(tmp.Read("data.bin"), "old");
    EXPECT_EQ(pending.PutInPlace(true), 0);
    EXPECT_FALSE(pending.IsPending());
  }
  EXPECT_EQ(tmp.Read("data.bin"), "new");

  QString kept;
  TTempFileLock inUse;
  {
    TPendingFile discarded, keptFile;
    int error = 0;
    ::close(discarded.Create(tmp.File("data.bin"), 0600, &error));
    const QString gone = discarded.TempPath();
    discarded.Discard();
    EXPECT_FALSE(QFileInfo::exists(gone));
    ::close(keptFile.Create(tmp.File("data.bin"), 0600, &error));
    kept = keptFile.Keep(&inUse);
  }
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  inUse.Release();
  EXPECT_EQ(RemoveLeftoverTempFiles(tmp.Path()), QStringList{QFileInfo(kept).fileName()});
  EXPECT_EQ(tmp.Read("data.bin"), "new");
}
