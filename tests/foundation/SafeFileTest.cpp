// The guarantee of TSafeFile: the target holds its old or its new complete
// contents, and no temporary file is left behind, whatever fails.

#include "foundation/DurableBatch.h"
#include "foundation/Exceptions.h"
#include "foundation/SafeFile.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray OldText = "the last good version\n";

// Every name in the folder, hidden ones (the temporary files) too.
QStringList Entries(const QString& dir)
{
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t ModeOf(const QString& path)
{
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The old file as it was, alone in its folder.
void ExpectOldFileAlone(const TTempDir& dir, const QString& name)
{
  EXPECT_EQ(dir.Read(name), OldText);
  EXPECT_EQ(Entries(dir.Path()), QStringList{name});
}

}  // namespace

TEST(SafeFile, CommitReplacesTheWholeFileAndKeepsItsMode)
{
  TTempDir dir;
  const QString target = dir.Write("settings.ini", OldText + OldText);
  ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  {
    TSafeFile f(target);
    f.Write("new");
    EXPECT_EQ(dir.Read("settings.ini"), OldText + OldText);  // untouched until the commit
    f.Write(QByteArray(" data"));
    f.Commit();
  }
  EXPECT_EQ(dir.Read("settings.ini"), "new data");
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_EQ(Entries(dir.Path()), QStringList{"settings.ini"});
}

TEST(SafeFile, NewFileGetsItsModeLessTheUmask)
{
  TTempDir dir;
  const mode_t mask = ::umask(022);
  {
    TSafeFile f(dir.File("new.ini"), 0666);
    f.Write("x");
    f.Commit();
  }
  ::umask(mask);
  EXPECT_EQ(dir.Read("new.ini"), "x");
  EXPECT_EQ(ModeOf(dir.File("new.ini")), 0644u);
}

TEST(SafeFile, TargetBehindALinkIsReplacedThroughTheLink)
{
  TTempDir dir;
  const QString real = dir.Write("real.ini", OldText);
  ASSERT_TRUE(QFile::link(real, dir.File("link.ini")));
  TSafeFile f(dir.File("link.ini"));
  f.Write("new");
  f.Commit();
  EXPECT_TRUE(QFileInfo(dir.File("link.ini")).isSymLink());
  EXPECT_EQ(dir.Read("real.ini"), "new");
}

TEST(SafeFile, WithoutCommitTheOldFileStays)
{
  TTempDir dir;
  dir.Write("a.ini", OldText);
  {
    TSafeFile f(dir.File("a.ini"));
    f.Write("half of the new");
  }
  ExpectOldFileAlone(dir, "a.ini");

  {
    TSafeFile f(dir.File("a.ini"));
    f.Write("half of the new");
    f.Discard();
    EXPECT_TRUE(f.TempPath().isEmpty());
    ExpectOldFileAlone(dir, "a.ini");
  }

  try {
    TSafeFile f(dir.File("a.ini"));
    f.Write("half of the new");
    throw std::runtime_error("the caller failed midway");
  } catch (const std::runtime_error&) {
  }
  ExpectOldFileAlone(dir, "a.ini");
}

TEST(SafeFile, FolderThatRefusesNewFilesFailsTheCreationAndKeepsTheOldFile)
{
  TTempDir dir;
  dir.Write("a.ini", OldText);
  TUnwritableDir locked(dir.Path());
  if (!locked.Ok())
    GTEST_SKIP() << "cannot make a folder unwritable here";
  EXPECT_THROW(TSafeFile f(dir.File("a.ini")), EFCreateError);
  ExpectOldFileAlone(dir, "a.ini");
}

TEST(SafeFile, FullDeviceFailsTheWriteAndKeepsTheOldFile)
{
  TTempDir tmp;
  TSmallTmpfs dev(tmp.File("small"), "64k");
  if (!dev.Ok())
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  const QString target = tmp.Write("small/a.ini", OldText);
  int code = 0;
  {
    TSafeFile f(target);
    try {
      f.Write(QByteArray(1 << 20, 'x'));
    } catch (const EWriteError& e) {
      code = e.ErrorCode();
    }
  }
  EXPECT_EQ(code, SysErr::DiskFull);
  EXPECT_EQ(ReadWholeFile(target), OldText);
  EXPECT_EQ(Entries(tmp.File("small")), QStringList{"a.ini"});
}

TEST(SafeFile, FailedRenameRemovesTheTemporaryFile)
{
  // A folder with content cannot be renamed over: the last step fails.
  TTempDir dir;
  dir.Write("target/keep.txt", OldText);
  TSafeFile f(dir.File("target"));
  f.Write("new");
  EXPECT_THROW(f.Commit(), EWriteError);
  EXPECT_EQ(Entries(dir.Path()), QStringList{"target"});
  EXPECT_EQ(dir.Read("target/keep.txt"), OldText);
}

namespace {

// Ends a batch of files "f0.txt".. holding their numbers, the last one
// meant for "blocked", a folder with content: that one alone fails, the
// others are in place, and no temporary file is left.
void FinishExpectingAllButBlocked(const TTempDir& dir, TDurableBatch& batch, QVector<TBatchFailure> failures,
                                  int openLimit, int count)
{
  // Those of the commit still running count too.
  EXPECT_LE(batch.Held(), openLimit);
  while (batch.Committing())
    QThread::msleep(1);
  failures += batch.Finish();
  EXPECT_EQ(batch.Held(), 0);
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0].Target, dir.File("blocked"));
  EXPECT_EQ(dir.Read("blocked/keep.txt"), OldText);
  for (int i = 0; i < count - 1; ++i)
    ASSERT_EQ(dir.Read(QString("f%1.txt").arg(i)), QByteArray::number(i)) << i;
  for (const QString& name : Entries(dir.Path()))
    EXPECT_FALSE(name.startsWith('.')) << "temporary file left: " << name.toStdString();
}

}  // namespace

