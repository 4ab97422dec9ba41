// The planner's command line: one row per option and its edge cases.
#include "programs/almanor/AlmanorCommandLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace almanor {
namespace {

// One row of the table. Expect edits a default TAlmanorOptions, and the result is compared as a
// whole, so a row also fails when an option it does not mention has changed.
struct TArgsCase {
  const char* Name;
  QStringList Args;
  std::function<void(TAlmanorOptions&)> Expect;  // the changes from the defaults
};

class AlmanorCommandLineTest : public ::testing::TestWithParam<TArgsCase> {};

TEST_P(AlmanorCommandLineTest, ArgumentsGiveTheirOptions)
{
  const TArgsCase& c = GetParam();
  TAlmanorOptions expected;
  c.Expect(expected);
  EXPECT_EQ(ReadAlmanorCommandLine(c.Args), expected);
}

using O = TAlmanorOptions&;
// The short forms depend on the value as well as the letters: "/d" alone is dark mode, while
// "/de:3" is the delay. A delay that is no number leaves the default, but a negative one becomes
// 0. An option that is not understood, or "/ini:" without a value, is handed on as it was typed.
const TArgsCase Cases[] = {
    {"Nothing", {}, [](O) {}},
    {"ScheduleName", {"Weekly"}, [](O o) { o.SchedName = "Weekly"; }},
    {"LastScheduleNameCounts", {"Weekly", "Daily"}, [](O o) { o.SchedName = "Daily"; }},
    {"DelayInCapitals", {"/DELAY:12"}, [](O o) { o.Wait = 12; }},
    {"DelayNotANumberKeepsFive", {"/delay:soon"}, [](O) {}},
    {"DelayShort", {"/de:3"}, [](O o) { o.Wait = 3; }},
    {"DelayNegativeIsZero", {"/delay:-4"}, [](O o) { o.Wait = 0; }},
    {"DAloneIsDark", {"/d"}, [](O o) { o.UseDarkMode = true; }},
    {"IniShort", {"/i:x.ini"}, [](O o) { o.IniOption = "x.ini"; }},
    {"IniWithoutValueIsHandedOn", {"/ini:"}, [](O o) { o.OtherOptions = {"/ini:"}; }},
    {"InteractiveShortWithDash", {"-inter"}, [](O o) { o.IntAct = true; }},
    {"LoneSlashIsIgnored", {"/", "-"}, [](O) {}},
    {"OthersHandedOnInOrderAndSpelling",
     {"-force", "Weekly", "/prompt:wait"},
     [](O o) {
       o.SchedName = "Weekly";
       // The name between the two options is taken out; the rest keep their order, and "-force"
       // keeps its dash.
       o.OtherOptions = {"-force", "/prompt:wait"};
     }},
    {"AfterTwoDashesEverythingIsAName", {"--", "/dark"}, [](O o) { o.SchedName = "/dark"; }},
    {"AnAbsolutePathIsAName", {"/home/jo/plan"}, [](O o) { o.SchedName = "/home/jo/plan"; }},
};

// The row's Name becomes part of the test's name, so it must be unique in its table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, AlmanorCommandLineTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TIniCase {
  const char* Name;
  const char* Option;
  const char* Expected;
};

class AlternativeIniTest : public ::testing::TestWithParam<TIniCase> {};

TEST_P(AlternativeIniTest, TheIniValueNamesTheSettingsFile)
{
  // The folder is joined as it stands, so it needs its closing slash: "plan" gives
  // "/home/jo/.config/Tarnwick/plan.ini". An absolute value leaves the folder unused.
  EXPECT_EQ(AlternativeIniName(GetParam().Option, "/home/jo/.config/Tarnwick/"), GetParam().Expected);
}

// The extension is looked for in the last part of the path; the dot of ".local" must not count, or
// "plan" would stay without ".ini".
const TIniCase IniCases[] = {
    {"AbsoluteGetsTheExtension", "/cfg/plan", "/cfg/plan.ini"},
    {"AbsoluteWithExtension", "/cfg/plan.cfg", "/cfg/plan.cfg"},
    {"DotInAFolderIsNoExtension", "/home/jo/.local/plan", "/home/jo/.local/plan.ini"},
    {"RelativeLiesInTheSettingsFolder", "plan", "/home/jo/.config/Tarnwick/plan.ini"},
};

INSTANTIATE_TEST_SUITE_P(Files, AlternativeIniTest, ::testing::ValuesIn(IniCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The main program gets the folder of a settings file given with "ini:",
// never the planner's own file, which its settings would overwrite.
TEST(DefaultMainOptionsTest, HideAndLogModeAndTheSettingsFolderWhenGiven)
{
  // With false the path is not used at all, so the list has no "/ini:" argument.
  EXPECT_EQ(DefaultMainOptions(false, "/x/Almanor.ini"), QStringList({"/hide", "/logmode:1"}));
  // One argument each, whatever the path holds.
  EXPECT_EQ(DefaultMainOptions(true, "/cfg/my plan/plan.ini"),
            QStringList({"/hide", "/logmode:1", "/ini:/cfg/my plan/"}));
}

}  // namespace
}  // namespace almanor
