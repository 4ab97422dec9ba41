// The connection, folders and registered tasks over the store, and the
// units that make triggers fire.

#include "foundation/ProgramState.h"
#include "foundation/SystemUtils.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/SchedTaskLookup.h"
#include "scheduling/TaskUnits.h"
#include "scheduling/TaskScheduler.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/ExternalTool.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// 7:30 local time on the next day. Successive calls on one day give the same value, so a test can
// compare a stored start with a new call, and the start always lies ahead.
TDateTime Tomorrow()
{
  return DateTimeFromQt(QDateTime(QDate::currentDate().addDays(1), QTime(7, 30)));
}

// The common valid task: one program action and one daily trigger, which makes the store write a
// timer. The caller owns it and may change it before registering.
std::unique_ptr<TScheduledTask> DailyTask(const TTaskScheduler& scheduler)
{
  std::unique_ptr<TScheduledTask> task = NewProgramTask(scheduler, QStringLiteral(TN_TARNWICK), {"/tmp/a.buj", "/force"});
  task->NewTrigger(TTaskTriggerType::ttDaily)->SetStartTime(Tomorrow());
  return task;
}

TEST(SchedulerConnection, WithoutAUserManagerTasksAreStoredAndTheStatusSaysTheyWillNotFire)
{
  // The fake manager answers "not running" unless told otherwise, which is the case tested here.
  TSchedSandbox box;
  qint32 result = 0;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&result);
  ASSERT_TRUE(scheduler);
  EXPECT_EQ(result, SchedResult::TimersInactive);
  // The code for inactive timers is not negative, so callers that test for < 0 treat the scheduler
  // as connected.
  EXPECT_GE(result, 0);  // connected
  const QString status = GetSchedulerStatusText(result);
  EXPECT_TRUE(status.contains(QStringLiteral("will not start by themselves"))) << status.toStdString();
  EXPECT_FALSE(status.contains(QStringLiteral("0x")));

  // 0 is the index of the new task in the folder's list, not a plain success code.
  ASSERT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Backup-Daily"), *DailyTask(*scheduler), QString(),
                                                  QString()),
            0);
  // Unit names are made from the full task path with its leading backslash, not from the bare
  // name.
  const TTaskUnitNames names = TaskUnitNames(QStringLiteral("\\Backup-Daily"));
  EXPECT_TRUE(QFileInfo::exists(box.Paths().StoreDir + QStringLiteral("Backup-Daily.xml")));
  EXPECT_TRUE(QFileInfo::exists(box.Paths().UnitDir + names.Service));
  // In systemd a timer is enabled by a link in timers.target.wants that points to its unit file.
  // The store makes that link itself, so it is there even with no manager running.
  EXPECT_EQ(QFileInfo(box.Paths().UnitDir + QStringLiteral("timers.target.wants/") + names.Timer).symLinkTarget(),
            box.Paths().UnitDir + names.Timer);
  EXPECT_TRUE(box.Manager.Calls.isEmpty());

  // A new connection knows only what is in the files, so the checks below show what was really
  // stored.
  std::unique_ptr<TTaskScheduler> again = box.Connect();
  ASSERT_EQ(again->TaskFolder()->TaskCount(), 1);
  EXPECT_EQ(again->TaskFolder()->Tasks(0)->Status(), TTaskStatus::tsReady);
  EXPECT_EQ(again->TaskFolder()->Tasks(0)->LastResult(), SchedResult::TaskHasNotRun);
  EXPECT_EQ(again->TaskFolder()->Tasks(0)->LastRunTimeAsString(), QString());
  // The trigger starts in the future, so its first start is also the next run.
  EXPECT_DOUBLE_EQ(again->TaskFolder()->Tasks(0)->NextRunTime(), Tomorrow());
}

