// A group run: the main program's argument lists, how its results read,
// and runs of a stand-in main program that records its arguments.
#include "programs/brisken/GroupRun.h"

#include "programs/brisken/BriskenSettings.h"
#include "services/processes/ProcessRunner.h"
#include "tests/programs/brisken/BriskenTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace brisken {
namespace {

struct TArgumentsCase {
  const char* Name;
  std::function<void(TTaskProperties&)> Change;
  // Empty means that no /ini: argument is passed on.
  const char* IniPath;
  QStringList Expected;
};

class BuildArgumentsTest : public ::testing::TestWithParam<TArgumentsCase> {};

TEST_P(BuildArgumentsTest, TheGroupsOptionsBecomeArguments)
{
  const TArgumentsCase& c = GetParam();
  // Starts from a new group, so a row states just what departs from the defaults.
  TTaskProperties g("G");
  c.Change(g);
  EXPECT_EQ(BuildArguments(g, QString::fromUtf8(c.IniPath)), c.Expected);
}

using G = TTaskProperties&;
// The lists are compared in full, order included. /wait appears with the modes delay and error
// alone; quiet, wait and silent leave it out even though the group has a delay value.
const TArgumentsCase ArgumentCases[] = {
    {"Defaults", [](G) {}, "", {"/startapp:brisken", "/prompt:delay", "/wait:5", "/force", "/noaction"}},
    {"SoundOffAsInTheExample",
     [](G g) { g.PlaySound = false; },
     "",
     {"/startapp:brisken", "/prompt:delay", "/nosound", "/wait:5", "/force", "/noaction"}},
    {"QuietHasNoWait", [](G g) { g.Status = 0; }, "", {"/startapp:brisken", "/prompt:quiet", "/force", "/noaction"}},
    {"ErrorWaits",
     [](G g) {
       // Another delay than the default 5 proves that /wait takes its number from the group.
       g.Status = 3;
       g.Delay = 9;
     },
     "",
     {"/startapp:brisken", "/prompt:error", "/wait:9", "/force", "/noaction"}},
    {"SilentAndWait",
     [](G g) { g.Status = 4; },
     "",
     {"/startapp:brisken", "/prompt:silent", "/force", "/noaction"}},
    {"EverythingWithBlanksKeptInOneArgument",
     [](G g) {
       // Sets everything that adds an argument. The blanks in both folders must stay inside one
       // list entry and need no quotes, as the list isn't joined into a command line.
       g.Status = 2;
       g.AltLogDir = "/var/log/my logs";
       g.NoSplash = true;
       g.PlaySound = false;
       g.RunAs = true;
     },
     "/data/my conf/",
     {"/startapp:brisken", "/prompt:wait", "/ini:/data/my conf/", "/logdir:/var/log/my logs", "/hide", "/nosound",
      "/elevate", "/force", "/noaction"}},
};

INSTANTIATE_TEST_SUITE_P(Groups, BuildArgumentsTest, ::testing::ValuesIn(ArgumentCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ParallelTaskArguments, EachTaskCarriesOnlyItsOwnDelayAndInstance)
{
  TTaskProperties g("G");
  // The delay is multiplied by the task's index: the first task gets 0 and therefore no /delay,
  // the second 10, the third 20. /xinst counts from 1, so index 2 gives /xinst:3.
  g.StartDelay = 10;
  for (const char* f : {"/t/a.buj", "/t/b c.buj", "/t/c.buj"})
    g.AddTask(QString::fromUtf8(f), true);
  const QStringList base{"/force"};
  EXPECT_EQ(ParallelTaskArguments(base, g, 0), QStringList({"/force", "/xinst:1", "/t/a.buj"}));
  EXPECT_EQ(ParallelTaskArguments(base, g, 1), QStringList({"/force", "/delay:10", "/xinst:2", "/t/b c.buj"}));
  EXPECT_EQ(ParallelTaskArguments(base, g, 2), QStringList({"/force", "/delay:20", "/xinst:3", "/t/c.buj"}));
  // With no start delay the product is 0 for the third task as well, and the argument is left out.
  g.StartDelay = 0;
  EXPECT_EQ(ParallelTaskArguments(base, g, 2), QStringList({"/force", "/xinst:3", "/t/c.buj"}));
}

struct TResultCase {
  const char* Name;
  // The result of a wait as one number: 0 for a clean end, otherwise a ProcResult value or base
  // with the exit code or signal added.
  int Wait;
  TRunResultKind Kind;
  // Set for codes that the main program returned itself; the other kinds expect 0, even a program
  // ended by a signal.
  int ExitCode;
  const char* TextStart;
};

class RunResultTest : public ::testing::TestWithParam<TResultCase> {};

TEST_P(RunResultTest, AWaitResultHasItsKindAndText)
{
  const TResultCase& c = GetParam();
  const TRunResult r = RunResultOf(c.Wait);
  EXPECT_EQ(r.Kind, c.Kind);
  EXPECT_EQ(r.ExitCode, c.ExitCode);
  // An empty text needs its own check, because every string starts with the empty one and the
  // comparison above it would prove nothing.
  if (*c.TextStart)
    EXPECT_TRUE(r.ErrorText().startsWith(QString::fromUtf8(c.TextStart))) << r.ErrorText().toStdString();
  else
    EXPECT_TRUE(r.ErrorText().isEmpty());
}

// The bases keep the ranges apart: Ran + 4 reads as exit code 4 of the main program, SignalBase +
// 9 as a failed execution that names signal 9 in its text.
INSTANTIATE_TEST_SUITE_P(
    Results, RunResultTest,
    ::testing::Values(
        TResultCase{"ExitZero", 0, TRunResultKind::Success, 0, ""},
        TResultCase{"Running", ProcResult::TimedOut, TRunResultKind::Running, 0, ""},
        TResultCase{"ErrorsDuringBackup", ProcResult::Ran + 4, TRunResultKind::MainProgramError, 4,
                    "Error reported by Tarnwick: Errors during backup!"},
        // 7 and 8 are the main program's codes here, not the starter's own kinds.
        TResultCase{"MainProgramSeven", ProcResult::Ran + 7, TRunResultKind::MainProgramError, 7,
                    "Error reported by Tarnwick: "},
        TResultCase{"MainProgramEight", ProcResult::Ran + 8, TRunResultKind::MainProgramError, 8,
                    "Error reported by Tarnwick: "},
        TResultCase{"KilledBySignal", ProcResult::SignalBase + 9, TRunResultKind::ExecFailed, 0,
                    "Error on executing Tarnwick: The program was ended by signal 9"}),
    [](const auto& info) { return std::string(info.param.Name); });

// An empty result means that the group runs under the starter's own account. Otherwise the bare
// account name comes back: the part up to the backslash is dropped and blanks around the name are
// cut.
TEST(OtherAccount, OnlyAnotherUsersNameCounts)
{
  TTaskProperties g("G");
  EXPECT_EQ(OtherAccount(g, "me"), "");
  g.User = "me";
  EXPECT_EQ(OtherAccount(g, "me"), "");
  g.User = "HOST\\backup";
  EXPECT_EQ(OtherAccount(g, "me"), "backup");
  g.User = " backup ";
  EXPECT_EQ(OtherAccount(g, "me"), "backup");
}

class GroupRunTest : public TFakeMainProgramTest {
protected:
  TTaskProperties Group(std::initializer_list<std::pair<const char*, bool>> tasks, bool parallel = false)
  {
    TTaskProperties g("Daily");
    g.ParProc = parallel;
    g.StartDelay = parallel ? 1 : 0;
    for (const auto& [name, checked] : tasks)
      g.AddTask(Dir.File(QString::fromUtf8(name)), checked);
    return g;
  }
  // RunGroup is expected to return true even when a task fails or nothing could be started; such
  // failures are looked for in Log.Errors.
  void Run(const TTaskProperties& g, bool interactive = false) { EXPECT_TRUE(RunGroup(g, interactive, Context, Log)); }

  // Collects over the whole test, so after a second run the earlier lines and errors are still in
  // it.
  TRecordingRunObserver Log;
};

TEST_F(GroupRunTest, ASequenceRunsTheCheckedTasksInOneProcessInOrder)
{
  Run(Group({{"a.buj", true}, {"b.buj", false}, {"c d.buj", true}}));
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 1);
  // An empty group with the same settings supplies the options; the checked tasks follow them in
  // the order of the list.
  const QStringList expected = BuildArguments(Group({}), QString()) + QStringList{Dir.File("a.buj"), Dir.File("c d.buj")};
  EXPECT_EQ(calls[0], expected);
  EXPECT_EQ(Log.Lines, QStringList({"      Backup task: " + Dir.File("a.buj"), "      Backup task: " + Dir.File("c d.buj")}));
  EXPECT_TRUE(Log.Errors.isEmpty());
}

TEST_F(GroupRunTest, ASequenceOfUncheckedTasksStartsTheMainProgramWithoutTasks)
{
  Run(Group({{"a.buj", false}}));
  ASSERT_EQ(Calls().size(), 1);
  // "/noaction" closes the options, so its being last shows that no task file follows.
  EXPECT_EQ(Calls()[0].last(), "/noaction");
}

// A group with no tasks is an error, unlike one whose tasks are merely unchecked: there the main
// program is started without a task.
TEST_F(GroupRunTest, AGroupWithoutTasksStartsNothing)
{
  Run(Group({}));
  EXPECT_TRUE(Calls().isEmpty());
  EXPECT_EQ(Log.Errors, QStringList({"No backup tasks specified!"}));
}

TEST_F(GroupRunTest, ParallelTasksRunOneProcessEachWithTheirLineNumbers)
{
  Run(Group({{"a.buj", true}, {"b.buj", false}, {"c.buj", true}}, true));
  QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 2);
  // The processes run side by side and their record files have random names, so the order of
  // Calls() says nothing. Sorting by the last argument, the task file, makes it fixed.
  std::sort(calls.begin(), calls.end(), [](const QStringList& a, const QStringList& b) { return a.last() < b.last(); });
  EXPECT_TRUE(calls[0].contains("/xinst:1"));
  EXPECT_FALSE(calls[0].join(' ').contains("/delay:"));
  EXPECT_EQ(calls[0].last(), Dir.File("a.buj"));
  // The number is that of the line in the group, not of the started process: the unchecked b.buj
  // keeps number 2. The delay follows the line as well, 2 times 1 second step giving /delay:2.
  EXPECT_TRUE(calls[1].contains("/xinst:3"));
  EXPECT_TRUE(calls[1].contains("/delay:2"));
  EXPECT_EQ(calls[1].last(), Dir.File("c.buj"));
}

