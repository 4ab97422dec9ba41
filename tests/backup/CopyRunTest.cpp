// Whole runs over a real tree in each per-file form, checked by tools that
// nobody here wrote: rsync, gzip, 7-Zip, getfattr, getfacl and an
// independent AES reference in Python; old versions over several runs; the
// time-stamp file of differential runs.
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "tests/backup/CopyRunFixture.h"
#include "tests/interop/AesReference.h"

#include "backup/TimeStamp.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <thread>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

constexpr char kPassword[] = "Tarnwick test password";

void Touch(const QString& path, const char* when)
{
  ASSERT_EQ(RunTool(FindTool("touch"), {"-d", when, path}).ExitCode, 0) << path.toStdString();
}

// Python: every source file's copy under dst (with its ending) has the
// source's modification time and mode; prints what differs.
const char* const kSameTimesAndModes = R"(
import os, sys
src, dst, endings = sys.argv[1], sys.argv[2], sys.argv[3].split(',')
for root, dirs, files in os.walk(src):
    for f in files:
        s = os.path.join(root, f)
        rel = os.path.relpath(s, src)
        for e in endings:
            d = os.path.join(dst, rel + e)
            if os.path.exists(d):
                break
        else:
            print('missing', rel); continue
        a, b = os.stat(s), os.stat(d)
        if a.st_mtime_ns != b.st_mtime_ns: print('time', rel)
        if a.st_mode != b.st_mode: print('mode', rel)
)";

// Python: every folder below src has its copy below dst with the same
// modification time (to the suite's 100 ns); prints what differs.
const char* const kSameFolderTimes = R"(
import os, sys
src, dst = sys.argv[1], sys.argv[2]
for root, dirs, files in os.walk(src):
    for d in dirs:
        rel = os.path.relpath(os.path.join(root, d), src)
        if os.stat(os.path.join(src, rel)).st_mtime_ns // 100 != os.stat(os.path.join(dst, rel)).st_mtime_ns // 100:
            print('time', rel)
)";

// Python: the change time of every entry below a folder, one per line.
const char* const kChangeTimes = R"(
import os, sys
top = sys.argv[1]
for root, dirs, files in os.walk(top):
    for n in sorted(dirs + files):
        p = os.path.join(root, n)
        print(os.path.relpath(p, top), os.lstat(p).st_ctime_ns)
)";

// An observer that calls OnFile with the run's control and the count at
// each file handed to a copy.
class TFileCountObserver : public THeadlessObserver {
public:
  TFileCountObserver() : THeadlessObserver(nullptr) {}

  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override
  {
    THeadlessObserver::UpdatePrompt(source, hint, prompt, size);
    if (source == TSourceSelection::ssFile && OnFile && Control() != nullptr)
      OnFile(*Control(), ++Files);
  }

  std::function<void(TRunControl&, int)> OnFile;
  int Files = 0;
};

}  // namespace

class CopyRunTest : public TCopyRunFixture {};

TEST_F(CopyRunTest, PlainRunLeavesAnIdenticalTreeWithTimesModesAttributesAndAcls)
{
  TN_REQUIRE_TOOL("rsync");
  const int files = MakeTree(150, 3 << 20);
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, files);
  const TToolResult r = RunTool("rsync", {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(r.Out.toStdString(), "");
  const TToolResult meta = RunPython(kSameTimesAndModes, {Dir.File("src"), Dir.File("dst"), ""});
  EXPECT_EQ(meta.Out.toStdString(), "");
  if (!FindTool("getfattr").isEmpty() && !FindTool("getfacl").isEmpty()) {
    for (const char* tool : {"getfattr", "getfacl"}) {
      const QStringList args = QString(tool) == "getfattr" ? QStringList{"-d"} : QStringList{"--omit-header", "-p"};
      const TToolResult a = RunTool(tool, args + QStringList{Dir.File("src/marked.txt")});
      const TToolResult b = RunTool(tool, args + QStringList{Dir.File("dst/marked.txt")});
      EXPECT_FALSE(a.Out.isEmpty()) << tool;
      EXPECT_EQ(a.Out.mid(a.Out.indexOf('\n')), b.Out.mid(b.Out.indexOf('\n'))) << tool;
    }
  }
  // Nothing left under a temporary name.
  for (const QString& name : FilesBelow(Dir.File("dst")))
    EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(Counters.FilesCopied, 0);
}

// Many copies are in flight at once: a folder takes its times only after
// every copy into it is in place, and a run without changes writes no
// file, folder, time or attribute (no change time moves). The second run
// may still set access times that the first run's reading of the fresh
// source moved; the third must write nothing.
TEST_F(CopyRunTest, FoldersTakeTheirTimesAfterTheirFilesAndARunWithoutChangesRewritesNothing)
{
  const int files = MakeTree(300, 1 << 20);
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, files);
  EXPECT_EQ(RunPython(kSameFolderTimes, {Dir.File("src"), Dir.File("dst")}).Out.toStdString(), "");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  const TToolResult before = RunPython(kChangeTimes, {Dir.File("dst")});
  ASSERT_EQ(before.ExitCode, 0) << before.Err.toStdString();
  ASSERT_GT(before.Out.count('\n'), files);
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, 0);
  EXPECT_EQ(RunPython(kChangeTimes, {Dir.File("dst")}).Out.toStdString(), before.Out.toStdString());
}

