// What the automatic-backup page does to a slot, without its window: the
// proposals of a new mode, the next start that the page's values give, the
// questions before a change, the rows of the schedule list, the text of
// the clipboard and of the tray's notice.
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "main/AutoPageRules.h"
#include "main/AutoRuns.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Checks the rules behind the automatic-backup page as plain functions on values, with "now"
// passed in instead of read from a clock. An edit goes from SlotEditOf or ProposeMode into a
// TSlotEdit, and StoreSlotEdit and ApplyTimeAndDays carry it into a TAutoTask. The list, clipboard
// and tray tests share the slots built by ThreeSlots and compare whole texts, so spacing and line
// ends count. Days are a bit mask that starts with Monday as 1, so Monday and Friday together are
// 17.
TDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

// 2026-05-04 is a Monday.
constexpr unsigned Mon = 1, Wed = 4, Fri = 16, AllDays = 127;

class AutoPage : public ::testing::Test {
protected:
  void SetUp() override { InitBuConsts(); }
};

TEST_F(AutoPage, ANewModeProposesItsTimeDaysAndStatusWindow)
{
  // The seconds are there to be dropped: 14:37:52 must be proposed as minute 14 * 60 + 37 = 877.
  const TDateTime now = At(2026, 5, 6, 14, 37, 52);  // a Wednesday
  struct TCase {
    TAutoStart Mode;
    int Minutes;
    unsigned Days;
    bool RunIfMissed;
    TInteraction AutoEnd;
  } cases[] = {
      {TAutoStart::asDailyAt, 14 * 60 + 37, AllDays, true, TInteraction::iaDelay},
      {TAutoStart::asLogoff, 8 * 60, Mon, false, TInteraction::iaDelay},
      {TAutoStart::asWeekly, 600, Mon, true, TInteraction::iaPrompt},
      {TAutoStart::asWeekDay, 600, Mon, true, TInteraction::iaDelay},
      {TAutoStart::asByRequest, 600, AllDays, false, TInteraction::iaPrompt},
      {TAutoStart::asLogon, 600, Mon, false, TInteraction::iaPrompt},
  };
  // Neither value is a proposal of its own. A result of 600 shows that the mode left the time
  // alone, and since Friday is in no expected row, it shows that the mode replaced the days.
  TSlotEdit before;
  before.Minutes = 600;
  before.Days = Fri;
  for (const TCase& c : cases) {
    const TSlotEdit e = ProposeMode(before, c.Mode, now);
    EXPECT_EQ(e.Mode, c.Mode);
    EXPECT_EQ(e.Minutes, c.Minutes) << int(c.Mode);
    EXPECT_EQ(e.Days, c.Days) << int(c.Mode);
    EXPECT_EQ(e.RunIfMissed, c.RunIfMissed) << int(c.Mode);
    EXPECT_EQ(e.AutoEnd, c.AutoEnd) << int(c.Mode);
    EXPECT_EQ(SlotControlsOf(c.Mode).RunIfMissedVisible, c.RunIfMissed) << "ticked exactly where it shows";
  }
}

TEST_F(AutoPage, TheControlsOfEachMode)
{
  struct TCase {
    TAutoStart Mode;
    bool Time, NotBefore, Days, Missed;
  } cases[] = {
      {TAutoStart::asNone, false, false, false, false},
      {TAutoStart::asLogon, false, false, false, false},
      {TAutoStart::asDaily, false, false, false, false},
      {TAutoStart::asDailyAt, true, false, true, true},
      {TAutoStart::asLogoff, true, true, false, false},
      {TAutoStart::asWeekly, false, false, true, true},
      {TAutoStart::asWeekDay, false, false, true, true},
      {TAutoStart::asByRequest, false, false, true, false},
  };
  for (const TCase& c : cases) {
    const TSlotControls s = SlotControlsOf(c.Mode);
    // Comparing the four flags as one array reports them together. TimeIsNotBefore is set for the
    // logoff mode alone, where the time is the earliest one for a run and not a start time.
    EXPECT_EQ((std::array{s.TimeVisible, s.TimeIsNotBefore, s.DaysVisible, s.RunIfMissedVisible}),
              (std::array{c.Time, c.NotBefore, c.Days, c.Missed}))
        << int(c.Mode);
  }
}

