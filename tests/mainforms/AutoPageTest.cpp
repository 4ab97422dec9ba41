// The automatic-backup page of the main window, used as a user would with
// a clock the test sets: a new mode proposes its values, questions guard a
// used slot, the chosen time gives the next start, a failed run shows, the
// rotation dialog changes the slot, the autostart entry follows the slots
// (checked by the desktop's own validator), the keys and the list lead to
// their slots, and page and dialog are drawn in the light and dark style.
#include "backup/TaskEnums.h"
#include "foundation/DayNames.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/TaskNames.h"
#include "main/AutostartEntry.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/RotationDlg.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/ExternalTool.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CheckCombo.h"
#include "ui/StyleUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

// Wednesday 2026-05-06, 09:17:40 (a function: the clock's conversions are not ready before main).
TDateTime TestNow()
{
  // The 40 seconds matter: a proposed time of 09:17 has already passed, so its next start is a day
  // later.
  return At(2026, 5, 6, 9, 17, 40);
}

// Opens the main window on one automatic backup slot and works its controls by object name. Slots
// count from 0 here and from 1 in the texts shown, so slot 0 is the "1st". Settings are written
// before OpenOn; a window that is already open needs ReloadSettings to see a change.
class AutoPageWindow : public TMainWindowFixture {
protected:
  // The clock is replaced before the page is shown, so that the next starts are worked out from
  // the fixed time. Pending events are then processed, so that visibility can be checked.
  std::unique_ptr<TBuMainForm> OpenOn(int slot)
  {
    auto form = OpenWindow();
    form->Now = TestNow;
    form->ShowAutoBackups(slot);
    QApplication::processEvents();
    return form;
  }
  // The name and the widget class must both fit the form. A miss is recorded here with the name,
  // which tells more than the failure that follows in the caller.
  template <class W>
  W* Find(const TBuMainForm& form, const char* name)
  {
    auto* w = form.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void ChooseMode(const TBuMainForm& form, TAutoStart mode)
  {
    // The entries stand in the order of the TAutoStart values, so the mode serves as the index.
    auto* combo = Find<QComboBox>(form, "cbAutoStart");
    combo->setCurrentIndex(int(mode));
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is sent by
    // hand to run the page's reaction.
    emit combo->activated(int(mode));
  }
  // Makes a task file and assigns it to the slot. No mode is written, so the slot shows "Never"
  // until a test adds one. Later WriteSettings calls add to these keys and do not replace them.
  QString SlotTask(int slot, const QString& name)
  {
    const QString task = ExampleTask(name + ".buj", FDir.File(name));
    WriteSettings({"Config/TaskCount=16", QString("AutoTask%1/Name=%2").arg(slot).arg(task)});
    return task;
  }
};

// Going from Never to a mode asks nothing, even though the slot already has a task; going from one
// active mode to another asks first.
TEST_F(AutoPageWindow, ANewDailyTimeAsksNothingAndProposesTheCurrentTimeAndAllDays)
{
  SlotTask(0, "home");
  const auto form = OpenOn(0);
  EXPECT_EQ(Find<QGroupBox>(*form, "gbAutoStart")->title(), "1st Backup schedule");
  EXPECT_FALSE(Find<QTimeEdit>(*form, "dtpAutoTime")->isVisible()) << "Never shows no time";
  EXPECT_FALSE(form->KeepRunningInBackground());
  ChooseMode(*form, TAutoStart::asDailyAt);
  EXPECT_TRUE(FBoxes.Hints.isEmpty()) << FBoxes.Hints.join('|').toStdString();
  EXPECT_TRUE(form->KeepRunningInBackground()) << "a timed slot keeps the program running";
  auto* time = Find<QTimeEdit>(*form, "dtpAutoTime");
  EXPECT_TRUE(time->isVisible());
  EXPECT_EQ(time->time(), QTime(9, 17));
  EXPECT_EQ(Find<QLabel>(*form, "laAutoTime")->text(), "at");
  // One bit for each day with Monday as bit 0: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127.
  EXPECT_EQ(Find<TCheckComboBox>(*form, "ccWeekdays")->Selected(), 127u);
  auto* missed = Find<QCheckBox>(*form, "cbRunIfMissed");
  EXPECT_TRUE(missed->isVisible() && missed->isChecked());
  EXPECT_EQ(Find<QComboBox>(*form, "AutoEndCbx")->currentText(), "Close automatically");
  const TAutoTask& slot = form->AutoTasks()[0];
  EXPECT_EQ(slot.BuProcess, TAutoStart::asDailyAt);
  // Today's 09:17:00 lies 40 seconds back, so the start moves to 7 May. The tolerance covers
  // rounding in the floating-point time.
  EXPECT_NEAR(slot.NextTime, At(2026, 5, 7, 9, 17), 1e-7) << "the current minute has begun: tomorrow";

  // "On first logon" is a change of a used slot: asked, and Monday only.
  FBoxes.Answers = {TModalResult::mrYes};
  ChooseMode(*form, TAutoStart::asWeekly);
  ASSERT_EQ(FBoxes.Hints.size(), 1);
  EXPECT_EQ(FBoxes.Hints[0], "Do you really want to change this automatic backup (home)?");
  EXPECT_EQ(Find<TCheckComboBox>(*form, "ccWeekdays")->Selected(), 1u);
  EXPECT_FALSE(Find<QTimeEdit>(*form, "dtpAutoTime")->isVisible());
  EXPECT_EQ(Find<QComboBox>(*form, "AutoEndCbx")->currentText(), "Wait for prompt");
  // Monday after Wednesday 6 May is the 11th. This mode has no time of day, so the start is
  // midnight.
  EXPECT_NEAR(form->AutoTasks()[0].NextTime, At(2026, 5, 11), 1e-5) << "next Monday";
}

TEST_F(AutoPageWindow, DisablingAUsedSlotAsksWithItsNameAndNoKeepsTheMode)
{
  SlotTask(2, "photos");
  // Mode 1 is "Always on logon", as the checks below show.
  WriteSettings({"AutoTask2/Mode=1"});
  const auto form = OpenOn(2);
  // The answer must be in place before the mode changes, since the question is asked during that
  // call.
  FBoxes.Answers = {TModalResult::mrNo};
  ChooseMode(*form, TAutoStart::asNone);
  ASSERT_EQ(FBoxes.Hints.size(), 1);
  EXPECT_EQ(FBoxes.Hints[0], "Do you really want to disable this automatic backup (photos)?");
  // ChooseMode has already moved the box to Never, so after a No the page must set it back as well
  // as keep the slot's mode.
  EXPECT_EQ(Find<QComboBox>(*form, "cbAutoStart")->currentText(), "Always on logon");
  EXPECT_EQ(form->AutoTasks()[2].BuProcess, TAutoStart::asLogon);
}

TEST_F(AutoPageWindow, APastTimeStartsOnTheNextChosenDay)
{
  SlotTask(1, "work");
  // The low seven bits choose all days. The further bit is stored beside them and does not show in
  // the slot's WeekDay, which is 17 below.
  WriteSettings({"AutoTask1/Mode=3", "AutoTask1/WeekDay=" + QString::number(0x200 | 0x7F)});
  const auto form = OpenOn(1);
  auto* days = Find<TCheckComboBox>(*form, "ccWeekdays");
  // Cleared first, so that the two days set next are the only ones chosen.
  days->CheckAll(false);
  days->SetChecked(0, true);  // Monday
  days->SetChecked(4, true);  // and Friday, as clicked in the list
  Find<QTimeEdit>(*form, "dtpAutoTime")->setTime(QTime(8, 0));
  // Counted from Wednesday 6 May, the nearest of Monday and Friday is Friday the 8th.
  EXPECT_NEAR(form->AutoTasks()[1].NextTime, At(2026, 5, 8, 8), 1e-7) << "08:00 has passed: Friday";
  // Monday is bit 0 and Friday bit 4, so the value is 1 + 16 = 17.
  EXPECT_EQ(form->AutoTasks()[1].WeekDay, 1u | 16u);
  auto* list = Find<QTreeWidget>(*form, "lvSchedules");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Day names count from 1 for Monday, so Friday is 5 here but index 4 in the day list.
  EXPECT_EQ(list->topLevelItem(1)->text(1), "Next " + GetLongDayName(5) + " at 08:00");
}

TEST_F(AutoPageWindow, AFailedRunShowsARedRowWithTheStatusImageAndItsResult)
{
  SlotTask(3, "music");
  // An active slot whose last run ended with errors. No time of a run is stored, so the page shows
  // the error together with "Not yet run".
  WriteSettings({"AutoTask3/Mode=2", "AutoTask3/ErrorStatus=4"});
  const auto form = OpenOn(3);
  auto* list = Find<QTreeWidget>(*form, "lvSchedules");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "4th ");
  EXPECT_EQ(list->topLevelItem(0)->text(1), "Backup task: music");
  // Each slot takes two rows, the first with its number and task, the second with its state and
  // next start.
  const QTreeWidgetItem* second = list->topLevelItem(1);
  EXPECT_FALSE(second->icon(0).isNull()) << "the status image";
  // The colour tells whether the slot is active and not how its last run ended; the failure shows
  // in the image and the status label.
  EXPECT_EQ(second->foreground(1).color(), QColor(0x00, 0x80, 0x00)) << "active: green";
  EXPECT_EQ(Find<QLabel>(*form, "LastBackupStatus")->text(), "Errors during backup!");
  EXPECT_EQ(Find<QLabel>(*form, "LastAutoBuTime")->text(), "Not yet run");
  EXPECT_EQ(Find<QLabel>(*form, "laAutoLog")->text(), "Log: Long");

