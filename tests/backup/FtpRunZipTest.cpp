// Backup runs in the zip layouts to an FTP server (pyftpdlib): every layout's
// archives, also split and AES-encrypted, arrive whole (checked by unzip,
// Python's zipfile and 7-Zip) and hold the source's files; a later run keeps
// the archive it replaces as an old version on the server; a server that
// dies in an archive's upload leaves no archive under its name, or the older
// one whole.

#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "tests/backup/FtpRunFixture.h"
#include "tests/interop/ZipToolChecks.h"

#include "backup/BackupStart.h"
#include "backup/ZipRun.h"
#include "foundation/TempNames.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/ExtFileTools.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

const QString ZipPattern = QStringLiteral("backup-%date%");

// The archives below dir (relative paths), outside version folders.
QStringList ServerZips(const QString& dir)
{
  QStringList zips;
  for (QDirIterator it(dir, {"*.zip"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString rel = it.next().mid(dir.size() + 1);
    if (!rel.contains(QStringLiteral("$Old")))
      zips << rel;
  }
  zips.sort();
  return zips;
}

// SHA-256 over an archive's segments and last part, in order.
QByteArray Digest(const QString& zip)
{
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& file : ZipArchiveFiles(zip))
    hash.addData(ReadWholeFile(file));
  return hash.result();
}

QStringList TempNamesBelow(const QString& dir)
{
  QStringList names;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    if (IsTempFileName(QFileInfo(it.next()).fileName()))
      names << it.filePath();
  return names;
}

struct TZipCase {
  const char* Name;
  int DestMode;
  qint64 MaxZipSize;
  bool Aes;
};
void PrintTo(const TZipCase& c, std::ostream* os)
{
  *os << c.Name;
}

class FtpZipFixture : public FtpRun {
protected:
  void StartZipServer(const QString& options = {})
  {
    StartServer(TFtpServerKind::PyPlain, 0, options);
    if (IsSkipped())
      return;
    if (SevenZipTool().isEmpty())
      GTEST_SKIP() << "7-Zip is not installed";
    Run.Task.Compress = true;
    Run.Task.ZipName = ZipPattern;
  }

  // Every archive on the server checked and unpacked into out, each into
  // the folder it lies in: the folder that then holds "a.txt" is the source's.
  QString UnpackServerArchives(const QString& out, const QString& password)
  {
    const QStringList zips = ServerZips(ServerDir());
    EXPECT_FALSE(zips.isEmpty());
    for (const QString& rel : zips) {
      const QString zip = ServerDir() + u'/' + rel;
      const QString dest = JoinPath(out, QFileInfo(rel).path());
      if (password.isEmpty() && GetZipSegmentCount(zip) == 0) {
        ExpectUnzipTestPasses(zip);
        ExpectPythonTestsAndExtracts(zip, dest);
      } else {
        ExpectSevenZipTestPasses(zip, password);
        QDir().mkpath(dest);
        const TToolResult r = RunTool(SevenZipTool(), {"x", "-y", "-o" + dest, zip, SevenZipPassword(password)});
        EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
      }
    }
    for (QDirIterator it(out, {"a.txt"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      return QFileInfo(it.next()).path();
    return {};
  }

  static QString SevenZipPassword(const QString& password)
  {
    return "-p" + (password.isEmpty() ? QStringLiteral("x") : password);
  }
};

class FtpRunZip : public FtpZipFixture, public testing::WithParamInterface<TZipCase> {};

TEST_P(FtpRunZip, ArchivesOnTheServerHoldTheSourceFiles)
{
  StartZipServer();
  if (IsSkipped())
    return;
  const TZipCase& c = GetParam();
  Run.Task.DestMode = c.DestMode;
  Run.Task.MaxZipSize = c.MaxZipSize;
  if (c.Aes) {
    SetForm(TForm::Enc);
    Run.Task.Compress = true;
  }
  if (c.Aes || c.MaxZipSize > 0)  // 7-Zip unpacks names of code page 437 as raw bytes
    QFile::remove(Dir.File(QStringLiteral("src/Mixed Case ä.txt")));
  // What a killed upload left beside the run's archive goes (layouts 6 and
  // 7 sweep the folders they visit, as the separate-file layouts do).
  if (c.DestMode <= DestModes::ZipPerRootDir) {
    ASSERT_TRUE(QDir().mkpath(ServerDir()));
    Dir.Write(QStringLiteral("part"), "partial");
    ASSERT_TRUE(QFile::copy(Dir.File(QStringLiteral("part")),
                            ServerDir() + u'/' + FtpTempName(MakeZipName(ZipPattern, {}, 0))));
  }
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("was copied to FTP server"));
  if (c.MaxZipSize > 0) EXPECT_THAT(Run.LogText.toStdString(), HasSubstr(" segments)"));
  // Layouts 6 and 7 put one archive into each folder with files.
  const int archives = c.DestMode >= DestModes::ZipPerDriveAndSubDir ? 3 : 1;
  EXPECT_EQ(ServerZips(ServerDir()).size(), archives) << ServerZips(ServerDir()).join(u' ').toStdString();
  const QString top = UnpackServerArchives(Dir.File(QStringLiteral("out")), c.Aes ? Pwd : QString());
  ASSERT_FALSE(top.isEmpty());
  EXPECT_TRUE(Tree(top) == Tree(Dir.File(QStringLiteral("src")))) << Tree(top).keys().join(u' ').toStdString();
  EXPECT_TRUE(TempNamesBelow(ServerDir()).isEmpty()) << TempNamesBelow(ServerDir()).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, FtpRunZip,
                         testing::Values(TZipCase{"OneZip", DestModes::OneZip, 0, false},
                                         TZipCase{"ZipPerRootDir", DestModes::ZipPerRootDir, 0, false},
                                         TZipCase{"ZipPerDriveAndSubDir", DestModes::ZipPerDriveAndSubDir, 0, false},
                                         TZipCase{"ZipPerSubDir", DestModes::ZipPerSubDir, 0, false},
                                         TZipCase{"OneZipSplit", DestModes::OneZip, 100 * 1024, false},
                                         TZipCase{"ZipPerSubDirSplit", DestModes::ZipPerSubDir, 100 * 1024, false},
                                         TZipCase{"OneZipAes", DestModes::OneZip, 0, true},
                                         TZipCase{"ZipPerSubDirAes", DestModes::ZipPerSubDir, 0, true}),
                         [](const testing::TestParamInfo<TZipCase>& info) { return std::string(info.param.Name); });

class FtpRunZipVersions : public FtpZipFixture, public testing::WithParamInterface<TZipCase> {};

TEST_P(FtpRunZipVersions, TheReplacedArchiveBecomesAnOldVersionOnTheServer)
{
  StartZipServer();
  if (IsSkipped())
    return;
  const TZipCase& c = GetParam();
  Run.Task.DestMode = c.DestMode;
  Run.Task.MaxZipSize = c.MaxZipSize;
  Run.Task.KeepBak = true;
  Run.Task.BakSec.DirMode = TSecDirMode::sdSubDir;
  Run.Task.BakSec.DirPrefix = QStringLiteral("$Old");
  Run.Task.BakSec.FileSuffix = QStringLiteral("old-#");
  Run.Task.BakSec.MaxHist = 2;
  QList<QByteArray> digests;
  QString zip;
  for (int round = 0; round < 3; ++round) {
    Dir.Write(QStringLiteral("src/a.txt"), "round " + QByteArray::number(round));
    ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
    ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
    // The archive of the top folder: the one nearest the top.
    QStringList zips = ServerZips(ServerDir());
    ASSERT_FALSE(zips.isEmpty());
    std::sort(zips.begin(), zips.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    zip = ServerDir() + u'/' + zips.first();
    digests.prepend(Digest(zip));
  }
  const auto version = [&](int k) {
    return QFileInfo(zip).path() + QStringLiteral("/$Old/") +
           InsertBeforeExt(QFileInfo(zip).fileName(), QStringLiteral(".old-0%1").arg(k));
  };
  ASSERT_TRUE(QFile::exists(version(1))) << QDir(QFileInfo(zip).path() + "/$Old").entryList().join(u' ').toStdString();
  EXPECT_EQ(Digest(version(1)), digests[1]);
  EXPECT_EQ(Digest(version(2)), digests[2]);
  EXPECT_FALSE(QFile::exists(version(3)));
  if (c.MaxZipSize > 0)
    EXPECT_GT(GetZipSegmentCount(version(2)), 0);
  ExpectSevenZipTestPasses(version(2));
  EXPECT_TRUE(TempNamesBelow(ServerDir()).isEmpty()) << TempNamesBelow(ServerDir()).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, FtpRunZipVersions,
                         testing::Values(TZipCase{"OneZipSplit", DestModes::OneZip, 100 * 1024, false},
                                         TZipCase{"ZipPerSubDir", DestModes::ZipPerSubDir, 0, false}),
                         [](const testing::TestParamInfo<TZipCase>& info) { return std::string(info.param.Name); });

// The upload the server dies in: the first run's, or the second's.
struct TKilledCase {
  const char* Name;
  int DieInUpload;
};
void PrintTo(const TKilledCase& c, std::ostream* os)
{
  *os << c.Name;
}

class FtpRunZipKilled : public FtpZipFixture, public testing::WithParamInterface<TKilledCase> {};

TEST_P(FtpRunZipKilled, AKilledUploadLeavesNoArchiveUnderTheFinalName)
{
  const TKilledCase& c = GetParam();
  StartZipServer(QStringLiteral("die-in-upload=%1").arg(c.DieInUpload));
  if (IsSkipped())
    return;
  Run.Task.DestMode = DestModes::OneZip;
  const QString zip = ServerDir() + u'/' + MakeZipName(ZipPattern, {}, 0);
  QByteArray older;
  for (int i = 1; i < c.DieInUpload; ++i) {
    ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
    ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
    older = Digest(zip);
    Dir.Write(QStringLiteral("src/a.txt"), "changed");
  }
  Run.Run();
  EXPECT_EQ(Run.ExitCode, 5) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("FTP connection lost!"));
  if (older.isEmpty()) {
    EXPECT_FALSE(QFile::exists(zip)) << Run.LogText.toStdString();
  } else {
    EXPECT_EQ(Digest(zip), older);
    ExpectPythonTestsAndExtracts(zip, Dir.File(QStringLiteral("out")));
  }
  // What arrived lies under a temporary name only.
  EXPECT_FALSE(TempNamesBelow(ServerDir()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Moments, FtpRunZipKilled,
                         testing::Values(TKilledCase{"FirstRun", 1}, TKilledCase{"OverAnOlderArchive", 2}),
                         [](const testing::TestParamInfo<TKilledCase>& info) { return std::string(info.param.Name); });

}  // namespace
