// The main window's menus offscreen in a private home: companion programs
// and utilities started as argument lists (a fake program records its
// argv), missing programs reported, the log commands on real files, task
// files deleted around their schedules, the window reset, the utilities
// dialog, and the menus and dialogs drawn light and dark for review.
#include "foundation/DateTimeUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/CommandLine.h"
#include "main/MainMenuCommands.h"
#include "main/ProgramSettings.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/MainMenu.h"
#include "main/forms/ToolsPage.h"
#include "main/forms/UtilitiesDlg.h"
#include "editor/BackupForm.h"
#include "ui/ShellDirDialog.h"
#include "restore/forms/CleanUpDlg.h"
#include "tests/mainforms/MainWindowSandbox.h"
#include "tests/support/ControlByName.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InputTextDialog.h"
#include "ui/ShowMemo.h"
#include "ui/StyleUtils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QStackedWidget>
#include <QToolButton>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Chooses a file in an open file dialog as a user would.
void PickFile(QFileDialog& dialog, const QString& file)
{
  dialog.selectFile(file);
  // QFileDialog makes accept() protected, so the call goes through the base class, where it is
  // public.
  static_cast<QDialog&>(dialog).accept();
}

class MainMenu : public TMainWindowSandbox {
protected:
  // Builds the smallest task file a test needs: the lines are joined with CRLF under [Global]. The
  // result is the path of the file below "tasks/".
  QString WriteTask(const QString& name, const QStringList& globalLines)
  {
    return FDir.Write("tasks/" + name, ("[Global]\r\n" + globalLines.join("\r\n") + "\r\n").toUtf8());
  }
  // Checks the enabled state first, because triggering a disabled QAction silently does nothing. A
  // failed assertion leaves this helper but not the calling test.
  static void Trigger(TBuMainForm& form, const char* name)
  {
    auto* action = form.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
  }
  // A program that writes its argv, NUL-separated, to a file of its own.
  QString FakeProgram(const QString& path)
  {
    // Each program gets its own number, argv-1, argv-2 and so on, so two programs in one test
    // don't write to the same file.
    const QString out = FDir.File(QString("argv-%1").arg(++FPrograms));
    QFile script(path);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // Records $0 first and then each argument with a NUL after it, so spaces, quotes and empty
    // arguments stay distinguishable. The output goes to a .tmp file and is renamed at the end, so
    // a file under the final name is complete when the waiting test sees it.
    script.write(("#!/bin/sh\n{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" +
                  out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n")
                     .toUtf8());
    // Closed before anyone can start it, so the script is fully written and no longer open for
    // writing.
    script.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return out;
  }
  // The argv the fake program recorded (it runs detached: wait for it).
  static QStringList RecordedArgv(const QString& out)
  {
    // Waits up to 500 times 20 ms, about 10 seconds, and keeps the event loop running meanwhile.
    for (int i = 0; i < 500 && !QFile::exists(out); ++i)
      QTest::qWait(20);
    QStringList argv = QString::fromUtf8(ReadWholeFile(out)).split(QChar(0));
    // Each argument ends with NUL, so splitting "a\0b\0" gives "a", "b" and an empty rest. Just
    // that one rest is dropped; an empty argument that was really passed stays.
    if (!argv.isEmpty() && argv.last().isEmpty())
      argv.removeLast();
    // Removed so that the next start of the same program is waited for and not answered with this
    // record.
    QFile::remove(out);
    return argv;
  }

  int FPrograms = 0;
};

// "Clean up backup directory" shows the cleanup list, whose New opens the
// cleanup dialog for the selected backup task: its destination up to the
// first placeholder folder.
TEST_F(MainMenu, CleanupOpensTheCleanupDialogForTheSelectedTask)
{
  const QString dest = FDir.File("backups");
  // The destination ends in a placeholder folder, which the dialog must leave out:
  // ".../backups/%date%/" should be offered as ".../backups".
  const QString task = WriteTask("daily.buj", {"Destination=" + dest + "/%date%/"});
  const auto form = OpenWindow();
  form->AddBackupTask(task);
  UseWindowMessages(true);
  QString shown;
  // Registered before the menu item, but it is the New button further down that opens this dialog.
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    shown = d.cbDir->currentText();
    EXPECT_TRUE(d.rbFiles->isChecked());
    EXPECT_TRUE(d.StartBtn->isEnabled());
    d.btnBack->click();
  });
  Trigger(*form, "pmiClean");
  ASSERT_EQ(form->ToolsPage()->CurrentIndex(), 2);
  QTest::mouseClick(form->ToolsPage()->Page(TToolKind::Cleanup)->bbNew, Qt::LeftButton);
  // cleanPath drops a trailing slash, so the comparison doesn't depend on how the folder is ended.
  EXPECT_EQ(QDir::cleanPath(shown), dest);
}

