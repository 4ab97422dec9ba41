// The restore dialog driven by clicks and keys as a user drives it: the
// layouts and sources with what they offer, saving and loading task files,
// the questions before a changed task goes, and Start with the confirmation
// and progress windows, checked against the source tree with rsync.
#include "RestoreDialogFixture.h"

#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "restore/RestoreTaskFile.h"
#include "restore/forms/ConfirmFilesDlg.h"
#include "services/ftp/forms/FtpDialog.h"
#include "ui/RadioGroup.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// Follows one task from clicks to file and back: the dialog's fields are set through its controls,
// saved with Save As, and the file is then parsed without the dialog. A control that is not wired
// to the task shows up as a wrong value in the file.
TEST_F(RestoreDialogTest, ATaskMadeByClicksIsSavedAsShownAndReadsBack)
{
  MakeBackup();
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  ClickMark(Dialog->OverwriteRG->Button(0));
  ClickMark(Dialog->cbEmptyDirs);
  ClickMark(Dialog->rbOlder);
  EXPECT_EQ(Dialog->pcDate->currentWidget(), Dialog->tsPeriod);
  EXPECT_TRUE(Dialog->SaveBtn->isEnabled());
  // The path has to be set before the click, because the click runs the whole save; the same path
  // is read back below.
  SaveName = Dir.File("tasks/mine.rsj");
  QTest::mouseClick(Dialog->SaveAsBtn, Qt::LeftButton);
  EXPECT_FALSE(Dialog->SaveBtn->isEnabled()) << "saved: nothing left to save";
  EXPECT_TRUE(Dialog->windowTitle().endsWith("[mine]")) << Dialog->windowTitle().toStdString();

  // A separate task object receives the file, so the values checked come from the disk and not
  // from the dialog's memory.
  TRestoreTask read(TnSettings);
  ASSERT_TRUE(ReadRestoreTask(SaveName, read, DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(read.Source, Dir.File("backup"));
  EXPECT_EQ(read.Dest, Dir.File("restored"));
  EXPECT_FALSE(read.Origin);
  EXPECT_EQ(read.Overwrite, OverwriteModes::All);
  EXPECT_TRUE(read.EmptyDirs);
  EXPECT_EQ(read.AgeMode, 3) << "older than a count of days";
  // No answer is prepared for a question here: the task was saved and not touched since, so the
  // close has nothing to ask.
  Dialog->close();
}

// Each row: the layout clicked, then what the dialog offers.
struct TLayoutCase {
  const char* Name;
  // Also the index into the array of radio buttons in the test, so the two orders must stay the
  // same.
  int Layout;  // 0 separate files, 1 archives per folder, 2 one archive
  bool Unpack, Sync, Origin;
};

class RestoreDialogLayouts : public RestoreDialogTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(RestoreDialogLayouts, OfferOnlyWhatTheLayoutCanRestore)
{
  const TLayoutCase c = GetParam();
  MakeBackup();
  ShowNew();
  // The source is typed before the layout is clicked, because an archive layout looks at the text
  // already there: a name ending in .zip is accepted, a bare folder opens the chooser.
  TypeInto(Dialog->cbSource, Dir.File("backup/x.zip"));
  QRadioButton* layouts[] = {Dialog->rbSingle, Dialog->rbFolderZip, Dialog->rbZip};
  ClickMark(layouts[c.Layout]);
  EXPECT_EQ(Dialog->GzUnPackCB->isVisible(), c.Unpack);
  EXPECT_EQ(Dialog->cbSync->isVisible(), c.Sync);
  EXPECT_EQ(Dialog->rbtOrigin->isVisible(), c.Origin);
  // These three hold for separate files alone, so they are derived from the layout and need no
  // column in the rows.
  EXPECT_EQ(Dialog->rbFtp->isEnabled(), c.Layout == 0);
  EXPECT_EQ(Dialog->cbDecrypt->isVisible(), c.Layout == 0);
  EXPECT_EQ(Dialog->gbBakFiles->isVisible(), c.Layout == 0);
  // The layout of separate files names a folder: an archive name is cut to its folder.
  EXPECT_EQ(Dialog->cbSource->currentText(), c.Layout == 0 ? Dir.File("backup/") : Dir.File("backup/x.zip"));
  EXPECT_TRUE(Chosen.isEmpty()) << "an archive is named: no chooser";
  // The answer must be prepared before close(), which asks about the unsaved task and does not
  // return until the question is answered.
  AnswerBox("No");
  Dialog->close();
}

// The last argument turns the row's name into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Each, RestoreDialogLayouts,
                         ::testing::Values(TLayoutCase{"separate", 0, true, true, true},
                                           TLayoutCase{"perFolder", 1, false, false, true},
                                           TLayoutCase{"oneArchive", 2, false, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The counterpart of the rows above: the source is a folder, which an archive layout cannot use.
// The chooser opens once, its title is recorded in Chosen, and cancelling it leaves no source
// rather than the unusable folder.
TEST_F(RestoreDialogTest, AnArchiveLayoutOnAFolderOpensTheChooserAndCancelEmptiesTheSource)
{
  MakeBackup();
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbFolderZip);
  EXPECT_EQ(Chosen, QStringList{"Select zip archive in root folder for restore"});
  EXPECT_EQ(Dialog->cbSource->currentText(), QString());
  EXPECT_TRUE(Dialog->rbtSelect->isChecked());
  AnswerBox("No");
  Dialog->close();
}

// Goes through the FTP choice twice, first cancelled and then accepted, and back to local. The
// cancelled pass must leave no trace, and the way back must undo what the accepted pass hid or
// disabled.
TEST_F(RestoreDialogTest, FtpHidesTheLocalOptionsAndACancelledFtpDialogKeepsTheLocalSource)
{
  ShowNew();
  // Prepared before the click on rbFtp, since that click opens the FTP dialog and waits for it.
  AnswerModal<TFtpDialog>([](TFtpDialog& d) { d.reject(); });
  ClickMark(Dialog->rbFtp);
  EXPECT_TRUE(Dialog->rbLocal->isChecked());
  EXPECT_EQ(Dialog->pcSource->currentWidget(), Dialog->tsDir);
  EXPECT_TRUE(Dialog->cbSync->isVisible());

  AnswerModal<TFtpDialog>([](TFtpDialog& d) { d.accept(); });
  ClickMark(Dialog->rbFtp);
  EXPECT_TRUE(Dialog->rbFtp->isChecked());
  EXPECT_EQ(Dialog->pcSource->currentWidget(), Dialog->tsFtp);
  // The list's type is spelled out because the widgets are of different classes and a plain braced
  // list would not find their common base. The object name in the message tells which of them
  // failed.
  for (QWidget* w : std::initializer_list<QWidget*>{Dialog->cbSync, Dialog->gbBakFiles, Dialog->cbDecrypt})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_FALSE(Dialog->rbFolderZip->isEnabled());
  EXPECT_FALSE(Dialog->rbZip->isEnabled());
  EXPECT_TRUE(Dialog->cbResetChanged->isChecked());

  ClickMark(Dialog->rbLocal);
  for (QWidget* w : std::initializer_list<QWidget*>{Dialog->cbSync, Dialog->gbBakFiles, Dialog->cbDecrypt})
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_TRUE(Dialog->rbZip->isEnabled());
  AnswerBox("No");
  Dialog->close();
}

TEST_F(RestoreDialogTest, AgeChoicesShowTheirFieldsAndTheUnitKeepsOlderOrNewer)
{
  ShowNew();
  ClickMark(Dialog->rbAll);
  EXPECT_FALSE(Dialog->pcDate->isVisible());
  ClickMark(Dialog->rbSince);
  EXPECT_EQ(Dialog->pcDate->currentWidget(), Dialog->tsDate);
  ClickMark(Dialog->rbNewer);
  EXPECT_EQ(Dialog->pcDate->currentWidget(), Dialog->tsPeriod);
  Dialog->cbTimeUnits->setFocus();
  QTest::keyClick(Dialog->cbTimeUnits, Qt::Key_Down);
  // One step down in the unit list turns days into weeks and must change only the unit: the mode
  // stays on the "newer" side chosen above and does not fall to an "older" one.
  EXPECT_EQ(Dialog->Task().AgeMode, 6) << "not older than a count of weeks";
  EXPECT_EQ(Dialog->reCount->toolTip(), "Enter number of weeks");
  AnswerBox("No");
  Dialog->close();
}

TEST_F(RestoreDialogTest, SecurityCopySummariesFollowTheGroupsBox)
{
  ShowNew();
  EXPECT_EQ(Dialog->laBakSec->text(), "Disabled");
  EXPECT_FALSE(Dialog->btnBakCopies->isEnabled());
  // The box in the group's caption.
  QTest::mouseClick(Dialog->gbBakFiles, Qt::LeftButton, {}, QPoint(10, 8));
  // Stops the test if the click missed: a checkable group box toggles only from its caption, and
  // the checks below mean nothing while the box is off.
  ASSERT_TRUE(Dialog->gbBakFiles->isChecked());
  EXPECT_TRUE(Dialog->btnBakCopies->isEnabled());
  // Only the fixed words are compared, so the test does not depend on the prefix and suffix that
  // are set.
  EXPECT_TRUE(Dialog->laBakSec->text().startsWith("Directories with prefix \"")) << Dialog->laBakSec->text().toStdString();
  EXPECT_TRUE(Dialog->laBakSec->text().contains("Files with suffix \""));
  AnswerBox("No");
  Dialog->close();
}

// Two sets of values are in play: "mine" in the saved file, and "other" typed after reopening.
// Loading shows the first; closing and showing again must bring back the second, so a loaded task
// does not replace the user's own settings.
TEST_F(RestoreDialogTest, ClosingAfterLoadingBringsBackTheSettingsShownBefore)
{
  MakeBackup();
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  TypeInto(Dialog->cbDest, Dir.File("mine"));
  SaveName = Dir.File("tasks/first.rsj");
  QTest::mouseClick(Dialog->SaveAsBtn, Qt::LeftButton);
  Dialog->close();
  // The next opening starts from what was shown, the saved task aside.
  Dialog->show();
  ClickMark(Dialog->OverwriteRG->Button(2));
  TypeInto(Dialog->cbDest, Dir.File("other"));
  // The edits just made are unsaved, so the click on Load asks about them first; "No" lets the
  // load go on.
  AnswerBox("No");
  LoadName = SaveName;
  QTest::mouseClick(Dialog->LoadBtn, Qt::LeftButton);
  EXPECT_EQ(Dialog->cbDest->currentText(), Dir.File("mine"));
  // No click chose this mode: it is what the new task had when it was saved. The None expected
  // further down comes from the click on button 2.
  EXPECT_EQ(Dialog->OverwriteRG->ItemIndex(), OverwriteModes::WhenOlder);
  Dialog->close();
  Dialog->show();
  EXPECT_EQ(Dialog->cbDest->currentText(), Dir.File("other")) << "the settings shown before the load";
  EXPECT_EQ(Dialog->OverwriteRG->ItemIndex(), OverwriteModes::None);
  Dialog->close();
}

// The settings to bring back must be taken at the first load only. If the second load took them
// again, the next opening would show "first" instead of "typed".
TEST_F(RestoreDialogTest, ClosingAfterLoadingTwoTasksBringsBackTheSettingsShownBeforeTheFirst)
{
  MakeBackup();
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  TypeInto(Dialog->cbDest, Dir.File("first"));
  SaveName = Dir.File("tasks/first.rsj");
  QTest::mouseClick(Dialog->SaveAsBtn, Qt::LeftButton);
  TypeInto(Dialog->cbDest, Dir.File("second"));
  SaveName = Dir.File("tasks/second.rsj");
  QTest::mouseClick(Dialog->SaveAsBtn, Qt::LeftButton);
  Dialog->close();
  Dialog->show();
  TypeInto(Dialog->cbDest, Dir.File("typed"));
  // One answer serves both loads: only the typed settings are unsaved, and the first loaded task
  // is unchanged when the second replaces it.
  AnswerBox("No");
  LoadName = Dir.File("tasks/first.rsj");
  QTest::mouseClick(Dialog->LoadBtn, Qt::LeftButton);
  LoadName = Dir.File("tasks/second.rsj");
  QTest::mouseClick(Dialog->LoadBtn, Qt::LeftButton);
  EXPECT_EQ(Dialog->cbDest->currentText(), Dir.File("second"));
  Dialog->close();
  Dialog->show();
  EXPECT_EQ(Dialog->cbDest->currentText(), Dir.File("typed")) << "not the first task loaded";
  Dialog->close();
}

// A Start refused for want of a source begins no run, yet the new task still counts as worth
// saving. Closing is then tried twice: Cancel keeps the window, Yes saves and lets it go.
TEST_F(RestoreDialogTest, AStartedNewTaskIsOfferedForSavingAndCancelKeepsTheWindow)
{
  ShowNew();
  QString error;
  CatchMessage(error);
  ClickStart(Dialog->bbtStart);
  EXPECT_EQ(error, "Please select the location from which to restore files!");
  EXPECT_EQ(Runs, 0);
  QString question;
  AnswerBox("Cancel", &question);
  Dialog->close();
  EXPECT_EQ(question, "Save restore task?");
  EXPECT_TRUE(Dialog->isVisible());
  // The new task has no file yet, so answering Yes needs a path to save to; it is set before the
  // close.
  SaveName = Dir.File("tasks/started.rsj");
  AnswerBox("Yes");
  Dialog->close();
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_TRUE(QFileInfo::exists(SaveName));
}

TEST_F(RestoreDialogTest, AFailedSaveSaysWhyAndKeepsTheTaskChanged)
{
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  // A plain file stands where the save needs a folder, so the save fails on its path whatever
  // rights the test runs with.
  Dir.Write("tasks/file", "x");
  SaveName = Dir.File("tasks/file/under-a-file.rsj");
  QString error;
  CatchMessage(error);
  QTest::mouseClick(Dialog->SaveAsBtn, Qt::LeftButton);
  EXPECT_TRUE(error.startsWith("Error saving task")) << error.toStdString();
  EXPECT_TRUE(Dialog->SaveBtn->isEnabled());
  // The failed save must not mark the task as saved, or the close would drop the edits without a
  // question.
  EXPECT_EQ(Dialog->Task().EditStatus, TEditStatus::esChanged);
  AnswerBox("No");
  Dialog->close();
}

TEST_F(RestoreDialogTest, TheScheduleButtonNeedsTheSchedulerAndSavesTheTaskFirst)
{
  ShowNew();
  EXPECT_FALSE(Dialog->btnSchedTask->isEnabled());
  QStringList scheduled;
  // Takes the place of the real scheduling and records its arguments, so the test sees that the
  // call came and with which folder and file.
  Dialog->ScheduleTask = [&](const QString& folder, const QString& file) { scheduled << folder << file; };
  // Enabled by hand, as the dialog leaves the button disabled here.
  Dialog->btnSchedTask->setEnabled(true);
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  SaveName = Dir.File("tasks/planned.rsj");
  AnswerBox("Yes");
  QTest::mouseClick(Dialog->btnSchedTask, Qt::LeftButton);
  EXPECT_EQ(scheduled, (QStringList{TaskFolder, SaveName}));
  EXPECT_TRUE(QFileInfo::exists(SaveName));
  // Scheduling has already saved the task, so this close needs no answer.
  Dialog->close();
}

// Start: the confirmation window of a few thousand files, where a search
// finds a file, and a file and a folder are deselected by clicks; what was
// confirmed is restored, and only that.
TEST_F(RestoreDialogTest, StartRestoresWhatTheConfirmationWindowConfirmed)
{
  // Each of the 20 top folders holds 30 files of its own and 30 in each of 4 subfolders: 20 * (1 +
  // 4) * 30 = 3,000, and one file more.
  MakeBackup(20, 4, 30);  // 3,001 files
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  bool confirmed = false;
  AnswerModal<TConfirmFiles>(
      [&](TConfirmFiles& w) {
        w.edSearch->setText("f29.txt");
        QTest::mouseClick(w.btSearch, Qt::LeftButton);
        // A failed ASSERT leaves only this lambda, not the test. The flag set near its end is what
        // tells the test that all the clicks were made.
        ASSERT_TRUE(w.lvFiles->currentItem());
        EXPECT_EQ(w.lvFiles->currentItem()->text(0), "f29.txt");
        // The found file's box, then a whole folder's.
        const auto clickCheck = [](QTreeWidget* tree, QTreeWidgetItem* item) {
          // An item scrolled out of view has no usable rectangle, so the tree is scrolled before
          // the rectangle is asked for.
          tree->scrollToItem(item);
          const QRect rect = tree->visualItemRect(item);
          // The click goes to the viewport, whose coordinates the rectangle uses; 10 pixels from
          // the left edge falls on the check box rather than the text.
          QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
        };
        clickCheck(w.lvFiles, w.lvFiles->currentItem());
        // The space in the prefix ends the folder's name, so only d7 itself matches and not a
        // longer name that begins the same way.
        QTreeWidgetItem* d7 = nullptr;
        for (QTreeWidgetItemIterator it(w.tvFiles); *it; ++it)
          if ((*it)->text(0).startsWith("d7 "))
            d7 = *it;
        ASSERT_NE(d7, nullptr);
        clickCheck(w.tvFiles, d7);
        EXPECT_EQ(d7->checkState(0), Qt::Unchecked);
        confirmed = true;
        QTest::mouseClick(w.OKBtn, Qt::LeftButton);
      },
      3000);
  ClickStart(Dialog->bbtStart);
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(Runs, 1);
  // rsync would bring over exactly what was deselected.
  const QStringList missing = RsyncDifferences(Dir.File("src"), Dir.File("restored"));
  // Folders that are missing are listed too; the filter keeps the files, so the counts are of
  // files alone.
  QStringList files = missing.filter(".txt");
  // The single file found by the search, and the whole of d7 with its 4 subfolders: 1 + 150 = 151.
  EXPECT_EQ(files.size(), 1 + 5 * 30) << missing.join(' ').toStdString();
  EXPECT_EQ(files.filter(QRegularExpression("^d7/")).size(), 5 * 30);
  // The search stops at the first match, so of the many files named f29.txt it is the one in d0
  // that was deselected.
  EXPECT_EQ(files.filter(QRegularExpression("^d0/f29.txt$")).size(), 1);
  EXPECT_EQ(Dialog->cbDest->itemText(0), Dir.File("restored")) << "first in its history";
  EXPECT_EQ(Dialog->Task().EditStatus, TEditStatus::esChanged) << "a started new task is offered for saving";
  AnswerBox("No");
  Dialog->close();
}

// Start returns while the run goes on; until its end a second Start, a
// click on Load and the dialog's close are refused, and what the fields
// say meanwhile does not reach the run, which works on the task as it was
// at Start.
TEST_F(RestoreDialogTest, WhileARunLastsStartIsRefusedAndTheRunKeepsItsTask)
{
  MakeBackup();
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
  // A plain click instead of ClickStart, so the test has control again while the run is still
  // going; WaitForRuns below waits for its end.
  QTest::mouseClick(Dialog->bbtStart, Qt::LeftButton);
  ASSERT_EQ(Runs, 1);
  EXPECT_TRUE(Dialog->RunActive()) << "Start returned before the run's end";
  bool seen = false;
  // The status view holds the run until it is closed, whatever the machine's speed.
  OnWindow = [&](TProgressWindow& window) {
    // The hook is called again and again; the flag lets the checks run once, on the first call
    // that finds the status view.
    if (seen || !window.InStatusView())
      return;
    seen = true;
    EXPECT_TRUE(Dialog->RunActive());
    EXPECT_FALSE(Dialog->bbtStart->isEnabled());
    EXPECT_FALSE(Dialog->LoadBtn->isEnabled());
    QTest::mouseClick(Dialog->bbtStart, Qt::LeftButton);
    QTest::keyClick(Dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(Dialog->isVisible()) << "the dialog stays while its run lasts";
    // Changes the field while the run lasts. The checks after the run show that the files went to
    // "restored" and that "elsewhere" was never made.
    TypeInto(Dialog->cbDest, Dir.File("elsewhere"));
  };
  WaitForRuns();
  // The hook holds references to local variables, so it is cleared before they go out of scope.
  OnWindow = {};
  ASSERT_TRUE(seen);
  EXPECT_EQ(Runs, 1) << "the second Start began no run";
  EXPECT_FALSE(Dialog->RunActive());
  EXPECT_TRUE(Dialog->bbtStart->isEnabled());
  EXPECT_TRUE(Dialog->LoadBtn->isEnabled());
  EXPECT_EQ(RsyncDifferences(Dir.File("src"), Dir.File("restored")), QStringList());
  EXPECT_FALSE(QFileInfo::exists(Dir.File("elsewhere")));
  AnswerBox("No");
  Dialog->close();
}

TEST_F(RestoreDialogTest, AMissingBackupAtStartSaysWhichDirectory)
{
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("no-backup"));
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  QString error;
  CatchMessage(error);
  ClickStart(Dialog->bbtStart);
  EXPECT_EQ(error, "Could not find directory: \"" + Dir.File("no-backup") + "\"");
  // The source is checked before anything is written, so a refused Start leaves no empty
  // destination behind.
  EXPECT_FALSE(QFileInfo::exists(Dir.File("restored")));
  AnswerBox("No");
  Dialog->close();
}

// The dialog's run goes on a thread of its own while its progress window
// shows it: Cancel, clicked while files are restored, reaches the run,
// which ends as cancelled, and no file is left half written.
TEST_F(RestoreDialogTest, CancelInTheProgressWindowStopsTheRunningRestore)
{
  // 64 files of 4 MiB, 256 MiB in all, give the copying enough length for a click to land in the
  // middle of it. The names run from f00.bin to f63.bin.
  constexpr int Files = 64;
  for (int i = 0; i < Files; ++i)
    Dir.Write(QStringLiteral("backup/f%1.bin").arg(i, 2, 10, QChar(u'0')), QByteArray(4 << 20, char('a' + i % 26)));
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  bool clicked = false, stopped = false;
  QString question, headline;
  OnWindow = [&](TProgressWindow& window) {
    auto* prompt = window.findChild<QLabel*>("NoticeLabel");
    // A notice ending in .bin names a file of the backup, so the click comes while files are being
    // copied and not before or after.
    if (!clicked && window.IsActive() && !window.InStatusView() && prompt->text().endsWith(".bin")) {
      // Set before the click, because the question it opens waits for an answer, and a call of
      // this hook meanwhile must not click again.
      clicked = true;
      AnswerBox("Yes", &question);
      QTest::mouseClick(window.findChild<QPushButton*>("Button"), Qt::LeftButton);
      stopped = window.Stopped();
    }
    // The first headline is kept; later calls find it filled and leave it.
    if (window.InStatusView() && headline.isEmpty())
      headline = window.findChild<QLabel*>("StatusLabel1")->text();
  };
  AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
  ClickStart(Dialog->bbtStart);
  OnWindow = {};
  EXPECT_TRUE(clicked);
  EXPECT_EQ(question, "Do you really want to cancel the action?");
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(headline.startsWith("Canceled by user")) << headline.toStdString();
  // How far the copies got before the click depends on the machine; what
  // is there is whole.
  const QFileInfoList restored = QDir(Dir.File("restored")).entryInfoList(QDir::Files | QDir::Hidden);
  // Only an upper bound: the number copied before the click differs from run to run.
  EXPECT_LE(restored.size(), Files);
  for (const QFileInfo& fi : restored) {
    // Hidden files are listed as well, so a leftover under another name would fail here.
    EXPECT_TRUE(fi.fileName().endsWith(".bin")) << fi.fileName().toStdString();
    EXPECT_EQ(fi.size(), 4 << 20) << fi.fileName().toStdString();
  }
  AnswerBox("No");
  Dialog->close();
}

// The total bar of a restore moves with the files restored, and the share
// that the title and the tray tip show with it.
TEST_F(RestoreDialogTest, TheTotalBarMovesWhileFilesAreRestored)
{
  constexpr int Files = 48;
  for (int i = 0; i < Files; ++i)
    Dir.Write(QStringLiteral("backup/f%1.bin").arg(i, 2, 10, QChar(u'0')), QByteArray(4 << 20, char('a' + i % 26)));
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  // Samples are collected on each call of the hook and judged only after the run, when the whole
  // movement is known.
  TTotalSamples totals;
  OnWindow = [&](TProgressWindow& window) { totals.Take(window); };
  AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
  ClickStart(Dialog->bbtStart);
  OnWindow = {};
  totals.ExpectMoving();
  EXPECT_TRUE(RsyncDifferences(Dir.File("backup"), Dir.File("restored")).isEmpty());
  AnswerBox("No");
  Dialog->close();
}

}  // namespace

// A truncated archive: the box and the log name the archive with the error
// and say why, each once; no line of the box ends at the error's colon.
TEST_F(RestoreDialogTest, ATruncatedArchiveIsNamedWithItsErrorOnce)
{
  MakeBackup();
  const QString zip = Dir.File("backup/whole.zip");
  // Writes a whole archive of about 400,000 random bytes, which do not compress, then keeps its
  // first half. A zip's central directory and end record stand at the end, so the cut loses them
  // while the start still looks like a zip.
  ASSERT_EQ(RunTool("python3", {"-c",
                                "import sys, zipfile, os\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                "    for i in range(20): z.writestr('d/f%d.bin' % i, os.urandom(20000))\n"
                                "b = open(sys.argv[1], 'rb').read()\n"
                                "open(sys.argv[1], 'wb').write(b[:len(b) // 2])\n",
                                zip})
                .ExitCode,
            0);
  ShowNew();
  TypeInto(Dialog->cbSource, zip);
  ClickMark(Dialog->rbZip);
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored"));
  QStringList boxes;
  // Closes each message box that comes up and keeps its text, so a second box would be counted
  // instead of blocking the test.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&boxes] {
    if (auto* b = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget()); b && b->isVisible()) {
      boxes << b->stInfo->text();
      b->btClose->click();
    }
  });
  // The timer also fires inside a box's own event loop, which is how a box is closed while the
  // click on Start is still waiting for it.
  answer.start(20);
  ClickStart(Dialog->bbtStart);
  // Stopped before the close at the end, whose question is left to AnswerBox.
  answer.stop();
  // Must hold before the first box is indexed below.
  ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
  const QStringList lines = boxes[0].split(QRegularExpression("\r?\n"));
  EXPECT_EQ(lines.value(0), "Error - Illegal zip signature: " + zip) << boxes[0].toStdString();
  EXPECT_EQ(lines.size(), 2) << boxes[0].toStdString();
  for (const QString& line : lines)
    EXPECT_FALSE(line.trimmed().endsWith(u':')) << line.toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(DefLogName));
  EXPECT_EQ(log.count("Illegal zip signature"), 1) << log.toStdString();
  // The log joins the error and its reason in one line, where the box puts them on two.
  EXPECT_TRUE(log.contains("Illegal zip signature: " + zip + " - There is no end of central directory record"))
      << log.toStdString();
  AnswerBox("No");
  Dialog->close();
}
