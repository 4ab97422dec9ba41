#include "foundation/DurableBatch.h"
#include "foundation/SafeFile.h"
#include "foundation/TempNames.h"
#include "tests/support/TempDir.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipBase.h"
#include "transfer/ZipRead.h"
#include "transfer/ZipWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

// The cleaner of killed runs' leftovers must never take a file that a
// writer of this process still works on, also after the writer has closed
// it for the finishing steps.
TEST(TempFileLocks, WritersKeepTheirTemporaryFilesInUseUntilCommitOrDiscard)
{
  TTempDir tmp;
  TWriteFileStream copy(tmp.File("copy.bin"), true);
  copy.Write("abc", 3);
  copy.Close();  // times and attributes are set on the closed file next
  auto zip = TZipStream::Create(tmp.File("a.zip"));
  EXPECT_TRUE(IsTempFileName(QFileInfo(copy.CurrentName()).fileName()));
  EXPECT_TRUE(IsTempFileName(QFileInfo(zip->CurrentName()).fileName()));

  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  copy.Commit();
  zip->Commit();
  EXPECT_EQ(tmp.Read("copy.bin"), "abc");
  EXPECT_TRUE(QFileInfo::exists(tmp.File("a.zip")));

  TWriteFileStream dropped(tmp.File("dropped.bin"), true);
  const QString temp = dropped.CurrentName();
  dropped.Discard();
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
}

TEST(TempFileLocks, SegmentsOfASplitArchiveStayInUseUntilTheArchiveIsInPlace)
{
  TTempDir tmp;
  QByteArray data(200000, Qt::Uninitialized);
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
  tmp.Write("src/data.bin", data);
  QDir().mkpath(tmp.File("out"));
  QStringList removed;
  {
    TZipWrite zip(tmp.File("out/s.zip"), tmp.File("src"), 65536, {}, 0, 16384);
    // Another run cleans the folder while the closed segments wait.
    zip.SetOnProgress([&](TFileAction, qint64, bool) { removed += RemoveLeftoverTempFiles(tmp.File("out")); });
    zip.AddFile(tmp.File("src/data.bin"), false);
    removed += RemoveLeftoverTempFiles(tmp.File("out"));
    zip.WriteDirectory();
    ASSERT_GT(zip.NumberOfSegments(), 1);
  }
  EXPECT_TRUE(removed.isEmpty()) << removed.join(' ').toStdString();
  TZipRead reader(tmp.File("out/s.zip"), {}, 0, 0);
  reader.ReadDirectory();
  reader.CompareToFile(0, tmp.File("src/data.bin"));
  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.File("out")).isEmpty());
}

// The batch's open descriptor is what marks a handed-over file as in use.
TEST(TempFileLocks, ACopyHandedToABatchStaysInUseUntilTheBatchPutsItInPlace)
{
  TTempDir tmp;
  TDurableBatch batch;
  TWriteFileStream writing(tmp.File("writing.bin"), true);
  writing.Write("abc", 3);
  TWriteFileStream handed(tmp.File("handed.bin"), true);
  handed.Write("xyz", 3);
  const QString temp = handed.CurrentName();
  handed.CommitTo(batch);

  EXPECT_TRUE(RemoveLeftoverTempFiles(tmp.Path()).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(temp));
  EXPECT_TRUE(batch.Finish().isEmpty());
  EXPECT_EQ(tmp.Read("handed.bin"), "xyz");
  EXPECT_FALSE(QFileInfo::exists(temp));
  writing.Commit();
  EXPECT_EQ(tmp.Read("writing.bin"), "abc");
}
