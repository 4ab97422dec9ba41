// The new-task wizard driven offscreen as a user would, through its five
// pages, and the task its answers become, run and compared with rsync.
#include "backup/BackupTaskFile.h"
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "editor/NewTaskWizard.h"
#include "foundation/Preferences.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PasswordDialogs.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QApplication>
#include <QTimer>
#include <QTest>
#include "foundation/StringUtils.h"

namespace {

// The directory chooser answered with dir.
void ChooseInDirDialog(const QString& dir)
{
  // The answer is only armed here and runs when the chooser opens, after this function has
  // returned; dir is therefore captured by value. Call it before the click that opens the chooser,
  // because that click blocks until the chooser is closed.
  AnswerModal<TShellDirDialog>([dir](TShellDirDialog& d) {
    d.cbxSelectedDir->setEditText(dir);
    d.btbOK->click();
  });
}

// The next message box answered by its button (Yes/OK: the default), its text kept.
void AnswerBox(QString* text, bool accept = true)
{
  // The pointer is kept until the box opens, so the string behind it must live that long. A null
  // pointer means the text is not wanted.
  AnswerModal<TShowMsgDialog>([text, accept](TShowMsgDialog& d) {
    if (text)
      *text = d.stInfo->text();
    // The rejection goes through QDialog, where reject is public and virtual, so an override in
    // the message dialog would still run.
    if (accept)
      d.accept();
    else
      static_cast<QDialog&>(d).reject();
  });
}

// A small tree with files at three depths, a name with blanks, a binary file of 70000 bytes and an
// empty folder. The folder needs its own mkpath because no file brings it into being; a backup
// that left it out would show up in the rsync comparison.
void MakeSourceTree(const TTempDir& dir)
{
  dir.Write("src/a.txt", "alpha\n");
  dir.Write("src/deep/b.bin", QByteArray(70000, 'b'));
  dir.Write("src/deep/er/c.doc", "gamma");
  dir.Write("src/name with blanks.txt", "delta");
  QDir().mkpath(dir.File("src/empty"));
}

// Each test gets a fresh fixture, so the folder starts out empty and the count of save-name
// requests starts at 0. The services capture this, so a wizard made with them must not outlive the
// test body.
class WizardTest : public TWindowedTest {
protected:
  TWizardServices Services()
  {
    TWizardServices s;
    // Stands in for the file dialog: the chosen name goes back through the reference, and true
    // means that the user did not cancel.
    s.SelectSaveName = [this](QString& name) {
      ++SaveNameAsked;
      name = Dir.File("tasks/new.buj");
      return true;
    };
    // A fixed number that the tests can find again in the answers as AutoNr.
    s.GetFreeAutoTask = [] { return 2; };
    return s;
  }

  TTempDir Dir;
  int SaveNameAsked = 0;
};

}  // namespace

// Answers every message box while it lives, keeping their texts.
class TBoxRecorder {
public:
  // A modal box runs its own event loop, which still serves timers, so boxes are answered even
  // while the click that opened them has not returned. The timer is a member, so the polling ends
  // with the recorder.
  TBoxRecorder()
  {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      // The cast gives null when no modal window is open or when the active one is the wizard
      // itself, so only message boxes are touched.
      if (auto* box = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget())) {
        Texts << box->stInfo->text();
        box->accept();
      }
    });
    FTimer.start(10);
  }
  QStringList Texts;

private:
  QTimer FTimer;
};

