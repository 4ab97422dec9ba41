/*
 * Checks how stored tasks are found by kind, name or program and then run, deleted or stripped of
 * a trigger, along with the texts and path rules around this. The fixture connects a scheduler to
 * a temporary store and lends it to FLookup, so a task registered through Add() is at once visible
 * to both. Task numbers passed to FLookup count from 1, with 0 for "none", while the trigger
 * number and the FolderIndex of an active task count from 0. The tests at the end need no
 * scheduler and call free functions directly.
 */
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgUtils.h"
#include "platform/SysErrors.h"
#include "scheduling/SchedJobKinds.h"
#include "scheduling/SchedTaskLookup.h"
#include "tests/scheduling/SchedSandbox.h"

#include <gtest/gtest.h>

namespace {

// Records the texts of the boxes the lookup shows.
class TRecordingPresenter : public TUnattendedPresenter {
public:
  // Takes over the message boxes for as long as it lives. The destructor sets null, not the
  // presenter that was there before, so two of these must not be nested.
  TRecordingPresenter() { SetMessagePresenter(this); }
  ~TRecordingPresenter() override { SetMessagePresenter(nullptr); }
  TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType type,
                              TMsgDlgBtn defaultButton, TDefaultMonitor monitor) override
  {
    // Notes the text, then lets the base class answer.
    Texts << hint;
    return TUnattendedPresenter::ShowMessageBox(pos, hint, delay, type, defaultButton, monitor);
  }
  QStringList Texts;
};

class SchedTaskLookup : public ::testing::Test {
protected:
  // FLookup gets a plain pointer and does not own the scheduler. The member order below makes FBox
  // exist before Connect() and FLookup go before FScheduler.
  SchedTaskLookup() : FScheduler(FBox.Connect()) { FLookup.InitTaskScheduler(FScheduler.get()); }

  void Add(const QString& name, const QString& program, const QString& userData, int triggers = 0)
  {
    std::unique_ptr<TScheduledTask> task = NewProgramTask(*FScheduler, program, {QStringLiteral("/force")});
    task->SetUserData(userData);
    // Trigger i repeats every i + 1 days, so two triggers get 1 and 2 and can be told apart after
    // one is deleted.
    for (int i = 0; i < triggers; ++i)
      task->NewTrigger(TTaskTriggerType::ttDaily)->SetDaysInterval(i + 1);
    ASSERT_GE(FScheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0);
  }

  TSchedSandbox FBox;
  std::unique_ptr<TTaskScheduler> FScheduler;
  TSchedTaskLookup FLookup;
};

TEST_F(SchedTaskLookup, UserTaskIsFoundByKindAndNameInAnyCase)
{
  Add(QStringLiteral("A-bare"), QStringLiteral("/opt/quillon"), QStringLiteral("Quillon"));
  Add(QStringLiteral("B-profile"), QStringLiteral("/opt/quillon"), QStringLiteral("quillon-DEFAULT Profile"));
  // Kind and name are joined to "Quillon-default profile" and compared with the user data without
  // regard to case. That matches the second task, hence 2.
  EXPECT_EQ(FLookup.GetUserTask(TTnAction::paQuillon, QStringLiteral("default profile")), 2);
  // Without a name the bare "Quillon" of the first task is not taken as a match either.
  EXPECT_EQ(FLookup.GetUserTask(TTnAction::paQuillon, QString()), 0);
  EXPECT_EQ(FLookup.GetUserTask(TTnAction::paStarter, QStringLiteral("default profile")), 0);
  EXPECT_EQ(TnActionUserData(TTnAction::paSchedule, QStringLiteral("Rotation")), QStringLiteral("Schedule-Rotation"));
  // A backup has no name of its own, so the one given is dropped.
  EXPECT_EQ(TnActionUserData(TTnAction::paBackup, QStringLiteral("ignored")), QStringLiteral("Backup"));
}

TEST_F(SchedTaskLookup, ActiveTasksAreThoseThatRunTheProgram)
{
  Add(QStringLiteral("Mine"), QStringLiteral("/usr/local/bin/almanor"), QStringLiteral("Schedule-A"));
  // Ends in "almanor" but is another program: the whole file name must match, in any case and in
  // any folder.
  Add(QStringLiteral("Other"), QStringLiteral("/usr/bin/notalmanor"), QString());
  Add(QStringLiteral("Moved"), QStringLiteral("/opt/elsewhere/ALMANOR"), QString());
  QList<TActiveTask> list;
  EXPECT_EQ(FLookup.GetActiveTasks(QStringLiteral("almanor"), list), 0);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].Name, QStringLiteral("Mine"));
  EXPECT_EQ(list[0].FolderIndex, 0);
  EXPECT_EQ(list[1].Name, QStringLiteral("Moved"));
  // "Moved" was registered last but has index 1, because the folder lists its tasks by name: Mine,
  // Moved, Other.
  EXPECT_EQ(list[1].FolderIndex, 1);
}

