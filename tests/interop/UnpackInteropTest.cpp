// The restoring, comparing and zip workers against tools nobody here wrote:
// gzip and pigz files restored and checked with cmp, single-entry zips and
// archives of Python's zipfile and 7-Zip extracted and compared, ".enc" and
// ".gze" files of the independent AES reference restored, and archives
// written through the zip workers opened by Python, unzip and 7-Zip.

#include "tests/interop/AesReference.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "tests/support/ZipDriver.h"
#include "transfer/UnpackThreads.h"

#include <QDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace R = TCopyResult;
using O = TCopyOption;

// Goes to 7-Zip and Python as well as to the ciphers here; the space in it means that "-p" plus
// password has to stay a single argument.
const char* const kPassword = "correct horse";
// An even second, so that the two-second steps of a zip's DOS time could hold it exactly as well.
constexpr quint32 kTime = 1700000000;

// Takes exit code 0 of cmp as equal and anything else as different. The value -1 fails the test by
// itself, since otherwise a cmp that never ran would look like a difference in the files. Tests
// that call this ask for cmp first.
bool SameBytes(const QString& a, const QString& b)
{
  const TToolResult r = RunTool("cmp", {a, b});
  EXPECT_NE(r.ExitCode, -1) << "cmp did not run";
  return r.ExitCode == 0;
}

// Whole Unix seconds, so a fraction of a second lost on the way does not count as a difference.
quint32 WriteTimeOf(const QString& path)
{
  return FileTimeToUnixTime(GetFileWriteTime(path));
}

// Runs a worker that has not been started yet and waits for it. A failure is recorded here with
// the worker's own message, so callers use the returned code only to skip checks on an output that
// is not there. Not for runs that are meant to fail: any code but 0 fails the test.
int Restore(TCopyThread& w)
{
  w.SetOverwrite(true);
  w.Start();
  const int code = w.WaitForResult();
  EXPECT_EQ(code, 0) << w.SysErrorMsg().toStdString();
  return code;
}

// Puts the file below src/ and stamps it with kTime. The stamp comes after the writing, which
// would otherwise set the current time again.
QString Source(const TTempDir& tmp, const QString& name, const QByteArray& data)
{
  const QString path = tmp.Write("src/" + name, data);
  EXPECT_EQ(SetFileWriteTimeChecked(path, UnixTimeToFileTime(kTime), false), 0);
  return path;
}

}  // namespace