// "Create new Thunderbird backup task" asks for the profile folder, the
// destination and the task file, lists the task and opens it in the editor.
TEST_F(MainMenu, ANewMailProfileTaskIsListedAndOpenedInTheEditor)
{
  // The profile folder is made first, so the chooser has a mail folder in the private home to
  // start from.
  const QString profile = FHome.Path("home/.thunderbird/p.default");
  QDir().mkpath(profile);
  const QString task = FDir.File("tasks/mail.buj");
  QDir().mkpath(FDir.File("tasks"));
  QDir().mkpath(FDir.File("mail-backups"));
  const auto form = OpenWindow();
  UseWindowMessages(true);
  QString profileStart, edited;
  const auto choose = [](TShellDirDialog& d, const QString& dir) {
    d.cbxSelectedDir->setEditText(dir);
    d.btbOK->click();
  };
  // The dialogs follow each other: profile folder, destination, task file, editor. Each handler
  // registers the next one before it closes its own dialog, as the next may open at once. The
  // first two are of the same type, so registering them in turn also keeps their order clear.
  AnswerModal<TShellDirDialog>([&](TShellDirDialog& d) {
    // The proposed folder has to be read before choose() overwrites it.
    profileStart = d.cbxSelectedDir->currentText();
    AnswerModal<TShellDirDialog>([&](TShellDirDialog& d2) {
      AnswerModal<QFileDialog>([&](QFileDialog& f) {
        AnswerModal<TBackupForm>([&](TBackupForm& editor) {
          edited = editor.ActTaskName();
          Control<QPushButton>(&editor, "bbBack")->click();
        });
        PickFile(f, task);
      });
      choose(d2, FDir.File("mail-backups"));
    });
    choose(d, profile);
  });
  Trigger(*form, "pmiNewMailTask");
  UseWindowMessages(false);
  // The chooser starts in the folder above the profile, not in the profile itself.
  EXPECT_EQ(QDir::cleanPath(profileStart), FHome.Path("home/.thunderbird"));
  EXPECT_EQ(edited, task);
  EXPECT_EQ(form->BackupPage()->CurrentTask(), task);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
  // The profile must be the task's first source folder in the file, not just in the editor.
  EXPECT_EQ(ini.ReadString("Dir000", "Source", ""), profile);
  EXPECT_EQ(QDir::cleanPath(ini.ReadString("Global", "Destination", "")), FDir.File("mail-backups"));
}

TEST_F(MainMenu, CompanionsAndUtilitiesGetTheirArgumentsAsSeparateWords)
{
  // Prog() ends with a slash, so the name can be appended directly; the companion is expected in
  // the program's own folder.
  const QString ravelin = FHome.Prog() + "ravelin";
  const QString ravelinOut = FakeProgram(ravelin);
  // Space, dollar sign and quotes in the path would be split or expanded if a shell came between;
  // the recorded words show that none does.
  const QString tool = FDir.File("my tools/show $args 'now'");
  const QString toolOut = FakeProgram(tool);
  const QString dest = FDir.File("my backups/$HOME 'q' \"d\"");
  // The archive name contains a placeholder, so it stands for a different file at each run and
  // can't be handed to the restore program.
  const QString task = WriteTask("zipped.buj", {"DestMode=5", "ZipName=TN-Zip-%date%", "Destination=" + dest});
  WriteSettings({"Utilities/Count=1", "Utilities/App00=Show args|" + tool});
  const auto form = OpenWindow();
  form->AddBackupTask(task);

  Trigger(*form, "pmiRestoreSingleFiles");
  EXPECT_EQ(RecordedArgv(ravelinOut), (QStringList{ravelin, "/path:" + dest + "/"}))
      << "the destination without its dated archive name";
  Trigger(*form, "pmiRestoreFromZip");
  // The empty word after "/zip" must arrive as an argument of its own; if it were dropped, the
  // path would move into its place.
  EXPECT_EQ(RecordedArgv(ravelinOut), (QStringList{ravelin, "/zip", "", "/path:" + dest}))
      << "a dated archive name is left empty";
  Trigger(*form, "miApp00");
  EXPECT_EQ(RecordedArgv(toolOut), (QStringList{tool}));
  // A program that could not be started would have left a message here.
  EXPECT_TRUE(FBoxes.Hints.isEmpty()) << FBoxes.Hints.join(" | ").toStdString();
}

// A companion program that is not installed beside tarnwick is no dead
// entry: its item is disabled and says why, until the program is there.
TEST_F(MainMenu, CompanionsThatAreNotInstalledAreDisabledWithTheReason)
{
  // This file is there but can't be run. Its item is therefore enabled, and the error shows up at
  // the start instead.
  QFile::copy(FDir.Write("plain", "not a program"), FHome.Prog() + "gantry");
  const auto form = OpenWindow();
  QMenu* utilities = form->MainMenu().pmUtils;
  struct {
    const char* Action;
    const char* Program;
  } missing[] = {{"pmiMailBackup", "quillon"}, {"pmiSched", "almanor"}, {"pmiStartAsUser", "brisken"},
                 {"pmiRealTimeBackup", "sentrel"}, {"pmiRestoreSingleFiles", "ravelin"}};
  // The items get their state when the menu is about to show; the signal is emitted by hand in
  // place of opening it.
  emit utilities->aboutToShow();
  for (const auto& c : missing) {
    auto* action = form->findChild<QAction*>(c.Action);
    ASSERT_NE(action, nullptr) << c.Action;
    EXPECT_FALSE(action->isEnabled()) << c.Action;
    EXPECT_TRUE(action->text().endsWith(" (not installed)")) << action->text().toStdString();
    EXPECT_EQ(action->toolTip(), "Program \"" + FHome.Prog() + c.Program + "\" not found!");
  }
  // Installed, but no program: starting it is reported.
  Trigger(*form, "pmiDeviceBackup");
  EXPECT_EQ(FBoxes.Hints, QStringList{"Program \"" + FHome.Prog() + "gantry\" could not be started!"});
  // Once installed, the item comes alive.
  FakeProgram(FHome.Prog() + "quillon");
  // The program was added after the last look, so the menu has to be asked again before the item
  // can change.
  emit utilities->aboutToShow();
  auto* mail = form->findChild<QAction*>("pmiMailBackup");
  EXPECT_TRUE(mail->isEnabled());
  EXPECT_EQ(mail->text().remove(u'&'), "Thunderbird mail backup") << "its letter aside";
}

