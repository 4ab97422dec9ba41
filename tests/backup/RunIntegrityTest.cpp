// Runs against what a review planted: two runs of one task at once, lock
// files left by killed runs, the suite's own names in user files, and a
// source with unreadable folders, devices and link loops.
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/RunLocks.h"
#include "foundation/TempNames.h"
#include "platform/Capabilities.h"
#include "tests/backup/CopyRunFixture.h"
#include "tests/backup/RunTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

void Later(const QString& path, const char* when)
{
  ASSERT_EQ(RunTool("touch", {"-d", when, path}).ExitCode, 0) << path.toStdString();
}

class RunIntegrityTest : public TCopyRunFixture {
protected:
  RunIntegrityTest()
  {
    Task.Xattrs = false;
    Task.CopyPerms = false;
  }

  // A process that holds the destination's lock as another run would,
  // until it kills itself after holdMs.
  pid_t HoldDestinationLock(int holdMs)
  {
    QDir().mkpath(Dir.File("dst"));
    int ready[2];
    if (::pipe(ready) != 0)
      return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      TDestinationLock lock;
      QString holder;
      int error = 0;
      const bool taken = lock.TryTake(Env.LockDir, QFileInfo(Dir.File("dst")).canonicalFilePath(), "/tasks/other.buj",
                                      &holder, &error) == TDestinationLock::TState::Taken;
      (void)!::write(ready[1], taken ? "1" : "0", 1);
      ::usleep(useconds_t(holdMs) * 1000);
      ::kill(::getpid(), SIGKILL);
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(c, '1');
    return child;
  }
};

}  // namespace

TEST_F(RunIntegrityTest, ARunWaitsForTheRunThatHoldsItsDestinationAndTakesOverWhenThatOneIsKilled)
{
  Dir.Write("src/a.txt", "a");
  const pid_t holder = HoldDestinationLock(1500);
  QElapsedTimer waited;
  waited.start();
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_GE(waited.elapsed(), 1000);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Another backup run is writing to the destination"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("/tasks/other.buj"));
  EXPECT_EQ(Dir.Read("dst/a.txt"), "a");
}

TEST_F(RunIntegrityTest, AnInteractiveRunThatWillNotWaitEndsWithItsOwnMessage)
{
  Dir.Write("src/a.txt", "a");
  const pid_t holder = HoldDestinationLock(20000);
  Options.Interaction = TInteraction::iaPrompt;
  TAnsweringObserver no(TModalResult::mrNo);
  Run(no);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(ExitCode, 2);
  ASSERT_EQ(no.Questions.size(), 1);
  EXPECT_TRUE(no.Questions[0].contains("Wait until it has ended?")) << no.Questions[0].toStdString();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  *** Another backup run is writing to the destination"));
  EXPECT_FALSE(QFile::exists(Dir.File("dst/a.txt")));
}

// Without the lock both runs replaced the copies, and the second pushed a
// real old version out for one equal to the current copy.
TEST_F(RunIntegrityTest, TwoRunsOfOneTaskAtOnceKeepEachReplacedCopyOnce)
{
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "old-#";
  Task.BakSec.MaxHist = 3;
  constexpr int Files = 120;
  for (int i = 0; i < Files; ++i)
    Dir.Write(QString("src/d%1/f%2.txt").arg(i % 7).arg(i), "old " + QByteArray::number(i));
  ASSERT_EQ(Run(0), TBuResult::brOK);
  for (int i = 0; i < Files; ++i) {
    const QString name = QString("src/d%1/f%2.txt").arg(i % 7).arg(i);
    Dir.Write(name, "new " + QByteArray::number(i));
    Later(Dir.File(name), "+1 hour");
  }
  const pid_t first = StartRunInChild("first");
  const pid_t second = StartRunInChild("second");
  QString firstLog, secondLog;
  EXPECT_EQ(WaitForChildRun(first, "first", &firstLog), 0) << firstLog.toStdString();
  EXPECT_EQ(WaitForChildRun(second, "second", &secondLog), 0) << secondLog.toStdString();
  for (int i = 0; i < Files; ++i) {
    const QString name = QString("dst/d%1/f%2").arg(i % 7).arg(i);
    ASSERT_EQ(Dir.Read(name + ".txt"), "new " + QByteArray::number(i)) << name.toStdString();
    ASSERT_EQ(Dir.Read(name + ".old-1.txt"), "old " + QByteArray::number(i)) << name.toStdString();
    ASSERT_FALSE(QFile::exists(Dir.File(name + ".old-2.txt"))) << name.toStdString();
  }
}