// Differs from a sequence, which starts the main program once even with no checked task. Here
// there is one process per checked task, hence none, and that isn't reported as an error.
TEST_F(GroupRunTest, AParallelGroupOfUncheckedTasksStartsNothing)
{
  Run(Group({{"a.buj", false}, {"b.buj", false}}, true));
  EXPECT_TRUE(Calls().isEmpty());
  EXPECT_TRUE(Log.Errors.isEmpty());
}

TEST_F(GroupRunTest, AFailedParallelTaskIsNamedWithItsResult)
{
  // The good task adds no entry, so the single error belongs to the failing one. With several
  // processes the message needs the task's path to tell them apart.
  Run(Group({{"ok.buj", true}, {"fail3.buj", true}}, true));
  EXPECT_EQ(Log.Errors, QStringList({"Error reported by Tarnwick: Source directory not found! - Backup task: " +
                                     Dir.File("fail3.buj")}))
      << Log.Errors.join('\n').toStdString();
}

// Errors during the backup were shown by the main program when its status
// window waits or shows errors; a batch run always reports them.
struct TShownCase {
  int Status;
  // False stands for a batch run, where nobody may have seen the main program's window.
  bool Interactive;
  bool Reported;
};

class GroupRunShownTest : public GroupRunTest, public ::testing::WithParamInterface<TShownCase> {};

