/*
 * Checks the helpers that carry a folder's time and attributes over to its restored counterpart
 * and that look for entries by the end of their name. Expected times are read back with stat, not
 * with the helpers being tested. Every test builds its entries in a temporary folder of its own,
 * so no test depends on another. The extension search is driven by a table with one entry per
 * case.
 */
#include "programs/common/FileHelpers.h"

#include "foundation/FileUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives whole seconds since 1970, or -1 when stat fails, so a missing folder does not pass for one
// with the expected time.
qint64 WriteSeconds(const QString& path)
{
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

}  // namespace

TEST(FolderTimes, AFolderTakesTheWriteTimeAsUtc)
{
  TTempDir dir;
  QDir().mkpath(dir.File("restored"));
  const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
  EXPECT_EQ(SetFileWriteTime(dir.File("restored"), DateTimeFromQt(when)), 0);
  EXPECT_EQ(WriteSeconds(dir.File("restored")), when.toSecsSinceEpoch());
  EXPECT_EQ(SetFileWriteTime(dir.File("missing"), DateTimeFromQt(when)), SysErr::FileNotFound);
}

TEST(FolderTimes, ARestoredFolderTakesTimeAndAttributesOfTheBackupFolder)
{
  TTempDir dir;
  QDir().mkpath(dir.File("backup/docs"));
  QDir().mkpath(dir.File("target/docs"));
  const QDateTime backupTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
  ASSERT_EQ(SetFileWriteTime(dir.File("backup/docs"), DateTimeFromQt(backupTime)), 0);
  ASSERT_EQ(FileSetAttr(dir.File("backup/docs"), faDirectory | faReadOnly, false), 0);
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.File("backup/docs"), faAnyFile, rec), 0);
  // rec is still needed after the search is closed: it carries the backup folder's time and
  // attributes into the calls below.
  FindClose(rec);

  EXPECT_EQ(SetFileTimeAndAttr(dir.File("target/docs"), rec), 0);
  EXPECT_EQ(WriteSeconds(dir.File("target/docs")), WriteSeconds(dir.File("backup/docs")));
  EXPECT_TRUE(FileGetAttr(dir.File("target/docs"), false) & faReadOnly);
  EXPECT_EQ(SetFileTimeAndAttr(dir.File("target/missing"), rec), SysErr::FileNotFound)
      << "a time that cannot be set gives the positive error";
  // Both folders are read-only by now; the owner's write permission is given back before dir goes
  // out of scope.
  for (const char* d : {"backup/docs", "target/docs"})
    QFile::setPermissions(dir.File(d), QFile::permissions(dir.File(d)) | QFile::WriteOwner);
}

struct TExtCase {
  const char* Entry;  // "name" a file, "name/" a folder
  const char* Ext;
  bool Found;
};

// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the
// namespace of TExtCase.
void PrintTo(const TExtCase& c, std::ostream* os)
{
  *os << c.Entry << " " << c.Ext;
}


class FilesWithExt : public ::testing::TestWithParam<TExtCase> {};

TEST_P(FilesWithExt, LooksAtTheEndOfEveryEntry)
{
  const TExtCase& c = GetParam();
  TTempDir dir;
  const QString entry = QString::fromUtf8(c.Entry);
  if (entry.endsWith('/'))
    QDir().mkpath(dir.File("backup/" + entry));
  else
    dir.Write("backup/" + entry, "x");
  EXPECT_EQ(HasFilesWithExt(dir.File("backup"), c.Ext), c.Found) << c.Entry << " " << c.Ext;
}

// The end of the name is compared as plain text and without regard to case, so gz matches without
// its dot. doc.txt.gze ends in gze and is not found by .gz, although it contains it. A folder's
// name counts like a file's.
INSTANTIATE_TEST_SUITE_P(Table, FilesWithExt,
                         ::testing::Values(TExtCase{"doc.txt.gz", ".gz", true},
                                           TExtCase{"doc.txt.gze", ".gz", false},
                                           TExtCase{"doc.txt.gze", ".gze", true},
                                           TExtCase{"doc.txt.gz", "gz", true},
                                           TExtCase{"doc.TXT.GZ", ".gz", true},
                                           TExtCase{".hidden.enc", ".enc", true},
                                           TExtCase{"folder.gz/", ".gz", true},
                                           TExtCase{"doc.txt", ".gz", false}));

TEST(FilesWithExtInAMissingFolder, FindsNothing)
{
  TTempDir dir;
  EXPECT_FALSE(HasFilesWithExt(dir.File("missing"), ".gz"));
}
