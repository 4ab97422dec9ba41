// Desktop shortcuts of tasks: their options read into the dialog's fields
// and written back once, the desktop entry checked by desktop-file-validate
// and started the way a desktop starts it (gio launch), which must run the
// task with the options chosen.
#include "backup/BackupTaskFile.h"
#include "editor/DesktopIconDlg.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include "foundation/DesktopUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QToolButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

namespace {

struct TOptionCase {
  const char* Name;
  const char* Given;
  const char* Written;  // after the dialog's OK without a change
};

void PrintTo(const TOptionCase& c, std::ostream* os)
{
  *os << c.Name;
}

// Waits until check holds (a started program works on its own).
bool WaitFor(const std::function<bool()>& check, int ms = 20000)
{
  QElapsedTimer t;
  t.start();
  while (!check()) {
    if (t.elapsed() > ms)
      return false;
    QThread::msleep(50);
  }
  return true;
}

}  // namespace

class ShortcutOptionsTest : public ::testing::TestWithParam<TOptionCase> {};

// Every option the dialog shows is read into it: written again, nothing is
// doubled and nothing that was unticked comes back.
TEST_P(ShortcutOptionsTest, OptionsAreReadIntoTheFieldsAndWrittenOnce)
{
  const TOptionCase& c = GetParam();
  EXPECT_EQ(ShortcutOptionText(ParseShortcutOptions(c.Given)), c.Written);
  EXPECT_EQ(ShortcutOptionText(ParseShortcutOptions(c.Written)), c.Written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutOptionsTest,
    ::testing::Values(
        TOptionCase{"defaults", "", " /prompt:delay /hide"},
        TOptionCase{"status and foreign options", "/prompt:silent /parallel /x", " /prompt:silent /parallel /hide /x"},
        TOptionCase{"known options once", "/parallel /noaction /erractions:5 /end:shutdown /parallel",
                    " /prompt:delay /parallel /hide /end:shutdown /erractions:5"},
        TOptionCase{"noaction without parallel", "-noaction -suspend:hibernate -prompt:wait",
                    " /prompt:wait /hide /noaction /suspend:hibernate"},
        TOptionCase{"abbreviations and case", "/PROMPT:Error /par /e:Restart", " /prompt:error /parallel /hide /end:restart"},
        TOptionCase{"a value no option knows is passed on", "/end:soon \"/logdir:/a b/c\"",
                    " /prompt:delay /hide /end:soon \"/logdir:/a b/c\""},
        TOptionCase{"words that are no options are dropped", "task.buj /hide", " /prompt:delay /hide"}));

TEST(TaskShortcutsTest, ProposalsAndTargetWords)
{
  EXPECT_EQ(ProposedShortcutName("/home/me/Tasks/Daily.buj"), "Tn-Bu-Daily");
  EXPECT_EQ(ProposedShortcutDescription("/home/me/Tasks/Daily.buj"), "Backup: Daily");
  EXPECT_EQ(SingleTaskArguments("/t/a b.buj", 3, {"/hide"}), (QStringList{"#3", "/force", "/hide"}));
  EXPECT_EQ(SingleTaskArguments("/t/a b.buj", -1, {}), (QStringList{"/t/a b.buj", "/force"}));
  EXPECT_EQ(DesktopShortcutFile("/home/me/Desktop", "Tn-Bu-a/b"), "/home/me/Desktop/Tn-Bu-a_b.desktop");
}

TEST(TaskShortcutsTest, ParallelProcessingSuppressesNoAction)
{
  TShortcutOptions o;
  o.ActionChangeable = false;
  EXPECT_TRUE(ShortcutOptionWords(o).contains("/noaction"));
  o.Parallel = true;
  EXPECT_FALSE(ShortcutOptionWords(o).contains("/noaction"));
}

TEST(TaskShortcutsTest, LongArgumentListsGoIntoAResponseFile)
{
  TTempDir dir;
  QStringList tasks;
  for (int i = 0; i < 20; ++i)
    tasks << dir.File(QString("a rather long folder name for task files/task number %1.buj").arg(i));
  const QString names = JoinShellLinkArguments(tasks);
  QString error;
  const QStringList args = MultiTaskArguments(names, {"/prompt:delay", "/hide"}, dir.File("Tn-Bu-All"), &error);
  ASSERT_EQ(args.size(), 1) << error.toStdString();
  EXPECT_EQ(args[0], "@" + dir.File("Tn-Bu-All.scopt"));
  const QStringList lines = QString::fromUtf8(dir.Read("Tn-Bu-All.scopt")).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines, tasks + QStringList({"/f", "/prompt:delay", "/hide"}));
  // A short list stays on the command line.
  EXPECT_EQ(MultiTaskArguments(JoinShellLinkArguments(tasks.mid(0, 2)), {"/hide"}, dir.File("x"), &error).size(), 4);
}

