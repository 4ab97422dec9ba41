// The advanced schedule options and the error actions, driven by clicks
// and keys; every value typed survives a save in the store and a reload.
#include "SchedFormsSupport.h"

#include "scheduling/SchedSchedule.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/AdvancedScheduleDlg.h"
#include "scheduling/forms/ErrorActionDlg.h"
#include "scheduling/forms/UnitField.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Opens the advanced schedule and error action dialogs through the functions the program calls,
// EditAdvancedSettings and EditErrorActions, and checks both what the fields show and what comes
// back. Both calls block on a modal dialog, so each test first arms a callback that will act in
// it, then makes the call and compares the settings or mask it passed in. RunDialog wraps this for
// the cases that end with OK; cancelling is armed by hand. One test also sends the values through
// a scheduler store and a second connection.
class AdvancedSchedule : public TWindowedTest {};

// What a number field with a unit list is expected to show: 4320 minutes, for example, as Days and
// 3.
struct TShown {
  TTimeUnit Unit;
  qint64 Value;
};

// Opens the dialog on adv, lets act click and type, presses OK.
bool RunDialog(TAdvancedSettings& adv, std::function<void(TAdvancedScheduleDialog&)> act)
{
  // act is copied into the callback, which runs later, from inside the modal dialog opened below.
  AnswerModal<TAdvancedScheduleDialog>([act](TAdvancedScheduleDialog& d) {
    act(d);
    Click(d.OKBtn);
  });
  // Blocks until the callback has pressed OK, then tells whether the settings were accepted.
  return EditAdvancedSettings(adv);
}

// Settings are kept in minutes, and a field shows them in the largest unit that leaves a whole
// number. 10500 is no whole number of days but exactly 175 hours; 1830 would be 30.5 hours, so it
// stays in minutes. Pressing OK untouched must give back the same minutes.
TEST_F(AdvancedSchedule, StoredNumbersShowInAUnitThatKeepsThemAndComeBackUnchanged)
{
  const struct {
    int Limit;
    TShown LimitShown;
    int Interval;
    TShown IntervalShown;
  } cases[] = {
      {4320, {TTimeUnit::Days, 3}, 90, {TTimeUnit::Minutes, 90}},
      {90, {TTimeUnit::Minutes, 90}, 120, {TTimeUnit::Hours, 2}},
      {120, {TTimeUnit::Hours, 2}, 60, {TTimeUnit::Hours, 1}},
      {10500, {TTimeUnit::Hours, 175}, 1830, {TTimeUnit::Minutes, 1830}},
      {400 * 1440, {TTimeUnit::Days, 400}, 10019, {TTimeUnit::Minutes, 10019}},
  };
  for (const auto& c : cases) {
    TAdvancedSettings adv;
    adv.UseLimit = adv.RepeatTask = true;
    adv.MinutesLimit = c.Limit;
    adv.MinutesInterval = c.Interval;
    const TAdvancedSettings before = adv;
    ASSERT_TRUE(RunDialog(adv, [&c](TAdvancedScheduleDialog& d) {
      EXPECT_EQ(d.Limit->Unit(), c.LimitShown.Unit) << c.Limit;
      EXPECT_EQ(d.Limit->Value(), c.LimitShown.Value) << c.Limit;
      EXPECT_EQ(d.Interval->Unit(), c.IntervalShown.Unit) << c.Interval;
      EXPECT_EQ(d.Interval->Value(), c.IntervalShown.Value) << c.Interval;
    }));
    EXPECT_EQ(adv, before) << c.Limit;
  }
}

TEST_F(AdvancedSchedule, ChoosingAUnitSetsItsRangeAndLeavesTheOtherStepsAlone)
{
  TAdvancedSettings adv;
  adv.UseLimit = true;
  ASSERT_TRUE(RunDialog(adv, [](TAdvancedScheduleDialog& d) {
    // The limit and the interval each have an up-down step; this one is remembered to show that
    // changing the limit's unit does not reach it.
    const int intervalStep = d.Interval->UpDown->Increment();
    // Entry 2 is minutes and entry 0 days. Each choice replaces the value with the unit's own
    // default, 30 or 3, and sets its step and range.
    ChooseEntry(d.Limit->UnitBox, 2);
    EXPECT_EQ(d.Limit->Value(), 30);
    EXPECT_EQ(d.Limit->UpDown->Increment(), 10);
    EXPECT_EQ(d.Limit->Edit->toolTip(), QStringLiteral("Number of minute(s)"));
    ChooseEntry(d.Limit->UnitBox, 0);
    EXPECT_EQ(d.Limit->Value(), 3);
    EXPECT_EQ(d.Limit->Edit->MaxValue(), 3650);
    TypeNumber(d.Limit->Edit, 3650);
    EXPECT_EQ(d.Interval->UpDown->Increment(), intervalStep);
  }));
  // The highest number of days, 3650, comes back as 5256000 minutes.
  EXPECT_EQ(adv.MinutesLimit, 3650 * 1440);
}

