// A plain copy keeps the holes of a sparse source: the copy allocates what
// the source does (du) and reads back the same bytes (cmp), whatever the
// block size and wherever data and holes begin and end.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/CopyThreads.h"
#include "transfer/FileStreams.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TSparseCase {
  const char* Name;
  qint64 Size;
  std::vector<qint64> DataAt;  // 100 bytes of data at each offset
  int BufSize;
};

class SparseCopy : public testing::TestWithParam<TSparseCase> {};

qint64 AllocatedKiB(const QString& path)
{
  return QString::fromLocal8Bit(RunTool("du", {"-k", path}).Out).section('\t', 0, 0).toLongLong();
}

// A sparse file of size bytes with 100 bytes of data at each offset.
void MakeSparse(const QString& path, qint64 size, const std::vector<qint64>& dataAt)
{
  ASSERT_EQ(RunTool("truncate", {"-s", QString::number(size), path}).ExitCode, 0);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  for (qint64 at : dataAt) {
    f.seek(at);
    f.write(QByteArray(100, char('a' + at % 26)));
  }
}

}  // namespace

TEST_P(SparseCopy, CopyHasTheSourcesHolesAndBytes)
{
  const TSparseCase& c = GetParam();
  TTempDir tmp;
  const QString src = tmp.File("sparse.img");
  ASSERT_NO_FATAL_FAILURE(MakeSparse(src, c.Size, c.DataAt));
  const QString dst = tmp.File("copy.img");
  TCopyThread w(src, dst, c.BufSize);
  w.Start();
  ASSERT_EQ(w.WaitForResult(120000), 0) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(QFile(dst).size(), c.Size);
  EXPECT_EQ(RunTool("cmp", {src, dst}).ExitCode, 0);
  EXPECT_EQ(AllocatedKiB(dst), AllocatedKiB(src));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SparseCopy,
    testing::Values(TSparseCase{"HoleAtBothEnds", 64 << 20, {qint64(5 << 20) + 17, qint64(40 << 20) + 3}, 1 << 20},
                    TSparseCase{"DataAtBothEnds", 64 << 20, {0, (64 << 20) - 100}, 1 << 20},
                    TSparseCase{"DataAcrossBlockBorders", 32 << 20, {(1 << 20) - 50, (9 << 20) - 10}, 1 << 20},
                    TSparseCase{"SmallBlocks", 8 << 20, {4096 * 3 + 1, 5 << 20}, 4096},
                    TSparseCase{"OnlyAHole", 16 << 20, {}, 1 << 20}),
    [](const testing::TestParamInfo<TSparseCase>& info) { return std::string(info.param.Name); });

namespace {

struct TWriteCase {
  const char* Name;
  qint64 Size;
  std::vector<qint64> DataAt;  // 100 bytes of data at each offset
  qint64 Chunk;                // the size of each write
};

std::ostream& operator<<(std::ostream& os, const TWriteCase& c)
{
  return os << c.Name;
}

class SparseWrite : public testing::TestWithParam<TWriteCase> {};

}  // namespace

// What the unpacking and decrypting workers write goes through the
// destination stream: its runs of zero blocks become holes however the
// writes fall on the blocks, and the bytes read back the same.
TEST_P(SparseWrite, ZeroBlocksWrittenBecomeHoles)
{
  const TWriteCase& c = GetParam();
  TTempDir tmp;
  const QString src = tmp.File("sparse.img");
  ASSERT_NO_FATAL_FAILURE(MakeSparse(src, c.Size, c.DataAt));
  const QByteArray bytes = ReadWholeFile(src);
  ASSERT_EQ(bytes.size(), c.Size);
  const QString dst = tmp.File("written.img");
  {
    TWriteFileStream out(dst, true);
    for (qint64 at = 0; at < c.Size; at += c.Chunk)
      out.Write(bytes.constData() + at, std::min(c.Chunk, c.Size - at));
    out.Commit();
  }
  EXPECT_EQ(QFile(dst).size(), c.Size);
  EXPECT_EQ(RunTool("cmp", {src, dst}).ExitCode, 0);
  EXPECT_LE(AllocatedKiB(dst), AllocatedKiB(src) + 8) << "allocated like the sparse source";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SparseWrite,
    testing::Values(TWriteCase{"HoleAtBothEnds", 16 << 20, {qint64(5 << 20) + 17, qint64(9 << 20) + 3}, 1 << 20},
                    TWriteCase{"HoleAtTheEnd", 16 << 20, {0, 4096 * 7 - 10}, 1 << 20},
                    TWriteCase{"WritesAcrossBlocks", 16 << 20, {(1 << 20) - 50, (9 << 20) - 10}, 65537},
                    TWriteCase{"WritesSmallerThanABlock", 4 << 20, {4096 * 3 + 1, 3 << 20}, 3000},
                    TWriteCase{"OnlyZeros", 8 << 20, {}, 1 << 20}),
    [](const testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.Name); });

// Zeros written over data that a seek went back to are written.
TEST(SparseWriteOver, ZerosOverEarlierDataAreWritten)
{
  TTempDir tmp;
  const QString dst = tmp.File("over.bin");
  {
    TWriteFileStream out(dst, true);
    out.Write(QByteArray(3 * 4096, 'x').constData(), 3 * 4096);
    out.Seek(0, TSeekOrigin::soBeginning);
    out.Write(QByteArray(2 * 4096, '\0').constData(), 2 * 4096);
    out.Seek(0, TSeekOrigin::soEnd);
    out.Write(QByteArray(8192, '\0').constData(), 8192);
    out.Commit();
  }
  EXPECT_EQ(ReadWholeFile(dst), QByteArray(2 * 4096, '\0') + QByteArray(4096, 'x') + QByteArray(8192, '\0'));
}
