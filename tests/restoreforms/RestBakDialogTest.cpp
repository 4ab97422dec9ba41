// The security-copy dialog driven as a user drives it: placeholder buttons,
// the Ignore and Include choices, the import from a backup task through
// the file dialog, OK and Cancel; and how it looks, light and dark.
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/ProgramState.h"
#include "restore/forms/RestBakDlg.h"

#include "tests/backup/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RadioGroup.h"
#include "ui/StyleUtils.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A radio button takes a click on its circle and caption, not beside them.
void ClickRadio(QRadioButton* button)
{
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

class RestBakDialogTest : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    TnSettings = TestSettings();
    Bak.DirPrefix = "~bak";
    Bak.FileSuffix = "bak";
    // Bak starts with folders selected and Sync with nothing. In the radio groups, index 1 stands
    // for a kind that is in the selection and index 0 for one that is not.
    Bak.Selection = {TSecSelection::ssDirs};
    Sync.DirPrefix = "_sync";
    Sync.FileSuffix = "sync";
  }

  // Opens the dialog as the restore, verify or cleanup dialog does; answer
  // acts in it and closes it.
  bool Edit(TAction action, std::function<void(TRestBakDialog&)> answer, const QString& buTask = {})
  {
    // The answer is set up first, because EditSecSettings blocks until the dialog closes. It
    // returns true for OK and false for Cancel, and Bak and Sync are handed over for it to change.
    AnswerModal<TRestBakDialog>(std::move(answer));
    return EditSecSettings(action, "Security copies", Bak, Sync, buTask);
  }

  TTempDir Dir;
  TSecSettings Bak;
  TSecSettings Sync;
};

TEST_F(RestBakDialogTest, PlaceholderButtonsAppendAndOkTakesTheFields)
{
  EXPECT_TRUE(Edit(TAction::taRestore, [](TRestBakDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Security copies");
    EXPECT_EQ(d.laHint->text(), "Specify the same settings used for the backup to be restored.");
    EXPECT_EQ(d.rgBakDir->ItemIndex(), 1);
    EXPECT_EQ(d.rgBakFile->ItemIndex(), 0);
    // Starting from an empty field, the three clicks build "%fdate%", "%fdate%%fdate%" and then
    // "%fdate%%fdate%-#". The same placeholder may be inserted twice.
    d.edtBakSuffix->clear();
    QTest::mouseClick(d.btnFileDate, Qt::LeftButton);
    QTest::mouseClick(d.btnFileDate, Qt::LeftButton);
    QTest::mouseClick(d.btnBuHist, Qt::LeftButton);
    // After an insertion the focus is back in the field with the cursor at its end, so the user
    // can type on at once.
    EXPECT_EQ(d.focusWidget(), d.edtBakSuffix);
    EXPECT_EQ(d.edtBakSuffix->cursorPosition(), d.edtBakSuffix->text().size());
    // This field is not cleared, so the placeholders go behind the existing "sync" and give
    // "sync%bdate%%btime%".
    QTest::mouseClick(d.btnSyncBuDate, Qt::LeftButton);
    QTest::mouseClick(d.btnSyncBuTime, Qt::LeftButton);
    // Button 0 takes folders out of Bak's selection, which leaves it empty; button 1 of the other
    // group puts files into Sync's.
    ClickRadio(d.rgBakDir->Button(0));
    ClickRadio(d.rgSyncFile->Button(1));
    d.edtBakPrefix->setText("~old");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  }));
  EXPECT_EQ(Bak.FileSuffix, "%fdate%%fdate%-#");
  EXPECT_EQ(Bak.DirPrefix, "~old");
  EXPECT_TRUE(Bak.Selection.IsEmpty());
  EXPECT_EQ(Sync.FileSuffix, "sync%bdate%%btime%");
  EXPECT_EQ(Sync.Selection, TSecSelections({TSecSelection::ssFiles}));
}

TEST_F(RestBakDialogTest, CancelChangesNothing)
{
  // A copy, since Bak itself is what the dialog could change.
  const TSecSettings before = Bak;
  EXPECT_FALSE(Edit(TAction::taCleanup, [](TRestBakDialog& d) {
    EXPECT_EQ(d.laHint->text(), "Specify the same settings used for the backup to be cleaned up.");
    d.edtBakPrefix->setText("changed");
    ClickRadio(d.rgBakFile->Button(1));
    // Escape counts as Cancel: both the typed prefix and the radio choice are dropped.
    QTest::keyClick(&d, Qt::Key_Escape);
  }));
  EXPECT_EQ(Bak.DirPrefix, before.DirPrefix);
  EXPECT_EQ(Bak.Selection, before.Selection);
}

TEST_F(RestBakDialogTest, VerificationHidesTheChoicesAndKeepsTheSelection)
{
  EXPECT_TRUE(Edit(TAction::taVerify, [](TRestBakDialog& d) {
    // With the groups hidden the user cannot choose, so OK has to hand back the selections as they
    // came: folders for Bak, none for Sync. The text fields still take effect.
    for (TRadioGroup* g : {d.rgBakDir, d.rgBakFile, d.rgSyncDir, d.rgSyncFile})
      EXPECT_FALSE(g->isVisible()) << g->objectName().toStdString();
    EXPECT_EQ(d.laHint->text(), "Specify the same settings used for the backup to be verified.");
    d.edtSyncPrefix->setText("_s");
    // Return in a text field confirms the dialog like OK.
    QTest::keyClick(d.edtSyncPrefix, Qt::Key_Return);
  }));
  EXPECT_EQ(Bak.Selection, TSecSelections({TSecSelection::ssDirs}));
  EXPECT_TRUE(Sync.Selection.IsEmpty());
  EXPECT_EQ(Sync.DirPrefix, "_s");
}