TEST(SchedulerConnection, ARunningManagerIsToldOfEachChange)
{
  TSchedSandbox box;
  // Must be set before Connect(), whose code tells whether the timers are active.
  box.Manager.Running = true;
  qint32 result = -1;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GetSchedulerStatusText(result), QString());
  TTaskFolder* folder = scheduler->TaskFolder();
  ASSERT_GE(folder->RegisterTask(QStringLiteral("Nightly"), *DailyTask(*scheduler), QString(), QString()), 0);
  const QString timer = TaskUnitNames(QStringLiteral("\\Nightly")).Timer;
  // The order counts: systemd has to read the changed unit files before the restart, or it would
  // start the timer from the old text.
  EXPECT_EQ(box.Manager.Calls, QStringList({"daemon-reload", "restart " + timer}));

  box.Manager.Calls.clear();
  folder->Tasks(0)->SetEnabled(false);
  // Disabling removes the timer file, so the manager reads its units again and then stops the
  // timer it still has loaded.
  EXPECT_EQ(box.Manager.Calls, QStringList({"daemon-reload", "stop " + timer}));
  EXPECT_EQ(folder->Tasks(0)->Status(), TTaskStatus::tsDisabled);
  EXPECT_FALSE(QFileInfo::exists(box.Paths().UnitDir + timer));
  EXPECT_EQ(folder->Tasks(0)->NextRunTime(), 0);

  folder->Tasks(0)->SetEnabled(true);
  // Enabling the task again called the manager too. Those calls are cleared so that the list below
  // holds only what the deletion caused.
  box.Manager.Calls.clear();
  ASSERT_TRUE(folder->DeleteTask(QStringLiteral("NIGHTLY")));
  EXPECT_EQ(box.Manager.Calls, QStringList({"daemon-reload", "stop " + timer}));
  // Only files directly in the unit folder are listed, so the timers.target.wants folder may
  // remain.
  EXPECT_EQ(QDir(box.Paths().UnitDir).entryList(QDir::Files), QStringList());
  EXPECT_EQ(folder->TaskCount(), 0);
}

TEST(TaskFolder, RegisteringAnExistingNameInOtherCaseReplacesThatTask)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  TTaskFolder* folder = scheduler->TaskFolder();
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("Backup-Daily"), *DailyTask(*scheduler), QString(), QString()), 0);
  std::unique_ptr<TScheduledTask> second = DailyTask(*scheduler);
  second->SetDescription(QStringLiteral("second"));
  // The answer is 0 again: the second registration lands on the entry of the first.
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("backup-daily"), *second, QString(), QString()), 0);
  ASSERT_EQ(folder->TaskCount(), 1);
  // The name keeps the case it was first stored with, while the content comes from the second
  // task.
  EXPECT_EQ(folder->Tasks(0)->TaskName(), QStringLiteral("Backup-Daily"));
  EXPECT_EQ(folder->Tasks(0)->Definition()->Description(), QStringLiteral("second"));
  EXPECT_EQ(folder->IndexOfTask(QStringLiteral("BACKUP-DAILY")), 0);
}

TEST(TaskFolder, NamesThatAreNoFileNamesAreRefusedWithTheirCode)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  TTaskFolder* folder = scheduler->TaskFolder();
  // A path separator, the parent folder, a colon, an empty name and a control character: each must
  // be turned down before a file is written.
  for (const char* name : {"a/b", "..", "x:y", "", "tab\tname"}) {
    EXPECT_EQ(folder->RegisterTask(QString::fromLatin1(name), *DailyTask(*scheduler), QString(), QString()), -1) << name;
    // ErrorCode() is unsigned while the SchedResult codes are signed, hence the cast.
    EXPECT_EQ(folder->ErrorCode(), quint32(SchedResult::FromSysError(SysErr::InvalidName))) << name;
  }
  EXPECT_EQ(QDir(box.Paths().StoreDir).entryList(QDir::Files), QStringList());
}

TEST(TaskFolder, ATaskTheFileCannotHoldIsNotStored)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  std::unique_ptr<TScheduledTask> task = DailyTask(*scheduler);
  // XML 1.0 cannot hold the control character 7, not even as a character reference, so this text
  // has no valid form in the task file.
  task->SetDescription(QStringLiteral("bell\x07"));
  EXPECT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Bell"), *task, QString(), QString()), -1);
  EXPECT_EQ(scheduler->TaskFolder()->ErrorCode(), quint32(SchedResult::InvalidValue));
  EXPECT_FALSE(QFileInfo::exists(box.Paths().StoreDir + QStringLiteral("Bell.xml")));
}