TEST_F(MainMenu, TheLogCommandsShowAndDeleteTheFilesOfTheLogFolder)
{
  const auto form = OpenWindow();
  const QString logDir = GetLogDir();
  // Both log commands go through the same three steps on their own file: answered No, answered
  // Yes, and called with the file gone.
  struct {
    const char* Action;
    QString File;
    QString Question;
  } cases[] = {{"pmiDelFtpLog", logDir + "TnFtp.log", "Delete FTP communication log file?"},
               {"pmiDelMailLog", logDir + "TnSmtp.log", "Delete mail delivery log file?"}};
  for (const auto& c : cases) {
    QFile f(c.File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("220 ready\n");
    f.close();
    // Cleared before each trigger, so each comparison sees the message of that one call.
    FBoxes.Hints.clear();
    FBoxes.Answers = {TModalResult::mrNo};
    Trigger(*form, c.Action);
    EXPECT_EQ(FBoxes.Hints, QStringList{c.Question});
    EXPECT_TRUE(QFile::exists(c.File)) << "No keeps it";
    FBoxes.Hints.clear();
    FBoxes.Answers = {TModalResult::mrYes};
    Trigger(*form, c.Action);
    EXPECT_FALSE(QFile::exists(c.File));
    FBoxes.Hints.clear();
    // With the file gone there is no question to answer, just the report; hence no answer is
    // queued.
    Trigger(*form, c.Action);
    EXPECT_EQ(FBoxes.Hints, QStringList{"File\r\n\"" + c.File + "\"\r\nnot found!"});
  }

  const QString task = WriteTask("logged.buj", {"Destination=" + FDir.File("backup")});
  form->AddBackupTask(task);
  const QString log = GetBackupLogFileName(task);
  // The log's folder need not exist yet, and opening a file for writing doesn't create it.
  QDir().mkpath(QFileInfo(log).path());
  QFile l(log);
  ASSERT_TRUE(l.open(QIODevice::WriteOnly));
  // An empty log is enough: the command depends on the file being there, not on its content.
  l.close();
  FBoxes.Hints.clear();
  FBoxes.Answers = {TModalResult::mrYes};
  Trigger(*form, "pmiDelCurrentLog");
  EXPECT_EQ(FBoxes.Hints, QStringList{"Delete log file \"" + QFileInfo(log).fileName() + "\"?"});
  EXPECT_FALSE(QFile::exists(log));
  FBoxes.Hints.clear();
  Trigger(*form, "pmiDelCurrentLog");
  EXPECT_EQ(FBoxes.Hints, QStringList{"No log available!"});
}

// Makes a file that looks as if it was last changed the given number of days ago.
void AgedFile(const QString& file, int days)
{
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("run\n");
  f.close();
  // setFileTime needs an open file. It is reopened for reading after the text has been written and
  // closed, because a later write would set the time back to now.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

TEST_F(MainMenu, OldLogsGoAfterTheDateIsConfirmed)
{
  const auto form = OpenWindow();
  const QString logDir = GetLogDir();
  // The settings are global to the process, so the former value is kept and put back at the end.
  const TDateSelection stored = TnSettings.LogSettings.LogDelSettings;
  TnSettings.LogSettings.LogDelSettings = {2, 3, 0, 0};
  // The two ages lie on either side of the date that is proposed, 28 days back: 30 days is older,
  // 10 is not.
  AgedFile(logDir + "old run.log", 30);
  AgedFile(logDir + "recent.log", 10);
  TDateSelection asked;
  // Takes the place of the date dialog. It notes the selection it is given and returns false,
  // which counts as Cancel.
  form->MainMenu().SelectDeletionDate = [&asked](TDateSelection& s, const QPoint&) {
    asked = s;
    return false;
  };
  Trigger(*form, "pmiDeleteLogs");
  // Dates count in days, so 0.01 allows about 14 minutes between the two readings of the clock.
  EXPECT_NEAR(asked.Date, NowDateTime() - 28, 0.01) << "the preset of a weeks mode";
  EXPECT_TRUE(QFile::exists(logDir + "old run.log")) << "cancelled";
  EXPECT_TRUE(FBoxes.Hints.isEmpty());

  form->MainMenu().SelectDeletionDate = [](TDateSelection&, const QPoint&) { return true; };
  Trigger(*form, "pmiDeleteLogs");
  EXPECT_FALSE(QFile::exists(logDir + "old run.log")) << "older than 3 weeks";
  EXPECT_TRUE(QFile::exists(logDir + "recent.log"));
  EXPECT_EQ(FBoxes.Hints, QStringList{logDir + "\r\n1 file deleted"});
  // The dialog gets a selection it may change, but a date confirmed for one deletion must not end
  // up in the stored preferences.
  EXPECT_EQ(TnSettings.LogSettings.LogDelSettings, (TDateSelection{2, 3, 0, 0})) << "the preferences stay";

  // Without the date dialog a question names the date first.
  form->MainMenu().SelectDeletionDate = nullptr;
  FBoxes.Hints.clear();
  FBoxes.Answers = {TModalResult::mrNo};
  // The old file was deleted by the confirmed run above and has to be there again to show that No
  // keeps it.
  AgedFile(logDir + "old run.log", 30);
  Trigger(*form, "pmiDeleteLogs");
  ASSERT_EQ(FBoxes.Hints.size(), 1);
  EXPECT_TRUE(FBoxes.Hints[0].startsWith("Delete Log files older than ")) << FBoxes.Hints[0].toStdString();
  EXPECT_TRUE(QFile::exists(logDir + "old run.log"));
  TnSettings.LogSettings.LogDelSettings = stored;
}

TEST_F(MainMenu, TheErrorLogOpensInTheViewerAtItsEnd)
{
  const auto form = OpenWindow();
  QFile f(GetLogDir() + "TnErrors.log");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (int i = 0; i < 200; ++i)
    f.write(QString("  *** error line %1\n").arg(i).toUtf8());
  f.close();
  UseWindowMessages(true);
  QString title, text;
  bool atEnd = false;
  AnswerModal<TShowTextDialog>([&](TShowTextDialog& d) {
    // Loading is completed and pending events are handled before anything is read; otherwise text
    // and caret could still be on the way.
    d.FinishLoading();
    QApplication::processEvents();
    title = d.windowTitle();
    text = d.Memo()->toPlainText();
    atEnd = d.CaretLine() >= 199;
    d.reject();
  });
  Trigger(*form, "pmiErrorLog");
  UseWindowMessages(false);
  // Puts the scripted boxes back in charge of messages after the real windows have been used.
  SetMessagePresenter(&FBoxes);
  EXPECT_TRUE(title.startsWith("Tarnwick - Show log file")) << title.toStdString();
  EXPECT_TRUE(text.contains("error line 199"));
  EXPECT_TRUE(atEnd);
}

TEST_F(MainMenu, TaskFilesOfSchedulesAreKeptAndTheOthersAskedOneByOne)
{
  const QString a = WriteTask("a.buj", {"Destination=" + FDir.File("a")});
  const QString b = WriteTask("daily.buj", {"Destination=" + FDir.File("b")});
  const QString r = FDir.Write("tasks/restore.rsj", "[Restore]\r\n");
  const QString n = FDir.Write("tasks/notes.txt", "x");
  const auto form = OpenWindow();
  // Added before a, so that a ends up on top as the current task and gets the question about an
  // opened task.
  form->AddBackupTask(b);
  form->AddBackupTask(a);
  // This slot is what protects the file of b from being deleted.
  form->AutoTasks()[3].SetTask(b);
  ASSERT_EQ(form->BackupPage()->CurrentTask(), a);
  // In the order of the messages: OK for the notice about b, Yes for a, No for the restore task,
  // Yes for the text file. The notice comes first although b is second in the list passed in.
  FBoxes.Answers = {TModalResult::mrOk, TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrYes};
  form->MainMenu().DeleteTaskFiles({a, b, r, n});
  ASSERT_EQ(FBoxes.Hints.size(), 4) << FBoxes.Hints.join(" | ").toStdString();
  EXPECT_TRUE(FBoxes.Hints[0].endsWith("cannot be deleted:\r\n" + b));
  EXPECT_EQ(FBoxes.Hints[1], "Delete currently opened Backup task:\r\n\"" + a + "\"?");
  EXPECT_EQ(FBoxes.Hints[2], "Delete Restore task\r\n\"" + r + "\"?");
  EXPECT_EQ(FBoxes.Hints[3], "Delete File\r\n\"" + n + "\"?");
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_TRUE(QFile::exists(b)) << "it has a schedule";
  EXPECT_TRUE(QFile::exists(r)) << "answered No";
  EXPECT_FALSE(QFile::exists(n));
  // Deleting the file of a must also take its entry off the page; b remains.
  ASSERT_EQ(form->BackupPage()->Tasks().size(), 1);
  EXPECT_EQ(TaskFileOfEntry(form->BackupPage()->Tasks()[0].Text), b);

  // A running backup holds the lock file: nothing is offered.
  ASSERT_TRUE(CreateLockFile(ExtractFilePath(FSettings.IniName), "x"));
  FBoxes.Hints.clear();
  Trigger(*form, "pmiDelete");
  DeleteLockFile();
  EXPECT_EQ(FBoxes.Hints, QStringList{"A backup is currently running.\r\nDeleting a task is not possible!"});
}

TEST_F(MainMenu, TheViewEntriesResetTheWindowsPlaceAndSize)
{
  const auto form = OpenWindow();
  // Size and place are first moved away from the defaults, or the resets would have nothing to
  // change.
  form->resize(900, 640);
  form->move(300, 200);
  QApplication::processEvents();
  Trigger(*form, "pmiDefSize");
  EXPECT_EQ(form->size(), QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight));
  Trigger(*form, "pmiDefPos");
  // The expected place is 50 pixels in from the corner of the usable screen area: with that corner
  // at (0, 0) it is (50, 50).
  const QPoint corner = form->screen()->availableGeometry().topLeft() + QPoint(50, 50);
  EXPECT_EQ(form->pos(), corner);
}

// Runs act on the menu that opens next (a menu button's menu runs its own loop).
void WhenMenuOpens(std::function<void(QMenu&)> act, int triesLeft = 200)
{
  // Looks for an open popup after 10 ms and otherwise starts a new timer with one try less, so it
  // gives up after about two seconds. act is copied into each timer, because the caller's call has
  // long returned by then.
  QTimer::singleShot(10, [act, triesLeft] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      act(*menu);
    else if (triesLeft > 0)
      WhenMenuOpens(act, triesLeft - 1);
    else
      ADD_FAILURE() << "no menu opened";
  });
}

