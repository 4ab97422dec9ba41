// The batch start in this process: its log, error count and exit code,
// the end-action question, the end actions and locks at a login manager
// on a private bus, and the log file. The main program is a stand-in.
#include "foundation/MsgTypes.h"
#include "programs/brisken/BatchStart.h"

#include "tests/programs/brisken/BriskenTestSupport.h"
#include "platform/InterruptSignals.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/SmtpTestServer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace brisken {
namespace {

class TScriptedBatchObserver : public TBatchObserver {
public:
  // Without an Answer it returns false and leaves choice and terminate as they were, which
  // RunBatch takes as a cancelled question. The groups are recorded first, so a cancelled question
  // still shows in Asked.
  bool AskEndAction(const QString& groups, TEndChoice& choice, bool& terminate) override
  {
    Asked << groups;
    if (!Answer)
      return false;
    choice = *Answer;
    terminate = Terminate;
    return true;
  }
  // Keeps the text for the test and leaves the answer to the base class, so recording a message
  // does not change how the batch goes on.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    Errors << question.Text;
    return TJobObserver::Ask(question, button);
  }

  // Empty stands for a cancelled question; a test that uses /prompt and wants the groups to run
  // has to set it.
  std::optional<TEndChoice> Answer;
  bool Terminate = false;
  QStringList Asked;
  QStringList Errors;
};

// The fake main program and a fake login manager.
class BatchStartTest : public TLogindBusTest {
protected:
  void SetUp() override
  {
    TLogindBusTest::SetUp();
    Input.Context = Main.Context();
    Input.LogName = Main.Dir.File("Brisken.log");
    for (const char* name : {"Daily", "Weekly"}) {
      TTaskProperties g(QString::fromUtf8(name));
      g.AddTask(Main.Dir.File(QString::fromUtf8(name) + ".buj"), true);
      Input.Settings.Groups.push_back(g);
    }
  }
  // Reads the options afresh on each call but keeps Input and Observer, so a test can start
  // several batches on the same settings and log file.
  TBatchOutcome Run(const QStringList& args)
  {
    Input.Options = ReadBriskenCommandLine(args);
    return RunBatch(Input, Observer);
  }
  // Leaves out the inhibitor and session lookup calls, which are not end actions, so that an empty
  // list means no end action was asked for. Calls of earlier runs in the same test stay in the
  // list.
  QStringList PowerCalls()
  {
    QStringList calls = FLogind.Calls();
    calls.removeIf([](const QString& c) { return c.startsWith("Inhibit") || c.startsWith("GetSessionByPID"); });
    return calls;
  }

  // A test fixture used as a plain member: the empty TestBody makes it a class that can be
  // created, and the accessor and using lines open what the tests need. The test framework does
  // not call SetUp on it, as it is not the running test.
  struct TMain : TFakeMainProgramTest {
    void TestBody() override {}
    TGroupRunContext Context() const { return TFakeMainProgramTest::Context; }
    using TFakeMainProgramTest::Calls;
    using TFakeMainProgramTest::Dir;
  } Main;
  TBatchInput Input;
  TScriptedBatchObserver Observer;
};

// Also shows that group names match regardless of case: "weekly" runs the group Weekly. Seven
// lines are the title, the start, two for each of the two groups, and the end.
TEST_F(BatchStartTest, TheLogHasItsLinesInOrderAndACleanRunEndsWithZero)
{
  const TBatchOutcome out = Run({"Daily,weekly", "/force"});
  EXPECT_EQ(out.ExitCode, BatchOk);
  EXPECT_EQ(out.ErrCount, 0);
  // Has to stop the test on a wrong size, since the lines below index the log directly.
  ASSERT_EQ(out.Log.size(), 7) << out.Log.join('\n').toStdString();
  EXPECT_TRUE(out.Log[0].startsWith("Brisken - 64-bit (")) << out.Log[0].toStdString();
  EXPECT_TRUE(out.Log[1].startsWith("  ==> Start: "));
  EXPECT_EQ(out.Log[2], "  ->  Backup group: Daily - User name: ");
  EXPECT_EQ(out.Log[3], "      Backup task: " + Main.Dir.File("Daily.buj"));
  EXPECT_EQ(out.Log[4], "  ->  Backup group: Weekly - User name: ");
  EXPECT_EQ(out.Log[5], "      Backup task: " + Main.Dir.File("Weekly.buj"));
  EXPECT_TRUE(out.Log[6].startsWith("  ==> End: "));
  EXPECT_EQ(Main.Calls().size(), 2);
  EXPECT_TRUE(PowerCalls().isEmpty());
  EXPECT_FALSE(QFile::exists(Input.LogName));  // no /logmode
}

