// The verify dialog driven by clicks and keys as a user drives it: a task
// made there and saved is run by `tarnwick /verify`; the layouts with what
// they offer, the location choosers, FTP, loading and closing, the
// questions before a changed task goes, Start in the progress window and
// the schedule button.
#include "RestoreDialogFixture.h"

#include "backup/RunEnumsFwd.h"
#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "restore/VerifyTaskFile.h"
#include "restore/forms/VerifyDlg.h"
#include "services/ftp/forms/FtpDialog.h"
#include "tests/main/ProgramSandbox.h"
#include "ui/ShellDirDialog.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Drives a TVerifyDialog with clicks and typed text and checks what it shows, saves and runs. The
// fixture replaces the dialog's file choosers with lambdas that note the title in Chosen and
// answer from SaveName, LoadName or ZipName, so a test sets these before the click that asks. Runs
// go through the progress window hook taken from the base fixture's dialog, where OnWindow can
// look on. Helpers such as AnswerBox are armed before the click or close() that opens a box,
// because that call returns only when the box is gone. Two parameterized suites reuse the fixture
// for missing input and layouts.
class VerifyDialogTest : public RestoreDialogTest {
protected:
  void SetUp() override
  {
    RestoreDialogTest::SetUp();
    // Verifications log too; a new task takes its log mode from here.
    TnSettings.LogSettings.LogMode |= 8;
    // Built after the log mode is set, because a new task copies its mode from the settings;
    // setting the bit later would come too late for it.
    Verify = std::make_unique<TVerifyDialog>();
    Verify->Init(IniName);
    Verify->ChooseTaskFile = [this](const QString& title, const QString&, bool save) {
      Chosen << title;
      return save ? SaveName : LoadName;
    };
    // ZipName stays empty unless a test sets it, and an empty answer counts as a cancelled
    // chooser.
    Verify->ChooseZipFile = [this](const QString& title, const QString&, const QString&) {
      Chosen << title;
      return ZipName;
    };
    // Shares the hook of the base fixture's own dialog, so that Runs, OnWindow and DefLogName work
    // for verifications as well.
    Verify->RunInProgressWindow = Dialog->RunInProgressWindow;
  }
  void TearDown() override
  {
    // The dialog goes first: its hooks capture this fixture and use what the base class tears down
    // next.
    Verify.reset();
    RestoreDialogTest::TearDown();
  }

  void ShowNewVerify(const QString& buTask = QString())
  {
    // An empty buTask gives a blank task; the events are processed so that visibility and geometry
    // are settled before the first click.
    Verify->PrepareNewTask(buTask);
    Verify->show();
    QApplication::processEvents();
  }

  // The task of the backup made by MakeBackup, compared with its source.
  void EnterBackupAndSource()
  {
    // The compare folder is typed only after rbtSelect is marked, since that choice is the one
    // that takes a folder of its own instead of the origin.
    TypeInto(Verify->cbSource, Dir.File("backup"));
    ClickMark(Verify->rbtSelect);
    TypeInto(Verify->cbDest, Dir.File("src"));
  }

  std::unique_ptr<TVerifyDialog> Verify;
  QString ZipName;
};

