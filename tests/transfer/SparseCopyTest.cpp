// A plain copy keeps the holes of a sparse source: the copy allocates what
// the source does (du) and reads back the same bytes (cmp), whatever the
// block size and wherever data and holes begin and end.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/CopyThreads.h"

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

}  // namespace

TEST_P(SparseCopy, CopyHasTheSourcesHolesAndBytes)
{
  const TSparseCase& c = GetParam();
  TTempDir tmp;
  const QString src = tmp.File("sparse.img");
  ASSERT_EQ(RunTool("truncate", {"-s", QString::number(c.Size), src}).ExitCode, 0);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    for (qint64 at : c.DataAt) {
      f.seek(at);
      f.write(QByteArray(100, char('a' + at % 26)));
    }
  }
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