// The blanks around Nightly do not reach the message, and the unknown name stops neither the group
// before it nor the one after it: two program calls, one error.
TEST_F(BatchStartTest, NamesAreTrimmedAndAnUnknownOneIsAnError)
{
  const TBatchOutcome out = Run({"Daily, Nightly ,Weekly", "/force"});
  EXPECT_EQ(out.ExitCode, BatchErrors);
  EXPECT_EQ(out.ErrCount, 1);
  EXPECT_TRUE(out.Log.contains("  *** Unknown group: Nightly")) << out.Log.join('\n').toStdString();
  EXPECT_EQ(Main.Calls().size(), 2);
}

// An empty group list is still read as one name, the empty one, so the start ends with one error
// instead of passing as a clean run that did nothing.
TEST_F(BatchStartTest, ForceWithoutGroupsLogsOneUnknownEmptyName)
{
  const TBatchOutcome out = Run({"/force"});
  EXPECT_EQ(out.ErrCount, 1);
  EXPECT_TRUE(out.Log.contains("  *** Unknown group: "));
  EXPECT_EQ(out.ExitCode, BatchErrors);
}

// Daily.buj remains the first task and gives no error, so the count of 1 comes from the added task
// alone.
TEST_F(BatchStartTest, AFailedTaskIsLoggedAndCounted)
{
  Input.Settings.Groups[0].AddTask(Main.Dir.File("fail4.buj"), true);
  const TBatchOutcome out = Run({"Daily", "/force"});
  EXPECT_EQ(out.ExitCode, BatchErrors);
  EXPECT_EQ(out.ErrCount, 1);
  EXPECT_TRUE(out.Log.contains("  *** Error reported by Tarnwick: Errors during backup!"));
}

// The missing program is found before anything else happens: the message goes to the observer, and
// neither the requested log file nor the requested shutdown follows.
TEST_F(BatchStartTest, WithoutTheMainProgramNothingRuns)
{
  Input.Context.TnPath.clear();
  const TBatchOutcome out = Run({"Daily", "/force", "/logmode:1", "/end:shutdown"});
  EXPECT_EQ(out.ExitCode, BatchNoMainProgram);
  EXPECT_EQ(Observer.Errors, QStringList({"\"tarnwick\" not found on this system!"}));
  EXPECT_TRUE(Main.Calls().isEmpty());
  EXPECT_TRUE(PowerCalls().isEmpty());
  EXPECT_FALSE(QFile::exists(Input.LogName));
}

// The refusal concerns one group only. Daily still gets its heading in the log and counts as an
// error, while the single program call belongs to Weekly.
TEST_F(BatchStartTest, AnotherAccountWithoutRootIsRefusedAndTheOtherGroupsRun)
{
  Input.Settings.Groups[0].User = "backup";
  Input.Context.MayRunAsOthers = false;
  const TBatchOutcome out = Run({"Daily,Weekly", "/force"});
  EXPECT_EQ(out.ExitCode, BatchErrors);
  EXPECT_TRUE(out.Log.contains("  ->  Backup group: Daily - User name: backup"));
  EXPECT_TRUE(out.Log.contains("  *** The group \"Daily\" runs as the user \"backup\": only the administrator "
                               "(root) can start programs as another user"));
  ASSERT_EQ(Main.Calls().size(), 1);
  EXPECT_EQ(Main.Calls()[0].last(), Main.Dir.File("Weekly.buj"));
}

struct TEndCase {
  const char* Name;
  QStringList Args;
  const char* Announcement;  // "" none
  QStringList Calls;         // at the login manager
};

// Takes the parameter through WithParamInterface because BatchStartTest already brings the test
// base class; TestWithParam would add a second one.
class BatchEndActionTest : public BatchStartTest, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(BatchEndActionTest, TheEndActionIsAnnouncedAndAskedOfTheLoginManager)
{
  const TEndCase& c = GetParam();
  const TBatchOutcome out = Run(QStringList{"Daily", "/force"} + c.Args);
  EXPECT_EQ(out.ExitCode, BatchOk) << Observer.Errors.join('\n').toStdString();
  const QString last = out.Log.last();
  // Tests the first character, so "" means no announcement. An announcement is the last line of
  // the log; without one the end line is.
  if (*c.Announcement)
    EXPECT_EQ(last, QStringLiteral("  ==> ") + c.Announcement);
  else
    EXPECT_TRUE(last.startsWith("  ==> End: ")) << last.toStdString();
  EXPECT_EQ(PowerCalls(), c.Calls);
}