TEST(SafeFile, BatchBeyondItsOpenFilesFilledWhileItCommitsPutsEveryFileInPlaceAndReportsTheOneItCannot)
{
  // More files than the batch keeps open, half of them added while the
  // first half commits: the closed ones are flushed and renamed as well.
  TTempDir dir;
  constexpr int kOpen = 64;
  const int count = kOpen * 2 + 50;
  dir.Write("blocked/keep.txt", OldText);  // a folder with content: no file renames over it
  TDurableBatch batch(0, kOpen);
  QVector<TBatchFailure> failures;
  const auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      TSafeFile f(dir.File(i == count - 1 ? QString("blocked") : QString("f%1.txt").arg(i)));
      f.Write(QByteArray::number(i));
      f.CommitTo(batch);
    }
  };
  add(0, count / 2);
  failures += batch.StartCommit();
  add(count / 2, count);
  FinishExpectingAllButBlocked(dir, batch, failures, kOpen, count);
}

TEST(SafeFile, BatchReplacingOldFilesPutsEachNewOneInPlaceAndTheLaterOfTwoForOneTarget)
{
  // Many old files replaced at once, and one target written twice in the
  // same batch: the file added later is the one that stays.
  TTempDir dir;
  constexpr int kCount = 100;
  for (int i = 0; i < kCount; ++i)
    dir.Write(QString("f%1.txt").arg(i), OldText);
  for (const bool twice : {false, true}) {
    TDurableBatch batch;
    for (int i = 0; i < kCount; ++i) {
      TSafeFile f(dir.File(QString("f%1.txt").arg(i)));
      f.Write(QByteArray::number(i) + (twice ? "b" : "a"));
      f.CommitTo(batch);
    }
    if (twice) {
      TSafeFile later(dir.File("f7.txt"));
      later.Write("later");
      later.CommitTo(batch);
    }
    EXPECT_TRUE(batch.Finish().isEmpty());
    for (int i = 0; i < kCount; ++i) {
      const QByteArray expected = twice && i == 7 ? QByteArray("later") : QByteArray::number(i) + (twice ? "b" : "a");
      ASSERT_EQ(dir.Read(QString("f%1.txt").arg(i)), expected) << i;
    }
    EXPECT_EQ(Entries(dir.Path()).size(), kCount) << "temporary files left";
  }
}

