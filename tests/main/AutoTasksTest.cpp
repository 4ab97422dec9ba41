// The 16 automatic-backup slots in the settings file: every mode round
// trips, the stored forms are those the file format names (checked with
// Python's configparser and datetime, which share nothing with our code),
// and the readers' edge cases.
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "main/AutoTasks.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// TDateTime counts in days with the time of day as a fraction, so the tests do arithmetic on it:
// adding 8.0 / 24 gives 08:00, adding 7 the same time a week later.
TDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

class AutoTaskFile : public ::testing::Test {
protected:
  void SetUp() override { InitBuConsts(); }
  TProgramHome FHome;
  TTempDir FDir;
  QString Ini() const { return FDir.File("tarnwick.ini"); }

  // A section written by hand (UTF-16, as the program writes).
  void WriteSection(const QString& section, const QStringList& lines)
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(Ini(), false);
    ini.WriteInteger("Config", "TaskCount", 16);
    // Only the first "=" separates key and value: "Name=/x/a=b.buj" gives the key Name and the
    // value /x/a=b.buj.
    for (const QString& line : lines)
      ini.WriteString(section, line.section('=', 0, 0), line.section('=', 1));
    ini.Save();
  }
  // Returns one slot by the number in its section name. The caller passes today, so defaults and
  // limits that depend on it do not follow the clock.
  TAutoTask ReadSlot(int index, TDateTime today)
  {
    TAutoTaskList autoTasks;
    LoadAutoTasks(Ini(), autoTasks, FDir.Path(), today);
    return autoTasks[index];
  }
};

// Every mode in its own slot, with week days, times and a rotation.
TAutoTaskList EveryMode(const TTempDir& dir)
{
  TAutoTaskList autoTasks;
  // The mode is also the slot index and the source of the other values, so a slot can be worked
  // out by hand. Slot 3 gets tpLower, ErrStatus 0, the days 0x7F >> 3 = 15, no RunIfMissed, a last
  // run on 23 March and a next start on 31 March at 11:15. Slots above the last mode stay free.
  for (int mode = 0; mode <= int(TAutoStart::asByRequest); ++mode) {
    TAutoTask& t = autoTasks[mode];
    t.SetTask(dir.File(QString("task%1.buj").arg(mode)));
    t.BuProcess = TAutoStart(mode);
    t.AutoEnd = TInteraction(mode % 5);
    t.ThPr = mode % 2 ? TThreadPriority::tpLower : TThreadPriority::tpNormal;
    t.ErrStatus = mode % 3;
    t.WeekDay = 0x7F >> mode;
    t.RunIfMissed = mode % 2 == 0;
    // 0 stands for a slot that has never run; its LastDate is stored as a plain 0 with no date
    // behind it.
    t.LastTime = mode == 0 ? 0 : At(2026, 3, 20 + mode, 12, 30, 15);
    t.NextTime = DateTimeFromQt(QDateTime(QDate(2026, 3, 28).addDays(mode), QTime(8 + mode, 15)));
  }
  // The order in the braces is StepMode, LastZyk, AktZyk, WeekZyk, NumZyk, FullZyk, SchedMode.
  // Numbers that share a stored key differ here, 14 and 3 in Cycles, 3 and 1 in ActCycle, so a
  // swap would show.
  autoTasks[3].SchedProps = TSchedule{1, 5, 3, 1, 14, 3, TSchedMode::smIncr};
  autoTasks[5].SchedProps = TSchedule{2, 1000, 2, 0, 4, 0, TSchedMode::smDiff2};
  return autoTasks;
}

