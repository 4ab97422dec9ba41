// Packed copies of files larger than one deflate block, compressed on
// several threads, against gzip, 7-Zip and Python: valid, byte-identical on
// extraction, and the same bytes on every run.

#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"

#include <gtest/gtest.h>

namespace {

using O = TCopyOption;
const TCopyOptions kGzip{O::coCompress, O::coVerify, O::coTimeStamp, O::coAttributes};
const TCopyOptions kZipDeflated{O::coZipCompress, O::coCompress, O::coVerify, O::coTimeStamp, O::coAttributes};

// Text and random data across several blocks, with a tail.
QByteArray Input()
{
  return SampleData(3 << 20, 21) + RandomData(1 << 20, 22) + SampleData((2 << 20) + 4321, 23);
}

}  // namespace

TEST(ParallelDeflateInterop, LargeGzAndZipCopiesPassTheToolsAndRepeatByteForByte)
{
  TN_REQUIRE_TOOL("gzip");
  const QByteArray input = Input();
  for (const auto& [options, ext] : {std::pair{kGzip, QString(".gz")}, std::pair{kZipDeflated, QString(".zip")}}) {
    TTempDir tmp, again;
    const QString packed = PackByWorker(tmp, "data.bin", input, options, nullptr, ext);
    EXPECT_EQ(PackByWorker(again, "data.bin", input, options, nullptr, ext), again.File("out/data.bin" + ext));
    EXPECT_EQ(tmp.Read("out/data.bin" + ext), again.Read("out/data.bin" + ext)) << ext.toStdString();

    const TToolResult py = RunPython(R"(
import gzip, sys, zipfile
p = sys.argv[1]
if p.endswith('.gz'):
    data = gzip.open(p).read()
else:
    with zipfile.ZipFile(p) as z:
        assert z.testzip() is None
        data = z.read('data.bin')
sys.stdout.buffer.write(data)
)",
                                     {packed});
    EXPECT_EQ(py.ExitCode, 0) << py.Err.toStdString();
    EXPECT_TRUE(py.Out == input) << ext.toStdString() << ": Python read " << py.Out.size() << " bytes";
    if (ext == ".gz") {
      EXPECT_EQ(RunTool("gzip", {"-t", packed}).ExitCode, 0);
      EXPECT_TRUE(RunTool("gzip", {"-dc", packed}).Out == input);
    }
    const QString sevenZip = FindSevenZip();
    if (!sevenZip.isEmpty()) {
      const TToolResult t = RunTool(sevenZip, {"t", packed});
      EXPECT_EQ(t.ExitCode, 0) << t.Out.toStdString();
    }
  }
}
