// The restore of the listed files: passwords asked, skipped and wrong,
// encrypted copies kept as they are, a stop in the middle, damaged data,
// links from their descriptors, and what counts as an error.
#include "foundation/MsgTypes.h"
#include "tests/restore/RestoreRunSupport.h"

#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "transfer/AesLib.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Builds a small backup in a temporary folder, restores it and checks the counts, the questions
// asked and the bytes on disk. The fixture ties the task to the folders "backup" and "restored"; a
// test adds files, options and scripted answers, and these must be in place before ScanAndRestore
// runs. Failures and stops are checked against a file that already lies at the destination. The
// last test scans first and then restores single entries from the list.
constexpr char kPassword[] = "restore password";

class RestoreFiles : public testing::Test {
protected:
  RestoreFiles()
  {
    R.Task.Source = Dir.File("backup");
    R.Task.Dest = Dir.File("restored");
    R.Task.GzUnPack = true;
  }
  // The ending picks the packer: "a.txt.gze" becomes an encrypted gzip that stores the name
  // "a.txt" (four characters chopped), any other name goes through PackEnc. Both use kPassword, so
  // one right answer opens them all.
  void StoreEncrypted(const QString& name, const QByteArray& plain)
  {
    TEncryption cipher(kPassword, 3, 65536);
    if (name.endsWith(".gze"))
      Dir.Write("backup/" + name, PackGz(plain, name.chopped(4), 1700000000, &cipher));
    else
      Dir.Write("backup/" + name, PackEnc(plain, cipher, 1700000000, 0x20));
  }
  // Folders and files below dir, links as links, without the restore's
  // temporary names (there must be none).
  QStringList Entries(const QString& dir) const
  {
    // Paths are cut to the part below dir and sorted, since the iterator promises no order.
    // QDir::System also lists links whose target is missing, and without FollowSymlinks the walk
    // does not enter linked folders.
    QStringList names;
    for (QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
      names << it.next().mid(dir.size() + 1);
    names.sort();
    return names;
  }
  // Declared before R, so the folder exists when the constructor takes paths from it and outlives
  // the harness.
  TTempDir Dir;
  TRestoreHarness R;
};

TEST_F(RestoreFiles, OnlyFoldersAreMadeWithoutAnyWorker)
{
  QDir().mkpath(Dir.File("backup/a/b"));
  R.Task.EmptyDirs = true;
  const TRestoreCounts c = R.ScanAndRestore();
  EXPECT_EQ(c.Count, 0);
  // With no file to copy the total is expected to stay at 0, not to end at 100.
  EXPECT_EQ(R.Observer.LastTotal, 0);
  EXPECT_EQ(Entries(Dir.File("restored")), QStringList({"a", "a/b"}));
}

TEST_F(RestoreFiles, EncryptedCopiesStayEncryptedWhenAsked)
{
  StoreEncrypted("a.txt.enc", "secret a");
  R.Task.NoDecrypt = true;
  const TRestoreCounts c = R.ScanAndRestore();
  EXPECT_EQ(c.Errors, 0);
  EXPECT_TRUE(R.Observer.Prompts.isEmpty());
  // The copy keeps its .enc name and its bytes, although GzUnPack is on in the fixture.
  EXPECT_EQ(Dir.Read("restored/a.txt.enc"), Dir.Read("backup/a.txt.enc"));
}

TEST_F(RestoreFiles, AnEmptyPasswordRestoresThePackedCopyAsItIs)
{
  StoreEncrypted("a.txt.gze", "packed and secret");
  R.Observer.FUnattended = false;
  // The single scripted answer is empty. That counts as a choice, not as a failure: no error, and
  // the copy arrives under its packed name instead of as a.txt.
  R.Observer.Passwords = {""};
  EXPECT_EQ(R.ScanAndRestore().Errors, 0);
  EXPECT_EQ(Dir.Read("restored/a.txt.gze"), Dir.Read("backup/a.txt.gze"));
  EXPECT_FALSE(QFile::exists(Dir.File("restored/a.txt")));
}

TEST_F(RestoreFiles, AWrongPasswordThenTheRightOneRestoresTheFileOnce)
{
  StoreEncrypted("a.txt.enc", "secret a");
  StoreEncrypted("b.txt.gze", "secret b");
  Dir.Write("restored/a.txt", "older, kept until the right password");
  R.Observer.FUnattended = false;
  R.Observer.Passwords = {"wrong", kPassword};
  const TRestoreCounts c = R.ScanAndRestore();
  EXPECT_EQ(c.Errors, 0);
  EXPECT_EQ(c.Count, 2);
  // Two prompts for two files: one for the wrong answer, one for the right one. The accepted
  // password must therefore also serve the other file, though one is .enc and the other .gze.
  EXPECT_EQ(R.Observer.Prompts.size(), 2);
  EXPECT_EQ(Dir.Read("restored/a.txt"), "secret a");
  EXPECT_EQ(Dir.Read("restored/b.txt"), "secret b");
}

// A fixed password that is wrong, damaged data, nobody to ask: each is an
// error, and the file already there stays byte for byte as it was.
struct TFailureCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  const char* Stored;
  const char* FixedPassword;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TFailureCase& c)
{
  return os << c.Name;
}

