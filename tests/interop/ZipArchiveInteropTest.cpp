// Zip archives of the archive writer against Info-ZIP's unzip and zipinfo,
// Python's zipfile, 7-Zip and bsdtar; and archives of those tools (and of
// Info-ZIP's zip) restored by the archive reader.

#include "tests/interop/ZipToolChecks.h"
#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"

#include <QMap>
#include <QProcess>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

const QString kPw = "PW-interop";

// Writes the sample tree below src into zipPath with our writer.
void WriteOurs(const TTempDir& tmp, const QString& zipPath, qint64 maxSize, const QString& password, int keyMode,
               bool compress, bool encryptNames = false)
{
  // A maxSize of 0 gives one file, any other value the size of a segment. Errors arrive as
  // EZipError, so a failed step ends the calling test without a code to check.
  TZipWrite zip(zipPath, tmp.File("src"), maxSize, PasswordBytes(password), keyMode, 0);
  // Set before the first entry is added, so that it holds for all of them.
  zip.SetEncryptNames(encryptNames);
  AddTreeTo(zip, tmp.File("src"), compress);
  zip.WriteDirectory();
  zip.Verify();
}

}  // namespace

// Writes the sample tree once stored and once deflated. Each archive is tested by unzip, zipinfo,
// Python and 7-Zip, and Python's extraction is compared with the source tree.
TEST(ZipArchiveInterop, UnencryptedArchivesPassUnzipZipinfoPythonAnd7Zip)
{
  TN_REQUIRE_TOOL("unzip");
  TN_REQUIRE_TOOL("zipinfo");
  TTempDir tmp;
  MakeSampleTree(tmp, "src");
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "deflated" : "stored");
    const QString zip = tmp.File(compress ? "deflated.zip" : "stored.zip");
    WriteOurs(tmp, zip, 0, {}, 0, compress);
    ExpectUnzipTestPasses(zip);
    const TToolResult info = RunTool("zipinfo", {"-v", zip});
    EXPECT_EQ(info.ExitCode, 0);
    // The run of blanks is part of zipinfo's own layout and has to stay as it is for the text to
    // be found.
    EXPECT_TRUE(info.Out.contains(compress ? "compression method:                             deflated"
                                           : "compression method:                             none (stored)"));
    EXPECT_TRUE(info.Out.contains("file system or operating system of origin:      Unix"));
    // The line before is satisfied by a single Unix entry; this one makes sure that no other entry
    // claims MS-DOS.
    EXPECT_FALSE(info.Out.contains("file system or operating system of origin:      MS-DOS"));
    const QString dest = tmp.File(compress ? "py-deflated" : "py-stored");
    ExpectPythonTestsAndExtracts(zip, dest);
    ExpectSameTree(tmp.File("src"), dest);
    ExpectSevenZipTestPasses(zip);
  }
}

// Two independent programs extract each AES archive into folders of their own, and both trees have
// to equal the source. It is skipped as a whole without 7-Zip, although bsdtar could do its half.
TEST(ZipArchiveInterop, AesArchivesPass7ZipAndBsdtarAndExtractIdentically)
{
  TN_REQUIRE_TOOL("bsdtar");
  if (SevenZipTool().isEmpty())
    GTEST_SKIP() << "7-Zip is not installed";
  TTempDir tmp;
  MakeSampleTree(tmp, "src");
  for (const int keyMode : {1, 3}) {
    SCOPED_TRACE(keyMode);
    // Encrypted entries are deflated; the empty ones are stored.
    const QString zip = tmp.File(QString("aes%1.zip").arg(keyMode));
    WriteOurs(tmp, zip, 0, kPw, keyMode, true);
    ExpectSevenZipTestPasses(zip, kPw);
    const QString dest = tmp.File(QString("bsdtar%1").arg(keyMode));
    // bsdtar changes into the folder given with -C, so it has to exist; 7-Zip makes its target
    // itself.
    QDir().mkpath(dest);
    // Every non-ASCII name carries the UTF-8 flag: no character set is named.
    const TToolResult x = RunTool("bsdtar", {"-x", "--passphrase", kPw, "-f", zip, "-C", dest});
    EXPECT_EQ(x.ExitCode, 0) << x.Err.toStdString();
    ExpectSameTree(tmp.File("src"), dest);
    const QString dest7 = tmp.File(QString("7z%1").arg(keyMode));
    const TToolResult x7 = RunTool(SevenZipTool(), {"x", "-p" + kPw, "-o" + dest7, zip});
    EXPECT_EQ(x7.ExitCode, 0) << x7.Out.toStdString();
    ExpectSameTree(tmp.File("src"), dest7);
  }
}

