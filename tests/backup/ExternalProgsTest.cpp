/*
 * Runs real child programs through ExecuteExtProg and checks how command words are expanded, how
 * the password reaches the child, how exit codes turn into results and log lines, and when the
 * user is asked. The fixture writes a shell script that records what it was given in args.txt, and
 * the tests read that file back. Callbacks in the context collect log lines, prompts and questions
 * in lists that are compared after a run. A derived fixture then drives the same script from a
 * whole backup run, as the program before or after it.
 */
#include "backup/ExternalProgs.h"

#include "backup/BackupTask.h"
#include "backup/RunEnums.h"
#include "foundation/MsgTypes.h"
#include "platform/SysErrors.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"
#include "tests/backup/RunTestSupport.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Writes each argument as "[arg]", then what came on standard input and in
// TARNWICK_PASSWORD, to args.txt beside itself; exits with $EXIT_WITH.
const QByteArray RecordScript =
    "cd \"$(dirname \"$0\")\"\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n"
    "read -r line; printf 'stdin=%s\\nenv=%s\\n' \"$line\" \"$TARNWICK_PASSWORD\" >> args.txt\n"
    "exit ${EXIT_WITH:-0}\n";

// The callbacks capture this and read Password when they are called, so a test may change it
// between two executions without building Context again.
class ExternalProgsTest : public ::testing::Test {
protected:
  ExternalProgsTest()
  {
    Dir.Write("tasks/record.sh", RecordScript);
    Context.TaskFolder = Dir.File("tasks");
    // Both values are shell syntax. Were the destination handed to a shell instead of being passed
    // as plain text, $(touch pwned) would leave a file that the first test looks for.
    Context.Values.TaskName = "x; rm -rf ~";
    Context.Values.Dest = "$(touch pwned)";
    Context.Values.LogFile = Dir.File("log/run.log");
    // The level goes straight in front of the text, so a level 1 line that begins with two spaces
    // is kept as "1  ### ...", the form used in the expected lines below.
    Context.Log = [this](int level, const QString& line) { Lines.append(QString::number(level) + line); };
    // An empty Password stands for a cancelled prompt, any other value for a confirmed one.
    Context.AskPassword = [this](const TPasswordQuestion& q, QString& password) {
      Prompts.append(q.Prompt);
      password = Password;
      return Password.isEmpty() ? TJobAnswer::Cancel : TJobAnswer::Ok;
    };
    // Questions are answered No unless a test puts its own callback here.
    Context.Ask = [this](const TJobQuestion& q) {
      Questions.append(q.Text);
      return TModalResult::mrNo;
    };
  }

  // status is the value for %status%, with -1 for a program that runs before the backup.
  // errorLevel is the lowest exit code that counts as an error. Enabled is or-ed in, so wait only
  // has to carry the time limit and extra flags such as IgnoreTimeout.
  TExtProgResult Execute(const QString& command, int status = -1, int errorLevel = 1, int wait = 0)
  {
    Prog.Command = command;
    Prog.ErrorLevel = errorLevel;
    Prog.Wait = TExternalProg::Enabled | wait;
    return ExecuteExtProg(Prog, status, Context);
  }
  // Gives one item per non-empty line. The script writes its stdin= and env= lines last, so an
  // expected list ends with these two even when no password was asked for.
  QStringList Args() const { return QString::fromUtf8(Dir.Read("tasks/args.txt")).split('\n', Qt::SkipEmptyParts); }

  TTempDir Dir;
  TExternalProg Prog;
  TExtProgContext Context;
  QStringList Lines;
  QStringList Prompts;
  QStringList Questions;
  QString Password;
};

}  // namespace

