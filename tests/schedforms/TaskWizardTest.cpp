// The scheduled-task wizard driven by clicks and keys: for every job kind
// it offers and every schedule page, the task it registers holds exactly
// the trigger, settings and command line it showed (read back through a new
// connection to the store); imported task files show what they run first.
#include "SchedFormsSupport.h"

#include "foundation/MsgTypes.h"
#include "foundation/SystemUtils.h"
#include "scheduling/TaskUnits.h"
#include "scheduling/TaskXml.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/AdvancedScheduleDlg.h"
#include "scheduling/forms/ErrorActionDlg.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "scheduling/forms/UnitField.h"
#include "ui/CheckCombo.h"
#include "ui/InputTextDialog.h"
#include "ui/RadioGroup.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs the wizard with clicks and typed keys and holds the stored task against tables of expected
// values. Kinds gives the job kinds and Pages the schedule pages; FillPage sets a page and
// ExpectTrigger holds what must come of it, so the two change together. The answers to the name
// question, the confirmations and the wizard's own window are set before Execute, which opens them
// and returns once they are closed. Stored reads through a new connection, while FScheduler is
// refreshed before it is asked again. TaskImport adds task files, where a refusal must leave the
// store empty.
struct TKindCase {
  TTnAction Kind;
  const char* Program;   // the running program's file name
  const char* Task;      // what the caller passes
  const char* Options;   // the caller's options
  const char* Name;      // the task's name
  const char* UserData;
  QStringList Args;      // the stored arguments; %1 stands for the task folder
};

// The arguments are compared as a list, so order and number count too. In the Starter row the
// options become four arguments: the quotes are gone and Photo Group keeps its blank.
const TKindCase Kinds[] = {
    {TTnAction::paBackup, "tarnwick", "Daily.buj", "", "Backup-Daily", "Backup",
     {"%1/Daily.buj", "/force", "/startapp:scheduler", "/hide", "/prompt:delay", "/wait:3"}},
    {TTnAction::paRestore, "tarnwick", "Back.rsj", "", "Restore-Back", "Restore",
     {"%1/Back.rsj", "/restore", "/hide", "/prompt:delay", "/wait:3"}},
    {TTnAction::paVerify, "tarnwick", "Check.vfj", "", "Verify-Check", "Verify",
     {"%1/Check.vfj", "/verify", "/hide", "/prompt:delay", "/wait:3"}},
    {TTnAction::paCleanup, "tarnwick", "Old.cuj", "", "Cleanup-Old", "Cleanup",
     {"%1/Old.cuj", "/clean", "/hide", "/prompt:delay", "/wait:3"}},
    {TTnAction::paStarter, "brisken", "Evening", "Work \"Photo Group\" /force /logmode:1", "Starter-Evening",
     "Starter-Evening", {"Work", "Photo Group", "/force", "/logmode:1"}},
    {TTnAction::paSchedule, "almanor", "Rotation", "", "Schedule-Rotation", "Schedule-Rotation",
     {"Rotation", "/hide", "/prompt:delay", "/wait:3"}},
    {TTnAction::paQuillon, "quillon", "default", "default /force", "Quillon-default", "Quillon-default",
     {"default", "/force"}},
};

// The values index the cycle table in FillPage, so their order matters. The two monthly pages
// differ by the kind of day chosen.
enum class TPage { Daily, Weekly, MonthlyDays, MonthlyDow, OneTime, Logon, WakeUp };
// An enum cannot be walked, so its values are listed again; a new one also needs a case in
// FillPage and in ExpectTrigger.
const TPage Pages[] = {TPage::Daily, TPage::Weekly, TPage::MonthlyDays, TPage::MonthlyDow,
                       TPage::OneTime, TPage::Logon, TPage::WakeUp};