TEST_P(GroupRunShownTest, ExitCodeFourIsReportedUnlessTheMainProgramShowedIt)
{
  TTaskProperties g = Group({{"fail4.buj", true}});
  g.Status = GetParam().Status;
  Run(g, GetParam().Interactive);
  EXPECT_EQ(Log.Errors.size(), GetParam().Reported ? 1 : 0);
  if (GetParam().Reported) {
    // value(0) yields an empty string if the list is empty, so a missing report fails the
    // comparison instead of ending the test program.
    EXPECT_EQ(Log.Errors.value(0), "Error reported by Tarnwick: Errors during backup!");
  }
}

// Modes 0 and 1 are reported in an interactive run, modes 2 to 4 are not. The last row repeats
// mode 4 as a batch run, where the report must come after all.
INSTANTIATE_TEST_SUITE_P(Status, GroupRunShownTest,
                         ::testing::Values(TShownCase{0, true, true}, TShownCase{1, true, true},
                                           TShownCase{2, true, false}, TShownCase{3, true, false},
                                           TShownCase{4, true, false}, TShownCase{4, false, true}));

TEST_F(GroupRunTest, AMainProgramThatCannotStartIsReported)
{
  Context.TnPath = Dir.File("missing/tarnwick");
  Run(Group({{"a.buj", true}}));
  ASSERT_EQ(Log.Errors.size(), 1);
  EXPECT_TRUE(Log.Errors[0].startsWith("Error on starting Tarnwick: ")) << Log.Errors[0].toStdString();
}