TEST_F(WizardTest, TheFolderBoxesOfferWhatExistsAndTickedOnesCount)
{
  const QString home = Dir.File("home");
  for (const char* sub : {"Documents", "Music", "Pictures", ".config"})
    QDir().mkpath(home + "/" + sub);
  // Set before the wizard is built, so that the folders it offers are those of the temporary home
  // and not those of the person running the test.
  TEnvVar homeVar("HOME", home.toUtf8());
  TEnvVar configVar("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
  QDir().mkpath(Dir.File("tasks"));
  TWizardServices services = Services();
  QString offered;
  // The name comes in holding the wizard's suggestion, which is kept before the path to save under
  // replaces it.
  services.SelectSaveName = [&](QString& name) {
    offered = name;
    name = Dir.File("tasks/new.buj");
    return true;
  };
  TWizardDialog wizard(services);
  TWizardAnswers answers;
  answers.TargetDir = Dir.File("backup");
  QStringList shown, ticked, listed;
  // Declared outside the callback so that the recorded texts can still be checked after Execute,
  // but filled only when the message is about to come.
  std::unique_ptr<TBoxRecorder> boxes;
  AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
    // isHidden tells whether the box itself was hidden. isVisible would also be false just because
    // the page holding the box is not the current one.
    for (QCheckBox* box : w.cbFolders) {
      if (!box->isHidden())
        shown << box->text();
      if (box->isChecked())
        ticked << box->text();
    }
    QTest::mouseClick(w.btStartWizard, Qt::LeftButton);
    QTest::mouseClick(w.btNext, Qt::LeftButton);
    ASSERT_EQ(w.CurrentPage(), TWizardDialog::pgDirectories);
    // Gone since the page was made.
    QDir(home + "/Pictures").removeRecursively();
    // The timer has to run before the click, since the click returns only after the message has
    // been answered.
    boxes = std::make_unique<TBoxRecorder>();
    QTest::mouseClick(w.btNext, Qt::LeftButton);
    for (int i = 0; i < w.lbDirs->count(); ++i)
      listed << w.lbDirs->item(i)->text();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgMethod) << "the ticked folders count";
    QTest::mouseClick(w.btNext, Qt::LeftButton);
    QTest::mouseClick(w.btDone, Qt::LeftButton);
  });
  ASSERT_EQ(wizard.Execute(answers), TWizardResult::Done);
  EXPECT_EQ(shown, (QStringList{"Documents", "Application Data", "Music", "Pictures"})) << "folders that exist";
  EXPECT_EQ(ticked, (QStringList{"Documents", "Music", "Pictures"})) << "not the settings folder";
  // Pictures was ticked but its folder is gone, so of three ticked folders two reach the list and
  // the third gives the one message checked below.
  EXPECT_EQ(listed, (QStringList{home + "/Documents", home + "/Music"}));
  // Still null if the callback stopped at its ASSERT, because a failed ASSERT in a lambda leaves
  // only the lambda and the test goes on.
  ASSERT_TRUE(boxes);
  EXPECT_EQ(boxes->Texts, QStringList{"Directory for \"Pictures\" not found!"}) << "one message";
  EXPECT_EQ(offered, "Documents.buj") << "a name is offered";
}