class TaskWizard : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    FScheduler = FBox.Connect();
    NewWizard();
    FTasks = FBox.Dir.File("tasks");
    QDir().mkpath(FTasks);
    for (const char* f : {"Daily.buj", "Back.rsj", "Check.vfj", "Old.cuj"}) {
      QFile file(FTasks + u'/' + QString::fromLatin1(f));
      file.open(QIODevice::WriteOnly);
    }
  }

  // A wizard for each run: the answers' guard watches one window.
  void NewWizard()
  {
    // The program set by a test is carried over to the new wizard; on the first call there is
    // none, and the dialog keeps its own.
    const QString program = FWizard ? FWizard->RunningProgram : QString();
    FWizard = std::make_unique<TTaskScheduleDialog>();
    FWizard->InitTaskScheduler(FScheduler.get());
    if (!program.isEmpty())
      FWizard->RunningProgram = program;
  }

  // Answers the name question with the name proposed.
  static void AcceptName()
  {
    AnswerModal<TInputTextDialog>([](TInputTextDialog& d) { Click(d.OKBtn); });
  }

  // The wizard's steps as a user takes them; onSchedule fills the schedule
  // page, shown receives the options the program page showed.
  void AnswerWizard(std::function<void(TTaskScheduleDialog&)> onSchedule, QString* shown = nullptr)
  {
    // The callback runs later, inside Execute, so onSchedule is captured by value. shown is a
    // plain pointer, and the string behind it has to live until Execute has returned.
    AnswerModal<TTaskScheduleDialog>([onSchedule, shown](TTaskScheduleDialog& d) {
      // A task that runs a foreign program has no program page: the wizard then starts on the
      // schedule page, shown stays as it was and one click fewer is needed.
      if (d.pcMain->currentWidget() == d.tsProgram) {
        if (shown)
          *shown = d.edOptions->text();
        Click(d.btnNext);
      }
      EXPECT_EQ(d.pcMain->currentWidget(), d.tsSchedule);
      if (onSchedule)
        onSchedule(d);
      Click(d.btnNext);
      // The account page is a page of pcSteps, not of pcMain like the first two.
      EXPECT_EQ(d.pcSteps->currentWidget(), d.tsUser);
      Click(d.btnNext);
    });
  }

  TRegisteredTask* Stored(const QString& name)
  {
    // A new connection for each call, which replaces the one before; do not use a task from an
    // earlier call after this.
    FReader = FBox.Connect();
    const int i = FReader->TaskFolder()->IndexOfTask(name);
    return i < 0 ? nullptr : FReader->TaskFolder()->Tasks(i);
  }

  TSchedSandbox FBox;
  std::unique_ptr<TTaskScheduler> FScheduler, FReader;
  // Declared after FScheduler and so destroyed before it, as it was given a plain pointer to it.
  std::unique_ptr<TTaskScheduleDialog> FWizard;
  QString FTasks;
};

// Fills the page by clicks and keys; also ticks "Wake the computer" in its
// advanced settings.
void FillPage(TTaskScheduleDialog& d, TPage page)
{
  // Indexed by TPage: the two monthly pages share button 2, so the pages after them are one ahead,
  // as WakeUp (6) on button 5.
  const int cycle[] = {0, 1, 2, 2, 3, 4, 5};
  Click(d.rgCycle->Button(cycle[int(page)]));
  QPushButton* advanced = nullptr;
  switch (page) {
  case TPage::Daily:
    Click(d.rbSkipDays);
    TypeNumber(d.reDays, 3);
    advanced = d.btAdvDaily;
    break;
  case TPage::Weekly:
    TypeNumber(d.reWeeks, 2);
    // With Monday ticked at the start, Wednesday is added, Monday taken off, then Wednesday too.
    // That would leave no day, so Monday returns, and Friday makes the mask 2 | 32.
    Click(d.cbDay[2]);
    Click(d.cbDay[0]);
    Click(d.cbDay[2]);  // the last day off: Monday comes back
    Click(d.cbDay[4]);
    advanced = d.btExtWeek;
    break;
  case TPage::MonthlyDays:
    Click(d.cbMonth[1]);
    advanced = d.btExtMon;
    break;
  case TPage::MonthlyDow:
    Click(d.rbSpecialday);
    EXPECT_FALSE(d.ccMonthDays->isEnabled());
    advanced = d.btExtMon;
    break;
  case TPage::OneTime:
    Click(d.cbRandom);
    // Entry 2 is seconds, so 50000 reaches the trigger unchanged.
    ChooseEntry(d.Random->UnitBox, 2);
    TypeNumber(d.Random->Edit, 50000);
    advanced = d.btAdvOneTime;
    break;
  case TPage::Logon:
    EXPECT_TRUE(d.laUser->isVisibleTo(&d));
    Click(d.cbDelay);
    // Entry 1 is minutes: 45 of them are stored as 2700 seconds.
    ChooseEntry(d.Delay->UnitBox, 1);
    TypeNumber(d.Delay->Edit, 45);
    advanced = d.btEvAdv;
    break;
  case TPage::WakeUp:
    EXPECT_TRUE(d.btEventEdit->isVisibleTo(&d));
    // Takes away the start time, so ExpectTrigger looks for StartTime 0 on this page.
    Click(d.cbActivate);
    Click(d.cbDelay);
    ChooseEntry(d.Delay->UnitBox, 2);
    // Thirty and a half minutes, a value that would not survive being kept in whole minutes.
    TypeNumber(d.Delay->Edit, 1830);
    advanced = d.btEvAdv;
    break;
  }
  // Set before the click on the advanced button, which opens the window and waits for it. The
  // cases above pick the button that belongs to the page.
  AnswerModal<TAdvancedScheduleDialog>([](TAdvancedScheduleDialog& a) {
    Click(a.cbWakeUp);
    Click(a.OKBtn);
  });
  Click(advanced);
}

