// Every trigger kind and every setting, registered in the store and read
// back by another process, which sees the same task through the model.

#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "scheduling/WinTask.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/ExternalTool.h"
#include "transfer/WorkerThread.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kStoreVar = "TN_SCHED_DUMP_STORE";

QString Hex(quint32 v)
{
  return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

QString Iso(TDateTime t)
{
  return t ? LocalQtFromDateTime(t).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) : QString();
}

// Everything the model offers of a task, one "key=value" per line.
QString Describe(TWinTask& t)
{
  QStringList lines;
  auto add = [&lines](const QString& key, const QString& value) { lines << key + u'=' + value; };
  auto num = [](qint64 v) { return QString::number(v); };
  add("Description", t.Description());
  add("Author", t.Author());
  add("Documentation", t.Documentation());
  add("Date", Iso(t.Date()));
  add("UserData", t.UserData());
  add("Principal", t.Id() + u'|' + t.UserId() + u'|' + t.GroupId() + u'|' + t.DisplayName());
  add("LogonType", num(int(t.LogonType())));
  add("HighestRunLevel", num(t.HighestRunLevel()));
  add("Compatibility", t.CompatibilityAsString());
  TWinTaskSettings& s = t.Settings();
  add("AllowDemandStart", num(s.AllowDemandStart()));
  add("AllowHardTerminate", num(s.AllowHardTerminate()));
  add("DeleteExpiredTaskAfter", num(s.DeleteExpiredTaskAfter()));
  add("ExecutionTimeLimit", num(s.ExecutionTimeLimit()));
  add("RunIfMissed", num(s.RunIfMissed()));
  add("RunOnlyIfIdle", num(s.RunOnlyIfIdle()));
  add("RunOnlyIfNetwork", num(s.RunOnlyIfNetwork()));
  add("MultipleInstances", num(int(s.MultipleInstances())));
  add("Priority", num(int(s.Priority())));
  add("Restart", num(s.RestartCount()) + u'/' + num(s.RestartInterval()));
  add("WakeToRun", num(s.WakeToRun()));
  add("Batteries", num(s.DisallowOnBatteries()) + u'/' + num(s.StopOnBatteries()));
  TWinTaskIdleSettings& idle = s.IdleSettings();
  add("Idle", num(idle.IdleDuration()) + u'/' + num(idle.WaitTimeout()) + u'/' + num(idle.StopOnIdleEnd()) + u'/' +
                  num(idle.RestartOnIdle()));
  for (int i = 0; i < t.TriggerCount(); ++i) {
    const TWinTaskTrigger* g = t.Triggers(i);
    const QString p = QStringLiteral("Trigger%1.").arg(i);
    add(p + "Type", g->TriggerTypeAsString() + u'/' + num(int(g->TriggerType())));
    add(p + "Id", g->Id());
    add(p + "Enabled", num(g->Enabled()));
    add(p + "Bounds", Iso(g->StartTime()) + u'|' + Iso(g->EndTime()) + u'|' + num(g->UseTimeZone()));
    add(p + "Limit", num(g->ExecutionTimeLimit()));
    add(p + "Repeat", num(g->Interval()) + u'/' + num(g->Duration()) + u'/' + num(g->StopAtDurationEnd()));
    add(p + "RandomDelay", num(g->RandomDelay()));
    add(p + "Delay", num(g->Delay()));
    add(p + "DaysInterval", num(g->DaysInterval()));
    add(p + "DaysOfWeek", num(g->DaysOfWeek()));
    add(p + "WeeksInterval", num(g->WeeksInterval()));
    add(p + "WeeksOfMonth", num(g->WeeksOfMonth()));
    add(p + "DaysOfMonth", Hex(g->DaysOfMonth()));
    add(p + "MonthsOfYear", num(g->MonthsOfYear()));
    add(p + "LogonUserId", g->LogonUserId());
    add(p + "Subscription", g->Subscription());
  }
  for (int i = 0; i < t.ActionCount(); ++i) {
    const TWinTaskAction* a = t.Actions(i);
    const QString p = QStringLiteral("Action%1.").arg(i);
    add(p + "Type", a->ActionTypeAsString() + u'|' + a->Id());
    if (a->ActionType() == TWinTaskActionType::taExec) {
      add(p + "Path", a->Path());
      add(p + "Args", u'[' + a->ArgumentList().join(QStringLiteral("][")) + u']');
      add(p + "WorkDir", a->WorkingDirectory());
    }
  }
  return lines.join(u'\n');
}

