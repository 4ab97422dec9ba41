// The preferences dialog and the export and import commands, answered as a
// user would: a value edited lands in the settings file, the settings
// folder moves and comes back, an export is imported again, and every page
// and dialog is drawn in the light and the dark style for review.
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/SettingsTransfer.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/SettingsDlg.h"
#include "main/forms/SettingsTransferDlg.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PasswordDialogs.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Runs the preferences, export and import dialogs on a temporary home folder and checks the files
// and settings they leave behind. An answer is set up with AnswerModal or CatchMessage before the
// call that opens the dialog, since that call does not return until the dialog is closed. Some
// tests go through the main window and then read the saved file; others pass a copy of the
// settings straight to the dialog. FCmd and FSettings, filled in SetUp, are what the main window
// is built from.
class Preferences : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    InitBuConsts();
    QString title, date;
    InitProgramInfo("Tarnwick", "6.3.0", GetCopyrightLine(), 3, title, date);
    FSettings = LoadMainSettings(FCmd, FHome.Config(), TIniLoc::ilNormal);
    // Names the configuration file in the same temporary folder as the settings, so the tests that
    // write to it or move it work on that copy.
    SetCfgFileName(FHome.Config() + "Tarnwick.cfg");
    FCmd.NoSplash = true;
  }

  // The window is built from FCmd and FSettings as they stand at this call, so a test that needs
  // other values has to change them first.
  std::unique_ptr<TBuMainForm> OpenWindow()
  {
    auto form = std::make_unique<TBuMainForm>(FCmd, FSettings);
    form->InitProgram();
    return form;
  }

  // Section [Config] of the settings file as Python's configparser reads it.
  QString Config(const QString& file, const QString& key)
  {
    // Reading with another program keeps an error in the suite's own INI code from hiding itself.
    // Interpolation is off so that a percent sign stays literal, and optionxform keeps the case of
    // the keys. A missing key prints "<missing>", while a missing file or section makes the script
    // fail and shows up in the exit code.
    const TToolResult r = RunPython("import configparser, sys\n"
                                    "c = configparser.ConfigParser(interpolation=None)\n"
                                    "c.optionxform = str\n"
                                    "c.read(sys.argv[1], encoding='utf-16')\n"
                                    "print(c['Config'].get(sys.argv[2], '<missing>'))\n",
                                    {file, key});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return Out(r);
  }

  // Must stay declared before FData, whose initial value calls FHome.Path: members are built in
  // the order of declaration.
  TProgramHome FHome;
  // Points the user data folder into the temporary home for as long as the fixture lives.
  TEnvVar FData{"XDG_DATA_HOME", QFile::encodeName(FHome.Path("home/.local/share"))};
  TCmdLineState FCmd;
  TMainSettings FSettings;
};

TEST_F(Preferences, EditedValuesLandInTheSettingsFile)
{
  const auto form = OpenWindow();
  AnswerModal<TPrefsDialog>([](TPrefsDialog& d) {
    // The dialog opens on the page passed to ExecutePreferencesDialog, here the log page, and
    // shows its name in the title.
    EXPECT_EQ(d.paTitle->text(), "Log");
    d.edAutoWait->setValue(17);
    d.rbHybrid->setChecked(true);
    d.cbLockComputer->setChecked(true);  // no hybrid sleep while locked
    EXPECT_TRUE(d.rbPowerOff->isChecked());
    d.edDriveId->setText("Backup");
    // All four are left empty to show that blanks are not saved: the file below holds "~" and "_"
    // as prefixes and "bak" and "sync" as suffixes.
    for (QLineEdit* e : {d.edBakPrefix, d.edBakSuffix, d.edSyncPrefix, d.edSyncSuffix})
      e->clear();
    // The log choices are packed into the single Protocol value checked below, where $0038 is 32 +
    // 16 + 8.
    d.cbLogMode->setCurrentIndex(0);
    d.rbTaskLog->setChecked(true);
    d.cbDeletePrevious->setChecked(true);
    // Entered in units of 1024 bytes and saved in bytes: 1024 * 1024 = 1048576.
    d.edBufferSize->setValue(1024);
    d.btOk->click();
  });
  ASSERT_TRUE(ExecutePreferencesDialog(*form, int(TPrefsPage::Log)));
  const QString ini = form->Settings().IniName;
  EXPECT_EQ(Config(ini, "WaitTime"), "17");
  EXPECT_EQ(Config(ini, "LockComputer"), "1");
  EXPECT_EQ(Config(ini, "Shutdown"), QString::number(int(TDownMode::dmShutdown)));
  // The name was typed without the question mark; it is added on the way to the file.
  EXPECT_EQ(Config(ini, "DriveId"), "Backup?");
  EXPECT_EQ(Config(ini, "BakPrefix"), "~");
  EXPECT_EQ(Config(ini, "SyncPrefix"), "_");
  EXPECT_EQ(Config(ini, "BakSuffix"), "bak");
  EXPECT_EQ(Config(ini, "SyncSuffix"), "sync");
  EXPECT_EQ(Config(ini, "BufferSize"), "1048576");
  // Log off with a task log: neither 512 nor 256, only the "during" bits.
  EXPECT_EQ(Config(ini, "Protocol"), "$0038");
  // The settings in memory have to follow too, not just the file.
  EXPECT_EQ(TnSettings.ViewSettings.AutoWaitTime, 17);

  // Cancel changes nothing.
  AnswerModal<TPrefsDialog>([](TPrefsDialog& d) {
    d.edAutoWait->setValue(3);
    d.btCancel->click();
  });
  // The refused value was 3; the file must still hold the 17 saved before.
  EXPECT_FALSE(ExecutePreferencesDialog(*form, 0));
  EXPECT_EQ(Config(ini, "WaitTime"), "17");
}