// A cancel while many copies are in flight: the copies still running end
// without a trace, those that ended complete are in place and counted, no
// temporary file stays, and the next run copies exactly the rest.
TEST_F(CopyRunTest, CancelWithCopiesInFlightLeavesOnlyCompleteCountedCopies)
{
  TN_REQUIRE_TOOL("rsync");
  const int files = MakeTree(300, 8 << 20);
  TFileCountObserver observer;
  observer.OnFile = [](TRunControl& control, int n) {
    if (n == 120)
      control.RequestCancel(false);
  };
  Run(observer);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Status: Canceled by user"));
  const QStringList copied = FilesBelow(Dir.File("dst"));
  for (const QString& name : copied) {
    EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
    EXPECT_EQ(Dir.Read("dst/" + name), Dir.Read("src/" + name)) << name.toStdString();
  }
  EXPECT_GE(copied.size(), 1);
  EXPECT_LT(copied.size(), files);
  EXPECT_EQ(Counters.FilesCopied, copied.size()) << LogText.toStdString();
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, files - copied.size());
  EXPECT_EQ(RunTool("rsync", {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"}).Out.toStdString(),
            "");
}

// A pause holds every copy in flight and the walk; after it the run ends
// as if there had been none.
TEST_F(CopyRunTest, PauseWithCopiesInFlightResumesToACompleteRun)
{
  TN_REQUIRE_TOOL("rsync");
  const int files = MakeTree(200, 8 << 20);
  TFileCountObserver observer;
  std::thread resume;
  observer.OnFile = [&resume](TRunControl& control, int n) {
    if (n != 50)
      return;
    control.SetPaused(true);
    resume = std::thread([&control] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      control.SetPaused(false);
    });
  };
  const TBuResult result = Run(observer);
  if (resume.joinable())
    resume.join();
  ASSERT_EQ(result, TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, files);
  EXPECT_EQ(RunTool("rsync", {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"}).Out.toStdString(),
            "");
}

// The limit holds over many small files too, each copied faster than the
// copies report their progress.
TEST_F(CopyRunTest, SpeedLimitHoldsOverSmallFiles)
{
  for (int i = 0; i < 40; ++i)
    Dir.Write(QStringLiteral("src/small/f%1.bin").arg(i), QByteArray(50000, char('a' + i % 26)));
  Task.MaxRate = 1000;  // kB/s: the 2 MB take two seconds at least
  QElapsedTimer timer;
  timer.start();
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_GE(timer.elapsed(), 1800);
  EXPECT_EQ(Counters.FilesCopied, 40);
}

TEST_F(CopyRunTest, GzRunWritesGzipFilesThatGzipTestsAndUnpacksToTheSource)
{
  TN_REQUIRE_TOOL("gzip");
  MakeTree(120, 2 << 20);
  Task.Compress = true;
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  QStringList packed;
  for (const QString& name : FilesBelow(Dir.File("dst")))
    if (name.endsWith(".gz") && QFile::exists(Dir.File("src/" + name.chopped(3))))
      packed << Dir.File("dst/" + name);
  ASSERT_GT(packed.size(), 50);
  const TToolResult t = RunTool("gzip", QStringList{"-t"} + packed);
  EXPECT_EQ(t.ExitCode, 0) << t.Err.toStdString();
  for (const QString& gz : packed) {
    const TToolResult c = RunTool("gzip", {"-dc", gz});
    const QString source = Dir.File("src/") + gz.mid(Dir.File("dst/").size()).chopped(3);
    ASSERT_EQ(c.Out, ReadWholeFile(source)) << gz.toStdString();
  }
  const TToolResult meta = RunPython(kSameTimesAndModes, {Dir.File("src"), Dir.File("dst"), ".gz,"});
  EXPECT_EQ(meta.Out.toStdString(), "");
}

TEST_F(CopyRunTest, EncAndGzeRunsDecryptWithTheIndependentReference)
{
  if (RunPython("import cryptography").ExitCode != 0)
    GTEST_SKIP() << "python3-cryptography not installed";
  MakeTree(60, 1 << 20);
  Task.Encrypt = true;
  Task.FixPwd = true;
  Task.CryptPwd = kPassword;
  const QString script = QString(AesReferenceFunctions) + R"(
import struct
def gzip_payload(b):
    assert b[:3] == b'\x1f\x8b\x08', 'gzip id'
    flags, pos = b[3], 10
    xlen = struct.unpack_from('<H', b, pos)[0]
    extra, pos = b[pos + 2:pos + 2 + xlen], pos + 2 + xlen
    mode = struct.unpack_from('<H', extra, 24)[0]
    if flags & 0x08:
        pos = b.index(b'\0', pos) + 1
    return mode, b[pos:len(b) - 8]
src, dst, pw, bad = sys.argv[1], sys.argv[2], sys.argv[3].encode(), 0
for root, dirs, files in os.walk(dst):
    for f in files:
        p = os.path.join(root, f)
        b = open(p, 'rb').read()
        if f.endswith('.enc'):
            assert b[:3] == b'KVE', p
            plain, rel = decrypt(pw, (b[3] >> 3) & 3, b[10:]), os.path.relpath(p, dst)[:-4]
        elif f.endswith('.gze'):
            mode, payload = gzip_payload(b)
            plain, rel = zlib.decompress(decrypt(pw, mode, payload), -15), os.path.relpath(p, dst)[:-4]
        else:
            continue
        if plain != open(os.path.join(src, rel), 'rb').read():
            print('differs', rel); bad += 1
        else:
            print('ok')
)";
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    QDir(Dir.File("dst")).removeRecursively();
    Task.Compress = compress;
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
    const TToolResult r = RunPython(script, {Dir.File("src"), Dir.File("dst"), kPassword});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_FALSE(r.Out.contains("differs")) << r.Out.toStdString();
    // Every file is enciphered: with .gze the types never packed are .enc.
    EXPECT_EQ(r.Out.count("ok"), int(FilesBelow(Dir.File("src")).size()));
    EXPECT_EQ(RunPython(kSameTimesAndModes, {Dir.File("src"), Dir.File("dst"), compress ? ".gze,.enc" : ".enc"})
                  .Out.toStdString(),
              "");
  }
}

