// The backup page used through its controls: Open at the selection, the
// description edited by a double-click, the desktop shortcut and the
// schedule buttons, and the page title after the tray's "Tarnwick" item.
#include "backup/BackupTaskFile.h"
#include "editor/DesktopIconDlg.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/StringUtils.h"
#include "foundation/DesktopUtils.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/TrayMenu.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/ExternalTool.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Works the backup page by clicks on its named controls in a real main window, then reads the
// outcome from the page, the task file, the desktop folder or the schedule slots. Each test opens
// its own window and sets the list up before it clicks, because the page's commands depend on the
// entries and the line selected. Questions are answered from FBoxes.Answers, and their texts
// collect in FBoxes.Hints. Where a test has to fill in a dialog itself, it turns window messages
// on and registers an AnswerModal handler before the click, since the click returns after the
// dialog has closed.
class BackupPageControls : public TMainWindowFixture {
protected:
  // A wrong name is recorded as a failure and null is still returned: a fatal gtest assertion
  // can't stand in a function that returns a value.
  QPushButton* Button(TBuMainForm& form, const char* name)
  {
    auto* b = form.BackupPage()->findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
};

TEST_F(BackupPageControls, OpenPutsOneTaskAtTheSelectedLine)
{
  const auto form = OpenWindow();
  TBackupPage& page = *form->BackupPage();
  const QString a = ExampleTask("a.buj", FDir.File("a"));
  const QString b = ExampleTask("b.buj", FDir.File("b"));
  const QString c = ExampleTask("c.buj", FDir.File("c"));
  page.AddBackupTask(a);
  page.AddBackupTask(b);
  ASSERT_EQ(page.Tasks().size(), 2);
  page.SelectLines({1});
  ASSERT_EQ(page.CurrentTask(), a);
  // Stands in for the file chooser. The path is captured by value because the page keeps the
  // function after this statement.
  page.ChooseTaskFiles = [c](const QString&) { return QStringList{c}; };
  QTest::mouseClick(Button(*form, "bbBuOpen"), Qt::LeftButton);
  ASSERT_EQ(page.Tasks().size(), 3);
  // The new entry takes index 1 and pushes a down to 2, giving b, c, a.
  EXPECT_EQ(TaskFileOfEntry(page.Tasks()[1].Text), c) << "at the selection, not at the top";
  EXPECT_EQ(TaskFileOfEntry(page.Tasks()[2].Text), a);
  EXPECT_EQ(page.CurrentTask(), c);

  // A listed task stays where it is.
  page.ChooseTaskFiles = [b](const QString&) { return QStringList{b}; };
  // The selection is on a at index 2 while b is opened. Had b been moved to the selection, index 0
  // would no longer hold it.
  page.SelectLines({2});
  QTest::mouseClick(Button(*form, "bbBuOpen"), Qt::LeftButton);
  EXPECT_EQ(page.Tasks().size(), 3);
  EXPECT_EQ(TaskFileOfEntry(page.Tasks()[0].Text), b);
}

TEST_F(BackupPageControls, TheListCommandsWaitForEntries)
{
  const auto form = OpenWindow();
  TBackupPage& page = *form->BackupPage();
  // The order matters: enabled() reports names in this order, and the expected lists are compared
  // element by element.
  const char* const commands[] = {"bbBuEdit", "bbBuUp", "bbBuDown", "bbBuSort", "bbBuRemove", "bbBuRemAll", "bbBuStart"};
  // Asks the buttons anew at each call, so one lambda serves before and after every change of the
  // list.
  const auto enabled = [&] {
    QStringList on;
    for (const char* name : commands)
      if (Button(*form, name)->isEnabled())
        on << name;
    return on;
  };
  ASSERT_TRUE(page.Tasks().isEmpty());
  EXPECT_EQ(enabled(), QStringList()) << "an empty list";
  page.AddBackupTask(ExampleTask("a.buj", FDir.File("a")));
  EXPECT_EQ(enabled(), (QStringList{"bbBuEdit", "bbBuRemove", "bbBuRemAll", "bbBuStart"}))
      << "one task: nothing to move or sort";
  page.AddBackupTask(ExampleTask("b.buj", FDir.File("b")));
  EXPECT_EQ(enabled(), QStringList(std::begin(commands), std::end(commands)));
  // One Yes for each of the two Remove clicks below.
  FBoxes.Answers = {TModalResult::mrYes, TModalResult::mrYes};
  QTest::mouseClick(Button(*form, "bbBuRemove"), Qt::LeftButton);
  // No line is selected by hand between the clicks: after the first removal the remaining task has
  // to be the current one, or the list would not end up empty.
  QTest::mouseClick(Button(*form, "bbBuRemove"), Qt::LeftButton);
  ASSERT_TRUE(page.Tasks().isEmpty());
  EXPECT_EQ(enabled(), QStringList()) << "emptied by Remove";
}

TEST_F(BackupPageControls, DoubleClickOnTheDescriptionEditsItInTheTaskFile)
{
  const auto form = OpenWindow();
  // The note is stored in quotes, as comma text; the dialog is expected to show it without them.
  const QString task = ExampleTask("noted.buj", FDir.File("backup"), "\"old note\"");
  form->AddBackupTask(task);
  UseWindowMessages(true);
  QString shownText;
  AnswerModal<TMemoDialog>([&shownText](TMemoDialog& d) {
    shownText = d.meText->toPlainText();
    // The comma inside the second line is the hard case. Stored unquoted it would split the note
    // into three items instead of two when read back.
    d.meText->setPlainText("first line\nsecond, with comma");
    d.OKBtn->click();
  });
  auto* memo = form->BackupPage()->findChild<QPlainTextEdit*>("meBackupDesc");
  ASSERT_NE(memo, nullptr);
  // A scroll area such as QPlainTextEdit gets its mouse events through the viewport, so the
  // double-click is sent there.
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  UseWindowMessages(false);
  EXPECT_EQ(shownText, "old note");
  EXPECT_EQ(form->BackupPage()->Summary().Description, (QStringList{"first line", "second, with comma"}));
  EXPECT_EQ(memo->toPlainText(), "first line\nsecond, with comma");
  // The task file holds it as the editor reads it.
  TBackupTask read;
  // Reading the file afresh proves that the note was saved and not just changed in the page's
  // summary.
  ASSERT_TRUE(ReadTaskFile(task, read, TTaskReadOptions(), DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(CommaTextToList(read.TaskNote), (QStringList{"first line", "second, with comma"}));
}

TEST_F(BackupPageControls, TheLogButtonEditsTheLogKeysOfTheTaskFile)
{
  const auto form = OpenWindow();
  const QString task = ExampleTask("logged.buj", FDir.File("backup"));
  // Written before the task is listed, so the page and its log dialog start from this name.
  WriteIniString(task, "Global", "LogName", "%dest%/alt/lauf.log");
  form->AddBackupTask(task);
  UseWindowMessages(true);
  QString shownName;
  AnswerModal<TLogDialog>([&shownName](TLogDialog& d) {
    shownName = d.edLogname->text();
    // The umlaut checks that the name survives the way through the file's text encoding.
    d.edLogname->setText("%dest%/neu/läuft.log");
    d.OKBtn->click();
  });
  QTest::mouseClick(Button(*form, "paTaskLog"), Qt::LeftButton);
  UseWindowMessages(false);
  EXPECT_EQ(shownName, "%dest%/alt/lauf.log");
  // The default tells a key that is absent from one that is present but empty.
  EXPECT_EQ(ReadIniString(task, "Global", "LogName", "<missing>"), "%dest%/neu/läuft.log");
  // The mode in the file has to agree with the page's summary after OK; -1 is what an absent key
  // would give.
  EXPECT_EQ(ReadIniInteger(task, "Global", "LogFile", -1), form->BackupPage()->Summary().LogMode);
  TBackupTask read;
  ASSERT_TRUE(ReadTaskFile(task, read, TTaskReadOptions(), DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(read.TaskLogName, "%dest%/neu/läuft.log");
}

TEST_F(BackupPageControls, ShortcutButtonWritesADesktopEntryForTheTask)
{
  const auto form = OpenWindow();
  const QString task = ExampleTask("daily.buj", FDir.File("backup"));
  form->AddBackupTask(task);
  UseWindowMessages(true);
  QString proposed;
  AnswerModal<TDesktopIconDialog>([&proposed](TDesktopIconDialog& d) {
    // Copied here because the dialog is no longer there to ask once the click has returned.
    proposed = d.edShortcut->text();
    d.OKBtn->click();
  });
  QTest::mouseClick(Button(*form, "bbBuShortcut"), Qt::LeftButton);
  UseWindowMessages(false);
  EXPECT_EQ(proposed, "Tn-Bu-daily");
  // The file is named after the proposed text: "daily.buj" gives "Tn-Bu-daily", and ".desktop" is
  // added.
  const QString entry = QDir(GetDesktopFolder()).filePath("Tn-Bu-daily.desktop");
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.toStdString();
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(task)) << text.toStdString();
  // The desktop's own checker accepts it.
  const QString validator = FindTool("desktop-file-validate");
  // A missing checker fails this test instead of skipping it.
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-utils missing";
  const TToolResult checked = RunTool(validator, {entry});
  EXPECT_EQ(checked.ExitCode, 0) << checked.Out.toStdString() << checked.Err.toStdString();
}

TEST_F(BackupPageControls, ScheduleButtonsAddASlotAndOpenItsPage)
{
  const auto form = OpenWindow();
  const QString task = ExampleTask("timed.buj", FDir.File("backup"));
  form->AddBackupTask(task);
  // The pointer is used again after the page has been left and shown again, so the page must keep
  // this same button.
  QPushButton* edit = Button(*form, "bbBuEditSchedule");
  EXPECT_FALSE(edit->isEnabled()) << "no schedule yet";
  FBoxes.Answers = {TModalResult::mrYes};
  QTest::mouseClick(Button(*form, "bbBuAddSchedule"), Qt::LeftButton);
  ASSERT_FALSE(FBoxes.Hints.isEmpty());
  EXPECT_TRUE(FBoxes.Hints.last().contains("Add new schedule for this backup?"));
  // IndexOf gives the first slot that holds the task, or a negative number when none does.
  const int slot = form->AutoTasks().IndexOf(task);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(form->findChild<QStackedWidget*>()->currentWidget(), form->AutoPage());
  EXPECT_EQ(form->AutoPage()->AutoTaskNr(), slot);

  // Adding the schedule left the automatic-backup page in front, so the backup page is brought
  // back before its edit button is clicked.
  form->ShowBackupPage();
  EXPECT_EQ(form->findChild<QLabel*>("pnTitle")->text(), "Data backups");
  ASSERT_TRUE(edit->isEnabled());
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(form->AutoPage()->AutoTaskNr(), slot);
  EXPECT_EQ(form->findChild<QLabel*>("pnTitle")->text(), "Backup schedules");

  // With every slot taken the question is followed by the limit, and no slot changes.
  for (int i = 0; i < form->AutoTasks().Count(); ++i)
    if (form->AutoTasks()[i].IsFree())
      form->AutoTasks()[i].SetTask(FDir.File("other.buj"));
  form->ShowBackupPage();
  // Emptied so that the count of two below covers just this click: the question, then the message
  // about the limit.
  FBoxes.Hints.clear();
  FBoxes.Answers = {TModalResult::mrYes};
  QTest::mouseClick(Button(*form, "bbBuAddSchedule"), Qt::LeftButton);
  ASSERT_EQ(FBoxes.Hints.size(), 2);
  EXPECT_EQ(FBoxes.Hints.last(), "The maximum number of 16 backup schedules is exceeded!");
  // The search starts behind the slot found earlier, so -1 means the task did not get a second
  // one.
  EXPECT_EQ(form->AutoTasks().IndexOf(task, slot + 1), -1);
  EXPECT_EQ(form->findChild<QStackedWidget*>()->currentWidget(), form->BackupPage());

  // The tray's "Show window" item brings the backup page back under its own title.
  QAction* header = form->TrayMenu()->findChild<QAction*>("itShowWindow");
  ASSERT_NE(header, nullptr);
  header->trigger();
  EXPECT_EQ(form->findChild<QStackedWidget*>()->currentWidget(), form->BackupPage());
  EXPECT_EQ(form->findChild<QLabel*>("pnTitle")->text(), "Data backups");
}

}  // namespace

TEST_F(BackupPageControls, ExitButtonSaysWhetherClosingEndsOrMovesToTheBackground)
{
  const auto form = OpenWindow();
  auto* exit = form->findChild<QToolButton*>("sbExit");
  auto* keep = form->findChild<QCheckBox*>("cbSysTray");
  QAction* quit = form->findChild<QAction*>("pmiQuit");
  ASSERT_TRUE(exit && keep && quit);
  // The check box may start either way. It is brought to unchecked first, so the texts below
  // follow from a known state.
  if (keep->isChecked())
    QTest::mouseClick(keep, Qt::LeftButton);
  EXPECT_EQ(exit->text(), "End");
  EXPECT_EQ(exit->toolTip(), "Close Tarnwick");
  EXPECT_EQ(quit->text(), "Close Tarnwick");
  QTest::mouseClick(keep, Qt::LeftButton);
  EXPECT_EQ(exit->text(), "Standby");
  EXPECT_EQ(exit->toolTip(), "Move Tarnwick to background");
  EXPECT_EQ(quit->text(), "Move Tarnwick to background");
  // Unchecked again, because the last step needs the button in its "End" meaning and not in
  // "Standby".
  QTest::mouseClick(keep, Qt::LeftButton);
  ASSERT_TRUE(exit->isVisible());
  QTest::mouseClick(exit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible()) << "End closes the window";
}

namespace {

// A task that two slots run lists both; "Edit schedule" and a double-click
// open the automatic-backup page on the slot of the line picked.
TEST_F(BackupPageControls, TheScheduleListShowsEverySlotOfTheTaskAndEditActsOnThePickedOne)
{
  const QString task = ExampleTask("twice.buj", FDir.File("backup"));
  // Written before the window opens, because the window takes its tasks and slots from the
  // settings at its start.
  WriteSettings({"MyBackup/Count=1", "MyBackup/Task0=twice.buj", "Config/TaskCount=16", "AutoTask2/Name=" + task,
                 "AutoTask2/Mode=4", "AutoTask2/BackupTime=64800000 ; 18:00:00", "AutoTask6/Name=" + task,
                 "AutoTask6/Mode=7"});
  const auto form = OpenWindow();
  auto* list = form->BackupPage()->findChild<QListWidget*>("lbTimeSched");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  // Slots are numbered from 0 in the settings and from 1 in the list: AutoTask2 shows as (3) and
  // AutoTask6 as (7).
  EXPECT_TRUE(list->item(0)->text().endsWith("(3)")) << list->item(0)->text().toStdString();
  EXPECT_TRUE(list->item(1)->text().endsWith("(7)")) << list->item(1)->text().toStdString();
  // Slot counts from 0, as AutoTaskNr does. Neighbouring cases expect different slots (6, 2, 6),
  // so a page still showing the slot of the case before would fail.
  struct TCase {
    int Line;
    bool DoubleClick;
    int Slot;
  } const cases[] = {{1, false, 6}, {0, false, 2}, {1, true, 6}};
  for (const TCase& c : cases) {
    // The case before left the automatic-backup page in front; the list has to be visible again to
    // be measured and clicked.
    form->ShowBackupPage();
    const QRect line = list->visualItemRect(list->item(c.Line));
    // Picks the line for both ways. The button has nothing else to tell it which of the two slots
    // is meant.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
    if (c.DoubleClick)
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line.center());
    else
      QTest::mouseClick(Button(*form, "bbBuEditSchedule"), Qt::LeftButton);
    EXPECT_EQ(form->findChild<QStackedWidget*>()->currentWidget(), form->AutoPage()) << c.Line;
    EXPECT_EQ(form->AutoPage()->AutoTaskNr(), c.Slot) << c.Line << (c.DoubleClick ? " double-click" : " button");
  }
}

}  // namespace
