// Zip copies beyond 4 GiB against unzip, 7-Zip and Python's zipfile. Each
// test pushes some 4.3 GB through the tools (and the second through the
// backup worker's deflate): tens of seconds each.

#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "transfer/ExtFileTools.h"
#include "transfer/PackThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks that zip copies with more than 4 GiB of content are understood by GetZipFileInfo and by
// other tools. The first test lets TZipCopyWriter put its records around a hole, the second runs
// TFileCopyThread on a sparse source. Both then read the size back, search zipinfo's report and
// hand the file to ExpectToolsAccept. BigSize lies 5032704 above 2^32 (4300000000 - 4294967296),
// so a size cut to 32 bits would show up as 5032704.
constexpr qint64 BigSize = 4300000000;

// Feeds one block of zeros to zlib again and again, so memory stays at 16 MiB. For BigSize that is
// 256 full blocks and a last one of 5032704 bytes, which std::min cuts to the rest.
quint32 CrcOfZeros(qint64 size)
{
  quint32 crc = 0;
  const QByteArray zeros(16 << 20, '\0');
  for (qint64 done = 0; done < size; done += zeros.size())
    crc = quint32(crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()),
                        uInt(std::min<qint64>(zeros.size(), size - done))));
  return crc;
}

void ExpectToolsAccept(const QString& path)
{
  const TToolResult test = RunTool("unzip", {"-t", path}, {}, 600000);
  EXPECT_EQ(test.ExitCode, 0) << test.Out.toStdString() << test.Err.toStdString();
  // 7-Zip is optional: where it isn't found, unzip's verdict alone counts.
  const QString sevenZip = FindSevenZip();
  if (!sevenZip.isEmpty()) {
    const TToolResult t7 = RunTool(sevenZip, {"t", path}, {}, 600000);
    EXPECT_EQ(t7.ExitCode, 0) << t7.Out.toStdString();
  }
}

}  // namespace

TEST(LargeCopyInterop, StoredEntryBeyond4GiBCarriesZip64EndRecordsThatToolsRead)
{
  TN_REQUIRE_TOOL("unzip");
  // The entry's data is a hole in a sparse file; the records around it are
  // those of any stored copy of 4.3 GB, with the central directory beyond
  // 4 GiB.
  TTempDir tmp;
  const QString path = tmp.File("big.bin.zip");
  {
    const quint32 crc = CrcOfZeros(BigSize);
    TTestFileStream out(path, QIODevice::ReadWrite | QIODevice::Truncate);
    TZipCopyWriter w(out, "big.bin", BigSize, 0x5A6B3C21, 0x20, false);
    w.Begin();
    // Moves over the data instead of writing it, so the writer never sees the zeros and End must
    // be given their CRC and size. The local header takes 57 bytes (30 fixed, 7 for the name, 20
    // for the zip64 field), which puts the central directory at 4300000057.
    out.Seek(BigSize, TSeekOrigin::soCurrent);
    w.End(crc, BigSize);
  }
  TGzFileInfo info;
  ASSERT_EQ(GetZipFileInfo(path, info), 0);
  EXPECT_EQ(info.USize, BigSize);
  const TToolResult zipinfo = RunTool("zipinfo", {"-v", path});
  EXPECT_TRUE(zipinfo.Out.contains("uncompressed size:                              4300000000 bytes"))
      << zipinfo.Out.toStdString();
  EXPECT_TRUE(zipinfo.Out.contains("is 4300000057 (00000001004CCB39h)")) << zipinfo.Out.toStdString();
  const TToolResult py = RunPython(R"(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1]) as z:
    (i,) = z.infolist()
    print(i.file_size, i.compress_size, i.header_offset, z.start_dir)
)",
                                   {path});
  EXPECT_EQ(py.Out.trimmed(), "4300000000 4300000000 0 4300000057") << py.Err.toStdString();
  ExpectToolsAccept(path);
}

TEST(LargeCopyInterop, BackupWorkerZipsA4Point3GBSparseFileIntoAValidZip64Copy)
{
  TN_REQUIRE_TOOL("unzip");
  TTempDir tmp;
  const QString src = tmp.File("sparse.img");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(BigSize)) << "a sparse file of 4.3 GB";
  }
  QDir().mkpath(tmp.File("out"));
  const QString dst = tmp.File("out/sparse.img.zip");
  using O = TCopyOption;
  TFileCopyThread w(src, dst, nullptr, {O::coZipCompress, O::coCompress, O::coVerify, O::coTimeStamp}, 1 << 20);
  w.Start();
  ASSERT_EQ(w.WaitForResult(), 0) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(w.UncompressedTotal(), BigSize);
  // Deflate shrinks zeros about a thousandfold, to some 4 MB here, so 10 MiB leaves room but fails
  // for a stored copy.
  EXPECT_LT(QFileInfo(dst).size(), 10 << 20);
  TGzFileInfo info;
  ASSERT_EQ(GetZipFileInfo(dst, info), 0);
  EXPECT_EQ(info.USize, BigSize);
  const TToolResult zipinfo = RunTool("zipinfo", {"-v", dst});
  EXPECT_TRUE(zipinfo.Out.contains("uncompressed size:                              4300000000 bytes"))
      << zipinfo.Out.toStdString();
  EXPECT_TRUE(zipinfo.Out.contains("minimum software version required to extract:   4.5"));
  ExpectToolsAccept(dst);
}
