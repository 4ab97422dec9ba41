// The walk of a run against a real destination: what arrives, what a second
// run leaves alone, the compare modes, link loops and the layouts.
#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/LocalFile.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "foundation/DriveUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TempNames.h"
#include "tests/backup/CopyRunFixture.h"
#include "tests/foundation/FakeVolumes.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

int CountFiles(const QString& dir)
{
  int n = 0;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
    ++n;
  return n;
}

void Touch(const QString& path, const char* when)
{
  ASSERT_EQ(RunTool(FindTool("touch"), {"-d", when, path}).ExitCode, 0) << path.toStdString();
}

// A file of "12345" and its copy at the destination, and the verdict of a run.
struct TCompareCase {
  int Mode;
  const char* SrcTime;
  const char* DstTime;
  const char* DstData;
  int DstIgnore;
  bool Copied;
};

// The modification time of from, to the nanosecond.
void TouchLike(const QString& path, const QString& from)
{
  ASSERT_EQ(RunTool(FindTool("touch"), {"-r", from, path}).ExitCode, 0) << path.toStdString();
}

class WalkRunTest : public TCopyRunFixture {
protected:
  WalkRunTest()
  {
    // The walk's tests look at names, contents and decisions, not metadata.
    Task.Xattrs = false;
    Task.CopyPerms = false;
  }

  TBuResult Run(int logMode = 3) { return TCopyRunFixture::Run(logMode); }
};

}  // namespace

TEST_F(WalkRunTest, FirstRunMatchesSourceByContentAndSecondCopiesNothing)
{
  TN_REQUIRE_TOOL("rsync");
  Dir.Write("src/a.txt", "alpha");
  Dir.Write("src/empty", "");
  Dir.Write("src/.hidden", "h");
  Dir.Write("src/sub/deeper/b.bin", QByteArray(300000, 'x'));
  Dir.Write("src/sub/Groß und klein.txt", "umlaut");
  QDir().mkpath(Dir.File("src/emptydir"));
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, 5);
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();

  const TToolResult r = RunTool(FindTool("rsync"), {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(r.Out.toStdString(), "");

  ASSERT_EQ(Run(1), TBuResult::brOK);  // a short log
  EXPECT_EQ(Counters.FilesCopied, 0) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesProcessed, 5);
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Scan for files")));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Status: No files copied"));
}

// A folder the run makes is private until its files are in, then it gets
// its source's mode: at no time is one open to more than its source.
TEST_F(WalkRunTest, FoldersAreNeverWiderThanTheirSources)
{
  struct TWatch : THeadlessObserver {
    TWatch() : THeadlessObserver(nullptr) {}
    void UpdatePrompt(TSourceSelection, const QString&, const QString&, qint64) override { OnFile(); }
    std::function<void()> OnFile;
  } watch;
  const std::pair<const char*, const char*> folders[] = {
      {"private", "0700"}, {"group", "0750"}, {"group/inner", "0700"}, {"shared", "1777"},
      {"readonly", "0555"}, {"empty", "0700"}, {"open", "0755"}};
  for (const auto& [rel, mode] : folders) {
    if (QString(rel) != "empty")
      for (int i = 0; i < 3; ++i)
        Dir.Write(QString("src/%1/f%2.txt").arg(rel).arg(i), "data");
    QDir().mkpath(Dir.File(QString("src/") + rel));
  }
  for (const auto& [rel, mode] : folders)
    ASSERT_EQ(RunTool(FindTool("chmod"), {mode, Dir.File(QString("src/") + rel)}).ExitCode, 0);
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  int looks = 0;
  watch.OnFile = [&] {
    ++looks;
    for (const auto& [rel, mode] : folders) {
      const QString dst = Dir.File(QString("dst/") + rel);
      if (QFileInfo(dst).isDir())
        EXPECT_EQ(modeOf(dst) & 0077 & ~modeOf(Dir.File(QString("src/") + rel)), 0) << rel;
    }
  };
  ASSERT_EQ(TCopyRunFixture::Run(watch, 3), TBuResult::brOK) << LogText.toStdString();
  EXPECT_GT(looks, 10);
  for (const auto& [rel, mode] : folders)
    EXPECT_EQ(modeOf(Dir.File(QString("dst/") + rel)), modeOf(Dir.File(QString("src/") + rel))) << rel;
}

