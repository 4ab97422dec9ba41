// The command lines that the starter, the planner, the mail-profile
// program and the task scheduler compose for the main program, each run by
// the real `tarnwick` headless in a private home: every option does what it
// stands for (the starting program named in the run log, the log and
// settings folders, the start delay, the backup mode and folder, the
// restore, the verification, the cleanup). Edits are tested on a real X
// server (tests/main), end actions against the login manager
// (tests/main/ProgramEndActionTest.cpp).
#include "programs/almanor/AlmanorCommandLine.h"
#include "programs/almanor/ScheduleRun.h"
#include "programs/brisken/BriskenSettings.h"
#include "programs/brisken/GroupRun.h"
#include "programs/quillon/ProfileTasks.h"
#include "scheduling/SchedCmdLine.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"

#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

QString ReadText(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Where the source file arrived below dest, empty when it did not.
QString CopyBelow(const QString& dest)
{
  for (QDirIterator it(dest, {"file.txt"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    return it.next();
  return QString();
}

struct TCallBox {
  TProgramSandbox Box;
  QString Source = Box.MakeSource("src");
  QString Dest = Box.Path("dest");
  QString Logs = Box.Path("logs/");          // a group's or a step's log folder
  QString Settings = Box.Path("settings/");  // given with /ini:
  QString HomeLog = Box.DefaultLog();
  QString Task = WriteTask("daily.buj", QString());
  QString NamedLogTask = WriteTask("named.buj", "LogName=%taskname%.log\r\n");

  TCallBox()
  {
    QDir().mkpath(Logs);
    QDir().mkpath(Settings);
  }
  // A task that backs up every file of the source.
  QString WriteTask(const QString& name, const QString& extraGlobal) const
  {
    return WriteTaskFile(name, "[Global]\r\nDestination=" + Dest + "\r\n" + extraGlobal +
                                   "DirCount=1\r\n[Dir000]\r\nSource=" + Source + "\r\nEnabled=1\r\nBackupMode=1\r\n");
  }
  // A restore task that gives a plain copy of the source file back into
  // "restored".
  QString WriteRestoreTask(const QString& name) const
  {
    Box.Write("backup/file.txt", ReadText(Source + "/file.txt").toUtf8());
    return WriteTaskFile(name, "[Restore]\r\nSource=" + Box.Path("backup") + "\r\nDestDir=" + Box.Path("restored") +
                                   "\r\nOverwrite=0\r\nLogFile=2\r\n");
  }
  // A task file as the main program reads them (UTF-8, CR LF, owner only).
  QString WriteTaskFile(const QString& name, const QString& text) const
  {
    const QString path = Box.Write(name, text.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
};

struct TCallCase {
  const char* Name;
  std::function<QStringList(const TCallBox&)> Arguments;
  std::function<void(const TCallBox&, const TProgramRun&)> Check;
  bool NeedsRoot = false;  // /elevate starts again through pkexec otherwise
};

void PrintTo(const TCallCase& c, std::ostream* os)
{
  *os << c.Name;
}

class CompanionCalls : public ::testing::TestWithParam<TCallCase> {};

TEST_P(CompanionCalls, TheMainProgramDoesWhatTheOptionsSay)
{
  const TCallCase& c = GetParam();
  if (c.NeedsRoot && ::geteuid() != 0)
    GTEST_SKIP() << "needs root";
  TCallBox box;
  const QStringList args = c.Arguments(box);
  const TProgramRun run = box.Box.Run(args);
  ASSERT_FALSE(run.TimedOut) << args.join(' ').toStdString();
  c.Check(box, run);
}

// The line of a scheduled task of that kind, with the wizard's defaults.
QStringList Scheduled(TTnAction kind, const QString& task)
{
  TSchedProgramOptions o;
  o.Kind = kind;
  o.Tasks = {task};
  return BuildArguments(o, QString());
}

// The starter's run copied the source and logged there, not in the home.
void ExpectStarterRunLoggedIn(const TCallBox& b, const TProgramRun& run, const QString& logFile)
{
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_FALSE(CopyBelow(b.Dest).isEmpty());
  const QString log = ReadText(logFile);
  EXPECT_TRUE(log.contains("Started by Brisken")) << log.toStdString();
  EXPECT_FALSE(QFile::exists(b.HomeLog));
}

brisken::TTaskProperties Group(const QString& task)
{
  brisken::TTaskProperties g(QStringLiteral("Daily"));
  g.AddTask(task, true);
  g.Status = 4;  // "Show only on errors"
  return g;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CompanionCalls,
    ::testing::Values(
        // A group with its own log folder: the task's log lies there and
        // names the starter.
        TCallCase{"StarterGroupWithLogFolder",
                  [](const TCallBox& b) {
                    brisken::TTaskProperties g = Group(b.NamedLogTask);
                    g.AltLogDir = b.Logs;
                    g.NoSplash = true;
                    g.PlaySound = false;
                    g.Status = 1;  // "Close automatically", with its time
                    g.Delay = 2;
                    return brisken::BuildArguments(g, QString()) << b.NamedLogTask;
                  },
                  [](const TCallBox& b, const TProgramRun& run) {
                    ExpectStarterRunLoggedIn(b, run, b.Logs + "named.log");
                  }},
        // The starter's settings folder given with ini: the main program
        // keeps its settings and its log there.
        TCallCase{"StarterSettingsFolder",
                  [](const TCallBox& b) { return brisken::BuildArguments(Group(b.Task), b.Settings) << b.Task; },
                  [](const TCallBox& b, const TProgramRun& run) {
                    ExpectStarterRunLoggedIn(b, run, b.Settings + "tarnwick.log");
                  }},
        // The second task of a parallel group waits its delay first.
        TCallCase{"StarterParallelTaskWithDelay",
                  [](const TCallBox& b) {
                    brisken::TTaskProperties g = Group(b.Task);
                    g.ParProc = true;
                    g.StartDelay = 1;
                    g.AddTask(b.Task, true);
                    return brisken::ParallelTaskArguments(brisken::BuildArguments(g, QString()), g, 1);
                  },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_TRUE(run.Err.contains("Waiting 1 s before the backup")) << run.Err.toStdString();
                    EXPECT_FALSE(CopyBelow(b.Dest).isEmpty());
                    EXPECT_TRUE(ReadText(b.HomeLog).contains("Started by Brisken"));
                  }},
        TCallCase{"StarterRunAsAdministrator",
                  [](const TCallBox& b) {
                    brisken::TTaskProperties g = Group(b.Task);
                    g.RunAs = true;
                    return brisken::BuildArguments(g, QString()) << b.Task;
                  },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_FALSE(CopyBelow(b.Dest).isEmpty());
                  },
                  true},
        // A planner step: its mode and its folder below the destination,
        // the log in the planner's settings folder.
        TCallCase{"PlannerStep",
                  [](const TCallBox& b) {
                    return almanor::StepArguments(b.Task, almanor::TStepMode::Full, "Bu01F",
                                                  almanor::DefaultMainOptions(true, b.Settings + "Almanor.ini"));
                  },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_TRUE(CopyBelow(b.Dest).startsWith(b.Dest + "/Bu01F/")) << CopyBelow(b.Dest).toStdString();
                    const QString log = ReadText(b.Settings + "tarnwick.log");
                    EXPECT_TRUE(log.contains("Started by Almanor")) << log.toStdString();
                    EXPECT_TRUE(log.contains("Backup task: " + b.Task + " (F)")) << log.toStdString();  // full, as /mode: said
                    EXPECT_FALSE(QFile::exists(b.HomeLog));
                  }},
        TCallCase{"MailProfileBackup",
                  [](const TCallBox& b) { return quillon::BackupArguments(b.Task, quillon::GetPromptOptions(4, 3, false)); },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_FALSE(CopyBelow(b.Dest).isEmpty());
                    EXPECT_TRUE(ReadText(b.HomeLog).contains("Started by Quillon")) << ReadText(b.HomeLog).toStdString();
                  }},
        // A restore task of the mail-profile program gives the backup back.
        TCallCase{"MailProfileRestore",
                  [](const TCallBox& b) { return quillon::RestoreArguments(b.WriteRestoreTask("profile.rsj")); },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_EQ(ReadText(b.Box.Path("restored/file.txt")), "data\n");
                  }},
        TCallCase{"SchedulerBackup", [](const TCallBox& b) { return Scheduled(TTnAction::paBackup, b.Task); },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_FALSE(CopyBelow(b.Dest).isEmpty());
                    EXPECT_TRUE(ReadText(b.HomeLog).contains("Started by the task scheduler"))
                        << ReadText(b.HomeLog).toStdString();
                  }},
        TCallCase{"SchedulerRestore",
                  [](const TCallBox& b) { return Scheduled(TTnAction::paRestore, b.WriteRestoreTask("back.rsj")); },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_EQ(ReadText(b.Box.Path("restored/file.txt")), "data\n");
                  }},
        // The backup made first, then compared with its source: a changed
        // source file makes the second comparison fail.
        TCallCase{"SchedulerVerify",
                  [](const TCallBox& b) {
                    EXPECT_EQ(b.Box.Run({b.Task, "/force", "/hide"}).ExitCode, 0);
                    return Scheduled(TTnAction::paVerify,
                                     b.WriteTaskFile("check.vfj", "[Verify]\r\nSource=" + b.Dest +
                                                                      "\r\nOrigin=1\r\nLogFile=2\r\n"));
                  },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_TRUE(run.Err.contains("1 file verified")) << run.Err.toStdString();
                    b.Box.Write("src/file.txt", "changed\n");
                    const TProgramRun again = b.Box.Run(Scheduled(TTnAction::paVerify, b.Box.Path("check.vfj")));
                    EXPECT_EQ(again.ExitCode, 4) << again.Err.toStdString();
                    EXPECT_TRUE(again.Err.contains("Verification failed")) << again.Err.toStdString();
                  }},
        // Files older than 30 days go, the others stay.
        TCallCase{"SchedulerCleanup",
                  [](const TCallBox& b) {
                    QFile old(b.Box.Write("data/old.txt", "old\n"));
                    EXPECT_TRUE(old.open(QIODevice::ReadWrite));
                    EXPECT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-60),
                                                QFileDevice::FileModificationTime));
                    old.close();
                    b.Box.Write("data/new.txt", "new\n");
                    return Scheduled(TTnAction::paCleanup,
                                     b.WriteTaskFile("tidy.cuj",
                                                  "[Cleanup]\r\nDirectory=" + b.Box.Path("data") +
                                                      "\r\nSubject=0\r\nMode=1\r\nTimeCount=30\r\n"));
                  },
                  [](const TCallBox& b, const TProgramRun& run) {
                    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
                    EXPECT_FALSE(QFile::exists(b.Box.Path("data/old.txt")));
                    EXPECT_EQ(ReadText(b.Box.Path("data/new.txt")), "new\n");
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