void ExpectTrigger(TTaskTrigger& t, TPage page)
{
  using T = TTaskTriggerType;
  switch (page) {
  case TPage::Daily:
    EXPECT_EQ(t.TriggerType(), T::ttDaily);
    EXPECT_EQ(t.DaysInterval(), 3);
    break;
  case TPage::Weekly:
    EXPECT_EQ(t.TriggerType(), T::ttWeekly);
    EXPECT_EQ(t.WeeksInterval(), 2);
    EXPECT_EQ(t.DaysOfWeek(), 2 | 32);  // Monday and Friday
    break;
  case TPage::MonthlyDays:
    EXPECT_EQ(t.TriggerType(), T::ttMonthly);
    // Bit 0 is the first of the month, the page's own choice, as FillPage does not touch the list
    // of days.
    EXPECT_EQ(t.DaysOfMonth(), 1u);
    // One bit for each of the twelve months. They start out ticked and FillPage clicks cbMonth[1]
    // off, which leaves 0xFFD.
    EXPECT_EQ(t.MonthsOfYear(), 0xFFF & ~2);
    break;
  case TPage::MonthlyDow:
    EXPECT_EQ(t.TriggerType(), T::ttMonthlyDow);
    // FillPage only switches to the day of the week, so the first Monday is what the page offers
    // by itself.
    EXPECT_EQ(t.WeeksOfMonth(), 1);
    EXPECT_EQ(t.DaysOfWeek(), 2);
    break;
  case TPage::OneTime:
    EXPECT_EQ(t.TriggerType(), T::ttTime);
    EXPECT_EQ(t.RandomDelay(), 50000);
    break;
  case TPage::Logon:
    EXPECT_EQ(t.TriggerType(), T::ttLogon);
    EXPECT_EQ(t.Delay(), 45 * 60);
    EXPECT_EQ(t.LogonUserId(), GetDomainUserName());
    break;
  case TPage::WakeUp:
    EXPECT_EQ(t.TriggerType(), T::ttEvent);
    EXPECT_EQ(t.Delay(), 1830);
    EXPECT_EQ(t.StartTime(), 0) << "not activated: no start boundary";
    EXPECT_EQ(t.Subscription(), DefaultWakeQuery);
    break;
  }
  if (page != TPage::WakeUp) {
    // StartTime counts in days of 1440 minutes. The small tolerance is for the fraction, which a
    // double cannot hold exactly; a start 30 seconds past the minute would be off by 0.5.
    const double minutes = t.StartTime() * 1440.0;
    EXPECT_NEAR(minutes, std::round(minutes), 1e-6) << "starts on a whole minute";
  }
}

TEST_F(TaskWizard, EveryKindOnEveryPageRegistersWhatItShowed)
{
  for (const TKindCase& k : Kinds)
    for (TPage page : Pages) {
      SCOPED_TRACE(std::string(k.Name) + " page " + std::to_string(int(page)));
      NewWizard();
      FWizard->RunningProgram = FBox.Dir.File("bin/") + QString::fromLatin1(k.Program);
      // A starter and a schedule are not asked for a name.
      if (k.Kind != TTnAction::paStarter && k.Kind != TTnAction::paSchedule)
        AcceptName();
      QString shown;
      AnswerWizard([page](TTaskScheduleDialog& d) { FillPage(d, page); }, &shown);
      int taskNr = -1, trgNr = -1;
      ASSERT_EQ(FWizard->Execute(-1, k.Kind, FTasks, QString::fromLatin1(k.Task), QString::fromLatin1(k.Options),
                                 taskNr, trgNr, false),
                TModalResult::mrOk);
      EXPECT_EQ(trgNr, 0);
      TRegisteredTask* stored = Stored(QString::fromLatin1(k.Name));
      ASSERT_NE(stored, nullptr);
      EXPECT_GE(taskNr, 0);
      TScheduledTask* def = stored->Definition();
      EXPECT_EQ(def->UserData(), QString::fromLatin1(k.UserData));
      EXPECT_EQ(def->Description(), QStringLiteral("This task was created by Tarnwick"));
      ASSERT_EQ(def->ActionCount(), 1);
      EXPECT_EQ(def->Actions(0)->Path(), FWizard->RunningProgram);
      QStringList args;
      for (const QString& a : k.Args)
        args << QString(a).replace(QStringLiteral("%1"), FTasks);
      EXPECT_EQ(def->Actions(0)->ArgumentList(), args);
      // The program page need not show the job that comes first, so its options are compared with
      // the end of the stored line.
      if (!shown.isEmpty())
        EXPECT_TRUE(def->Actions(0)->Arguments().endsWith(shown)) << shown.toStdString();
      ASSERT_EQ(def->TriggerCount(), 1);
      ExpectTrigger(*def->Triggers(0), page);
      EXPECT_TRUE(def->Settings().WakeToRun());
      EXPECT_TRUE(def->Settings().DisallowOnBatteries());
      EXPECT_FALSE(def->Settings().RunOnlyIfNetwork());
      EXPECT_EQ(def->LogonType(), TLogonType::ltToken);
      // The pages of one kind all give the same task name, so each round clears the store for the
      // next.
      ASSERT_TRUE(FScheduler->TaskFolder()->DeleteTask(QString::fromLatin1(k.Name)));
      FScheduler->Refresh();
    }
}

