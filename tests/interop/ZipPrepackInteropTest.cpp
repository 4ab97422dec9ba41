// Archives whose small files were deflated ahead on several threads: the
// same bytes as the writer makes alone, and read by 7-Zip and Python. A
// file that changed after it was announced is packed by the writer itself.

#include "tests/interop/ZipToolChecks.h"
#include "tests/support/TestStreams.h"
#include "transfer/ZipPrepack.h"
#include "transfer/ZipWrite.h"

#include <QDateTime>

namespace {

void MakeTree(const TTempDir& tmp)
{
  MakeSampleTree(tmp, "src");
  for (int i = 0; i < 60; ++i)
    tmp.Write(QString("src/many/f%1.txt").arg(i), SampleData(500 + 997 * i, unsigned(i)));
  tmp.Write("src/many/large.bin", SampleData(3 << 20, 99));  // beyond what is deflated ahead
}

// The archive of the tree; with threads above 0 through a prepacker.
QByteArray Archive(const TTempDir& tmp, const QString& name, int threads, qint64 maxBytes = 64 << 20)
{
  const QString path = tmp.File(name);
  const QString root = tmp.File("src");
  std::unique_ptr<TZipPrepacker> ahead;
  {
    TZipWrite zip(path, root, {}, 0, 0);
    if (threads > 0) {
      ahead = std::make_unique<TZipPrepacker>(TZCompressionLevel::zcDefault, threads, maxBytes);
      for (const QString& item : TreeListing(root))
        if (!item.endsWith('/'))
          ahead->Announce(root + "/" + item, QFileInfo(root + "/" + item).size());
      zip.SetPrepacker(ahead.get());
    }
    AddTreeTo(zip, root, true);
    zip.WriteDirectory();
    zip.Verify();
  }
  return tmp.Read(name);
}

}  // namespace

TEST(ZipPrepackInterop, DeflatedAheadGivesTheSameArchiveThatToolsRead)
{
  TTempDir tmp;
  MakeTree(tmp);
  // Equal write times make the archives comparable byte for byte.
  const QByteArray alone = Archive(tmp, "alone.zip", 0);
  for (const int threads : {1, 4, 8})
    EXPECT_EQ(Archive(tmp, QString("ahead-%1.zip").arg(threads), threads), alone) << threads << " threads";
  // Little memory: the helpers wait for the writer.
  EXPECT_EQ(Archive(tmp, "tight.zip", 4, 1), alone);
  ExpectPythonTestsAndExtracts(tmp.File("ahead-4.zip"), tmp.File("py"));
  ExpectSameTree(tmp.File("src"), tmp.File("py"));
  ExpectSevenZipTestPasses(tmp.File("ahead-4.zip"));
}

TEST(ZipPrepackInterop, FileChangedAfterItsAnnouncementIsPackedAsItIsNow)
{
  TTempDir tmp;
  const QString a = tmp.Write("src/a.txt", SampleData(5000, 1));
  const QString b = tmp.Write("src/b.txt", SampleData(7000, 2));
  TZipPrepacker ahead(TZCompressionLevel::zcDefault, 2);
  ahead.Announce(a, 5000);
  ahead.Announce(b, 7000);
  tmp.Write("src/a.txt", SampleData(6000, 3));  // changed size: read as it is now
  {
    TZipWrite zip(tmp.File("out.zip"), tmp.File("src"), {}, 0, 0);
    zip.SetPrepacker(&ahead);
    zip.AddFile(a, true);
    zip.AddFile(b, true);
    zip.WriteDirectory();
  }
  ExpectPythonTestsAndExtracts(tmp.File("out.zip"), tmp.File("py"));
  EXPECT_EQ(tmp.Read("py/a.txt"), SampleData(6000, 3));
  EXPECT_EQ(tmp.Read("py/b.txt"), SampleData(7000, 2));
}
