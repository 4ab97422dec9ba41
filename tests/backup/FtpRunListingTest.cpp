// A backup run to an FTP server lists each server folder once per visit and
// keeps that listing current as it uploads, renames and deletes, whatever
// the number of files (counted in pyftpdlib's command log).

#include "backup/RunEnums.h"
#include "tests/backup/FtpRunFixture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

class FtpRunListing : public FtpRun {
protected:
  // Three folders of 40 files each below src.
  void MakeTree()
  {
    for (const char* folder : {"one", "two", "two/three"})
      for (int i = 0; i < 40; ++i)
        Dir.Write(QStringLiteral("src/%1/f%2.txt").arg(QLatin1String(folder)).arg(i), "file " + QByteArray::number(i));
  }
  int ListingsSince(qsizetype& mark)
  {
    const QByteArray all = Server->Commands();
    const int n = int(all.mid(mark).split('\n').count("MLSD")) + int(all.mid(mark).split('\n').count("LIST -a"));
    mark = all.size();
    return n;
  }
};

TEST_F(FtpRunListing, EachFolderIsListedOncePerVisitWhateverItsFiles)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  MakeTree();
  // The fixture's own tree: the top, sub and sub/deep; with ours seven folders.
  constexpr int Folders = 7;
  qsizetype mark = 0;
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  EXPECT_LE(ListingsSince(mark), Folders + 1) << Server->Commands().toStdString();
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/two/three/f39.txt")), "file 39");

  // Nothing changed: nothing uploaded, and no more listings.
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_LE(ListingsSince(mark), Folders + 1);
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr(QStringLiteral("No files copied").toStdString()));

  // Every file of a folder replaced: renames and deletions follow the listing.
  for (int i = 0; i < 40; ++i) {
    const QString name = QStringLiteral("src/two/f%1.txt").arg(i);
    Dir.Write(name, "changed " + QByteArray::number(i));
    SetMTime(Dir.File(name), -3600);
  }
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  EXPECT_LE(ListingsSince(mark), Folders + 1);
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/two/f7.txt")), "changed 7");
  EXPECT_EQ(QDir(ServerDir() + QStringLiteral("/two")).entryList(QDir::Files | QDir::Hidden).size(), 40);
  // The listing kept by the run said the truth: a further run uploads nothing.
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr(QStringLiteral("No files copied").toStdString()));
}

}  // namespace