// Typed delays and limits, saved, opened again in the wizard and saved
// again: the stored task does not change.
TEST_F(TaskWizard, TypedDelaysAndLimitsSurviveASaveAndAReload)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  // LimitMinutes is the limit worked out in minutes. Unit 0 is days, 400 * 1440 = 576000; unit 1
  // is hours, 30 * 60 = 1800; unit 2 is minutes and stays 10500.
  const struct {
    TPage Page;
    int LimitUnit;
    qint64 Limit, LimitMinutes;
  } cases[] = {{TPage::OneTime, 2, 10500, 10500}, {TPage::WakeUp, 0, 400, 400 * 1440}, {TPage::Logon, 1, 30, 1800}};
  for (const auto& c : cases) {
    NewWizard();
    AcceptName();
    AnswerWizard([&c](TTaskScheduleDialog& d) {
      FillPage(d, c.Page);
      AnswerModal<TAdvancedScheduleDialog>([&c](TAdvancedScheduleDialog& a) {
        Click(a.cbLimit);
        ChooseEntry(a.Limit->UnitBox, c.LimitUnit);
        TypeNumber(a.Limit->Edit, c.Limit);
        Click(a.OKBtn);
      });
      // btEvAdv serves the logon and the wake-up page; the remaining case is the one-time page,
      // which has a button of its own.
      Click(d.btEvAdv->isVisibleTo(&d) ? d.btEvAdv : d.btAdvOneTime);
    });
    int taskNr = -1, trgNr = -1;
    ASSERT_EQ(FWizard->Execute(-1, TTnAction::paBackup, FTasks, "Daily.buj", "", taskNr, trgNr, false),
              TModalResult::mrOk);
    // Kept as a copy of the text, to be compared after the second save; Stored drops its
    // connection on the next call.
    const QString first = Stored("Backup-Daily")->Xml();
    EXPECT_EQ(Stored("Backup-Daily")->Definition()->Triggers(0)->ExecutionTimeLimit(), c.LimitMinutes * 60);

    AnswerWizard([&c](TTaskScheduleDialog& d) {
      EXPECT_EQ(d.rgCycle->ItemIndex(), c.Page == TPage::OneTime ? 3 : c.Page == TPage::Logon ? 4 : 5);
      TUnitField* delay = c.Page == TPage::OneTime ? d.Random : d.Delay;
      // The values typed in FillPage, in seconds; the logon page's 45 minutes are 2700.
      const qint64 seconds = c.Page == TPage::OneTime ? 50000 : c.Page == TPage::WakeUp ? 1830 : 2700;
      EXPECT_EQ(delay->Seconds(), seconds);
      AnswerModal<TAdvancedScheduleDialog>([&c](TAdvancedScheduleDialog& a) {
        EXPECT_EQ(a.Limit->Minutes(), c.LimitMinutes);
        Click(a.OKBtn);
      });
      Click(d.btEvAdv->isVisibleTo(&d) ? d.btEvAdv : d.btAdvOneTime);
    });
    FScheduler->Refresh();
    NewWizard();
    const int index = FScheduler->TaskFolder()->IndexOfTask("Backup-Daily");
    // Execute counts tasks from 1 while IndexOfTask counts from 0, hence index + 1. The 0 after it
    // is the trigger to edit.
    ASSERT_EQ(FWizard->Execute(index + 1, 0, TTnAction::paBackup, FTasks, QString(), QString(), taskNr, trgNr, false),
              TModalResult::mrOk);
    // Compares the whole XML text, so a change outside the fields looked at above would show too.
    EXPECT_EQ(Stored("Backup-Daily")->Xml(), first);
    ASSERT_TRUE(FScheduler->TaskFolder()->DeleteTask("Backup-Daily"));
    FScheduler->Refresh();
  }
}

