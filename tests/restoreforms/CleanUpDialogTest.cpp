// The cleanup dialog driven as a user drives it: a new task from a backup
// task, the choices clicked, the security copies picked in their dialog,
// the task saved; then `tarnwick /clean` runs that file on a backup made by
// `tarnwick /force`. Also what the subject and option choices show and
// hide, closing with changes, and how it looks, light and dark.
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "restore/forms/CleanUpDlg.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "main/forms/TaskEditorAccess.h"
#include "restore/forms/RestBakDlg.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RadioGroup.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void ClickRadio(QAbstractButton* button)
{
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void WriteFile(const QString& path, const QByteArray& data, int daysAgo)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
  f.close();
  const QString stamp = QDateTime::currentDateTime().addDays(-daysAgo).toString("yyyy-MM-dd HH:mm:ss");
  ASSERT_EQ(RunTool("touch", {"-d", stamp, path}).ExitCode, 0);
}

// Answers the next message box with the button of that caption.
void AnswerBox(const QString& caption, QString* text = nullptr)
{
  AnswerModal<TShowMsgDialog>([caption, text](TShowMsgDialog& box) {
    if (text)
      *text = box.stInfo->text();
    for (QPushButton* b : {box.btLeft, box.btCenter, box.btClose})
      if (b->isVisible() && b->text().remove('&') == caption) {
        b->click();
        return;
      }
    ADD_FAILURE() << "no button " << caption.toStdString();
    static_cast<QDialog&>(box).reject();
  });
}

// A key of the task file as Python's configparser reads it.
QString IniValue(const QString& file, const QString& section, const QString& key)
{
  const QString script = "import configparser,sys\n"
                         "c=configparser.ConfigParser(interpolation=None)\n"
                         "c.optionxform=str\n"
                         "c.read(sys.argv[1],encoding='utf-16')\n"
                         "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'))\n";
  const TToolResult r = RunTool("python3", {"-c", script, file, section, key});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return QString::fromUtf8(r.Out).trimmed();
}

class CleanUpDialogTest : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    TnSettings = TestSettings();
  }

  TProgramSandbox Box;
};