TEST_F(ExternalProgsTest, PlaceholderValuesStayOneArgumentAndRunNothing)
{
  // The value of this variable looks like a placeholder itself. It has to arrive as the literal
  // text %taskname%, which shows that inserted text is not searched again.
  TEnvVar var("TN_TEST_WORD", "%taskname%");
  const TExtProgResult r =
      Execute("record.sh %taskname% \"%dest% and more\" %TN_TEST_WORD% pre%status%post '`touch y`'", 4);
  EXPECT_EQ(r.Status, ExtProgStatus::Success);
  // The task name contains spaces and a semicolon and still fills one argument, quoted text keeps
  // its spaces together, and pre%status%post with status 4 becomes pre4post.
  EXPECT_EQ(Args(), (QStringList{"[x; rm -rf ~]", "[$(touch pwned) and more]", "[%taskname%]", "[pre4post]",
                                 "[`touch y`]", "stdin=", "env="}));
  // A command started by mistake would create its file in the current folder of its process, so
  // the likely ones are searched: the temporary folder, the script's folder and that of the test
  // itself.
  for (const QString& dir : {Dir.Path(), Dir.File("tasks"), QDir::currentPath()}) {
    EXPECT_FALSE(QFile::exists(dir + "/pwned")) << dir.toStdString();
    EXPECT_FALSE(QFile::exists(dir + "/y")) << dir.toStdString();
  }
  EXPECT_TRUE(QFile::exists(QDir::homePath()));
}

TEST_F(ExternalProgsTest, ValuesAreNeverExpandedAgain)
{
  TExtProgValues values;
  values.TaskName = "%logfile%";
  values.LogFile = "/l.log";
  TEnvVar var("TN_TEST_VALUE", "%dest%");
  // Placeholder names match in any case. The percent sign after 50 belongs to no name and must not
  // swallow what follows, and an unset variable stays as written, so "50%|%unset_tn_var%" comes
  // out unchanged.
  EXPECT_EQ(ExpandCommandWord("%TaskName%|%LOGFILE%|%TN_TEST_VALUE%|50%|%unset_tn_var%", values, {}),
            "%logfile%|/l.log|%dest%|50%|%unset_tn_var%");
  // This is the text for display: the password becomes a fixed marker and environment variables
  // are left unexpanded, unlike in ExpandCommandWord.
  EXPECT_EQ(ReplaceCmdPlaceholders("run %password% %TN_TEST_VALUE%", values), "run <password prompt> %TN_TEST_VALUE%");
}

TEST_F(ExternalProgsTest, ThePasswordGoesByStandardInputAndEnvironmentOnly)
{
  Password = "s3cret pw";
  EXPECT_EQ(Execute("record.sh --user=me %PASSWORD% --pw=%password%").Status, ExtProgStatus::Success);
  // A word that is nothing but the password placeholder is dropped from the arguments, while one
  // with other text keeps the rest, so --pw=%password% arrives as --pw=.
  EXPECT_EQ(Args(), (QStringList{"[--user=me]", "[--pw=]", "stdin=s3cret pw", "env=s3cret pw"}));
  // Two placeholders in one command lead to a single prompt.
  ASSERT_EQ(Prompts.size(), 1);
  EXPECT_TRUE(Prompts[0].contains("record.sh --user=me <password prompt> --pw=<password prompt>"));
  EXPECT_FALSE(Lines.join('\n').contains("s3cret"));

  // Removed so that its absence further down proves that the script did not start a second time.
  QFile::remove(Dir.File("tasks/args.txt"));
  Password.clear();  // the prompt is cancelled: nothing runs
  EXPECT_EQ(Execute("record.sh %password%").Status, ExtProgStatus::Failed);
  EXPECT_FALSE(QFile::exists(Dir.File("tasks/args.txt")));
}