// Each case packs the same source through the tool's standard output, saves the bytes under a name
// of the test's choosing, and restores them to a name that differs from the "report.txt" a header
// may hold. The source is then compared twice, by cmp with the restored file and by TCompareThread
// with the packed one.
TEST(UnpackInterop, GzipAndPigzFilesRestoreEqualWithTheirTimeToTheCallersName)
{
  TN_REQUIRE_TOOL("gzip");
  TN_REQUIRE_TOOL("pigz");
  TN_REQUIRE_TOOL("cmp");
  TTempDir tmp;
  const QString src = Source(tmp, "report.txt", SampleData(400000));
  // StoresTime tells whether the header carries the source's time. With -n gzip leaves out name
  // and time, and the restored file has to get its time from elsewhere.
  struct TCase {
    const char* Name;
    const char* Tool;
    QStringList Args;
    bool StoresTime;
  } cases[] = {
      {"gzip-9", "gzip", {"-9", "-c"}, true},
      {"gzip-N", "gzip", {"-N", "-c"}, true},
      {"gzip-n", "gzip", {"-n", "-c"}, false},
      {"pigz", "pigz", {"-c"}, true},
      {"pigz-blocks", "pigz", {"-c", "-p", "2", "-b", "32"}, true},
  };
  for (const TCase& c : cases) {
    // The source is given by name and not piped in, because the tool can only store the time of a
    // file it opens itself.
    const TToolResult packed = RunTool(c.Tool, c.Args + QStringList{src});
    ASSERT_EQ(packed.ExitCode, 0) << c.Name << packed.Err.toStdString();
    const QString gz = tmp.Write(QString(c.Name) + ".gz", packed.Out);
    // The packed file is made 5000 seconds younger than its source, so the check below can tell
    // the two origins apart: 1700000000 comes from the header, 1700005000 from the file.
    ASSERT_EQ(SetFileWriteTimeChecked(gz, UnixTimeToFileTime(kTime + 5000), false), 0);
    const QString dest = tmp.File(QString("out/") + c.Name);
    QDir().mkpath(tmp.File("out"));
    TGUnZipThread w(gz, dest, nullptr, 65536);
    // Restore has already recorded the failure; the remaining cases still run.
    if (Restore(w) != 0)
      continue;
    EXPECT_TRUE(SameBytes(src, dest)) << c.Name;
    // Without MTIME the restored file keeps the time of the gzip file.
    EXPECT_EQ(WriteTimeOf(dest), c.StoresTime ? kTime : kTime + 5000) << c.Name;
    // In these tests the two flags are true, false for a gzip file and false, true for a
    // single-entry zip.
    TCompareThread cmp(gz, src, nullptr, true, false, 65536);
    cmp.Start();
    EXPECT_EQ(cmp.WaitForResult(), 0) << c.Name;
  }
  // One file for each of the five cases. A file under the name from a header, or a temporary file
  // left behind, hidden or not, would make it six.
  EXPECT_EQ(QDir(tmp.File("out")).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

// Makes every copy with PackByWorker and picks the restoring worker by extension: ".zip" and
// ".enc" have their own, ".gz" and ".gze" share TGUnZipThread and differ only in whether a key is
// passed.
TEST(UnpackInterop, SuitesOwnCopiesRestoreEqualToTheOriginal)
{
  TN_REQUIRE_TOOL("cmp");
  TTempDir tmp;
  const QByteArray data = SampleData(250000);
  // Used for packing and for restoring alike, so a mistake made the same way in both directions
  // would not show here; the tests against other tools cover that.
  TEncryption cipher(kPassword, 3, 4096);
  struct TCase {
    const char* Ext;
    TCopyOptions Options;
    bool Encrypted;
  } cases[] = {
      {".gz", {O::coTimeStamp, O::coCompress}, false},
      {".gze", {O::coTimeStamp, O::coCompress}, true},
      {".enc", {O::coTimeStamp}, true},
      {".zip", {O::coTimeStamp, O::coZipCompress, O::coCompress}, false},
      {".zip", {O::coTimeStamp, O::coZipCompress}, true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    // The number keeps the cases apart, as two of them have the extension ".zip". It goes up
    // before anything can skip the rest of a case.
    const QString name = QString("copy%1.bin").arg(n++);
    const QString copy = PackByWorker(tmp, name, data, c.Options, c.Encrypted ? &cipher : nullptr, c.Ext, kTime);
    const QString dest = tmp.File("restored-" + name);
    TEncryption* key = c.Encrypted ? &cipher : nullptr;
    const QString ext = c.Ext;
    // Held by the common base class, which lets Restore run whichever worker the extension calls
    // for.
    std::unique_ptr<TCopyThread> w;
    if (ext == ".zip")
      w = std::make_unique<TUnZipThread>(copy, dest, key, 65536);
    else if (ext == ".enc")
      w = std::make_unique<TDecryptThread>(copy, dest, key, 65536);
    else
      w = std::make_unique<TGUnZipThread>(copy, dest, key, 65536);
    if (Restore(*w) != 0)
      continue;
    EXPECT_TRUE(SameBytes(tmp.File("src/" + name), dest)) << c.Ext;
    // The time was handed to PackByWorker for the source, so it has to survive both packing and
    // restoring.
    EXPECT_EQ(WriteTimeOf(dest), kTime) << c.Ext;
  }
}

// A Python script builds both formats byte by byte around the reference's encrypt(), once for each
// key mode, and the workers have to restore them. Nothing of our packing code takes part.
TEST(UnpackInterop, EncAndGzeFilesOfTheIndependentReferenceRestore)
{
  if (RunPython("import cryptography").ExitCode != 0)
    GTEST_SKIP() << "python3-cryptography not installed";
  TTempDir tmp;
  const QByteArray data = SampleData(120000);
  const QString src = tmp.Write("plain.bin", data);
  // The script imports only struct; sys, zlib and encrypt() come with the reference text put in
  // front. The ".enc" file holds the mode in its fourth byte, 0x43 + 8 * mode, so 0x4B for mode 1
  // and 0x5B for mode 3. The ".gze" file holds it in the "KV" extra subfield, next to the lengths
  // of body and data. Its body is raw deflate data, encrypted, and the trailer has 0 where a gzip
  // file has its CRC; the restore is expected to succeed with that.
  const QString script = QString(AesReferenceFunctions) + R"(
import struct
pw, mode, src, enc, gze = sys.argv[1].encode(), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
data = open(src, 'rb').read()
open(enc, 'wb').write(b'KVE' + bytes([0x43 + 8 * mode]) + struct.pack('<IH', 1600000000, 0x21) + encrypt(pw, mode, data))
co = zlib.compressobj(9, zlib.DEFLATED, -15)
body = encrypt(pw, mode, co.compress(data) + co.flush())
extra = b'\x01\x00\x10\x00' + struct.pack('<QQ', len(body), len(data)) + b'KV\x02\x00' + struct.pack('<H', mode)
head = b'\x1f\x8b\x08' + bytes([0x04 | 0x08 | 0x20]) + struct.pack('<I', 1600000000) + b'\x00\x00'
open(gze, 'wb').write(head + struct.pack('<H', len(extra)) + extra + b'plain.bin\x00' + body + struct.pack('<II', 0, len(data)))
)";
  for (int mode = 1; mode <= 3; ++mode) {
    const QString enc = tmp.File(QString("m%1.enc").arg(mode)), gze = tmp.File(QString("m%1.gze").arg(mode));
    // The order of the arguments is the order in which the script unpacks sys.argv[1] to
    // sys.argv[5].
    const TToolResult r = RunPython(script, {kPassword, QString::number(mode), src, enc, gze});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The cipher starts in another key mode: the files say which.
    TEncryption cipher(kPassword, mode % 3 + 1, 4096);
    // A file of mode 1 meets a cipher in mode 2, mode 2 meets 3 and mode 3 meets 1, so a worker
    // that kept the cipher's own mode would fail in every round.
    TDecryptThread d(enc, tmp.File(QString("m%1.from-enc").arg(mode)), &cipher, 65536);
    if (Restore(d) == 0) {
      EXPECT_EQ(tmp.Read(QString("m%1.from-enc").arg(mode)), data);
      // The ".enc" file was written just now, so this value can only come from its header.
      EXPECT_EQ(WriteTimeOf(tmp.File(QString("m%1.from-enc").arg(mode))), 1600000000u);
    }
    TGUnZipThread g(gze, tmp.File(QString("m%1.from-gze").arg(mode)), &cipher, 65536);
    if (Restore(g) == 0) {
      EXPECT_EQ(tmp.Read(QString("m%1.from-gze").arg(mode)), data);
    }
  }
}

// Four archives of one document, plain ones by Python and AES ones by 7-Zip, each stored and
// deflated, are restored over an existing file and compared with the source. A last run with a
// wrong password checks that a failure leaves the target alone.
TEST(UnpackInterop, SingleEntryZipsOfPythonAnd7ZipRestoreWithDeflatedAndStoredAesData)
{
  TN_REQUIRE_TOOL("cmp");
  const QString sevenZip = FindSevenZip();
  if (sevenZip.isEmpty())
    GTEST_SKIP() << "7-Zip not installed (package 7zip or p7zip-full)";
  TTempDir tmp;
  const QString src = Source(tmp, "doc.txt", SampleData(300000));
  const TToolResult py = RunPython(R"(
import zipfile, sys
for path, method in ((sys.argv[2], zipfile.ZIP_STORED), (sys.argv[3], zipfile.ZIP_DEFLATED)):
    with zipfile.ZipFile(path, 'w', method) as z:
        z.write(sys.argv[1], 'doc.txt')
)",
                                   {src, tmp.File("py-stored.zip"), tmp.File("py-deflated.zip")});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  const QString pw = QString("-p") + kPassword;
  // "Copy" stores the data, so AES is met both over deflated and over unpacked bytes. The method
  // also becomes part of the file name that the loop below relies on.
  for (const char* method : {"Deflate", "Copy"}) {
    const TToolResult r = RunTool(sevenZip, {"a", "-tzip", pw, "-mem=AES256", QString("-mm=") + method,
                                             tmp.File(QString("7z-%1.zip").arg(method)), src});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString();
  }
  TEncryption cipher(kPassword, 1, 4096);
  for (const char* name : {"py-stored.zip", "py-deflated.zip", "7z-Deflate.zip", "7z-Copy.zip"}) {
    const bool aes = QString(name).startsWith("7z");
    // The target exists already with other content, so the restore has to replace it and not
    // merely create it.
    const QString dest = tmp.Write(QString("out/") + name, "older");
    TUnZipThread w(tmp.File(name), dest, aes ? &cipher : nullptr, 65536);
    if (Restore(w) == 0) {
      EXPECT_TRUE(SameBytes(src, dest)) << name;
    }
    TCompareThread c(tmp.File(name), src, aes ? &cipher : nullptr, false, true, 65536);
    c.Start();
    EXPECT_EQ(c.WaitForResult(), 0) << name;
  }
  // Has to follow the loop: the target is the file restored there from the same archive, and its
  // content is what must survive. Restore() cannot be used, since it expects success.
  TEncryption wrong("wrong", 3, 4096);
  const QString dest = tmp.File("out/7z-Copy.zip");
  TUnZipThread w(tmp.File("7z-Copy.zip"), dest, &wrong, 65536);
  w.SetOverwrite(true);
  w.Start();
  // A result is put together from operation, class and number. TUnZipThread reports OpGunzip as
  // its operation although it reads a zip.
  EXPECT_EQ(w.WaitForResult(), R::OpGunzip | R::ClassError | R::DecryptionFailed);
  EXPECT_TRUE(SameBytes(src, dest)) << "the restored file stays as it was";
}

// Writes the same four entries without and with a password. Python and unzip check the plain
// archive, 7-Zip the encrypted one, as Python's zipfile cannot decrypt AES entries.
TEST(ZipWorkersInterop, ArchivesWrittenThroughTheWorkersOpenInPythonUnzipAnd7Zip)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const QByteArray big = SampleData(300000), random = RandomData(50000);
  for (const char* password : {"", kPassword}) {
    const QString path = tmp.File(*password ? "aes.zip" : "plain.zip");
    TTestZipWriter zip(path, password, 3);
    ASSERT_EQ(zip.AddFile(tmp.Write("big.txt", big), "docs/big.txt", true), 0);
    ASSERT_EQ(zip.AddFile(tmp.Write("random.bin", random), "random.bin", false), 0);
    ASSERT_EQ(zip.AddFile(tmp.Write("empty", {}), "empty", true), 0);
    ASSERT_EQ(zip.AddStream(std::make_unique<TMemoryStream>(QByteArray("log line\n")), "run.log", true), 0);
    zip.Finish();
  }
  const TToolResult py = RunPython(R"(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    sys.stdout.buffer.write(b'|'.join(z.read(n) for n in z.namelist()))
)",
                                   {tmp.File("plain.zip")});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  // The entries come in the order they were added. The empty one leaves nothing between two
  // separators, hence the "||".
  EXPECT_EQ(py.Out, big + "|" + random + "||log line\n");
  const TToolResult unzip = RunTool("unzip", {"-t", tmp.File("plain.zip")});
  EXPECT_EQ(unzip.ExitCode, 0) << unzip.Out.toStdString();

  // Asked only now, so the checks of the plain archive have run even where 7-Zip is missing.
  const QString sevenZip = FindSevenZip();
  if (sevenZip.isEmpty())
    GTEST_SKIP() << "7-Zip not installed (package 7zip or p7zip-full)";
  const QString pw = QString("-p") + kPassword;
  const TToolResult test = RunTool(sevenZip, {"t", pw, tmp.File("aes.zip")});
  EXPECT_EQ(test.ExitCode, 0) << test.Out.toStdString();
  // With -so the content goes to standard output and can be compared without a file in between.
  EXPECT_EQ(RunTool(sevenZip, {"x", "-so", pw, tmp.File("aes.zip"), "docs/big.txt"}).Out, big);
  EXPECT_EQ(RunTool(sevenZip, {"x", "-so", pw, tmp.File("aes.zip"), "random.bin"}).Out, random);
  // Shows that the passes above depend on the password; an archive left unencrypted would pass
  // with any.
  EXPECT_NE(RunTool(sevenZip, {"t", "-pwrong", tmp.File("aes.zip")}).ExitCode, 0);
}