TEST_F(CopyRunTest, SingleEntryZipRunsPass7ZipWithAndWithoutPassword)
{
  const QString sevenZip = FindSevenZip();
  if (sevenZip.isEmpty())
    GTEST_SKIP() << "7-Zip not installed";
  MakeTree(40, 1 << 20);
  Task.Compress = true;
  Task.ZipCompress = true;
  for (const bool encrypt : {false, true}) {
    SCOPED_TRACE(encrypt);
    QDir(Dir.File("dst")).removeRecursively();
    Task.Encrypt = encrypt;
    Task.FixPwd = encrypt;
    Task.CryptPwd = encrypt ? kPassword : "";
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
    const QStringList names = FilesBelow(Dir.File("dst"));
    ASSERT_EQ(names.size(), FilesBelow(Dir.File("src")).size());
    const QString pw = QStringLiteral("-p") + (encrypt ? kPassword : "");
    for (const QString& name : names) {
      ASSERT_TRUE(name.endsWith(".zip")) << name.toStdString();
      const QString zip = Dir.File("dst/" + name);
      const TToolResult t = RunTool(sevenZip, {"t", pw, zip});
      EXPECT_EQ(t.ExitCode, 0) << name.toStdString() << t.Out.toStdString();
      const TToolResult x = RunTool(sevenZip, {"x", "-so", pw, zip});
      EXPECT_EQ(x.Out, ReadWholeFile(Dir.File("src/" + name.chopped(4)))) << name.toStdString();
      if (encrypt)
        EXPECT_NE(RunTool(sevenZip, {"t", "-pwrong", zip}).ExitCode, 0) << name.toStdString();
    }
  }
}