TEST_F(ExternalProgsTest, ExitCodesAreJudgedByTheTasksLimits)
{
  // An exit code is an error once it reaches errorLevel: with 3, exit 2 is accepted and exit 3 is
  // not. In expectStatus 1 is Success, 2 is Failed, 3 is an exit code at or above the limit and 4
  // a program that was not found. expectCode is 258 after a timeout and 0x10000009 after signal 9.
  struct Case {
    const char* command;
    int status;  // -1 before, else after
    int errorLevel;
    // A limit of 1 runs out long before the 30 seconds of sleep are over. The commands use exec so
    // that sleep takes the place of the shell, and ending the child leaves no sleep behind.
    int wait;
    int expectStatus;
    int expectCode;
    // Looked for as a part of the joined log, so a case may leave out the level and the start of
    // the line.
    const char* line;
  } const cases[] = {
      {"sh -c 'exit 2'", -1, 3, 0, 1, 2, "1  ### External program (sh -c 'exit 2') returned accepted errorlevel: 2"},
      {"sh -c 'exit 3'", -1, 3, 0, 3, 3, "1  ### Error executing: sh -c 'exit 3' -> Returned errorlevel = 3"},
      {"sh -c 'exit 7'", 0, 8, 0, 1, 7, "returned accepted errorlevel: 7"},
      {"sh -c 'exit 7'", 0, 1, 0, 3, 7, "Returned errorlevel = 7"},
      {"sh -c 'exit 0'", -1, 1, 0, 1, 0, "1  ### External program was successful: sh -c 'exit 0'"},
      {"sh -c 'kill -9 $$'", -1, 1, 0, 2, 0x10000009, "-> The program was ended by signal 9"},
      {"sh -c 'exec sleep 30'", -1, 1, 1, 2, 258, "1  ### Time out executing external program: sh -c"},
      {"sh -c 'exec sleep 30'", -1, 1, 1 | TExternalProg::IgnoreTimeout, 1, 258, "Time out executing"},
      {"tn-no-such-program a", -1, 1, 0, 4, 0, "1  ### External program not found: tn-no-such-program a"},
      {"missing.sh", -1, 1, 0, 4, 0, "External program not found: missing.sh"},
      {"sh -c 'unclosed", -1, 1, 0, 2, SysErr::InvalidParameter, "Error executing: sh -c 'unclosed ->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Without this a case could pass on a line logged by an earlier one.
    Lines.clear();
    const TExtProgResult r = Execute(QString::fromUtf8(c.command), c.status, c.errorLevel, c.wait);
    EXPECT_EQ(r.Status, c.expectStatus);
    EXPECT_EQ(r.Code, c.expectCode);
    EXPECT_TRUE(Lines.join('\n').contains(QString::fromUtf8(c.line))) << Lines.join('\n').toStdString();
  }
  EXPECT_TRUE(Questions.isEmpty());  // no boxes unless errors are shown
}

TEST_F(ExternalProgsTest, ErrorsAreAskedAboutOnlyWhenShown)
{
  Context.ShowErrors = true;
  // A timeout with errors shown puts a question, and its answer decides the result: No gives
  // Failed here, Yes gives Success below for the same command.
  EXPECT_EQ(Execute("sh -c 'exec sleep 30'", -1, 1, 1).Status, ExtProgStatus::Failed);  // answered No
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].endsWith("\r\nContinue backup?"));
  Context.Ask = [](const TJobQuestion&) { return TModalResult::mrYes; };
  EXPECT_EQ(Execute("sh -c 'exec sleep 30'", -1, 1, 1).Status, ExtProgStatus::Success);
}

TEST_F(ExternalProgsTest, HiddenCommandsAreLoggedByAHash)
{
  Context.Hidden = true;
  // sh -c takes the word after the script as $0, so secret-word is part of the command line
  // without changing what runs.
  Execute("sh -c 'exit 0' secret-word");
  const QString log = Lines.join('\n');
  EXPECT_TRUE(log.contains("External program was successful: Hidden command line [sha256:")) << log.toStdString();
  EXPECT_FALSE(log.contains("secret-word"));
  EXPECT_NE(HiddenCommandText("a"), HiddenCommandText("b"));
}

// Each reason is tested alone: first a usable command without the Enabled flag, then the flag with
// an empty command. ExecuteExtProg is called directly because Execute would set the flag.
TEST_F(ExternalProgsTest, DisabledOrEmptyProgramsDoNotRun)
{
  Prog.Command = "record.sh";
  Prog.Wait = 0;
  EXPECT_EQ(ExecuteExtProg(Prog, -1, Context).Status, ExtProgStatus::NotRun);
  Prog.Command.clear();
  Prog.Wait = TExternalProg::Enabled;
  EXPECT_EQ(ExecuteExtProg(Prog, -1, Context).Status, ExtProgStatus::NotRun);
  EXPECT_TRUE(Lines.isEmpty());
  EXPECT_FALSE(QFile::exists(Dir.File("tasks/args.txt")));
}

// ---- the programs inside a run

namespace {

class ExternalProgsRunTest : public ExternalProgsTest {
protected:
  ExternalProgsRunTest() { Dir.Write("src/a.txt", "a"); }

  // Dir belongs to the base class, so it is built before Job and destroyed after it.
  TTestRun Job{Dir};
};

}  // namespace