// Goes the whole way: the pages are filled in, the answers are written as a task file, that file
// is read into a fresh run, and the resulting backup is compared with the source.
TEST_F(WizardTest, FiveStepsGiveATaskTheRunAcceptsAndThatBacksUpWhatWasChosen)
{
  MakeSourceTree(Dir);
  QDir().mkpath(Dir.File("tasks"));
  TWizardDialog wizard(Services());
  TWizardAnswers answers;
  answers.TargetDir = Dir.File("backup");
  // Set to 5 only on the last page, so the check after Execute shows that the callback got that
  // far.
  int pagesSeen = 0;
  AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgStart);
    w.btStartWizard->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgDestination);
    EXPECT_EQ(w.edDestination->text(), Dir.File("backup"));
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgDirectories);
    // Armed first, because the click on the add button opens the chooser and waits for it.
    ChooseInDirDialog(Dir.File("src"));
    w.btAddDir->click();
    ASSERT_EQ(w.lbDirs->count(), 1);
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgMethod);
    // This layout puts the source below its own last folder name, so src ends up as backup/src;
    // the rsync paths further down rely on that.
    w.rbFileLayouts[DestModes::ByRootDirectory]->setChecked(true);
    w.rbNoCompress->setChecked(true);
    w.cbVerify->setChecked(true);
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgSchedule);
    // A real click, which also leaves the start mode on daily, as the next check expects.
    w.rbSchedule->click();
    EXPECT_EQ(w.cbAutoMode->currentIndex(), int(TAutoStart::asDailyAt));
    pagesSeen = 5;
    w.btDone->click();
  });
  ASSERT_EQ(wizard.Execute(answers), TWizardResult::Done);
  EXPECT_EQ(pagesSeen, 5);
  EXPECT_EQ(SaveNameAsked, 1);
  EXPECT_EQ(answers.NewTaskName, Dir.File("tasks/new.buj"));
  EXPECT_EQ(answers.TargetMode, DestModes::ByRootDirectory);
  EXPECT_TRUE(answers.Options.Contains(TBackupOption::boVerify));
  EXPECT_FALSE(answers.Options.Contains(TBackupOption::boGzComp));
  EXPECT_EQ(answers.AutoNr, 2);
  EXPECT_EQ(answers.AutoMode, TAutoStart::asDailyAt);
  EXPECT_EQ(answers.AutoDays, 0x7Fu);
  EXPECT_TRUE(answers.Resume);

  TBackupTask made;
  // The result has two parts, the check of the task and the writing of the file, so a failure
  // prints the messages of both.
  const TWizardTaskResult written = WriteWizardTask(answers, made);
  ASSERT_TRUE(written.Ok()) << written.Check.Message.toStdString() << written.File.Error.toStdString();

  // The file as the run reads it, run as the run runs it.
  TTestRun run(Dir);
  TTaskReadOptions read;
  // Emptied first, so that the single entry counted below can only have come from the file.
  run.Task.Entries.Clear();
  ASSERT_TRUE(ReadTaskFile(answers.NewTaskName, run.Task, read, DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(run.Task.Entries.Count(), 1);
  EXPECT_TRUE(run.Task.Verify);
  EXPECT_EQ(run.Run(), TBuResult::brOK) << run.LogText.toStdString();
  EXPECT_EQ(run.ExitCode, 0);

  // Asked for this late so that everything above is tested even where rsync is not installed.
  TN_REQUIRE_TOOL("rsync");
  // Both directions are needed: the first finds what is absent or different in the backup, the
  // second what the backup has too much. The ending "/" makes rsync compare the contents of the
  // folders instead of the folders themselves.
  for (const auto& [from, to] : {std::pair{Dir.File("src/"), Dir.File("backup/src/")},
                                 std::pair{Dir.File("backup/src/"), Dir.File("src/")}}) {
    // A dry run (-n) over the whole tree (-r) that compares by checksum (-c) and prints the name
    // of each item it would transfer. No output means equal contents; times are not compared,
    // since -t is not given.
    const TToolResult r = RunTool("rsync", {"-rcn", "--out-format=%n", from, to});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(Out(r), "") << "rsync " << from.toStdString() << " " << to.toStdString();
  }
}

TEST_F(WizardTest, ASourceInsideTheDestinationIsRefusedOnTheDirectoriesPage)
{
  QDir().mkpath(Dir.File("backup/old"));
  QDir().mkpath(Dir.File("data/sub"));
  QDir().mkpath(Dir.File("databackup"));
  struct TCase {
    const char* Source;
    const char* Dest;
    bool Refused;
  };
  // The third pair shares the leading text "data", but no "/" follows it in "databackup", so
  // neither folder lies in the other. In the second pair the last folder, b, does not exist yet.
  const TCase cases[] = {{"backup/old", "backup", true},   // the source inside the destination
                         {"data", "data/sub/b", true},     // the destination inside the source
                         {"data", "databackup", false}};   // a look-alike name
  TWizardDialog wizard(Services());
  TWizardAnswers answers;
  answers.TargetDir = Dir.File("backup");
  QStringList messages;
  AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
    w.btStartWizard->click();
    w.btNext->click();
    // Each pass starts on the directories page: a refused case never leaves it, and an accepted
    // one is brought back with the Back button.
    for (const TCase& c : cases) {
      // Without this the sources of earlier cases would stay in the list and be checked as well.
      w.lbDirs->clear();
      ChooseInDirDialog(Dir.File(c.Source));
      w.btAddDir->click();
      // The field belongs to the destination page, but it is changed from here; the Next click
      // below judges the text it holds at that moment.
      w.edDestination->setText(Dir.File(c.Dest));
      QString text;
      // Armed only when a message is due. An answer left waiting would catch some later box and
      // write to a string that ended with its pass.
      if (c.Refused)
        AnswerBox(&text);
      w.btNext->click();
      EXPECT_EQ(w.CurrentPage(), c.Refused ? TWizardDialog::pgDirectories : TWizardDialog::pgMethod) << c.Source;
      if (!c.Refused)
        w.btBack->click();
      messages << text;
    }
    w.reject();
  });
  EXPECT_EQ(wizard.Execute(answers), TWizardResult::Cancelled);
  // Three entries show that the loop ran to its end; the empty third one stands for the case
  // without a message.
  ASSERT_EQ(messages.size(), 3);
  EXPECT_EQ(messages[0], "Overlapping of source and destination directories is not allowed!");
  EXPECT_EQ(messages[1], "Overlapping of source and destination directories is not allowed!");
  EXPECT_EQ(messages[2], "");
}