TEST_F(TaskWizard, ChangingTheCycleReplacesTheTriggerAtTheEndAndKeepsTheOthers)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  auto task = NewProgramTask(*FScheduler, FWizard->RunningProgram, {FTasks + "/Daily.buj", "/force"});
  task->NewTrigger(TTaskTriggerType::ttDaily);
  task->NewTrigger(TTaskTriggerType::ttWeekly);
  const int index = FScheduler->TaskFolder()->RegisterTask("Two", *task, QString(), QString());
  ASSERT_GE(index, 0);
  AnswerWizard([](TTaskScheduleDialog& d) { Click(d.rgCycle->Button(1)); });
  int taskNr = -1, trgNr = -1;
  ASSERT_EQ(FWizard->Execute(index + 1, 0, TTnAction::paBackup, FTasks, QString(), QString(), taskNr, trgNr, false),
            TModalResult::mrOk);
  // The daily trigger at 0 is taken out, the old weekly one moves from 1 to 0 and the new one goes
  // to the end, at 1.
  EXPECT_EQ(trgNr, 1);
  TScheduledTask* def = Stored("Two")->Definition();
  ASSERT_EQ(def->TriggerCount(), 2);
  EXPECT_EQ(def->Triggers(0)->TriggerType(), TTaskTriggerType::ttWeekly);
  EXPECT_EQ(def->Triggers(1)->TriggerType(), TTaskTriggerType::ttWeekly);
}

TEST_F(TaskWizard, TheEndActionAndItsErrorsReachTheCommandLineShown)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  AcceptName();
  QString shown;
  AnswerModal<TTaskScheduleDialog>([&shown](TTaskScheduleDialog& d) {
    EXPECT_FALSE(d.bbErrorAction->isEnabled()) << "no errors to choose without an end action";
    Click(d.rgEnd->Button(4));  // Shutdown
    Click(d.cbParallel);
    AnswerModal<TErrorActionDialog>([](TErrorActionDialog& e) {
      EXPECT_EQ(e.gbSettings->title(), QStringLiteral("No Shutdown on these errors"));
      // Box n stands for bit n: boxes 1 and 4 give 2 + 16 = 18, the number after /erractions: in
      // the line.
      Click(e.cbErr[1]);
      Click(e.cbErr[4]);
      Click(e.OKBtn);
    });
    Click(d.bbErrorAction);
    shown = d.edOptions->text();
    Click(d.btnNext);
    Click(d.btnNext);
    Click(d.btnNext);
  });
  ASSERT_EQ(FWizard->Execute(-1, TTnAction::paBackup, FTasks, "Daily.buj", QString(), false), TModalResult::mrOk);
  EXPECT_EQ(shown, QStringLiteral("/force /startapp:scheduler /hide /parallel /prompt:delay /wait:3 /erractions:18 "
                                  "/end:shutdown"));
  const QStringList args = Stored("Backup-Daily")->Definition()->Actions(0)->ArgumentList();
  // The first argument is the job file, which the options field does not show. Joining with a
  // blank gives the line as shown because none of these words holds a blank.
  EXPECT_EQ(args.mid(1).join(u' '), shown);
}