TEST(TaskFolder, UnitsThatCannotBeWrittenKeepThePreviousTask)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  TTaskFolder* folder = scheduler->TaskFolder();
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("Kept"), *DailyTask(*scheduler), QString(), QString()), 0);
  // The bytes are kept, not just the fact that the file exists, because a half-done replacement
  // would leave a file with other content.
  const QByteArray before = ReadWholeFile(box.Paths().StoreDir + QStringLiteral("Kept.xml"));
  // A file where the unit folder should be: no unit can be written.
  QDir(box.Paths().UnitDir).removeRecursively();
  // This is the path of UnitDir itself. The folder had to go first, as a file cannot take the
  // place of an existing folder.
  box.Dir.Write(QStringLiteral("units"), "not a folder");
  std::unique_ptr<TScheduledTask> changed = DailyTask(*scheduler);
  changed->SetDescription(QStringLiteral("changed"));
  EXPECT_EQ(folder->RegisterTask(QStringLiteral("Kept"), *changed, QString(), QString()), -1);
  EXPECT_NE(folder->ErrorCode(), 0u);
  EXPECT_EQ(ReadWholeFile(box.Paths().StoreDir + QStringLiteral("Kept.xml")), before);
  // The same failure for a name not stored before: there is no older task to keep, so no file may
  // remain.
  EXPECT_EQ(folder->RegisterTask(QStringLiteral("New"), *changed, QString(), QString()), -1);
  EXPECT_FALSE(QFileInfo::exists(box.Paths().StoreDir + QStringLiteral("New.xml")));
}

// Every file below a folder with its bytes (a link as its text).
QMap<QString, QByteArray> FilesBelow(const QString& dir)
{
  QMap<QString, QByteArray> files;
  // QDir::System makes links with a missing target appear too, and Hidden those that begin with a
  // dot. Without these flags a leftover of either kind would go unseen.
  QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QFileInfo info(file);
    // Keys are relative to the folder. A link is stored by its target because reading through it
    // would give the timer's bytes, and a changed link could look unchanged.
    files.insert(file.mid(dir.size()), info.isSymLink() ? info.symLinkTarget().toUtf8() : ReadWholeFile(file));
  }
  return files;
}

// With timers.target.wants a plain file the timer cannot be enabled: the
// registration fails and every file it wrote is gone again (a new task
// leaves nothing, a changed one its old task, state and units), while the
// failure names the cause.
TEST(TaskFolder, AFailedRegistrationRemovesEverythingItWrote)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  TTaskFolder* folder = scheduler->TaskFolder();
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("Kept"), *DailyTask(*scheduler), QString(), QString()), 0);
  const QString wants = box.Paths().UnitDir + QStringLiteral("timers.target.wants");
  ASSERT_TRUE(QDir(wants).removeRecursively());
  box.Dir.Write(QStringLiteral("units/timers.target.wants"), "a file where the folder should be");
  // Taken after the folder was swapped for a file and before the failing calls, so the comparison
  // covers just what those calls do.
  const QMap<QString, QByteArray> units = FilesBelow(box.Paths().UnitDir);
  const QMap<QString, QByteArray> store = FilesBelow(box.Paths().StoreDir);
  // The service, the timer and the plain file that stands in for the folder.
  ASSERT_EQ(units.size(), 3);

  std::unique_ptr<TScheduledTask> changed = DailyTask(*scheduler);
  // A quarter of a day moves the start from 7:30 to 13:30, so the new timer text differs from the
  // old one and an overwritten unit cannot pass for the kept one.
  changed->Triggers(0)->SetStartTime(Tomorrow() + 0.25);
  for (const char* name : {"New", "Kept"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(folder->RegisterTask(QString::fromLatin1(name), *changed, QString(), QString()), -1);
    EXPECT_NE(folder->ErrorCode(), 0u);
    // The message must name the path that stopped the registration, even though the files were put
    // back after the failure.
    EXPECT_TRUE(folder->ErrorMessage().contains(QStringLiteral("timers.target.wants")))
        << folder->ErrorMessage().toStdString();
    EXPECT_EQ(FilesBelow(box.Paths().UnitDir), units);
    EXPECT_EQ(FilesBelow(box.Paths().StoreDir), store);
  }
}

