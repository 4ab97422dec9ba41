// Zip archives of the archive writer against Info-ZIP's unzip and zipinfo,
// Python's zipfile, 7-Zip and bsdtar; and archives of those tools (and of
// Info-ZIP's zip) restored by the archive reader.

#include "tests/interop/ZipToolChecks.h"
#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kPw = "PW-interop";

// Writes the sample tree below src into zipPath with our writer.
void WriteOurs(const TTempDir& tmp, const QString& zipPath, qint64 maxSize, const QString& password, int keyMode,
               bool compress, bool encryptNames = false)
{
  TZipWrite zip(zipPath, tmp.File("src"), maxSize, PasswordBytes(password), keyMode, 0);
  zip.SetEncryptNames(encryptNames);
  AddTreeTo(zip, tmp.File("src"), compress);
  zip.WriteDirectory();
  zip.Verify();
}

}  // namespace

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
    EXPECT_TRUE(info.Out.contains(compress ? "compression method:                             deflated"
                                           : "compression method:                             none (stored)"));
    EXPECT_TRUE(info.Out.contains("file system or operating system of origin:      MS-DOS"));
    const QString dest = tmp.File(compress ? "py-deflated" : "py-stored");
    ExpectPythonTestsAndExtracts(zip, dest);
    ExpectSameTree(tmp.File("src"), dest);
    ExpectSevenZipTestPasses(zip);
  }
}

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
    QDir().mkpath(dest);
    // Names without the UTF-8 flag are code page 437: the tools are told so.
    const TToolResult x =
        RunTool("bsdtar", {"-x", "--options", "zip:hdrcharset=CP437", "--passphrase", kPw, "-f", zip, "-C", dest});
    EXPECT_EQ(x.ExitCode, 0) << x.Err.toStdString();
    ExpectSameTree(tmp.File("src"), dest);
    const QString dest7 = tmp.File(QString("7z%1").arg(keyMode));
    const TToolResult x7 = RunTool(SevenZipTool(), {"x", "-p" + kPw, "-o" + dest7, zip});
    EXPECT_EQ(x7.ExitCode, 0) << x7.Out.toStdString();
    // 7-Zip here writes names without the UTF-8 flag as raw bytes: the
    // files are compared by the names it keeps.
    for (const char* name : {"bin/random.bin", "docs/text.log", "empty.txt", "nineteen.txt", "twenty.txt",
                             "\xe6\x97\xa5\xe6\x9c\xac/\xc3\xa1.txt"})
      EXPECT_EQ(ReadWholeFile(dest7 + "/" + QString::fromUtf8(name)), ReadWholeFile(tmp.File("src/") + QString::fromUtf8(name)))
          << name;
  }
}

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
  EXPECT_EQ(SevenZipNames(zip, kPw), QStringList({"00000001", "00000002", "00000003"}));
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
    for (int i = 0; i < 9; ++i)
      tmp.Write(QString("src/part-%1.bin").arg(i), RandomBytes(50000, quint32(i)));
    tmp.Write("src/text/notes.txt", QByteArray("notes\n").repeated(9000));
    const QString zip = tmp.File("split.zip");
    WriteOurs(tmp, zip, 65536, {}, 0, compress);
    ASSERT_GE(GetZipSegmentCount(zip), 3);
    const QString joined = tmp.File("joined.zip");
    const TToolResult join = RunTool("zip", {"-s", "0", zip, "--out", joined});
    ASSERT_EQ(join.ExitCode, 0) << join.Out.toStdString() << join.Err.toStdString();
    ExpectUnzipTestPasses(joined);
    ExpectSevenZipTestPasses(zip);
    ExpectPythonTestsAndExtracts(joined, tmp.File("x"));
    ExpectSameTree(tmp.File("src"), tmp.File("x"));
  }
  // Stored and encrypted entries over many segments, for 7-Zip.
  TTempDir tmp;
  MakeSampleTree(tmp, "src");
  WriteOurs(tmp, tmp.File("stored.zip"), 65536, {}, 0, false);
  ExpectSevenZipTestPasses(tmp.File("stored.zip"));
  WriteOurs(tmp, tmp.File("aes.zip"), 100000, kPw, 3, true, true);
  ExpectSevenZipTestPasses(tmp.File("aes.zip"), kPw);
}

TEST(ZipArchiveInterop, ArchivesOfZipAnd7ZipAndBsdtarRestoreIdentically)
{
  TN_REQUIRE_TOOL("zip");
  TN_REQUIRE_TOOL("bsdtar");
  TTempDir tmp;
  MakeSampleTree(tmp, "src");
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
  const QString zips[] = {tmp.File("zip.zip"), tmp.File("zip-split.zip"), tmp.File("7z-aes.zip"),
                          tmp.File("bsdtar-aes.zip")};
  for (size_t i = 0; i < std::size(makers); ++i) {
    const TMaker& m = makers[i];
    SCOPED_TRACE(m.What);
    if (m.Program.isEmpty())
      continue;  // 7-Zip missing
    QProcess p;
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
    EXPECT_EQ(RestoreAll(reader, dest), QStringList());
    ExpectSameTree(src, dest);
    // Each entry compares equal with its original, too.
    for (int e = 0; e < reader.Count(); ++e)
      if (!reader.Entry(e).Header->IsDir())
        reader.CompareToFile(e, JoinPath(src, reader.Filename(e)));
  }
}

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
  const QString dest = tmp.File("a/b/dest");
  QDir().mkpath(dest);
  TZipRead reader(zip, {}, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Count(), 4);
  const QStringList refused = RestoreAll(reader, dest);
  EXPECT_EQ(refused.size(), 3);
  for (const QString& line : refused)
    EXPECT_TRUE(line.contains("Unsafe name")) << line.toStdString();
  EXPECT_EQ(TreeListing(tmp.Path()),
            QStringList({"a/", "a/b/", "a/b/dest/", "a/b/dest/good.txt", "evil.zip"}));
  EXPECT_FALSE(QFile::exists("/abs"));
}

TEST(ZipArchiveInterop, SeventyThousandEmptyEntriesGetZip64RecordsThatToolsRead)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const QString zip = tmp.File("many.zip");
  {
    TZipWrite w(zip, tmp.Path(), {}, 0, 0);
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