TEST_F(GroupRunTest, AnotherAccountWithoutRootIsRefusedWithAMessage)
{
  TTaskProperties g = Group({{"a.buj", true}});
  g.User = "backup";
  // Set here and not left to the account running the tests, which might itself be root.
  Context.MayRunAsOthers = false;
  Run(g);
  EXPECT_TRUE(Calls().isEmpty());
  EXPECT_EQ(Log.Errors, QStringList({"The group \"Daily\" runs as the user \"backup\": only the administrator (root) "
                                     "can start programs as another user"}));
}

TEST_F(GroupRunTest, AnotherAccountAsRootGoesThroughRunuserWithoutAPassword)
{
  // runuser stands in for itself: it records its arguments as the main program does.
  TTaskProperties g = Group({{"a.buj", true}});
  // The account must exist on the machine, since RunGroup refuses an unknown one before starting
  // anything. The host part must not reach runuser.
  g.User = "HOST\\backup";
  g.Pwd = "secret pass";
  Context.MayRunAsOthers = true;
  Context.RunUser = Context.TnPath;
  Run(g);
  ASSERT_EQ(Calls().size(), 1);
  const QStringList call = Calls()[0];
  EXPECT_EQ(call.mid(0, 4), QStringList({"-u", "backup", "--", Context.TnPath}));
  EXPECT_EQ(call.last(), Dir.File("a.buj"));
  // Arguments can be read by other users in the process list, so the group's password must not be
  // among them.
  EXPECT_FALSE(call.join(' ').contains("secret"));
}

TEST_F(GroupRunTest, ATaskOpensInTheMainProgramsEditorAndTheStarterWaits)
{
  TTaskProperties g = Group({{"a.buj", true}, {"b c.buj", false}});
  g.AltLogDir = "/var/log/my logs";
  // Index 1 picks the unchecked task: the editor opens a task by its position whether or not it
  // would run.
  RunTaskEditor(g, 1, Context, Log);
  ASSERT_EQ(Calls().size(), 1);  // written before the wait ended
  EXPECT_EQ(Calls()[0], QStringList({"/startapp:brisken", "/logdir:/var/log/my logs", Dir.File("b c.buj"), "/edit"}));
  EXPECT_TRUE(Log.Errors.isEmpty());
  RunTaskEditor(Group({{"fail3.buj", true}}), 0, Context, Log);
  // One task is open here, so the message ends without the task's path that a parallel run adds.
  EXPECT_EQ(Log.Errors, QStringList({"Error reported by Tarnwick: Source directory not found!"}));
  RunTaskEditor(Group({}), 0, Context, Log);
  EXPECT_EQ(Log.Errors.last(), "No backup tasks specified!");
}