// Uses the writer directly, as the entries and their order have to be known to predict the
// listing.
TEST(ZipArchiveInterop, EncipheredNamesListAsPlaceholdersIn7Zip)
{
  if (SevenZipTool().isEmpty())
    GTEST_SKIP() << "7-Zip is not installed";
  TTempDir tmp;
  tmp.Write("src/secret plans.txt", "nobody may see this name\n");
  tmp.Write("src/sub/other.txt", "nor this one\n");
  const QString zip = tmp.File("names.zip");
  {
    TZipWrite w(zip, tmp.File("src"), PasswordBytes(kPw), 3, 0);
    w.SetEncryptNames(true);
    w.AddDir(tmp.File("src/sub"));
    w.AddFile(tmp.File("src/secret plans.txt"), true);
    w.AddFile(tmp.File("src/sub/other.txt"), true);
    w.WriteDirectory();
  }
  // One number for each entry, the folder included: sub and the two files make three.
  EXPECT_EQ(SevenZipNames(zip, kPw), QStringList({"00000001", "00000002", "00000003"}));
  // Looks at the raw bytes, since a name could still stand in a place that 7-Zip's listing does
  // not show, such as a local header.
  EXPECT_FALSE(ReadWholeFile(zip).contains("secret"));
  ExpectSevenZipTestPasses(zip, kPw);
}

TEST(ZipArchiveInterop, SplitArchivesJoinWithZipAndPassUnzipAnd7Zip)
{
  TN_REQUIRE_TOOL("zip");
  TN_REQUIRE_TOOL("unzip");
  // zip 3.0's "-s 0" joins an entry that spans three segments or more
  // wrongly, its own split archives as well: for it every entry stays
  // within two segments. 7-Zip reads entries over many segments.
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "deflated" : "stored");
    TTempDir tmp;
    // Each file is smaller than a segment of 65536 bytes, 50,000 here and 54,000 for the notes, so
    // none can reach into a third one. Random bytes do not shrink, so the deflated run fills
    // several segments too.
    for (int i = 0; i < 9; ++i)
      tmp.Write(QString("src/part-%1.bin").arg(i), RandomBytes(50000, quint32(i)));
    tmp.Write("src/text/notes.txt", QByteArray("notes\n").repeated(9000));
    const QString zip = tmp.File("split.zip");
    WriteOurs(tmp, zip, 65536, {}, 0, compress);
    // With a single segment the join would have nothing to do and the test would prove nothing.
    ASSERT_GE(GetZipSegmentCount(zip), 3);
    const QString joined = tmp.File("joined.zip");
    const TToolResult join = RunTool("zip", {"-s", "0", zip, "--out", joined});
    ASSERT_EQ(join.ExitCode, 0) << join.Out.toStdString() << join.Err.toStdString();
    ExpectUnzipTestPasses(joined);
    // 7-Zip gets the segments themselves. unzip and Python do not read split archives and are
    // given the joined one.
    ExpectSevenZipTestPasses(zip);
    ExpectPythonTestsAndExtracts(joined, tmp.File("x"));
    ExpectSameTree(tmp.File("src"), tmp.File("x"));
  }
  // Stored and encrypted entries over many segments, for 7-Zip.
  TTempDir tmp;
  // From here on nothing is joined by zip, so entries may be as long as they like.
  MakeSampleTree(tmp, "src");
  WriteOurs(tmp, tmp.File("stored.zip"), 65536, {}, 0, false);
  ExpectSevenZipTestPasses(tmp.File("stored.zip"));
  WriteOurs(tmp, tmp.File("aes.zip"), 100000, kPw, 3, true, true);
  ExpectSevenZipTestPasses(tmp.File("aes.zip"), kPw);
}