// Takes one task from the dialog to the program: saved by Save As, run by `tarnwick /verify` on an
// intact backup, then run again on a damaged one. The same task file serves both runs, so the
// differing results come from the changed copy alone.
TEST_F(VerifyDialogTest, ATaskSavedInTheDialogIsVerifiedFromTheCommandLine)
{
  MakeBackup(3, 2, 4);
  ShowNewVerify();
  EnterBackupAndSource();
  EXPECT_TRUE(Verify->SaveBtn->isEnabled());
  SaveName = Dir.File("tasks/from-dialog.vfj");
  QTest::mouseClick(Verify->SaveAsBtn, Qt::LeftButton);
  // Save follows the unsaved changes: it was enabled by the typed folders and goes grey once the
  // file holds them.
  EXPECT_FALSE(Verify->SaveBtn->isEnabled()) << "saved: nothing left to save";
  EXPECT_TRUE(Verify->windowTitle().endsWith("[from-dialog]")) << Verify->windowTitle().toStdString();
  QTest::mouseClick(Verify->bbtBack, Qt::LeftButton);
  // The dialog must close without a question here, as no answer is armed and the task has just
  // been saved.
  ASSERT_FALSE(Verify->isVisible());

  TProgramSandbox box;
  const TProgramRun run = box.Run({"/verify", SaveName});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(box.DefaultLog()));
  EXPECT_TRUE(log.contains("Verify task: from-dialog.vfj")) << log.toStdString();
  EXPECT_TRUE(log.contains("37 files verified")) << log.toStdString();
  // The console's first line names what is verified.
  const QString first = QString::fromUtf8(run.Err).section(u'\n', 0, 0);
  // The console names the location being verified, the backup, and not the folder it is compared
  // with.
  EXPECT_EQ(first, "Verify task: from-dialog.vfj => " + Dir.File("backup")) << run.Err.toStdString();

  // One byte changed in one copy: named, and the run ends with the
  // verification's own result text.
  QFile copy(Dir.File("backup/d1/s2/f3.txt"));
  ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
  // ReadWrite opens without truncating, so the third byte is overwritten in place and the file
  // keeps its size. Only a comparison of contents can find this difference.
  copy.seek(2);
  copy.write("X");
  // Closing flushes the byte to disk before the program reads the file in its own process.
  copy.close();
  const TProgramRun damaged = box.Run({"/verify", SaveName});
  EXPECT_EQ(damaged.ExitCode, 4) << damaged.Err.toStdString();
  EXPECT_TRUE(damaged.Err.contains("Errors during verification!")) << damaged.Err.toStdString();
  // A verification that fails must not borrow the wording of a failed backup.
  EXPECT_FALSE(damaged.Err.contains("Errors during backup")) << damaged.Err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(box.DefaultLog())).contains("f3.txt"));
}

TEST_F(VerifyDialogTest, StartVerifiesTheShownTaskAndANewStartedTaskIsOfferedForSaving)
{
  MakeBackup();
  ShowNewVerify();
  EnterBackupAndSource();
  bool statusShown = false;
  // The window is looked at many times during a run, so the flag is sticky: one sight of the
  // status view is enough.
  OnWindow = [&](TProgressWindow& window) { statusShown = statusShown || window.InStatusView(); };
  ClickStart(Verify->bbtStart);
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(statusShown) << "the run ends in its status view";
  const QString log = QString::fromUtf8(ReadWholeFile(DefLogName));
  EXPECT_TRUE(log.contains("Status: OK (9 files verified")) << log.toStdString();
  // Starting a run, and not just saving, puts the compare folder at the top of its list.
  EXPECT_EQ(Verify->cbDest->itemText(0), Dir.File("src")) << "first in its history";
  QString question;
  // Start did not save the new task, so closing asks for it; the answer has to be waiting before
  // close() is called.
  AnswerBox("No", &question);
  Verify->close();
  EXPECT_EQ(question, "Save verify task?");
  EXPECT_FALSE(Verify->isVisible());
}

TEST_F(VerifyDialogTest, TheProgressWindowNamesWhatIsComparedWithWhat)
{
  // Files big enough that the window is seen while they are compared.
  for (int i = 0; i < 4; ++i)
    Dir.Write(QStringLiteral("src/big%1.bin").arg(i), QByteArray(64 << 20, char('a' + i)));
  // No backup folder exists yet, so cp makes the copy under that name; into an existing folder it
  // would put backup/src instead. The four files of 64 MiB give 256 MiB to compare.
  ASSERT_EQ(RunTool("cp", {"-a", Dir.File("src"), Dir.File("backup")}).ExitCode, 0);
  ShowNewVerify();
  EnterBackupAndSource();
  QStringList compares, titles;
  OnWindow = [&](TProgressWindow& window) {
    // Samples count only while files are being compared; before the run is active and in the
    // status view the labels may say something else.
    if (!window.IsActive() || window.InStatusView())
      return;
    const auto* dest = window.findChild<QLabel*>("DestLabel");
    // The tooltip is preferred where there is one, so the check sees its text even if the label
    // itself shows something different.
    const QString compare = window.findChild<QLabel*>("laDesc")->text() + u' ' +
                            (dest->toolTip().isEmpty() ? dest->text() : dest->toolTip());
    // Each distinct text is kept once, however often the window is sampled.
    if (!compares.contains(compare))
      compares << compare;
    if (!titles.contains(window.windowTitle()))
      titles << window.windowTitle();
  };
  ClickStart(Verify->bbtStart);
  // The callback refers to this test's local lists, so it is dropped as soon as the run is over.
  OnWindow = {};
  EXPECT_TRUE(compares.contains("Compare: " + Dir.File("backup") + " with " + Dir.File("src")))
      << compares.join(" | ").toStdString();
  // The titles are collected by the same samples as the compare lines, so once the expectation
  // above holds there is at least one title to check here.
  for (const QString& title : titles)
    EXPECT_FALSE(title.endsWith("=> " + Dir.File("src"))) << "the reference alone: " << title.toStdString();
  AnswerBox("No");
  Verify->close();
}