class ShortcutLaunchTest : public ::testing::Test {};

// The shortcut of a task whose name holds blanks, quotes, "%", "$" and a
// backslash, with an option passed through to a log folder named alike:
// valid for desktop-file-validate, and started by gio as a desktop starts
// it, the program backs the task up and writes its log where the option says.
TEST_F(ShortcutLaunchTest, TheShortcutPassesValidationAndRunsItsTaskWithItsOptions)
{
  TN_REQUIRE_TOOL("desktop-file-validate");
  TProgramSandbox box;
  const QString weird = QStringLiteral("x \"q\" 100% $HOME \\ 'y'");
  const QString source = box.MakeSource("src " + weird);
  const QString dest = box.Path("dest " + weird);
  QDir().mkpath(box.Path("tasks"));
  const QString task = box.Path("tasks/task " + weird + ".buj");
  TBackupTask model;
  model.Destination = dest;
  model.DestMode = DestModes::ByRootDirectory;
  model.TaskProtMode = 2;
  TExtensionList entry;
  entry.SPath = entry.VPath = source;
  model.Entries.Add(entry);
  ASSERT_TRUE(WriteTaskFile(task, model, TTaskWriteOptions(), DefaultTaskFileEnv()).Ok);
  const QString logDir = box.Path("logs " + weird);
  QDir().mkpath(logDir);

  TShortcutOptions options = ParseShortcutOptions(JoinShortcutWords({"/logdir:" + logDir}));
  options.StatusIndex = 0;  // "Not visible"
  TShortcutTarget target;
  target.LinkFile = DesktopShortcutFile(box.Home() + "/Desktop", ProposedShortcutName(task));
  target.Program = QStringLiteral(TN_TARNWICK);
  target.Arguments = SingleTaskArguments(task, -1, ShortcutOptionWords(options));
  target.WorkDir = box.Path("tasks");
  target.Description = ProposedShortcutDescription(task);
  ASSERT_EQ(WriteTaskShortcut(target), 0);

  const TToolResult valid = RunTool("desktop-file-validate", {target.LinkFile});
  EXPECT_EQ(valid.ExitCode, 0) << valid.Out.toStdString() << valid.Err.toStdString();
  EXPECT_EQ(Out(valid), "") << "warnings: " << valid.Out.toStdString();

  TN_REQUIRE_TOOL("gio");
  QProcess gio;
  QProcessEnvironment env = box.Environment();
  gio.setProcessEnvironment(env);
  // As on a desktop, the program's output goes nowhere that closes under it.
  gio.setStandardOutputFile(QProcess::nullDevice());
  gio.setStandardErrorFile(QProcess::nullDevice());
  gio.start("gio", {"launch", target.LinkFile});
  ASSERT_TRUE(gio.waitForFinished(20000));
  EXPECT_EQ(gio.exitCode(), 0);
  const QString copied = dest + "/src " + weird + "/file.txt";
  const bool backedUp = WaitFor([&] {
    return QFile::exists(copied) && !QDir(logDir).entryList({"*.log"}, QDir::Files).isEmpty();
  });
  EXPECT_TRUE(backedUp) << "no backup at " << copied.toStdString() << "\n"
                        << ReadWholeFile(target.LinkFile).toStdString() << "\nlogs: "
                        << QDir(logDir).entryList(QDir::Files).join(", ").toStdString();
  if (backedUp) {
    QFile f(copied);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "data\n");
  }
}