// Every archive holds a.txt and sub/b.bin, so one loop can check them all: extract each file,
// compare it with its original, and then with the wrong original.
TEST(ZipWorkersInterop, ArchivesOfPythonAnd7ZipExtractAndCompareThroughTheWorkers)
{
  TN_REQUIRE_TOOL("cmp");
  TTempDir tmp;
  const QString a = tmp.Write("in/a.txt", SampleData(200000));
  const QString b = tmp.Write("in/sub/b.bin", RandomData(70000));
  // Written to a pipe, Python's zipfile puts the sizes in data descriptors.
  const TToolResult py = RunPython(R"(
import zipfile, sys
with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1], 'a.txt')
    z.write(sys.argv[2], 'sub/b.bin', zipfile.ZIP_STORED)
)",
                                   {a, b});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  QStringList archives{tmp.Write("streamed.zip", py.Out)};
  const QString sevenZip = FindSevenZip();
  if (!sevenZip.isEmpty()) {
    for (const char* method : {"Deflate", "Copy"}) {
      archives << tmp.File(QString("7z-%1.zip").arg(method));
      // 7-Zip resolves the wildcard itself and stores names relative to in/, which gives the same
      // names as the Python archive.
      const TToolResult r = RunTool(sevenZip, {"a", "-tzip", QString("-p") + kPassword, "-mem=AES128",
                                               QString("-mm=") + method, archives.last(), tmp.File("in") + "/*"});
      ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString();
    }
  }
  for (const QString& path : archives) {
    TTestZipReader reader(path, path.contains("7z-") ? kPassword : "");
    int files = 0;
    for (int i = 0; i < reader.Count(); ++i) {
      const TPkHeader& h = *reader.Entry(i).Header;
      // 7-Zip also stores the folder sub as an entry of its own; it has no content to compare.
      if (h.IsDir())
        continue;
      ++files;
      const QString ref = tmp.File("in/" + h.SafeName());
      const QString dest = tmp.File("out/" + QFileInfo(path).baseName() + "/" + h.SafeName());
      QDir().mkpath(QFileInfo(dest).path());
      EXPECT_EQ(reader.ExtractToFile(i, dest), 0) << path.toStdString() << " " << h.SafeName().toStdString();
      EXPECT_TRUE(SameBytes(ref, dest)) << path.toStdString() << " " << h.SafeName().toStdString();
      EXPECT_EQ(reader.CompareToFile(i, ref), 0);
      // The other file has 70,000 bytes against 200,000, so the sizes alone settle it and
      // SizeMismatch is due, not a difference in content.
      EXPECT_EQ(reader.CompareToFile(i, h.SafeName() == "a.txt" ? b : a), R::OpZip | R::ClassError | R::SizeMismatch);
    }
    // Keeps an archive with no entries, or only folders, from passing unchecked.
    EXPECT_EQ(files, 2) << path.toStdString();
  }
}