// Places a small main window in the top left corner and the dialog in the bottom right one, so
// that the position of the box shows which of the two it was centred on.
TEST_F(VerifyDialogTest, AMessageBoxOpensOnTheDialogThatAsksNotOnTheMainWindow)
{
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget mainWindow;
  mainWindow.resize(200, 150);
  mainWindow.move(screen.topLeft());
  mainWindow.show();
  SetMainForm(&mainWindow);
  ShowNewVerify();
  // The smallest size keeps the two windows far apart, which the distance check below depends on.
  Verify->resize(Verify->minimumSizeHint());
  Verify->move(screen.right() - Verify->frameGeometry().width(), screen.bottom() - Verify->frameGeometry().height());
  Verify->activateWindow();
  QRect box;
  AnswerModal<TShowMsgDialog>([&](TShowMsgDialog& b) {
    // The geometry is taken while the box is open, since it is gone after the click. If no box
    // opens, the default QRect stays invalid and the check after the run stops the test.
    box = b.frameGeometry();
    b.btClose->click();
  });
  // Nothing has been entered, so Start answers with the box about the missing directory.
  ClickStart(Verify->bbtStart);
  // Reset before the first ASSERT, which may leave the function: mainWindow is a local and the
  // global pointer must not outlive it.
  SetMainForm(nullptr);
  ASSERT_TRUE(box.isValid());
  const QPoint dialogCentre = Verify->frameGeometry().center();
  EXPECT_TRUE(Verify->frameGeometry().contains(box.center()))
      << "box at " << box.x() << "," << box.y() << ", dialog at " << Verify->x() << "," << Verify->y();
  // A box that merely overlaps the dialog is not enough; it also has to be nearer to the dialog's
  // centre than to the main window's.
  EXPECT_LT((box.center() - dialogCentre).manhattanLength(), (box.center() - mainWindow.frameGeometry().center()).manhattanLength());
  EXPECT_TRUE(screen.contains(box));
  AnswerBox("No");
  Verify->close();
}

// Each row: what Start is given, and the box that says what is missing.
struct TMissingCase {
  const char* Name;
  const char* Source;  // below the test folder; empty: none
  const char* Dest;    // empty: none
  const char* Error;   // %S the source, %D the compare folder
};

class VerifyDialogMissing : public VerifyDialogTest, public ::testing::WithParamInterface<TMissingCase> {};

// Each row leaves one thing wrong, a location or compare folder that is either not given or not on
// disk, and expects the one message for it.
TEST_P(VerifyDialogMissing, StartSaysWhatIsMissingAndRunsNothingAfterwards)
{
  const TMissingCase c = GetParam();
  MakeBackup();
  ShowNewVerify();
  // An empty string means the field is not touched, so the dialog sees it as a new task leaves it.
  if (*c.Source)
    TypeInto(Verify->cbSource, Dir.File(c.Source));
  ClickMark(Verify->rbtSelect);
  if (*c.Dest)
    TypeInto(Verify->cbDest, Dir.File(c.Dest));
  int actions = 0;
  // PerformAction is replaced by a counter; a start that was refused must not reach the action
  // that follows a run.
  Verify->PerformAction = [&](TBuResult) { ++actions; };
  QString error;
  CatchMessage(error);
  ClickStart(Verify->bbtStart);
  // For locationGone, %S becomes the full path of no-backup, in quotes as the dialog prints it.
  // Messages without a placeholder pass through unchanged.
  EXPECT_EQ(error, QString::fromUtf8(c.Error)
                       .replace(QStringLiteral("%S"), Dir.File(c.Source))
                       .replace(QStringLiteral("%D"), Dir.File(c.Dest)));
  EXPECT_EQ(actions, 0);
  AnswerBox("No");
  Verify->close();
}