// The letter that chooses a menu item, in lower case, or a null character if its text marks none.
QChar Mnemonic(const QAction* item)
{
  // For "&View" the sequence is Alt+V; key() leaves out the Alt, and the result is 'v'.
  const QKeySequence key = QKeySequence::mnemonic(item->text());
  return key.isEmpty() ? QChar() : QChar(key[0].key()).toLower();
}

TEST_F(MainMenu, TheMenusOpenAndChooseByTheirLetters)
{
  const auto form = OpenWindow();
  form->resize(900, 640);
  QApplication::processEvents();
  // Filled while the menu is open and checked after it has closed, so one run names all the
  // offending items.
  QStringList unmarked, twice;
  bool viewOpened = false;
  WhenMenuOpens([&](QMenu& menu) {
    QSet<QChar> letters;
    QAction* view = nullptr;
    for (QAction* item : menu.actions()) {
      // Separators and hidden items can't be chosen, so they need no letter and don't take one
      // away.
      if (item->isSeparator() || !item->isVisible())
        continue;
      const QChar letter = Mnemonic(item);
      if (letter.isNull())
        unmarked << item->text();
      else if (letters.contains(letter))
        twice << item->text();
      letters << letter;
      // The View menu is recognised by the item inside it and not by its own title.
      if (item->menu() && item->menu()->findChild<QAction*>("pmiDefSize"))
        view = item;
    }
    if (!view || Mnemonic(view).isNull()) {
      ADD_FAILURE() << "no View submenu with its letter";
      // On each early way out the menu is closed; left open, its loop would keep the click below
      // from returning.
      menu.close();
      return;
    }
    QTest::keyClick(&menu, Mnemonic(view).toLatin1());
    // After the key press the submenu should be the popup in front; if the key did nothing, this
    // is still the main menu.
    auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    viewOpened = sub == view->menu();
    if (!viewOpened) {
      menu.close();
      return;
    }
    const QChar size = Mnemonic(sub->findChild<QAction*>("pmiDefSize"));
    if (size.isNull()) {
      sub->close();
      menu.close();
      return;
    }
    // Choosing the item also closes both menus, which ends the loop the click is waiting in.
    QTest::keyClick(sub, size.toLatin1());
  });
  // Doesn't return until the menu has closed. The lambda above runs inside this call, so its
  // references to locals hold.
  QTest::mouseClick(form->findChild<QToolButton*>("sbMenu"), Qt::LeftButton);
  EXPECT_EQ(unmarked, QStringList()) << "every item has its letter";
  EXPECT_EQ(twice, QStringList()) << "no letter twice in one menu";
  EXPECT_TRUE(viewOpened) << "the letter opens the submenu";
  // The window was set to 900 by 640 before, so the default size shows that the item really ran.
  EXPECT_EQ(form->size(), QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight)) << "and the item's letter chooses it";
}