TEST_F(WizardTest, ACancelledPasswordPromptKeepsTheUserOnTheMethodPage)
{
  QDir().mkpath(Dir.File("src"));
  TWizardDialog wizard(Services());
  TWizardAnswers answers;
  answers.TargetDir = Dir.File("backup");
  AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
    w.btStartWizard->click();
    w.btNext->click();
    ChooseInDirDialog(Dir.File("src"));
    w.btAddDir->click();
    w.btNext->click();
    ASSERT_EQ(w.CurrentPage(), TWizardDialog::pgMethod);
    w.cbEncrypt->setChecked(true);
    // Set up inside the wizard's own callback, because the prompt opens on top of the wizard
    // during the Next click.
    AnswerModal<TNewPwdDialog>([](TNewPwdDialog& d) { d.reject(); });
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgMethod);
    // The cancelled prompt must leave no password behind, not even in the answers gathered so far.
    EXPECT_TRUE(w.Answers().EncPwd.isEmpty());
    // Entered the second time: on to the schedule, the password in the answers.
    AnswerModal<TNewPwdDialog>([](TNewPwdDialog& d) {
      d.edtPwd->setText("correct horse battery");
      d.edtRepPwd->setText("correct horse battery");
      d.OKBtn->click();
    });
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgSchedule);
    w.btDone->click();
  });
  ASSERT_EQ(wizard.Execute(answers), TWizardResult::Done);
  EXPECT_TRUE(answers.Options.Contains(TBackupOption::boEncrypt));
  EXPECT_EQ(answers.EncPwd, "correct horse battery");
  TBackupTask task;
  // The one password from the answers shows up in the task as three settings: encryption on, a
  // fixed password, and its text.
  ApplyWizardAnswers(answers, task);
  EXPECT_TRUE(task.Encrypt);
  EXPECT_TRUE(task.FixPwd);
  EXPECT_EQ(task.CryptPwd, "correct horse battery");
}