TEST_F(CleanUpDialogTest, ClickedTaskIsSavedAndTheProgramRunsIt)
{
  // Two backups of one source keep the replaced versions as name.bak1.ext.
  const QString src = Box.Path("src");
  WriteFile(src + "/a.txt", "a first", 300);
  WriteFile(src + "/sub/b.txt", "b first", 300);
  WriteFile(src + "/c.dat", "c only", 300);
  TTnSettings settings;
  DefaultSettings(settings);
  TBackupTask t;
  t.SetNewTaskDefaults(settings);
  t.Destination = Box.Path("dest");
  t.DestMode = DestModes::OneDirectory;
  t.KeepBak = true;
  t.BakSec.FileSuffix = "bak#";
  t.BakSec.MaxHist = 3;
  TExtensionList e;
  e.SPath = e.VPath = src;
  e.Selected = true;
  t.Entries.Add(e);
  const QString buTask = Box.Path("numbered.buj");
  ASSERT_TRUE(WriteTaskFile(buTask, t, {}, DefaultTaskFileEnv()).Ok);
  TProgramRun run = Box.Run({"/force", buTask});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  WriteFile(src + "/a.txt", "a second", 1);
  WriteFile(src + "/sub/b.txt", "b second", 1);
  run = Box.Run({"/force", buTask});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  ASSERT_TRUE(QFileInfo::exists(Box.Path("dest/a.bak1.txt")));

  const QString cuj = Box.Path("tasks/old versions.cuj");
  QDir().mkpath(Box.Path("tasks"));
  TCleanUpDialog dialog;
  dialog.ChooseTaskFile = [&](bool save, const QString&, const QString&) { return save ? cuj : QString(); };
  QString shownDir;
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    shownDir = d.cbDir->currentText();
    EXPECT_TRUE(d.rbFiles->isChecked());
    ClickRadio(d.rbBakFiles);
    EXPECT_EQ(d.gbBakFiles->title(), "Delete security copies");
    ClickRadio(d.rbAll);
    EXPECT_FALSE(d.pcDate->isVisible());
    AnswerModal<TRestBakDialog>([](TRestBakDialog& sec) {
      EXPECT_EQ(sec.edtBakSuffix->text(), "bak#");
      ClickRadio(sec.rgBakFile->Button(1));
      QTest::mouseClick(sec.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(d.btnBakCopies, Qt::LeftButton);
    EXPECT_EQ(d.laBakSec->text(), "Files with suffix \"bak#\"");
    EXPECT_TRUE(d.SaveBtn->isEnabled());
    QTest::mouseClick(d.SaveAsBtn, Qt::LeftButton);
    EXPECT_FALSE(d.SaveBtn->isEnabled());
    EXPECT_TRUE(d.windowTitle().contains("old versions")) << d.windowTitle().toStdString();
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.CleanUpNew(buTask), cuj);
  EXPECT_EQ(QDir::cleanPath(shownDir), Box.Path("dest"));

  EXPECT_EQ(QDir::cleanPath(IniValue(cuj, "Cleanup", "Directory")), Box.Path("dest"));
  EXPECT_EQ(IniValue(cuj, "Cleanup", "Subject"), "2");
  EXPECT_EQ(IniValue(cuj, "Cleanup", "Mode"), "0");
  EXPECT_EQ(IniValue(cuj, "Cleanup", "BakFiles"), "1");
  EXPECT_EQ(IniValue(cuj, "Cleanup", "BakSuffix"), "bak#");
  EXPECT_EQ(IniValue(cuj, "Unicode", "Program"), "Tarnwick");

  run = Box.Run({"/clean", cuj});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Box.Path("dest/a.bak1.txt")));
  EXPECT_FALSE(QFileInfo::exists(Box.Path("dest/sub/b.bak1.txt")));
  // What is left is exactly the source: every newest copy stayed.
  const TToolResult diff =
      RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", src + '/', Box.Path("dest") + '/'});
  EXPECT_EQ(diff.ExitCode, 0) << diff.Err.toStdString();
  QStringList lines = QString::fromUtf8(diff.Out).split('\n', Qt::SkipEmptyParts);
  lines.removeAll("./");
  EXPECT_EQ(lines, QStringList());
}

// What each subject shows: the groups that do not apply are hidden.
TEST_F(CleanUpDialogTest, SubjectChoicesShowTheirGroups)
{
  struct TCase {
    const char* Button;
    bool Types, Options, EmptyDirs;
    const char* Start;
  };
  const TCase cases[] = {
      {"rbDirs", false, false, false, "Show and delete\nselected directories"},
      {"rbFiles", true, true, true, "Show and delete\nselected files"},
      {"rbBakFiles", true, true, true, "Show and delete\nselected files"},
  };
  TCleanUpDialog dialog;
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    for (const TCase& c : cases) {
      ClickRadio(d.findChild<QRadioButton*>(c.Button));
      EXPECT_EQ(d.gbTypes->isVisible(), c.Types) << c.Button;
      EXPECT_EQ(d.pcOptions->isVisible(), c.Options) << c.Button;
      EXPECT_EQ(d.cbEmptyDirs->isVisible(), c.EmptyDirs) << c.Button;
      EXPECT_EQ(d.StartBtn->text(), c.Start) << c.Button;
    }
    // Only security backups, older than: the age group goes, the age is all.
    QTest::mouseClick(d.cxSecOptions, Qt::LeftButton);
    EXPECT_FALSE(d.gbTimeSlot->isVisible());
    EXPECT_TRUE(d.rbAll->isChecked());
    // Retaining empty folders retains empty root folders too (clicked on its box).
    QTest::mouseClick(d.cbEmptyDirs, Qt::LeftButton, {}, QPoint(6, d.cbEmptyDirs->height() / 2));
    EXPECT_TRUE(d.cbEmptyRoot->isChecked());
    EXPECT_FALSE(d.cbEmptyRoot->isEnabled());
    AnswerBox("No");
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.CleanupDir(Box.Path("dest"), "Drv"), QString());
  EXPECT_EQ(dialog.Task().DriveIdent, "Drv?");
}

