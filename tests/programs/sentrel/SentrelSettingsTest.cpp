// The settings file Sentrel.ini, what the watchdog takes from the main
// program's settings, its command line and its interval controls.
#include "foundation/Preferences.h"
#include "programs/sentrel/SentrelSettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "tests/support/TempDir.h"


#include <gtest/gtest.h>

namespace sentrel {
namespace {

// The y of the position is the default Top and the x the default Left, so a file without Top reads
// as 30.
const TSentrelDefaults Defaults{QPoint(40, 30), QSize(600, 400), QStringLiteral("/home/me/Documents")};

class SentrelSettingsTest : public ::testing::Test {
protected:
  // A task file that exists: entries without one are dropped on reading.
  QString Task(int i) const { return Dir.Write(QString("tasks/t%1.buj").arg(i), "[Global]\r\n"); }

  // Takes a configuration through a real file, so a comparison with the result covers the writer
  // and the reader together.
  TSentrelConfig SavedAndRead(const TSentrelConfig& c) const
  {
    {
      // The inner block ends the writing object before the same file is opened for reading.
      TUnicodeIniFile ini(Dir.File("Sentrel.ini"), TIniOpen::ForWrite);
      WriteSentrelConfig(ini, c);
      ini.Save();
    }
    return ReadSentrelConfig(TUnicodeIniFile(Dir.File("Sentrel.ini"), TIniOpen::ForRead), Defaults);
  }