// The rerun finishes the folders it holds open: a copy's folder whose time
// was changed gets the source's again, and the next run leaves it alone.
TEST_F(WalkRunTest, ARerunPutsBackTheTimeOfAFolderChangedAtTheDestination)
{
  Dir.Write("src/sub/deeper/a.txt", "a");
  Touch(Dir.File("src/sub/deeper"), "2020-01-02 03:04:05");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  Touch(Dir.File("dst/sub/deeper"), "2001-01-01 00:00:00");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, 0);
  EXPECT_EQ(QFileInfo(Dir.File("dst/sub/deeper")).lastModified(), QFileInfo(Dir.File("src/sub/deeper")).lastModified());
  const QDateTime changed = QFileInfo(Dir.File("dst/sub/deeper")).metadataChangeTime();
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(QFileInfo(Dir.File("dst/sub/deeper")).metadataChangeTime(), changed);
}

TEST_F(WalkRunTest, ChangedFileReplacesItsCopyAndKeepsNoTemporaryFile)
{
  Dir.Write("src/a.txt", "one");
  ASSERT_EQ(Run(), TBuResult::brOK);
  Dir.Write("src/a.txt", "two, longer");
  Touch(Dir.File("src/a.txt"), "+1 hour");
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(Counters.FilesCopied, 1);
  EXPECT_EQ(Dir.Read("dst/a.txt"), "two, longer");
  EXPECT_EQ(CountFiles(Dir.File("dst")), 1);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Copied: \"a.txt\" (U)"));
}

// A folder of many copies: each file is compared with its own copy, however
// the look-ups at the destination run beside the walk.
TEST_F(WalkRunTest, RerunOfAFullFolderCopiesExactlyTheFilesWhoseCopyDiffersOrIsGone)
{
  TN_REQUIRE_TOOL("rsync");
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i)
    Dir.Write(QString("src/many/f%1.txt").arg(i), QByteArray::number(i));
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  int expected = 0;
  for (int i = 0; i < kFiles; ++i) {
    const QString name = QString("f%1.txt").arg(i);
    if (i % 37 == 5) {  // changed at the source
      Dir.Write("src/many/" + name, "changed " + QByteArray::number(i));
      Touch(Dir.File("src/many/" + name), "+1 hour");
      ++expected;
    } else if (i % 41 == 7) {  // its copy is gone
      ASSERT_TRUE(QFile::remove(Dir.File("dst/many/" + name)));
      ++expected;
    } else if (i % 43 == 9) {  // its copy is older than the source
      Touch(Dir.File("dst/many/" + name), "2001-01-01 00:00:00");
      ++expected;
    }
  }
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, expected);
  EXPECT_EQ(Counters.FilesProcessed, kFiles);
  const TToolResult r = RunTool(FindTool("rsync"), {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"});
  EXPECT_EQ(r.Out.toStdString(), "");
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(Counters.FilesCopied, 0);
}

TEST_F(WalkRunTest, TemporaryFilesOfKilledRunsGoFromEveryFolderTheRunComesTo)
{
  Dir.Write("src/sub/a.txt", "one");
  Dir.Write("src/still/b.txt", "unchanged");
  ASSERT_EQ(Run(), TBuResult::brOK);
  // What killed workers leave: the suite's own name form, held by nobody,
  // in a folder this run writes and in one it leaves alone. Files of the
  // user's that merely look alike stay.
  const QString leftover = "dst/sub/" + MakeTempFileName("a.txt");
  const QString untouched = "dst/still/" + MakeTempFileName("b.txt");
  Dir.Write(leftover, "half a copy");
  Dir.Write(untouched, "half a copy");
  Dir.Write("dst/sub/notes.tmp", "mine");
  Dir.Write("dst/sub/.a.txt.Ab3dEf9h.tmp", "mine too");
  Dir.Write("src/sub/a.txt", "two, longer");
  Touch(Dir.File("src/sub/a.txt"), "+1 hour");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Dir.Read("dst/sub/a.txt"), "two, longer");
  EXPECT_FALSE(QFile::exists(Dir.File(leftover))) << LogText.toStdString();
  EXPECT_FALSE(QFile::exists(Dir.File(untouched))) << LogText.toStdString();
  EXPECT_TRUE(QFile::exists(Dir.File("dst/sub/notes.tmp")));
  EXPECT_TRUE(QFile::exists(Dir.File("dst/sub/.a.txt.Ab3dEf9h.tmp")));
  EXPECT_EQ(LogText.count("Removed temporary file of an interrupted run"), 2) << LogText.toStdString();
}