TEST_F(RunIntegrityTest, ALockFileLeftByAKilledRunIsTakenOverAndNamed)
{
  Dir.Write("src/a.txt", "a");
  Dir.Write("cfg/Tarnwick.lock", QByteArray("/\0t\0a\0s\0k\0s\0/\0o\0l\0d\0.\0b\0u\0j\0", 28));
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("A backup run of \"/tasks/old.buj\" did not end"));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("The lock file could not be created")));
  EXPECT_FALSE(QFile::exists(Dir.File("cfg/Tarnwick.lock")));
}

// Only the suite's own files in their own places are the suite's: a user's
// look-alike temporary file and lock file are backed up and stay backed up;
// the lock files of the running backup, in a settings folder that is
// itself backed up, are not.
TEST_F(RunIntegrityTest, UserFilesWithTheSuitesNamesAreBackedUpAndStay)
{
  Dir.Write("src/.user.Ab3dE5gH.tmp", "the user's");
  Dir.Write("src/sub/Tarnwick.lock", "the user's too");
  Dir.Write("src/a.txt", "a");
  Env.LockDir = Dir.File("src/cfg/");
  QDir().mkpath(Env.LockDir);
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  Dir.Write("src/a.txt", "changed");
  Later(Dir.File("src/a.txt"), "+1 hour");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Dir.Read("dst/.user.Ab3dE5gH.tmp"), "the user's");
  EXPECT_EQ(Dir.Read("dst/sub/Tarnwick.lock"), "the user's too");
  EXPECT_EQ(Dir.Read("dst/a.txt"), "changed");
  EXPECT_EQ(FilesBelow(Dir.File("dst/cfg")), QStringList()) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Removed temporary file")));
}