TEST_F(Preferences, RemovingFileTypesSelectsTheNeighbourAndDefaultRestoresTheList)
{
  TPrefsContext context;
  // A copy, so the dialog's changes stay out of the global settings that other tests start from.
  TTnSettings settings = TnSettings;
  settings.CopySettings.NoCompress = "iso,mkv,zip";
  QStringList questions;
  // Sets up one answer for one message box, so it is called again before each click that asks a
  // question. The texts are collected and compared after the dialog has closed.
  const auto answerYes = [&questions] {
    AnswerModal<TShowMsgDialog>([&questions](TShowMsgDialog& box) {
      questions << box.stInfo->text();
      box.btCenter->click();
    });
  };
  AnswerModal<TPrefsDialog>([&](TPrefsDialog& d) {
    EXPECT_EQ(d.lbNoCompress->count(), 3);
    // Row 2 is the last of three. Removing it leaves no row at that index, so the selection has to
    // move up to "mkv".
    d.lbNoCompress->setCurrentRow(2);
    answerYes();
    d.btRemoveType->click();
    ASSERT_EQ(d.lbNoCompress->count(), 2);
    EXPECT_EQ(d.lbNoCompress->currentItem()->text(), "mkv") << "the new last item";
    answerYes();
    d.btDefaultTypes->click();
    EXPECT_EQ(d.lbNoCompress->count(), DefaultNoCompress.split(',').size());
    d.btOk->click();
  });
  ASSERT_TRUE(ExecutePrefsDialog(int(TPrefsPage::Copy), settings, context));
  EXPECT_EQ(settings.CopySettings.NoCompress, DefaultNoCompress);
  // Exactly two boxes, one for each click; the order of the questions matters for the two checks
  // that follow.
  ASSERT_EQ(questions.size(), 2);
  EXPECT_TRUE(questions[0].contains("Remove file type \"zip\" from list?"));
  EXPECT_TRUE(questions[1].contains("Reset to default values?"));
}