TEST_F(AutoPage, TheChosenTimeAndDaysGiveTheNextStart)
{
  // The cases turn on this moment: 08:00 has passed and 18:00 is still to come. With Monday and
  // Friday chosen, 08:00 therefore moves past Thursday to Friday the 8th. The logoff cases have
  // Monday chosen and still expect Thursday the 7th, so that mode ignores the days.
  const TDateTime nine = At(2026, 5, 6, 9);  // Wednesday 09:00
  struct TCase {
    const char* Name;
    TAutoStart Mode;
    int Minutes;
    unsigned Days;
    TDateTime Next;
  } cases[] = {
      {"a time already past starts tomorrow", TAutoStart::asDailyAt, 8 * 60, AllDays, At(2026, 5, 7, 8)},
      {"then on the next chosen day", TAutoStart::asDailyAt, 8 * 60, Mon | Fri, At(2026, 5, 8, 8)},
      {"a time still to come is today", TAutoStart::asDailyAt, 18 * 60, Wed, At(2026, 5, 6, 18)},
      {"the logoff time", TAutoStart::asLogoff, 8 * 60, Mon, At(2026, 5, 7, 8)},
      {"an unreadable time is tomorrow noon", TAutoStart::asLogoff, -1, Mon, At(2026, 5, 7, 12)},
      {"the first logoff may be today", TAutoStart::asWeekDay, 0, Wed, At(2026, 5, 6) + 1.0 / 864000},
      {"the first logon is from tomorrow on", TAutoStart::asWeekly, 0, Wed, At(2026, 5, 13) + 1.0 / 864000},
  };
  for (const TCase& c : cases) {
    TAutoTask slot("/t/a.buj");
    TSlotEdit e;
    e.Mode = c.Mode;
    e.Minutes = c.Minutes;
    e.Days = c.Days;
    // The same order as for an edited slot: first the mode and its values are stored, then the
    // next start is worked out from time and days.
    StoreSlotEdit(slot, e, nine);
    ApplyTimeAndDays(slot, e, nine);
    // Times count in days, so 1e-7 is about 9 ms. That is finer than the 1.0 / 864000 (a tenth of
    // a second) which the weekly and weekday cases expect after midnight, so a missing offset
    // would fail.
    EXPECT_NEAR(slot.NextTime, c.Next, 1e-7) << c.Name << ": " << LocalQtFromDateTime(slot.NextTime).toString().toStdString();
  }
}

TEST_F(AutoPage, StoringTakesTheValuesTheModeUses)
{
  const TDateTime now = At(2026, 5, 6, 9);
  TAutoTask slot("/t/a.buj");
  slot.BuProcess = TAutoStart::asWeekly;
  slot.WeekDay = Fri;
  slot.NextTime = At(2026, 5, 8, 0);
  // Starting from the slot's own values leaves mode and days equal to the stored ones, which is
  // what lets the next start survive the first StoreSlotEdit.
  TSlotEdit e = SlotEditOf(slot);
  e.RunIfMissed = true;
  e.AutoEnd = TInteraction::iaQuietError;
  e.Priority = TThreadPriority::tpLowest;
  StoreSlotEdit(slot, e, now);
  EXPECT_EQ(slot.NextTime, At(2026, 5, 8, 0)) << "unchanged mode and days keep the next start";
  EXPECT_TRUE(slot.RunIfMissed);
  EXPECT_EQ(slot.AutoEnd, TInteraction::iaQuietError);
  EXPECT_EQ(slot.ThPr, TThreadPriority::tpLowest);

  // The edit still has RunIfMissed set from above, so the false expected below must come from the
  // new mode and not from the edit.
  e.Mode = TAutoStart::asByRequest;
  e.Days = Mon | Wed;
  StoreSlotEdit(slot, e, now);
  EXPECT_EQ(slot.WeekDay, Mon | Wed);
  EXPECT_FALSE(slot.RunIfMissed) << "a request is never missed";
  EXPECT_EQ(slot.TaskPath, "/t/a.buj");
}

TEST_F(AutoPage, ListsMapOntoTheSlotsFields)
{
  const TInteraction ends[] = {TInteraction::iaPrompt, TInteraction::iaDelay, TInteraction::iaQuiet,
                               TInteraction::iaErrorPrompt, TInteraction::iaQuietError};
  // Both directions are checked, because an index that maps to one value and back to another would
  // change a slot that was merely opened and stored.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AutoEndOfIndex(i), ends[i]);
    EXPECT_EQ(AutoEndIndex(ends[i]), i);
  }
  // iaNone has no row of its own and is shown as row 1, the one of iaDelay.
  EXPECT_EQ(AutoEndIndex(TInteraction::iaNone), 1);
  const TThreadPriority priorities[] = {TThreadPriority::tpNormal, TThreadPriority::tpLowest,
                                        TThreadPriority::tpLower, TThreadPriority::tpHigher};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(PriorityOfIndex(i), priorities[i]);
    EXPECT_EQ(PriorityIndex(priorities[i]), i);
  }
  // A priority without a row falls back to row 0, tpNormal.
  EXPECT_EQ(PriorityIndex(TThreadPriority::tpTimeCritical), 0);
  // One row for each value from 0 to asByRequest; a mode added behind it needs a row and a change
  // here.
  EXPECT_EQ(AutoStartItems().size(), int(TAutoStart::asByRequest) + 1);
  EXPECT_EQ(AutoEndItems().size(), 5);
  EXPECT_EQ(PriorityItems().size(), 4);
}