  TTempDir Dir;
};

struct TRoundTripCase {
  const char* Name;
  int Entries;
  int Interval;
  bool Flags;
};

// Joins the fixture with the rows. WithParamInterface is used because TestWithParam would bring in
// a second ::testing::Test base.
class SettingsRoundTripTest : public SentrelSettingsTest, public ::testing::WithParamInterface<TRoundTripCase> {};

TEST_P(SettingsRoundTripTest, WhatIsWrittenIsReadBack)
{
  const TRoundTripCase& p = GetParam();
  TSentrelConfig c;
  c.Top = 11;
  c.Left = 22;
  c.Height = 480;
  c.Width = 700;
  c.JobDir = "/home/me/tasks/";
  c.Interval = p.Interval;
  c.SysTray = c.WriteLog = p.Flags;
  for (int i = 0; i < p.Entries; ++i) {
    // The index varies every field. Entry 7, for example, keeps 7 old copies, is enabled because 7
    // % 3 is 1, has three files because 7 % 4 is 3, and as an odd one has no ListedUntil. Entry 0
    // is disabled and has no files.
    TStoredEntry e{Task(i), QString("/data/d%1").arg(i), i % 10, i % 3 != 0, {}, {}};
    for (int j = 0; j < i % 4; ++j)
      e.Files << QString("sub dir/file %1.txt").arg(j);
    // Kept while monitoring runs, so a start after a kill looks since then.
    if (i % 2 == 0)
      e.ListedUntil = QDateTime(QDate(2026, 5, 1), QTime(10, i, 7, 123), Qt::UTC);
    c.Entries.push_back(e);
  }
  const TSentrelConfig read = SavedAndRead(c);
  TSentrelConfig expected = c;
  // The writer stores only the first entries up to the limit, so with 27 given the last two are
  // expected to be missing and the others unchanged.
  if (expected.Entries.size() > size_t(MaxMonitorEntries))
    expected.Entries.resize(MaxMonitorEntries);
  EXPECT_EQ(read, expected);
  const TMemIniFile ini(Dir.File("Sentrel.ini"));
  EXPECT_EQ(ini.ReadInteger("Config", "Count", -1), int(expected.Entries.size()));
  // Sections count from 00, so the one numbered like the limit would be the first beyond it.
  EXPECT_FALSE(ini.SectionExists(QString("Monitor%1").arg(MaxMonitorEntries)));
  // Needs both an even and an odd entry. Entry 0 has the minute 0 and so gives 10:00:07.123, with
  // its milliseconds; entry 1 has an invalid time, for which no key is written at all.
  if (p.Entries > 1) {
    EXPECT_EQ(ini.ReadString("Monitor00", "ListedUntil", ""), "2026-05-01T10:00:07.123Z");
    EXPECT_FALSE(ini.ValueExists("Monitor01", "ListedUntil"));
  }
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_TRUE(Dir.Read("Sentrel.ini").startsWith("\xFF\xFE")) << "the suite's UTF-16 form";
}

// The rows cover an empty list, the interval -1 for no periodic backups, and entry counts on both
// sides of the limit: 25 are all stored, 27 are cut.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRoundTripTest,
                         ::testing::Values(TRoundTripCase{"NoEntries", 0, 1800, false},
                                           TRoundTripCase{"NoPeriodicBackups", 3, -1, true},
                                           TRoundTripCase{"SecondsInterval", 5, 45, false},
                                           TRoundTripCase{"TheMostEntries", 25, 7200, true},
                                           TRoundTripCase{"BeyondTheMostOnlyTheFirstAreStored", 27, 600, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SentrelSettingsTest, ReadsOnlyTheFirstEntriesAndDropsThoseWithoutTheirTaskFile)
{
  // Written by hand, because the writer would not produce such a file: more entries than the
  // limit, a height that is too low, an interval of 0, and a foreign section.
  QString text = "[Global]\r\nOld=1\r\n[Config]\r\nCount=30\r\nHeight=100\r\nInterval=0\r\n";
  for (int i = 0; i < 30; ++i)
    text += QString("[Monitor%1]\r\nBackupTask=%2\r\nDirectory=/d%1\r\nCount=2\r\nFile000=a\r\nFile001=\r\n")
                .arg(i, 2, 10, QChar('0'))
                .arg(i == 3 ? Dir.File("gone.buj") : Task(i));
  Dir.Write("Sentrel.ini", text.toUtf8());
  const TSentrelConfig c = ReadSentrelConfig(TMemIniFile(Dir.File("Sentrel.ini")), Defaults);
  // The limit counts sections and not surviving entries: of 30 sections the first 25 are looked
  // at, and number 3 is then dropped, which leaves 24. Monitor25 does not move up to fill the gap.
  ASSERT_EQ(c.Entries.size(), 24u) << "Monitor00 to Monitor24 without the one whose task is gone";
  // With Monitor03 dropped, the entry of Monitor04 takes index 3.
  EXPECT_EQ(c.Entries[3].Directory, "/d04");
  EXPECT_EQ(c.Entries[0].Files, QStringList{"a"}) << "empty names are not waiting files";
  EXPECT_EQ(c.Height, 400) << "never below the designed height";
  // An interval of 0 reads as -1, the value for no periodic backups.
  EXPECT_EQ(c.Interval, -1);
  // The file names no JobDir, so it is built from the documents folder in Defaults.
  EXPECT_EQ(c.JobDir, "/home/me/Documents/Tarnwick/");
  EXPECT_EQ(c.Top, 30);

  // Loads the old file with its 30 sections, so the writer has leftovers to clear. The 24 entries
  // now fill Monitor00 to Monitor23, and the old Monitor24 has to go. Nothing is saved; the checks
  // look at the object itself.
  TMemIniFile ini(Dir.File("Sentrel.ini"));
  WriteSentrelConfig(ini, c);
  EXPECT_FALSE(ini.SectionExists("Global"));
  EXPECT_FALSE(ini.SectionExists("Monitor24")) << "sections of entries no longer there go";
  EXPECT_EQ(ini.ReadInteger("Config", "Count", 0), 24);
}

TEST_F(SentrelSettingsTest, TakesTheMainProgramsDriveMaskTypesAndLogFolder)
{
  const QString folder = Dir.File("settings");
  // The folder has no settings file yet, so this shows the values used without one.
  const TMainProgramValues none = ReadMainProgramValues(folder);
  EXPECT_EQ(none.NoCompress, "") << "without the main settings every type is compressed";
  EXPECT_EQ(none.LogDir, folder + "/");

  Dir.Write("settings/tarnwick.ini",
            QString("[Config]\r\nDriveId=Disk?\r\nNoCompress=iso,ZST\r\nProtDir=%1\r\n").arg(Dir.File("logs")).toUtf8());
  EXPECT_EQ(ReadMainProgramValues(folder).LogDir, folder + "/") << "a log folder that does not exist";
  // Creates the folder "logs" that ProtDir names. Until then the settings folder serves as the log
  // folder, as the check before shows.
  Dir.Write("logs/x", "");
  const TMainProgramValues v = ReadMainProgramValues(folder);
  EXPECT_EQ(v.DriveId, "Disk?");
  // The types from the file are added to the default list and sorted with it; they do not replace
  // it. The file names only iso and ZST, so the leading 7z and ace can only come from the
  // defaults.
  EXPECT_EQ(v.NoCompress, SortCommaText("iso,ZST," + DefaultNoCompress));
  EXPECT_TRUE(v.NoCompress.startsWith("7z,ace,")) << v.NoCompress.toStdString();
  EXPECT_EQ(v.LogDir, Dir.File("logs") + "/");
}

// The arguments of one start and the three switches they must give.
struct TOptionCase {
  QStringList Args;
  bool Hide, Dark, Force;
};

class CommandLineTest : public ::testing::TestWithParam<TOptionCase> {};

// An argument counts when the option's name begins with it, whatever the case and whether it
// follows a slash, one dash or two. So "hid" selects hide, while "hidden" is longer than the
// option and selects nothing. Unknown words are passed over without an error.
TEST_P(CommandLineTest, AnyLeadingPartSelectsTheFirstOptionItNames)
{
  const TSentrelOptions o = ReadSentrelCommandLine(GetParam().Args);
  EXPECT_EQ(o.Hide, GetParam().Hide);
  EXPECT_EQ(o.Dark, GetParam().Dark);
  EXPECT_EQ(o.Force, GetParam().Force);
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest,
                         ::testing::Values(TOptionCase{{"/h"}, true, false, false},
                                           TOptionCase{{"-HIDE"}, true, false, false},
                                           TOptionCase{{"/hid", "/f"}, true, false, true},
                                           TOptionCase{{"/hide", "/force"}, true, false, true},
                                           TOptionCase{{"--dark"}, false, true, false},
                                           TOptionCase{{"/d"}, false, true, false},
                                           // An empty option word names nothing.
                                           TOptionCase{{"/"}, false, false, false},
                                           TOptionCase{{"/hidden", "/x", "word"}, false, false, false}));

// Stored is the number of seconds in the file, Shown what the controls make of it, and Saved the
// seconds those controls give back. Saved is smaller than Stored where the shown unit cannot hold
// the remainder.
struct TIntervalCase {
  int Stored;
  TIntervalControls Shown;
  int Saved;
};

class IntervalTest : public ::testing::TestWithParam<TIntervalCase> {};

// Goes both ways, from the stored seconds to the controls and back to seconds. Showing an interval
// and saving it again can therefore shorten it, as the first two rows do.
TEST_P(IntervalTest, StoredIntervalsShowInTheirLargestWholeUnit)
{
  const TIntervalCase& c = GetParam();
  const TIntervalControls shown = IntervalControlsOf(c.Stored);
  EXPECT_EQ(shown.Periodic, c.Shown.Periodic);
  EXPECT_EQ(int(shown.Unit), int(c.Shown.Unit));
  EXPECT_EQ(shown.Value, c.Shown.Value);
  EXPECT_EQ(shown.Min, c.Shown.Min);
  EXPECT_EQ(shown.Max, c.Shown.Max);
  EXPECT_EQ(shown.Step, c.Shown.Step);
  EXPECT_EQ(IntervalSeconds(shown.Periodic, shown.Unit, shown.Value), c.Saved);
}

// 7250 seconds hold two whole hours, so the controls show 2 hours, the other 50 seconds are lost
// and 7200 is saved. 400 seconds become 6 minutes, saved as 360. For -1 the controls are off but
// still show 10 minutes, and saving gives -1 whatever they show.
INSTANTIATE_TEST_SUITE_P(
    Intervals, IntervalTest,
    ::testing::Values(TIntervalCase{7250, {true, TIntervalUnit::Hours, 2, 1, 12, 1}, 7200},
                      TIntervalCase{400, {true, TIntervalUnit::Minutes, 6, 1, 360, 1}, 360},
                      TIntervalCase{45, {true, TIntervalUnit::Seconds, 45, 5, 295, 5}, 45},
                      TIntervalCase{1800, {true, TIntervalUnit::Minutes, 30, 1, 360, 1}, 1800},
                      TIntervalCase{3600, {true, TIntervalUnit::Hours, 1, 1, 12, 1}, 3600},
                      TIntervalCase{-1, {false, TIntervalUnit::Minutes, 10, 1, 360, 1}, -1}));

}  // namespace
}  // namespace sentrel