// Each compare mode against touch -d times and sizes: copied or left alone.
// A destination that keeps coarse times (FAT, exFAT): within the tolerance
// and one hour apart (summer time) count as the same time.
TEST_F(WalkRunTest, CompareModesDecideByTimeAndSize)
{
  Seams.KeepsExactTimes = [](const QString&) { return false; };
  const TCompareCase cases[] = {
      {0, "2024-01-01 12:00:10", "2024-01-01 12:00:00", "12345", 0, true},   // source newer
      {0, "2024-01-01 12:00:00", "2024-01-01 12:00:10", "12345", 0, false},  // destination newer
      {0, "2024-01-01 12:00:02", "2024-01-01 12:00:00", "12345", 0, false},  // within the tolerance
      {0, "2024-01-01 13:00:00", "2024-01-01 12:00:00", "12345", 0, true},   // one hour
      {0, "2024-01-01 13:00:01", "2024-01-01 12:00:00", "12345", 1, false},  // one hour, summer time ignored
      {1, "2024-01-01 12:00:00", "2024-01-01 12:00:10", "12345", 0, true},   // differing either way
      {1, "2024-01-01 12:00:00", "2024-01-01 12:00:00", "123", 0, false},    // sizes do not count
      {2, "2024-01-01 12:00:00", "2024-01-01 12:00:00", "123", 0, true},     // equal times, sizes differ
      {2, "2024-01-01 12:00:00", "2024-01-01 12:00:00", "", 0, true},        // truncated copy
      {2, "2024-01-01 12:00:00", "2024-01-01 12:00:01", "54321", 0, false},  // same size
      {3, "2020-01-01 12:00:00", "2024-01-01 12:00:00", "12345", 0, false},  // times do not count
      {3, "2024-01-01 12:00:00", "2024-01-01 12:00:00", "", 0, true},        // 0 bytes is a size too
      {0, "2106-03-01 00:00:00", "1969-06-01 00:00:00", "12345", 0, true},   // beyond 32-bit seconds
  };
  for (const TCompareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " src " << c.SrcTime << " dst " << c.DstTime);
    Dir.Write("src/f.txt", "12345");
    Dir.Write("dst/f.txt", c.DstData);
    Touch(Dir.File("src/f.txt"), c.SrcTime);
    Touch(Dir.File("dst/f.txt"), c.DstTime);
    Task.CompareMode = c.Mode;
    Task.DstIgnore = c.DstIgnore;
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, c.Copied ? 1 : 0);
    EXPECT_EQ(Dir.Read("dst/f.txt") == "12345", c.Copied || QByteArray(c.DstData) == "12345");
  }
}

// Source and destination keep nanoseconds: a same-size change in the
// seconds after the copy is found, only exactly one hour counts as summer
// time, and a rerun of nothing changed copies nothing.
TEST_F(WalkRunTest, FineTimesAreComparedExactly)
{
  ASSERT_TRUE(KeepsExactTimes(Dir.File("src"))) << "the test folder keeps whole seconds only";
  const TCompareCase cases[] = {
      {0, "2024-01-01 12:00:00.7", "2024-01-01 12:00:00.2", "54321", 0, true},   // half a second newer
      {0, "2024-01-01 12:00:01.5", "2024-01-01 12:00:00.5", "54321", 0, true},   // within the coarse tolerance
      {0, "2024-01-01 12:00:00.2", "2024-01-01 12:00:00.7", "54321", 0, false},  // destination newer
      {1, "2024-01-01 12:00:00.000000001", "2024-01-01 12:00:00.000000002", "54321", 0, true},  // a nanosecond
      {1, "2024-01-01 12:00:00.123456789", "2024-01-01 12:00:00.123456789", "54321", 0, false},
      {0, "2024-01-01 13:00:00.25", "2024-01-01 12:00:00.25", "54321", 1, false},  // exactly one hour
      {0, "2024-01-01 13:00:01.25", "2024-01-01 12:00:00.25", "54321", 1, true},   // a second more
      {2, "2024-01-01 12:00:00.5", "2024-01-01 12:00:00.5", "123", 0, true},       // sizes still count
      {3, "2024-01-01 12:00:00.9", "2024-01-01 12:00:00.1", "54321", 0, false},    // times do not count
      {0, "2100-03-01 00:00:00.5", "2100-03-01 00:00:00.25", "54321", 0, true},    // beyond 2038
  };
  for (const TCompareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " src " << c.SrcTime << " dst " << c.DstTime);
    // The copy is written after its source, as a run writes it.
    Dir.Write("src/f.txt", "12345");
    Touch(Dir.File("src/f.txt"), c.SrcTime);
    Dir.Write("dst/f.txt", c.DstData);
    Touch(Dir.File("dst/f.txt"), c.DstTime);
    Task.CompareMode = c.Mode;
    Task.DstIgnore = c.DstIgnore;
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, c.Copied ? 1 : 0);
    if (!c.Copied)
      continue;
    // Nothing changed since: the rerun leaves the copy alone.
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, 0);
  }
}