// A hidden task is registered and listed like any other (the windows mark
// it); a registration whose list cannot be read again says that the task
// was stored, and why it is not in the list.
TEST(TaskFolder, HiddenTasksAreListedAndAnUnreadableOneStopsTheList)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  TTaskFolder* folder = scheduler->TaskFolder();
  std::unique_ptr<TScheduledTask> hidden = DailyTask(*scheduler);
  hidden->Settings().SetHidden(true);
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("A-visible"), *DailyTask(*scheduler), QString(), QString()), 0);
  // 1 is the place after "A-visible", which shows that the hidden task is counted in the list.
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("B-hidden"), *hidden, QString(), QString()), 1)
      << folder->ErrorMessage().toStdString();
  EXPECT_EQ(folder->ErrorCode(), 0u);
  ASSERT_EQ(folder->TaskCount(), 2);
  EXPECT_TRUE(folder->Tasks(1)->Definition()->Settings().Hidden());
  // XML cut off in the middle. By its name the file sorts after the two good tasks and before the
  // one registered next.
  box.Dir.Write(QStringLiteral("store/C-broken.xml"), "<Task><Triggers>");
  // Here -1 does not mean that nothing was stored: the file is written, but reading the list stops
  // at C-broken, so the new task has no index to return.
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("D-later"), *DailyTask(*scheduler), QString(), QString()), -1);
  EXPECT_EQ(qint32(folder->ErrorCode()), SchedResult::MalformedXml);
  EXPECT_TRUE(folder->ErrorMessage().contains(QStringLiteral("C-broken.xml"))) << folder->ErrorMessage().toStdString();
  EXPECT_TRUE(folder->ErrorMessage().contains(QStringLiteral("was stored"))) << folder->ErrorMessage().toStdString();
  EXPECT_TRUE(QFileInfo::exists(box.Paths().StoreDir + QStringLiteral("D-later.xml")));
  // The tasks before the unreadable file stay in the list, those from there on are left out.
  EXPECT_EQ(folder->TaskCount(), 2);
  EXPECT_EQ(folder->Tasks(0)->TaskName(), QStringLiteral("A-visible"));
}

TEST(TaskFolder, SubfoldersAreMadeListedAndOnlyEmptyOnesDeleted)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  TTaskFolder* root = scheduler->TaskFolder();
  EXPECT_EQ(root->FolderName(), QString());
  EXPECT_EQ(root->FolderPath(), QStringLiteral("\\"));
  ASSERT_EQ(root->CreateFolder(QStringLiteral("Tarnwick")), 0);
  // Folder names are compared without regard to case, so this one exists already.
  EXPECT_EQ(root->CreateFolder(QStringLiteral("tarnwick")), -1);
  EXPECT_EQ(root->Folders(0)->Path(), QStringLiteral("\\Tarnwick"));

  // SetPath() changes which folder TaskFolder() gives, so the pointer has to be fetched again
  // after each change of path.
  scheduler->SetPath(QStringLiteral("\\Tarnwick"));
  TTaskFolder* sub = scheduler->TaskFolder();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->FolderName(), QStringLiteral("Tarnwick"));
  ASSERT_EQ(sub->RegisterTask(QStringLiteral("Job"), *DailyTask(*scheduler), QString(), QString()), 0);
  EXPECT_EQ(sub->Tasks(0)->Path(), QStringLiteral("\\Tarnwick\\Job"));

  scheduler->SetPath(QStringLiteral("\\"));
  // The folder still holds "Job". It is refused with its own code and can be deleted only after
  // the task is gone.
  EXPECT_FALSE(scheduler->TaskFolder()->DeleteFolder(QStringLiteral("Tarnwick")));
  EXPECT_EQ(scheduler->TaskFolder()->ErrorCode(), quint32(SchedResult::FromSysError(SysErr::DirNotEmpty)));
  scheduler->SetPath(QStringLiteral("\\Tarnwick"));
  ASSERT_TRUE(scheduler->TaskFolder()->DeleteTask(QStringLiteral("Job")));
  scheduler->SetPath(QStringLiteral("\\"));
  EXPECT_TRUE(scheduler->TaskFolder()->DeleteFolder(QStringLiteral("TARNWICK")));
  EXPECT_EQ(scheduler->TaskFolder()->FolderCount(), 0);
  // A path that does not exist leaves no current folder, so callers must check TaskFolder() for
  // null after SetPath().
  scheduler->SetPath(QStringLiteral("\\Gone"));
  EXPECT_EQ(scheduler->TaskFolder(), nullptr);
}