TEST_F(AutoTaskFile, SixteenSlotsRoundTripWithEveryMode)
{
  TAutoTaskList autoTasks = EveryMode(FDir);
  SaveAutoTasks(Ini(), autoTasks);
  TAutoTaskList read;
  // The day passed as today lies after each last run, all of which fall in March. Loading drops a
  // last run later than tomorrow, and LastTime would then come back as 0.
  LoadAutoTasks(Ini(), read, FDir.Path(), At(2026, 4, 10));
  for (int i = 0; i < AutoTaskCount; ++i) {
    SCOPED_TRACE(i);
    if (autoTasks[i].IsFree()) {
      EXPECT_TRUE(read[i].IsFree());
      EXPECT_EQ(read[i].BuProcess, TAutoStart::asNone);
      continue;
    }
    const TAutoTask& a = autoTasks[i];
    const TAutoTask& b = read[i];
    EXPECT_EQ(b.TaskPath, a.TaskPath);
    EXPECT_EQ(b.TaskName, a.TaskName);
    EXPECT_EQ(b.BuProcess, a.BuProcess);
    EXPECT_EQ(b.AutoEnd, a.AutoEnd);
    EXPECT_EQ(b.ThPr, a.ThPr);
    EXPECT_EQ(b.ErrStatus, a.ErrStatus);
    EXPECT_EQ(b.WeekDay, a.WeekDay);
    EXPECT_EQ(b.RunIfMissed, a.RunIfMissed);
    // The file holds whole milliseconds, so the fraction of a day need not return bit for bit.
    // 1e-8 days are about 0.9 ms, which still catches a lost second.
    EXPECT_NEAR(b.LastTime, a.LastTime, 1e-8);
    EXPECT_NEAR(b.NextTime, a.NextTime, 1e-8);
    EXPECT_EQ(b.SchedProps.StepMode, a.SchedProps.StepMode);
    EXPECT_EQ(b.SchedProps.NumZyk, a.SchedProps.NumZyk);
    EXPECT_EQ(b.SchedProps.FullZyk, a.SchedProps.FullZyk);
    EXPECT_EQ(b.SchedProps.AktZyk, a.SchedProps.AktZyk);
    EXPECT_EQ(b.SchedProps.WeekZyk, a.SchedProps.WeekZyk);
    EXPECT_EQ(b.SchedProps.LastZyk, a.SchedProps.LastZyk);
    EXPECT_EQ(b.SchedProps.SchedMode, a.SchedProps.SchedMode);
  }
}

// The section's bytes as the format names them: keys in order, day
// numbers counted from 0001-01-01 as day 1 with " ; yyyy-mm-dd", times in
// milliseconds with " ; hh:nn:ss". Python reads the UTF-16 file.
TEST_F(AutoTaskFile, TheSectionHoldsTheStoredFormsInOrder)
{
  TAutoTaskList autoTasks = EveryMode(FDir);
  SaveAutoTasks(Ini(), autoTasks);
  const QByteArray raw = ReadWholeFile(Ini());
  ASSERT_TRUE(raw.startsWith("\xFF\xFE"));
  // The two bytes of the mark are skipped, and the rest is halved because fromUtf16 takes its
  // length in 16-bit units.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2);
  // Slot 3 traced: Cycles is FullZyk * 1000 + NumZyk = 3014, and ActCycle is WeekZyk * 1000 +
  // AktZyk = 1003. WeekDay is 0x200 plus the days 15, hence 527, without 0x100 because RunIfMissed
  // is false. 12:30:15 is 45015 seconds and 11:15 is 40500 seconds, each stored times 1000. It is
  // compared as one string, so the order of the keys counts too.
  const QString expected = QStringLiteral(
                               "[AutoTask3]\r\n"
                               "Name=%1\r\n"
                               "Caption=task3\r\n"
                               "Mode=3\r\n"
                               "AutoEnd=3\r\n"
                               "Priority=2\r\n"
                               "ErrorStatus=0\r\n"
                               "StepMode=1\r\n"
                               "Cycles=3014\r\n"
                               "ActCycle=1003\r\n"
                               "SchedMode=2\r\n"
                               "LastCycle=5\r\n"
                               "WeekDay=527\r\n"
                               "LastDate=739698 ; 2026-03-23\r\n"
                               "LastTime=45015000 ; 12:30:15\r\n"
                               "BackupDate=739706 ; 2026-03-31\r\n"
                               "BackupTime=40500000 ; 11:15:00\r\n")
                               .arg(FDir.File("task3.buj"));
  EXPECT_TRUE(text.contains(expected)) << text.toStdString();
  EXPECT_TRUE(text.contains("[AutoTask15]\r\nName=\r\nCaption=\r\nMode=0\r\n"));
  EXPECT_TRUE(text.contains("TaskCount=16\r\n"));

  TN_REQUIRE_TOOL("python3");
  // A missing section or key and a failed assert all end Python with a non-zero exit code.
  // Interpolation is off so that a "%" in a path is taken literally. The last line prints one slot
  // with a date and one that never ran.
  const char* script = R"(
import configparser, datetime, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-16')
for i in range(16):
    s = c['AutoTask%d' % i]
    for key in ('LastDate', 'BackupDate'):
        day, _, comment = s[key].partition(' ; ')
        if int(day) > 693594:
            assert datetime.date.fromordinal(int(day)).isoformat() == comment, (i, key, s[key])
    for key in ('LastTime', 'BackupTime'):
        ms, _, comment = s[key].partition(' ; ')
        t = (datetime.datetime(2000, 1, 1) + datetime.timedelta(milliseconds=int(ms))).strftime('%H:%M:%S')
        assert t == comment, (i, key, s[key])
print(c['AutoTask3']['LastDate'], c['AutoTask0']['LastDate'])
)";
  const TToolResult python = RunPython(script, {Ini()});
  EXPECT_EQ(python.ExitCode, 0) << python.Err.toStdString();
  EXPECT_EQ(Out(python), "739698 ; 2026-03-23 0");
}