TEST_F(WizardTest, MethodChecksSwitchToALayoutThatFitsAndConfigureEndsAtOnce)
{
  QDir().mkpath(Dir.File("a/Data"));
  QDir().mkpath(Dir.File("b/Data"));
  TWizardDialog wizard(Services());
  TWizardAnswers answers;
  answers.TargetDir = Dir.File("backup");
  QString text;
  AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
    w.btStartWizard->click();
    w.btNext->click();
    // Both sources end in "Data", so a layout by last folder name would send a/Data and b/Data to
    // the same place, backup/Data.
    for (const char* s : {"a/Data", "b/Data"}) {
      ChooseInDirDialog(Dir.File(s));
      w.btAddDir->click();
    }
    w.btNext->click();
    w.rbFileLayouts[DestModes::ByRootDirectory]->setChecked(true);
    // The text is declared outside the callback because it is checked only after Execute.
    AnswerBox(&text);
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgMethod);
    // Zip archives need a name.
    w.rbZipArchives->setChecked(true);
    w.rbZipLayouts[0]->setChecked(true);
    w.edZipName->clear();
    QString zipText;
    AnswerBox(&zipText);
    w.btNext->click();
    EXPECT_EQ(zipText, "No name specified for zip archive!");
    // The only thing changed since the refusal, so the missing name was what held the page back.
    w.edZipName->setText("Backup-%date%");
    w.btNext->click();
    EXPECT_EQ(w.CurrentPage(), TWizardDialog::pgSchedule);
    w.reject();
  });
  EXPECT_EQ(wizard.Execute(answers), TWizardResult::Cancelled);
  EXPECT_TRUE(text.contains("unique names of the last subdirectory")) << text.toStdString();

  // "Configure task" leaves the answers as they were, but for the cleared name.
  TWizardAnswers other;
  other.TargetDir = "/somewhere";
  // Filled in on purpose, to show that this way out clears the name while the destination stays.
  other.NewTaskName = "stale";
  AnswerModal<TWizardDialog>([](TWizardDialog& w) { w.btConfigure->click(); });
  EXPECT_EQ(wizard.Execute(other), TWizardResult::Configure);
  EXPECT_EQ(other.TargetDir, "/somewhere");
  EXPECT_TRUE(other.NewTaskName.isEmpty());
}

TEST(WizardAnswersTest, OptionsBecomeTheTaskSettings)
{
  TWizardAnswers a;
  a.TargetDir = "/media/backup";
  // The first path contains a blank and must still come back as one entry after the trip through
  // the comma text.
  a.DirList = ListToCommaText({"/home/me/My Documents", "/srv/data"});
  a.TargetMode = DestModes::FullPath;
  a.Options.Include(TBackupOption::boGzComp);
  TTnSettings settings;
  // Two different sizes, so the checks can tell which one was taken: 512 for a local destination,
  // 64 for FTP.
  settings.CopySettings.BufferSize = 512;
  settings.CopySettings.FTPBufferSize = 64;
  TBackupTask task;
  ApplyWizardAnswers(a, task, settings);
  EXPECT_EQ(task.Destination, "/media/backup");
  EXPECT_FALSE(task.BuFtp);
  EXPECT_EQ(task.TaskBufferSize, 512);
  EXPECT_TRUE(task.Compress);
  EXPECT_FALSE(task.ZipCompress);
  EXPECT_FALSE(task.Encrypt);
  EXPECT_FALSE(task.FixPwd);
  ASSERT_EQ(task.Entries.Count(), 2);
  EXPECT_EQ(task.Entries[0].SPath, "/home/me/My Documents");
  EXPECT_EQ(task.Entries[1].SPath, "/srv/data");

  // The same task is filled a second time, so the new answers have to replace what the first call
  // left, such as the local buffer size and the FTP flag. Zip turns on both Compress and
  // ZipCompress, while gzip alone set only the first.
  a.Options.Clear();
  a.Options.Include(TBackupOption::boZipComp);
  a.FtpTarget = true;
  a.FtpSettings.Host = "backup.example";
  ApplyWizardAnswers(a, task, settings);
  EXPECT_TRUE(task.BuFtp);
  EXPECT_EQ(task.FtpPar.Host, "backup.example");
  EXPECT_EQ(task.TaskBufferSize, 64);
  EXPECT_TRUE(task.Compress && task.ZipCompress);
}

// The destination data/backup lies inside the source data, so the check fails with Overlap, and
// the test makes sure that no file appears under the chosen name.
TEST(WizardAnswersTest, ARefusedTaskIsNeverWritten)
{
  TTempDir dir;
  QDir().mkpath(dir.File("data/backup"));
  TWizardAnswers a;
  a.TargetDir = dir.File("data/backup");
  a.DirList = ListToCommaText({dir.File("data")});
  a.NewTaskName = dir.File("refused.buj");
  TBackupTask task;
  const TWizardTaskResult r = WriteWizardTask(a, task);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Check.Error, TNewTaskError::Overlap);
  EXPECT_FALSE(QFile::exists(a.NewTaskName));
}