// A same-size rewrite that puts the old modification time back is known by
// its change time, in every mode that compares times; not where the run
// writes archive marks into its sources, which move the change times.
TEST_F(WalkRunTest, ARewriteThatKeepsTheTimeIsKnownByItsChangeTime)
{
  struct TCase {
    int Mode;
    bool ResetArchive;
    bool Copied;
  } cases[] = {
      {0, false, true},
      {1, false, true},
      {2, false, true},
      {3, false, false},  // sizes only
      {0, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " archive " << c.ResetArchive);
    QDir(Dir.File("dst")).removeRecursively();
    Task.CompareMode = c.Mode;
    Task.ResetChanged = c.ResetArchive;
    Dir.Write("src/f.txt", "12345");
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    ASSERT_EQ(Counters.FilesCopied, 1);
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, 0) << "an unchanged rerun";
    Dir.Write("src/f.txt", "54321");
    TouchLike(Dir.File("src/f.txt"), Dir.File("dst/f.txt"));
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, c.Copied ? 1 : 0);
    EXPECT_EQ(Dir.Read("dst/f.txt"), c.Copied ? "54321" : "12345");
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, 0) << "the rerun after";
  }
}

// By the mount table: a destination on FAT keeps times to 2 s, so the
// tolerance stays there (a change within it is not seen, the known limit
// of coarse destinations); on btrfs the same change is copied.
TEST_F(WalkRunTest, OnlyACoarseDestinationKeepsTheTolerance)
{
  const TFakeVolumes volumes;
  for (const auto& [mount, copied] : {std::pair{"usb", false}, std::pair{"data", true}}) {
    SCOPED_TRACE(mount);
    Task.Destination = volumes.Mount(mount) + "/dst";
    Dir.Write("src/a.txt", "12345");
    Touch(Dir.File("src/a.txt"), "2024-01-01 12:00:00.5");
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    ASSERT_EQ(Counters.FilesCopied, 1);
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, 0) << LogText.toStdString();
    Dir.Write("src/a.txt", "54321");
    Touch(Dir.File("src/a.txt"), "2024-01-01 12:00:01.5");
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, copied ? 1 : 0);
  }
}

TEST(LocalFileDecision, OneHourToleranceAndSixtyFourBitDifferences)
{
  TCompareRules r;
  r.CompareMode = 1;
  r.DeltaTime = 2;
  r.OneHour = true;
  TCompareFacts f;
  f.DestExists = true;
  int mark = -1;
  for (const qint64 d : {3598LL, 3600LL, 3602LL, -3601LL}) {
    f.SourceTime = 1'000'000 + d;
    f.DestTime = 1'000'000;
    EXPECT_FALSE(NeedsCopy(r, f, mark)) << d;
  }
  f.SourceTime = 1'000'000 + 3603;
  EXPECT_TRUE(NeedsCopy(r, f, mark));
  EXPECT_EQ(mark, TCompareMark::Times);
  // Seconds far outside 32 bits do not wrap into "equal".
  f.SourceTime = (1LL << 32) + 1'000'000;
  EXPECT_TRUE(NeedsCopy(r, f, mark));
  // An unreadable packed copy is copied again.
  r.CompareMode = 3;
  f.SourceSize = 10;
  f.StoredSize = -1;
  EXPECT_TRUE(NeedsStoredSize(r, f));
  EXPECT_TRUE(NeedsCopy(r, f, mark));
  EXPECT_EQ(mark, TCompareMark::Sizes);
  // Archive mode: the bit decides, a missing copy too unless only flagged files go.
  r.UseChanged = true;
  f.ChangedMark = false;
  f.DestExists = false;
  EXPECT_TRUE(NeedsCopy(r, f, mark));
  r.ArchFile = true;
  EXPECT_FALSE(NeedsCopy(r, f, mark));
  EXPECT_EQ(mark, TCompareMark::Archive);
}