// Runs each program in the source folder on ".", reads the result with TZipRead, restores it and
// compares the whole tree, then each file once more inside the archive.
TEST(ZipArchiveInterop, ArchivesOfZipAnd7ZipAndBsdtarRestoreIdentically)
{
  TN_REQUIRE_TOOL("zip");
  TN_REQUIRE_TOOL("bsdtar");
  TTempDir tmp;
  MakeSampleTree(tmp, "src");
  // Random data keeps its size when packed: 2,500,000 bytes do not fit into two segments of 1 MiB,
  // so "zip -s 1m" really has to split.
  tmp.Write("src/bin/large-random.bin", RandomBytes(2500000, 11));
  const QString src = tmp.File("src");
  struct TMaker {
    const char* What;
    QString Program;
    QStringList Args;
    QString Password;
  } makers[] = {
      {"zip -r", "zip", {"-qr", tmp.File("zip.zip"), "."}, {}},
      {"zip -s 1m", "zip", {"-qr", "-s", "1m", tmp.File("zip-split.zip"), "."}, {}},
      {"7z AES-256", SevenZipTool(), {"a", "-tzip", "-mem=AES256", "-p" + kPw, tmp.File("7z-aes.zip"), "."}, kPw},
      {"bsdtar AES-256", "bsdtar",
       {"--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", kPw, "-cf", tmp.File("bsdtar-aes.zip"),
        "."},
       kPw},
  };
  // Goes by the same index as makers; a new maker needs its archive at the same place here, and
  // the check for segments below counts on "zip -s 1m" being number 1.
  const QString zips[] = {tmp.File("zip.zip"), tmp.File("zip-split.zip"), tmp.File("7z-aes.zip"),
                          tmp.File("bsdtar-aes.zip")};
  for (size_t i = 0; i < std::size(makers); ++i) {
    const TMaker& m = makers[i];
    SCOPED_TRACE(m.What);
    if (m.Program.isEmpty())
      continue;  // 7-Zip missing
    QProcess p;
    // Together with the "." argument this makes the stored names relative to src, as the
    // comparison of the trees needs them.
    p.setWorkingDirectory(src);
    p.start(m.Program, m.Args);
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    if (i == 1) {
      ASSERT_GE(GetZipSegmentCount(zips[i]), 2) << "zip -s 1m made no segments";
    }
    TZipRead reader(zips[i], PasswordBytes(m.Password), 0, 0);
    reader.ReadDirectory();
    const QString dest = tmp.File(QString("restored-%1").arg(i));
    QDir().mkpath(dest);
    // RestoreAll returns a line for each entry it could not restore, so an empty list means that
    // all went through.
    EXPECT_EQ(RestoreAll(reader, dest), QStringList());
    ExpectSameTree(src, dest);
    // Each entry compares equal with its original, too.
    for (int e = 0; e < reader.Count(); ++e)
      if (!reader.Entry(e).Header->IsDir())
        reader.CompareToFile(e, JoinPath(src, reader.Filename(e)));
  }
}

// Python's ZipInfo keeps such names as given, which makes an archive with three names that lead
// out of the target and one that does not. Only the last may appear on disk.
TEST(ZipArchiveInterop, PythonMembersWithParentStepsOrAbsoluteNamesRestoreNothingOutside)
{
  TTempDir tmp;
  const QString zip = tmp.File("evil.zip");
  const TToolResult made = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('../evil'), b'outside\n')
    z.writestr(zipfile.ZipInfo('/abs'), b'absolute\n')
    z.writestr(zipfile.ZipInfo('fine/../../escape'), b'outside too\n')
    z.writestr(zipfile.ZipInfo('good.txt'), b'inside\n')
)",
                                     {zip});
  ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
  // Lies three levels deep so that an escape stays visible: "../evil" and "fine/../../escape"
  // would both land in a/b, inside the folder that is listed at the end.
  const QString dest = tmp.File("a/b/dest");
  QDir().mkpath(dest);
  TZipRead reader(zip, {}, 0, 0);
  reader.ReadDirectory();
  // The directory is read in full, bad names included; they are refused only when restored.
  ASSERT_EQ(reader.Count(), 4);
  const QStringList refused = RestoreAll(reader, dest);
  EXPECT_EQ(refused.size(), 3);
  for (const QString& line : refused)
    EXPECT_TRUE(line.contains("Unsafe name")) << line.toStdString();
  // Lists the whole temporary folder, not only the target. It also shows that no folder "fine" was
  // made on the way to a refusal.
  EXPECT_EQ(TreeListing(tmp.Path()),
            QStringList({"a/", "a/b/", "a/b/dest/", "a/b/dest/good.txt", "evil.zip"}));
  // An absolute name would end up outside the temporary folder, where the listing cannot see it.
  EXPECT_FALSE(QFile::exists("/abs"));
}