  // Deactivated, the row turns red.
  WriteSettings({"AutoTask3/Mode=0"});
  // The open window keeps its own copy of the settings, so the changed mode shows only after a
  // reload.
  form->ReloadSettings();
  // The row is fetched anew, because a reload may rebuild the list and leave the earlier item
  // pointer dangling.
  EXPECT_EQ(list->topLevelItem(1)->foreground(1).color(), QColor(0xFF, 0x00, 0x00));
}

TEST_F(AutoPageWindow, TheAutostartEntryFollowsTheSlotsEditedOnThePage)
{
  const QString task = ExampleTask("daily.buj", FDir.File("daily"));
  const QString entry = AutostartEntryPath();
  {
    // The block ends the window's life before the autostart entry is checked and before the next
    // window reads the settings back.
    const auto form = OpenOn(5);
    // Takes the place of the file dialog, which would otherwise wait for a user.
    form->AutoPage()->ChooseTaskFile = [&task](QWidget*, const QString&) { return task; };
    Find<QPushButton>(*form, "bbLoadAutoTask")->click();
    EXPECT_TRUE(FBoxes.Hints.isEmpty()) << "a free slot is taken without a question";
    EXPECT_EQ(Find<QLineEdit>(*form, "AutoTaskName")->text(), "daily");
    EXPECT_EQ(Find<QToolButton>(*form, "AutoTaskBtn5")->toolTip(), "daily");
    ChooseMode(*form, TAutoStart::asLogon);
    form->close();
  }
  ASSERT_TRUE(QFileInfo::exists(entry));
  // The line break after the option matters: it shows that the command ends there, without the "
  // /stay" expected at the end of this test.
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(entry)).contains(" /auto\n"));
  TN_REQUIRE_TOOL("desktop-file-validate");
  TToolResult check = RunTool("desktop-file-validate", {entry});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
  // The validator can print a warning and still exit with 0, so its output must be empty too.
  EXPECT_TRUE(check.Out.trimmed().isEmpty()) << check.Out.toStdString();
  {
    const auto form = OpenOn(5);
    EXPECT_EQ(Find<QComboBox>(*form, "cbAutoStart")->currentText(), "Always on logon") << "kept in the settings file";
    FBoxes.Answers = {TModalResult::mrYes};
    Find<QPushButton>(*form, "bbRemTask")->click();
    // value(0) gives an empty text if no question was asked, so the check fails cleanly and does
    // not read past the list.
    EXPECT_EQ(FBoxes.Hints.value(0), "Do you really want to remove this automatic backup (daily)?");
    EXPECT_TRUE(form->AutoTasks()[5].IsFree());
    EXPECT_EQ(Find<QComboBox>(*form, "cbAutoStart")->currentText(), "Never");
    form->close();
  }
  // Removing the last active slot must also delete the file, or the program would still start at
  // logon.
  EXPECT_FALSE(QFileInfo::exists(entry)) << "no active slot: no start at logon";

  // Kept in the background without a slot: a start that only stays.
  {
    const auto form = OpenOn(0);
    // Staying in the background is reason enough for an entry, even with all slots free; "/stay"
    // then follows "/auto".
    form->SetKeepRunningInBackground(true);
    form->close();
  }
  ASSERT_TRUE(QFileInfo::exists(entry));
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(entry)).contains(" /auto /stay\n"));
  check = RunTool("desktop-file-validate", {entry});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
}