// A pending file made without a name for a target nothing carries yet.
namespace {

// An unnamed pending file for target with data written, its mark held.
TPendingFile UnnamedWith(const QString& target, const QByteArray& data)
{
  TPendingFile pending;
  int code = 0;
  const int fd = pending.CreateUnnamedHeld(target, 0644, &code);
  EXPECT_GE(fd, 0) << code;
  EXPECT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
  pending.HoldMark(fd);
  ::close(fd);
  return pending;
}

}  // namespace

TEST(UnnamedFile, ShowsNoNameUntilItIsInPlaceAndNoneWhenDropped)
{
  TTempDir dir;
  {
    TPendingFile pending = UnnamedWith(dir.File("new.txt"), "data");
    EXPECT_TRUE(pending.IsUnnamed());
    EXPECT_TRUE(Entries(dir.Path()).isEmpty());
    ASSERT_EQ(pending.PutInPlace(false), SysErr::Success);
    EXPECT_FALSE(pending.IsPending());
  }
  EXPECT_EQ(dir.Read("new.txt"), "data");
  EXPECT_EQ(ModeOf(dir.File("new.txt")) & 0700, 0600u);
  {
    TPendingFile dropped = UnnamedWith(dir.File("dropped.txt"), "never");
  }
  EXPECT_EQ(Entries(dir.Path()), QStringList{"new.txt"});
}

TEST(UnnamedFile, TargetThatCameMeanwhileIsReplacedOnlyWhenAsked)
{
  TTempDir dir;
  TPendingFile kept = UnnamedWith(dir.File("a.txt"), "new");
  TPendingFile replacing = UnnamedWith(dir.File("b.txt"), "new");
  dir.Write("a.txt", OldText);
  dir.Write("b.txt", OldText);
  EXPECT_EQ(kept.PutInPlace(false), SysErr::AlreadyExists);
  ASSERT_EQ(replacing.PutInPlace(true), SysErr::Success);
  kept.Discard();
  EXPECT_EQ(dir.Read("a.txt"), OldText);
  EXPECT_EQ(dir.Read("b.txt"), "new");
  EXPECT_EQ(Entries(dir.Path()), (QStringList{"a.txt", "b.txt"}));
}

TEST(UnnamedFile, NamedOnRequestItIsATemporaryFileMarkedAsInUse)
{
  TTempDir dir;
  TPendingFile pending = UnnamedWith(dir.File("f.txt"), "data");
  ASSERT_EQ(pending.GiveName(), SysErr::Success);
  EXPECT_FALSE(pending.IsUnnamed());
  const QStringList names = Entries(dir.Path());
  ASSERT_EQ(names.size(), 1);
  EXPECT_TRUE(names[0].startsWith(".f.txt.")) << names[0].toStdString();
  // Held: a cleaner of leftovers leaves it alone.
  EXPECT_TRUE(RemoveLeftoverTempFiles(dir.Path()).isEmpty());
  ASSERT_EQ(pending.PutInPlace(true), SysErr::Success);
  EXPECT_EQ(Entries(dir.Path()), QStringList{"f.txt"});
  EXPECT_EQ(dir.Read("f.txt"), "data");
}

TEST(UnnamedFile, BatchBeyondItsOpenFilesLinksEveryFileAndReportsTheOneItCannot)
{
  // More unnamed files than the batch keeps open, half of them added while
  // the first half commits, one of whose targets is taken by a folder and
  // one by a file it replaces.
  TTempDir dir;
  constexpr int kOpen = 64;
  const int count = kOpen * 2 + 50;
  TDurableBatch batch(0, kOpen);
  QVector<TBatchFailure> failures;
  const auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const QString name = i == count - 1 ? QString("blocked") : QString("f%1.txt").arg(i);
      TPendingFile pending;
      int code = 0;
      const int fd = pending.CreateUnnamedHeld(dir.File(name), 0644, &code);
      ASSERT_GE(fd, 0) << code;
      const QByteArray data = QByteArray::number(i);
      ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
      pending.HandTo(batch, fd, true);
    }
  };
  add(0, count / 2);
  failures += batch.StartCommit();
  dir.Write("blocked/keep.txt", OldText);  // a folder with content: nothing is linked or renamed over it
  dir.Write(QString("f%1.txt").arg(count - 2), OldText);
  add(count / 2, count);
  FinishExpectingAllButBlocked(dir, batch, failures, kOpen, count);
}