TEST_F(CopyRunTest, ThreeRunsKeepTheNumberedVersionsAskedForAndNoMore)
{
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "#";
  Task.BakSec.MaxHist = 2;
  Dir.Write("src/a.txt", "one");
  Dir.Write("src/sub/b.txt", "b stays");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  const char* versions[] = {"two", "three", "four"};
  int hour = 1;
  for (const char* v : versions) {
    Dir.Write("src/a.txt", v);
    Touch(Dir.File("src/a.txt"), QString("+%1 hour").arg(hour++).toUtf8().constData());
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
    EXPECT_EQ(Counters.FilesCopied, 1);
    EXPECT_EQ(Dir.Read("dst/a.txt"), v);
  }
  EXPECT_EQ(FilesBelow(Dir.File("dst")), QStringList({"a.1.txt", "a.2.txt", "a.txt", "sub/b.txt"}));
  EXPECT_EQ(Dir.Read("dst/a.1.txt"), "three");
  EXPECT_EQ(Dir.Read("dst/a.2.txt"), "two");
}

TEST_F(CopyRunTest, DatedVersionsInAVersionFolderCarryTheReplacedCopysTime)
{
  Task.KeepBak = true;
  Task.Compress = true;
  Task.BakSec.FileSuffix = "%fdate%";
  Task.BakSec.DirMode = TSecDirMode::sdSubDir;
  Task.BakSec.DirPrefix = "old";
  Dir.Write("src/a.txt", "one");
  Touch(Dir.File("src/a.txt"), "2024-01-02 03:04:05");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  Dir.Write("src/a.txt", "two");
  Touch(Dir.File("src/a.txt"), "2024-02-03 04:05:06");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  Dir.Write("src/a.txt", "three");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(FilesBelow(Dir.File("dst")),
            QStringList({"a.txt.gz", "old/a.2024-01-02-03-04.txt.gz", "old/a.2024-02-03-04-05.txt.gz"}));
  const TToolResult gz = RunTool("gzip", {"-dc", Dir.File("dst/old/a.2024-01-02-03-04.txt.gz")});
  EXPECT_EQ(gz.Out, "one");
}

TEST_F(CopyRunTest, TimeStampFileHoldsTheStartAndDifferentialRunsClearOnlyOnALaterDay)
{
  Task.WriteTsFile = true;
  Dir.Write("src/a.txt", "a");
  const TDateTime before = NowDateTime();
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  const QByteArray stamp = Dir.Read("dst/$TimeStamp.tnu");
  ASSERT_EQ(stamp.size(), 8);
  const TToolResult py = RunPython("import struct,sys; print(struct.unpack('<d', open(sys.argv[1],'rb').read())[0])",
                                   {Dir.File("dst/$TimeStamp.tnu")});
  const double read = py.Out.trimmed().toDouble();
  EXPECT_GE(read, before - 1.0 / 86400);
  EXPECT_LE(read, NowDateTime());

  // A differential step with clearing: the stamp of today keeps the destination.
  Task.ClearDest = true;
  Task.UseChanged = true;
  Dir.Write("dst/left.txt", "left from before");
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_TRUE(QFile::exists(Dir.File("dst/left.txt"))) << LogText.toStdString();
  // A stamp of yesterday: the destination is emptied first.
  ASSERT_EQ(WriteTimeStampFile(Dir.File("dst"), NowDateTime() - 1).Error, 0);
  ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_FALSE(QFile::exists(Dir.File("dst/left.txt"))) << LogText.toStdString();
  EXPECT_TRUE(QFile::exists(Dir.File("dst/a.txt")));
}
