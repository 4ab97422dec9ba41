/*
 * Checks how percent tokens in paths, log names and program arguments are replaced by dates,
 * folders, volume labels, variables and passwords. Each expander knows its own set of tokens and
 * leaves or drops the others. Most calls pass a fixed time; those that pass none read a
 * replaceable clock, which the fixture sets before each test and resets afterwards. A recurring
 * rule is that text put in for a token is not scanned again, so a value containing percent signs
 * stays as it is.
 */
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/SystemUtils.h"
#include "foundation/DesktopUtils.h"
#include "tests/foundation/FakeVolumes.h"
#include "tests/support/EnvVar.h"
#include "tests/support/GlobalState.h"

#include <gtest/gtest.h>

namespace {

// Thursday, 5 March 2026, 14:07:09: day 64, ISO week 10.
const QDateTime Now(QDate(2026, 3, 5), QTime(14, 7, 9));

class PlaceHolders : public ::testing::Test {
protected:
  // The clock is shared state, so TearDown has to reset it; one test installs a lambda that refers
  // to a local variable of its own body.
  void SetUp() override { SetPlaceholderClock([] { return Now; }); }
  void TearDown() override { SetPlaceholderClock({}); }

  TDefaultLocale FEnglish;
};

}  // namespace

TEST_F(PlaceHolders, PagesHoldTheirTokensInOrder)
{
  EXPECT_EQ(DatePlaceholders.size(), 14);
  EXPECT_EQ(TimePlaceholders.size(), 12);
  EXPECT_EQ(PathPlaceholders.size(), 11);
  EXPECT_EQ(SystemPlaceholders.size(), 10);
  EXPECT_EQ(MailPlaceholders.size(), 8);
  EXPECT_EQ(DevicePlaceholders.size(), 13);
  EXPECT_EQ(ExtProgPlaceholders.size(), 10);
  EXPECT_EQ(LogPlaceholders.size(), 10);
  // The device page is one token of its own followed by the first twelve date tokens, which is why
  // it has 13. A change to the order of the date page shows up here as well.
  EXPECT_EQ(DevicePlaceholders.mid(1), DatePlaceholders.mid(0, 12));
  EXPECT_EQ(LogPlaceholders.join(""),
            "%date%%time%%yaw%%yam%%year%%username%%computername%%dest%%drive%%volume%");
}

TEST_F(PlaceHolders, DateAndTimeTokensInAnyCase)
{
  const QString user = GetCurrentUserName();
  // A count of 0 means there is no run number. Otherwise 5 with "%v#3%" gives ((5 - 1) mod 3) + 1
  // = 2, padded to the digits of the divisor, so "%v#10%" gives "05". Week, month and year cycle
  // in the same way: year 2026 with 4 gives (2025 mod 4) + 1 = 2.
  const struct {
    QString text;
    int count;
    QString result;
  } cases[] = {
      {"/bak/%DATE%", 0, "/bak/2026-03-05"},
      {"%date%_%Date%", 0, "2026-03-05_2026-03-05"},
      {"%yaw% %week% %dnw% %day% %dom% %wom% %month% %year%", 0, "2026-10 10 4 064 05 1 03 2026"},
      {"%dow%-%ldow%-%lmonth%", 0, "Thu-Thursday-March"},
      {"%time% %hour% %minute%", 0, "140709 14 07"},
      {"%user%|%username%", 0, user + "|" + user},
      // Cycle tokens: untouched without a run number, then ((X - 1) mod N) + 1.
      {"%d#3%", 0, "%d#3%"},
      {"%v#3%", 5, "2"},
      {"%v#10%", 5, "05"},
      {"%v#100%", 5, "005"},
      {"%d#7% %w#2% %m#12% %y#4%", 1, "1 2 03 2"},
      {"%V#3%-%v#4%", 5, "2-%v#4%"},  // the first token of a kind decides
      {"a%v#0%b", 5, "ab"},  // no length to divide by
      {"a%v#-2%b", 5, "ab"},
      {"a%v#x%b", 5, "ab"},
      {"a%v#3", 5, "a%v#3"},           // not closed
      // Templates and tokens without a value here disappear.
      {"a%d#?%b%mode%c%volume%d", 1, "abcd"},
      {"a%d#?%b", 0, "ab"},
      {"50% done", 3, "50% done"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandDatePlaceholders(c.text, c.count, Now), c.result) << c.text.toStdString();
}

TEST_F(PlaceHolders, YearAndWeekUseTheIsoWeekYear)
{
  // Year, week and week of the month all follow the Thursday of the day's week. For 3 January 2021
  // that is 31 December 2020, hence year 2020, and as the fifth Thursday of its month it gives 5.
  const struct {
    QDate date;
    QString yaw;
    int wom;
  } cases[] = {
      {QDate(2021, 1, 3), "2020-53", 5},   // Sunday of the last week of 2020
      {QDate(2024, 12, 30), "2025-01", 1}, // Monday of week 1 of 2025
      {QDate(2027, 1, 1), "2026-53", 5},
      {QDate(2026, 3, 1), "2026-09", 4},   // its Thursday is 26 February
      {QDate(2026, 3, 2), "2026-10", 1},
      {QDate(2026, 3, 31), "2026-14", 1},  // its Thursday is 2 April
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandDatePlaceholders("%yaw%", 0, QDateTime(c.date, QTime(9, 0))), c.yaw) << c.date.toString().toStdString();
    EXPECT_EQ(WeekOfMonth(c.date), c.wom) << c.date.toString().toStdString();
  }
  // Log names follow the same rule: the calendar year is 2024, but the week belongs to 2025.
  EXPECT_EQ(ExpandLogPlaceholders("%yaw%", "", QDateTime(QDate(2024, 12, 30), QTime(0, 0))), "2025-01");
}