TEST_F(SchedTaskLookup, StatusRunAndDeleteDoNothingOutsideTheTasks)
{
  Add(QStringLiteral("Only"), QStringLiteral("/bin/true"), QString());
  // With one task only number 1 is valid, so 0 and 2 test both edges.
  EXPECT_EQ(FLookup.GetStatus(0), QString());
  EXPECT_EQ(FLookup.GetStatus(2), QString());
  FLookup.RunTask(0);
  FLookup.DeleteTask(2);
  EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 1);
  // The task has neither run nor a trigger, so both times stay empty after their labels.
  EXPECT_EQ(FLookup.GetStatus(1), QStringLiteral("Status: Ready\r\nLast run time: \r\nNext run time: "));
  FLookup.DeleteTask(1);
  EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 0);

  // Without InitTaskScheduler() a lookup answers "none" or "cancel" and needs no scheduler behind
  // it.
  TSchedTaskLookup unconnected;
  EXPECT_FALSE(unconnected.IsAvailable());
  EXPECT_EQ(unconnected.GetUserTask(TTnAction::paBackup, QString()), 0);
  EXPECT_EQ(unconnected.DeleteTrigger(1, 0), TModalResult::mrCancel);
}

TEST_F(SchedTaskLookup, DeletingATriggerRegistersTheTaskAgainWithoutAPassword)
{
  Add(QStringLiteral("Two"), QStringLiteral("/bin/true"), QString(), 2);
  TRecordingPresenter boxes;
  EXPECT_EQ(FLookup.DeleteTrigger(1, 0), TModalResult::mrOk);
  // A second connection reads the store afresh, which shows that the change was saved and not just
  // made in memory.
  std::unique_ptr<TTaskScheduler> again = FBox.Connect();
  ASSERT_EQ(again->TaskFolder()->Tasks(0)->Definition()->TriggerCount(), 1);
  // Two days is the interval of the second trigger, so the first was the one deleted.
  EXPECT_EQ(again->TaskFolder()->Tasks(0)->Definition()->Triggers(0)->DaysInterval(), 2);
  EXPECT_TRUE(boxes.Texts.isEmpty());
}

TEST(SchedulerTexts, ConnectionFailuresAndAccountErrorsHaveTheirTexts)
{
  EXPECT_EQ(GetSchedulerErrorText(SchedResult::NotAvailable), QStringLiteral("The task scheduler is not available on this system"));
  const QString failed = GetSchedulerErrorText(SchedResult::FromSysError(SysErr::AccessDenied));
  EXPECT_TRUE(failed.startsWith(QStringLiteral("Error on connecting to the task scheduler:\r\n"))) << failed.toStdString();
  EXPECT_TRUE(failed.contains(QStringLiteral("0x80070005"))) << failed.toStdString();
  EXPECT_EQ(GetSchedulerStatusText(0), QString());
  // The account errors run from 0x8007052E to 0x80070534, both ends included. Each needs a text of
  // its own in place of one that starts with "Error code".
  for (quint32 code = 0x80070000u + 1326; code <= 0x80070000u + 1332; ++code) {
    EXPECT_TRUE(IsAccountError(code));
    EXPECT_FALSE(SystemErrorText(qint32(code)).startsWith(QStringLiteral("Error code"))) << code;
  }
  EXPECT_FALSE(IsAccountError(0x80070000u + 87));
  EXPECT_FALSE(SystemErrorText(SchedResult::ServiceNotRunning).startsWith(QStringLiteral("Error code")));
}

TEST(SuitePrograms, OnlyTheSuitesProgramsMoveToTheRunningProgramsFolder)
{
  const QString running = QStringLiteral("/opt/tarnwick/tarnwick");
  EXPECT_EQ(SuiteProgramPath(QStringLiteral("/usr/old/brisken"), running), QStringLiteral("/opt/tarnwick/brisken"));
  EXPECT_EQ(SuiteProgramPath(QStringLiteral("/usr/bin/rsync"), running), QStringLiteral("/usr/bin/rsync"));
  // Only the whole file name counts, so a name that merely begins like a program of the suite
  // keeps its path.
  EXPECT_EQ(SuiteProgramPath(QStringLiteral("/usr/bin/tarnwick-helper"), running),
            QStringLiteral("/usr/bin/tarnwick-helper"));
  EXPECT_FALSE(IsSuiteProgram(QStringLiteral("C:\\Tools\\other.exe")));
  EXPECT_TRUE(IsSuiteProgram(QStringLiteral("/usr/bin/quillon")));
}

}  // namespace

// The task lists sort their run-time columns with CompareDateTimeStr: a
// text that is no date ("Not yet run") must order the same way every time,
// or sorting is undefined.
TEST(RunTimeColumns, TextsThatAreNoDateSortTogetherBeforeEveryDate)
{
  const auto at = [](int day) { return DateTimeToDisplayStr(DateTimeFromQt(QDateTime(QDate(2025, 3, day), QTime(7, 30)))); };
  // Three dates out of order between three texts that are none, the empty one included. After
  // sorting, the dates must fill places 3 to 5.
  QStringList column{at(9), QStringLiteral("Not yet run"), at(2), QStringLiteral("on logon"), at(5), QString()};
  std::sort(column.begin(), column.end(), [](const QString& a, const QString& b) { return CompareDateTimeStr(a, b) < 0; });
  EXPECT_EQ(column.mid(3), QStringList({at(2), at(5), at(9)}));
  // Swapping the two texts must flip the sign. Each text also meets itself, where only 0 equals
  // its own negative.
  for (const QString& a : column)
    for (const QString& b : column)
      EXPECT_EQ(CompareDateTimeStr(a, b), -CompareDateTimeStr(b, a)) << a.toStdString() << " / " << b.toStdString();
}