// The false in the calls is the login manager's interactive flag: no authorization dialog is
// wanted. Order matters in the lockdown row, where the lock comes before the power off, and in the
// last row /end:sh wins although /suspend:standby stands first.
INSTANTIATE_TEST_SUITE_P(
    Ends, BatchEndActionTest,
    ::testing::Values(
        TEndCase{"Shutdown", {"/end:shutdown"}, "The system will be shut down!", {"PowerOff(false)"}},
        TEndCase{"PoweroffIsAShutdownWithoutAnnouncement", {"/end:poweroff"}, "", {"PowerOff(false)"}},
        TEndCase{"Restart", {"/end:restart"}, "The system will be restarted!", {"Reboot(false)"}},
        TEndCase{"Logoff", {"/end:logoff"}, "The user will be logged off!", {"Terminate()"}},
        TEndCase{"LockdownLocksFirst",
                 {"/end:lockdown"},
                 "The system will be shut down!",
                 {"Lock()", "PowerOff(false)"}},
        TEndCase{"Standby", {"/suspend:standby"}, "The system will enter the standby state!", {"Suspend(false)"}},
        TEndCase{"Hibernate", {"/suspend:hib"}, "The system will enter the hibernate state!", {"Hibernate(false)"}},
        TEndCase{"ShutdownWinsOverSuspend", {"/suspend:standby", "/end:sh"}, "The system will be shut down!",
                 {"PowerOff(false)"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The unknown group gives the one counted error and does not hold back the restart. The refused
// restart reaches the observer as a message and leaves ErrCount at 1.
TEST_F(BatchStartTest, AnEndActionFollowsErrorsAndARefusedOneEndsWithErrors)
{
  FLogind.FRefuse = true;
  const TBatchOutcome out = Run({"Nightly", "/force", "/end:restart"});
  EXPECT_EQ(out.ErrCount, 1);
  EXPECT_EQ(out.ExitCode, BatchErrors);
  ASSERT_EQ(Observer.Errors.size(), 1);
  EXPECT_TRUE(Observer.Errors[0].startsWith("  *** Error on shutting down or logging off!\r\n"))
      << Observer.Errors[0].toStdString();
}

// Looks at the unfiltered calls because PowerCalls drops the Inhibit entries. The lock has to be
// gone after the run, or the session's own shutdown would go on being delayed.
TEST_F(BatchStartTest, AShutdownOrSleepWaitsWhileTheGroupsRun)
{
  Run({"Daily", "/force"});
  EXPECT_TRUE(FLogind.Calls().contains("Inhibit(shutdown:sleep)")) << FLogind.Calls().join(' ').toStdString();
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());
}

// Answer stays empty, so the question is cancelled. The names are shown joined with a comma and a
// blank, and cancelling leaves no log lines, no log file and no end action.
TEST_F(BatchStartTest, TheQuestionCancelledRunsNothing)
{
  const TBatchOutcome out = Run({"Daily,Weekly", "/force", "/prompt", "/end:sh", "/logmode:1"});
  EXPECT_EQ(Observer.Asked, QStringList({"Daily, Weekly"}));
  EXPECT_EQ(out.ExitCode, BatchCancelled);
  EXPECT_TRUE(out.Log.isEmpty());
  EXPECT_TRUE(Main.Calls().isEmpty());
  EXPECT_TRUE(PowerCalls().isEmpty());
  EXPECT_FALSE(QFile::exists(Input.LogName));
}

// OnlyBackup does not mean "no end action": the restart of the command line still happens. The
// second run has no /end option, so its Hibernate comes from the answer alone; the list holds both
// runs' calls.
TEST_F(BatchStartTest, OnlyBackupKeepsTheCommandLinesEndActionAndAnotherChoiceReplacesIt)
{
  Observer.Answer = TEndChoice::OnlyBackup;
  Run({"Daily", "/force", "/prompt", "/end:restart"});
  EXPECT_EQ(PowerCalls(), QStringList({"Reboot(false)"}));
  Observer.Answer = TEndChoice::Hibernate;
  Run({"Daily", "/force", "/prompt"});
  EXPECT_EQ(PowerCalls(), QStringList({"Reboot(false)", "Hibernate(false)"}));
}

// The second start uses the short form /l:1 and has to add to the file, not replace it.
TEST_F(BatchStartTest, TheLogFileIsAppendedWithCrLfAndABlankLinePerStart)
{
  Run({"Daily", "/force", "/logmode:1"});
  const TBatchOutcome second = Run({"Weekly", "/force", "/l:1"});
  const QByteArray text = ReadWholeFile(Input.LogName);
  const QList<QByteArray> runs = text.split('\n');
  EXPECT_TRUE(text.endsWith(second.Log.last().toUtf8() + "\r\n\r\n"));
  EXPECT_EQ(text.count("  ==> Start: "), 2);
  // Equal counts mean that no line feed stands without its carriage return.
  EXPECT_EQ(text.count("\r\n"), text.count('\n'));
  // One blank line closes each run: the first lies between the runs, the second at the end of the
  // file.
  EXPECT_EQ(text.count("\r\n\r\n"), 2);
  EXPECT_LT(text.indexOf("Daily.buj"), text.indexOf("Weekly.buj"));
}

// "file" is a regular file here, so no folder of that name can hold the log and opening it fails.
TEST(AppendBatchLog, AFolderThatCannotHoldTheLogGivesFalse)
{
  TTempDir dir;
  dir.Write("file", "x");
  EXPECT_FALSE(AppendBatchLog(dir.File("file/Brisken.log"), {"a"}, 1));
}

// In a batch start the refused recipient is an error of the run's log.
TEST_F(BatchStartTest, ARefusedRecipientIsAnErrorOfTheLogAndTheOthersGetTheMail)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TMailData& m = Input.Settings.Mail;
  m.SMTP = "127.0.0.1";
  m.Port = server.Port();
  m.Enabled = true;
  m.Sender = "box@example.org";
  // The comma inside the quotes belongs to the display name and must not split the list: this is
  // two recipients, not three.
  m.Recipients = "\"Bloggs, Jo <jo@example.org>\",refused@example.org";
  const TBatchOutcome out = Run({"Nightly", "/force"});  // an unknown group: one error to mail
  // One accepted recipient is enough for the mail to count as sent; the refused address becomes a
  // log line.
  EXPECT_TRUE(out.MailSent);
  EXPECT_TRUE(out.Log.contains("  *** Could not deliver mail to refused@example.org!")) << out.Log.join('\n').toStdString();
  EXPECT_EQ(out.ExitCode, BatchErrors);
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Info()["to"].toArray().toVariantList(), QVariantList({"jo@example.org"}));
  EXPECT_EQ(server.Parse("print(msg['To'].addresses[0].display_name)"), "Bloggs, Jo\n");
}

// The stand-in main program of the first group interrupts the starter, as
// the end of the session does.
TEST_F(BatchStartTest, AnInterruptStopsTheGroupsLeftAndNoEndActionFollows)
{
  // Has to come before Run: the batch runs in this process, and an uncaught SIGTERM would end the
  // whole test program.
  CatchInterrupts();
  Input.Settings.Groups[0].ClearTasks();
  Input.Settings.Groups[0].AddTask(Main.Dir.File("interrupt.buj"), true);
  // $PPID is the process that started the script, here the test itself. The short sleep gives the
  // signal time to arrive while the task still runs, and exit 0 keeps the task from failing on its
  // own.
  const QString script = Main.Dir.WriteScript("bin/tarnwick-interrupting", "kill -TERM $PPID\nsleep 0.2\nexit 0\n");
  Input.Context.TnPath = script;
  const TBatchOutcome out = Run({"Daily,Weekly", "/force", "/end:shutdown", "/logmode:1"});
  // The interrupt state belongs to the process, so it is reset before later tests start their own
  // batches.
  ResetInterruptsForTesting();
  EXPECT_EQ(out.ExitCode, BatchCancelled);
  EXPECT_TRUE(out.Log.contains("  *** The backups were interrupted; the groups left did not run"))
      << out.Log.join('\n').toStdString();
  EXPECT_FALSE(out.Log.join('\n').contains("Weekly.buj"));
  EXPECT_TRUE(PowerCalls().isEmpty());
  EXPECT_TRUE(ReadWholeFile(Input.LogName).contains("interrupted"));
  // Nothing is announced that does not follow.
  EXPECT_FALSE(out.Log.join('\n').contains("shut down")) << out.Log.join('\n').toStdString();
  EXPECT_FALSE(ReadWholeFile(Input.LogName).contains("shut down"));
  EXPECT_TRUE(ReadWholeFile(Input.LogName).endsWith("\r\n\r\n"));
}

// The interrupt reaches the starter while its last group runs: the run
// still counts as interrupted, and no end action follows or is announced.
TEST_F(BatchStartTest, AnInterruptDuringTheLastGroupAlsoEndsWithoutEndAction)
{
  CatchInterrupts();
  Input.Context.TnPath = Main.Dir.WriteScript("bin/tarnwick-interrupting", "kill -TERM $PPID\nsleep 0.2\nexit 0\n");
  // The script signals at every start, so with "Daily,Weekly" the interrupt comes from Daily's
  // task already.
  for (const QStringList args : {QStringList{"Weekly", "/end:shutdown"}, QStringList{"Daily,Weekly", "/end:restart"},
                                 QStringList{"Weekly", "/suspend:standby"}}) {
    const TBatchOutcome out = Run(QStringList{"/force", "/logmode:1"} + args);
    const QString log = out.Log.join('\n');
    EXPECT_EQ(out.ExitCode, BatchCancelled) << log.toStdString();
    EXPECT_TRUE(log.contains("  *** The backups were interrupted")) << log.toStdString();
    // The announcements of shutdown, restart and standby all begin with these words, so one check
    // covers the three rows.
    EXPECT_FALSE(log.contains("The system will")) << log.toStdString();
  }
  ResetInterruptsForTesting();
  EXPECT_TRUE(PowerCalls().isEmpty());
  EXPECT_FALSE(ReadWholeFile(Input.LogName).contains("The system will"));
}

// Unattended starts keep a failed end action in their log file, inside the
// run it ended.
TEST_F(BatchStartTest, AFailedEndActionIsWrittenToTheLogFile)
{
  FLogind.FRefuse = true;
  for (const char* action : {"/end:restart", "/suspend:hib"}) {
    // The group itself runs without error, so the exit code comes from the refused end action
    // alone.
    const TBatchOutcome out = Run({"Daily", "/force", "/logmode:1", action});
    EXPECT_EQ(out.ExitCode, BatchErrors);
    ASSERT_EQ(Observer.Errors.size(), 1);
    const QStringList written = QString::fromUtf8(ReadWholeFile(Input.LogName)).split("\r\n");
    // The run: its lines, the failure and its reason, then one blank line.
    ASSERT_GE(written.size(), 4);
    // Splitting "failure CRLF reason CRLF CRLF" gives failure, reason, "" and "", so the failure
    // is fourth from the end.
    EXPECT_TRUE(written[written.size() - 4].startsWith("  *** ")) << written.join('|').toStdString();
    EXPECT_TRUE(written[written.size() - 4].contains(std::strcmp(action, "/end:restart") == 0
                                                         ? "Error on shutting down or logging off!"
                                                         : "Error on suspending system!"))
        << written.join('|').toStdString();
    EXPECT_TRUE(written[written.size() - 3].startsWith("      ")) << written.join('|').toStdString();
    EXPECT_TRUE(written[written.size() - 2].isEmpty());
    // The outcome's log ends with the same two lines, without the blank line that only the file
    // has.
    EXPECT_EQ(out.Log.mid(out.Log.size() - 2), written.mid(written.size() - 4, 2));
    EXPECT_EQ(written.count(QString()), 2);  // the blank line and the text after the last CR LF
    // The log file is appended to and the observer keeps its messages; without both resets the
    // second round would count the first one's entries too.
    QFile::remove(Input.LogName);
    Observer.Errors.clear();
  }
}

// The note about the other programs is plain information: it does not turn the exit code into an
// error.
TEST_F(BatchStartTest, TermSaysTheOtherProgramsWereNotAskedAndKillsNothing)
{
  const TBatchOutcome out = Run({"Daily", "/force", "/term"});
  EXPECT_EQ(out.ExitCode, BatchOk);
  EXPECT_TRUE(out.Log.contains("      The other programs cannot be listed on this desktop: none was asked to close"));
}

}  // namespace
}  // namespace brisken