// The entry count of the plain end record has 16 bits and ends at 65,535, so 70,000 entries need
// the Zip64 records. Empty entries keep the archive small.
TEST(ZipArchiveInterop, SeventyThousandEmptyEntriesGetZip64RecordsThatToolsRead)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const QString zip = tmp.File("many.zip");
  {
    TZipWrite w(zip, tmp.Path(), {}, 0, 0);
    // A thousand entries to a folder: the last, 69,999, becomes d69/e69999.txt, the name that
    // Python has to print below.
    for (int i = 0; i < 70000; ++i)
      w.AddStream(std::make_unique<TMemoryStream>(), QString("d%1/e%2.txt").arg(i / 1000).arg(i), false);
    w.WriteDirectory();
  }
  ExpectUnzipTestPasses(zip);
  ExpectSevenZipTestPasses(zip);
  const TToolResult py = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    print(len(names), names[-1])
)",
                                   {zip});
  EXPECT_EQ(py.Out.trimmed(), "70000 d69/e69999.txt") << py.Err.toStdString();
  TZipRead reader(zip, {}, 0, 0);
  reader.ReadDirectory();
  EXPECT_EQ(reader.Count(), 70000);
}

namespace {

// The files of a folder, hidden ones too, with their bytes.
QMap<QString, QByteArray> FolderContents(const QString& dir)
{
  // A sorted map, so its keys can be compared with a written list, and comparing two maps checks
  // names and bytes at once. Folders are not listed.
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
    files.insert(name, ReadWholeFile(dir + "/" + name));
  return files;
}

// Writes src/new.bin split into 64 KiB segments as out/s.zip; at the
// stop-th segment switch (counted by the announcements of the parts that
// follow one) stopAt runs.
void SplitWriteStoppedAt(const TTempDir& tmp, int stop, const std::function<void(TZipWrite&)>& stopAt)
{
  TZipWrite zip(tmp.File("out/s.zip"), tmp.File("src"), 65536, {}, 0, 0);
  int switches = 0;
  // The counter moves only for a segment announcement with a negative count. It is 1 at the first
  // switch, so a stop of 0 never matches and the archive is written to its end. stopAt runs inside
  // the writer's own call, in the middle of an entry.
  zip.SetOnProgress([&](TFileAction action, qint64 count, bool) {
    if (action == TFileAction::acSegmentCopy && count < 0 && ++switches == stop)
      stopAt(zip);
  });
  zip.AddFile(tmp.File("src/new.bin"), false);
  zip.WriteDirectory();
}

}  // namespace

