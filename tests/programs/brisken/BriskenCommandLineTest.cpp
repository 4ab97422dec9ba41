// The starter's command line: one row per option and its edge cases.
#include "foundation/ShutdownModes.h"
#include "programs/brisken/BriskenCommandLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace brisken {
namespace {

// Checks how arguments become the starter's options, with one table row per case and a separate
// test for cutting group names out of a list. Each row names its arguments and a function that
// changes a default options object; the test applies that function and compares the whole result
// with what the reader returned. An option that also altered an unrelated field would therefore
// fail its row.
struct TArgsCase {
  const char* Name;
  QStringList Args;
  std::function<void(TBriskenOptions&)> Expect;  // the changes from the defaults
};

class BriskenCommandLineTest : public ::testing::TestWithParam<TArgsCase> {};

TEST_P(BriskenCommandLineTest, ArgumentsGiveTheirOptions)
{
  const TArgsCase& c = GetParam();
  TBriskenOptions expected;
  c.Expect(expected);
  EXPECT_EQ(ReadBriskenCommandLine(c.Args), expected);
}

using O = TBriskenOptions&;
// Later arguments win: "/l:0" after "/logmode:1" switches the log off again. A missing or
// non-numeric value switches it on, and "/l" is the log option with a colon but the lock screen
// option without one. Case does not matter, and unknown options or values change nothing.
const TArgsCase Cases[] = {
    {"Nothing", {}, [](O) {}},
    {"Force", {"/force"}, [](O o) { o.Force = true; }},
    {"ForceShort", {"/f"}, [](O o) { o.Force = true; }},
    {"ForceWithDash", {"-force"}, [](O o) { o.Force = true; }},
    {"ForceWithTwoDashes", {"--FORCE"}, [](O o) { o.Force = true; }},
    {"LoneSlashIsIgnored", {"/"}, [](O) {}},
    {"Term", {"/term"}, [](O o) { o.TermProgs = true; }},
    {"LogmodeOne", {"/logmode:1"}, [](O o) { o.WriteLog = true; }},
    {"LogmodeZero", {"/logmode:1", "/l:0"}, [](O) {}},
    {"LogmodeWithoutNumber", {"/logmode:"}, [](O o) { o.WriteLog = true; }},
    {"LogmodeNotANumber", {"/logmode:yes"}, [](O o) { o.WriteLog = true; }},
    {"Prompt", {"/prompt"}, [](O o) { o.ActPrompt = true; }},
    {"LockscreenShortWithoutValue", {"/l"}, [](O o) { o.LockScreen = true; }},
    {"Dark", {"/dark"}, [](O o) { o.UseDarkMode = true; }},
    {"EndShutdownShort", {"/end:sh"}, [](O o) { o.LogOffMode = TDownMode::dmShutdown; }},
    {"EndLockdownBeforeLogoff",
     {"/end:lo"},
     [](O o) {
       // "lo" begins both lockdown and logoff, and lockdown wins; "log" is the shortest form that
       // means logoff. Lockdown is a shutdown plus the lock screen, not a mode of its own.
       o.LogOffMode = TDownMode::dmShutdown;
       o.LockScreen = true;
     }},
    {"EndLogoff", {"/end:log"}, [](O o) { o.LogOffMode = TDownMode::dmLogOff; }},
    {"EndRestart", {"/end:Restart"}, [](O o) { o.LogOffMode = TDownMode::dmRestart; }},
    {"EndPoweroff", {"/end:poweroff"}, [](O o) { o.LogOffMode = TDownMode::dmPowerOff; }},
    {"EndUnknownChangesNothing", {"/end:reboot"}, [](O) {}},
    {"SuspendStandby", {"/suspend:st"}, [](O o) { o.SuspendMode = TSuspendMode::smStandby; }},
    {"SuspendHibernate", {"/suspend:hibernate"}, [](O o) { o.SuspendMode = TSuspendMode::smHibernate; }},
    {"SuspendUnknown", {"/suspend:sleep"}, [](O) {}},
    {"IniFolder", {"/ini:/data/conf"}, [](O o) { o.IniPath = "/data/conf"; }},
    {"IniRelative", {"/ini:my"}, [](O o) { o.IniPath = "my"; }},
    {"IniWithoutValue", {"/ini:"}, [](O) {}},
    {"UnknownOptionIgnored", {"/hurry", "/x:1"}, [](O) {}},
    {"OneGroup",
     {"Daily"},
     [](O o) {
       o.ConfigList = "Daily";
       o.LastTask = "Daily";
     }},
    {"TwoGroups",
     {"A", "B"},
     [](O o) {
       // Separate arguments are joined with commas, giving the same list as "A,B" in one argument;
       // LastTask takes the first name.
       o.ConfigList = "A,B";
       o.LastTask = "A";
     }},
    {"CommaList",
     {"A,B"},
     [](O o) {
       o.ConfigList = "A,B";
       o.LastTask = "A";
     }},
    {"GroupWithBlanksAndAnAbsolutePathLikeName",
     {"Evening run", "/srv/x/y"},
     [](O o) {
       // A leading slash alone does not make an option: this path stays a group name, blanks are
       // kept too.
       o.ConfigList = "Evening run,/srv/x/y";
       o.LastTask = "Evening run";
     }},
    {"AfterDoubleDashOptionsAreNames",
     {"--", "/force"},
     [](O o) {
       // Everything after "--" is a name, so Force stays off here.
       o.ConfigList = "/force";
       o.LastTask = "/force";
     }},
    {"DailyForceEndShutdown",
     {"Daily", "/force", "/end:sh"},
     [](O o) {
       o.Force = true;
       o.LogOffMode = TDownMode::dmShutdown;
       o.ConfigList = "Daily";
       o.LastTask = "Daily";
     }},
};

INSTANTIATE_TEST_SUITE_P(Options, BriskenCommandLineTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BriskenGroupNames, NamesAreCutAtCommasAndTrimmed)
{
  // Each call takes the text up to the next comma off the list. After A and B are gone, ",C" is
  // left, so the third call returns an empty name and the fourth C. An empty name is thus not the
  // end of the list; only an empty list is.
  QString list = QStringLiteral("A, B ,,C");
  EXPECT_EQ(CutGroupName(list), "A");
  EXPECT_EQ(CutGroupName(list), "B");
  EXPECT_EQ(CutGroupName(list), "");
  EXPECT_EQ(CutGroupName(list), "C");
  EXPECT_TRUE(list.isEmpty());
}

}  // namespace
}  // namespace brisken