// MakeBackup creates src and backup for every row, so no-backup and no-src are the names that lead
// nowhere.
INSTANTIATE_TEST_SUITE_P(
    Each, VerifyDialogMissing,
    ::testing::Values(TMissingCase{"noLocation", "", "src", "Please specify the directory to be verified!"},
                      TMissingCase{"noCompareFolder", "backup", "", "Please specify the directory used for verification!"},
                      TMissingCase{"locationGone", "no-backup", "src", "Could not find directory: \"%S\""},
                      TMissingCase{"compareFolderGone", "backup", "no-src", "Could not find directory: \"%D\""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each row: the layout clicked, then what the dialog offers.
struct TLayoutCase {
  const char* Name;
  int Layout;  // 0 separate files, 1 archives per folder, 2 one archive
  bool Origin;
};

class VerifyDialogLayouts : public VerifyDialogTest, public ::testing::WithParamInterface<TLayoutCase> {};

// The location already names an archive before the layout is clicked, which keeps both archive
// layouts from opening a chooser. Clicking a layout then shows, hides or enables the options that
// go with it.
TEST_P(VerifyDialogLayouts, OfferOnlyWhatTheLayoutCanVerify)
{
  const TLayoutCase c = GetParam();
  MakeBackup();
  // Two bytes are enough, because the archive is only named here and no verification is started.
  Dir.Write("backup/x.zip", "PK");
  ShowNewVerify();
  TypeInto(Verify->cbSource, Dir.File("backup/x.zip"));
  // The order has to match the numbers in TLayoutCase::Layout, which index this array.
  QRadioButton* layouts[] = {Verify->rbSingle, Verify->rbFolderZip, Verify->rbZip};
  ClickMark(layouts[c.Layout]);
  const bool separate = c.Layout == 0;
  EXPECT_EQ(Verify->UnpackCB->isVisible(), separate);
  EXPECT_EQ(Verify->cbDecrypt->isVisible(), separate);
  EXPECT_EQ(Verify->gbBakFiles->isVisible(), separate);
  EXPECT_EQ(Verify->rbFtp->isEnabled(), separate);
  EXPECT_EQ(Verify->rbtOrigin->isVisible(), c.Origin);
  // Archive layouts are compared with a chosen folder. With one archive the origin choice is
  // hidden as well, while archives per folder still show it.
  if (!separate)
    EXPECT_TRUE(Verify->rbtSelect->isChecked());
  // Separate files name a folder: an archive name is cut to its folder.
  EXPECT_EQ(Verify->cbSource->currentText(), separate ? Dir.File("backup/") : Dir.File("backup/x.zip"));
  EXPECT_TRUE(Chosen.isEmpty()) << "an archive is named: no chooser";
  EXPECT_TRUE(Verify->SaveBtn->isEnabled());
  AnswerBox("No");
  Verify->close();
}

INSTANTIATE_TEST_SUITE_P(Each, VerifyDialogLayouts,
                         ::testing::Values(TLayoutCase{"separate", 0, true}, TLayoutCase{"perFolder", 1, true},
                                           TLayoutCase{"oneArchive", 2, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The location names a folder, which does not fit the archive layout, so the dialog asks twice:
// for the root folder in a real TShellDirDialog, then for the archive through ChooseZipFile. The
// first is accepted, the second returns an empty name.
TEST_F(VerifyDialogTest, ArchivesPerFolderOnAFolderAskForTheRootFirstAndCancelEmptiesTheLocation)
{
  MakeBackup();
  ShowNewVerify();
  TypeInto(Verify->cbSource, Dir.File("backup"));
  QString rootTitle;
  AnswerModal<TShellDirDialog>([&](TShellDirDialog& d) {
    rootTitle = d.windowTitle();
    d.accept();
  });
  ClickMark(Verify->rbFolderZip);
  EXPECT_TRUE(rootTitle.contains("Select directory for verification")) << rootTitle.toStdString();
  // Only ChooseZipFile writes to Chosen, so the single entry means the archive was asked for once,
  // after the folder.
  EXPECT_EQ(Chosen, QStringList{"Select zip archive in root folder for verification"});
  EXPECT_EQ(Verify->cbSource->currentText(), QString()) << "the zip chooser was cancelled";

  // A chosen archive comes into the location.
  ZipName = Dir.File("backup/d0.zip");
  Chosen.clear();
  // The location is empty now, and the one-archive layout asks for the archive alone; no folder
  // dialog is answered here.
  ClickMark(Verify->rbZip);
  EXPECT_EQ(Chosen, QStringList{"Select zip archive for verification"});
  EXPECT_EQ(Verify->cbSource->currentText(), ZipName);
  AnswerBox("No");
  Verify->close();
}

// Saves first so that Save is disabled, which makes any change caused by the location switches
// visible at the end.
TEST_F(VerifyDialogTest, FtpNeedsItsDialogHidesTheSecurityCopiesAndChangesNothingToSave)
{
  ShowNewVerify();
  SaveName = Dir.File("tasks/plain.vfj");
  QTest::mouseClick(Verify->SaveAsBtn, Qt::LeftButton);
  ASSERT_FALSE(Verify->SaveBtn->isEnabled());
  // Cancelling the FTP dialog has to put the choice back to local and leave the page and the
  // security copies as they were.
  AnswerModal<TFtpDialog>([](TFtpDialog& d) { d.reject(); });
  ClickMark(Verify->rbFtp);
  EXPECT_TRUE(Verify->rbLocal->isChecked());
  EXPECT_EQ(Verify->pcSource->currentWidget(), Verify->tsDir);
  EXPECT_TRUE(Verify->gbBakFiles->isVisible());

  // Accepted, the same click switches the page to FTP and disables both archive layouts, in line
  // with OfferOnlyWhatTheLayoutCanVerify, where the archive layouts disable FTP.
  AnswerModal<TFtpDialog>([](TFtpDialog& d) { d.accept(); });
  ClickMark(Verify->rbFtp);
  EXPECT_TRUE(Verify->rbFtp->isChecked());
  EXPECT_EQ(Verify->pcSource->currentWidget(), Verify->tsFtp);
  EXPECT_FALSE(Verify->gbBakFiles->isVisible());
  EXPECT_FALSE(Verify->rbFolderZip->isEnabled());
  EXPECT_FALSE(Verify->rbZip->isEnabled());
  ClickMark(Verify->rbLocal);
  EXPECT_TRUE(Verify->gbBakFiles->isVisible());
  EXPECT_TRUE(Verify->rbZip->isEnabled());
  EXPECT_FALSE(Verify->SaveBtn->isEnabled()) << "switching the kind of location is no change";
  // No answer is armed: a question here would keep the dialog open.
  Verify->close();
  EXPECT_FALSE(Verify->isVisible());
}

// Prepares two task files that differ in the compare folder, then loads both over settings that
// were typed but never saved. Closing must bring back what stood before the first load, not what
// the first task showed when the second replaced it.
TEST_F(VerifyDialogTest, ClosingAfterLoadingTwoTasksBringsBackTheSettingsShownBefore)
{
  MakeBackup();
  ShowNewVerify();
  EnterBackupAndSource();
  SaveName = Dir.File("tasks/first.vfj");
  QTest::mouseClick(Verify->SaveAsBtn, Qt::LeftButton);
  TypeInto(Verify->cbDest, Dir.File("second"));
  SaveName = Dir.File("tasks/second.vfj");
  QTest::mouseClick(Verify->SaveAsBtn, Qt::LeftButton);
  Verify->close();

  Verify->show();
  TypeInto(Verify->cbDest, Dir.File("typed"));
  ClickMark(Verify->UnpackCB);
  // Read after the click, so this is the changed state that has to return.
  const bool unpack = Verify->UnpackCB->isChecked();
  // Answers the question about the typed changes on the first load. The second load needs no
  // answer, since the first task is unchanged by then.
  AnswerBox("No");
  LoadName = Dir.File("tasks/first.vfj");
  QTest::mouseClick(Verify->LoadBtn, Qt::LeftButton);
  EXPECT_EQ(Verify->cbDest->currentText(), Dir.File("src"));
  LoadName = Dir.File("tasks/second.vfj");
  QTest::mouseClick(Verify->LoadBtn, Qt::LeftButton);
  EXPECT_EQ(Verify->cbDest->currentText(), Dir.File("second"));
  Verify->close();

  Verify->show();
  EXPECT_EQ(Verify->cbDest->currentText(), Dir.File("typed")) << "the settings shown before the first load";
  EXPECT_EQ(Verify->UnpackCB->isChecked(), unpack);
  Verify->close();
  // And they are what the settings file keeps.
  Verify->SaveToIni();
  // Read into a fresh task straight from the settings file, so the check does not rely on what the
  // dialog still holds. value(0) gives an empty string for an empty history, which fails the
  // comparison without reading out of range.
  TVerifyTask stored(TnSettings);
  LoadVerifySettings(stored, IniName, QString(), DefaultTaskFileEnv());
  EXPECT_EQ(stored.DestHistory.value(0), Dir.File("typed")) << stored.DestHistory.join(' ').toStdString();
}

TEST_F(VerifyDialogTest, TheScheduleButtonSavesTheTaskFirst)
{
  ShowNewVerify();
  EXPECT_FALSE(Verify->btnSchedTask->isEnabled()) << "no scheduler: no button";
  QStringList scheduled;
  // A stand-alone recorder takes the place of the wizard. The exact two-entry list expected below
  // also proves that it was called once.
  Verify->ScheduleTask = [&](const QString& folder, const QString& file) { scheduled << folder << file; };
  Verify->btnSchedTask->setEnabled(true);
  TypeInto(Verify->cbSource, Dir.File("backup"));
  SaveName = Dir.File("tasks/planned.vfj");
  AnswerBox("Yes");
  QTest::mouseClick(Verify->btnSchedTask, Qt::LeftButton);
  EXPECT_EQ(scheduled, (QStringList{TaskFolder, SaveName}));
  EXPECT_TRUE(QFileInfo::exists(SaveName));
  Verify->close();
}

// The task editor's way in: the places of a backup as its task names them.
TEST_F(VerifyDialogTest, ABackupFolderWithItsSourceComesInAsANewTask)
{
  // The backup path holds %date%, which names no real folder, so the location is cut back to
  // backup/, the last folder before it.
  MakeBackup();
  Verify->PrepareDirTask(Dir.File("tasks/b.buj"), Dir.File("backup/%date%/x"), QString(), Dir.File("src"), "Drv",
                         2, true);
  Verify->show();
  EXPECT_EQ(Verify->cbSource->currentText(), Dir.File("backup/")) << "cut before the placeholder";
  EXPECT_TRUE(Verify->rbtSelect->isChecked());
  EXPECT_EQ(Verify->cbDest->currentText(), Dir.File("src"));
  EXPECT_TRUE(Verify->UnpackCB->isChecked());
  // The identifier handed in as Drv is kept with a question mark added.
  EXPECT_EQ(Verify->Task().DriveIdent, "Drv?");
  EXPECT_EQ(Verify->Task().EditStatus, TEditStatus::esNew);
  Verify->close();
}

// The total bar of a verification moves with the files compared.
TEST_F(VerifyDialogTest, TheTotalBarMovesWhileFilesAreCompared)
{
  // 48 files of 4 MiB, 192 MiB in all, give the bar many steps to be sampled at. Names are padded
  // to two digits, f00 to f47.
  for (int i = 0; i < 48; ++i)
    Dir.Write(QStringLiteral("src/f%1.bin").arg(i, 2, 10, QChar(u'0')), QByteArray(4 << 20, char('a' + i % 26)));
  ASSERT_EQ(RunTool("cp", {"-a", Dir.File("src"), Dir.File("backup")}).ExitCode, 0);
  ShowNewVerify();
  EnterBackupAndSource();
  TTotalSamples totals;
  // Each look at the window adds a sample; ExpectMoving judges them after the run.
  OnWindow = [&](TProgressWindow& window) { totals.Take(window); };
  ClickStart(Verify->bbtStart);
  OnWindow = {};
  EXPECT_EQ(Runs, 1);
  totals.ExpectMoving();
  const QString log = QString::fromUtf8(ReadWholeFile(DefLogName));
  EXPECT_TRUE(log.contains("Status: OK (48 files verified")) << log.toStdString();
  AnswerBox("No");
  Verify->close();
}

}  // namespace
