// The restore dialog and the progress window of its run drawn offscreen in
// the light and the dark style, at their default and their minimum size,
// every text whole, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "RestoreDialogFixture.h"

#include "foundation/ProgramState.h"
#include "restore/forms/ConfirmFilesDlg.h"
#include "restore/forms/VerifyDlg.h"
#include "ui/StyleUtils.h"

#include <QPushButton>

namespace {

TEST_F(RestoreDialogTest, LookInLightAndDarkStyleAtDefaultAndMinimumSize)
{
  // One backup serves all passes: 2 folders, each with one sub-folder, at 2 files per level make 8
  // files, and top.txt is the ninth.
  MakeBackup();
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    MakeDialog();
    ShowNew();
    TypeInto(Dialog->cbSource, Dir.File("backup"));
    ClickMark(Dialog->rbtSelect);
    // Each language and style restores into a folder of its own, so no pass meets the files that
    // an earlier one restored.
    TypeInto(Dialog->cbDest, Dir.File("restored-" + run.Lang + (dark ? "-dark" : "-light")));
    CheckStyledWindow(*Dialog, "restore-dialog", dark);
    ClickMark(Dialog->rbOlder);
    QTest::mouseClick(Dialog->gbBakFiles, Qt::LeftButton, {}, QPoint(10, 8));
    // Lets the layout settle after the clicks, so that the minimum size is taken from the dialog
    // as it now stands.
    QApplication::processEvents();
    const QSize size = Dialog->size();
    Dialog->resize(Dialog->minimumSizeHint());
    CheckStyledWindow(*Dialog, "restore-dialog-minimum", dark);
    Dialog->resize(size);
    // Files of today: all of them, not the older ones.
    ClickMark(Dialog->rbAll);

    int shots = 0;
    // The fixture's timer calls this every 20 ms and closes the status view right after it
    // returns, so both pictures have to be taken within this one call.
    OnWindow = [&](TProgressWindow& window) {
      if (!window.InStatusView() || shots > 0)
        return;
      window.UpdateView();
      CheckStyledWindow(window, "restore-progress-status", dark);
      const QSize normal = window.size();
      window.resize(window.minimumSizeHint());
      CheckStyledWindow(window, "restore-progress-status-minimum", dark);
      window.resize(normal);
      ++shots;
    };
    // The confirmation window opens during the run that Start begins, so its answer must be ready
    // before the click. The 3000 tries, against AnswerBox's default of 300, leave the run time to
    // get there.
    AnswerModal<TConfirmFiles>(
        [&](TConfirmFiles& w) {
          CheckStyledWindow(w, "restore-dialog-confirm", dark);
          w.resize(w.minimumSizeHint());
          CheckStyledWindow(w, "restore-dialog-confirm-minimum", dark);
          QTest::mouseClick(w.OKBtn, Qt::LeftButton);
        },
        3000);
    ClickStart(Dialog->bbtStart);
    EXPECT_EQ(shots, 1);
    // The handler refers to locals of this pass, so it is cleared before they go out of scope.
    // ClickStart has already waited for the run to end.
    OnWindow = {};
    // Closing the filled-in dialog asks a question, and the answer has to be set up before close
    // is called.
    AnswerBox("No");
    Dialog->close();
  }
  SelectDarkMode(false);
}

// The verify dialog and its run's final status in both styles and sizes.
TEST_F(RestoreDialogTest, VerifyDialogLooksWholeInLightAndDarkStyleAtDefaultAndMinimumSize)
{
  MakeBackup();
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TVerifyDialog verify;
    verify.Init(IniName);
    // Sharing the fixture's runner keeps its count of active runs and its OnWindow hook working
    // for this dialog too; ClickStart relies on that count to wait.
    verify.RunInProgressWindow = Dialog->RunInProgressWindow;
    verify.PrepareNewTask(QString());
    verify.show();
    TypeInto(verify.cbSource, Dir.File("backup"));
    ClickMark(verify.rbtSelect);
    // The backup is compared with the tree it was copied from.
    TypeInto(verify.cbDest, Dir.File("src"));
    ClickMark(verify.rbOlder);
    CheckStyledWindow(verify, "verify-dialog", dark);
    const QSize size = verify.size();
    verify.resize(verify.minimumSizeHint());
    CheckStyledWindow(verify, "verify-dialog-minimum", dark);
    verify.resize(size);
    // The older-files choice was there for the pictures; the run itself is to take all files.
    ClickMark(verify.rbAll);

    int shots = 0;
    OnWindow = [&](TProgressWindow& window) {
      if (!window.InStatusView() || shots > 0)
        return;
      window.UpdateView();
      CheckStyledWindow(window, "verify-progress-status", dark);
      ++shots;
    };
    ClickStart(verify.bbtStart);
    EXPECT_EQ(shots, 1);
    OnWindow = {};
    AnswerBox("No");
    verify.close();
  }
  SelectDarkMode(false);
}

TEST_F(RestoreDialogTest, NoTextNamesAnotherSystemsFeature)
{
  ShowNew();
  EXPECT_EQ(ForeignSystemTexts(*Dialog), QStringList());
  // Nothing was entered, so unlike in the tests above no answer is prepared for a question on
  // closing.
  Dialog->close();
}

}  // namespace
