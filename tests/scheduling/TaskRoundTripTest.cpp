// Every trigger kind and every setting, registered in the store and read
// back by another process, which sees the same task through the model.

#include "foundation/ExtSysUtils.h"
#include "foundation/SystemUtils.h"
#include "scheduling/TaskScheduler.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/scheduling/TaskDescription.h"
#include "tests/support/ExternalTool.h"
#include "transfer/WorkerThread.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Local clock time, on a whole minute.
TDateTime At(int y, int mo, int d, int h, int mi)
{
  return DateTimeFromQt(QDateTime(QDate(y, mo, d), QTime(h, mi)));
}

// One task to register. Name serves as the task's name in the folder and as the heading of its
// section in the dump, so it has to be unique.
struct TCase {
  const char* Name;
  std::function<void(TScheduledTask&)> Configure;
  QStringList Expected;  // lines the other process must see
};

// Called twice by the test, once to register the tasks and once to check them, so both calls must
// give the same list.
std::vector<TCase> Cases()
{
  // Quotes, apostrophes and angle brackets make this a hard text to nest inside the task's own
  // XML. It has no line break, because the dump is compared line by line.
  const QString wake = QStringLiteral(
      "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
      "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>");
  return {
      {"Once",
       [](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttTime);
         g->SetId(QStringLiteral("first"));
         g->SetStartTime(At(2025, 3, 5, 7, 30));
         g->SetEndTime(At(2025, 6, 1, 12, 0));
         g->SetRandomDelay(30);
         // 90000 is 25 hours, which crosses the border of a day and so uses both the day and the
         // hour part of a duration.
         g->SetExecutionTimeLimit(90000);
       },
       {"Trigger0.Type=One time/1", "Trigger0.Id=first", "Trigger0.RandomDelay=30", "Trigger0.Limit=90000",
        "Trigger0.Bounds=2025-03-05T07:30:00|2025-06-01T12:00:00|0"}},
      {"DailyRepeated",
       [](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttDaily);
         g->SetDaysInterval(3);
         // Every 5400 seconds for 129600, that is every hour and a half for 36 hours. The Repeat
         // line shows interval, duration and the stop flag in that order.
         g->SetInterval(5400);
         g->SetDuration(129600);
         g->SetStopAtDurationEnd(true);
         g->SetEnabled(false);
       },
       {"Trigger0.DaysInterval=3", "Trigger0.Repeat=5400/129600/1", "Trigger0.Enabled=0"}},
      {"Weekly",
       [](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttWeekly);
         // Monday (2) and Friday (32) give the 34 expected below.
         g->SetDaysOfWeek(2 | 32);
         g->SetWeeksInterval(2);
       },
       {"Trigger0.DaysOfWeek=34", "Trigger0.WeeksInterval=2"}},
      {"MonthlyLastDay",
       [](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttMonthly);
         // Bits 0, 14 and 31: the 1st, the 15th and the last day. The months 0x0A5 are bits 0, 2,
         // 5 and 7, so January, March, June and August, 165 in decimal.
         g->SetDaysOfMonth(0x80004001u);
         g->SetMonthsOfYear(0x0A5);
       },
       {"Trigger0.DaysOfMonth=0x80004001", "Trigger0.MonthsOfYear=165"}},
      {"MonthlyLastWeek",
       [](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttMonthlyDow);
         // First and last week, 17 together; 0xFFF is all twelve months, 4095.
         g->SetWeeksOfMonth(1 | 16);
         g->SetDaysOfWeek(1);
         g->SetMonthsOfYear(0xFFF);
       },
       {"Trigger0.WeeksOfMonth=17", "Trigger0.DaysOfWeek=1", "Trigger0.MonthsOfYear=4095"}},
      {"Wakeup",
       [wake](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttEvent);
         g->SetSubscription(wake);
         // 1830 seconds are 30 minutes and 30 seconds, so a delay cut to whole minutes would show.
         g->SetDelay(1830);
       },
       {"Trigger0.Delay=1830", "Trigger0.Subscription=" + wake}},
      {"Logon",
       [](TScheduledTask& t) {
         TTaskTrigger* g = t.NewTrigger(TTaskTriggerType::ttLogon);
         g->SetLogonUserId(QStringLiteral("someone"));
         g->SetDelay(60);
         // Zero means no date, so both bounds are empty in the expected line.
         g->SetStartTime(0);
       },
       {"Trigger0.LogonUserId=someone", "Trigger0.Delay=60", "Trigger0.Bounds=||0"}},
      {"OtherKinds",
       [](TScheduledTask& t) {
         // The dump numbers triggers in the order they are added here, so Trigger0 to Trigger4
         // below depend on it. Only the first gets a delay.
         t.NewTrigger(TTaskTriggerType::ttBoot)->SetDelay(120);
         t.NewTrigger(TTaskTriggerType::ttIdle);
         t.NewTrigger(TTaskTriggerType::ttRegistration);
         t.NewTrigger(TTaskTriggerType::ttSessionStateChange);
         t.NewTrigger(TTaskTriggerType::ttCustom);
       },
       {"Trigger0.Type=At startup/8", "Trigger0.Delay=120", "Trigger1.Type=On idle/6",
        "Trigger2.Type=On task creation/modification/7", "Trigger3.Type=On session state change/10",
        "Trigger4.Type=Custom trigger/11"}},
      {"Settings",
       [](TScheduledTask& t) {
         TTaskSettings& s = t.Settings();
         s.SetAllowDemandStart(false);
         s.SetAllowHardTerminate(false);
         s.SetCompatibility(TTaskCompatibility::tcWin7);
         s.SetDeleteExpiredTaskAfter(30);
         // Unlike the trigger's own limit above, this one is in hours.
         s.SetExecutionTimeLimit(30);
         s.SetRunIfMissed(true);
         s.SetRunOnlyIfIdle(true);
         s.SetRunOnlyIfNetwork(true);
         s.SetMultipleInstances(TMultipleInstances::miQueue);
         s.SetPriority(TThreadPriority::tpLowest);
         s.SetRestartCount(3);
         s.SetRestartInterval(5);
         s.SetWakeToRun(true);
         s.SetDisallowOnBatteries(false);
         s.SetStopOnBatteries(false);
         // The Idle line lists duration, wait timeout, stop and restart. The two flags are set to
         // opposite values, so mixing them up would show.
         s.IdleSettings().SetIdleDuration(600);
         s.IdleSettings().SetWaitTimeout(5400);
         s.IdleSettings().SetStopOnIdleEnd(false);
         s.IdleSettings().SetRestartOnIdle(true);
       },
       {"AllowDemandStart=0", "AllowHardTerminate=0", "Compatibility=Windows 7", "DeleteExpiredTaskAfter=30",
        "ExecutionTimeLimit=30", "RunIfMissed=1", "RunOnlyIfIdle=1", "RunOnlyIfNetwork=1", "MultipleInstances=1",
        "Priority=1", "Restart=3/5", "WakeToRun=1", "Batteries=0/0", "Idle=600/5400/0/1"}},
      {"Principal",
       [](TScheduledTask& t) {
         t.SetUserId(GetCurrentUserName());
         // The ampersand and the angle brackets have to be escaped in the stored XML. This name
         // and the two-line documentation have no line of their own in the expected list.
         t.SetDisplayName(QStringLiteral("Nightly & <safe>"));
         t.SetLogonType(TLogonType::ltS4U);
         t.SetHighestRunLevel(true);
         t.SetUserData(QStringLiteral("Quillon-My Profile"));
         t.SetAuthor(QStringLiteral("tester"));
         t.SetDocumentation(QStringLiteral("two\nlines"));
         t.SetDate(At(2024, 12, 24, 18, 0));
       },
       {"LogonType=2", "HighestRunLevel=1", "UserData=Quillon-My Profile", "Author=tester",
        "Date=2024-12-24T18:00:00"}},
  };
}

}  // namespace