class TaskImport : public TaskWizard {
protected:
  // Writes a file into the sandbox and returns its full path, which the tests give to Execute with
  // -2. The file is closed on return, before the path is used.
  QString WriteFile(const QString& name, const QByteArray& bytes)
  {
    const QString path = FBox.Dir.File(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
};

TEST_F(TaskImport, ATaskFileOfTheSchedulerShowsWhatItRunsAndNeedsAYes)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  // Same file name as the running program but another folder: it counts as a program of the suite,
  // and the import puts the running one in its place.
  auto task = NewProgramTask(*FScheduler, QStringLiteral("/elsewhere/tarnwick"), {FTasks + "/Daily.buj", "/force"});
  task->NewTrigger(TTaskTriggerType::ttDaily);
  const QString xml = WriteFile("Nightly.xml", TaskDefinitionToXml(*task->Definition()).toUtf8());

  QString text;
  AcceptName();
  AnswerConfirm(false, &text);
  // With a No the wizard's window is not reached, so no answer is set for it.
  EXPECT_EQ(FWizard->Execute(-2, TTnAction::paBackup, FTasks, xml, QString(), false), TModalResult::mrCancel);
  EXPECT_TRUE(text.contains(QStringLiteral("/elsewhere/tarnwick"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("/force")));
  EXPECT_FALSE(text.contains(QStringLiteral("not part of Tarnwick")));
  FScheduler->Refresh();
  EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 0) << "nothing registered without a Yes";

  AcceptName();
  AnswerConfirm(true);
  // The empty function leaves the schedule page as the file filled it.
  AnswerWizard({});
  EXPECT_EQ(FWizard->Execute(-2, TTnAction::paBackup, FTasks, xml, QString(), false), TModalResult::mrOk);
  // The name proposed is the kind and the file's base name, Nightly from Nightly.xml.
  TScheduledTask* def = Stored("Backup-Nightly")->Definition();
  EXPECT_EQ(def->Actions(0)->Path(), FWizard->RunningProgram) << "a suite program follows the running one";
  EXPECT_EQ(def->TriggerCount(), 1);
}

TEST_F(TaskImport, AHandMadeTaskOfAForeignProgramIsShownAndKeepsItsProgram)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  // The text starts right after the opening parenthesis, as an XML declaration may stand only at
  // the very start of a document. The checks below rest on the foreign command, the run level and
  // the single one-time trigger.
  const QString xml = WriteFile("Cleaner.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo><Description>made by hand</Description></RegistrationInfo>
  <Triggers><TimeTrigger><StartBoundary>2031-05-01T10:00:00</StartBoundary><Enabled>true</Enabled></TimeTrigger></Triggers>
  <Principals><Principal id="Author"><RunLevel>HighestAvailable</RunLevel></Principal></Principals>
  <Settings><Enabled>true</Enabled></Settings>
  <Actions Context="Author"><Exec><Command>/usr/bin/rm</Command><Arguments>-rf /home/someone</Arguments></Exec></Actions>
</Task>
)");
  QString text;
  AcceptName();
  AnswerConfirm(false, &text);
  EXPECT_EQ(FWizard->Execute(-2, TTnAction::paBackup, FTasks, xml, QString(), false), TModalResult::mrCancel);
  EXPECT_TRUE(text.contains(QStringLiteral("/usr/bin/rm"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("-rf /home/someone")));
  EXPECT_TRUE(text.contains(QStringLiteral("not part of Tarnwick")));
  EXPECT_TRUE(text.contains(QStringLiteral("highest privileges")));
  FScheduler->Refresh();
  EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 0);

  AcceptName();
  // Two questions come in this order: whether to take the task over, then whether to keep the
  // highest privileges. A No to the second does not stop the import.
  AnswerConfirm(true);
  AnswerConfirm(false);  // the highest privileges are dropped
  AnswerWizard([](TTaskScheduleDialog& d) {
    EXPECT_FALSE(d.pcMain->currentWidget() == d.tsProgram) << "no program page for a foreign program";
    EXPECT_EQ(d.rgCycle->ItemIndex(), 3) << "its one-time trigger";
  });
  EXPECT_EQ(FWizard->Execute(-2, TTnAction::paBackup, FTasks, xml, QString(), false), TModalResult::mrOk);
  TScheduledTask* def = Stored("Backup-Cleaner")->Definition();
  EXPECT_EQ(def->Actions(0)->Path(), QStringLiteral("/usr/bin/rm")) << "a foreign program is never rewritten";
  EXPECT_EQ(def->Actions(0)->ArgumentList(), (QStringList{"-rf", "/home/someone"}));
  EXPECT_FALSE(def->HighestRunLevel());
}

// A hidden task of a task file is registered as such: the summary says it
// is hidden, and after the Yes the registration succeeds without an error.
TEST_F(TaskImport, AHiddenTaskIsRegisteredAndItsSummarySaysSo)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  auto task = NewProgramTask(*FScheduler, FWizard->RunningProgram, {FTasks + "/Daily.buj", "/force"});
  task->NewTrigger(TTaskTriggerType::ttDaily);
  task->Settings().SetHidden(true);
  const QString xml = WriteFile("Quiet.xml", TaskDefinitionToXml(*task->Definition()).toUtf8());
  // One Yes is given and the texts are recorded, so a further box, such as an error, shows in the
  // count.
  TBoxAnswers boxes({true});
  AcceptName();
  AnswerWizard({});
  EXPECT_EQ(FWizard->Execute(-2, TTnAction::paBackup, FTasks, xml, QString(), false), TModalResult::mrOk);
  ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(" | ").toStdString();
  EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("hidden task"))) << boxes.Texts[0].toStdString();
  TRegisteredTask* stored = Stored("Backup-Quiet");
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->Definition()->Settings().Hidden());
  // A hidden task gets its timer file too. The unit name is made from the task's path, with the
  // leading backslash.
  EXPECT_TRUE(QFileInfo::exists(FBox.Paths().UnitDir + TaskUnitNames("\\Backup-Quiet").Timer));
}

