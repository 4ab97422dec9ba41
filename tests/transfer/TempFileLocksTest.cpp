#include "foundation/SafeFile.h"
#include "tests/support/TempDir.h"
#include "transfer/FileStreams.h"
#include "transfer/ZipBase.h"

#include <QFileInfo>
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
  EXPECT_TRUE(IsSuiteTempFileName(QFileInfo(copy.CurrentName()).fileName()));
  EXPECT_TRUE(IsSuiteTempFileName(QFileInfo(zip->CurrentName()).fileName()));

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