// Feeds every case to gzip and to the worker. Where gzip accepts, the worker has to give gzip's
// output; where it fails or warns, the worker has to refuse, say why and leave no file.
TEST(UnpackInterop, GzipFilesOfSeveralMembersAndDamagedOnesGetTheVerdictOfGzip)
{
  TN_REQUIRE_TOOL("gzip");
  TTempDir tmp;
  const QByteArray a = SampleData(200000), b = QByteArray("a second, different member\n").repeated(3000);
  auto gz = [&](const QByteArray& data) {
    const TToolResult r = RunTool("gzip", {"-c", "-n"}, data);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has one to
    // return.
    EXPECT_EQ(r.ExitCode, 0);
    return r.Out;
  };
  const QByteArray ga = gz(a), gb = gz(b), gEmpty = gz({});
  QByteArray badCrc = gb;
  // A gzip trailer is four bytes of CRC followed by four of length, so the sixth byte from the end
  // is the third of the CRC. The length stays right and only the checksum can give the damage
  // away.
  badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 0x40);
  // A null Damage marks input that has to be accepted. Of the cut ones, chopped(3) leaves five of
  // the eight trailer bytes, and left(6) ends inside the ten-byte fixed header.
  struct TCase {
    const char* What;
    QByteArray File;
    const char* Damage;  // a part of our text, where we refuse
  } cases[] = {
      {"one member", ga, nullptr},
      {"two equal members", ga + ga, nullptr},
      {"two different members", ga + gb, nullptr},
      {"an empty member between", ga + gEmpty + gb, nullptr},
      {"zeros padding the last member", ga + gb + QByteArray(700, '\0'), nullptr},
      {"zeros padding the only member", ga + QByteArray(512, '\0'), nullptr},
      {"the second member's CRC damaged", ga + badCrc, "trailer"},
      {"cut inside the second member", ga + gb.left(gb.size() / 2), "ends before its last block"},
      {"cut inside the first trailer", ga.chopped(3), ""},
      {"cut inside the header", ga.left(6), "cut short"},
      {"bytes behind the last member", ga + "trailing bytes", "neither a gzip member"},
      {"zeros, then bytes", ga + QByteArray(10, '\0') + "x", "neither a gzip member"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const QString file = tmp.Write("case.gz", c.File);
    const TToolResult tool = RunTool("gzip", {"-dc"}, c.File);
    const QString dest = tmp.File("out.bin");
    // Every case uses this name. An output left by an earlier case would spoil the check that a
    // refused file leaves nothing, and overwriting is not switched on here.
    QFile::remove(dest);
    TGUnZipThread w(file, dest, nullptr, 65536);
    w.Start();
    const int code = w.WaitForResult();
    if (!c.Damage) {
      ASSERT_EQ(tool.ExitCode, 0) << tool.Err.toStdString();
      EXPECT_EQ(code, 0) << w.SysErrorMsg().toStdString();
      EXPECT_EQ(ReadWholeFile(dest), tool.Out);
      const QString ref = tmp.Write("ref.bin", tool.Out);
      TCompareThread cmp(file, ref, nullptr, true, false, 65536);
      cmp.Start();
      EXPECT_EQ(cmp.WaitForResult(), 0) << cmp.SysErrorMsg().toStdString();
      // Another file of the same size is a difference, not damage.
      QByteArray other = tool.Out;
      // One flipped bit in the middle keeps the size equal, so the comparison has to get as far as
      // the content.
      other[other.size() / 2] = char(other[other.size() / 2] ^ 1);
      tmp.Write("ref.bin", other);
      TCompareThread differ(file, ref, nullptr, true, false, 65536);
      differ.Start();
      EXPECT_EQ(differ.WaitForResult(), R::OpGunzip | R::ClassError | R::DifferentContent);
    } else {
      // gzip fails (1) or warns (2); a backup copy in that state is refused.
      EXPECT_NE(tool.ExitCode, 0);
      EXPECT_NE(code, 0);
      EXPECT_TRUE(w.SysErrorMsg().contains(c.Damage)) << w.SysErrorMsg().toStdString();
      EXPECT_FALSE(QFile::exists(dest));
    }
  }
}

