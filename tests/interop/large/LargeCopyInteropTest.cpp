// Zip copies beyond 4 GiB against unzip, 7-Zip and Python's zipfile. Each
// test reads some 4.3 GB through the tools: tens of seconds.

#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "transfer/ExtFileTools.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 BigSize = 4300000000;

QString SevenZip()
{
  for (const char* name : {"7zz", "7z"})
    if (!FindTool(name).isEmpty())
      return FindTool(name);
  return {};
}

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
  const QString sevenZip = SevenZip();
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