// One stored WeekDay and what it reads as for a given start mode; an empty Value leaves the key
// out of the file.
struct TWeekDayCase {
  const char* Value;
  TAutoStart Mode;
  unsigned Days;
  bool RunIfMissed;
};

TEST_F(AutoTaskFile, WeekDayMarksReadAsTheFormatSays)
{
  // The low seven bits are the days, 0x100 sets RunIfMissed and 0x200 marks that days were stored.
  // 895 is 0x200 + 0x100 + 127, all days with RunIfMissed. Without 0x200 the mode decides:
  // asDailyAt reads 1 as all days, 127, while asWeekly keeps it as the single day 1.
  const TWeekDayCase cases[] = {
      {"127", TAutoStart::asWeekly, 127, false},
      {"895", TAutoStart::asWeekly, 127, true},   // $37F
      {"513", TAutoStart::asDailyAt, 1, false},   // $201: Monday only
      {"1", TAutoStart::asDailyAt, 127, false},   // written before days existed for the mode
      {"1", TAutoStart::asWeekly, 1, false},
      {"", TAutoStart::asDailyAt, 127, false},    // missing key
  };
  for (const TWeekDayCase& c : cases) {
    SCOPED_TRACE(c.Value);
    QStringList lines{"Name=" + FDir.File("t.buj"), QString("Mode=%1").arg(int(c.Mode))};
    if (*c.Value)
      lines << QString("WeekDay=") + c.Value;
    // Otherwise the WeekDay of the case before could still be there when the last case expects the
    // key to be missing.
    QFile::remove(Ini());
    WriteSection("AutoTask2", lines);
    const TAutoTask t = ReadSlot(2, At(2026, 5, 4));
    EXPECT_EQ(t.WeekDay, c.Days);
    EXPECT_EQ(t.RunIfMissed, c.RunIfMissed);
  }
}

TEST_F(AutoTaskFile, CyclesAndDatesReadWithTheirEdgeCases)
{
  const TDateTime today = At(2026, 5, 4);
  // Cycles splits at the thousands into FullZyk 3 and NumZyk 14, ActCycle likewise into WeekZyk 1
  // and AktZyk 3.
  WriteSection("AutoTask0", {"Name=/x/a.buj", "StepMode=1", "Cycles=3014", "ActCycle=1003"});
  TAutoTask t = ReadSlot(0, today);
  EXPECT_EQ(t.SchedProps.FullZyk, 3);
  EXPECT_EQ(t.SchedProps.NumZyk, 14);
  EXPECT_EQ(t.SchedProps.WeekZyk, 1);
  EXPECT_EQ(t.SchedProps.AktZyk, 3);
  // No dates at all: never ran, next start today at 08:00.
  EXPECT_EQ(t.LastTime, 0);
  EXPECT_DOUBLE_EQ(t.NextTime, today + 8.0 / 24);

  QFile::remove(Ini());
  // With StepMode 2 the thousands of Cycles do not count, so FullZyk is 0 while NumZyk stays 14.
  // Day 739800 is 60 days after today, 739740, and that last run is discarded. The unreadable
  // BackupDate falls back to today, but BackupTime is still used: 36000000 ms are 10 hours.
  WriteSection("AutoTask0", {"Name=/x/a.buj", "StepMode=2", "Cycles=3014", "LastDate=739800 ; 2026-06-30",
                             "LastTime=3600000", "BackupDate=garbage", "BackupTime=36000000 ; 10:00:00"});
  t = ReadSlot(0, today);
  EXPECT_EQ(t.SchedProps.NumZyk, 14);
  EXPECT_EQ(t.SchedProps.FullZyk, 0);
  EXPECT_EQ(t.LastTime, 0) << "a last run after tomorrow is dropped";
  EXPECT_DOUBLE_EQ(t.NextTime, today + 10.0 / 24);

  // A next start under one second past midnight is written as 0.
  TAutoTaskList autoTasks;
  autoTasks[0].SetTask("/x/a.buj");
  autoTasks[0].NextTime = today + 0.5 / 86400;
  SaveAutoTasks(Ini(), autoTasks);
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(Ini()).ReadString("AutoTask0", "BackupTime", ""), "0 ; 00:00:00");
}