TEST_F(AutoPageWindow, KeysButtonsAndTheListLeadToTheirSlots)
{
  const QString task = SlotTask(12, "books");
  WriteSettings({"AutoTask12/Mode=7"});
  const auto form = OpenOn(0);
  TAutoPage& page = *form->AutoPage();
  // With Ctrl the digit 0 stands for the tenth slot, which has index 9.
  QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(page.AutoTaskNr(), 9) << "Ctrl+0: slot 10";
  // Alt with a keypad digit reaches the slots after the tenth: 3 leads to the 13th, index 12. The
  // keypad modifier must be sent too, to tell this key from the upper digit row.
  QTest::keyClick(form.get(), Qt::Key_3, Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(page.AutoTaskNr(), 12) << "Alt+Num3: slot 13";
  EXPECT_EQ(Find<QLineEdit>(*form, "AutoTaskName")->text(), "books");
  QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(page.AutoTaskNr(), 0);

  // The button's name carries the index, while the title counts from 1: button 15 is the 16th
  // schedule.
  Find<QToolButton>(*form, "AutoTaskBtn15")->click();
  EXPECT_EQ(page.AutoTaskNr(), 15);
  EXPECT_EQ(Find<QGroupBox>(*form, "gbAutoStart")->title(), "16th Backup schedule");

  // The second row of a slot in the list selects the slot; a double click shows its task.
  auto* list = Find<QTreeWidget>(*form, "lvSchedules");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to the
  // list widget itself.
  const QRect second = list->visualItemRect(list->topLevelItem(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(page.AutoTaskNr(), 12);
  // A click on the second row moves the selection to the slot's first row.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(form->BackupPage()->CurrentTask(), task);
  EXPECT_TRUE(form->BackupPage()->isVisible());

  // Back on the page, the slot of the current task shows.
  form->ShowAutoPage();
  EXPECT_EQ(page.AutoTaskNr(), 12);
  Find<QPushButton>(*form, "bbSchedList")->click();
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], GetProgramTitle(3) + " - Automatic backups");
  EXPECT_EQ(lines[4], "13:  books                    By request");
}

TEST_F(AutoPageWindow, TheRotationDialogChangesTheSlotOnlyOnOK)
{
  SlotTask(0, "home");
  WriteSettings({"AutoTask0/Mode=2"});
  const auto form = OpenOn(0);
  // The recording message boxes are switched off while the real dialog is shown.
  UseWindowMessages(true);
  // The answer is set up before the button is clicked, because the click returns only when the
  // modal dialog has closed.
  AnswerModal<TScheduleDialog>([](TScheduleDialog& d) {
    d.rgSched->button(rcDaily)->click();
    d.CancelBtn->click();
  });
  Find<QPushButton>(*form, "bbAltSched")->click();
  // A daily rotation was chosen in the dialog, yet Cancel leaves the slot without one.
  EXPECT_EQ(form->AutoTasks()[0].SchedProps.StepMode, 0);
  EXPECT_EQ(Find<QLabel>(*form, "laSchedInfo")->text(), "No schedule configured!");

  bool fullShown = false;
  // The dialog's state is copied into a local variable while it is open, since its widgets cannot
  // be checked after it closes.
  AnswerModal<TScheduleDialog>([&fullShown](TScheduleDialog& d) {
    d.rgSched->button(rcDaily)->click();
    d.rgMode->button(int(TSchedMode::smDiff))->click();
    fullShown = d.gbFull->isVisible() && d.gbStart->isVisible() && !d.reAktZyk->isEnabled();
    d.cbFull->setCurrentIndex(4);
    d.OKBtn->click();
  });
  Find<QPushButton>(*form, "bbAltSched")->click();
  UseWindowMessages(false);
  // The recording message boxes are set again, so that later questions do not open real windows.
  SetMessagePresenter(&FBoxes);
  EXPECT_TRUE(fullShown);
  const TSchedule& s = form->AutoTasks()[0].SchedProps;
  EXPECT_EQ(s.StepMode, 1);
  // A daily rotation has seven steps, one for each day of the week.
  EXPECT_EQ(s.NumZyk, 7);
  // The fourth entry after the first was chosen for the full backup, and the slot keeps that
  // index.
  EXPECT_EQ(s.FullZyk, 4);
  EXPECT_EQ(s.AktZyk, 3) << "Wednesday";
  EXPECT_EQ(s.LastZyk, 0) << "started at once";
  EXPECT_TRUE(Find<QLabel>(*form, "laSchedInfo")->text().startsWith("Mode: As in task + Differential\n"));
  auto* list = Find<QTreeWidget>(*form, "lvSchedules");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "Tomorrow on logon (D7-D)");
}