TEST_F(Preferences, TheSettingsFolderMovesToTheChosenOneAndBack)
{
  const auto form = OpenWindow();
  // Ends in a slash because the file names below are appended to it directly.
  const QString chosen = FHome.Path("chosen/");
  QDir().mkpath(chosen);
  // Written to the old configuration file before the move, so that finding it in the chosen folder
  // shows the contents were carried over and not started afresh.
  WriteIniString(CfgFileName(), "Config", "Language", "de");
  AnswerModal<TPrefsDialog>([&](TPrefsDialog& d) {
    // Entry 3 is the settings folder: changing it is what moves the INI file checked below.
    d.FDirs[3].rbSelected->setChecked(true);
    d.FDirs[3].edDir->setReadOnly(false);
    d.FDirs[3].edDir->setText(chosen);
    d.edAutoWait->setValue(9);
    d.cbDarkMode->setChecked(true);
    d.btOk->click();
  });
  ASSERT_TRUE(ExecutePreferencesDialog(*form, int(TPrefsPage::Directories)));
  EXPECT_EQ(form->Settings().IniName, chosen + "tarnwick.ini");
  // Holds the folder while one is chosen and is empty again after the return to the default, as
  // the end of the test checks.
  EXPECT_EQ(GetIniPath(QString()), chosen);
  EXPECT_EQ(Config(chosen + "tarnwick.ini", "WaitTime"), "9");
  // The configuration file came along and holds the dark mode chosen.
  EXPECT_EQ(ReadIniString(chosen + "Tarnwick.cfg", "Config", "Language", ""), "de");
  EXPECT_EQ(ReadIniString(chosen + "Tarnwick.cfg", "Config", "DarkMode", ""), "1");

  AnswerModal<TPrefsDialog>([&](TPrefsDialog& d) {
    EXPECT_TRUE(d.FDirs[3].rbSelected->isChecked());
    EXPECT_EQ(d.FDirs[3].edDir->text(), chosen);
    // Uses click and not setChecked, because only a click emits the clicked signal that a user's
    // choice would.
    d.FDirs[3].rbDefault->click();
    d.edAutoWait->setValue(11);
    d.btOk->click();
  });
  ASSERT_TRUE(ExecutePreferencesDialog(*form, int(TPrefsPage::Directories)));
  EXPECT_EQ(form->Settings().IniName, FHome.Config() + "tarnwick.ini");
  EXPECT_TRUE(GetIniPath(QString()).isEmpty());
  // 11 differs from the 9 saved in the chosen folder, so this value can only have been written
  // after the way back.
  EXPECT_EQ(Config(FHome.Config() + "tarnwick.ini", "WaitTime"), "11");
}

TEST_F(Preferences, AFolderFromTheCommandLineIsShownButNotEditable)
{
  ReadCommandLine(FCmd, {"/taskdir:" + FHome.Path("cmd-tasks")}, QString());
  // SetUp loaded the settings before the switch was read, so they are loaded again for the folder
  // to take effect.
  FSettings = LoadMainSettings(FCmd, FHome.Config(), TIniLoc::ilNormal);
  const auto form = OpenWindow();
  AnswerModal<TPrefsDialog>([&](TPrefsDialog& d) {
    EXPECT_TRUE(d.FDirs[0].edDir->isReadOnly());
    // The folder was given without a final slash and is shown with one.
    EXPECT_EQ(d.FDirs[0].edDir->text(), FHome.Path("cmd-tasks/"));
    EXPECT_TRUE(d.FDirs[0].rbDefault->isHidden());
    EXPECT_EQ(d.FDirs[0].laNote->text(), "The path was specified in the command line and cannot be changed");
    d.btOk->click();
  });
  ASSERT_TRUE(ExecutePreferencesDialog(*form, int(TPrefsPage::Directories)));
  // Confirming the dialog must not write the folder to the file, or a switch meant for one run
  // would become a lasting setting.
  EXPECT_EQ(Config(form->Settings().IniName, "JobDir"), "<missing>");
}

TEST_F(Preferences, AnExportIsImportedAgainThroughTheMainWindow)
{
  const auto form = OpenWindow();
  const QString tasks = form->Settings().TaskFolder;
  TTempDir usb;
  QFile task(tasks + "daily.buj");
  ASSERT_TRUE(task.open(QIODevice::WriteOnly));
  task.write("[Global]\r\nDestination=/media/backup\r\n");
  task.close();
  // Kept byte for byte, line ends included, for the comparison after the import.
  const QByteArray original = ReadWholeFile(tasks + "daily.buj");

  // One answer covers two attempts: the first click is refused and leaves the dialog open with a
  // message, the second goes through and closes it.
  AnswerModal<TExportSettingsDialog>([](TExportSettingsDialog& d) {
    d.edPassword->setText("short");
    d.edConfirm->setText("short");
    d.btContinue->click();
    EXPECT_TRUE(d.isVisible()) << "a password below the minimum length is refused";
    EXPECT_FALSE(d.laProblem->text().isEmpty());
    d.edPassword->setText("long enough secret");
    d.edConfirm->setText("long enough secret");
    d.btContinue->click();
  });
  QString message;
  CatchMessage(message);
  ExportSettings(*form, usb.Path());
  const QString zip = usb.File("TnSave.zip");
  EXPECT_EQ(message, "1 tasks successfully exported to \"" + zip + "\"");
  const QString sevenZip = FindSevenZip();
  // Lets another program test the archive with the password, where one is installed. The arguments
  // are passed as a list, so the spaces in the password need no quotes.
  if (!sevenZip.isEmpty())
    EXPECT_EQ(RunTool(sevenZip, {"t", "-plong enough secret", zip}).ExitCode, 0);
  EXPECT_EQ(form->Settings().LastExportDir, usb.Path());

  // Removed so that the file found at the end can only have come from the archive.
  QFile::remove(tasks + "daily.buj");
  // The import asks for the password first and shows the content after it. Both answers and the
  // final message are set up before ImportSettings starts, as it returns only when all of them are
  // done.
  AnswerModal<TPasswordDialog>([](TPasswordDialog& d) {
    d.edtPwd->setText("long enough secret");
    d.OKBtn->click();
  });
  AnswerModal<TImportSettingsDialog>([](TImportSettingsDialog& d) {
    EXPECT_EQ(d.lbContent->count(), 2);
    EXPECT_FALSE(d.rbArchiveFolder->isVisible()) << "the archive's folder is the current one";
    d.cbImportPrefs->setChecked(true);
    d.btImport->click();
  });
  CatchMessage(message);
  ASSERT_TRUE(ImportSettings(*form, zip));
  EXPECT_EQ(message, "1 tasks successfully imported from \"" + zip + "\" to \"" + tasks + "\"");
  EXPECT_EQ(ReadWholeFile(tasks + "daily.buj"), original);
}