TEST_F(MainMenu, OtherMenusFindEveryCommandByItsName)
{
  const auto form = OpenWindow();
  for (const char* name :
       {"pmiErrorLog", "pmiHelpOverview", "pmiHelpContext", "pmiVersion", "pmiDefPos", "pmiDefSize", "pmiView",
        "pmiOther", "pmiExport", "pmiImport", "pmiDeleteLogs", "pmiRestore", "pmiShowCurrentLog", "pmiSelectLog", "pmiUtilities", "pmiChangelog", "pmiRefs", "pmiHomepage", "pmiDownload", "pmiQuit",
        "pmiCheckUpdate", "pmiClean", "pmiVerify", "pmiTaskScheduler"}) {
    // findChild searches all levels below the window, so an item is found in whichever submenu it
    // sits.
    auto* action = form->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(action->isEnabled()) << name;
  }
  Trigger(*form, "pmiVersion");
  ASSERT_EQ(FBoxes.Hints.size(), 1);
  EXPECT_TRUE(FBoxes.Hints[0].startsWith("Tarnwick - 64-bit (Version 6.3.0) - ")) << FBoxes.Hints[0].toStdString();
  EXPECT_TRUE(FBoxes.Hints[0].endsWith("\r\n" + GetCopyrightText()));
  FBoxes.Hints.clear();
  Trigger(*form, "pmiChangelog");
  // The private program folder has no change log, so the message shows which file the command
  // looks for.
  EXPECT_EQ(FBoxes.Hints, QStringList{"File\r\n\"" + FHome.Prog() + "changelog-e.txt\"\r\nnot found!"});
}