// Replaces a split archive with a larger one and breaks off at each switch, first by a kill and
// then by a cancel. Each time the older archive has to be there byte for byte. After that come a
// failure while the segments take their names, a complete replacement, and a replacement by a
// smaller archive.
TEST(ZipArchiveInterop, SplitWriteKilledOrCancelledAtEachSegmentSwitchLeavesTheOlderArchiveWhole)
{
  TTempDir tmp;
  QDir().mkpath(tmp.File("out"));
  tmp.Write("src/old.bin", RandomBytes(100000, 7));
  tmp.Write("src/new.bin", RandomBytes(200000, 8));
  {
    TZipWrite older(tmp.File("out/s.zip"), tmp.File("src"), 65536, {}, 0, 0);
    older.AddFile(tmp.File("src/old.bin"), false);
    older.WriteDirectory();
  }
  // The state that every broken-off write has to leave behind. 100,000 bytes need two segments of
  // 65536, hence s.z01 and s.zip.
  const QMap<QString, QByteArray> before = FolderContents(tmp.File("out"));
  ASSERT_EQ(before.keys(), QStringList({"s.z01", "s.zip"}));
  ExpectSevenZipTestPasses(tmp.File("out/s.zip"));

  // Four segments: three switches.
  for (int stop = 1; stop <= 3; ++stop) {
    SCOPED_TRACE(stop);
    // A child does the writing, because SIGKILL lets no destructor or handler run and would take
    // the test program with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Ends a child that hangs. It then dies of SIGALRM, and the check for SIGKILL below fails
      // instead of the test waiting for ever.
      alarm(30);
      // No exception may carry the child back into the test framework, where it would go on as a
      // second test run.
      try {
        SplitWriteStoppedAt(tmp, stop, [](TZipWrite&) { raise(SIGKILL); });
      } catch (...) {
      }
      // Unlike exit or a return, _exit runs no destructors, so the child does not clear away the
      // temporary folder that the parent still uses.
      _exit(3);  // not killed: the switch was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // After a kill nobody could clean up, so hidden files are allowed here and taken away before
    // the comparison. Whatever else changed still shows.
    for (const QString& name : FolderContents(tmp.File("out")).keys())
      if (name.startsWith('.'))
        QFile::remove(tmp.File("out/" + name));  // the unfinished segments the kill left behind
    EXPECT_EQ(FolderContents(tmp.File("out")), before);
    ExpectSevenZipTestPasses(tmp.File("out/s.zip"));

    try {
      // Runs in this process, and this time the writer has the chance to tidy up, so the folder is
      // compared without removing anything first.
      SplitWriteStoppedAt(tmp, stop, [](TZipWrite& zip) { zip.Cancel(); });
      FAIL() << "the cancel went unnoticed";
    } catch (const EZipError& e) {
      EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::Cancelled);
    }
    EXPECT_EQ(FolderContents(tmp.File("out")), before) << "a cancel leaves no temporary file";
    ExpectSevenZipTestPasses(tmp.File("out/s.zip"));
  }

  // A segment that cannot take its name when the archive is put in place:
  // the older archive gets back what was already replaced.
  tmp.Write("out/s.z02/blocker", "a folder in the way");
  // The new archive needs the names s.z01, s.z02, s.z03 and s.zip, and a folder holds the second.
  // A stop of 0 means that nothing else interrupts the write.
  EXPECT_THROW(SplitWriteStoppedAt(tmp, 0, [](TZipWrite&) {}), EZipError);
  // The blocking folder does not disturb the comparison, as only files are collected.
  EXPECT_EQ(FolderContents(tmp.File("out")), before);
  ExpectSevenZipTestPasses(tmp.File("out/s.zip"));
  // The name has to be free again for the complete write that follows.
  QDir(tmp.File("out/s.z02")).removeRecursively();

  // Written to the end, the new archive replaces the older one whole.
  SplitWriteStoppedAt(tmp, 0, [](TZipWrite&) {});
  // 200,000 bytes are a little more than three segments of 65536, so a fourth is needed.
  EXPECT_EQ(FolderContents(tmp.File("out")).keys(), QStringList({"s.z01", "s.z02", "s.z03", "s.zip"}));
  ExpectSevenZipTestPasses(tmp.File("out/s.zip"));
  {
    TZipRead reader(tmp.File("out/s.zip"), {}, 0, 0);
    reader.ReadDirectory();
    ASSERT_EQ(reader.Count(), 1);
    reader.CompareToFile(0, tmp.File("src/new.bin"));
  }
  // A smaller one removes the segments of the older one that it does not replace.
  {
    TZipWrite zip(tmp.File("out/s.zip"), tmp.File("src"), 65536, {}, 0, 0);
    zip.AddFile(tmp.File("src/old.bin"), false);
    zip.WriteDirectory();
  }
  // Two segments are enough for old.bin, so s.z02 and s.z03 have to be gone; left there, they
  // would look like parts of the new archive.
  EXPECT_EQ(FolderContents(tmp.File("out")).keys(), QStringList({"s.z01", "s.zip"}));
  ExpectSevenZipTestPasses(tmp.File("out/s.zip"));
}