// A task file from outside is bounded: one too large is not even read,
// and a text or list over its limit is refused with its name, before
// anything is registered. A text at its limit comes through whole.
TEST_F(TaskImport, OversizedFilesAndFieldsAreRefusedAndNothingIsRegistered)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  // Builds a small task file in which a case can swell one part: the length of the description,
  // the number of schedules or the length of the arguments.
  const auto definition = [](const QString& description, int triggers, const QString& arguments) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Task version=\"1.2\" "
                                 "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                                 "<RegistrationInfo><Description>%1</Description></RegistrationInfo><Triggers>")
                      .arg(description);
    for (int i = 0; i < triggers; ++i)
      xml += QStringLiteral("<TimeTrigger><StartBoundary>2031-05-01T10:00:00</StartBoundary></TimeTrigger>");
    return (xml + QStringLiteral("</Triggers><Actions><Exec><Command>/opt/suite/tarnwick</Command><Arguments>%1"
                                 "</Arguments></Exec></Actions></Task>")
                      .arg(arguments))
        .toUtf8();
  };
  // Each row but the last goes over one limit. The two descriptions stand on either side of
  // theirs: 32768 characters are refused, 32767 go through. Large.xml has 1 << 20 = 1048576
  // letters in its arguments alone, and /dev/zero has no end, so the reading itself has to stop at
  // a bound.
  struct TCase {
    const char* Name;
    QString File;
    const char* Says;  // empty: accepted
  } const cases[] = {
      {"TooLarge", WriteFile("Large.xml", definition("x", 1, QString(1 << 20, u'a'))), "larger than"},
      {"Device", QStringLiteral("/dev/zero"), "larger than"},
      {"LongDescription", WriteFile("Described.xml", definition(QString(32768, u'd'), 1, "/force")),
       "Description holds 32768 characters"},
      {"LongArguments", WriteFile("Argued.xml", definition("x", 1, QString(40000, u'a'))),
       "Arguments holds 40000 characters"},
      {"ManySchedules", WriteFile("Busy.xml", definition("x", 49, "/force")), "49 schedules"},
      {"DescriptionAtItsLimit", WriteFile("Full.xml", definition(QString(32767, u'd'), 1, '"' + FTasks + "/Daily.buj\" /force")), ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool accepted = *c.Says == 0;
    TBoxAnswers boxes({accepted});
    AcceptName();
    if (accepted)
      AnswerWizard({});
    const TModalResult r = FWizard->Execute(-2, TTnAction::paBackup, FTasks, c.File, QString(), false);
    FScheduler->Refresh();
    if (!accepted) {
      EXPECT_EQ(r, TModalResult::mrCancel);
      ASSERT_EQ(boxes.Texts.size(), 1);
      EXPECT_TRUE(boxes.Texts[0].contains(QString::fromLatin1(c.Says))) << boxes.Texts[0].toStdString();
      EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 0);
      continue;
    }
    EXPECT_EQ(r, TModalResult::mrOk) << boxes.Texts.join(" | ").toStdString();
    TRegisteredTask* stored = Stored("Backup-Full");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Definition()->Description().size(), 32767) << "not cut";
  }
}

// Typed parameters with a quoted blank come back as typed when the task is
// edited, not as a task file; the schedule edited is named "1st Schedule".
TEST_F(TaskWizard, TheUsersQuotedWordsComeBackAsTheirsWhenTheTaskIsEdited)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  AcceptName();
  AnswerModal<TTaskScheduleDialog>([](TTaskScheduleDialog& d) {
    d.edUserOptions->setFocus();
    QTest::keyClicks(d.edUserOptions, QStringLiteral("/xinst:2 \"a b\""));
    Click(d.btnNext);
    Click(d.btnNext);
    Click(d.btnNext);
  });
  ASSERT_EQ(FWizard->Execute(-1, TTnAction::paBackup, FTasks, "Daily.buj", QString(), false), TModalResult::mrOk);
  const QStringList args = Stored("Backup-Daily")->Definition()->Actions(0)->ArgumentList();
  ASSERT_GE(args.size(), 3);
  EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"/xinst:2", "a b"}));

  FScheduler->Refresh();
  const int index = FScheduler->TaskFolder()->IndexOfTask("Backup-Daily");
  QString tasks, users, trigger;
  // Each field is read while its page is up: the job and the options first, the schedule's title
  // after Next.
  AnswerModal<TTaskScheduleDialog>([&](TTaskScheduleDialog& d) {
    tasks = d.edTasks->text();
    users = d.edUserOptions->text();
    Click(d.btnNext);
    trigger = d.laTrigger->text();
    Click(d.btnNext);
    Click(d.btnNext);
  });
  int taskNr = -1, trgNr = -1;
  ASSERT_EQ(FWizard->Execute(index + 1, 0, TTnAction::paBackup, FTasks, "Daily.buj", QString(), taskNr, trgNr, false),
            TModalResult::mrOk);
  EXPECT_EQ(tasks, QStringLiteral("Daily.buj"));
  // The stored word a b has no quotes. They are put back for the field, since without them it
  // would read as two words and the next save would change the arguments.
  EXPECT_EQ(users, QStringLiteral("/xinst:2 \"a b\""));
  EXPECT_EQ(trigger, QStringLiteral("1st Schedule"));
  EXPECT_EQ(Stored("Backup-Daily")->Definition()->Actions(0)->ArgumentList(), args);
}