TEST(LocalFileDecision, ExactRulesCompareNanosecondsAndChangeTimes)
{
  struct TCase {
    int Mode;
    bool ChangeTimes;
    timespec SrcWrite, DstWrite, SrcChange, DstChange;
    bool Copied;
  } cases[] = {
      {0, true, {100, 5}, {100, 4}, {50, 0}, {200, 0}, true},      // a nanosecond newer
      {0, true, {100, 4}, {100, 5}, {50, 0}, {200, 0}, false},     // older
      {1, true, {100, 4}, {100, 5}, {50, 0}, {200, 0}, true},      // either way
      {0, true, {100, 5}, {100, 0}, {50, 0}, {200, 0}, false},     // the copy keeps whole seconds
      {0, true, {101, 5}, {100, 0}, {50, 0}, {200, 0}, true},      // ... and a second more
      {0, true, {100, 5}, {100, 5}, {200, 1}, {200, 0}, true},     // changed after the copy
      {0, false, {100, 5}, {100, 5}, {300, 0}, {200, 0}, false},   // change times not asked
      {2, true, {100, 5}, {100, 5}, {300, 0}, {200, 0}, true},
      {3, true, {100, 5}, {100, 5}, {300, 0}, {200, 0}, false},    // sizes only
      {0, true, {3700, 5}, {100, 5}, {50, 0}, {200, 0}, false},    // exactly one hour
      {0, true, {3700, 6}, {100, 5}, {50, 0}, {200, 0}, true},
      {0, true, {(1LL << 32) + 100, 5}, {100, 5}, {50, 0}, {200, 0}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " src " << c.SrcWrite.tv_sec << "." << c.SrcWrite.tv_nsec);
    TCompareRules r;
    r.CompareMode = c.Mode;
    r.DeltaTime = 2;
    r.OneHour = true;
    r.ExactTimes = true;
    r.ChangeTimes = c.ChangeTimes;
    TCompareFacts f;
    f.DestExists = true;
    f.SourceWrite = c.SrcWrite;
    f.DestWrite = c.DstWrite;
    f.SourceChange = c.SrcChange;
    f.DestChange = c.DstChange;
    f.SourceTime = c.SrcWrite.tv_sec;
    f.DestTime = c.DstWrite.tv_sec;
    f.SourceSize = f.StoredSize = 5;
    int mark = -1;
    EXPECT_EQ(NeedsCopy(r, f, mark), c.Copied);
    if (c.Copied)
      EXPECT_EQ(mark, TCompareMark::Times);
  }
}

TEST_F(WalkRunTest, LinkLoopsAreWalkedOnceAndLogged)
{
  Dir.Write("src/A/a.txt", "a");
  Dir.Write("src/B/b.txt", "b");
  Dir.Write("src/top.txt", "t");
  ASSERT_EQ(symlink("../B", Dir.File("src/A/toB").toLocal8Bit().constData()), 0);
  ASSERT_EQ(symlink("../A", Dir.File("src/B/toA").toLocal8Bit().constData()), 0);
  ASSERT_EQ(symlink("..", Dir.File("src/A/up").toLocal8Bit().constData()), 0);
  // Outside the tree: a link to a folder whose links lead back into it.
  Dir.Write("ext/x.txt", "x");
  ASSERT_EQ(symlink("../ext", Dir.File("src/out").toLocal8Bit().constData()), 0);
  ASSERT_EQ(symlink(".", Dir.File("ext/self").toLocal8Bit().constData()), 0);
  ASSERT_EQ(symlink("../ext", Dir.File("ext/again").toLocal8Bit().constData()), 0);
  Task.IgnoreJunctions = false;
  Task.UseJunctions = true;
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  // a.txt, b.txt and top.txt in their own folders, x.txt once through the
  // link; the three links into the tree are recorded, never followed.
  EXPECT_EQ(Counters.FilesCopied, 4) << LogText.toStdString();
  EXPECT_TRUE(QFile::exists(Dir.File("dst/A/a.txt")));
  EXPECT_TRUE(QFile::exists(Dir.File("dst/B/b.txt")));
  EXPECT_TRUE(QFile::exists(Dir.File("dst/out/x.txt")));
  for (const char* link : {"dst/A/toB.tnlink", "dst/B/toA.tnlink", "dst/A/up.tnlink"})
    EXPECT_TRUE(QFile::exists(Dir.File(link))) << link;
  EXPECT_EQ(CountFiles(Dir.File("dst")), 7);
  EXPECT_GE(LogText.count("recursive (skipped)"), 2) << LogText.toStdString();

  // Without following, links are named and left alone.
  Task.IgnoreJunctions = true;
  Task.UseJunctions = false;
  QDir(Dir.File("dst")).removeRecursively();
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(Counters.FilesCopied, 3);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("/src/A/toB/\" => \""));
  EXPECT_THAT(LogText.toStdString(), HasSubstr(" - ignored"));
}