TEST_F(PlaceHolders, OneExpansionReadsTheClockOnce)
{
  int reads = 0;
  // Replaces the fixture's clock with one that jumps into the next year after its first reading.
  // An expansion that asked twice would mix 2026 with 2027.
  SetPlaceholderClock([&reads] {
    ++reads;
    // Just before midnight on the first reading, the next day afterwards.
    return reads == 1 ? QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)) : QDateTime(QDate(2027, 1, 1), QTime(0, 0));
  });
  // No time is passed here, which is what makes the expander turn to the clock.
  EXPECT_EQ(ExpandDatePlaceholders("%year%/%date%/%ldow%_%time%", 1), "2026/2026-12-31/Thursday_235959");
  EXPECT_EQ(reads, 1);
  // Back to 0, so that the log expansion again gets the reading just before midnight.
  reads = 0;
  EXPECT_EQ(ExpandLogPlaceholders("%date%_%time%_%year%", ""), "2026-12-31_235959_2026");
  EXPECT_EQ(reads, 1);
}

TEST_F(PlaceHolders, EnvironmentVariables)
{
  TEnvVar a("TN_PH_A", "alpha");
  TEnvVar unset("TN_PH_UNSET", QByteArray());
  EXPECT_EQ(ExpandEnvVars("50% done"), "50% done");
  EXPECT_EQ(ExpandEnvVars("%TN_PH_A%x"), "alphax");
  // A variable without a value leaves its token in the text, so the gap stays visible instead of
  // shortening the path.
  EXPECT_EQ(ExpandEnvVars("%TN_PH_UNSET%/x"), "%TN_PH_UNSET%/x");
  // Percent signs are paired from left to right. The pair around "/" uses up the opening sign of
  // the second variable, so that name is left between no pair and stays as text.
  EXPECT_EQ(ExpandEnvVars("%TN_PH_A%/5%/%TN_PH_A%"), "alpha/5%/%TN_PH_A%");  // "%/%" is a pair
  EXPECT_EQ(ExpandEnvVars("x%TN_PH_A%y%z"), "xalphay%z");
  EXPECT_EQ(GetEvarValue("evar(TN_PH_A)"), "alpha");
  // Without the closing bracket the text is not a variable reference and the result is empty.
  EXPECT_EQ(GetEvarValue("evar(TN_PH_A"), QString());
  EXPECT_EQ(GetEvarValue("evarTN_PH_A"), QString());
}