// An ordinary user's run (root without its file privileges) meets folders
// and files it may not read: each is an error with its path and reason;
// what is never read is named when it is skipped.
TEST_F(RunIntegrityTest, UnreadableEntriesAreErrorsAndSpecialFilesAreNamed)
{
  Dir.Write("src/a.txt", "a");
  Dir.Write("src/locked/inside.txt", "hidden");
  const QString secret = Dir.Write("src/secret.txt", "secret");
  ASSERT_EQ(::chmod(QFile::encodeName(Dir.File("src/locked")).constData(), 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(Dir.File("src/pipe")).constData(), 0600), 0);
  ASSERT_EQ(::mknod(QFile::encodeName(Dir.File("src/null")).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
  ASSERT_EQ(::symlink("loop2", QFile::encodeName(Dir.File("src/loop1")).constData()), 0);
  ASSERT_EQ(::symlink("loop1", QFile::encodeName(Dir.File("src/loop2")).constData()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray sockPath = QFile::encodeName(Dir.File("src/sock"));
  ASSERT_LT(sockPath.size(), qsizetype(sizeof(addr.sun_path)));
  std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

  const pid_t child = StartRunInChild("user", [] {
    SetEffectiveCapability(CAP_DAC_OVERRIDE, false);
    SetEffectiveCapability(CAP_DAC_READ_SEARCH, false);
  });
  QString log;
  const int exitCode = WaitForChildRun(child, "user", &log);
  ::close(sock);
  ::chmod(QFile::encodeName(Dir.File("src/locked")).constData(), 0700);
  EXPECT_EQ(exitCode, 4) << log.toStdString();
  EXPECT_EQ(Dir.Read("dst/a.txt"), "a");
  EXPECT_TRUE(log.contains("Error accessing directory: \"" + Dir.File("src/locked") + "/\" (Permission denied"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("secret.txt")) << log.toStdString();
  EXPECT_TRUE(log.contains("Permission denied")) << log.toStdString();
  for (const char* name : {"\"pipe\"", "\"null\"", "\"sock\""})
    EXPECT_TRUE(log.contains(QString("Skipped - not a regular file (fifo, socket or device): ") + name))
        << name << log.toStdString();
  EXPECT_TRUE(log.contains("Skipped - the link leads round in a circle: \"loop1\"")) << log.toStdString();
  EXPECT_FALSE(log.contains("Status: OK")) << log.toStdString();
}

// A link planted in the destination where the source has a folder: nothing
// is written or deleted through it, and the run never reports success with
// the folder's files missing from the backup.
TEST_F(RunIntegrityTest, ALinkInTheDestinationIsNeverWrittenThrough)
{
  struct TCase {
    const char* Name;
    int SyncMode;
    bool SyncBefore;
    bool ClearDest;
  } cases[] = {{"update", 0, false, false},
               {"synchronise after", 1, false, false},
               {"synchronise before", 1, true, false},
               {"full", 0, false, true}};
  Dir.Write("src/sub/x.txt", "x");
  Dir.Write("src/top.txt", "t");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(Dir.File("dst/sub"));
    QDir(Dir.File("dst")).removeRecursively();
    QDir(Dir.File("outside")).removeRecursively();
    Dir.Write("outside/keep.txt", "keep");
    QDir().mkpath(Dir.File("dst"));
    ASSERT_EQ(::symlink(QFile::encodeName(Dir.File("outside")).constData(),
                        QFile::encodeName(Dir.File("dst/sub")).constData()),
              0);
    Task.SyncMode = c.SyncMode;
    Task.SyncBefore = c.SyncBefore;
    Task.ClearDest = c.ClearDest;
    Run(2);
    EXPECT_EQ(FilesBelow(Dir.File("outside")), QStringList{"keep.txt"}) << LogText.toStdString();
    const bool backedUp = QFileInfo(Dir.File("dst/sub")).isDir() && !QFileInfo(Dir.File("dst/sub")).isSymLink() &&
                          Dir.Read("dst/sub/x.txt") == "x";
    if (!backedUp) {
      EXPECT_EQ(ExitCode, 4) << LogText.toStdString();
      EXPECT_THAT(LogText.toStdString(), HasSubstr("is a symbolic link: nothing is written through it"));
    }
    EXPECT_EQ(Dir.Read("dst/top.txt"), "t");
  }
}

// "../victim/v" once wrote and rotated the user's archives beside the
// destination; an archive name is one file name, and old versions stay in
// the destination whatever the version folder's name says.
TEST_F(RunIntegrityTest, AnArchiveNameThatLeadsOutsideIsRefused)
{
  Dir.Write("src/a.txt", "a");
  Dir.Write("victim/v.zip", "the user's");
  Dir.Write("victim/v.old-01.zip", "the user's too");
  Task.DestMode = DestModes::OneZip;
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "old-#";
  Task.BakSec.MaxHist = 3;
  for (const char* name : {"../victim/v", "../../../escape", "sub/v"}) {
    SCOPED_TRACE(name);
    Task.ZipName = name;
    Run(2);
    EXPECT_EQ(ExitCode, 6) << LogText.toStdString();
    EXPECT_THAT(LogText.toStdString(), HasSubstr("is not one file name"));
    EXPECT_EQ(Dir.Read("victim/v.zip"), "the user's");
    EXPECT_EQ(Dir.Read("victim/v.old-01.zip"), "the user's too");
    EXPECT_EQ(FilesBelow(Dir.File("victim")), QStringList({"v.old-01.zip", "v.zip"}));
  }
  // A version folder named to climb out still lies in the destination.
  Task.ZipName = "v";
  Task.BakSec.DirMode = TSecDirMode::sdSubDir;
  Task.BakSec.DirPrefix = "../victim";
  ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
  Dir.Write("src/a.txt", "changed");
  ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(FilesBelow(Dir.File("victim")), QStringList({"v.old-01.zip", "v.zip"}));
  EXPECT_EQ(FilesBelow(Dir.File("dst")).filter("old-01").size(), 1) << FilesBelow(Dir.File("dst")).join(' ').toStdString();
}

// In update mode a destination inside the source once took the backup into
// itself, one level deeper each run.
TEST_F(RunIntegrityTest, ADestinationInsideTheSourceIsLeftOutOfTheWalk)
{
  Dir.Write("src/a.txt", "a");
  Dir.Write("src/sub/b.txt", "b");
  for (const int mode : {DestModes::OneDirectory, DestModes::OneZip}) {
    SCOPED_TRACE(mode);
    QDir(Dir.File("src/backup")).removeRecursively();
    Task.Destination = Dir.File("src/backup");
    Task.DestMode = mode;
    Task.ZipName = "b";
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
      EXPECT_THAT(LogText.toStdString(), HasSubstr("lies in the source: it is left out of the backup"));
    }
    QStringList names = FilesBelow(Dir.File("src/backup"));
    if (mode == DestModes::OneZip) {
      ASSERT_EQ(names, QStringList{"b.zip"});
      const TToolResult list = RunPython("import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                         {Dir.File("src/backup/b.zip")});
      names = QString::fromUtf8(list.Out).split('\n', Qt::SkipEmptyParts);
      EXPECT_TRUE(names.filter("backup").isEmpty()) << list.Out.toStdString();
      EXPECT_FALSE(names.filter("b.txt").isEmpty()) << list.Out.toStdString();
    } else {
      EXPECT_EQ(names, QStringList({"a.txt", "sub/b.txt"}));
    }
  }
}

// A file rewritten in place during its copy once left a copy that matched no
// state it had, with the source's time, so no later run copied it again.
TEST_F(RunIntegrityTest, AFileChangingDuringItsCopyIsCopiedAgainByTheNextRun)
{
  constexpr int Size = 1 << 20;
  const QString source = Dir.Write("src/busy.bin", QByteArray(Size, 'a'));
  Dir.Write("src/calm.txt", "calm");
  Task.MaxRate = 2000;  // kB/s: each copy of the file takes half a second
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Whole states of the file, one after the other, in place.
    for (char c = 'b'; !stop; c = c == 'z' ? 'b' : char(c + 1)) {
      QFile f(source);
      if (f.open(QIODevice::ReadWrite)) {
        f.write(QByteArray(Size, c));
        f.close();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
  Run(2);
  stop = true;
  writer.join();
  const QByteArray copy = Dir.Read("dst/busy.bin");
  EXPECT_EQ(copy.size(), Size);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Warning - The file changed while it was copied: \"busy.bin\""));
  EXPECT_EQ(Dir.Read("dst/calm.txt"), "calm");

  Task.MaxRate = 0;
  ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, 1) << LogText.toStdString();
  EXPECT_TRUE(Dir.Read("dst/busy.bin") == Dir.Read("src/busy.bin"));
}

// name + ".tmp" of a name near the limit was longer than the file system
// takes, so a changed file never replaced its copy; a final name too long
// for the destination is an error that names it.
TEST_F(RunIntegrityTest, NamesAtTheLengthLimitAreReplacedAndOnesTooLongAreNamed)
{
  const QString names[] = {QString(255, u'a'), QString(248, u'b') + ".txt"};
  for (const QString& name : names)
    Dir.Write("src/" + name, "one");
  ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
  for (const QString& name : names) {
    Dir.Write("src/" + name, "two, longer");
    Later(Dir.File("src/" + name), "+1 hour");
  }
  ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, 2) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  for (const QString& name : names)
    EXPECT_EQ(Dir.Read("dst/" + name), "two, longer") << name.size();
  EXPECT_EQ(FilesBelow(Dir.File("dst")).size(), 2);

  // ".gz" makes the first name 258 bytes long, the second 255.
  Task.Destination = Dir.File("gz");
  Task.Compress = true;
  Run(2);
  EXPECT_EQ(ExitCode, 4) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("File name too long: \"" + Dir.File("gz/" + names[0]) + ".gz\"").toStdString()));
  EXPECT_TRUE(QFile::exists(Dir.File("gz/" + names[1] + ".gz")));
}