TEST_F(AutoPage, AsksBeforeChangingOrDisablingAUsedSlot)
{
  // The new mode picks the wording: asNone asks about disabling, another mode about changing, and
  // the slot's name goes in parentheses.
  EXPECT_EQ(ModeChangeQuestion(TAutoStart::asLogon, TAutoStart::asNone, "home"),
            "Do you really want to disable this automatic backup (home)?");
  EXPECT_EQ(ModeChangeQuestion(TAutoStart::asLogon, TAutoStart::asDailyAt, "home"),
            "Do you really want to change this automatic backup (home)?");
  EXPECT_EQ(ModeChangeQuestion(TAutoStart::asNone, TAutoStart::asDailyAt, "home"), "");
  EXPECT_EQ(ModeChangeQuestion(TAutoStart::asLogon, TAutoStart::asLogon, "home"), "");
}

// Slots 1, 12 and 16 used: 12 active with a rotation and a failed run.
TAutoTaskList ThreeSlots()
{
  TAutoTaskList autoTasks;
  // The list counts from 0 and the texts from 1, so index 11 is slot 12 and index 15 is slot 16.
  autoTasks[0].SetTask("/t/home.buj");
  autoTasks[0].BuProcess = TAutoStart::asLogon;
  autoTasks[11].SetTask("/t/photos.buj");
  autoTasks[11].BuProcess = TAutoStart::asDailyAt;
  autoTasks[11].NextTime = At(2026, 5, 6, 18, 30);
  autoTasks[11].WeekDay = Wed;
  autoTasks[11].ErrStatus = 4;
  autoTasks[11].SchedProps = TSchedule{2, 1, 1, 0, 4, 0, TSchedMode::smIncr};
  // Has a task but no mode set, which makes the slot used yet inactive: it is listed, as
  // "Deactivated".
  autoTasks[15].SetTask("/t/old.buj");
  return autoTasks;
}

TEST_F(AutoPage, TheScheduleListHasTwoRowsPerUsedSlot)
{
  const QVector<TScheduleRow> rows = ScheduleRows(ThreeSlots(), At(2026, 5, 6));
  // Stops here on a wrong count, as the indexes below would run past the end. Three used slots
  // with two rows each give 6: rows 2 and 3 belong to slot 12, rows 4 and 5 to slot 16.
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[2].Caption, "12th ") << "slot numbers in decimal";
  EXPECT_EQ(rows[2].Text, "Backup task: photos");
  EXPECT_TRUE(rows[2].First);
  EXPECT_EQ(rows[3].Text, "Today at 18:30");
  EXPECT_EQ(rows[3].Extra, " (DW4-I)");
  EXPECT_TRUE(rows[3].Failed);
  EXPECT_TRUE(rows[3].Active);
  EXPECT_EQ(rows[5].Text, "Deactivated");
  EXPECT_FALSE(rows[5].Active);
  // Slot holds the index in the list, 15 for the 16th slot, while the caption shows the number.
  EXPECT_EQ(rows[5].Slot, 15);

  // An empty list still yields one row for its message, and the slot number -1 keeps it from being
  // taken for slot 0.
  const QVector<TScheduleRow> none = ScheduleRows(TAutoTaskList(), 0);
  ASSERT_EQ(none.size(), 1);
  EXPECT_EQ(none[0].Slot, -1);
  EXPECT_EQ(none[0].Text, "No automatic backups configured");
}

TEST_F(AutoPage, TheClipboardListHasColumns)
{
  const QString text = SchedulesListText(ThreeSlots(), "Tarnwick 6.3");
  const QStringList lines = text.split('\n');
  ASSERT_GE(lines.size(), 7);
  EXPECT_EQ(lines[0], "Tarnwick 6.3 - Automatic backups");
  EXPECT_EQ(lines[1], QString(lines[0].size(), '='));
  EXPECT_EQ(lines[2], "     Backup task              Schedule");
  EXPECT_EQ(lines[4], " 1:  home                     Always on logon");
  // The day name is looked up by number, with Wednesday as 3, while the mask holds the same day as
  // 4.
  const QString mode = "At 18:30 on " + GetShortDayName(3);
  // The mode text is padded to 35 characters so that the schedule codes line up. Lines without a
  // code, such as those of slots 1 and 16, end right after their text.
  EXPECT_EQ(lines[5], "12:  photos                   " + mode.leftJustified(35) + "DW4-I");
  EXPECT_EQ(lines[6], "16:  old                      Deactivated");
  // The rule stands above the slot lines but takes its length from them, so those lines must be
  // known before it can be written.
  EXPECT_EQ(lines[3], QString(lines[5].size(), '-')) << "as long as the longest slot line";
}

TEST_F(AutoPage, TheTraysNoticeListsTheUsedSlots)
{
  // Entries are separated by CRLF, with none after the last. Neither the failed run nor the
  // schedule code of slot 12 appears in this text.
  EXPECT_EQ(GetSchedulesAsText(ThreeSlots(), At(2026, 5, 6)),
            "1st: Backup task: home\r\n     - Next backup: On next logon\r\n"
            "12th: Backup task: photos\r\n     - Next backup: Today at 18:30\r\n"
            "16th: Backup task: old\r\n     - Deactivated");
  EXPECT_EQ(GetSchedulesAsText(TAutoTaskList(), 0), "No automatic backups configured");
}

}  // namespace
