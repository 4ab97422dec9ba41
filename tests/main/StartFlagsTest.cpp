/*
 * Checks how command-line words become start flags and what is then decided from them: one-click
 * backups, running beside other instances, the elevated restart and the first file argument. A
 * table of argument lists drives the mask test, while the other tests call the functions directly.
 * The elevation test passes the arguments kept by ReadStartOptions on to ElevatedStart, so it
 * depends on both.
 */
#include "main/StartFlags.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct TFlagCase {
  QStringList Args;
  quint32 Mask;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFlagCase; without it a failing row would be printed as raw bytes.
void PrintTo(const TFlagCase& c, std::ostream* os)
{
  *os << c.Args.join(' ').toStdString();
}

class StartFlags : public ::testing::TestWithParam<TFlagCase> {};

TEST_P(StartFlags, ComeFromTheOptions)
{
  EXPECT_EQ(ReadStartOptions(GetParam().Args, QString()).Flags.Mask(), GetParam().Mask) << GetParam().Args.join(' ').toStdString();
}

// Masks add up bit by bit: /force, /auto and /edit give 0x01 + 0x02 + 0x20 = 0x23. The whole mask
// is compared, so a flag too many fails as well.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFlags,
    ::testing::Values(TFlagCase{{"/force", "t.buj"}, 0x01}, TFlagCase{{"-cl"}, 0x01}, TFlagCase{{"/showlog"}, 0x01},
                      TFlagCase{{"/auto"}, 0x02}, TFlagCase{{"/ini:x.ini"}, 0x04}, TFlagCase{{"/portable"}, 0x04},
                      TFlagCase{{"/end:shutdown"}, 0x10}, TFlagCase{{"/edit"}, 0x20}, TFlagCase{{"/elevate"}, 0x40},
                      TFlagCase{{"/directory:/srv"}, 0x01}, TFlagCase{{"/force", "/auto", "/edit"}, 0x23},
                      // empty words and values match nothing
                      TFlagCase{{"/"}, 0x00}, TFlagCase{{"/end:"}, 0x00}, TFlagCase{{"/ini:"}, 0x00},
                      TFlagCase{{"/home/me/force.buj"}, 0x00}, TFlagCase{{"--", "/force"}, 0x00},
                      TFlagCase{{"task.buj", ""}, 0x00}));

// The file manager's one-click backup is a batch start that may ask for
// the default task; other batch starts never ask.
TEST(StartFlags, AOneClickBackupIsKnownFromItsFolder)
{
  EXPECT_TRUE(ReadStartOptions({"/hide", "/dir:/home/me/Photos"}, QString()).OneClick);
  EXPECT_TRUE(ReadStartOptions({"/directory:/srv", "/force"}, QString()).OneClick);
  EXPECT_FALSE(ReadStartOptions({"/force", "t.buj"}, QString()).OneClick);
  EXPECT_FALSE(ReadStartOptions({"/dir:"}, QString()).OneClick);
  EXPECT_FALSE(ReadStartOptions({"/home/me/dir:x.buj"}, QString()).OneClick);
}

TEST(StartFlags, ResponseFilesCount)
{
  TTempDir dir;
  const QString file = dir.Write("r.txt", "/force\n");
  EXPECT_TRUE(ReadStartOptions({"@" + file}, QString()).Flags.Contains(TStartFlag::sfBatch));
}

TEST(StartFlags, OnlyPlainInteractiveStartsKeepOneInstance)
{
  for (TStartFlag f : {TStartFlag::sfBatch, TStartFlag::sfEdit, TStartFlag::sfEnd, TStartFlag::sfSettingsFile})
    EXPECT_TRUE(RunsBesideOtherInstances(TStartFlags{f}));
  EXPECT_FALSE(RunsBesideOtherInstances(TStartFlags{}));
  EXPECT_FALSE(RunsBesideOtherInstances(TStartFlags{TStartFlag::sfAuto}));
}

TEST(ElevatedRestart, PassesEveryArgumentButElevateAsItsOwnArgument)
{
  // Two arguments contain spaces, so joining or splitting them anywhere on the way would change
  // the list.
  const TStartOptions o = ReadStartOptions({"/elevate", "/force", "my task.buj", "/ini:a b.ini"}, QString());
  const TElevatedStart s = ElevatedStart("/usr/bin/tarnwick", o.Arguments);
  EXPECT_EQ(s.Program, "pkexec");
  EXPECT_EQ(s.Arguments, (QStringList{"/usr/bin/tarnwick", "/force", "my task.buj", "/ini:a b.ini"}));
}

TEST(FirstFileArgument, SkipsOptionsAndResponseFiles)
{
  EXPECT_EQ(GetFirstFileArgument({"/force", "@x", "/home/me/a.buj", "b.buj"}), "/home/me/a.buj");
  EXPECT_EQ(GetFirstFileArgument({"/force", "-x"}), "");
}

}  // namespace
