// Archives beyond the 32-bit limits against unzip, 7-Zip and Python's
// zipfile: an entry of exactly 0xFFFFFFFF bytes (its sizes stay in their
// 32-bit fields, as other writers keep them and unzip wants them) with an
// entry behind it at an offset beyond 4 GiB (in a zip64 field), and a
// stored 5 GB file. The sources are sparse
// files, the archives hold their zeros for real: each test moves 4-5 GB
// through the writer, its verification and the tools.

#include "tests/interop/ZipToolChecks.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString SparseFile(const TTempDir& tmp, const QString& name, qint64 size)
{
  const QString path = tmp.File(name);
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_TRUE(f.resize(size));
  return path;
}

void ExpectToolsAccept(const QString& zip)
{
  ExpectUnzipTestPasses(zip);
  ExpectSevenZipTestPasses(zip);
}

}  // namespace

TEST(ZipArchiveLargeInterop, AnEntryOfExactlyAllOnesBytesAndOneBeyond4GiBGetZip64FieldsThatToolsRead)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const qint64 allOnes = 0xFFFFFFFFll;
  SparseFile(tmp, "src/all-ones.bin", allOnes);
  tmp.Write("src/after.txt", "behind the 4 GiB mark\n");
  const QString zip = tmp.File("big.zip");
  {
    TZipWrite w(zip, tmp.File("src"), {}, 0, 0);
    w.AddFile(tmp.File("src/all-ones.bin"), false);
    w.AddFile(tmp.File("src/after.txt"), false);
    w.WriteDirectory();
    w.Verify();
    EXPECT_GT(w.Entry(1).Header->Offset, 0xFFFFFFFFll);
  }
  ExpectToolsAccept(zip);
  const TToolResult py = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    a, b = z.infolist()
    print(a.file_size, a.compress_size, b.header_offset > 0xFFFFFFFF, z.read('after.txt').decode().strip())
)",
                                   {zip});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  EXPECT_EQ(py.Out.trimmed(), "4294967295 4294967295 True behind the 4 GiB mark");
  TZipRead reader(zip, {}, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Entry(0).Header->USize, allOnes);
  reader.ExtractToFile(1, tmp.File("after.txt"), false);
  EXPECT_EQ(tmp.Read("after.txt"), "behind the 4 GiB mark\n");
}

TEST(ZipArchiveLargeInterop, AStoredFiveGigabyteFilePassesUnzipAnd7Zip)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const qint64 size = 5000000000ll;
  SparseFile(tmp, "src/five-gb.img", size);
  tmp.Write("src/small.txt", "small\n");
  const QString zip = tmp.File("five.zip");
  {
    TZipWrite w(zip, tmp.File("src"), {}, 0, 0);
    w.AddFile(tmp.File("src/small.txt"), true);
    w.AddFile(tmp.File("src/five-gb.img"), false);
    w.WriteDirectory();
  }
  ExpectToolsAccept(zip);
  TZipRead reader(zip, {}, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Entry(1).Header->USize, size);
  EXPECT_EQ(reader.Entry(1).Header->CSize, size);
}
