// Almanor.ini: the round trip of every key, the defaults of missing keys
// and sections, the limit of 99 stored schedules, the run's three keys,
// and the file's form as the suite's other programs read it.
#include "programs/almanor/AlmanorSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace almanor {
namespace {

// A schedule of seven steps gets weekday 3, which differs from the default 1, so a FirstDay lost
// on the way would show. Other step counts get 0, the value for a numbered rotation.
TSchedTask Schedule(const QString& name, int cycles, int steps, bool diff)
{
  TSchedTask s;
  s.SName = name;
  s.Task = "/tasks/" + name + ".buj";
  s.Cycles = cycles;
  s.Steps = steps;
  s.FirstDay = steps == 7 ? 3 : 0;
  s.Diff = diff;
  return s;
}

class AlmanorSettingsTest : public ::testing::Test {
protected:
  QString Ini() const { return Dir.File("conf/Almanor.ini"); }
  // The fallback position has two different numbers, so Left and Top mixed up would be noticed: x
  // is Left, y is Top.
  TAlmanorSettings Load() const { return LoadAlmanorSettings(Ini(), QPoint(7, 9), "/docs/Tarnwick/"); }
  TTempDir Dir;
};

TEST_F(AlmanorSettingsTest, EveryKeyRoundTrips)
{
  TAlmanorSettings s;
  // The values here differ from those Load passes as defaults; otherwise a key that was never
  // written could still compare equal.
  s.Top = 120;
  s.Left = 40;
  s.JobDir = "/data/jobs/";
  s.Schedules.push_back(Schedule("Weekly", 2, 7, true));
  TSchedTask t = Schedule("Büro Ω", 3, 4, false);
  t.NextCyc = 5;
  t.LastFull = 0;
  t.LastDay = 46000;
  t.Silent = true;
  s.Schedules.push_back(t);
  SaveAlmanorSettings(Ini(), s);
  EXPECT_EQ(Load(), s);

  // The stored form: UTF-16 LE with its mark and the suite's keys.
  const QByteArray raw = Dir.Read("conf/Almanor.ini");
  ASSERT_TRUE(raw.startsWith("\xFF\xFE"));
  const TMemIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("Unicode", "Encoding", ""), "UTF-16LE");
  EXPECT_EQ(ini.ReadString("Unicode", "Program", ""), "Almanor");
  // Both the keys and their order are fixed. Count is no field of the settings but the number of
  // schedules, from which the reader knows how many sections to expect.
  EXPECT_EQ(ini.ReadSection("Config"), QStringList({"Top", "Left", "JobDir", "Count"}));
  // Sections count from 0 with two digits, so the second schedule is Sched01. Switches are stored
  // as 0 or 1.
  EXPECT_EQ(ini.ReadSectionValues("Sched01"),
            QStringList({"Name=Büro Ω", "Task=/tasks/Büro Ω.buj", "Cycles=3", "Steps=4", "FirstDay=0",
                         "Differential=0", "NextCycle=5", "LastFull=0", "LastDay=46000", "Silent=1"}));
}

TEST_F(AlmanorSettingsTest, AMissingFileGivesNoSchedulesAndTheDefaults)
{
  QString error;
  const TAlmanorSettings s = LoadAlmanorSettings(Ini(), QPoint(7, 9), "/docs/Tarnwick/", &error);
  // A missing file is the normal state before the first save and so is no error.
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(s.Schedules.empty());
  EXPECT_EQ(s.Left, 7);
  EXPECT_EQ(s.Top, 9);
  EXPECT_EQ(s.JobDir, "/docs/Tarnwick/");
}

TEST_F(AlmanorSettingsTest, MissingSectionsAreNamedAfterThemselvesWithDefaults)
{
  // Count alone decides how many schedules are read: it says 3 while one section exists, so two
  // are made from defaults.
  Dir.Write("conf/Almanor.ini", "[Config]\nCount=3\n[Sched00]\nName=Only\nSteps=5\nDifferential=0\n");
  const TAlmanorSettings s = Load();
  ASSERT_EQ(s.Schedules.size(), 3u);
  EXPECT_EQ(s.Schedules[0].SName, "Only");
  EXPECT_EQ(s.Schedules[0].Steps, 5);
  EXPECT_FALSE(s.Schedules[0].Diff);
  EXPECT_EQ(s.Schedules[1].SName, "Sched01");
  EXPECT_EQ(s.Schedules[2].SName, "Sched02");
  TSchedTask defaults;
  defaults.SName = "Sched02";
  // The comparison ties the reader's defaults to the initial values of TSchedTask; a change to one
  // needs the same change to the other.
  EXPECT_EQ(s.Schedules[2], defaults);
  EXPECT_EQ(defaults.Cycles, 2);
  EXPECT_EQ(defaults.Steps, 7);
  EXPECT_EQ(defaults.FirstDay, 1);
  EXPECT_TRUE(defaults.Diff);
}