// Every layout of separate files: where a source's files go.
TEST_F(WalkRunTest, LayoutsMapSourcePathsToDestinationPaths)
{
  Dir.Write("src/proj/x/f.txt", "f");
  const QString source = Dir.File("src/proj");
  Task.Entries[0].SPath = Task.Entries[0].VPath = source;
  const QString drive = ExtractFileDrive(source);  // the mount point that holds it
  const QString below = MakeRelativePath(AddPathDelimiter(drive), source);
  const TToolResult mnt = RunTool(FindTool("findmnt"), {"-n", "-o", "LABEL", "-T", source});
  const QString label = QString::fromUtf8(mnt.Out).trimmed();
  QString driveFolder = label;
  if (driveFolder.isEmpty()) {
    driveFolder = ExcludeTrailingPathDelimiter(drive);
    driveFolder.replace("%", "%25").replace("_", "%5F").replace("/", "_");
  }
  struct TCase {
    int Mode;
    QString Expected;
  } cases[] = {
      {DestModes::SeparateDrives, "dst/Drv" + driveFolder + "/" + below + "/x/f.txt"},
      {DestModes::FullPath, "dst/" + below + "/x/f.txt"},
      {DestModes::OneDirectory, "dst/x/f.txt"},
      {DestModes::ByRootDirectory, "dst/proj/x/f.txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    QDir(Dir.File("dst")).removeRecursively();
    Task.DestMode = c.Mode;
    Task.DriveId = "Drv?";
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_TRUE(QFile::exists(Dir.File(c.Expected))) << c.Expected.toStdString() << "\n" << LogText.toStdString();
    EXPECT_EQ(CountFiles(Dir.File("dst")), 1);
  }
}

TEST_F(WalkRunTest, AnFtpServerThatDoesNotAnswerLeavesTheDestinationNotReady)
{
  Dir.Write("src/a.txt", "a");
  Task.BuFtp = true;
  Task.FtpPar.Host = "127.0.0.1";
  Task.FtpPar.Port = 1;  // nothing listens there
  Task.FtpPar.Username = "user";
  Task.FtpPar.Password = "pass";
  Task.FtpPar.ConnTimeout = 2000;
  Run();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  *** Connection to FTP server failed"));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("pass")));
  EXPECT_EQ(ExitCode, 2);
}

TEST_F(WalkRunTest, OtherFormsGoOnlyAfterTheNewCopyIsInPlace)
{
  TN_REQUIRE_TOOL("gzip");
  Dir.Write("src/a.txt", QByteArray("some text to pack ").repeated(100));
  Task.Compress = true;
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  ASSERT_TRUE(QFile::exists(Dir.File("dst/a.txt.gz")));
  const TToolResult gz = RunTool(FindTool("gzip"), {"-dc", Dir.File("dst/a.txt.gz")});
  EXPECT_EQ(gz.Out, Dir.Read("src/a.txt"));

  // A damaged header counts as changed, never as up to date.
  Task.CompareMode = 3;
  QByteArray packed = Dir.Read("dst/a.txt.gz");
  packed[0] = 'X';
  Dir.Write("dst/a.txt.gz", packed);
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(Counters.FilesCopied, 1) << LogText.toStdString();
  EXPECT_EQ(RunTool(FindTool("gzip"), {"-t", Dir.File("dst/a.txt.gz")}).ExitCode, 0);

  // Plain again: the plain copy arrives, then the packed one goes.
  Task.Compress = false;
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(Dir.Read("dst/a.txt"), Dir.Read("src/a.txt"));
  EXPECT_FALSE(QFile::exists(Dir.File("dst/a.txt.gz")));
}

TEST_F(WalkRunTest, ClearDestEmptiesTheEntryDestinationFirst)
{
  Dir.Write("src/a.txt", "a");
  Dir.Write("dst/old/stale.txt", "stale");
  Task.ClearDest = true;
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_FALSE(QFile::exists(Dir.File("dst/old/stale.txt")));
  EXPECT_TRUE(QFile::exists(Dir.File("dst/a.txt")));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Contents of directory was deleted"));
}