TEST(TaskFolder, InteractiveTasksDropTheAccountAndNoPasswordIsKept)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  std::unique_ptr<TScheduledTask> task = DailyTask(*scheduler);
  task->SetUserId(GetCurrentUserName());
  task->SetLogonType(TLogonType::ltToken);
  // With a token logon the task runs in the user's own session, so the account and password passed
  // here are not used and must not reach the file.
  ASSERT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Mine"), *task, QStringLiteral("someone-else"),
                                                  QStringLiteral("secret-password")),
            0);
  const QByteArray stored = ReadWholeFile(box.Paths().StoreDir + QStringLiteral("Mine.xml"));
  EXPECT_FALSE(stored.contains("secret-password"));
  EXPECT_FALSE(stored.contains("someone-else"));
  // The user set in the definition itself stays and is not replaced by the account argument.
  EXPECT_EQ(scheduler->TaskFolder()->Tasks(0)->Definition()->UserId(), GetCurrentUserName());
}

TEST(TaskFolder, ATaskOfAnotherAccountNeedsTheAdministrator)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  std::unique_ptr<TScheduledTask> task = DailyTask(*scheduler);
  // With a password logon the account argument does count and becomes the user of the task.
  task->SetLogonType(TLogonType::ltPassword);
  const int index = scheduler->TaskFolder()->RegisterTask(QStringLiteral("Theirs"), *task,
                                                          QStringLiteral("DOMAIN\\someone-else"), QStringLiteral("pw"));
  // The outcome depends on who runs the tests: an administrator may store a task for another
  // account, while others get "access denied" with a text that says what is needed.
  if (IsUserAdmin()) {
    ASSERT_EQ(index, 0);
    EXPECT_EQ(scheduler->TaskFolder()->Tasks(0)->Definition()->UserId(), QStringLiteral("DOMAIN\\someone-else"));
  } else {
    EXPECT_EQ(index, -1);
    EXPECT_EQ(scheduler->TaskFolder()->ErrorCode(), quint32(SchedResult::FromSysError(SysErr::AccessDenied)));
    EXPECT_TRUE(scheduler->TaskFolder()->ErrorMessage().contains(QStringLiteral("administrator")));
  }
}

// The units the store writes, as systemd reads them.
TEST(TaskUnits, WrittenUnitsPassSystemdVerify)
{
  TN_REQUIRE_TOOL("systemd-analyze");
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  ASSERT_GE(scheduler->TaskFolder()->CreateFolder(QStringLiteral("My Jobs")), 0);
  scheduler->SetPath(QStringLiteral("\\My Jobs"));
  std::unique_ptr<TScheduledTask> task = DailyTask(*scheduler);
  task->Triggers(0)->SetRandomDelay(300);
  // Every hour for four hours from 7:30 gives 07:30, 08:30, 09:30 and 10:30. The end at 11:30 is
  // no longer a start, which is why the expected line below lists the hours 07 to 10.
  task->Triggers(0)->SetInterval(3600);
  task->Triggers(0)->SetDuration(4 * 3600);
  // Bit 0 is day 1 and bit 31 the last day of the month. They need two calendar lines: -01 counts
  // from the start of the month, ~01 from its end.
  task->NewTrigger(TTaskTriggerType::ttMonthly)->SetDaysOfMonth(0x80000001u);
  // Twelve bits, one a month. With all of them set the month is written as * in the calendar line.
  task->Triggers(1)->SetMonthsOfYear(0xFFF);
  task->Triggers(1)->SetStartTime(Tomorrow());
  task->Settings().SetRunIfMissed(true);
  task->Settings().SetWakeToRun(true);
  // Blanks, a percent sign and a dollar sign have a meaning in unit files, so this name also
  // checks the escaping in the units' names and text.
  ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Nightly copy 100% $HOME"), *task, QString(),
                                                  QString()),
            0)
      << scheduler->TaskFolder()->ErrorMessage().toStdString();
  const TTaskUnitNames names = TaskUnitNames(QStringLiteral("\\My Jobs\\Nightly copy 100% $HOME"));
  const QString service = box.Paths().UnitDir + names.Service;
  const QString timer = box.Paths().UnitDir + names.Timer;
  ASSERT_TRUE(QFileInfo::exists(service) && QFileInfo::exists(timer));
  const QString runtime = box.Dir.File("runtime");
  QDir().mkpath(runtime);
  // A runtime folder may be open to its owner only. The test brings its own so that the check does
  // not depend on a login session.
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess verify;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime);
  verify.setProcessEnvironment(env);
  verify.start(QStringLiteral("systemd-analyze"), {QStringLiteral("--user"), QStringLiteral("verify"), service, timer});
  ASSERT_TRUE(verify.waitForFinished(60000));
  // systemd may print a warning and still end with 0, so the output is searched as well as the
  // exit code.
  const QString err = QString::fromUtf8(verify.readAllStandardError() + verify.readAllStandardOutput());
  EXPECT_EQ(verify.exitCode(), 0) << err.toStdString();
  // Only lines that name these units or the program count. Messages about other units on the
  // machine say nothing about the store.
  for (const QString& line : err.split(u'\n'))
    EXPECT_FALSE(line.contains(names.Service) || line.contains(names.Timer) || line.contains(QStringLiteral("tarnwick")))
        << line.toStdString();
  const QByteArray timerText = ReadWholeFile(timer);
  // The settings made above as systemd spells them: the delay in seconds, Persistent for missed
  // starts and WakeSystem for waking the computer.
  for (const char* expected : {"OnCalendar=*-*-* 07,08,09,10:30:00", "OnCalendar=*-*-01 07:30:00",
                               "OnCalendar=*-*~01 07:30:00", "RandomizedDelaySec=300", "Persistent=true",
                               "WakeSystem=true"})
    EXPECT_TRUE(timerText.contains(expected)) << expected << "\n" << timerText.toStdString();
}