QString DescribeFolder(TWinTaskFolder& folder)
{
  QStringList tasks;
  for (int i = 0; i < folder.TaskCount(); ++i)
    tasks << QStringLiteral("== ") + folder.Tasks(i)->TaskName() + u'\n' + Describe(*folder.Tasks(i)->Definition());
  return tasks.join(u'\n');
}

TDateTime At(int y, int mo, int d, int h, int mi)
{
  return DateTimeFromQt(QDateTime(QDate(y, mo, d), QTime(h, mi)));
}

struct TCase {
  const char* Name;
  std::function<void(TWinTask&)> Configure;
  QStringList Expected;  // lines the other process must see
};

std::vector<TCase> Cases()
{
  const QString wake = QStringLiteral(
      "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
      "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>");
  return {
      {"Once",
       [](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttTime);
         g->SetId(QStringLiteral("first"));
         g->SetStartTime(At(2025, 3, 5, 7, 30));
         g->SetEndTime(At(2025, 6, 1, 12, 0));
         g->SetRandomDelay(30);
         g->SetExecutionTimeLimit(90000);
       },
       {"Trigger0.Type=One time/1", "Trigger0.Id=first", "Trigger0.RandomDelay=30", "Trigger0.Limit=90000",
        "Trigger0.Bounds=2025-03-05T07:30:00|2025-06-01T12:00:00|0"}},
      {"DailyRepeated",
       [](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttDaily);
         g->SetDaysInterval(3);
         g->SetInterval(5400);
         g->SetDuration(129600);
         g->SetStopAtDurationEnd(true);
         g->SetEnabled(false);
       },
       {"Trigger0.DaysInterval=3", "Trigger0.Repeat=5400/129600/1", "Trigger0.Enabled=0"}},
      {"Weekly",
       [](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttWeekly);
         g->SetDaysOfWeek(2 | 32);
         g->SetWeeksInterval(2);
       },
       {"Trigger0.DaysOfWeek=34", "Trigger0.WeeksInterval=2"}},
      {"MonthlyLastDay",
       [](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttMonthly);
         g->SetDaysOfMonth(0x80004001u);
         g->SetMonthsOfYear(0x0A5);
       },
       {"Trigger0.DaysOfMonth=0x80004001", "Trigger0.MonthsOfYear=165"}},
      {"MonthlyLastWeek",
       [](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttMonthlyDow);
         g->SetWeeksOfMonth(1 | 16);
         g->SetDaysOfWeek(1);
         g->SetMonthsOfYear(0xFFF);
       },
       {"Trigger0.WeeksOfMonth=17", "Trigger0.DaysOfWeek=1", "Trigger0.MonthsOfYear=4095"}},
      {"Wakeup",
       [wake](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttEvent);
         g->SetSubscription(wake);
         g->SetDelay(1830);
       },
       {"Trigger0.Delay=1830", "Trigger0.Subscription=" + wake}},
      {"Logon",
       [](TWinTask& t) {
         TWinTaskTrigger* g = t.NewTrigger(TWinTaskTriggerType::ttLogon);
         g->SetLogonUserId(QStringLiteral("someone"));
         g->SetDelay(60);
         g->SetStartTime(0);
       },
       {"Trigger0.LogonUserId=someone", "Trigger0.Delay=60", "Trigger0.Bounds=||0"}},
      {"OtherKinds",
       [](TWinTask& t) {
         t.NewTrigger(TWinTaskTriggerType::ttBoot)->SetDelay(120);
         t.NewTrigger(TWinTaskTriggerType::ttIdle);
         t.NewTrigger(TWinTaskTriggerType::ttRegistration);
         t.NewTrigger(TWinTaskTriggerType::ttSessionStateChange);
         t.NewTrigger(TWinTaskTriggerType::ttCustom);
       },
       {"Trigger0.Type=At startup/8", "Trigger0.Delay=120", "Trigger1.Type=On idle/6",
        "Trigger2.Type=On task creation/modification/7", "Trigger3.Type=On session state change/10",
        "Trigger4.Type=Custom trigger/11"}},
      {"Settings",
       [](TWinTask& t) {
         TWinTaskSettings& s = t.Settings();
         s.SetAllowDemandStart(false);
         s.SetAllowHardTerminate(false);
         s.SetCompatibility(TWinTaskCompatibility::tcWin7);
         s.SetDeleteExpiredTaskAfter(30);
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
         s.IdleSettings().SetIdleDuration(600);
         s.IdleSettings().SetWaitTimeout(5400);
         s.IdleSettings().SetStopOnIdleEnd(false);
         s.IdleSettings().SetRestartOnIdle(true);
       },
       {"AllowDemandStart=0", "AllowHardTerminate=0", "Compatibility=Windows 7", "DeleteExpiredTaskAfter=30",
        "ExecutionTimeLimit=30", "RunIfMissed=1", "RunOnlyIfIdle=1", "RunOnlyIfNetwork=1", "MultipleInstances=1",
        "Priority=1", "Restart=3/5", "WakeToRun=1", "Batteries=0/0", "Idle=600/5400/0/1"}},
      {"Principal",
       [](TWinTask& t) {
         t.SetUserId(GetCurrentUserName());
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

// Run by the test below in a process of its own: prints the store named by
// the environment.
TEST(StoreDumpChild, PrintsTheStore)
{
  const QString store = qEnvironmentVariable(kStoreVar);
  if (store.isEmpty())
    GTEST_SKIP() << "run by TaskRoundTrip as a child";
  TSchedulerPaths paths;
  paths.StoreDir = store;
  std::unique_ptr<TWinTaskScheduler> scheduler;
  ASSERT_GE(ConnectTaskScheduler(scheduler, paths), 0);
  std::fputs(("<<<\n" + DescribeFolder(*scheduler->TaskFolder()) + "\n>>>\n").toUtf8().constData(), stdout);
}

TEST(TaskRoundTrip, EveryTriggerKindAndSettingComesBackInAnotherProcess)
{
  TSchedSandbox box;
  std::unique_ptr<TWinTaskScheduler> scheduler = box.Connect();
  ASSERT_TRUE(scheduler && scheduler->TaskFolder());
  const QStringList nasty{QStringLiteral("/tmp/my \"file\" 100%.buj"), QStringLiteral("-end:shutdown"),
                          QStringLiteral("tab\there"), QStringLiteral("back\\slash\\"), QStringLiteral("$HOME")};
  for (const TCase& c : Cases()) {
    std::unique_ptr<TWinTask> task = NewProgramTask(*scheduler, QStringLiteral("/usr/bin/printf"), nasty);
    task->ActionList().Items(0)->SetWorkingDirectory(QStringLiteral("/tmp/work dir"));
    task->NewAction(TWinTaskActionType::taMessage);
    c.Configure(*task);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QString::fromLatin1(c.Name), *task, QString(), QString()), 0)
        << c.Name << ": " << scheduler->TaskFolder()->ErrorMessage().toStdString();
  }
  const QString mine = DescribeFolder(*scheduler->TaskFolder());

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kStoreVar), box.Paths().StoreDir);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoreDumpChild.*")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  const qsizetype from = out.indexOf(QStringLiteral("<<<\n")), to = out.indexOf(QStringLiteral("\n>>>"));
  ASSERT_TRUE(from >= 0 && to > from) << out.toStdString();
  const QString theirs = out.mid(from + 4, to - from - 4);
  EXPECT_EQ(theirs, mine);
  for (const TCase& c : Cases()) {
    const QString section = theirs.section(QStringLiteral("== ") + QString::fromLatin1(c.Name) + u'\n', 1).section(
        QStringLiteral("\n== "), 0, 0);
    for (const QString& line : c.Expected)
      EXPECT_TRUE(section.split(u'\n').contains(line)) << c.Name << ": " << line.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("Action0.Args=[") + nasty.join(QStringLiteral("][")) + u']'))
        << c.Name;
    EXPECT_TRUE(section.contains(QStringLiteral("Action1.Type=Display a message")));
  }
}

// The stored file is task XML that another parser reads as such.
TEST(TaskRoundTrip, StoredFileIsTaskXmlForOtherParsers)
{
  TSchedSandbox box;
  std::unique_ptr<TWinTaskScheduler> scheduler = box.Connect();
  std::unique_ptr<TWinTask> task =
      NewProgramTask(*scheduler, QStringLiteral("/opt/tarnwick/tarnwick"), {QStringLiteral("/tmp/a b.buj"), "/force"});
  TWinTaskTrigger* g = task->NewTrigger(TWinTaskTriggerType::ttMonthly);
  g->SetStartTime(At(2025, 1, 1, 6, 0));
  g->SetDaysOfMonth(0x80004001u);
  g->SetMonthsOfYear(0xFFF);
  task->SetUserData(QStringLiteral("Backup"));
  ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Backup-a b"), *task, QString(), QString()), 0);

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
  const TToolResult r = RunPython(script, {box.Paths().StoreDir + QStringLiteral("Backup-a b.xml")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(Out(r), QStringLiteral("1,15,Last\n12\n/opt/tarnwick/tarnwick\n\"/tmp/a b.buj\" /force\nBackup\n\\Backup-a b"));
}