// Two tasks in folders with long names: their arguments pass 1024
// characters, so the shortcut names a response file, which the program
// reads back into the same tasks and options.
TEST_F(ShortcutLaunchTest, AResponseFileOfLongTaskNamesRunsEveryTask)
{
  TProgramSandbox box;
  QStringList tasks;
  QStringList dests;
  for (int i = 0; i < 2; ++i) {
    const QString folder = box.Path(QString("tasks/%1%2/%3/%4").arg(i).arg(QString(200, u'd'), QString(200, u'e'),
                                                                        QString(200, u'f')));
    QDir().mkpath(folder);
    const QString source = box.MakeSource(QString("src%1").arg(i));
    TBackupTask model;
    model.Destination = box.Path(QString("dest%1").arg(i));
    model.DestMode = DestModes::OneDirectory;
    TExtensionList entry;
    entry.SPath = entry.VPath = source;
    model.Entries.Add(entry);
    tasks << folder + "/task.buj";
    dests << model.Destination;
    ASSERT_TRUE(WriteTaskFile(tasks.last(), model, TTaskWriteOptions(), DefaultTaskFileEnv()).Ok);
  }
  QString error;
  const QStringList args = MultiTaskArguments(JoinShellLinkArguments(tasks), {"/prompt:quiet", "/hide"},
                                              box.Path("Tn-Bu-Both"), &error);
  ASSERT_EQ(args.size(), 1) << error.toStdString();
  ASSERT_TRUE(args[0].startsWith("@")) << args[0].toStdString();
  const TProgramRun run = box.Run(args);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  for (const QString& dest : dests)
    EXPECT_TRUE(QFile::exists(dest + "/file.txt")) << dest.toStdString();
}

class ShortcutDialogTest : public TWindowedTest {};

TEST_F(ShortcutDialogTest, TheDialogShowsTheGivenOptionsAndReturnsTheChosenOnes)
{
  TDesktopIconDialog dialog;
  QString name = "Tn-Bu-Daily", description = "Backup: Daily", options = " /prompt:silent /parallel /noaction /x";
  int runAs = 0, autoTask = -1;
  AnswerModal<TDesktopIconDialog>([](TDesktopIconDialog& d) {
    EXPECT_TRUE(d.FStatusGroup->button(4)->isChecked());
    EXPECT_FALSE(d.cbAction->isChecked());
    EXPECT_FALSE(d.bbErrorAction->isEnabled());
    d.rbActions[int(TShortcutAction::Standby)]->click();
    EXPECT_TRUE(d.bbErrorAction->isEnabled());
    d.rbActions[int(TShortcutAction::None)]->click();
    EXPECT_FALSE(d.bbErrorAction->isEnabled());
    d.rbActions[int(TShortcutAction::Shutdown)]->click();
    d.cbAction->setChecked(true);
    d.cbRunAs->setChecked(true);
    d.edShortcut->setText("Tn-Bu-Nightly");
    d.OKBtn->click();
  });
  ASSERT_TRUE(dialog.Execute("Create Desktop shortcut to start backups", "\"/t/Daily.buj\"", "", name, description,
                             options, runAs, autoTask));
  EXPECT_EQ(name, "Tn-Bu-Nightly");
  // One task: parallel processing is not offered, and its word goes.
  EXPECT_EQ(options, " /prompt:silent /hide /end:shutdown /x");
  EXPECT_EQ(runAs, 1);
  EXPECT_EQ(autoTask, -1);
}

TEST_F(ShortcutDialogTest, ASlotChosenMakesTheArgumentsStartWithItsNumber)
{
  TTempDir home;
  TEnvVar homeVar("HOME", home.Path().toUtf8());
  TEnvVar configVar("XDG_CONFIG_HOME", home.File(".config").toUtf8());
  AnswerModal<TDesktopIconDialog>([](TDesktopIconDialog& d) {
    EXPECT_TRUE(d.btAutoTask->isVisible());
    d.cbAutoTaskCloseUp(2);  // the first slot entry after the header and "All by request"
    EXPECT_EQ(d.edTasks->text(), "Automatic backup 3: Daily");
    d.OKBtn->click();
  });
  ASSERT_TRUE(CreateShortcut(home.File("Daily.buj"), "\"3: Daily\",\"5: Weekly\"", "/usr/bin/tarnwick"));
  QString target, args, work, desc;
  ASSERT_TRUE(ReadShellLink(home.File("Desktop/Tn-Bu-Daily.desktop"), target, args, work, desc));
  EXPECT_EQ(target, "/usr/bin/tarnwick");
  EXPECT_TRUE(args.startsWith("#3 /force")) << args.toStdString();
  EXPECT_EQ(desc, "Automatic backup 3: Daily");
}