// A single archive once took a new version on every run, changes or not, so
// its versions all held one state; one archive per folder kept none.
TEST_F(RunIntegrityTest, ArchivesKeepAVersionOnlyWhenTheirContentChanged)
{
  Dir.Write("src/a.txt", "a");
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "old-#";
  Task.BakSec.MaxHist = 3;
  Task.ZipName = "v";
  for (const int mode : {DestModes::OneZip, DestModes::ZipPerSubDir}) {
    SCOPED_TRACE(mode);
    QDir(Dir.File("dst")).removeRecursively();
    Dir.Write("src/a.txt", "a");
    Task.DestMode = mode;
    for (int run = 0; run < 3; ++run)
      ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
    EXPECT_THAT(LogText.toStdString(), HasSubstr("is unchanged"));
    EXPECT_TRUE(FilesBelow(Dir.File("dst")).filter("old-").isEmpty()) << FilesBelow(Dir.File("dst")).join(' ').toStdString();
    Dir.Write("src/a.txt", "changed");
    Later(Dir.File("src/a.txt"), "+1 hour");
    ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
    const QStringList versions = FilesBelow(Dir.File("dst")).filter("v.old-01.zip");
    ASSERT_EQ(versions.size(), 1) << FilesBelow(Dir.File("dst")).join(' ').toStdString();
    const TToolResult list = RunPython("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
                                       {Dir.File("dst/" + versions[0]), mode == DestModes::OneZip
                                                                            ? Dir.File("src/a.txt").mid(1)
                                                                            : QString("a.txt")});
    EXPECT_EQ(list.Out.trimmed().toStdString(), "a") << list.Err.toStdString();
  }
}
