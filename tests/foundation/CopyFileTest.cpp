/*
 * Tests file copying on real files, with cp and rsync as the measure for metadata and a small
 * tmpfs as the full disk. CopyFileChecked raises ECopyError, while CopyStreamData and the two
 * metadata copies return a code with 0 for success. CopyCode turns the exception into such a code,
 * so the tests can compare it with SysErr values. Each test works in a temporary folder of its
 * own.
 */
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the standard tools report about a file: write time, mode, size,
// owner, user attributes and access list, without the lines naming it.
QString MetadataOf(const QString& path)
{
  // Nine decimals of the write time are printed, so a copy that loses the nanoseconds shows up as
  // a difference.
  const QString stat = Out(RunTool("stat", {"-c", "%.9Y %a %s %u %g", path}));
  QStringList attrs = Out(RunTool("getfattr", {"-d", "--absolute-names", path})).split('\n');
  // The dropped line holds the path, which differs from copy to copy and would make equal metadata
  // compare unequal.
  attrs.removeIf([](const QString& l) { return l.startsWith("# file:"); });
  const QString acl = Out(RunTool("getfacl", {"--omit-header", "--numeric", "--absolute-names", path}));
  return stat + "\n" + attrs.join('\n') + "\n" + acl;
}

QByteArray RandomBytes(qsizetype n)
{
  // The bytes may start uninitialized because the loop below sets each of them.
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i)
    b[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return b;
}

// Gives 0 when the copy returns normally, otherwise the code carried by the exception. The message
// is written only on failure, so after a success the caller's string still holds its earlier text.
int CopyCode(const QString& source, const QString& dest, QString* message = nullptr)
{
  try {
    CopyFileChecked(source, dest, -1, 65536);
    return 0;
  } catch (const ECopyError& e) {
    if (message)
      *message = e.Message();
    return e.ErrorCode();
  }
}

}  // namespace

TEST(CopyFileTest, CopyWithMetadataMatchesCpAndRsync)
{
  for (const char* tool : {"getfattr", "setfattr", "getfacl", "setfacl", "rsync"})
    TN_REQUIRE_TOOL(tool);
  TTempDir tmp;
  const QString src = tmp.Write("src/fixture.dat", RandomBytes(300000));
  ASSERT_EQ(RunTool("chmod", {"0640", src}).ExitCode, 0);
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.comment", "-v", "kept by the copy", src}).ExitCode, 0);
  // The ids are numeric, so no account with that name has to exist.
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.xdg.origin.url", "-v", "https://example.org/x", src}).ExitCode, 0);
  if (RunTool("setfacl", {"-m", "u:65534:r--,g:65534:rw-", src}).ExitCode != 0)
    GTEST_SKIP() << "this file system takes no access lists";
  // The time is set after the content is written, because a later write would replace it.
  ASSERT_EQ(RunTool("touch", {"-m", "-d", "2021-03-04 05:06:07.123456789", src}).ExitCode, 0);

  const QString ours = tmp.File("ours.dat");
  CopyFileChecked(src, ours, -1, 65536);
  EXPECT_EQ(CopyUserXattrs(src, ours), 0);
  EXPECT_EQ(CopyFileSecurity(src, ours), 0);
  ASSERT_EQ(RunTool("cp", {"--preserve=all", src, tmp.File("cp.dat")}).ExitCode, 0);
  ASSERT_EQ(RunTool("rsync", {"-aAX", src, tmp.File("rsync.dat")}).ExitCode, 0);

  const QString expected = MetadataOf(tmp.File("cp.dat"));
  // Without this check, a cp that dropped the attributes or the access list would make the
  // comparisons below pass on equally bare files.
  EXPECT_TRUE(expected.contains("user.comment") && expected.contains("user:65534:r--")) << expected.toStdString();
  EXPECT_EQ(MetadataOf(ours).toStdString(), expected.toStdString());
  EXPECT_EQ(MetadataOf(tmp.File("rsync.dat")).toStdString(), expected.toStdString());
  EXPECT_EQ(ReadWholeFile(ours), ReadWholeFile(src));
}

TEST(CopyFileTest, CopyOntoAFullDeviceFailsAndKeepsTheOldFile)
{
  TTempDir tmp;
  // The 1 MiB source cannot fit into 256 KiB, so the copy has to fail part of the way through.
  TSmallTmpfs dev(tmp.File("small"), "256k");
  if (!dev.Ok())
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  const QString dest = tmp.Write("small/dest.dat", "the last good copy");
  const QString src = tmp.Write("big.dat", RandomBytes(1 << 20));
  QString message;
  EXPECT_EQ(CopyCode(src, dest, &message), SysErr::DiskFull);
  EXPECT_EQ(message, "Error writing to \"" + dest + "\"");
  EXPECT_EQ(ReadWholeFile(dest), QByteArray("the last good copy"));
  // Hidden entries are listed too, so a partial or temporary file left behind by the failed copy
  // would be found.
  EXPECT_EQ(QDir(tmp.File("small")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"dest.dat"});
}