TEST_F(ExternalProgsRunTest, AFailingProgramBeforeAbortsTheBackup)
{
  // The script exits with this value. It equals the limit of 5 set on the next line, so it counts
  // as an error and stops the run.
  TEnvVar exitWith("EXIT_WITH", "5");
  Job.Task.BuPreCmd = TExternalProg{"record.sh %taskname%", 5, TExternalProg::Enabled};
  EXPECT_EQ(Job.Run(), TBuResult::brError);
  // The run reports its own exit code 4, not the 5 of the program.
  EXPECT_EQ(Job.ExitCode, 4);
  const QString& LogText = Job.LogText;
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  ### Starting external program: record.sh " + Dir.File("tasks/t.buj")).toStdString()));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  ### Error executing: record.sh " + Dir.File("tasks/t.buj") + " -> Returned errorlevel = 5")
                            .toStdString()));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> End: "));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("1st Directory")));
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

TEST_F(ExternalProgsRunTest, TheProgramAfterGetsTheRunsPlaceholders)
{
  // The limit is 0 here, yet exit code 0 still counts as success. %zipname% has no value in this
  // run and is passed as an empty argument, so the ones after it keep their positions.
  Job.Task.BuPostCmd = TExternalProg{"record.sh %status% %logfile% %taskname% %dest% %zipname% %taskdir%", 0,
                                 TExternalProg::Enabled};
  Job.Run();
  EXPECT_EQ(Job.ExitCode, 0);
  const QString& LogText = Job.LogText;
  EXPECT_EQ(Args(), (QStringList{"[0]", "[" + Dir.File("log/run.log") + "]", "[" + Dir.File("tasks/t.buj") + "]",
                                 "[" + Dir.File("dest") + "]", "[]", "[" + Dir.File("tasks") + "]", "stdin=",
                                 "env="}));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ### External program was successful: record.sh 0 "));
  // The log was closed for the program and written on afterwards.
  EXPECT_GT(LogText.indexOf("  Status: OK"), LogText.indexOf("External program was successful"));
}

TEST_F(ExternalProgsRunTest, TheMailShowsTheCommandsWithTheirPlaceholdersExpanded)
{
  TEnvVar var("TN_TEST_SHOWN", "expanded-variable");
  Job.Task.BuPreCmd = TExternalProg{"record.sh %taskname% %TN_TEST_SHOWN%", 1, TExternalProg::Enabled};
  Job.Task.BuPostCmd = TExternalProg{"record.sh %status% %dest%", 0, TExternalProg::Enabled};
  QStringList mailLines;
  // Collects the lines meant for the mail, so they can be checked apart from the run's log.
  Job.Seams.AddToMail = [&mailLines](const QString& line) { mailLines.append(line); };
  Job.Run();
  EXPECT_EQ(Job.ExitCode, 0);
  const QString mail = mailLines.join('\n');
  // Environment variables stay as they are written: the mail may go elsewhere.
  EXPECT_TRUE(mail.contains("  ### External program was successful: record.sh " + Dir.File("tasks/t.buj") +
                            " %TN_TEST_SHOWN%"))
      << mail.toStdString();
  EXPECT_TRUE(mail.contains("  ### External program was successful: record.sh 0 " + Dir.File("dest")));
  EXPECT_THAT(Job.LogText.toStdString(),
              HasSubstr(("before Backup (record.sh " + Dir.File("tasks/t.buj") + " %TN_TEST_SHOWN%)").toStdString()));
}

TEST_F(ExternalProgsRunTest, AHiddenCommandShowsOnlyItsHashInTheRunsLog)
{
  // With this set, the log shows a hash text in place of the command.
  Job.Task.CmdEnc = 1;
  Job.Task.BuPreCmd = TExternalProg{"record.sh secret-argument", 1, TExternalProg::Enabled};
  Job.Run();
  EXPECT_EQ(Job.ExitCode, 0);
  EXPECT_THAT(Job.LogText.toStdString(),
              HasSubstr(("before Backup (" + HiddenCommandText("record.sh secret-argument") + ")").toStdString()));
  EXPECT_THAT(Job.LogText.toStdString(),
              HasSubstr("  ### External program was successful: Hidden command line [sha256:"));
  EXPECT_THAT(Job.LogText.toStdString(), Not(HasSubstr("secret-argument")));
  // Hiding changes only what is shown; the script still gets the real argument.
  EXPECT_EQ(Args(), (QStringList{"[secret-argument]", "stdin=", "env="}));
}
