// The program's command line and its settings file.
#include "foundation/ShutdownModes.h"
#include "programs/quillon/QuillonSettings.h"

#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Expect does not list the whole result. It edits a default-constructed TQuillonOptions, so a
// field that a case leaves alone must keep its default.
struct TCmdCase {
  const char* Name;
  QStringList Args;
  std::function<void(TQuillonOptions&)> Expect;
};

class QuillonCommandLineTest : public ::testing::TestWithParam<TCmdCase> {};

// The whole options structure is compared, so an argument that sets its own field correctly but
// disturbs another one still fails. The unknown option and the bare slash rely on this.
TEST_P(QuillonCommandLineTest, ReadsAsExpected)
{
  TQuillonOptions expected;
  GetParam().Expect(expected);
  EXPECT_EQ(ReadQuillonCommandLine(GetParam().Args), expected);
}

using O = TQuillonOptions;
// The names become part of the test names, for which GoogleTest takes letters, digits and
// underscores and no duplicates. Keep new names to one unique word.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuillonCommandLineTest,
    ::testing::Values(
        TCmdCase{"ProfileForceLogoff", {"work", "/f", "/end:log"},
                 [](O& o) { o.MailProfile = "work"; o.Force = true; o.LogOffMode = TDownMode::dmLogOff; }},
        TCmdCase{"LoMeansLockdownWhichShutsDown", {"/end:lo"}, [](O& o) { o.LogOffMode = TDownMode::dmShutdown; }},
        TCmdCase{"Restart", {"-END:re"}, [](O& o) { o.LogOffMode = TDownMode::dmRestart; }},
        TCmdCase{"IniBeforeOthers", {"/i:x"}, [](O& o) { o.IniOption = "x"; }},
        TCmdCase{"BareSlashStartsNothing", {"/", "-"}, [](O&) {}},
        TCmdCase{"FirstWordIsTheProfile", {"a", "b", "/dark"}, [](O& o) { o.MailProfile = "a"; o.UseDarkMode = true; }},
        TCmdCase{"Values",
                 {"/taskdir:/t", "/backupdir:/b", "/logmode:3x", "/logdir:/l", "/exclude:Trash,Junk", "/wait:12",
                  "/suspend:hib"},
                 [](O& o) {
                   o.JobDir = "/t";
                   o.BuDir = "/b";
                   // Digits count up to the first other character, so "3x" gives 3. Without a
                   // leading digit the two numeric options differ: "/logmode:x" gives 0, "/wait:y"
                   // gives 5.
                   o.LogMode = 3;
                   // The log folder gains a closing slash, while "/t" and "/b" above stay as
                   // typed.
                   o.LogDir = "/l/";
                   o.ExcludedDirs = "Trash,Junk";
                   o.WaitDelay = 12;
                   o.SuspendMode = TSuspendMode::smHibernate;
                 }},
        TCmdCase{"NumbersWithoutDigits", {"/logmode:x", "/wait:y"}, [](O& o) { o.LogMode = 0; o.WaitDelay = 5; }},
        TCmdCase{"PromptWords", {"/prompt:silent"}, [](O& o) { o.StatusPrompt = 4; }},
        TCmdCase{"PromptQuiet", {"/prompt:q"}, [](O& o) { o.StatusPrompt = 2; }},
        TCmdCase{"PromptOther", {"/prompt:delay"}, [](O& o) { o.StatusPrompt = 1; }},
        TCmdCase{"PromptWait", {"/prompt:w"}, [](O& o) { o.StatusPrompt = 0; }},
        TCmdCase{"UnknownIgnored", {"/nosuch", "/force"}, [](O& o) { o.Force = true; }},
        TCmdCase{"AfterDoubleDashAWord", {"--", "/force"}, [](O& o) { o.MailProfile = "/force"; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(QuillonSettingsTest, TheIniOptionNamesAFolderAFileInTheSettingsFolderOrAPath)
{
  EXPECT_EQ(QuillonIniName("", "/cfg"), "/cfg/Quillon.ini");
  // A path with folders in it and no ".ini" ending is taken as a folder, with or without a closing
  // slash, although "/d/cfg" need not exist.
  EXPECT_EQ(QuillonIniName("/d/cfg/", "/cfg"), "/d/cfg/Quillon.ini");
  EXPECT_EQ(QuillonIniName("/d/cfg", "/cfg"), "/d/cfg/Quillon.ini");
  EXPECT_EQ(QuillonIniName("/d/my.ini", "/cfg"), "/d/my.ini");
  EXPECT_EQ(QuillonIniName("my", "/cfg/"), "/cfg/my.ini");
  // A slash in a relative name changes its base: "my" is looked for in the settings folder,
  // "sub/my" below the current directory.
  EXPECT_EQ(QuillonIniName("sub/my", "/cfg/"), QDir::currentPath() + "/sub/my.ini");
}

TEST(QuillonSettingsTest, TheSettingsFileRoundTripsAndMissingKeysTakeTheDefaults)
{
  TTempDir dir;
  // No such file was written, so this also shows that a missing file loads as plain defaults.
  const TQuillonSettings defaults = LoadQuillonSettings(dir.File("none.ini"));
  EXPECT_EQ(defaults, TQuillonSettings());
  EXPECT_EQ(defaults.ExcludedFiles, "parent.lock,.parentlock,global-messages-db.sqlite");
  EXPECT_EQ(defaults.ExcludedTypes, "SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
  TQuillonSettings s;
  s.Top = 10;
  s.Left = 20;
  s.BackupDirectory = ":Stick:/mail/%date%";
  s.MailProfile = "work";
  s.BackupCalendar = false;
  s.WaitTime = 9;
  s.StatusWindow = 3;
  s.ExcludedFiles = "a,b";
  s.ExcludedTypes = "X";
  ASSERT_TRUE(SaveQuillonSettings(dir.File("Quillon.ini"), s, "6.0", nullptr));
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_TRUE(dir.Read("Quillon.ini").startsWith("\xFF\xFE"));
  EXPECT_EQ(LoadQuillonSettings(dir.File("Quillon.ini")), s);
  // This file has no byte order mark and is still read. Its 7 is out of range and falls back to 1
  // instead of being kept or clamped to an end.
  dir.Write("bad.ini", "[Config]\nStatusWindow=7\n");
  EXPECT_EQ(LoadQuillonSettings(dir.File("bad.ini")).StatusWindow, 1);
}

}  // namespace
}  // namespace quillon