TEST_F(MainMenu, TheUtilitiesDialogEditsACopyAndTheMenuFollows)
{
  const QString one = FDir.Write("bin/one", "#!/bin/sh\n");
  const QString two = FDir.Write("bin/two", "#!/bin/sh\n");
  const QString three = FDir.Write("bin/three tool", "#!/bin/sh\n");
  WriteSettings({"Utilities/Count=3", "Utilities/App00=One|" + one, "Utilities/App01=Two|" + two,
                 "Utilities/App02=Three|" + three});
  const auto form = OpenWindow();
  ASSERT_EQ(form->MainMenu().Utilities().Count(), 3);
  UseWindowMessages(true);

  // Cancel keeps the list whatever was done in the dialog.
  AnswerModal<TAppListDialog>([](TAppListDialog& d) {
    // Moves "One" below "Two" and then cancels; the menu's list must still begin with "One".
    d.lbxStringList->setCurrentRow(0);
    d.DownBtn->click();
    d.CancelBtn->click();
  });
  Trigger(*form, "pmiUtilities");
  EXPECT_EQ(form->MainMenu().Utilities().Caption(0), "One");

  // -2 is neither a row nor the -1 of "no row", so a handler that never ran can't pass for a
  // result.
  int afterLast = -2, afterOnly = -2;
  QString pathAfterOnly = "unset";
  AnswerModal<TAppListDialog>([&](TAppListDialog& d) {
    EXPECT_EQ(d.edAppPath->text(), one) << "the first entry is shown";
    // Deleting the last of three rows should select the new last one, row 1, which is "Two".
    // Moving that up gives Two, One, and the entry added next makes it Two, One, Three again.
    d.lbxStringList->setCurrentRow(2);
    // Answers the question that btnDelete asks before it removes the entry.
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { box.btCenter->click(); });
    d.btnDelete->click();
    afterLast = d.lbxStringList->currentRow();
    d.UpBtn->click();  // "Two" first
    // Both handlers are in place before btnAdd is clicked, as that one click asks for the file and
    // then for its name.
    AnswerModal<QFileDialog>([&](QFileDialog& f) {
      PickFile(f, three);
    });
    AnswerModal<TInputTextDialog>([](TInputTextDialog& t) {
      // The name proposed is the file's own name, space included.
      EXPECT_EQ(t.TextFeld->currentText(), "three tool");
      t.TextFeld->setEditText("Three again");
      t.OKBtn->click();
    });
    d.btnAdd->click();
    d.OKBtn->click();
  });
  Trigger(*form, "pmiUtilities");
  EXPECT_EQ(afterLast, 1) << "the new last entry is selected";
  const TAppList& list = form->MainMenu().Utilities();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], (TAppDesc{"Two", two}));
  EXPECT_EQ(list[1], (TAppDesc{"One", one}));
  EXPECT_EQ(list[2], (TAppDesc{"Three again", three}));
  // Items are numbered from 0 with two digits, so the third entry is miApp02.
  auto* item = form->findChild<QAction*>("miApp02");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Three again");

  // A list of its own for the limit case: when the sole entry is deleted, no row is selected and
  // the path field is empty.
  TAppList single;
  single.AddApp("Only", one);
  AnswerModal<TAppListDialog>([&](TAppListDialog& d) {
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { box.btCenter->click(); });
    d.btnDelete->click();
    afterOnly = d.lbxStringList->currentRow();
    pathAfterOnly = d.edAppPath->text();
    d.OKBtn->click();
  });
  EXPECT_TRUE(EditAppList(QPoint(-1, 0), "Edit list of utility programs", FDir.File("bin"), single));
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
  EXPECT_EQ(afterOnly, -1);
  EXPECT_EQ(pathAfterOnly, "");
  EXPECT_EQ(single.Count(), 0);

  // Closing the window writes the settings, so the file is read after this.
  form->close();
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FSettings.IniName);
  // Still three: the separate list emptied above has no link to the menu's list.
  EXPECT_EQ(ini.ReadString("Utilities", "Count", ""), "3");
  EXPECT_EQ(ini.ReadString("Utilities", "App00", ""), "Two|" + two) << "saved with the settings";
}