// RestoreFiles is already a testing::Test, so only WithParamInterface is added here to supply
// GetParam.
class RestoreFailure : public RestoreFiles, public testing::WithParamInterface<TFailureCase> {};

TEST_P(RestoreFailure, LeavesTheExistingFileAsItWas)
{
  const TFailureCase& c = GetParam();
  const QString name = c.Stored;
  if (name == "damaged.txt.gz") {
    QByteArray gz = PackGz(QByteArray("some text, long enough to be damaged\n").repeated(400), "damaged.txt", 1);
    // XOR with a value other than zero is sure to change the byte. Hitting the middle leaves the
    // start intact, so the file still begins as gzip and the damage lies further in.
    gz[gz.size() / 2] = char(gz[gz.size() / 2] ^ 0x55);
    Dir.Write("backup/" + name, gz);
  } else {
    StoreEncrypted(name, "the stored data");
  }
  // Cuts only the last ending: "a.txt.gze" gives "a.txt" and "damaged.txt.gz" gives "damaged.txt",
  // the name the restore would write to.
  const QString restoredName = name.left(name.lastIndexOf('.'));
  Dir.Write("restored/" + restoredName, "the user's current file");
  R.Task.DefPwd = c.FixedPassword;
  const TRestoreCounts counts = R.ScanAndRestore();
  EXPECT_EQ(counts.Errors, 1);
  EXPECT_EQ(Dir.Read("restored/" + restoredName), "the user's current file");
  // The old file must be the only entry, so neither a partial file nor the packed copy may be left
  // beside it.
  EXPECT_EQ(Entries(Dir.File("restored")), QStringList({restoredName}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreFailure,
                         testing::Values(TFailureCase{"wrong_fixed_password", "a.txt.enc", "not it"},
                                         TFailureCase{"wrong_fixed_password_gze", "a.txt.gze", "not it"},
                                         TFailureCase{"nobody_to_ask", "a.txt.enc", ""},
                                         TFailureCase{"damaged_gzip", "damaged.txt.gz", ""}),
                         [](const testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

TEST_F(RestoreFiles, AStopDuringAFileKeepsTheOldOneAndEndsTheRestore)
{
  // 8 << 20 bytes are 8 MiB, large enough for progress to be reported while the file is still
  // being copied.
  Dir.Write("backup/big.bin", QByteArray(8 << 20, 'n'));
  Dir.Write("backup/later.txt", "never reached");
  Dir.Write("restored/big.bin", "the old copy");
  R.Task.Source = Dir.File("backup");
  R.Observer.OnProgress = [this](const TProgressValues& v) {
    // Waiting for a percentage above 0 places the stop inside a file, after part of it was handled
    // and before it replaces the old copy.
    if (v.FilePercent > 0)
      R.Control.RequestCancel(false);
  };
  const TRestoreCounts c = R.ScanAndRestore();
  // A stop is no error, and the interrupted file is not counted as restored either.
  EXPECT_EQ(c.Errors, 0);
  EXPECT_EQ(c.Count, 0);
  EXPECT_EQ(Dir.Read("restored/big.bin"), "the old copy");
  EXPECT_EQ(Entries(Dir.File("restored")), QStringList({"big.bin"}));
}

TEST_F(RestoreFiles, LinksComeBackFromTheirDescriptorsAndCountInTheTotal)
{
  Dir.Write("backup/data/file.txt", "in the tree");
  // Written by this suite, and an older one without the kind line.
  Dir.Write("backup/tolinked.tnlink", "\xEF\xBB\xBF# Junction\r\ndata/\r\n2\r\n");
  // Unlike the first descriptor this one has no byte order mark, plain line feeds and no slash
  // after the folder; both must still lead to restored/data.
  Dir.Write("backup/older.tnlink", "# Junction\ndata\n");
  R.Task.Junctions = true;
  const TRestoreCounts c = R.ScanAndRestore(true);
  EXPECT_EQ(c.Errors, 0) << R.Observer.Lines.join('\n').toStdString();
  // One plain file and two links.
  EXPECT_EQ(c.Count, 3);
  EXPECT_EQ(R.Observer.LastTotal, 100);
  EXPECT_EQ(QFile::symLinkTarget(Dir.File("restored/tolinked")), Dir.File("restored/data"));
  EXPECT_EQ(QFile::symLinkTarget(Dir.File("restored/older")), Dir.File("restored/data"));
  EXPECT_EQ(Dir.Read("restored/older/file.txt"), "in the tree");
}

TEST_F(RestoreFiles, ALinkOutsideIsMadeOnlyWhenTheUserSaysSo)
{
  // The target is an absolute path outside "restored". Nothing creates that folder, so the link
  // dangles, and symLinkTarget can still read where it points.
  Dir.Write("backup/out.tnlink", ("# Junction\r\n" + Dir.File("elsewhere") + "\r\n2\r\n").toUtf8());
  R.Task.Junctions = true;
  R.Observer.FUnattended = false;
  R.Observer.Answer = TModalResult::mrYes;
  EXPECT_EQ(R.ScanAndRestore(true).Errors, 0);
  EXPECT_EQ(R.Observer.Questions.size(), 1);
  EXPECT_EQ(QFile::symLinkTarget(Dir.File("restored/out")), Dir.File("elsewhere"));
}

// What a scan could not read counts at the restore: a run with a missing
// piece never ends as if all went well.
TEST_F(RestoreFiles, AnArchiveTheScanCouldNotReadCountsAsAnError)
{
  // Writes a readable Z.zip at the top and, in sub, a file of the same name that has a zip
  // signature but no archive behind it.
  const TToolResult r = RunPython(R"(
import sys, zipfile, os
os.makedirs(sys.argv[1] + '/sub')
with zipfile.ZipFile(sys.argv[1] + '/Z.zip', 'w') as z:
    z.writestr('a.txt', 'alpha')
open(sys.argv[1] + '/sub/Z.zip', 'wb').write(b'PK\x03\x04 not really an archive')
)",
                                  {Dir.File("backup")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  R.Task.Source = Dir.File("backup/Z.zip");
  R.Task.RestMode = RestModes::ZipPerDirectory;
  const TRestoreCounts c = R.ScanAndRestore();
  // The unreadable archive must be reported once and counted once, while the readable one is still
  // restored.
  EXPECT_EQ(R.Errors().size(), 1);
  EXPECT_EQ(c.Errors, 1);
  EXPECT_EQ(Dir.Read("restored/a.txt"), "alpha");
}

// One entry restored on its own (as the stand-alone restore does) and a
// viewing copy: the value when it is there, else the copy result code.
TEST_F(RestoreFiles, OneEntryIsRestoredSkippedOrFailsWithItsCode)
{
  Dir.Write("backup/a.txt.gz", PackGz("alpha", "a.txt", 1700000000));
  Dir.Write("backup/gone.txt.gz", PackGz("gone", "gone.txt", 1700000000));
  StoreEncrypted("b.txt.gze", "secret b");
  R.Observer.FUnattended = false;
  R.Scan();
  // The slash before the name makes it match a whole file name, not the tail of a longer one. A
  // miss returns -1, and the assertion below ends the test before such an index is used.
  const auto indexOf = [&](const QString& name) {
    for (int i = 0; i < R.List.Count(); ++i)
      if (R.List.FileTransferInfo(i).FSource.endsWith("/" + name))
        return i;
    ADD_FAILURE() << name.toStdString() << " not listed";
    return -1;
  };
  const int a = indexOf("a.txt.gz");
  const int gone = indexOf("gone.txt.gz");
  const int b = indexOf("b.txt.gze");
  ASSERT_TRUE(a >= 0 && gone >= 0 && b >= 0);
  QDir().mkpath(Dir.File("view"));
  QDir().mkpath(Dir.File("restored"));
  TRestoreFiles files(R.Context, R.Task.RestMode);

  const TResult<QString> view = files.RestoreCopy(R.List, a, Dir.File("view"));
  ASSERT_TRUE(view) << view.Error().toStdString();
  // Only the folder is checked, because RestoreCopy itself decides the name and returns the path.
  EXPECT_TRUE(view.Value().startsWith(Dir.File("view/"))) << view.Value().toStdString();
  EXPECT_EQ(ReadWholeFile(view.Value()), "alpha");

  TFileTransferInfo entry = R.List.FileTransferInfo(a);
  const TResult<TEntryRestore> restored = files.RestoreEntry(entry, Dir.File("restored"));
  ASSERT_TRUE(restored) << restored.Error().toStdString();
  EXPECT_EQ(restored.Value(), TEntryRestore::Restored);
  EXPECT_EQ(Dir.Read("restored/a.txt"), "alpha");

  // Removed after the scan, so the entry is still listed but its source is gone when the restore
  // opens it.
  ASSERT_TRUE(QFile::remove(Dir.File("backup/gone.txt.gz")));
  TFileTransferInfo missing = R.List.FileTransferInfo(gone);
  const TResult<TEntryRestore> failed = files.RestoreEntry(missing, Dir.File("restored"));
  EXPECT_FALSE(failed);
  // The code has to tell something: 0, ResultNoCode and 1 are ruled out, and RestoreCopy must fail
  // with the same code for this entry.
  EXPECT_NE(failed.Code(), 0);
  EXPECT_NE(failed.Code(), ResultNoCode);
  EXPECT_NE(failed.Code(), 1);
  EXPECT_FALSE(QFile::exists(Dir.File("restored/gone.txt")));
  const TResult<QString> noView = files.RestoreCopy(R.List, gone, Dir.File("view"));
  EXPECT_FALSE(noView);
  EXPECT_EQ(noView.Code(), failed.Code());

  // No password given: the encrypted file is left out, not failed.
  TFileTransferInfo secret = R.List.FileTransferInfo(b);
  // Questions are allowed but no answer was scripted. Skipped arrives as a successful result, so a
  // caller must look at the value to know that no file was written.
  const TResult<TEntryRestore> skipped = files.RestoreEntry(secret, Dir.File("restored"));
  ASSERT_TRUE(skipped) << skipped.Error().toStdString();
  EXPECT_EQ(skipped.Value(), TEntryRestore::Skipped);
  EXPECT_FALSE(QFile::exists(Dir.File("restored/b.txt")));
}

}  // namespace