TEST_F(GroupRunTest, AnApplicationStartsAsAProgramWithItsArguments)
{
  const QString app = Dir.WriteScript("my apps/show", "printf '%s|' \"$@\" > \"$TN_FAKE_OUT/app\"\n");
  // Double quotes hold the path with its blank together and single quotes the first argument.
  // "$HOME" must arrive as written.
  EXPECT_EQ(StartApplication(QString(), "\"" + app + "\" 'one two' \"$HOME\"", Context), "");
  // StartApplication returns without waiting for the program, so the test looks for its output
  // file up to 100 times, 20 ms apart, about two seconds in all.
  for (int i = 0; i < 100 && !QFile::exists(Dir.File("calls/app")); ++i)
    QTest::qWait(20);
  EXPECT_EQ(Dir.Read("calls/app"), "one two|$HOME|");  // nothing expanded, no shell
  QFile::remove(Dir.File("calls/app"));
  // The opening quote has no partner, so the command can't be split and an error text comes back
  // instead of a start.
  EXPECT_TRUE(StartApplication(QString(), "\"" + app, Context).startsWith("Error starting application: "));
  Context.MayRunAsOthers = false;
  EXPECT_EQ(StartApplication("backup", "\"" + app + "\"", Context),
            "Error starting application: only the administrator (root) can start programs as the user \"backup\"");
  // Context.UserName is "me", so naming that user asks for no change of account and works without
  // root.
  EXPECT_EQ(StartApplication("me", "\"" + app + "\" x", Context), "");  // the starter's own user
}

TEST_F(GroupRunTest, ATasksRunLogIsFoundInTheGroupsLogFolderWhenItHasOne)
{
  // The log name is relative and holds %taskname%, which is replaced by the task file's name
  // without its extension: Daily.buj gives logs/Daily.log.
  const QString task = Dir.Write("t/Daily.buj", "[Global]\r\nLogName=logs/%taskname%.log\r\n");
  // The group's log folder counts only if it exists. "nothing" is not created, so the lookup below
  // falls back to the settings folder.
  QDir().mkpath(Dir.File("grouplogs"));
  const QString settings = Dir.File("settings/");
  EXPECT_EQ(GetTaskLogName(task, Dir.File("grouplogs"), settings), Dir.File("grouplogs/logs/Daily.log"));
  EXPECT_EQ(GetTaskLogName(task, Dir.File("nothing"), settings), Dir.File("settings/logs/Daily.log"));
  // An absolute log name wins over the group's folder, although that folder exists.
  const QString absolute = Dir.Write("t/Abs.buj", "[Global]\r\nLogName=" + Dir.File("fixed/%taskname%.log").toUtf8() + "\r\n");
  EXPECT_EQ(GetTaskLogName(absolute, Dir.File("grouplogs"), settings), Dir.File("fixed/Abs.log"));
  // A task file that can't be found gives no log name at all, not the main program's log.
  EXPECT_EQ(GetTaskLogName(Dir.File("t/none.buj"), QString(), settings), "");
}

// Without a LogName of its own a task writes into the main program's log,
// which lies in the group's log folder, else beside the settings.
TEST_F(GroupRunTest, ATaskWithoutLogNameShowsTheMainProgramsLog)
{
  const QString settings = Dir.File("settings/");
  QDir().mkpath(Dir.File("grouplogs"));
  // An empty LogName and a missing one must lead to the same result. Both rounds write the same
  // task file, the second replacing the first.
  for (const QByteArray& text : {QByteArray("[Global]\r\nLogName=\r\n"), QByteArray("[Global]\r\nDestination=/x\r\n")}) {
    const QString task = Dir.Write("t/Plain.buj", text);
    EXPECT_EQ(GetTaskLogName(task, Dir.File("grouplogs"), settings), Dir.File("grouplogs/tarnwick.log"));
    EXPECT_EQ(GetTaskLogName(task, QString(), settings), Dir.File("settings/tarnwick.log"));
    // A group folder that doesn't exist is treated like one that isn't set.
    EXPECT_EQ(GetTaskLogName(task, Dir.File("gone"), settings), Dir.File("settings/tarnwick.log"));
  }
}

TEST_F(GroupRunTest, AnAccountThatDoesNotExistIsNamedNotStarted)
{
  TTaskProperties g = Group({{"a.buj", true}});
  g.User = "no-such-account-here";
  // Starting as others is allowed here, since the refusal for lack of root would otherwise come
  // into play and hide the check of the account.
  Context.MayRunAsOthers = true;
  Context.RunUser = Context.TnPath;
  Run(g);
  EXPECT_TRUE(Calls().isEmpty());
  EXPECT_EQ(Log.Errors, QStringList({"The user account \"no-such-account-here\" of group \"Daily\" does not exist"}));
}

}  // namespace
}  // namespace brisken