TEST(TaskUnits, UnitNamesAreEscapedAsSystemdEscapeDoes)
{
  TN_REQUIRE_TOOL("systemd-escape");
  // Taken from the harder rules: a slash becomes a dash, so a real dash must be escaped, a dot is
  // escaped only at the start, and other characters go byte by byte as UTF-8.
  for (const char* part : {"Backups/Daily run", "a-b_c.d:e", ".hidden", "ümlaut 100%", "x\\y\"z"}) {
    const QString text = QString::fromUtf8(part);
    // The "--" ends the options, so a text that begins with a dash would still be taken as text.
    const TToolResult r = RunTool(QStringLiteral("systemd-escape"), {QStringLiteral("--"), text});
    ASSERT_EQ(r.ExitCode, 0) << part;
    EXPECT_EQ(EscapeUnitNamePart(text), Out(r)) << part;
  }
}

TEST(TaskUnits, LogonTriggersGetAnAutostartEntryAndLoseItWithTheTask)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  std::unique_ptr<TScheduledTask> task = NewProgramTask(*scheduler, QStringLiteral(TN_TARNWICK), {});
  task->NewTrigger(TTaskTriggerType::ttLogon)->SetLogonUserId(GetCurrentUserName());
  ASSERT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("At logon"), *task, QString(), QString()), 0);
  const QString entry = box.Paths().AutostartDir + TaskUnitNames(QStringLiteral("\\At logon")).Autostart;
  const QByteArray text = ReadWholeFile(entry);
  // Four backslashes in the file for the one in "\At logon": a desktop entry is unescaped twice,
  // once as a string and once as a quoted argument of Exec, and each pass halves them.
  EXPECT_TRUE(text.contains("/schedrun:\\\\\\\\At logon")) << text.toStdString();
  EXPECT_TRUE(text.contains("/schedtrigger:logon")) << text.toStdString();
  // A logon has no clock time, so this task gets no timer unit. Its start depends on the autostart
  // entry alone.
  EXPECT_FALSE(QFileInfo::exists(box.Paths().UnitDir + TaskUnitNames(QStringLiteral("\\At logon")).Timer));
  // An extra check where the tool is installed. The rest of the test does not depend on it.
  if (!FindTool(QStringLiteral("desktop-file-validate")).isEmpty()) {
    const TToolResult r = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
  }
  ASSERT_TRUE(scheduler->TaskFolder()->DeleteTask(QStringLiteral("At logon")));
  EXPECT_FALSE(QFileInfo::exists(entry));
}

}  // namespace