TEST_F(PlaceHolders, VolumeAndVariableValuesCannotAddFoldersToAPath)
{
  TEnvVar host("TN_PH_HOST", "pc1");
  TEnvVar evil("TN_PH_EVIL", "../../etc");
  TEnvVar dots("TN_PH_DOTS", "..");
  // A delimiter inside a value becomes "_", so "../.." turns into the single name ".._..", and a
  // value that is exactly ".." becomes "__". The delimiters of the text itself are kept. A
  // variable that is not set leaves its token standing.
  const struct {
    QString text, volume, result;
  } cases[] = {
      {"/bak/%evar(TN_PH_HOST)%/%date%", "", "/bak/pc1/2026-03-05"},
      {"/bak/%EVAR(TN_PH_HOST)%", "", "/bak/pc1"},
      {"/bak/%evar(TN_PH_NOT_SET)%", "", "/bak/%evar(TN_PH_NOT_SET)%"},
      {"/bak/%volume%/x", "USB", "/bak/USB/x"},
      {"/bak/%volume%/x", "../..", "/bak/.._../x"},
      {"/bak/%volume%/x", "..", "/bak/__/x"},
      {"/bak/%evar(TN_PH_EVIL)%/x", "", "/bak/.._.._etc/x"},
      {"/bak/%evar(TN_PH_DOTS)%/x", "", "/bak/__/x"},
      {"/bak/%v#2%", "", "/bak/1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandVolumePlaceholders(c.text, c.volume, 3, Now), c.result) << c.text.toStdString();
}

TEST_F(PlaceHolders, InsertedValuesAreNeverExpandedAgain)
{
  // These values look like tokens themselves; a second pass over the result would replace them.
  TEnvVar label("TN_PH_LABEL", "%date%");
  TEnvVar cycle("TN_PH_CYCLE", "%v#2%x");
  const struct {
    QString text, volume, result;
  } volumeCases[] = {
      {"/bak/%volume%/%date%", "%date%", "/bak/%date%/2026-03-05"},
      {"/bak/%volume%", "%d#3%%mode%", "/bak/%d#3%%mode%"},
      {"/bak/%evar(TN_PH_LABEL)%/%DATE%", "", "/bak/%date%/2026-03-05"},
      {"/bak/%evar(TN_PH_CYCLE)%/%v#3%", "", "/bak/%v#2%x/3"},
      // A label that would complete a pair around it names no variable.
      {"/bak/%evar(%volume%)%", "TN_PH_LABEL", "/bak/%evar(TN_PH_LABEL)%"},
      // A "%" of the text that ends a token starts no other.
      {"%volume%date%", "x%", "x%date%"},
  };
  for (const auto& c : volumeCases)
    EXPECT_EQ(ExpandVolumePlaceholders(c.text, c.volume, 3, Now), c.result) << c.text.toStdString();

  // The destination of a log name is a path, so its delimiters are kept, unlike those of a volume
  // label.
  EXPECT_EQ(ExpandLogPlaceholders("%dest%-%date%.log", "/bak/%time%", Now), "/bak/%time%-2026-03-05.log");
  TExtProgValues v;
  // The task name spells the password token. It has to survive as text even though the password is
  // filled in after the other tokens; the real token gives nothing, since no password was set, and
  // leaves the trailing blank.
  v.TaskName = "%password%";
  v.Dest = "/b/%date%";
  EXPECT_EQ(ExpandExtProgPlaceholders("%taskname% %dest% %password%", v, TPasswordUse::Revealed, Now),
            "%password% /b/%date% ");
  {
    // The inner block limits the changed HOME to this one check.
    TEnvVar home("HOME", "/home/%date%");
    EXPECT_EQ(ExpandPathPlaceholders("%userprofile%/%profile%"), "/home/%date%//home/%date%");
  }
}

TEST_F(PlaceHolders, PathTokensGiveFoldersWithoutTrailingDelimiter)
{
  EXPECT_EQ(ExpandPathPlaceholders(""), "");
  EXPECT_EQ(ExpandPathPlaceholders("%PROFILE%/x"), GetUserProfileDir() + "/x");
  // ProgPath may end in a delimiter, so it is cut here to avoid a doubled one before "/x".
  EXPECT_EQ(ExpandPathPlaceholders("%progpath%/x"), ExcludeTrailingPathDelimiter(ProgPath()) + "/x");
  EXPECT_EQ(ExpandPathPlaceholders("%apppath%"), GetAppDataFolder());
  EXPECT_EQ(ExpandPathPlaceholders("%perspath%|%desktop%"), GetDocumentsFolder() + "|" + GetDesktopFolder());
  EXPECT_EQ(ExpandPathPlaceholders("[%favorites%]"), "[]");  // no such folder here
  {
    // %programfiles% follows this variable, while %progfiles% keeps to the folder that
    // GetProgramFilesFolder reports, so the two can differ.
    TEnvVar w6432("ProgramW6432", "/opt/64");
    EXPECT_EQ(ExpandPathPlaceholders("%programfiles%|%progfiles%"), "/opt/64|" + GetProgramFilesFolder(0));
  }
  EXPECT_EQ(ExpandPathPlaceholders("%userprofile%"), GetUserProfileDir());
  EXPECT_EQ(ExpandPathPlaceholders("%programdata%"), ExpandPathPlaceholders("%allusersprofile%"));
  EXPECT_EQ(ExpandPathPlaceholders("/x/%user%"), "/x/" + GetCurrentUserName());
  EXPECT_EQ(ExpandPathPlaceholders("/x/%date%"), "/x/%date%");  // not a path token
}

TEST_F(PlaceHolders, DateTokensAreRecognised)
{
  // User name and mode tokens count as well, and "%w#" is enough even without its end.
  for (const char* text : {"a%DATE%", "%d#3%", "%w#", "%v#?%", "%username%", "%mode%", "%hour%"})
    EXPECT_TRUE(HasDatePlaceholder(text)) << text;
  // A cycle over run numbers such as "%v#3%" does not count, but its template "%v#?%" above does.
  for (const char* text : {"plain", "%v#3%", "%dest%", "50%"})
    EXPECT_FALSE(HasDatePlaceholder(text)) << text;
}

TEST_F(PlaceHolders, FixedPathPartEndsBeforeTheFirstPlaceholder)
{
  // The cut falls after the last delimiter before the token, so the result can be used as a
  // folder. A path without tokens comes back whole, and one that begins with a token has no fixed
  // part.
  EXPECT_EQ(GetFixedPathPart("/Backup/%date%/x"), "/Backup/");
  EXPECT_EQ(GetFixedPathPart("smb://srv/share/%user%"), "smb://srv/share/");
  EXPECT_EQ(GetFixedPathPart("/Data"), "/Data");
  EXPECT_EQ(GetFixedPathPart("%date%/x"), "");
}

TEST_F(PlaceHolders, LogNameTokensOfADestination)
{
  // Supplies the mount points and labels used below, so it has to exist before the first path is
  // built from it.
  TFakeVolumes volumes;
  const QString dest = volumes.Mount("usb") + "/bak";
  EXPECT_EQ(ExpandLogPlaceholders("%dest%/%yam%-%volume%.log", dest, Now), dest + "/2026-03-BACKUP.log");
  EXPECT_EQ(ExpandLogPlaceholders("%drive%", dest, Now), volumes.Mount("usb"));
  // For a label path the label is taken from the path as written, in lower case here, and not from
  // the volume's own spelling.
  EXPECT_EQ(ExpandLogPlaceholders("%volume%", ":backup:/x", Now), "backup");
  // A label that matches no volume gives empty text and does not leave the token behind.
  EXPECT_EQ(ExpandLogPlaceholders("[%volume%]", ":absent:/x", Now), "[]");
  EXPECT_EQ(ExpandLogPlaceholders("[%volume%]", volumes.Mount("x_y"), Now), "[]");
  EXPECT_EQ(ExpandLogPlaceholders("%date%_%time%_%year%", "", Now), "2026-03-05_140709_2026");
}

TEST_F(PlaceHolders, PasswordOfAnExternalProgramIsShownOnlyWhenAskedFor)
{
  TExtProgValues v;
  v.TaskName = "daily";
  v.Dest = "/bak";
  v.ZipName = "TN-Zip-2026-03-05";
  // The password contains a date token so that any expansion of it would show in the revealed
  // result.
  v.Password = "pa%date%ss";
  v.Status = "OK";
  const QString arg = "--task=%taskname% --zip=%zipname% --pw=%PASSWORD% --status=%status% --on=%date%";
  // The mask has eight stars although the password has ten characters, so its length does not show
  // either.
  EXPECT_EQ(ExpandExtProgPlaceholders(arg, v, TPasswordUse::Masked, Now),
            "--task=daily --zip=TN-Zip-2026-03-05 --pw=******** --status=OK --on=2026-03-05");
  // The password goes in as it is, after every other token.
  EXPECT_EQ(ExpandExtProgPlaceholders("%password%", v, TPasswordUse::Revealed, Now), "pa%date%ss");
  EXPECT_EQ(ExpandExtProgPlaceholders("%d#3%", v, TPasswordUse::Masked, Now), "%d#3%");  // no cycles here
}