// Without a service manager of the user (as where the tests run) the
// wizard says that the task will not start by itself and how one comes to
// run, and stores the task all the same; with one running it says nothing.
TEST_F(TaskWizard, WithoutAServiceManagerTheWizardSaysSoAndStillStoresTheTask)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  for (bool managerRuns : {false, true}) {
    SCOPED_TRACE(managerRuns ? "a manager runs" : "none runs");
    if (managerRuns) {
      FBox.Manager.Running = true;
      SetUserManagerForTesting(&FBox.Manager);
    } else {
      // Asks the system itself. GTEST_SKIP returns from the test here, before the manager has been
      // swapped.
      if (TUserManager().IsRunning())
        GTEST_SKIP() << "a service manager of the user runs here";
      SetUserManagerForTesting(nullptr);  // the system's own answer
    }
    // A name for each round, as the first round's task is still in the store during the second.
    const QString file = managerRuns ? QStringLiteral("Managed.buj") : QStringLiteral("Unmanaged.buj");
    const QString name = QStringLiteral("Backup-") + file.chopped(4);
    QFile(FTasks + u'/' + file).open(QIODevice::WriteOnly);
    AcceptName();
    bool shown = false;
    QString text;
    AnswerModal<TTaskScheduleDialog>([&](TTaskScheduleDialog& d) {
      // isVisible holds only while the window is up, so it is copied out for the checks after
      // Execute.
      shown = d.laTimers->isVisible();
      text = AsItReads(d.laTimers->text());
      Click(d.btnNext);
      Click(d.btnNext);
      Click(d.btnNext);
    });
    const TModalResult r = FWizard->Execute(-1, TTnAction::paBackup, FTasks, file, QString(), false);
    // Put back before the checks, so that Stored below connects with the sandbox's manager in
    // place again.
    SetUserManagerForTesting(&FBox.Manager);
    EXPECT_EQ(r, TModalResult::mrOk);
    EXPECT_EQ(shown, !managerRuns);
    if (!managerRuns) {
      EXPECT_TRUE(text.contains(QStringLiteral("will not start by themselves"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("loginctl enable-linger"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("desktop session"))) << text.toStdString();
    }
    EXPECT_NE(Stored(name), nullptr) << "the task is stored all the same";
    // The timer file is written in both rounds; without a manager there is just nothing that acts
    // on it.
    EXPECT_TRUE(QFileInfo::exists(FBox.Paths().UnitDir + TaskUnitNames(u'\\' + name).Timer));
  }
}

// Nothing here fires a wake-up trigger: its page says so, the others do not.
TEST_F(TaskWizard, TheWakeUpPageSaysThatNothingStartsItsTask)
{
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  AcceptName();
  QList<bool> notes;
  AnswerModal<TTaskScheduleDialog>([&notes](TTaskScheduleDialog& d) {
    Click(d.btnNext);
    for (int cycle = 0; cycle < 6; ++cycle) {
      Click(d.rgCycle->Button(cycle));
      notes << d.laWakeNote->isVisible();
    }
    Click(d.btnCancel);
  });
  FWizard->Execute(-1, TTnAction::paBackup, FTasks, "Daily.buj", QString(), false);
  EXPECT_EQ(notes, (QList<bool>{false, false, false, false, false, true}));
}

TEST_F(TaskWizard, AnotherAccountIsRefusedUnlessRoot)
{
  if (IsProcessElevated())
    GTEST_SKIP() << "runs as root, where another account may be scheduled";
  FWizard->RunningProgram = FBox.Dir.File("bin/tarnwick");
  AcceptName();
  QString text;
  AnswerModal<TTaskScheduleDialog>([&text](TTaskScheduleDialog& d) {
    Click(d.btnNext);
    Click(d.btnNext);
    Click(d.rbAnyUser);
    // The field may already hold a name, to which the typed keys would be added.
    d.edUser->clear();
    QTest::keyClicks(d.edUser, QStringLiteral("someoneelse"));
    // Set before Next, because the message opens inside that click.
    CatchMessage(text);
    Click(d.btnNext);
    // The refusal leaves the window open, so it needs a click of its own to close.
    Click(d.btnCancel);
  });
  EXPECT_EQ(FWizard->Execute(-1, TTnAction::paBackup, FTasks, "Daily.buj", QString(), false), TModalResult::mrCancel);
  EXPECT_TRUE(text.contains(QStringLiteral("root")));
  FScheduler->Refresh();
  EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 0);
}

}  // namespace