// Switching power off clears and disables the battery switch, and switching it on restores both.
// The third click leaves power off, so OK has to store both as off; the other three switches start
// off and are clicked once.
TEST_F(AdvancedSchedule, PowerSwitchTakesTheBatterySwitchAlong)
{
  TAdvancedSettings adv;  // both on
  ASSERT_TRUE(RunDialog(adv, [](TAdvancedScheduleDialog& d) {
    Click(d.cbPower);
    EXPECT_FALSE(d.cbOnBatteries->isChecked());
    EXPECT_FALSE(d.cbOnBatteries->isEnabled());
    Click(d.cbPower);
    EXPECT_TRUE(d.cbOnBatteries->isChecked());
    EXPECT_TRUE(d.cbOnBatteries->isEnabled());
    Click(d.cbPower);
    Click(d.cbWakeUp);
    Click(d.cbNetwork);
    Click(d.cbReRun);
  }));
  EXPECT_FALSE(adv.PowerOnly);
  EXPECT_FALSE(adv.StopBattery);
  EXPECT_TRUE(adv.WakeUp && adv.NetworkOnly && adv.ReRun);
}

TEST_F(AdvancedSchedule, CancelLeavesTheSettingsAsTheyWere)
{
  TAdvancedSettings adv;
  const TAdvancedSettings before = adv;
  // Armed directly, because RunDialog would press OK. The changes made before Cancel must not
  // reach adv.
  AnswerModal<TAdvancedScheduleDialog>([](TAdvancedScheduleDialog& d) {
    Click(d.cbRepeat);
    TypeNumber(d.Interval->Edit, 7);
    Click(d.CancelBtn);
  });
  EXPECT_FALSE(EditAdvancedSettings(adv));
  EXPECT_EQ(adv, before);
}