TEST_F(AutoTaskFile, TaskCountAboveSixteenDropsTheExtraSections)
{
  WriteSection("AutoTask19", {"Name=/x/late.buj", "Mode=1"});
  {
    // TaskCount is raised in a second step because WriteSection has just set it to 16; with 20 the
    // section AutoTask19 is within the count of the file.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(Ini(), false);
    ini.WriteInteger("Config", "TaskCount", 20);
    ini.Save();
  }
  TAutoTaskList autoTasks;
  LoadAutoTasks(Ini(), autoTasks, FDir.Path(), At(2026, 5, 4));
  SaveAutoTasks(Ini(), autoTasks);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Ini());
  EXPECT_FALSE(ini.SectionExists("AutoTask19"));
  EXPECT_EQ(ini.ReadInteger("Config", "TaskCount", 0), 16);
}

TEST_F(AutoTaskFile, AResultWritesOnlyItsKeys)
{
  TAutoTaskList autoTasks = EveryMode(FDir);
  SaveAutoTasks(Ini(), autoTasks);
  // The slot in memory now differs from the file, so a save that wrote more than the result would
  // change Mode, which must stay 3.
  autoTasks[3].Reset();
  autoTasks[3].ErrStatus = 4;
  autoTasks[3].LastTime = At(2026, 4, 1, 9, 0, 0);
  SaveAutoTaskSchedule(Ini(), autoTasks, 3, 4, false);
  const auto value = [this](const char* key) { return ReadIniString(Ini(), "AutoTask3", key, ""); };
  EXPECT_EQ(value("ErrorStatus"), "4");
  EXPECT_EQ(value("LastDate"), "739698 ; 2026-03-23") << "a failed run keeps the dates";
  EXPECT_EQ(value("Mode"), "3");
  // With true as the last argument the dates move on to 1 April, and ActCycle goes from 1003 to 1,
  // which is WeekZyk 0 and AktZyk 1.
  SaveAutoTaskSchedule(Ini(), autoTasks, 3, 0, true);
  EXPECT_EQ(value("LastDate"), "739707 ; 2026-04-01");
  EXPECT_EQ(value("LastTime"), "32400000 ; 09:00:00");
  EXPECT_EQ(value("ActCycle"), "1");
  EXPECT_EQ(value("Mode"), "3") << "the mode is not a result";
}