TEST_F(MainMenu, TheComparisonProgramBringsItsOptions)
{
  // The two files have the same content, so it must be the file name that decides whether options
  // are filled in.
  const QString known = FDir.Write("tools/WinMergeU", "#!/bin/sh\n");
  const QString other = FDir.Write("tools/meld", "#!/bin/sh\n");
  UseWindowMessages(true);
  // The options start with a value of their own to show that choosing a program replaces them.
  QString viewer = "/usr/bin/less", compare, options = "-x";
  AnswerModal<TExternalViewerDialog>([&](TExternalViewerDialog& d) {
    EXPECT_EQ(d.edViewer->text(), "/usr/bin/less");
    AnswerModal<QFileDialog>([&](QFileDialog& f) {
      PickFile(f, known);
    });
    d.btCompare->click();
    EXPECT_EQ(d.edOptions->text(), "/e /x /s /u /wl /wr");
    AnswerModal<QFileDialog>([&](QFileDialog& f) {
      PickFile(f, other);
    });
    d.btCompare->click();
    // A program without known options clears the field; those of the program chosen before must
    // not be passed to it.
    EXPECT_EQ(d.edOptions->text(), "");
    d.OKBtn->click();
  });
  // OK returns true and writes the fields back through the references; Cancel, tried below,
  // returns false and leaves them as they were.
  EXPECT_TRUE(EditExternalPrograms(viewer, compare, options));
  EXPECT_EQ(compare, other);
  EXPECT_EQ(options, "");
  AnswerModal<TExternalViewerDialog>([](TExternalViewerDialog& d) {
    d.edViewer->setText("changed");
    d.CancelBtn->click();
  });
  EXPECT_FALSE(EditExternalPrograms(viewer, compare, options));
  EXPECT_EQ(viewer, "/usr/bin/less");
  UseWindowMessages(false);
}

// Counts the language changes the application is told of.
class TLanguageChanges : public QObject {
public:
  // A filter on the application object sees the events of all objects in its thread. Qt drops the
  // filter when this object is destroyed.
  TLanguageChanges() { qApp->installEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    // The comparison adds 0 or 1. Without the test for qApp, the same change would be counted
    // again for widgets that are told of it.
    Count += watched == qApp && event->type() == QEvent::LanguageChange;
    // Returning false lets the event go on to its receiver, so counting doesn't disturb the
    // switch.
    return false;
  }
};

// The text of the language item that is ticked, or an empty string if none is.
QString CheckedLanguage(const TBuMainForm& form)
{
  for (QAction* a : form.findChild<QMenu*>("pmiLanguage")->actions())
    if (a->isChecked())
      return a->text();
  return QString();
}

TEST_F(MainMenu, OnlyAnotherLanguageIsSwitchedTo)
{
  const auto form = OpenWindow();
  form->AddBackupTask(WriteTask("listed.buj", {"Destination=" + FDir.File("b")}));  // the page asks for none
  const TLangCodeString before = CurrentLangCode();
  const QString checked = CheckedLanguage(*form);
  // Created after the window is open, so changes made while it was set up are not counted.
  TLanguageChanges changes;
  form->MainMenu().SetLanguageClick(before);
  EXPECT_EQ(changes.Count, 0) << "the language in use";
  EXPECT_EQ(CheckedLanguage(*form), checked);
  // Picks a language that is certain to differ: "en" if German is in use, otherwise "de", also
  // when the code is empty.
  const TLangCodeString other = before == "de" ? "en" : "de";
  form->MainMenu().SetLanguageClick(other);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(CurrentLangCode(), other);
  EXPECT_EQ(CheckedLanguage(*form), other == "de" ? "Deutsch" : "English");
  EXPECT_EQ(form->windowTitle(), form->BaseCaption());
  // The language belongs to the whole process, so later tests need it back.
  form->MainMenu().SetLanguageClick(before);
  EXPECT_EQ(CurrentLangCode(), before);
}

// Finds a language item by its text; null if the menu has no such item, which callers have to
// check.
QAction* LanguageItem(const TBuMainForm& form, const QString& name)
{
  for (QAction* a : form.findChild<QMenu*>("pmiLanguage")->actions())
    if (a->text() == name)
      return a;
  return nullptr;
}

// A language picked from the menu while the window stays open: the texts
// its code sets follow as its form's texts do, on each page shown then.
TEST_F(MainMenu, ALanguagePickedFromTheMenuLeavesNoEnglishInTheOpenWindow)
{
  // The lookup through the built catalogues, as the program has it from its start.
  TGetText& gt = GetTextInstance();
  gt.SetLocaleDir(ProgDataDir() + "locale");
  gt.AddDomainForResourceString("RTL");
  gt.AddDomainForResourceString("Units");
  // Sends translation requests to the catalogues set up above until the function is reset at the
  // end of the test.
  SetTranslateFunc([](const char* domain, const char* msgid) { return GetTextInstance().Translate(domain, msgid); });
  const TLangCodeString before = CurrentLangCode();
  // Copies the default locale of this moment, which is set again at the end.
  const QLocale locale;
  const auto form = OpenWindow();
  // A name of no language: the page shows it as it stands.
  form->AddBackupTask(WriteTask("t1.buj", {"Destination=" + FDir.File("b")}));
  // Checks the search itself: English must be found unless the program already runs in German.
  // Otherwise an empty result at the end would prove nothing.
  ASSERT_EQ(EnglishTexts(*form).isEmpty(), before == "de") << "English before the switch";
  QAction* german = LanguageItem(*form, "Deutsch");
  ASSERT_NE(german, nullptr);
  german->trigger();
  ASSERT_EQ(CurrentLangCode(), "de");
  // Puts the page's name before each text found, so a failure tells where the English was left.
  const auto pageTexts = [&](const char* page) {
    QStringList found = EnglishTexts(*form);
    for (QString& f : found)
      f.prepend(QString::fromLatin1(page) + ": ");
    return found;
  };
  QStringList english = pageTexts("backups");
  // The backup page comes first and once more at the end, after the other pages have been shown.
  for (const char* page : {"sbAuto", "sbTools", "sbVerify", "sbCleanup", "sbScheduler", "sbBackup"}) {
    auto* button = form->findChild<QAbstractButton*>(page);
    EXPECT_NE(button, nullptr) << page;
    // A missing button is skipped after its failure is noted, so the remaining pages are still
    // searched.
    if (!button)
      continue;
    QTest::mouseClick(button, Qt::LeftButton);
    english << pageTexts(page);
  }
  EXPECT_EQ(english, QStringList());
  // An empty code stands for no language chosen, so English is asked for by name.
  form->MainMenu().SetLanguageClick(before.isEmpty() ? "en" : before);
  SetTranslateFunc(nullptr);
  // The default locale is put back before the date and time formats are set up again.
  QLocale::setDefault(locale);
  UseDefaultTextLocale();
  InitDateTimeFormats();
}