TEST(CopyFileTest, TheSameFileIsLeftAloneAndOtherCaseIsAnotherFile)
{
  TTempDir tmp;
  const QString a = tmp.Write("a.txt", "lower");
  // Both links lead to the inode of a.txt. Opening one of them for writing with truncation would
  // destroy the source before it is read, so the copy must notice that both names mean one file.
  ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(tmp.File("hard.txt")).constData()), 0);
  ASSERT_EQ(::symlink("a.txt", QFile::encodeName(tmp.File("soft.txt")).constData()), 0);
  EXPECT_EQ(CopyCode(a, tmp.File("hard.txt")), 0);
  EXPECT_EQ(CopyCode(a, tmp.File("soft.txt")), 0);
  // The link must still be a link; replacing it with a regular file would also have returned 0.
  EXPECT_TRUE(QFileInfo(tmp.File("soft.txt")).isSymLink());
  EXPECT_EQ(tmp.Read("a.txt"), QByteArray("lower"));

  tmp.Write("A.txt", "UPPER");
  EXPECT_EQ(CopyCode(a, tmp.File("A.txt")), 0);
  EXPECT_EQ(tmp.Read("A.txt"), QByteArray("lower"));
}

TEST(CopyFileTest, MissingSourceOrEmptyDestinationRaiseNotFound)
{
  TTempDir tmp;
  const QString src = tmp.Write("src", "x");
  QString message;
  // The code is about the empty destination, yet the message names the source path.
  EXPECT_EQ(CopyCode(src, "", &message), SysErr::FileNotFound);
  EXPECT_EQ(message, "File not found: \"" + src + "\"");
  EXPECT_EQ(CopyCode(tmp.File("none"), tmp.File("dest"), &message), SysErr::FileNotFound);
  // A folder given as source counts as a file that is not found.
  EXPECT_EQ(CopyCode(tmp.Path(), tmp.File("dest")), SysErr::FileNotFound);
  EXPECT_FALSE(QFileInfo::exists(tmp.File("dest")));
  // Write creates dir along with dir/x, and cutting off the last two characters leaves the path of
  // the existing folder. A folder cannot be replaced by a file, hence AccessDenied.
  EXPECT_EQ(CopyCode(src, tmp.Write("dir/x", "") .chopped(2), &message), SysErr::AccessDenied);
  EXPECT_EQ(message, "Error creating \"" + tmp.File("dir") + "\"");
}

TEST(CopyFileTest, ReadOnlyDestinationIsReplacedAndGetsTheSourceAttributes)
{
  TTempDir tmp;
  const QString src = tmp.Write("src", "new data");
  const QString dest = tmp.Write("dest", "old");
  ASSERT_EQ(FileSetAttr(src, faReadOnly | faArchive, true), 0);
  ASSERT_EQ(FileSetAttr(dest, faReadOnly, true), 0);
  EXPECT_EQ(CopyCode(src, dest), 0);
  EXPECT_EQ(ReadWholeFile(dest), QByteArray("new data"));
  // CopyCode passes -1 for the attributes, which takes over those of the source: the archive bit
  // arrives although the old destination had only the read-only one.
  EXPECT_EQ(FileGetAttr(dest, true), faReadOnly | faArchive);
  EXPECT_EQ(GetFileWriteTime(dest), GetFileWriteTime(src));

  // Attributes given by the caller win; a cleared archive bit stays cleared.
  const QString plain = tmp.File("plain");
  CopyFileChecked(src, plain, faSysFile, 1 << 20);
  EXPECT_EQ(FileGetAttr(plain, true), faSysFile);
}

TEST(CopyFileTest, StreamCopyReturnsCodesInsteadOfRaising)
{
  TTempDir tmp;
  // A whole multiple of the 65536 passed below, so the data ends exactly on a boundary of that
  // size.
  const QString src = tmp.Write("src", RandomBytes(3 * 65536));
  EXPECT_EQ(CopyStreamData(src, tmp.File("copy"), 65536), 0);
  EXPECT_EQ(tmp.Read("copy"), ReadWholeFile(src));
  EXPECT_EQ(CopyStreamData(tmp.File("none"), tmp.File("copy2"), 65536), SysErr::FileNotFound);
  // src is a file, so nothing can lie below it. That is reported as PathNotFound, apart from the
  // FileNotFound of a missing source.
  EXPECT_EQ(CopyStreamData(src, tmp.File("src/under"), 65536), SysErr::PathNotFound);
  EXPECT_EQ(CopyStreamData(src, src, 65536), 0);
}
