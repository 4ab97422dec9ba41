/*
 * Checks how temporary files are named, kept while in use and cleaned up afterwards. Names are
 * made and recognised by a pair of functions that must agree with each other. Saves from another
 * process, from TSafeFile and from TPendingFile are then run against RemoveLeftoverTempFiles,
 * which may take a file only when nobody holds it any more. The tests with another process depend
 * on the helper program at TN_TEMP_WRITER, which prints the path of its temporary file and then
 * waits for the word to commit.
 */
#include "foundation/SafeFile.h"
#include "foundation/TempNames.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A writer in its own process, between the start of a save and its end.
class TWriterProcess {
public:
  // The first line the helper prints is taken as its temporary path. If it does not start or
  // prints nothing within ten seconds, the path stays empty, which is why tests assert that
  // TempName() is not empty before they go on.
  explicit TWriterProcess(const QString& target)
  {
    FProcess.start(TN_TEMP_WRITER, {target});
    if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(10000))
      FTempPath = QString::fromLocal8Bit(FProcess.readLine().trimmed());
  }
  // Also runs after Kill() or Commit(); killing a process that has ended does nothing. Waiting
  // here keeps QProcess from being destroyed with its child still running.
  ~TWriterProcess()
  {
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  QString TempName() const { return QFileInfo(FTempPath).fileName(); }
  // On Unix this sends SIGKILL, so the helper cannot tidy up and its temporary file stays behind.
  // The wait makes sure the process is gone before the caller looks for leftovers.
  void Kill()
  {
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  // Returns true only once the helper has answered "done", so the caller can read the target
  // straight away.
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

TEST(TempFiles, OnlyNamesOfTheSuitesOwnFormAreTakenForTemporaryFiles)
{
  const QString made = MakeTempFileName("/srv/data/report.txt");
  EXPECT_TRUE(made.startsWith(".report.txt.")) << made.toStdString();
  EXPECT_TRUE(IsTempFileName(made)) << made.toStdString();
  EXPECT_NE(MakeTempFileName("report.txt"), MakeTempFileName("report.txt"));
  // A user's names that merely look alike: the old shape, a wrong check, a
  // changed letter of a real one, another ending or no leading dot.
  QString altered = made;
  // The ending .tmp takes the last four places, so size - 6 is the last but one character before
  // it. Choosing between a and b makes sure the letter really changes, whatever it was.
  altered[altered.size() - 6] = altered.at(altered.size() - 6) == u'a' ? u'b' : u'a';
  for (const QString& name : {QString(".user.Ab3dE5gH.tmp"), QString(".user.Ab3dE5gH9xYz.tmp"), altered,
                              made.chopped(4) + ".TMP", made.mid(1), made + "~", QString(".notes.tmp")})
    EXPECT_FALSE(IsTempFileName(name)) << name.toStdString();
  // The longest final names still have a temporary name the file system takes.
  const QString longest = QString(84, QChar(0x00e9)) + QString(87, u'x');  // 255 bytes in UTF-8
  // 84 characters of two bytes and 87 of one give 168 + 87 = 255 bytes, the usual limit for one
  // file name. The mix shows whether the shortening counts bytes and not characters.
  ASSERT_EQ(QFile::encodeName(longest).size(), 255);
  const QString longTemp = MakeTempFileName(longest);
  EXPECT_LE(QFile::encodeName(longTemp).size(), 218);
  EXPECT_TRUE(IsTempFileName(longTemp));
  TTempDir tmp;
  QString path;
  // Creating a real file shows that the file system accepts the shortened name, and that it lands
  // in the folder asked for.
  const int fd = CreateUniqueFile(tmp.Path(), longest, 0600, &path);
  ASSERT_GE(fd, 0) << strerror(errno);
  EXPECT_TRUE(IsTempFileName(QFileInfo(path).fileName())) << path.toStdString();
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(tmp.Path()).absoluteFilePath());
  ::close(fd);
}

TEST(TempFiles, LeftoverOfAKilledWriterIsRemovedOneOfARunningWriterStays)
{
  TTempDir tmp;
  tmp.Write("report.txt", "old");
  // Both helpers save to the same target, so their files differ in their random parts and in
  // whether the writer still lives.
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

  // The result lists bare file names, not paths.
  EXPECT_EQ(RemoveLeftoverTempFiles(tmp.Path()), QStringList{killed.TempName()});
  EXPECT_FALSE(QFileInfo::exists(tmp.File(killed.TempName())));
  EXPECT_TRUE(QFileInfo::exists(tmp.File(running.TempName())));
  // isFile() follows links, so the kept link passes as well because its target exists.
  for (const char* kept : {".notes.txt", ".draft.abc.tmp", "sub/.deep.aZ09bY18.tmp", ".link.aZ09bY18.tmp"})
    EXPECT_TRUE(QFileInfo(tmp.File(kept)).isFile()) << kept;
  EXPECT_EQ(tmp.Read("report.txt"), "old");

  // The running writer finishes undisturbed.
  ASSERT_TRUE(running.Commit());
  EXPECT_EQ(tmp.Read("report.txt"), QByteArray(4096, 'x'));
  // The commit turned the temporary file into report.txt, so there is nothing left to remove.
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
}

TEST(TempFiles, SavesOfThisProcessAreInUseUntilTheyEnd)
{
  TTempDir tmp;
  auto save = std::make_unique<TSafeFile>(tmp.File("a.ini"));
  save->Write("data");
  const QString temp = save->TempPath();
  // The cleaner runs in the same process as the save here, and must still see the file as in use.
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(temp));
  save->Commit();
  EXPECT_EQ(tmp.Read("a.ini"), "data");
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  // A folder that does not exist gives an empty list and no error.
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
    // Without replace an existing target makes this fail with a nonzero code. The object stays
    // pending, so the same file can be tried again with replace.
    EXPECT_NE(pending.PutInPlace(false), 0);
    EXPECT_TRUE(pending.IsPending());
    EXPECT_EQ(tmp.Read("data.bin"), "old");
    EXPECT_EQ(pending.PutInPlace(true), 0);
    EXPECT_FALSE(pending.IsPending());
  }
  EXPECT_EQ(tmp.Read("data.bin"), "new");

  QString kept;
  // Lives outside the block below so that it outlasts keptFile: Keep() passes the hold on the file
  // to it, and the file stays in use after its TPendingFile is gone.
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
  // With the lock released the kept file is a leftover like any other.
  EXPECT_EQ(RemoveLeftoverTempFiles(tmp.Path()), QStringList{QFileInfo(kept).fileName()});
  EXPECT_EQ(tmp.Read("data.bin"), "new");
}

TEST(TempFiles, AProcessForkedWhileNamesAreMadeMakesNamesOfItsOwn)
{
  MakeTempFileName("x");  // random bytes for later names are at hand now
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it does not run the exit handlers or flush the buffers
  // it inherited from the test program.
  if (child == 0) {
    const QByteArray name = MakeTempFileName("x").toUtf8();
    const bool written = ::write(fds[1], name.constData(), size_t(name.size())) == name.size();
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  const QString own = MakeTempFileName("x");
  char buffer[256] = {};
  // The parent's own write end is closed by now, so a child that dies without writing makes this
  // return 0 instead of blocking forever.
  const ssize_t got = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(got, 0);
  EXPECT_TRUE(IsTempFileName(QString::fromUtf8(buffer, got)));
  EXPECT_NE(QString::fromUtf8(buffer, got), own);
}

TEST(TempFiles, NamesStayDistinctOverManyDraws)
{
  // The set drops repeated names, so a size below 3000 means that a name came up twice.
  QSet<QString> names;
  for (int i = 0; i < 3000; ++i)
    names.insert(MakeTempFileName("x"));
  EXPECT_EQ(names.size(), 3000);
}