// Registers one task per case, describes the folder from this process, then has a child process
// describe the same store. Comparing both texts shows that nothing lives only in this process's
// memory.
TEST(TaskRoundTrip, EveryTriggerKindAndSettingComesBackInAnotherProcess)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  ASSERT_TRUE(scheduler && scheduler->TaskFolder());
  // Results below zero are failures. SetPath moves into the new folder before the next
  // CreateFolder, which is how Jobs ends up inside Suite; TaskFolder() is asked for again after
  // each move.
  ASSERT_GE(scheduler->TaskFolder()->CreateFolder(QStringLiteral("Suite")), 0);
  scheduler->SetPath(QStringLiteral("\\Suite"));
  ASSERT_GE(scheduler->TaskFolder()->CreateFolder(QStringLiteral("Jobs")), 0);
  scheduler->SetPath(QStringLiteral("\\Suite\\Jobs"));
  // Spaces, quotes, a percent sign, a leading dash, a tab, a final backslash and a dollar sign:
  // each could be changed or split by a layer that treats arguments as a command line.
  const QStringList nasty{QStringLiteral("/tmp/my \"file\" 100%.buj"), QStringLiteral("-end:shutdown"),
                          QStringLiteral("tab\there"), QStringLiteral("back\\slash\\"), QStringLiteral("$HOME")};
  for (const TCase& c : Cases()) {
    // The program is action 0 and the message is added after it as action 1; the checks at the end
    // rely on that order. Configure adds the triggers, and the expected lines count them from
    // Trigger0.
    std::unique_ptr<TScheduledTask> task = NewProgramTask(*scheduler, QStringLiteral("/usr/bin/printf"), nasty);
    task->ActionList().Items(0)->SetWorkingDirectory(QStringLiteral("/tmp/work dir"));
    task->NewAction(TTaskActionType::taMessage);
    c.Configure(*task);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QString::fromLatin1(c.Name), *task, QString(), QString()), 0)
        << c.Name << ": " << scheduler->TaskFolder()->ErrorMessage().toStdString();
  }
  // Taken only after every task is registered, so that it covers the same folder the child will
  // see.
  const QString mine = DescribeFolder(*scheduler->TaskFolder());

  QProcess child;
  // The child gets nothing but the store directory and the folder path, so all it prints comes
  // from the stored files.
  child.start(QStringLiteral(TN_STORE_DUMP), {box.Paths().StoreDir, QStringLiteral("\\Suite\\Jobs")});
  // Also false when the program could not be started, which ends the test before the exit code is
  // looked at.
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  const QString theirs = QString::fromUtf8(child.readAllStandardOutput());
  // This finds differences between the processes but not a value that both get wrong in the same
  // way; the expected lines below cover that.
  EXPECT_EQ(theirs, mine);
  for (const TCase& c : Cases()) {
    // Cuts out one task: everything after its "== Name" line, then only up to the next heading. If
    // the heading is missing the section is empty and the checks below fail.
    const QString section = theirs.section(QStringLiteral("== ") + QString::fromLatin1(c.Name) + u'\n', 1).section(
        QStringLiteral("\n== "), 0, 0);
    // Whole lines are compared, so Priority=1 cannot be met by a line such as Priority=10.
    for (const QString& line : c.Expected)
      EXPECT_TRUE(section.split(u'\n').contains(line)) << c.Name << ": " << line.toStdString();
    // The dump puts brackets around each argument, so an argument split in two or joined with its
    // neighbour changes this text.
    EXPECT_TRUE(section.contains(QStringLiteral("Action0.Args=[") + nasty.join(QStringLiteral("][")) + u']'))
        << c.Name;
    EXPECT_TRUE(section.contains(QStringLiteral("Action1.Type=Display a message")));
  }
}