// A run must never divide by a step count of 0 or start beyond the rotation.
TEST_F(AlmanorSettingsTest, HandEditedValuesOutsideTheRangesAreBroughtIntoThem)
{
  Dir.Write("conf/Almanor.ini", "[Config]\nCount=2\n[Sched00]\nCycles=0\nSteps=0\nNextCycle=50\n"
                                "[Sched01]\nSteps=7\nFirstDay=9\nLastFull=-3\n");
  const TAlmanorSettings s = Load();
  EXPECT_EQ(s.Schedules[0].Cycles, MinCycles);
  EXPECT_EQ(s.Schedules[0].Steps, MinSteps);
  // A NextCycle past the end is not cut to the last step but set to 0, the position of a schedule
  // that has not yet run. FirstDay 9 likewise falls back to 1.
  EXPECT_EQ(s.Schedules[0].NextCyc, 0);
  EXPECT_EQ(s.Schedules[1].FirstDay, 1);
  EXPECT_EQ(s.Schedules[1].LastFull, 0);
}

TEST_F(AlmanorSettingsTest, AHundredSchedulesAreSavedAsNinetyNine)
{
  TAlmanorSettings s;
  for (int i = 0; i < 100; ++i)
    s.Schedules.push_back(Schedule(QString("S%1").arg(i), 2, 7, true));
  SaveAlmanorSettings(Ini(), s);
  const TMemIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("Config", "Count", 0), 99);
  EXPECT_TRUE(ini.SectionExists("Sched98"));
  // Sections run from Sched00 to Sched98, which makes 99; the schedule named S99 is dropped, and
  // Count agrees with what was written.
  EXPECT_FALSE(ini.SectionExists("Sched99"));
}

TEST_F(AlmanorSettingsTest, ARunStoresOnlyItsThreeKeysAndKeepsTheRest)
{
  TAlmanorSettings s;
  s.Schedules.push_back(Schedule("A", 2, 7, true));
  s.Schedules.push_back(Schedule("B", 3, 4, true));
  SaveAlmanorSettings(Ini(), s);
  // Starts as a copy of the second schedule, so that index 1 below matches the section it came
  // from.
  TSchedTask changed = s.Schedules[1];
  changed.NextCyc = 4;
  changed.LastFull = 1;
  changed.LastDay = 46001;
  changed.Cycles = 9;  // not a run key: stays as stored
  StoreRunPosition(Ini(), 1, changed);
  // Built from the first settings, so Cycles is expected to be 3 still, and schedule A must come
  // through untouched.
  TAlmanorSettings expected = s;
  expected.Schedules[1].NextCyc = 4;
  expected.Schedules[1].LastFull = 1;
  expected.Schedules[1].LastDay = 46001;
  EXPECT_EQ(Load(), expected);
}

TEST_F(AlmanorSettingsTest, AFailedSaveRaisesAndLeavesTheOldFile)
{
  TAlmanorSettings s;
  s.Schedules.push_back(Schedule("A", 2, 7, true));
  SaveAlmanorSettings(Ini(), s);
  const QByteArray before = Dir.Read("conf/Almanor.ini");
  // A plain file where a folder is needed makes the save fail for every user, which taking away
  // write permission would not do for root.
  Dir.Write("blocker", "a file, so no folder can be made below it");
  EXPECT_THROW(SaveAlmanorSettings(Dir.File("blocker/Almanor.ini"), s), Exception);
  EXPECT_THROW(StoreRunPosition(Dir.File("blocker/Almanor.ini"), 0, s.Schedules[0]), Exception);
  EXPECT_EQ(Dir.Read("conf/Almanor.ini"), before);
}

}  // namespace
}  // namespace almanor
