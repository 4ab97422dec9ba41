// Backups made by hand with the standard tools in the suite's forms are
// found and restored: single archives of Info-ZIP's zip, 7-Zip (also AES-256) and Python's
// zipfile.
#include "tests/restore/RestoreRunSupport.h"

#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The packer gets this password through -p and the restore gets it through DefPwd or the observer,
// so both sides must use this one constant. Its spaces also check that it travels as a single
// argument.
constexpr char kPassword[] = "hand made secret";

// The tests below expect a count of exactly 4, so a file added here changes their numbers too. The
// contents range from a few bytes to 50,000 bytes of repeated lines (10 bytes times 5000) and
// 70,000 equal bytes, and one name has a space and letters outside ASCII.
void MakeTree(const TTempDir& dir)
{
  dir.Write("src/a.txt", "alpha\n");
  dir.Write("src/sub/b.txt", QByteArray("beta line\n").repeated(5000));
  dir.Write("src/sub/deep/c.dat", QByteArray(70000, 'c'));
  dir.Write(QString("src/ünï code.txt"), "letters\n");
  // The files get times one hour apart, from 1700003600 to 1700014400, in whatever order the
  // iterator finds them. All are even, so the two-second steps of a zip's DOS time field can hold
  // them exactly.
  qint64 t = 1700000000;
  for (QDirIterator it(dir.File("src"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    QFile f(it.next());
    // setFileTime needs an open file, and ReadWrite keeps the contents, where WriteOnly alone
    // would truncate them.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::fromSecsSinceEpoch(t += 3600), QFileDevice::FileModificationTime);
  }
}

struct TToolCase {
  const char* Name;
  // Packs dir/src into the archive dir/backup/t.zip; false when the tool is missing.
  std::function<bool(const TTempDir& dir)> Pack;
  // Empty for the archives that are packed without encryption.
  const char* Password;
};

std::ostream& operator<<(std::ostream& os, const TToolCase& c)
{
  return os << c.Name;
}

bool RunIn(const QString& dir, const QString& program, const QStringList& args)
{
  // After the script, "sh" fills $0 and dir fills $1; shift drops dir, and exec runs the rest as
  // separate words, so spaces in paths survive. Working inside dir lets "." store names like
  // sub/b.txt, without a leading src/. If cd fails, nothing is run.
  const TToolResult r = RunTool("sh", QStringList{"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir, program} + args);
  // A tool that is there but fails is recorded as a failure here, before the false result makes
  // the caller skip; the skip does not hide it.
  EXPECT_EQ(r.ExitCode, 0) << program.toStdString() << ": " << r.Out.toStdString() << r.Err.toStdString();
  return r.ExitCode == 0;
}

class HandMadeArchive : public testing::TestWithParam<TToolCase> {};

TEST_P(HandMadeArchive, IsRestoredAsTheTreeItHolds)
{
  const TToolCase& c = GetParam();
  TTempDir dir;
  MakeTree(dir);
  QDir().mkpath(dir.File("backup"));
  if (!c.Pack(dir))
    GTEST_SKIP() << "tool not installed";
  ASSERT_TRUE(QFile::exists(dir.File("backup/t.zip")));
  TRestoreHarness r;
  r.Task.Source = dir.File("backup/t.zip");
  r.Task.RestMode = RestModes::SingleZip;
  r.Task.Dest = dir.File("restored");
  r.Task.DefPwd = c.Password;
  const TRestoreCounts counts = r.ScanAndRestore();
  EXPECT_EQ(counts.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
  // Only the four files count: the folders sub and sub/deep add nothing, even where the tool
  // stores entries for them.
  EXPECT_EQ(counts.Count, 4);
  EXPECT_EQ(RsyncDifferences(dir.File("src"), dir.File("restored")), QStringList());
  EXPECT_EQ(ModesAndTimes(dir.File("restored"), 2000000000LL, false), ModesAndTimes(dir.File("src"), 2000000000LL, false));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, HandMadeArchive,
    testing::Values(
        TToolCase{"info_zip",
                  [](const TTempDir& d) {
                    // Looking for the tool first keeps a missing one from being reported by RunIn
                    // as a failure; the test is skipped instead.
                    return !FindTool("zip").isEmpty() && RunIn(d.File("src"), "zip", {"-qr", d.File("backup/t.zip"), "."});
                  },
                  ""},
        TToolCase{"seven_zip",
                  [](const TTempDir& d) {
                    return !FindSevenZip().isEmpty() &&
                           RunIn(d.File("src"), FindSevenZip(), {"a", "-tzip", "-bd", d.File("backup/t.zip"), "."});
                  },
                  ""},
        TToolCase{"seven_zip_aes256",
                  [](const TTempDir& d) {
                    // For zip archives 7-Zip would otherwise use the older ZipCrypto, so AES has
                    // to be asked for.
                    return !FindSevenZip().isEmpty() &&
                           RunIn(d.File("src"), FindSevenZip(),
                                 {"a", "-tzip", "-bd", "-mem=AES256", QString("-p") + kPassword, d.File("backup/t.zip"),
                                  "."});
                  },
                  kPassword},
        TToolCase{"python_zipfile",
                  [](const TTempDir& d) {
                    // os.walk hands over files only, so this archive has no folder entries and the
                    // restore must make sub and sub/deep from the file names. zipfile stores
                    // without compression unless told to deflate.
                    const TToolResult r = RunPython(R"(
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(src):
        for name in files:
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, src))
)",
                                                    {d.File("src"), d.File("backup/t.zip")});
                    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
                    return r.ExitCode == 0;
                  },
                  ""}),
    [](const testing::TestParamInfo<TToolCase>& info) { return std::string(info.param.Name); });

// A wrong password first, then the right one: the archive's files are
// restored once each, with the password that worked.
TEST(HandMadeArchiveAsked, AWrongPasswordIsAskedAgain)
{
  TTempDir dir;
  MakeTree(dir);
  QDir().mkpath(dir.File("backup"));
  if (FindSevenZip().isEmpty())
    GTEST_SKIP() << "7-Zip not installed";
  ASSERT_TRUE(RunIn(dir.File("src"), FindSevenZip(),
                    {"a", "-tzip", "-bd", "-mem=AES256", QString("-p") + kPassword, dir.File("backup/t.zip"), "."}));
  TRestoreHarness r;
  r.Task.Source = dir.File("backup/t.zip");
  r.Task.RestMode = RestModes::SingleZip;
  r.Task.Dest = dir.File("restored");
  r.Observer.FUnattended = false;
  // DefPwd is left unset here, so the passwords come from these answers, in this order.
  r.Observer.Passwords = {"wrong", kPassword};
  const TRestoreCounts counts = r.ScanAndRestore();
  EXPECT_EQ(counts.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
  EXPECT_EQ(counts.Count, 4);
  // Two prompts for four encrypted files: the wrong answer brings the second prompt, and the
  // accepted password then serves the remaining files without asking again.
  EXPECT_EQ(r.Observer.Prompts.size(), 2);
  // value(1) gives an empty string if there was only one prompt, so the check fails instead of
  // reading past the end.
  EXPECT_TRUE(r.Observer.Prompts.value(1).contains("invalid")) << r.Observer.Prompts.join('|').toStdString();
  EXPECT_EQ(RsyncDifferences(dir.File("src"), dir.File("restored")), QStringList());
}

// A ".gz" without the size subfield of the suite's copies was gzipped
// before it was backed up (the default no-compression list keeps such
// files as they are): it comes back as it stands, never unpacked under
// the name in its header, which may be another file's.
TEST(HandMadeGzip, FilesGzippedByAnotherToolComeBackAsTheyStand)
{
  TN_REQUIRE_TOOL("gzip");
  TTempDir dir;
  MakeTree(dir);
  // The folder backup must not exist yet, or cp would put the copy in backup/src and the gzip
  // calls below would miss it.
  RunTool("cp", {"-a", dir.File("src"), dir.File("backup")});
  // gzip -r keeps each original name in the header, while -n below leaves it out, so both kinds of
  // header are covered.
  RunTool("gzip", {"-r", dir.File("backup/sub")});
  RunTool("gzip", {"-n", dir.File("backup/a.txt")});
  TRestoreHarness r;
  r.Task.Source = dir.File("backup");
  r.Task.Dest = dir.File("restored");
  r.Task.GzUnPack = true;
  const TRestoreCounts counts = r.ScanAndRestore();
  EXPECT_EQ(counts.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
  // The comparison is with the backup and not with src, because a.txt.gz has to come back as
  // a.txt.gz although unpacking is switched on.
  EXPECT_EQ(RsyncDifferences(dir.File("backup"), dir.File("restored")), QStringList());
}

}  // namespace