// Calls the writer's operations from its progress handler while AddFile is still at work, once for
// a single file and once for a split archive. Each has to be refused, and the writer has to remain
// usable afterwards.
TEST(ZipArchiveInterop, ASecondOperationFromAProgressHandlerIsRefusedAndTheArchivePasses7Zip)
{
  TTempDir tmp;
  tmp.Write("src/big.bin", RandomBytes(1500000, 9));
  tmp.Write("src/other.txt", "another file\n");
  // The folder and other.txt exist, so a refusal cannot be put down to a missing source.
  QDir().mkpath(tmp.File("src/dir"));
  for (const qint64 maxSize : {qint64(0), qint64(400000)}) {
    SCOPED_TRACE(maxSize);
    const QString zipPath = tmp.File(QString("out-%1.zip").arg(maxSize));
    TZipWrite zip(zipPath, tmp.File("src"), maxSize, {}, 0, 65536);
    QStringList refused;
    int calls = 0;
    // Notes the outcome of one operation as a line of text: its result number when refused, or
    // "ran" when it went through. Catching the exception here keeps it from reaching the AddFile
    // that is in progress.
    auto attempt = [&](const char* what, const std::function<void()>& op) {
      try {
        op();
        refused << QString(what) + " ran";
      } catch (const EZipError& e) {
        refused << QString(what) + ": " + QString::number(TCopyResult::Number(e.ErrorCode()));
      }
    };
    zip.SetOnProgress([&](TFileAction, qint64, bool) {
      // The third call lies within the adding of big.bin, and the attempts are made this one time
      // only.
      if (++calls != 3)
        return;
      zip.Suspend();  // these three are allowed
      zip.Resume();
      attempt("AddFile", [&] { zip.AddFile(tmp.File("src/other.txt"), true); });
      attempt("AddStream", [&] { zip.AddStream(std::make_unique<TMemoryStream>(QByteArray("x")), "s.txt", true); });
      attempt("AddDir", [&] { zip.AddDir(tmp.File("src/dir")); });
      attempt("RemLastDir", [&] { zip.RemLastDir(); });
      attempt("WriteDirectory", [&] { zip.WriteDirectory(); });
      attempt("Verify", [&] { zip.Verify(); });
      attempt("DeleteZipFile", [&] { zip.DeleteZipFile(); });
    });
    zip.AddFile(tmp.File("src/big.bin"), true);
    const QString busy = QString::number(TCopyResult::UndefinedStream);
    // Compares the whole list, so it also fails if the handler was never called a third time and
    // nothing was attempted.
    EXPECT_EQ(refused, QStringList({"AddFile: " + busy, "AddStream: " + busy, "AddDir: " + busy,
                                    "RemLastDir: " + busy, "WriteDirectory: " + busy, "Verify: " + busy,
                                    "DeleteZipFile: " + busy}));
    // The handler is taken off before the same operations are called in the ordinary way, where
    // they have to work.
    zip.SetOnProgress({});
    zip.AddFile(tmp.File("src/other.txt"), true);
    zip.WriteDirectory();
    zip.Verify();
    ExpectSevenZipTestPasses(zipPath);
    // None of the refused calls may have left an entry: neither s.txt nor dir is listed, and
    // other.txt appears once.
    EXPECT_EQ(SevenZipNames(zipPath), QStringList({"big.bin", "other.txt"}));
  }
}

namespace {

// Damaged and foreign archives: one sound archive of three entries (a.txt
// deflated, b.bin stored, c.txt deflated) and copies damaged in one place
// each, and an archive of four methods. Written by Python's zipfile.
const char* const kDamagedArchives = R"(
import zipfile, struct, sys, os, io
out = sys.argv[1]
a = (b"alpha line of text\n" * 10000)
b = bytes(range(256)) * 40
c = b"charlie " * 5000
def base():
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, 'w') as z:
        z.writestr(zipfile.ZipInfo('a.txt', (2020,1,2,3,4,6)), a, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo('b.bin', (2020,1,2,3,4,6)), b, zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo('c.txt', (2020,1,2,3,4,6)), c, zipfile.ZIP_DEFLATED)
    return bytearray(bio.getvalue())
def find(d, sig, n=0):
    i = -1
    for _ in range(n+1):
        i = d.index(sig, i+1)
    return i