TEST_F(Preferences, EveryPageAndTheTransferDialogsAreDrawnLightAndDark)
{
  // Indexed by the page number, so the names must follow the order of the pages in the dialog and
  // there must be at least as many of them.
  static const char* const pages[] = {"view", "start", "shutdown", "copy", "security-copies",
                                      "log", "printer", "directories", "other"};
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TPrefsContext context;
    context.DefaultTaskFolder = FSettings.TaskFolder;
    context.SettingsFolder = FHome.Config();
    context.DefaultTempFolder = "/tmp/";
    TTnSettings settings = TnSettings;
    AnswerModal<TPrefsDialog>([&](TPrefsDialog& d) {
      for (int i = 0; i < d.FPages->count(); ++i) {
        {
          // Keeps the list's signals from reaching its handlers while the row changes. The page
          // and the title are therefore set by hand below.
          const QSignalBlocker block(d.lbSettings);
          d.lbSettings->setCurrentRow(i);
        }
        d.FPages->setCurrentIndex(i);
        d.paTitle->setText(d.lbSettings->item(i)->text());
        QApplication::processEvents();
        CheckStyledShot(d.grab().toImage(), QString("prefs-") + pages[i], dark);
      }
      // Closes the dialog without accepting it; the test is after the pictures alone.
      d.reject();
    });
    ExecutePrefsDialog(0, settings, context);
    ShotWhileOpen<TExportSettingsDialog>("settings-export", dark, {}, [] {
      TExportSettingsDialog d;
      QString password;
      d.Execute(password);
    });
    // The folder given for the archive differs from the current task folder, unlike in the export
    // test, where the two are the same and the choice between them is hidden.
    ShotWhileOpen<TImportSettingsDialog>("settings-import", dark, {}, [&] {
      TImportSettingsDialog d;
      TImportChoice choice;
      d.Execute("/media/usb/TnSave.zip", {"daily.buj", "photos.buj", "restore-home.rsj"},
                {"Tasks/../../.config/autostart/evil.desktop"}, true,
                "Task folder of the preferences: /home/anna/Backups\nAutomatic backups: /home/anna/Backups/daily.buj",
                FSettings.TaskFolder, "/home/anna/Backups/", choice);
    });
  }
  SelectDarkMode(false);
}

// The options say what the suite does on Linux, on every page.
TEST_F(Preferences, NoTextNamesAnotherSystemsFeature)
{
  TPrefsContext context;
  context.DefaultTaskFolder = FSettings.TaskFolder;
  context.SettingsFolder = FHome.Config();
  context.DefaultTempFolder = "/tmp/";
  TTnSettings settings = TnSettings;
  // Starts with a text that cannot pass, so the test fails if the dialog never opens and the list
  // is never replaced.
  QStringList found{"not opened"};
  AnswerModal<TPrefsDialog>([&](TPrefsDialog& d) {
    // Collected while the dialog is open, since its texts are gone once it closes; the comparison
    // at the end then names each one found.
    found = ForeignSystemTexts(d);
    d.reject();
  });
  ExecutePrefsDialog(0, settings, context);
  EXPECT_EQ(found, QStringList());
}

}  // namespace
