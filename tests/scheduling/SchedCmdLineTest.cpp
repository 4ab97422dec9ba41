// The command lines of scheduled jobs: composed, read back into the same
// options, and understood by the main program's own command line.

#include "foundation/Interaction.h"
#include "foundation/ShutdownModes.h"
#include "main/CommandLine.h"
#include "scheduling/SchedCmdLine.h"
#include "scheduling/ShortcutCmdLine.h"
#include "scheduling/TaskTriggers.h"
#include "transfer/WorkerThread.h"

#include <gtest/gtest.h>

namespace {

// Ends in a slash because the tests join it to task names by plain concatenation. Options hold a
// task in this folder by its bare name: "Daily.buj" goes out as "/home/u/Tasks/Daily.buj" and
// comes back as "Daily.buj".
const QString kFolder = QStringLiteral("/home/u/Tasks/");

// Name becomes part of the generated test's name, so it must be unique in the list and made of
// letters, digits and underscores.
struct TJobCase {
  const char* Name;
  TSchedProgramOptions Options;
};

// Sets only the kind and the tasks. The other fields keep the defaults of TSchedProgramOptions,
// and several expected command lines below depend on those.
TSchedProgramOptions Job(TTnAction kind, QStringList tasks)
{
  TSchedProgramOptions o;
  o.Kind = kind;
  o.Tasks = std::move(tasks);
  return o;
}

// The order counts: a later test takes entry 1, the case with every option, by its index. Together
// the cases use five prompt modes, three priorities and six end actions, so a new enum value needs
// a case here as well as an entry in the lookup tables of ExpectUnderstoodByTarnwick.
std::vector<TJobCase> JobCases()
{
  std::vector<TJobCase> cases;
  cases.push_back({"NewBackup", Job(TTnAction::paBackup, {"Daily.buj"})});
  // Three shapes of task: a bare name in the folder, an absolute path outside it with a blank, and
  // a relative path with a blank and a comma. Only the absolute one must reach the main program
  // without the folder put in front.
  TSchedProgramOptions all = Job(TTnAction::paBackup, {"Daily.buj", "/mnt/other/My Task.buj", "sub/x, y.buj"});
  // Fresh options have Hide on, so this case passes only if ParseOptions clears it when the line
  // has no /hide.
  all.Hide = false;
  all.Parallel = true;
  all.Prompt = TPromptMode::WaitOnErrors;
  all.Wait = 42;
  all.ActErr = 18;
  all.Priority = TSchedPriority::Low;
  all.IniFile = QStringLiteral("/home/u/my settings/tarnwick.ini");
  all.LogMode = 3;
  all.EndAction = TSchedEndAction::Shutdown;
  // One string holding two arguments, "/xinst:2" and "/zipname:a b"; the quotes keep the blank
  // inside the second.
  all.UserOptions = QStringLiteral("/xinst:2 \"/zipname:a b\"");
  cases.push_back({"BackupWithEveryOption", all});
  TSchedProgramOptions restore = Job(TTnAction::paRestore, {"Restore me.rsj"});
  restore.Prompt = TPromptMode::NotVisible;
  restore.Priority = TSchedPriority::High;
  restore.EndAction = TSchedEndAction::Standby;
  cases.push_back({"Restore", restore});
  TSchedProgramOptions cleanup = Job(TTnAction::paCleanup, {"Old.cuj"});
  cleanup.Prompt = TPromptMode::NotVisibleExceptErrors;
  cleanup.EndAction = TSchedEndAction::Hibernate;
  cases.push_back({"Cleanup", cleanup});
  TSchedProgramOptions verify = Job(TTnAction::paVerify, {"Check.vfj"});
  verify.Prompt = TPromptMode::WaitForPrompt;
  verify.EndAction = TSchedEndAction::Logoff;
  verify.LogMode = 1;
  cases.push_back({"Verify", verify});
  TSchedProgramOptions restart = Job(TTnAction::paBackup, {"Daily.buj"});
  restart.EndAction = TSchedEndAction::Restart;
  restart.Priority = TSchedPriority::High;
  cases.push_back({"BackupRestart", restart});
  TSchedProgramOptions schedule = Job(TTnAction::paSchedule, {"Weekly rotation"});
  schedule.Hide = false;
  cases.push_back({"PlannerSchedule", schedule});
  return cases;
}

// Compares two option sets by meaning rather than by text: the users' words are split first, so a
// difference in quoting alone doesn't count.
void ExpectSame(const TSchedProgramOptions& a, const TSchedProgramOptions& b)
{
  EXPECT_EQ(a.Kind, b.Kind);
  EXPECT_EQ(a.Tasks, b.Tasks);
  EXPECT_EQ(SplitArguments(a.UserOptions), SplitArguments(b.UserOptions));
  EXPECT_EQ(a.Hide, b.Hide);
  EXPECT_EQ(a.Parallel, b.Parallel);
  EXPECT_EQ(a.Prompt, b.Prompt);
  // /wait is left out for prompt modes that don't use it, so after reading such a line Wait holds
  // whatever the reader had, not the original value.
  if (PromptUsesWait(a.Prompt))
    EXPECT_EQ(a.Wait, b.Wait);
  EXPECT_EQ(a.ActErr, b.ActErr);
  EXPECT_EQ(a.Priority, b.Priority);
  EXPECT_EQ(a.IniFile, b.IniFile);
  EXPECT_EQ(a.LogMode, b.LogMode);
  EXPECT_EQ(a.EndAction, b.EndAction);
}

// What the main program makes of the arguments, against what they say.
void ExpectUnderstoodByTarnwick(const TSchedProgramOptions& o, const QStringList& args)
{
  TCmdLineState s;
  ReadCommandLine(s, args, QString());
  QStringList tasks;
  // "/mnt/other/My Task.buj" stays as it is, while "sub/x, y.buj" is expected as
  // "/home/u/Tasks/sub/x, y.buj".
  for (const QString& t : o.Tasks)
    tasks << (t.startsWith(u'/') ? t : kFolder + t);
  EXPECT_EQ(s.TaskList(), tasks);
  EXPECT_EQ(s.ForceTask, o.Kind == TTnAction::paBackup);
  EXPECT_EQ(s.StartingApp, o.Kind == TTnAction::paBackup ? 1 : 0);
  EXPECT_EQ(s.RestTask, o.Kind == TTnAction::paRestore);
  EXPECT_EQ(s.CleanTask, o.Kind == TTnAction::paCleanup);
  EXPECT_EQ(s.VerifyTask, o.Kind == TTnAction::paVerify);
  EXPECT_EQ(s.NoSplash, o.Hide);
  EXPECT_EQ(s.BuParallel, o.Parallel);
  // Indexed by the integer value of TPromptMode, so the entries must follow the order of that
  // enum. The tables for priority and end action below depend on their enums in the same way.
  static const TInteraction modes[] = {TInteraction::iaPrompt, TInteraction::iaDelay, TInteraction::iaQuiet,
                                       TInteraction::iaErrorPrompt, TInteraction::iaQuietError};
  EXPECT_EQ(s.InterActiveMode, modes[int(o.Prompt)]);
  // -1 is what the state holds when no /wait was given; Pm below uses it likewise for a log mode
  // of 0.
  EXPECT_EQ(s.Wt, PromptUsesWait(o.Prompt) ? o.Wait : -1);
  EXPECT_EQ(s.NoActionOnError, o.ActErr);
  static const TThreadPriority speeds[] = {TThreadPriority::tpNormal, TThreadPriority::tpLowest,
                                           TThreadPriority::tpHigher};
  EXPECT_EQ(s.BuThPr, speeds[int(o.Priority)]);
  EXPECT_EQ(s.IniName, o.IniFile);
  EXPECT_EQ(s.Pm, o.LogMode > 0 ? o.LogMode : -1);
  // The main program keeps one end action in two fields, so two tables of equal length share the
  // index. Standby gives dmNone with smStandby, Shutdown gives dmShutdown with smNone, and None
  // leaves both unset.
  static const TDownMode downs[] = {TDownMode::dmNone, TDownMode::dmNone, TDownMode::dmNone,
                                    TDownMode::dmLogOff, TDownMode::dmShutdown, TDownMode::dmRestart};
  static const TSuspendMode suspends[] = {TSuspendMode::smNone, TSuspendMode::smStandby, TSuspendMode::smHibernate,
                                          TSuspendMode::smNone, TSuspendMode::smNone, TSuspendMode::smNone};
  EXPECT_EQ(s.LogOffMode, downs[int(o.EndAction)]);
  EXPECT_EQ(s.SuspendMode, suspends[int(o.EndAction)]);
}

class JobCommandLine : public ::testing::TestWithParam<TJobCase> {};

TEST_P(JobCommandLine, ComposedArgumentsReadBackIntoTheSameOptions)
{
  const TSchedProgramOptions& o = GetParam().Options;
  const QStringList args = BuildArguments(o, kFolder);
  TSchedProgramOptions back;
  // Restore, cleanup and verify start from the wrong kind on purpose, so the right one has to come
  // from the arguments. A schedule is set beforehand because ComposeOptions writes no kind option
  // for it.
  back.Kind = o.Kind == TTnAction::paSchedule ? TTnAction::paSchedule : TTnAction::paBackup;
  ParseOptions(back, args, kFolder);
  ExpectSame(o, back);
  // Stricter than ExpectSame: composing again must give the same arguments in the same order,
  // which also covers the text of the users' words.
  EXPECT_EQ(BuildArguments(back, kFolder), args);
  if (o.Kind != TTnAction::paSchedule)
    ExpectUnderstoodByTarnwick(o, args);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobCommandLine, ::testing::ValuesIn(JobCases()),
                         [](const ::testing::TestParamInfo<TJobCase>& info) { return std::string(info.param.Name); });

TEST(JobOptions, ANewBackupTaskGetsTheDefaultOptionsInTheirOrder)
{
  const TSchedProgramOptions o = Job(TTnAction::paBackup, {"Daily.buj"});
  // Compares the whole line, so the order of the options and the default wait of 3 are both fixed
  // here. Passing false leaves out /ini, as a later test shows.
  EXPECT_EQ(JoinArguments(ComposeOptions(o, false)), QStringLiteral("/force /startapp:scheduler /hide /prompt:delay /wait:3"));
  EXPECT_EQ(BuildArguments(o, kFolder), QStringList({kFolder + "Daily.buj", "/force", "/startapp:scheduler", "/hide",
                                                      "/prompt:delay", "/wait:3"}));
}

TEST(JobOptions, ShortenedWordsReadAsTheirOptions)
{
  TSchedProgramOptions o;
  // Cleared so that the 10 checked below can only come from "/wait:10".
  o.Wait = 0;
  // "/p" alone has to mean parallel although "/prompt" begins with the same letter, and
  // "/prompt:d" is enough for delay.
  ParseOptions(o, {kFolder + "Daily.buj", "/f", "/p", "/prompt:d", "/wait:10"}, kFolder);
  EXPECT_EQ(o.Tasks, QStringList({"Daily.buj"}));
  EXPECT_EQ(o.Kind, TTnAction::paBackup);
  EXPECT_TRUE(o.Parallel);
  EXPECT_EQ(o.Prompt, TPromptMode::CloseAutomatically);
  EXPECT_EQ(o.Wait, 10);
}

TEST(JobOptions, WordsTheWizardWritesItselfOrDoesNotKnowAreHandledAsThePageSays)
{
  TSchedProgramOptions o;
  ParseOptions(o, {"/end:poweroff", "/startapp:scheduler", "/sched", "-xinst:2", "/wait:x", "/prompt:error"}, kFolder);
  EXPECT_EQ(o.EndAction, TSchedEndAction::Shutdown);
  // The only word kept for the user, with its dash turned into a slash. /startapp and /sched are
  // recognised and dropped from the user's words.
  EXPECT_EQ(o.UserOptions, QStringLiteral("/xinst:2"));
  // A wait that isn't a number becomes 5, which differs from the 3 of fresh options.
  EXPECT_EQ(o.Wait, 5);
  const QStringList composed = ComposeOptions(o, true);
  EXPECT_TRUE(composed.contains("/end:shutdown"));
  // ComposeOptions writes this word itself, so had ParseOptions also kept it as a user's word, it
  // would appear twice.
  EXPECT_EQ(composed.count("/startapp:scheduler"), 1);
  EXPECT_FALSE(composed.contains("/sched"));

  TSchedProgramOptions planner;
  // "-mode" is what marks the line as a planner schedule; "Rotation" is its name, not a file in
  // the folder.
  ParseOptions(planner, {"Rotation", "-mode"}, kFolder);
  EXPECT_EQ(planner.Kind, TTnAction::paSchedule);
  EXPECT_EQ(ComposeOptions(planner, true).first(), QStringLiteral("/prompt:delay"));  // no kind option

  TSchedProgramOptions quiet;
  quiet.Prompt = TPromptMode::NotVisible;
  EXPECT_FALSE(JoinArguments(ComposeOptions(quiet, true)).contains("/wait"));
  quiet.Prompt = TPromptMode::WaitForPrompt;
  EXPECT_FALSE(JoinArguments(ComposeOptions(quiet, true)).contains("/wait"));
}

// The wizard writes task files, its options, then the user's words: a
// user's word is read back as one (a quoted blank included), while a line
// laid out otherwise keeps its words as task files.
TEST(JobOptions, TheUsersWordsStayTheirsAndTaskFilesStayFiles)
{
  // Position decides what a plain word is. In "%Daily.buj /force /prompt:delay other.buj" the file
  // list ended at /force, so other.buj belongs to the user; in "/force %Daily.buj" the options
  // came first, so the file is still a task.
  struct TCase {
    const char* Name;
    QStringList Args;  // a leading "%" is the task folder
    QStringList Tasks;
    QStringList UserWords;
  } const cases[] = {
      {"QuotedBlankAfterAnOption", {"%Daily.buj", "/force", "/hide", "/xinst:2", "a b"}, {"Daily.buj"}, {"/xinst:2", "a b"}},
      {"QuotedBlankFirst", {"%Daily.buj", "/force", "/hide", "a b", "/xinst:2"}, {"Daily.buj"}, {"a b", "/xinst:2"}},
      {"AFileNameTyped", {"%Daily.buj", "/force", "/prompt:delay", "other.buj"}, {"Daily.buj"}, {"other.buj"}},
      {"TwoFilesThenOptions", {"%a.buj", "%b c.buj", "/force", "/hide"}, {"a.buj", "b c.buj"}, {}},
      {"OptionsFirstByHand", {"/force", "%Daily.buj"}, {"Daily.buj"}, {}},
      {"OptionsAroundFilesByHand", {"/force", "/hide", "a.buj", "%b.buj", "/xinst:1"}, {"a.buj", "b.buj"}, {"/xinst:1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList args;
    for (const QString& a : c.Args)
      args << (a.startsWith(u'%') ? kFolder + a.mid(1) : a);
    TSchedProgramOptions o;
    ParseOptions(o, args, kFolder);
    EXPECT_EQ(o.Tasks, c.Tasks);
    EXPECT_EQ(SplitArguments(o.UserOptions), c.UserWords) << o.UserOptions.toStdString();
    // Written again and read once more, nothing moves.
    TSchedProgramOptions again;
    // BuildArguments puts the task files first, so lines laid out by hand are read the second time
    // in the wizard's own layout and must give the same result.
    ParseOptions(again, BuildArguments(o, kFolder), kFolder);
    EXPECT_EQ(again.Tasks, c.Tasks);
    EXPECT_EQ(again.UserOptions, o.UserOptions);
  }
}

TEST(JobOptions, ASettingsFileWithABlankIsOneArgumentShownInQuotes)
{
  TSchedProgramOptions o = Job(TTnAction::paVerify, {"a.vfj"});
  o.IniFile = QStringLiteral("/my dir/x.ini");
  const QStringList args = ComposeOptions(o, true);
  // The argument itself carries no quotes. JoinArguments adds them for display, around the whole
  // argument and not just the path.
  EXPECT_TRUE(args.contains(QStringLiteral("/ini:/my dir/x.ini")));
  EXPECT_TRUE(JoinArguments(args).contains(QStringLiteral("\"/ini:/my dir/x.ini\"")));
  EXPECT_FALSE(ComposeOptions(o, false).join(u' ').contains(QStringLiteral("/ini")));
}

// A quote in a task file's name ends nothing: the name stays one task.
TEST(JobOptions, AQuoteInATaskNameInjectsNoOption)
{
  // If JoinArguments left the inner quotes unescaped, splitting the line again would yield
  // "/end:shutdown" as an argument of its own. The name must survive joining and splitting for
  // both readers, ParseOptions and ReadCommandLine.
  const QString evil = QStringLiteral("x\" /end:shutdown \"y.buj");
  const TSchedProgramOptions o = Job(TTnAction::paBackup, {evil});
  const QStringList args = BuildArguments(o, kFolder);
  EXPECT_EQ(args.first(), kFolder + evil);
  TSchedProgramOptions back;
  ParseOptions(back, SplitArguments(JoinArguments(args)), kFolder);
  EXPECT_EQ(back.Tasks, QStringList({evil}));
  EXPECT_EQ(back.EndAction, TSchedEndAction::None);
  TCmdLineState s;
  ReadCommandLine(s, SplitArguments(JoinArguments(args)), QString());
  EXPECT_EQ(s.LogOffMode, TDownMode::dmNone);
  EXPECT_EQ(s.TaskList(), QStringList({kFolder + evil}));
}

TEST(JobOptions, EveryWordTheWizardWritesIsAnOptionOfTheMainProgram)
{
  // Entry 1 is BackupWithEveryOption, so its user words are checked along with the wizard's own.
  TSchedProgramOptions o = JobCases()[1].Options;
  // One end action that the main program keeps as a suspend mode and one that it keeps as a down
  // mode.
  for (const TSchedEndAction end : {TSchedEndAction::Standby, TSchedEndAction::Restart}) {
    o.EndAction = end;
    // mid(1) drops the leading slash, since IsMainProgramOption takes the bare word with its
    // value.
    for (const QString& arg : ComposeOptions(o, true))
      EXPECT_TRUE(IsMainProgramOption(arg.mid(1))) << arg.toStdString();
  }
}

// ------------------------------------------------------------ starter

struct TStarterCase {
  const char* Name;
  TShortcutOptions Options;
  QStringList Expected;
};

TShortcutOptions Starter(TStarterAction action, bool term = false)
{
  TShortcutOptions o;
  o.Action = action;
  o.Term = term;
  return o;
}

// StandbyWithoutTerm does set Term, yet expects no /term: the flag is written for shutdown and
// logoff here, but not for a suspend. The last case fixes the order of groups, settings path, log,
// lock and action.
std::vector<TStarterCase> StarterCases()
{
  TShortcutOptions full = Starter(TStarterAction::Prompt);
  full.Groups = QStringList{"Evening", "My \"special\" group"};
  full.IniPath = QStringLiteral("/home/u/brisken settings/");
  full.WriteLog = true;
  full.LockScreen = full.LockScreenShown = true;
  full.ActErr = 18;
  return {
      {"NoGroup", Starter(TStarterAction::None), {"/force"}},
      {"StandbyWithoutTerm", Starter(TStarterAction::Standby, true), {"/force", "/suspend:standby"}},
      {"Hibernate", Starter(TStarterAction::Hibernate), {"/force", "/suspend:hibernate"}},
      {"ShutdownWithTerm", Starter(TStarterAction::Shutdown, true), {"/force", "/end:shutdown", "/term"}},
      {"LogoffWithTerm", Starter(TStarterAction::Logoff, true), {"/force", "/end:logoff", "/term"}},
      {"Restart", Starter(TStarterAction::Restart), {"/force", "/end:restart"}},
      {"Everything",
       full,
       {"Evening", "My \"special\" group", "/force", "/ini:/home/u/brisken settings/", "/logmode:1", "/lockscreen",
        "/prompt", "/erractions:18"}},
  };
}

class StarterCommandLine : public ::testing::TestWithParam<TStarterCase> {};

TEST_P(StarterCommandLine, WrittenInOrderAndReadBack)
{
  const TShortcutOptions& o = GetParam().Options;
  const QStringList line = ShortcutCommandLine(o);
  EXPECT_EQ(line, GetParam().Expected);
  TShortcutOptions back;
  // The command line doesn't carry this flag, so it must be copied before SetCmdLine runs; without
  // it /lockscreen is ignored and LockScreen would come back false.
  back.LockScreenShown = o.LockScreenShown;
  // The known groups differ from the written ones in case and order. Matching ignores case, and
  // "Morning" must stay unselected because the line doesn't name it.
  SetCmdLine(back, line, {"Morning", "my \"SPECIAL\" group", "Evening"});
  EXPECT_EQ(back.Action, o.Action);
  // Works out which actions keep Term from the order of TStarterAction, so reordering that enum
  // changes this expectation. Standby with Term set comes back without it.
  EXPECT_EQ(back.Term, o.Term && o.Action >= TStarterAction::Logoff && o.Action != TStarterAction::Hibernate);
  EXPECT_EQ(back.WriteLog, o.WriteLog);
  EXPECT_EQ(back.LockScreen, o.LockScreen);
  EXPECT_EQ(back.ActErr, o.ActErr);
  EXPECT_EQ(back.IniPath, o.IniPath);
  // The list's own entries, in its order.
  EXPECT_EQ(back.Groups.size(), o.Groups.size());
  if (!o.Groups.isEmpty())
    EXPECT_EQ(back.Groups, QStringList({"my \"SPECIAL\" group", "Evening"}));
}

INSTANTIATE_TEST_SUITE_P(Actions, StarterCommandLine, ::testing::ValuesIn(StarterCases()),
                         [](const ::testing::TestParamInfo<TStarterCase>& info) { return std::string(info.param.Name); });

TEST(StarterOptions, ReadingTakesTheOtherWordsTheTableAllows)
{
  TShortcutOptions o;
  // "poweroff" reads as shutdown, a log mode that isn't a number still turns the log on, and a
  // group missing from the known list is dropped.
  SetCmdLine(o, {"/end:poweroff", "/logmode:x", "/lockscreen", "Unknown group", "/quiet"}, {"Known"});
  EXPECT_EQ(o.Action, TStarterAction::Shutdown);
  EXPECT_TRUE(o.WriteLog);
  EXPECT_FALSE(o.LockScreen);  // not offered
  EXPECT_TRUE(o.Groups.isEmpty());
  // The same object is read into again, so WriteLog goes from true to false here. Of the two
  // /erractions words the empty one leaves no trace, and "5x" counts as 5 by its leading digit.
  SetCmdLine(o, {"/logmode:0", "/erractions:", "/erractions:5x"}, {});
  EXPECT_FALSE(o.WriteLog);
  EXPECT_EQ(o.ActErr, 5);
}

}  // namespace