L, C, E = b'PK\x03\x04', b'PK\x01\x02', b'PK\x05\x06'
cases = {}
cases['sound'] = base()
d = base(); e = find(d, E); struct.pack_into('<HH', d, e+8, 2, 2); cases['count-too-small'] = d
d = base(); l = find(d, L, 2); d[l+30] = ord('C'); cases['local-name-differs'] = d
# a.txt claims 1000 bytes, local and central
d = base(); l = find(d, L, 0); c0 = find(d, C, 0)
struct.pack_into('<I', d, l+22, 1000); struct.pack_into('<I', d, c0+24, 1000); cases['deflated-claims-fewer'] = d
d = base(); struct.pack_into('<I', d, l+22, 400000); struct.pack_into('<I', d, c0+24, 400000); cases['deflated-claims-more'] = d
d = base(); l1 = find(d, L, 1); c1 = find(d, C, 1)
struct.pack_into('<I', d, l1+22, len(b)+40); struct.pack_into('<I', d, c1+24, len(b)+40); cases['stored-sizes-disagree'] = d
# a second central entry for the local header of a.txt
d = base(); c0 = find(d, C, 0); c1 = find(d, C, 1); e = find(d, E)
rec = bytes(d[c0:c1])
cnt, size, off = struct.unpack_from('<HIi', d, e+10)[0], struct.unpack_from('<I', d, e+12)[0], struct.unpack_from('<I', d, e+16)[0]
d = d[:e] + rec + d[e:]
e = find(d, E); struct.pack_into('<HHI', d, e+8, 4, 4, size + len(rec)); cases['overlapping'] = d
bio = io.BytesIO()
with zipfile.ZipFile(bio, 'w') as z:
    z.writestr('deflate.txt', a, zipfile.ZIP_DEFLATED)
    z.writestr('bzip2.txt', c, zipfile.ZIP_BZIP2)
    z.writestr('lzma.txt', c, zipfile.ZIP_LZMA)
    z.writestr('stored.bin', b, zipfile.ZIP_STORED)
cases['mixed-methods'] = bytearray(bio.getvalue())
for k, v in cases.items():
    open(os.path.join(out, k + '.zip'), 'wb').write(v)
)";

// What our reader makes of an archive: "directory: N" when the directory
// is refused, else per entry "name" or "name: N" for a refused one, where
// N is the result number.
QStringList OurVerdict(const QString& zip, qint64* longestOutput)
{
  // Raises longestOutput to the largest number of bytes any entry gave, refused ones included,
  // since data may have been written before the refusal. The caller sets the starting value.
  TZipRead reader(zip, {}, 0, 0);
  try {
    reader.ReadDirectory();
  } catch (const EZipError& e) {
    // Without a directory there are no entries to ask for, so this one line is the whole verdict.
    return {QString("directory: %1").arg(TCopyResult::Number(e.ErrorCode()))};
  }
  QStringList verdict;
  for (int i = 0; i < reader.Count(); ++i) {
    // A new stream for each entry, so the size measured below belongs to that entry alone.
    TMemoryStream out;
    try {
      reader.ExtractToStream(i, out);
      verdict << reader.Filename(i);
    } catch (const EZipError& e) {
      verdict << QString("%1: %2").arg(reader.Filename(i)).arg(TCopyResult::Number(e.ErrorCode()));
      // Asks for the entry's name in one of the two messages, but only for UnsupportedFormat; the
      // last condition lets every other number through.
      EXPECT_TRUE(e.Message().contains(reader.Filename(i)) || e.SysErrorMsg().contains(reader.Filename(i)) ||
                  TCopyResult::Number(e.ErrorCode()) != TCopyResult::UnsupportedFormat)
          << "the refused entry is named";
    }
    *longestOutput = std::max(*longestOutput, out.Size());
  }
  return verdict;
}

// Callers look only at zero or not, since the tools grade their failures with different codes.
int ToolExit(const QString& tool, const QStringList& args)
{
  return RunTool(tool, args).ExitCode;
}

}  // namespace