// Typed into the dialog, written into a trigger, registered, read by a new
// connection and shown again: nothing moves, a past end boundary with its
// seconds included.
TEST_F(AdvancedSchedule, TypedValuesSurviveTheStoreUnchanged)
{
  // All rows share this store and register under the same name, so each pass has to read back its
  // own values and not those of the row before.
  TSchedSandbox box;
  // The rows cover each limit unit. 1439 is one minute short of a day, and a duration of 0 has to
  // survive as 0.
  const struct {
    int LimitUnit;  // in the limit's list: 0 days, 1 hours, 2 minutes
    qint64 Limit, LimitMinutes;
    qint64 Interval;  // minutes
    qint64 Duration;  // hours
  } cases[] = {
      {2, 10500, 10500, 45, 8},
      {0, 400, 400 * 1440, 30, 167},
      {1, 175, 10500, 1439, 0},
  };
  // An expired trigger: its end, with seconds, lies in the past.
  const TDateTime start = std::floor(NowDateTime()) - 30 + 10.5 / 24;
  // TDateTime counts days, so times of day are fractions: 13:07:41 is 47261 seconds out of 86400.
  // The end lies twenty days back, ten days after the start.
  const TDateTime pastEnd = std::floor(NowDateTime()) - 20 + (13 * 3600 + 7 * 60 + 41) / 86400.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit);
    TScheduleValues values = NewSchedule(start);
    // The end date is set here and not typed, so the dialog has to pass it through untouched.
    values.Adv.UseEndDate = true;
    values.Adv.EndDate = pastEnd;
    ASSERT_TRUE(RunDialog(values.Adv, [&c](TAdvancedScheduleDialog& d) {
      Click(d.cbLimit);
      ChooseEntry(d.Limit->UnitBox, c.LimitUnit);
      TypeNumber(d.Limit->Edit, c.Limit);
      Click(d.cbRepeat);
      // The repeat fields open only with this switch, and ChooseEntry below stops at a disabled
      // list.
      EXPECT_TRUE(d.cbRepeat->isChecked());
      EXPECT_TRUE(d.paRepeat->isEnabled());
      // In the interval's list, entry 1 is minutes; the limit's list has them at entry 2.
      ChooseEntry(d.Interval->UnitBox, 1);
      TypeNumber(d.Interval->Edit, c.Interval);
      TypeNumber(d.Duration->Edit, c.Duration);
    }));
    EXPECT_EQ(values.Adv.MinutesLimit, c.LimitMinutes);
    EXPECT_EQ(values.Adv.MinutesInterval, c.Interval);
    EXPECT_EQ(values.Adv.MinutesDuration, c.Duration * 60);
    auto scheduler = box.Connect();
    auto task = NewProgramTask(*scheduler, QStringLiteral("/bin/true"), {});
    WriteSchedule(*task, -1, values);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Adv"), *task, QString(), QString()), 0);

    // A new connection has to read the task from the store, not from objects the first one still
    // holds.
    auto again = box.Connect();
    TRegisteredTask* stored = again->TaskFolder()->Tasks(again->TaskFolder()->IndexOfTask(QStringLiteral("Adv")));
    TScheduleValues read;
    ASSERT_TRUE(ReadSchedule(*stored->Definition()->Triggers(0), NowDateTime(), read));
    // Half a second of tolerance allows for rounding in the fractions of a day, yet a lost 41
    // seconds would still fail.
    EXPECT_NEAR(read.Adv.EndDate, pastEnd, 0.5 / 86400);
    // Shown once more and accepted without a change: the dialog must not round or reset what it
    // loaded.
    TAdvancedSettings shown = read.Adv;
    ASSERT_TRUE(RunDialog(shown, [](TAdvancedScheduleDialog& d) { EXPECT_TRUE(d.cbExpire->isChecked()); }));
    EXPECT_EQ(shown, read.Adv);
    EXPECT_EQ(shown.MinutesLimit, c.LimitMinutes);
    EXPECT_EQ(shown.MinutesInterval, c.Interval);
    EXPECT_EQ(shown.MinutesDuration, c.Duration * 60);
  }
}

class ErrorActions : public TWindowedTest {};

// Each box stands for one bit of the mask, box i for the value 1 shifted left by i. The mask is
// read when the dialog opens and written back on OK.
TEST_F(ErrorActions, TheMaskChecksItsBoxesAndOkGivesTheCheckedOnes)
{
  // 18 is 2 + 16, so boxes 1 and 4 start checked; clicking both clears the mask to 0.
  int mask = 18;
  AnswerModal<TErrorActionDialog>([](TErrorActionDialog& d) {
    EXPECT_EQ(d.gbSettings->title(), QStringLiteral("No Shutdown on these errors"));
    const bool expected[] = {false, true, false, false, true};
    for (int i = 0; i < ErrorActionCount; ++i)
      EXPECT_EQ(d.cbErr[i]->isChecked(), expected[i]) << i;
    Click(d.cbErr[1]);
    Click(d.cbErr[4]);
    Click(d.OKBtn);
  });
  EXPECT_TRUE(EditErrorActions(QPoint(40, 40), QStringLiteral("Shutdown"), mask));
  EXPECT_EQ(mask, 0);
  AnswerModal<TErrorActionDialog>([](TErrorActionDialog& d) {
    Click(d.cbErr[0]);
    Click(d.cbErr[3]);
    Click(d.OKBtn);
  });
  EXPECT_TRUE(EditErrorActions(QPoint(40, 40), QStringLiteral("Standby"), mask));
  // Boxes 0 and 3 give 1 + 8. The mask was 0 before, so nothing else may be in it.
  EXPECT_EQ(mask, 9);
  AnswerModal<TErrorActionDialog>([](TErrorActionDialog& d) {
    Click(d.cbErr[2]);
    Click(d.CancelBtn);
  });
  EXPECT_FALSE(EditErrorActions(QPoint(40, 40), QStringLiteral("Standby"), mask));
  // Box 2 would have made it 13; Cancel keeps 9.
  EXPECT_EQ(mask, 9);
}

}  // namespace