TEST_F(AutoPageWindow, TheUnscheduledRunBacksUpTheSlotsTask)
{
  const QString task = SlotTask(4, "now");
  // Mode 7 is "By request", so nothing starts this slot by itself and the run below comes from the
  // button.
  WriteSettings({"AutoTask4/Mode=7"});
  const auto form = OpenOn(4);
  // The button asks before it starts, so the Yes is prepared first.
  FBoxes.Answers = {TModalResult::mrYes};
  TStatusCloser closer;
  Find<QPushButton>(*form, "btbRunAuto")->click();
  // The run goes on after the click returns, so the log and the status are read only once it has
  // ended.
  ASSERT_TRUE(RunsEnded(*form));
  EXPECT_EQ(FBoxes.Hints.value(0), "Run unscheduled backup");
  EXPECT_TRUE(QFileInfo::exists(GetBackupLogFileName(task)));
  EXPECT_NE(Find<QLabel>(*form, "LastAutoBuTime")->text(), "Not yet run");
  EXPECT_EQ(form->AutoTasks()[4].ErrStatus, 0);
}

TEST_F(AutoPageWindow, PageAndRotationDialogAreDrawnInTheLightAndTheDarkStyle)
{
  const QString home = ExampleTask("home.buj", FDir.File("home"));
  const QString photos = ExampleTask("photos.buj", FDir.File("photos"));
  // Slots in different states, so that one picture shows them together: a timed one with a
  // rotation, one whose last run failed and one switched off. 543 is 512 + 31, and the low bits 31
  // choose Monday to Friday. The time is in milliseconds: 18 × 3600 × 1000 = 64800000.
  WriteSettings({"Config/TaskCount=16", "AutoTask0/Name=" + home, "AutoTask0/Mode=3", "AutoTask0/WeekDay=543",
                 "AutoTask0/BackupTime=64800000 ; 18:00:00", "AutoTask0/StepMode=1", "AutoTask0/Cycles=7",
                 "AutoTask0/SchedMode=1", "AutoTask0/ActCycle=3", "AutoTask0/LastCycle=3",
                 "AutoTask2/Name=" + photos, "AutoTask2/Mode=4", "AutoTask2/ErrorStatus=4",
                 "AutoTask5/Name=" + home, "AutoTask5/Mode=0"});
  SetDarkStyle(SuiteDarkStyleName);
  UseWindowMessages(true);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Holds the run's language for this pass of the loop. It is set before the window is made, so
    // that the window's texts are built in that language.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    // The style is chosen before the window opens, so that the window is built with its colours.
    SelectDarkMode(dark);
    const auto form = OpenOn(0);
    // A fixed size keeps the pictures of all runs comparable.
    form->resize(900, 600);
    QApplication::processEvents();
    CheckStyledShot(form->grab().toImage(), "main-window-auto-page", dark);
    // The last function opens the dialog by clicking its button; the null pointer means that
    // nothing is changed before the picture is taken.
    ShotWhileOpen<TScheduleDialog>("rotation-dialog", dark, nullptr,
                                   [&form] { form->findChild<QPushButton*>("bbAltSched")->click(); });
    ShotWhileOpen<TScheduleDialog>(
        "rotation-dialog-weekly", dark,
        [](TScheduleDialog& d) {
          // Weekly with another backup mode shows a different set of controls from the daily
          // rotation stored in the slot.
          d.rgSched->button(rcWeekly)->click();
          d.rgMode->button(int(TSchedMode::smIncr2))->click();
        },
        [&form] { form->findChild<QPushButton*>("bbAltSched")->click(); });
  }
  // The settings changed here are shared by the whole test program, so the recording message boxes
  // and the light style are put back for the tests that follow.
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
  SelectDarkMode(false);
}

}  // namespace