// Has Python write all archives first, then compares for each the answers of unzip and 7-Zip and
// our own line for line with the table.
TEST(ZipArchiveInterop, DamagedAndForeignArchivesGetTheVerdictsOfTheStandardTools)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const TToolResult gen = RunPython(kDamagedArchives, {tmp.Path()});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Err.toStdString();
  const QString sevenZip = SevenZipTool();
  // Exit codes: 0 passes, 1 fails, -1 not asked (the tool passes it with a
  // warning at most, or reads what we refuse to).
  struct TCase {
    // The name is that of a case in the script, without ".zip". Ours has one line for each central
    // entry, which is why a.txt stands twice under "overlapping": two entries share its local
    // header, and both are refused.
    const char* Name;
    int Unzip, SevenZip;
    QStringList Ours;
  } cases[] = {
      {"sound", 0, 0, {"a.txt", "b.bin", "c.txt"}},
      {"count-too-small", 1, 1, {"directory: 40"}},
      {"local-name-differs", 1, -1, {"a.txt", "b.bin", "c.txt: 4"}},
      {"deflated-claims-fewer", -1, 1, {"a.txt: 4", "b.bin", "c.txt"}},
      {"deflated-claims-more", -1, 1, {"a.txt: 4", "b.bin", "c.txt"}},
      {"stored-sizes-disagree", 1, 1, {"a.txt", "b.bin: 4", "c.txt"}},
      {"overlapping", 1, -1, {"a.txt: 40", "b.bin", "c.txt", "a.txt: 40"}},
      // bzip2 and LZMA are listed and refused by name; the rest restores.
      {"mixed-methods", -1, 0, {"deflate.txt", "bzip2.txt: 34", "lzma.txt: 34", "stored.bin"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString zip = tmp.File(QString(c.Name) + ".zip");
    if (c.Unzip >= 0) {
      EXPECT_EQ(ToolExit("unzip", {"-tq", zip}) != 0, c.Unzip != 0);
    }
    // Without 7-Zip its column is passed over and the rest of the row still counts.
    if (c.SevenZip >= 0 && !sevenZip.isEmpty()) {
      EXPECT_EQ(ToolExit(sevenZip, {"t", zip}) != 0, c.SevenZip != 0);
    }
    qint64 longest = 0;
    EXPECT_EQ(OurVerdict(zip, &longest), c.Ours);
    // An entry that claims 1,000 bytes never gives more.
    if (QString(c.Name) == "deflated-claims-fewer") {
      // A bound over all entries, and c.txt alone rightly gives 40,000 bytes. The limit for a.txt
      // is therefore checked separately below, with a stream of its own.
      EXPECT_LE(longest, 200000);
      TZipRead reader(zip, {}, 0, 0);
      reader.ReadDirectory();
      TMemoryStream out;
      EXPECT_THROW(reader.ExtractToStream(0, out), EZipError);
      // Counts what was written before the exception: of the 190,000 bytes the data unpacks to, no
      // more than the 1,000 that the entry claims.
      EXPECT_LE(out.Size(), 1000);
    }
  }
}

// Packs one file with a time that the two-second steps of the DOS field cannot express, and
// expects each restored file to have the time as exactly as the archive's extra field keeps it.
TEST(ZipArchiveInterop, ExactTimesOf7ZipAndInfoZipArchivesAreRestoredNotTheTwoSecondOnes)
{
  TN_REQUIRE_TOOL("zip");
  TN_REQUIRE_TOOL("touch");
  TTempDir tmp;
  tmp.Write("src/f.txt", "a file with an odd second and a fraction\n");
  // The odd second tells the fields apart: from the DOS time alone the file would come back with
  // second 8 or 10, never 9.
  ASSERT_EQ(RunTool("touch", {"-d", "2021-05-06 07:08:09.1234567", tmp.File("src/f.txt")}).ExitCode, 0);
  // Read back from the file and not computed, so the expected values start from what the file
  // system really kept.
  const FILETIME original = GetFileWriteTime(tmp.File("src/f.txt"));
  QProcess zip;
  zip.setWorkingDirectory(tmp.File("src"));
  zip.start("zip", {"-q", tmp.File("info.zip"), "f.txt"});
  ASSERT_TRUE(zip.waitForFinished());
  // Info-ZIP keeps whole seconds (0x5455), 7-Zip 100 ns (NTFS field 0x000A).
  struct TCase {
    const char* Zip;
    FILETIME Expected;
  };
  // File times count in units of 100 ns, so 10,000,000 make a second. The remainder taken off here
  // is the fraction, 1,234,567 units for .1234567.
  std::vector<TCase> cases{{"info.zip", original - original % 10000000}};
  if (!SevenZipTool().isEmpty()) {
    ASSERT_EQ(RunTool(SevenZipTool(), {"a", "-tzip", tmp.File("7z.zip"), tmp.File("src/f.txt")}).ExitCode, 0);
    // 7-Zip keeps the full resolution, so its case expects the time unchanged. It is only added
    // where the program is installed.
    cases.push_back({"7z.zip", original});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Zip);
    TZipRead reader(tmp.File(c.Zip), {}, 0, 0);
    reader.ReadDirectory();
    ASSERT_EQ(reader.Count(), 1);
    const QString dest = tmp.File(QString("out-") + c.Zip);
    reader.ExtractToFile(0, dest, false);
    EXPECT_EQ(GetFileWriteTime(dest), c.Expected);
  }
}