// Closing with changes asks; Cancel keeps the dialog open, No closes it
// without a file.
TEST_F(CleanUpDialogTest, ClosingWithChangesAsksFirst)
{
  TCleanUpDialog dialog;
  QString asked;
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    ClickRadio(d.rbDirs);
    AnswerBox("Cancel", &asked);
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    AnswerBox("No");
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.CleanupDir(Box.Path("dest"), "Drv?"), QString());
  EXPECT_EQ(asked, "Save cleanup task?");
  EXPECT_TRUE(dialog.Task().CJobName.isEmpty());
}

// "Only these" with no types opens the type list, and its Cancel goes back
// to "All" with the task unchanged; a new drive identifier gets its "?" and
// marks the task changed, so it is not lost on closing.
TEST_F(CleanUpDialogTest, TypeListCancelAndDriveIdentifier)
{
  TCleanUpDialog dialog;
  dialog.SetEditors(CleanupEditorDialogs());
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    AnswerModal<TSelectFromListDialog>([](TSelectFromListDialog& list) { list.CancelBtn->click(); });
    ClickRadio(d.cbIncludeTypes);
    EXPECT_TRUE(d.rbAllTypes->isChecked());
    EXPECT_FALSE(d.TypenEdit->isEnabled());
    EXPECT_FALSE(d.SaveBtn->isEnabled());
    ClickRadio(d.rbSyncOrigin);
    AnswerModal<TTextEingabe>([](TTextEingabe& input) {
      EXPECT_EQ(input.edText1->text(), "Drv?");
      input.edText1->setText("Disk-");
      input.OKBtn->click();
    });
    QTest::mouseClick(d.bbtDriveId, Qt::LeftButton);
    EXPECT_EQ(d.bbtDriveId->toolTip(), "Drive identifier = Disk-?");
    EXPECT_TRUE(d.SaveBtn->isEnabled());
    AnswerBox("No");
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  dialog.CleanupDir(Box.Path("dest"), "Drv");
}

// The editor's own dialogs without any hooks set; the account goes into
// the task; the version button shows the program's version.
TEST_F(CleanUpDialogTest, AccountAndVersionButtonsAndTheEditorsOwnDialogs)
{
  TCleanUpDialog dialog;
  QString hint, info;
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    EXPECT_TRUE(d.FilterBtn->isEnabled());
    EXPECT_TRUE(d.bbtDriveId->isEnabled());
    EXPECT_TRUE(d.btnLog->isEnabled());
    EXPECT_TRUE(d.TypenBtn->isVisibleTo(&d));
    AnswerModal<TAccountDialog>([&](TAccountDialog& a) {
      hint = a.laHint->text();
      a.edName->setText("backup-user");
      a.edPwd->setText("secret");
      a.OKBtn->click();
    });
    QTest::mouseClick(d.btnAccount, Qt::LeftButton);
    EXPECT_EQ(d.Task().UserAccount.Username, "backup-user");
    EXPECT_TRUE(d.SaveBtn->isEnabled());
    CatchMessage(info);
    QTest::mouseClick(d.bbtInfo, Qt::LeftButton);
    AnswerBox("No");
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  dialog.CleanupDir(Box.Path("dest"), "Drv");
  EXPECT_TRUE(hint.contains(Box.Path("dest"))) << hint.toStdString();
  EXPECT_TRUE(info.contains("64-bit")) << "the version text: " << info.toStdString();
}

TEST_F(CleanUpDialogTest, LookInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // Every caption whole at the default and the minimum size.
    TCleanUpDialog dialog;
    ShotWhileOpen<TCleanUpDialog>("cleanup-dialog", dark, {}, [&] { dialog.CleanupDir(Box.Path("dest"), "Drv?"); });
  }
  SelectDarkMode(false);
}

}  // namespace