TEST_F(MainMenu, SwitchingTheLanguageStaysOnThePageInFront)
{
  const auto form = OpenWindow();
  const QString task = WriteTask("timed.buj", {"Destination=" + FDir.File("b")});
  form->AddBackupTask(task);
  // A slot other than the first is used, so a page that fell back to slot 0 after the switch would
  // be noticed.
  form->AutoTasks()[3].SetTask(task);
  form->ShowAutoBackups(3);
  auto* pages = form->findChild<QStackedWidget*>();
  ASSERT_EQ(pages->currentWidget(), form->AutoPage());
  const TLangCodeString before = CurrentLangCode();
  const TLangCodeString other = before == "de" ? "en" : "de";
  QAction* pick = nullptr;
  // The item is clicked as a user would do it, and found by the language's own name, which is the
  // same in both languages.
  for (QAction* a : form->findChild<QMenu*>("pmiLanguage")->actions())
    if (a->text() == (other == "de" ? "Deutsch" : "English"))
      pick = a;
  ASSERT_NE(pick, nullptr);
  pick->trigger();
  EXPECT_EQ(CurrentLangCode(), other);
  EXPECT_EQ(pages->currentWidget(), form->AutoPage()) << "not sent to another page";
  EXPECT_EQ(form->AutoPage()->AutoTaskNr(), 3);
  // The expected title is looked up after the switch and so is in the new language as well.
  EXPECT_EQ(form->findChild<QLabel*>("pnTitle")->text(), _("Backup schedules"));
  form->MainMenu().SetLanguageClick(before);
  EXPECT_EQ(pages->currentWidget(), form->AutoPage());
}

QImage MenuShot(QMenu* menu, const QPoint& at)
{
  // popup() returns at once, unlike exec(). The events handled next let the menu be laid out and
  // painted before it is grabbed.
  menu->popup(at);
  QApplication::processEvents();
  QImage shot = menu->grab().toImage();
  menu->hide();
  return shot;
}

TEST_F(MainMenu, MenusAndUtilityDialogsAreDrawnLightAndDark)
{
  const QString tool = FDir.Write("bin/disk usage", "#!/bin/sh\n");
  WriteSettings({"Utilities/Count=1", "Utilities/App00=Disk usage|" + tool});
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Lives for one pass and is set before the window is built, so the window gets its texts in
    // this language; it is destroyed after the window.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    // The colours are chosen before the window opens, so it is built in the style its pictures are
    // checked for.
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    CheckStyledShot(form->grab().toImage(), "main-menu-window", dark);
    TMainMenu& menu = form->MainMenu();
    CheckStyledShot(MenuShot(menu.pmMain, form->mapToGlobal(QPoint(400, 40))), "main-menu", dark);
    CheckStyledShot(MenuShot(menu.pmUtils, form->mapToGlobal(QPoint(400, 40))), "main-menu-utilities", dark);
    for (const char* sub : {"Actions", "Logs", "Preferences", "Help"})
      for (QAction* a : menu.pmMain->actions())
        if (a->menu() && a->text() == sub)
          CheckStyledShot(MenuShot(a->menu(), form->mapToGlobal(QPoint(200, 40))),
                          QString("main-menu-") + QString(sub).toLower(), dark);
    UseWindowMessages(true);
    // A copy, so that the entry added for the picture doesn't get into the menu's own list.
    TAppList list = menu.Utilities();
    list.AddApp("Compare folders", FDir.File("bin/disk usage"));
    ShotWhileOpen<TAppListDialog>(
        "utilities-dialog", dark, nullptr,
        [&] { EditAppList(QPoint(-1, 0), "Edit list of utility programs", FDir.File("bin"), list); });
    QString viewer = "/usr/bin/less", compare = "/usr/bin/meld", options;
    ShotWhileOpen<TExternalViewerDialog>("external-programs-dialog", dark, nullptr,
                                         [&] { EditExternalPrograms(viewer, compare, options); });
    UseWindowMessages(false);
    // The next pass opens a new window and needs the scripted boxes back for its messages.
    SetMessagePresenter(&FBoxes);
  }
  // The mode outlives the windows, so it is set back to light for the tests that follow.
  SelectDarkMode(false);
}

}  // namespace