TEST_F(RestBakDialogTest, ImportThroughTheFileDialogFillsTheFieldsAndCancelDiscardsThem)
{
  // The import turns "~v" into "~vbak" and cuts "old-#3/4/2" to "old-#". The file has no
  // SyncPrefix, and that field then shows "$Syncdel".
  const QString buj =
      Dir.Write("t.buj", Utf16File("[Global]\nDirCount=0\nBakPrefix=~v\nBakSuffix=old-#3/4/2\nSyncSuffix=+gone\nSyncSecMode=1\n"));
  EXPECT_FALSE(Edit(
      TAction::taRestore,
      [&](TRestBakDialog& d) {
        // Set up inside the outer answer and before the click, because the file dialog opens on
        // top of this one and the click does not return until it is closed.
        AnswerModal<QFileDialog>([&](QFileDialog& files) {
          EXPECT_EQ(files.windowTitle(), "Import settings from backup task");
          EXPECT_EQ(files.selectedFiles().value(0), buj);  // the backup task the restore was made from
          files.selectFile(buj);
          // QFileDialog makes accept protected, while it is public in QDialog. The call through
          // the base class still runs QFileDialog's own version, since accept is virtual.
          static_cast<QDialog&>(files).accept();
        });
        QTest::mouseClick(d.btnImport, Qt::LeftButton);
        EXPECT_EQ(d.edtBakPrefix->text(), "~vbak");
        EXPECT_EQ(d.edtBakSuffix->text(), "old-#");
        EXPECT_EQ(d.edtSyncPrefix->text(), "$Syncdel");
        EXPECT_EQ(d.edtSyncSuffix->text(), "+gone");
        EXPECT_EQ(d.rgBakDir->ItemIndex(), 1);  // the choices stay
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
      },
      buj));
  // The import had filled the dialog's fields but not the settings, so Cancel leaves these as
  // SetUp made them.
  EXPECT_EQ(Bak.DirPrefix, "~bak");
  EXPECT_EQ(Bak.FileSuffix, "bak");
}

TEST_F(RestBakDialogTest, ImportStartsInTheTaskFolderAndReportsADamagedFile)
{
  TaskFolder = Dir.Path() + "/";
  // The negative DirCount is what makes the import refuse this file.
  const QString bad = Dir.Write("bad.buj", Utf16File("[Global]\nDirCount=-1\n"));
  AnswerModal<TRestBakDialog>([&](TRestBakDialog& d) {
    QString started;
    // Takes the place of the file dialog and records the folder it would have started in. With no
    // backup task given, that is the task folder.
    d.ChooseTaskFile = [&](const QString&, const QString& dir) {
      started = dir;
      return bad;
    };
    QString message;
    CatchMessage(message);
    QTest::mouseClick(d.btnImport, Qt::LeftButton);
    EXPECT_EQ(started, TaskFolder);
    EXPECT_TRUE(message.contains("bad.buj")) << message.toStdString();
    // A failed import leaves the fields as they were.
    EXPECT_EQ(d.edtBakPrefix->text(), "~bak");
    d.reject();
  });
  TRestBakDialog dialog;
  EXPECT_FALSE(dialog.Execute(TAction::taRestore, "x", Bak, Sync, QString()));
}

TEST_F(RestBakDialogTest, F11ExplainsTheFocusedControl)
{
  Edit(TAction::taRestore, [](TRestBakDialog& d) {
    QString hint;
    // Each F11 raises its own message, so a catcher is set before each key press, with its own
    // string to tell the two texts apart.
    CatchMessage(hint);
    d.btnBuTime->setFocus();
    // The key goes to the dialog, not to the control; the text shown follows from which control
    // has the focus.
    QTest::keyClick(&d, Qt::Key_F11);
    EXPECT_EQ(hint, "Insert placeholder for backup time");
    QString label;
    CatchMessage(label);
    d.edtSyncSuffix->setFocus();
    QTest::keyClick(&d, Qt::Key_F11);
    EXPECT_EQ(label, "Filename suffix");
    d.reject();
  });
}

TEST(RestBakDialogUnattended, IsNotShownWhereNoWindowsAreInUse)
{
  // Without the windowed fixture the dialog is not shown; the call counts as cancelled and the
  // settings passed in stay untouched.
  TSecSettings bak, sync;
  bak.DirPrefix = "kept";
  EXPECT_FALSE(EditSecSettings(TAction::taRestore, "x", bak, sync, QString()));
  EXPECT_EQ(bak.DirPrefix, "kept");
}

TEST_F(RestBakDialogTest, LookInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // The null argument means that nothing is prepared in the dialog before its picture is taken.
    ShotWhileOpen<TRestBakDialog>("restore-security-copies", dark, nullptr, [&] {
      EditSecSettings(TAction::taRestore, "Security copies of the backup", Bak, Sync, QString());
    });
  }
  SelectDarkMode(false);
}

}  // namespace
