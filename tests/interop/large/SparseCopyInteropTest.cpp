// A sparse 4 GiB file copied by the copy worker keeps its holes: du shows
// the blocks of the source, and cmp reads the same 4 GiB from both.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/CopyThreads.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(SparseCopyInterop, FourGibibyteSparseFileCopiesWithItsHoles)
{
  TTempDir tmp;
  const QString src = tmp.File("disk.img");
  constexpr qint64 size = qint64(4) << 30;
  ASSERT_EQ(RunTool("truncate", {"-s", QString::number(size), src}).ExitCode, 0);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    for (qint64 at : {qint64(0), qint64(1) << 30, (qint64(3) << 30) + 12345, size - 4096}) {
      f.seek(at);
      f.write(QByteArray(4096, char('k' + at % 7)));
    }
  }
  const QString dst = tmp.File("copy.img");
  TCopyThread w(src, dst, 1 << 20);
  w.Start();
  ASSERT_EQ(w.WaitForResult(600000), 0) << w.SysErrorMsg().toStdString();
  const auto du = [](const QString& path) { return RunTool("du", {"-B1", path}).Out.split('\t').value(0); };
  EXPECT_EQ(du(dst), du(src));
  EXPECT_EQ(RunTool("cmp", {src, dst}, {}, 600000).ExitCode, 0);
}