namespace {

// Builds the task through ApplyWizardAnswers, so the checks see sources and destination in the
// form the wizard gives them.
TBackupTask TaskWith(const QString& dest, const QStringList& sources)
{
  TWizardAnswers a;
  a.TargetDir = dest;
  a.DirList = ListToCommaText(sources);
  a.TargetMode = DestModes::FullPath;
  TBackupTask task;
  ApplyWizardAnswers(a, task);
  return task;
}

// One row of the overlap table; both paths are relative and are put below a new temporary folder
// by the test.
struct TOverlapCase {
  const char* Name;
  const char* Dest;  // below the temporary folder
  const char* Source;
  bool Refused;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. It makes a failure show the name of the case instead of raw bytes.
void PrintTo(const TOverlapCase& c, std::ostream* os)
{
  *os << c.Name;
}

}  // namespace

class NewTaskOverlapTest : public ::testing::TestWithParam<TOverlapCase> {};

// Path prefixes in both directions, ending at a "/": a look-alike name is
// no overlap, a source inside the destination is one.
TEST_P(NewTaskOverlapTest, SourceAndDestinationMayNotLieInsideEachOther)
{
  const TOverlapCase& c = GetParam();
  TTempDir dir;
  // data/new is left out on purpose: one case names a destination below it that does not exist
  // yet.
  for (const char* p : {"data/work", "data/backup/old", "databackup", "other"})
    QDir().mkpath(dir.File(p));
  const TNewTaskCheck check = CheckNewTask(TaskWith(dir.File(c.Dest), {dir.File(c.Source)}));
  EXPECT_EQ(!check.Ok(), c.Refused) << check.Message.toStdString();
  if (c.Refused) {
    EXPECT_EQ(check.Error, TNewTaskError::Overlap);
    EXPECT_EQ(check.Message, "Overlapping of source and destination directories is not allowed!");
  }
}

// With no name generator given, the tests are numbered 0 to 6, which is why the case names may
// contain blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewTaskOverlapTest,
    ::testing::Values(TOverlapCase{"destination inside the source", "data/backup", "data", true},
                      TOverlapCase{"source inside the destination", "data/backup", "data/backup/old", true},
                      TOverlapCase{"the same folder", "data/work", "data/work", true},
                      TOverlapCase{"destination not yet made inside the source", "data/new/b", "data", true},
                      TOverlapCase{"look-alike name beside the source", "databackup", "data", false},
                      TOverlapCase{"look-alike name beside the destination", "data", "databackup", false},
                      TOverlapCase{"siblings", "other", "data/work", false}));

// alias points to data, so alias/sub/backup really lies in data/sub although its text shares no
// prefix with the source. The last folder does not exist, so the link has to be followed in the
// part of the path that does.
TEST(WizardAnswersTest, ALinkCannotHideAnOverlap)
{
  TTempDir dir;
  QDir().mkpath(dir.File("data/sub"));
  ASSERT_TRUE(QFile::link(dir.File("data"), dir.File("alias")));
  EXPECT_EQ(CheckNewTask(TaskWith(dir.File("alias/sub/backup"), {dir.File("data")})).Error, TNewTaskError::Overlap);
}

TEST(WizardAnswersTest, ChecksRunInTheEditorsOrder)
{
  // In each call the rest of the task is chosen so that only the expected error fits: a "?" in the
  // destination, then an empty source list, then a destination made of blanks alone, which counts
  // as none.
  EXPECT_EQ(CheckNewTask(TaskWith("/tmp/a?b", {"/usr"})).Error, TNewTaskError::IllegalDestName);
  EXPECT_EQ(CheckNewTask(TaskWith("/tmp/x", {})).Error, TNewTaskError::NoSources);
  EXPECT_EQ(CheckNewTask(TaskWith("  ", {"/usr"})).Error, TNewTaskError::NoDestination);
  // Sources on two file systems (/ and /proc are mounted apart everywhere) need a layout with drive folders.
  EXPECT_EQ(CheckNewTask(TaskWith("/nonexistent-backup", {"/usr", "/proc/self"})).Error,
            TNewTaskError::MethodSources);
}