// Damages one field of a sound archive at a time, asks unzip and Python, then runs the restoring
// and the comparing worker, which have to agree on the same result number.
TEST(UnpackInterop, SingleEntryZipCopyWithADamagedDirectoryIsRefusedLikeUnzipAndPythonDo)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const QByteArray data = SampleData(100000);
  const QByteArray good = PackZip(data, "doc.txt", 0x5A210000, true);
  const qsizetype central = good.indexOf("PK\x01\x02");
  const qsizetype end = good.indexOf("PK\x05\x06");
  auto put16 = [](QByteArray& d, qsizetype at, quint16 v) { qToLittleEndian(v, d.data() + at); };
  auto put32 = [](QByteArray& d, qsizetype at, quint32 v) { qToLittleEndian(v, d.data() + at); };
  // Damage changes a copy in place and Number is the expected result number, 0 for sound. Offsets
  // count from the signature: in the end record 8 and 10 are the entry counts and 16 the directory
  // offset; in the central entry 16 is the CRC and 46 the first byte of the name.
  struct TCase {
    const char* What;
    std::function<void(QByteArray&)> Damage;
    int Number;
  } cases[] = {
      {"sound", [](QByteArray&) {}, 0},
      {"end record signature", [&](QByteArray& d) { d[end + 1] = 'X'; }, R::IllegalZipSignature},
      {"end record counts two", [&](QByteArray& d) { put16(d, end + 8, 2); put16(d, end + 10, 2); }, R::InvalidZipFormat},
      {"directory offset", [&](QByteArray& d) { put32(d, end + 16, quint32(central + 1)); }, R::InvalidZipFormat},
      {"central signature", [&](QByteArray& d) { d[central + 2] = 9; }, R::IllegalZipSignature},
      {"central CRC", [&](QByteArray& d) { d[central + 16] = char(d[central + 16] ^ 1); }, R::ReadFile},
      {"central name", [&](QByteArray& d) { d[central + 46] = 'D'; }, R::ReadFile},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    QByteArray bytes = good;
    c.Damage(bytes);
    const QString copy = tmp.Write("doc.txt.zip", bytes);
    // unzip tests against the local header, Python against the central entry.
    const bool toolsRefuse = RunTool("unzip", {"-tq", copy}).ExitCode != 0 ||
                             RunPython("import sys, zipfile\nsys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
                                       {copy})
                                     .ExitCode != 0;
    // One refusal is enough, and Python is only asked where unzip has passed.
    EXPECT_EQ(toolsRefuse, c.Number != 0);
    // Written anew for each case, so the content tells afterwards whether the worker replaced the
    // file or left it.
    const QString dest = tmp.Write("out/doc.txt", "older");
    TUnZipThread w(copy, dest, nullptr, 65536);
    w.SetOverwrite(true);
    w.Start();
    const int expected = c.Number ? (R::ClassError | c.Number) : 0;
    EXPECT_EQ(w.WaitForResult(), expected ? (R::OpGunzip | expected) : 0) << w.SysErrorMsg().toStdString();
    EXPECT_EQ(ReadWholeFile(dest), c.Number ? QByteArray("older") : data);
    const QString ref = tmp.Write("ref.txt", data);
    TCompareThread cmp(copy, ref, nullptr, false, true, 65536);
    cmp.Start();
    // The reference has the right content, so a refusal here comes from the archive's structure
    // alone. The number equals that of the restore; only the operation is OpZip.
    EXPECT_EQ(cmp.WaitForResult(), expected ? (R::OpZip | expected) : 0) << cmp.SysErrorMsg().toStdString();
  }
}
