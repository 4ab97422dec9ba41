// A gzip file of another tool beyond 4 GiB, which holds its size only
// modulo 2^32, against the comparing worker: some 4.3 GB through pigz and
// inflate, tens of seconds.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/UnpackThreads.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(LargeUnpackInterop, ForeignGzipBeyond4GiBComparesEqualToItsSource)
{
  TN_REQUIRE_TOOL("pigz");
  TTempDir tmp;
  const QString src = tmp.File("zeros.bin");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4300000000));
  }
  const TToolResult packed = RunTool("pigz", {"-1", "-c", src}, {}, 600000);
  ASSERT_EQ(packed.ExitCode, 0) << packed.Err.toStdString();
  const QString gz = tmp.Write("zeros.bin.gz", packed.Out);
  TCompareThread w(gz, src, nullptr, true, false, 1 << 20);
  w.Start();
  EXPECT_EQ(w.WaitForResult(), 0) << w.SysErrorMsg().toStdString();
}
