// Backup runs in the zip layouts, checked with tools nobody here wrote:
// every archive passes 7-Zip's and bsdtar's tests and Python's testzip(),
// and what they extract equals the source with its times.
#include "backup/RunEnums.h"
#include "tests/backup/ZipRunFixture.h"

#include "foundation/DriveUtils.h"
#include "transfer/AesLib.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

// The layouts and the archives each makes, with what each one holds.
struct TLayoutCase {
  // Becomes the last part of the test's name, so it has to be unique within a suite and fit for a
  // GoogleTest name.
  const char* Name;
  int DestMode;
  bool Encrypt;
  // Passed on as MaxZipSize. The cases with 0 expect no segments; above 0 the test demands a first
  // segment.
  qint64 Split;
  // Read only when Encrypt is set. The default lets the other cases leave it out.
  bool EncNames = false;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const TLayoutCase& c, std::ostream* os)
{
  *os << c.Name;
}

class ZipLayoutRunTest : public ZipRunTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(ZipLayoutRunTest, EveryArchivePassesTheToolsAndExtractsToTheSource)
{
  const TLayoutCase c = GetParam();
  MakeSmallTree();
  Task.DestMode = c.DestMode;
  Task.MaxZipSize = c.Split;
  Task.Verify = true;
  if (c.Encrypt) {
    Task.Encrypt = true;
    Task.FixPwd = true;
    Task.CryptPwd = "PW-secret";
    Task.EncNames = c.EncNames;
  }
  ASSERT_EQ(Run(3), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
  const QString dst = Dir.File("dst");
  const QStringList zips = ZipsBelow(dst);
  const QString password = c.Encrypt ? "PW-secret" : QString();
  for (const QString& zip : zips)
    ExpectToolsAccept(dst + "/" + zip, password);
  // The password must not appear in the log. Every string contains the empty string, so for
  // unencrypted cases a control character is searched for instead; an empty one would make the
  // check fail each time.
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr((password.isEmpty() ? QString("\x01") : password).toStdString())));

  const QString out = Dir.File("out");
  switch (c.DestMode) {
  case DestModes::OneZip: {
    ASSERT_EQ(zips, QStringList{Zip()});
    if (c.EncNames) {
      // Other tools list the cover names: the suite's reader restores.
      TZipRead reader(dst + "/" + Zip(), PasswordBytes(password), 0, 0);
      reader.ReadDirectory();
      EXPECT_TRUE(RestoreAll(reader, out).isEmpty());
      // The tree does hold a leaf.txt, so its absence from 7-Zip's listing, even with the password
      // given, shows that the real name is hidden.
      EXPECT_TRUE(SevenZipNames(dst + "/" + Zip(), password).filter("leaf.txt").isEmpty());
    } else {
      Extract(dst + "/" + Zip(), out, password);
    }
    // Names are relative to the drive of the source.
    ExpectSameFilesAndTimes(Src(), SrcBelowDrive(out));
    break;
  }
  case DestModes::ZipPerRootDir: {
    // Cuts the seven characters of "backup-" from the usual archive name and puts the source
    // folder's name there: "backup-%date%" turns into "src-" and the date.
    const QString name = "src-" + MakeZipName(Task.ZipName, {}, 0).mid(int(strlen("backup-")));
    ASSERT_EQ(zips, QStringList{name});
    Extract(dst + "/" + name, out, password);
    // Unlike the single archive, this one stores names relative to the root directory, so the
    // files lie directly below out.
    ExpectSameFilesAndTimes(Src(), out);
    break;
  }
  default: {
    // One archive per folder with files; the entry's top folder always.
    ASSERT_FALSE(zips.isEmpty());
    // "src/nothing/inside" has no files, so no archive may remain on its path. The log line
    // checked next shows that an empty archive was removed.
    EXPECT_FALSE(zips.filter("nothing").size() > 0) << zips.join(",").toStdString();
    EXPECT_THAT(LogText.toStdString(), HasSubstr("Delete empty zip archive: "));
    for (const QString& zip : zips) {
      // The archive's folder relative to dst, or "." for one directly in it. Extracting each
      // archive into the same folder below out joins them into one tree again.
      const QString folder = QFileInfo(zip).path();
      Extract(dst + "/" + zip, JoinPath(out, folder), password);
    }
    // The top folder's archive is the shallowest; below its folder the
    // archives hold the source's files, each in its own folder's archive.
    QString top = zips.first();
    // Counts slashes to find the least deep path; on a tie the first in sorted order stays.
    for (const QString& zip : zips)
      if (zip.count('/') < top.count('/'))
        top = zip;
    for (QDirIterator it(Src(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
      const QString from = it.next().mid(Dir.Path().size() + 1);
      // mid(3) drops "src", so "src/docs/deep/er/leaf.txt" is written to
      // "expected/docs/deep/er/leaf.txt". Copying files alone leaves out the folders without
      // files, which diff -r would report as missing from the extracted tree.
      Dir.Write("expected" + from.mid(3), Dir.Read(from));
    }
    const QString base = JoinPath(out, QFileInfo(top).path());
    // Only names and contents are compared here, since the files in "expected" were just written
    // and don't carry the source's times.
    const TToolResult d = RunTool("diff", {"-r", Dir.File("expected"), base});
    EXPECT_EQ(d.ExitCode, 0) << d.Out.toStdString();
    break;
  }
  }
  // Makes sure the size limit really split the archive; a split case could otherwise pass with a
  // single whole file.
  if (c.Split > 0) {
    EXPECT_TRUE(QFileInfo::exists(ZipSegmentName(dst + "/" + zips.first(), 0))) << zips.first().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZipLayoutRunTest,
                         ::testing::Values(TLayoutCase{"OneZip", DestModes::OneZip, false, 0},
                                           TLayoutCase{"OneZipEncrypted", DestModes::OneZip, true, 0},
                                           TLayoutCase{"OneZipEncryptedNames", DestModes::OneZip, true, 0, true},
                                           TLayoutCase{"OneZipSplit", DestModes::OneZip, false, 100000},
                                           TLayoutCase{"OneZipSplitEncrypted", DestModes::OneZip, true, 100000},
                                           TLayoutCase{"ByRootDirectory", DestModes::ZipPerRootDir, false, 0},
                                           TLayoutCase{"ByRootDirectoryEncrypted", DestModes::ZipPerRootDir, true, 0},
                                           TLayoutCase{"ByDriveAndSubDir", DestModes::ZipPerDriveAndSubDir, false, 0},
                                           TLayoutCase{"BySubDir", DestModes::ZipPerSubDir, false, 0},
                                           TLayoutCase{"BySubDirEncrypted", DestModes::ZipPerSubDir, true, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ZipRunTest, DeleteEmptyDirectoriesLeavesNoFolderEntryForAFolderWithoutFiles)
{
  MakeSmallTree();
  Task.DestMode = DestModes::OneZip;
  Task.DelDir = true;
  ASSERT_EQ(Run(3), TBuResult::brOK) << LogText.toStdString();
  const QStringList names = SevenZipNames(Dir.File("dst/" + Zip()));
  EXPECT_TRUE(names.filter("nothing").isEmpty()) << names.join("\n").toStdString();
  EXPECT_TRUE(names.filter("empty-folder").isEmpty()) << names.join("\n").toStdString();
  // Guards the two checks above, which an empty listing would pass as well.
  EXPECT_FALSE(names.filter("leaf.txt").isEmpty());
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Empty directory was deleted: "));
}

TEST_F(ZipRunTest, NumberedVersionsKeepTheOlderArchivesNewestFirst)
{
  Task.DestMode = DestModes::OneZip;
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "old-#";
  Task.BakSec.MaxHist = 3;
  Task.BakSec.MinHist = 1;
  const QString zip = Dir.File("dst/" + Zip());
  // Path of version k of the archive; "#" in the suffix stands for the number.
  const auto version = [&](int k) { return ZipVersionName(Task.BakSec, Dir.File("dst"), zip, k); };
  QList<QByteArray> digests;
  for (int run = 0; run < 5; ++run) {
    Dir.Write("src/run.txt", "run " + QByteArray::number(run));
    ASSERT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
    // Newest first, so digests[0] belongs to the current archive and digests[k] to version k.
    // After five runs digests[1] is from run 3 and digests[3] from run 1.
    digests.prepend(ArchiveDigest(zip));
  }
  // The archive of the last run, then versions 01 to 03 of the three before.
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(QFileInfo::exists(version(k))) << version(k).toStdString();
    EXPECT_EQ(ArchiveDigest(version(k)), digests[k]) << k;
    ExpectToolsAccept(version(k));
  }
  // Five runs replace four archives. With MaxHist 3 the one from run 0 has to be gone.
  EXPECT_FALSE(QFileInfo::exists(version(4)));
}

TEST_F(ZipRunTest, TheDefaultOneVersionReplacesOnlyVersionOne)
{
  Task.DestMode = DestModes::OneZip;
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "old-#";
  Task.BakSec.MaxHist = 1;
  const QString zip = Dir.File("dst/" + Zip());
  Dir.Write("src/a.txt", "first");
  ASSERT_EQ(Run(), TBuResult::brOK);
  // Must be taken before the second run, after which the same name holds the new archive.
  const QByteArray first = ArchiveDigest(zip);
  Dir.Write("src/a.txt", "second");
  ASSERT_EQ(Run(), TBuResult::brOK);
  EXPECT_EQ(ArchiveDigest(ZipVersionName(Task.BakSec, Dir.File("dst"), zip, 1)), first);
  // The current archive and version 1, whose name also ends in ".zip".
  EXPECT_EQ(ZipsBelow(Dir.File("dst")).size(), 2);
}

TEST(ZipRunNames, ArchiveOfARootDirectoryTakesTheFolderNameAndThePatternFromItsDash)
{
  const QString date = QDate::currentDate().toString("yyyy-MM-dd");
  // The folder name replaces what stands before the dash in the pattern. Without a dash, as in
  // "plain", nothing of the pattern is kept. "/" has no folder name, so its drive folder's name is
  // used, and a ".zip" already in the pattern is not added twice.
  EXPECT_EQ(RootZipName("/data/Projects/", "<root directory>-%date%", "Drv?", {}, 0), "Projects-" + date + ".zip");
  EXPECT_EQ(RootZipName("/data/Projects", "plain", "Drv?", {}, 0), "Projects.zip");
  EXPECT_EQ(RootZipName("/", "x-y.zip", "Drv?", {}, 0), ExcludeTrailingPathDelimiter(GetDriveFolderName("Drv?", "/")) + "-y.zip");
}

// Puts a folder holding a file at each name when an archive's verification
// starts: the complete archive can then not take its name.
class TArchiveBlocker : public THeadlessObserver {
public:
  explicit TArchiveBlocker(QStringList names) : THeadlessObserver(nullptr), FNames(std::move(names)) {}
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override
  {
    THeadlessObserver::UpdatePrompt(source, hint, prompt, size);
    // Other prompts pass through untouched; only the zip stage puts the folders in place.
    if (source != TSourceSelection::ssZip)
      return;
    for (const QString& name : FNames) {
      // The archive of an earlier run has to go first, because mkpath can't create a folder where
      // a file has that name. The file inside keeps the folder from being removed as an empty one.
      QFile::remove(name);
      QDir().mkpath(name);
      QFile keep(name + "/keep.txt");
      if (keep.open(QIODevice::WriteOnly))
        keep.write("in the way");
    }
  }

private:
  QStringList FNames;
};

// Each member is logged once with what became of it: "Copied" once its
// archive has its name, an error when the rename of the complete archive
// fails.
class ZipPlacingTest : public ZipRunTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(ZipPlacingTest, AMemberIsCopiedOnlyWhenItsArchiveTakesItsName)
{
  Task.DestMode = GetParam().DestMode;
  Task.Verify = true;
  Dir.Write("src/a.txt", "alpha");
  Dir.Write("src/sub/b.txt", "beta");
  // Reads LogText at each call. The counts after the second run therefore rely on the log holding
  // that run alone.
  const auto lines = [&](const QString& text) { return LogText.split("\r\n").filter(text).size(); };
  ASSERT_EQ(Run(2), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(lines("Copied and verified: \"a.txt\""), 1) << LogText.toStdString();
  // Without the words before the name this counts every line about b.txt, so a second message of
  // another kind would show up too.
  EXPECT_EQ(lines("b.txt\""), 1) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, 2);

  // One archive per folder: only the subfolder's is blocked, and the top
  // folder's goes on to be a copy.
  const bool perFolder = GetParam().DestMode == DestModes::ZipPerSubDir;
  QStringList zips;
  for (const QString& zip : ZipsBelow(Dir.File("dst")))
    if (!perFolder || zip.contains("/sub/"))
      zips << Dir.File("dst/" + zip);
  ASSERT_EQ(zips.size(), 1);
  Dir.Write("src/a.txt", "alpha, changed");
  Dir.Write("src/sub/b.txt", "beta, changed");
  TArchiveBlocker blocker(zips);
  // The result is left unchecked, as this run is meant to meet errors; the log and the counters
  // are checked instead.
  Run(blocker, 2);
  EXPECT_EQ(lines("b.txt\" (-> Zip)"), 1) << LogText.toStdString();
  EXPECT_EQ(lines("Copied"), perFolder ? 1 : 0) << LogText.toStdString();
  EXPECT_EQ(lines("Could not write to file: \"a.txt\" (-> Zip)"), perFolder ? 0 : 1) << LogText.toStdString();
  EXPECT_EQ(Counters.FilesCopied, perFolder ? 1 : 0);
  // Only a.txt counts in the layout with one archive per folder: 14 bytes. A member whose archive
  // failed to take its name adds nothing.
  EXPECT_EQ(Counters.BytesCopied, perFolder ? qint64(strlen("alpha, changed")) : 0);
  // At least b.txt and its archive, or both members and their common archive.
  EXPECT_GE(Counters.Errors, perFolder ? 2 : 3) << "the members and the archive";
  // The folder in the way must survive the failed rename with its contents.
  for (const QString& zip : zips)
    EXPECT_EQ(Dir.Read(zip.mid(Dir.Path().size() + 1) + "/keep.txt"), "in the way");
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZipPlacingTest,
                         ::testing::Values(TLayoutCase{"OneZip", DestModes::OneZip, false, 0},
                                           TLayoutCase{"ByRootDirectory", DestModes::ZipPerRootDir, false, 0},
                                           TLayoutCase{"BySubDir", DestModes::ZipPerSubDir, false, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });
