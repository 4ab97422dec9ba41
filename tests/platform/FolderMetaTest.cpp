// The finishing of a folder a run made: the source folder's mode, owner,
// access lists (the default list too) and user attributes, judged with
// stat, getfacl and getfattr; nothing written where all is in place.
#include "platform/FolderMeta.h"

#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString Stat(const QString& format, const QString& path)
{
  return Out(RunTool("stat", {"-c", format, path}));
}

QString Acls(const QString& path)
{
  // Without the header: the two folders have different names.
  return Out(RunTool("getfacl", {"-p", "-n", "--omit-header", path}));
}

QString UserAttrs(const QString& path)
{
  QStringList lines;
  for (const QString& line : Out(RunTool("getfattr", {"-d", "-m", "^user\\.", path})).split('\n'))
    if (!line.startsWith("# file:") && !line.isEmpty())
      lines << line;
  return lines.join('\n');
}

TStatInfo StatOf(const QString& path)
{
  TStatInfo st;
  EXPECT_EQ(StatPath(path, false, &st), 0) << path.toStdString();
  return st;
}

struct TModeCase {
  const char* Name;
  mode_t Mode;
};

class FolderMetaModes : public testing::TestWithParam<TModeCase> {};

// A folder made private takes its source's mode whatever it was, the
// set-id and sticky bits too.
TEST_P(FolderMetaModes, AFolderMadePrivateTakesItsSourcesMode)
{
  TTempDir dir;
  const QString src = dir.File("src"), dst = dir.File("dst");
  ASSERT_EQ(MakeDir(src, 0700), 0);
  ASSERT_EQ(SetPathMode(src, GetParam().Mode), 0);
  ASSERT_EQ(MakeDirs(dst, NewFolderMode), 0);
  EXPECT_EQ(Stat("%a", dst), "700") << "made private first";
  EXPECT_EQ(FinishFolderMeta(dst, FolderMetaOf(src, StatOf(src), false, false)), 0);
  EXPECT_EQ(Stat("%a", dst), Stat("%a", src));
  SetPathMode(src, 0700);
  SetPathMode(dst, 0700);
}

INSTANTIATE_TEST_SUITE_P(Modes, FolderMetaModes,
                         testing::Values(TModeCase{"private", 0700}, TModeCase{"group", 0750},
                                         TModeCase{"read_only", 0555}, TModeCase{"sticky", 01777},
                                         TModeCase{"set_group", 02775}, TModeCase{"closed", 0}),
                         [](const testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.Name); });

TEST(FolderMeta, SecurityGivesOwnerAccessAndDefaultListsStreamsTheUserAttributes)
{
  TN_REQUIRE_TOOL("setfacl");
  TN_REQUIRE_TOOL("setfattr");
  TTempDir dir;
  const QString src = dir.File("src"), dst = dir.File("dst");
  ASSERT_EQ(MakeDir(src, 0750), 0);
  ASSERT_EQ(MakeDirs(dst, NewFolderMode), 0);
  if (RunTool("setfacl", {"-m", "u:65534:rx", "-d", "-m", "u:65534:rwx", src}).ExitCode != 0)
    GTEST_SKIP() << "the file system of the test folder keeps no access lists";
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.note", "-v", "kept", src}).ExitCode, 0);
  // An attribute the source lacks goes; the suite's own marks stay.
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.stale", "-v", "old", dst}).ExitCode, 0);
  ASSERT_EQ(RunTool("setfattr", {"-n", "user.tarnwick.attributes", "-v", "2", dst}).ExitCode, 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(QFile::encodeName(src).constData(), 1000, 65534), 0);
  }

  EXPECT_EQ(FinishFolderMeta(dst, FolderMetaOf(src, StatOf(src), true, true)), 0);
  EXPECT_EQ(Acls(dst), Acls(src));
  EXPECT_TRUE(Acls(dst).contains("default:user:65534:rwx")) << Acls(dst).toStdString();
  EXPECT_EQ(Stat("%a", dst), Stat("%a", src));
  if (root) {
    EXPECT_EQ(Stat("%u:%g", dst), "1000:65534");
  }
  EXPECT_EQ(UserAttrs(dst), "user.note=\"kept\"\nuser.tarnwick.attributes=\"2\"");

  // Without the options only the mode follows: no lists, no attributes.
  const QString bare = dir.File("bare");
  ASSERT_EQ(MakeDirs(bare, NewFolderMode), 0);
  EXPECT_EQ(FinishFolderMeta(bare, FolderMetaOf(src, StatOf(src), false, false)), 0);
  EXPECT_FALSE(Acls(bare).contains("65534")) << Acls(bare).toStdString();
  EXPECT_EQ(UserAttrs(bare), "");
  EXPECT_EQ(Stat("%a", bare), "750");
}

// A folder that has it all already is not written: made immutable, any
// write would fail.
TEST(FolderMeta, AFolderThatHasItAllIsNotWritten)
{
  TN_REQUIRE_TOOL("setfacl");
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make the folder immutable (chattr +i)";
  TTempDir dir;
  const QString src = dir.File("src"), dst = dir.File("dst");
  ASSERT_EQ(MakeDir(src, 0700), 0);
  SetPathMode(src, 01750);
  ASSERT_EQ(MakeDirs(dst, NewFolderMode), 0);
  RunTool("setfacl", {"-m", "u:65534:r", "-d", "-m", "u:65534:rx", src});
  RunTool("setfattr", {"-n", "user.note", "-v", "kept", src});
  ::chown(QFile::encodeName(src).constData(), 1000, 1000);
  const TFolderMeta meta = FolderMetaOf(src, StatOf(src), true, true);
  ASSERT_EQ(FinishFolderMeta(dst, meta), 0);
  TUnwritableDir frozen(dst);
  if (!frozen.Ok())
    GTEST_SKIP() << "chattr +i does not work here";
  EXPECT_EQ(FinishFolderMeta(dst, meta), 0);
  // The judge works: a folder that lacks something is written, and fails.
  EXPECT_NE(FinishFolderMeta(dst, FolderMetaOf(src, StatOf(dir.Path()), false, false)), 0);
}

// Run by a user who is not root, on a folder of that user's that a run
// before made read-only: the owner may write into it again.
TEST(FolderMeta, AFolderToFillIsWritableForItsOwner)
{
  TTempDir dir;
  const QString folder = dir.File("filled");
  ASSERT_EQ(MakeDir(folder, 0700), 0);
  ASSERT_EQ(SetPathMode(folder, 0555), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.Path()).constData(), 0755), 0);
    EXPECT_EQ(KeepFolderWritable(-1), SysErr::Success) << "root writes anyway and changes nothing";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(2);
      const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
      ::_exit(fd >= 0 && KeepFolderWritable(fd) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    TFileHandle fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(KeepFolderWritable(fd.Get()), 0);
  }
  EXPECT_EQ(Stat("%a", folder), "755");
}

}  // namespace