TEST(AutoTaskTexts, DescriptionsCompareDatesNotWeekDays)
{
  InitBuConsts();
  const TDateTime monday = At(2026, 5, 4);
  TAutoTask t("/x/daily.buj");
  t.BuProcess = TAutoStart::asDailyAt;
  t.NextTime = monday + 9.5 / 24;
  EXPECT_EQ(t.GetScheduleDesc(monday), "Today at 09:30");
  // A week ahead falls on the same week day: still not today.
  t.NextTime += 7;
  EXPECT_EQ(t.GetScheduleDesc(monday), QString("Next %1 at 09:30").arg(QLocale().dayName(1)));
  t.BuProcess = TAutoStart::asWeekDay;
  EXPECT_EQ(t.GetScheduleDesc(monday), "On first logoff on " + QLocale().dayName(1));
  t.NextTime = monday + 0.5;
  EXPECT_EQ(t.GetScheduleDesc(monday), "Today on next logoff");
  EXPECT_EQ(TAutoTask().GetScheduleDesc(monday), "");

  t.SchedProps = TSchedule{2, 1, 1, 0, 4, 0, TSchedMode::smIncr};
  EXPECT_EQ(t.GetAltSchedDesc(), "DW4-I");
  t.SchedProps = TSchedule{1, 1, 1, 0, 14, 0, TSchedMode::smDiff2};
  EXPECT_EQ(t.GetAltSchedDesc(), "D14-D2");
  // A 14-day cycle is told in week days: AktZyk 3 is Wednesday, and WeekZyk 1, counted from 0, is
  // the second week. The 5-day cycle below does not fit the week, so its step is a plain day
  // number.
  t.SchedProps = TSchedule{1, 1, 3, 1, 14, 0, TSchedMode::smIncr};
  EXPECT_EQ(t.GetScheduleInfo(), QString("Mode: As in task + Incremental\r\nDaily - 2-week cycle\r\nFull on each 2nd %1"
                                         "\r\nCurrent step: %2, 2nd week")
                                     .arg(QLocale().dayName(1), QLocale().dayName(3, QLocale::ShortFormat)));
  t.SchedProps = TSchedule{1, 1, 2, 0, 5, 0, TSchedMode::smNormal};
  EXPECT_EQ(t.GetScheduleInfo(), "Mode: As defined in task\r\nDaily change (5 days)\r\nCurrent step: 2nd day");
  // With StepMode 2 the step is a week, and a length of 6 is shown as two halves of 3 weeks.
  t.SchedProps = TSchedule{2, 1, 1, 0, 6, 0, TSchedMode::smDiff2};
  EXPECT_EQ(t.GetScheduleInfo(), "Mode: As in task + Differential\r\nDaily - weekly change (2x3 weeks)\r\n"
                                 "Current step: 1st week");
  t.SchedProps.StepMode = 0;
  EXPECT_EQ(t.GetAltSchedDesc(), "");
  EXPECT_EQ(t.GetScheduleInfo(), "No schedule configured!");
}

TEST(AutoTaskList, LookUpsSkipFreeAndNamelessSlots)
{
  TAutoTaskList autoTasks;
  autoTasks[2].TaskPath = "/t/A.buj";  // a path without a name does not count
  autoTasks[5].SetTask("/t/a.buj");
  autoTasks[5].BuProcess = TAutoStart::asLogon;
  autoTasks[9].SetTask("/t/a.buj");
  // Case is ignored, so slot 2 would be found first if a path without a name counted. The second
  // argument is the slot where the search starts.
  EXPECT_EQ(autoTasks.IndexOf("/t/A.BUJ"), 5);
  EXPECT_EQ(autoTasks.IndexOf("/t/a.buj", 6), 9);
  EXPECT_EQ(autoTasks.IndexOf(""), -1);
  EXPECT_EQ(autoTasks.FreeSlot(), 0);
  EXPECT_FALSE(autoTasks.CheckSchedule("/t/a.buj"));
  autoTasks[5].SchedProps.StepMode = 1;
  EXPECT_TRUE(autoTasks.CheckSchedule("/t/a.buj"));
  EXPECT_FALSE(autoTasks.IsActive(16));
  EXPECT_TRUE(autoTasks.AutoActive());
  EXPECT_FALSE(autoTasks.WaitActive());
}

TEST(AutoTaskList, ATaskRunsUnattendedWhenAnActiveSlotStartsItsFile)
{
  TAutoTaskList autoTasks;
  autoTasks[3].SetTask("/t/nightly.buj");
  EXPECT_FALSE(AutoTaskRunsUnattended(autoTasks, "/t/nightly.buj"));  // a slot without a start
  autoTasks[3].BuProcess = TAutoStart::asLogon;
  EXPECT_TRUE(AutoTaskRunsUnattended(autoTasks, "/t/nightly.buj"));
  // The path is brought to its plain form before comparing: /t/sub/../nightly.buj is
  // /t/nightly.buj.
  EXPECT_TRUE(AutoTaskRunsUnattended(autoTasks, "/t/sub/../nightly.buj"));
  EXPECT_FALSE(AutoTaskRunsUnattended(autoTasks, "/t/other.buj"));
}

}  // namespace