// The stored file is task XML that another parser reads as such.
TEST(TaskRoundTrip, StoredFileIsTaskXmlForOtherParsers)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  // One argument has a space and one has none, to show which of them gets quotes in the file.
  std::unique_ptr<TScheduledTask> task =
      NewProgramTask(*scheduler, QStringLiteral("/opt/tarnwick/tarnwick"), {QStringLiteral("/tmp/a b.buj"), "/force"});
  TTaskTrigger* g = task->NewTrigger(TTaskTriggerType::ttMonthly);
  g->SetStartTime(At(2025, 1, 1, 6, 0));
  g->SetDaysOfMonth(0x80004001u);
  g->SetMonthsOfYear(0xFFF);
  task->SetUserData(QStringLiteral("Backup"));
  ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Backup-a b"), *task, QString(), QString()), 0);

  // The names are looked up in the task namespace. An element that is missing or outside it makes
  // find return None, the script fails on .text, and the exit code reports it.
  const QString script = QStringLiteral(
      "import sys, xml.etree.ElementTree as ET\n"
      "ns = {'t': 'http://schemas.microsoft.com/windows/2004/02/mit/task'}\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "days = [d.text for d in root.findall('t:Triggers/t:CalendarTrigger/t:ScheduleByMonth/t:DaysOfMonth/t:Day', ns)]\n"
      "months = root.findall('t:Triggers/t:CalendarTrigger/t:ScheduleByMonth/t:Months/*', ns)\n"
      "print(','.join(days))\n"
      "print(len(months))\n"
      "print(root.find('t:Actions/t:Exec/t:Command', ns).text)\n"
      "print(root.find('t:Actions/t:Exec/t:Arguments', ns).text)\n"
      "print(root.find('t:Data', ns).text)\n"
      "print(root.find('t:RegistrationInfo/t:URI', ns).text)\n");
  // The task sits in the root folder, so its file is the task name plus .xml directly in the store
  // directory. The strings are simply joined, so StoreDir has to end with a separator.
  const TToolResult r = RunPython(script, {box.Paths().StoreDir + QStringLiteral("Backup-a b.xml")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // The mask 0x80004001 has become the days 1, 15 and Last, and 0xFFF twelve month elements. Only
  // the argument with the space is quoted, and the URI is the root backslash followed by the task
  // name.
  EXPECT_EQ(Out(r), QStringLiteral("1,15,Last\n12\n/opt/tarnwick/tarnwick\n\"/tmp/a b.buj\" /force\nBackup\n\\Backup-a b"));
}
