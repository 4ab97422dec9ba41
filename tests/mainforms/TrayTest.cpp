// The tray icon of the main window offscreen: "Start backups" from the
// slots, a slot started from the tray with the choice of how it ends, the
// clicks on the icon for a batch start, a visible and a hidden window, the
// window closed into the tray and brought back by the schedule notice, the
// icon style kept in the settings file, the items bound to the main menu,
// the progress tip, the information, immediate-start and date dialogs, and
// the menu and dialogs drawn light and dark for review.
#include "backup/TaskEnums.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ShutdownModes.h"
#include "main/AutoTasks.h"
#include "main/forms/InfoDialogs.h"
#include "main/forms/TrayMenu.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/ExternalTool.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ListSelectDlg.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/SystemTray.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

namespace {

// Adds the helpers that the tray tests share to the main window fixture. Task files go into
// FSettings.TaskFolder, and a test judges a run by the files it finds in the destination it passed
// to ExampleTask.
class Tray : public TMainWindowFixture {
protected:
  // count slots by request, named slot1 ... slotN, each running task.
  void NameSlots(TBuMainForm& form, int count, const QString& task)
  {
    // The index counts from 0 and the slot names from 1, so index 11 gets slot12.buj and is the
    // slot that itStartBackupClick(12) starts.
    for (int i = 0; i < count; ++i) {
      const QString file = FSettings.TaskFolder + QStringLiteral("slot%1.buj").arg(i + 1);
      // QFile::copy does not overwrite. Without this removal, a file left by an earlier round
      // would stay, and the slot would keep the task made for that round's destination.
      QFile::remove(file);
      QFile::copy(task, file);
      form.AutoTasks()[i].SetTask(file);
      form.AutoTasks()[i].BuProcess = TAutoStart::asByRequest;
    }
  }
  static QStringList Captions(const QMenu* menu)
  {
    QStringList captions;
    for (const QAction* a : menu->actions())
      captions << a->text();
    return captions;
  }
  // The lookup goes by object name, so it does not depend on captions or language. findChild gives
  // null for an unknown name and the callers dereference the result directly, so an item renamed
  // in the menu must be renamed in the tests too.
  static QAction* Item(TBuMainForm& form, const char* name)
  {
    return form.TrayMenu()->findChild<QAction*>(QString::fromLatin1(name));
  }
  // Gives bare file names from all levels below dir, so a test need not know which subfolders the
  // backup creates. A directory that was never created gives an empty list, which is the result
  // expected after a cancelled start.
  static QStringList CopiedFiles(const QString& dir)
  {
    QStringList copied;
    for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      copied << QFileInfo(it.next()).fileName();
    return copied;
  }
};

TEST_F(Tray, StartBackupsListsTheNamedSlotsInDecimal)
{
  const auto form = OpenWindow();
  form->BuildTaskMenu();
  EXPECT_FALSE(form->TrayMenu()->itStartBackup->isEnabled()) << "no slot names a task";
  EXPECT_TRUE(form->TrayMenu()->itStartBackup->actions().isEmpty());

  // Twelve slots take the numbers into two digits, so the last entry must read "12 - slot12" and
  // be named itmAuto12. The menu is built again because the slots have changed since the first
  // call.
  NameSlots(*form, 12, ExampleTask("example.buj", FDir.File("backup")));
  form->BuildTaskMenu();
  QStringList expected{"All \"By request\""};
  // One arg() call replaces both %1 marks: n = 3 gives "3 - slot3". The entry for all slots comes
  // before the numbered ones.
  for (int n = 1; n <= 12; ++n)
    expected << QStringLiteral("%1 - slot%1").arg(n);
  EXPECT_TRUE(form->TrayMenu()->itStartBackup->isEnabled());
  EXPECT_EQ(Captions(form->TrayMenu()->itStartBackup), expected);
  EXPECT_EQ(form->TrayMenu()->itStartBackup->actions().last()->objectName(), "itmAuto12");
}

TEST_F(Tray, ASlotStartedFromTheTrayRunsAndEndsAsChosen)
{
  // Each row holds the button to press, whether files must then have been copied, and the mode the
  // suspend hook must have received. Since the recorded mode starts as smNone, the bbOk and
  // bbCancel rows pass only if no other mode is reported.
  const struct {
    const char* Button;
    bool Runs;
    TSuspendMode Suspend;
  } cases[] = {{"bbOk", true, TSuspendMode::smNone},
               {"bbStandby", true, TSuspendMode::smStandby},
               {"bbHibernate", true, TSuspendMode::smHibernate},
               {"bbCancel", false, TSuspendMode::smNone}};
  // The start dialog has to open as a real window for AnswerModal to find its buttons. The
  // recorder FBoxes is put back at the end, because the other tests read their messages from it.
  UseWindowMessages(true);
  for (const auto& c : cases) {
    const auto form = OpenWindow();
    // A destination for each button keeps the rounds apart. In a shared folder, the files copied
    // by the bbOk round would make the cancelled round look as if it had run.
    const QString dest = FDir.File(QStringLiteral("backup-") + c.Button);
    NameSlots(*form, 12, ExampleTask("example.buj", dest));
    TSuspendMode suspended = TSuspendMode::smNone;
    // The hook only notes the mode, so the standby and hibernate rows can be tested on a running
    // machine.
    form->SuspendAfterTrayRun = [&suspended](TSuspendMode mode) { suspended = mode; };
    form->CursorPos = [] { return QPoint(0, 0); };
    QString caption;
    // The answer is set up before the click because the modal dialog holds up itStartBackupClick
    // until it is closed. The caption is read first, while the dialog is still open.
    AnswerModal<TStartImmDialog>([&](TStartImmDialog& d) {
      caption = d.windowTitle();
      d.findChild<QPushButton*>(c.Button)->click();
    });
    TStatusCloser closer;
    form->itStartBackupClick(12);
    // The destination, the mode and the window title are settled only after the run, so nothing is
    // checked before RunsEnded reports the end.
    ASSERT_TRUE(RunsEnded(*form)) << c.Button;
    EXPECT_EQ(caption, "Backup task: slot12");
    EXPECT_EQ(CopiedFiles(dest).contains("shopping-list.txt"), c.Runs) << c.Button;
    EXPECT_EQ(suspended, c.Suspend) << c.Button;
    EXPECT_EQ(form->windowTitle(), form->BaseCaption()) << "the progress is gone from the title";
  }
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
}

TEST_F(Tray, ABatchStartShowsItsStartFlagsAndOpensNoMenu)
{
  const auto form = OpenWindow();
  form->hide();
  // A fixed cursor position keeps the test independent of where the real pointer happens to be.
  form->CursorPos = [] { return QPoint(40, 40); };
  form->SetStartFlags(TStartFlags{TStartFlag::sfBatch, TStartFlag::sfAuto});
  form->TrayLeftClick();
  ASSERT_EQ(FBoxes.Hints.size(), 1);
  EXPECT_EQ(FBoxes.Hints[0], "Startoptions: 0003");
  // A batch start without sfEnd ignores the right click altogether: no menu opens, and the hint
  // count stays at 1 from the left click before.
  form->TrayRightClick();
  EXPECT_FALSE(form->TrayMenu()->isVisible());
  EXPECT_EQ(FBoxes.Hints.size(), 1);

  // Only sfAuto is exchanged for sfEnd, with sfBatch still set, and now the right click does open
  // the menu.
  form->SetStartFlags(TStartFlags{TStartFlag::sfBatch, TStartFlag::sfEnd});
  form->TrayRightClick();
  EXPECT_TRUE(form->TrayMenu()->isVisible()) << "a start with an end action has its menu";
  form->TrayMenu()->hide();
}

// Clicks an item of an open menu where the user would.
void ClickItem(QMenu& menu, const char* name)
{
  // The ASSERT macros return from this helper only, not from the test that calls it, so a test
  // goes on after a failed click and may report follow-up failures.
  QAction* item = menu.findChild<QAction*>(QString::fromLatin1(name));
  ASSERT_NE(item, nullptr) << name;
  ASSERT_TRUE(menu.isVisible()) << name;
  // A real mouse click, unlike trigger(), also goes through the menu's own handling and closes the
  // menu, which the tests check. actionGeometry gives the place in the menu's coordinates, as
  // mouseClick expects it.
  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
}

TEST_F(Tray, TheIconBringsTheWindowBackByItsNoticeAndItsMenu)
{
  const auto form = OpenWindow();
  QSystemTrayIcon* icon = TrayIconOf(form.get(), 1);
  ASSERT_NE(icon, nullptr);
  form->CursorPos = [] { return QPoint(40, 40); };
  TTrayMenu& menu = *form->TrayMenu();

  // A right click opens the menu, the window open or not, with the window first.
  for (bool shown : {true, false}) {
    form->setVisible(shown);
    // The signal of the icon is emitted by hand, so the connection between icon and window is
    // tested as well, which a direct call of TrayRightClick would leave out.
    emit icon->activated(QSystemTrayIcon::Context);
    ASSERT_TRUE(menu.isVisible()) << shown;
    // The question about the default window places would be recorded here if the right click asked
    // it. It must come from itResetProgram alone.
    EXPECT_TRUE(FBoxes.Hints.isEmpty()) << "no question in place of the menu";
    EXPECT_EQ(menu.actions().first()->objectName(), "itShowWindow");
    // The text may carry an ampersand that marks the shortcut letter, so it is removed before the
    // comparison.
    EXPECT_EQ(menu.actions().first()->text().remove(u'&'), "Show window");
    ClickItem(menu, "itShowWindow");
    EXPECT_TRUE(form->isVisible()) << shown;
    EXPECT_FALSE(menu.isVisible());
  }

  // A left click shows the schedules, whose button brings the hidden window back.
  for (bool shown : {true, false}) {
    form->setVisible(shown);
    // Real windows are switched on for the left click alone. The reset questions further down are
    // answered through FBoxes.Answers and need the recorder back in place.
    UseWindowMessages(true);
    bool noticed = false;
    AnswerModal<TShowInfoDialog>([&](TShowInfoDialog& d) {
      // The button is checked before the click, since the click closes the dialog. If no dialog
      // opens, noticed stays false and the test fails instead of passing unnoticed.
      noticed = d.btOpen->isVisible() && d.btOpen->text() == "Control Panel";
      QTest::mouseClick(d.btOpen, Qt::LeftButton);
    });
    emit icon->activated(QSystemTrayIcon::Trigger);
    UseWindowMessages(false);
    SetMessagePresenter(&FBoxes);
    EXPECT_TRUE(noticed) << shown;
    EXPECT_TRUE(form->isVisible()) << shown;
  }

  // The question about the windows' places belongs to "Reset program".
  const QPoint moved(333, 333);
  form->move(moved);
  // The answers are used up in order: the first reset gets No and leaves the window at 333, 333,
  // the second gets Yes and moves it. Two hints after two resets also show that opening the menu
  // asked nothing.
  FBoxes.Answers = {TModalResult::mrNo, TModalResult::mrYes};
  emit icon->activated(QSystemTrayIcon::Context);
  ClickItem(menu, "itResetProgram");
  EXPECT_EQ(form->pos(), moved) << "the user said no";
  emit icon->activated(QSystemTrayIcon::Context);
  ClickItem(menu, "itResetProgram");
  ASSERT_EQ(FBoxes.Hints.size(), 2);
  EXPECT_EQ(FBoxes.Hints[1], GetProgramTitle(3) + "\nReset program windows to default position?");
  EXPECT_NE(form->pos(), moved) << "yes puts the window at its default place";
}

TEST_F(Tray, WithoutATrayTheWindowIsMinimisedInsteadOfHidden)
{
  const auto form = OpenWindow();
  // With background running switched on, a close would hide the window in the tray. Without a tray
  // the user would have no icon to bring it back, so it has to stay reachable as a minimised
  // window.
  form->TrayAvailable = [] { return false; };
  form->SetKeepRunningInBackground(true);
  form->close();
  // Qt counts a minimised window as visible, so both checks are needed: the first rules out a
  // hidden window, the second a close that did nothing.
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isMinimized());
}

TEST_F(Tray, TheNoticeShowsTheSchedulesOfTheSlots)
{
  const auto form = OpenWindow();
  form->hide();
  // The expected text is taken from the form's own slots and clock. Its CR LF line ends are turned
  // into the single \n that the label holds.
  const QString schedules = GetSchedulesAsText(form->AutoTasks(), form->Now()).replace("\r\n", "\n");
  UseWindowMessages(true);
  QString notice;
  AnswerModal<TShowInfoDialog>([&](TShowInfoDialog& d) {
    notice = d.laInfo->text();
    d.btClose->click();
  });
  form->TrayLeftClick();
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
  EXPECT_EQ(notice, schedules);
  EXPECT_FALSE(form->isVisible()) << "Close leaves the window in the tray";
}

TEST_F(Tray, TheIconStyleIsWrittenAsTheStandardIniReaderSeesIt)
{
  TN_REQUIRE_TOOL("python3");
  const auto form = OpenWindow();
  // The styles exclude each other: choosing yellow must also take the check mark off white.
  Item(*form, "itYellowIcon")->trigger();
  EXPECT_TRUE(Item(*form, "itYellowIcon")->isChecked());
  EXPECT_FALSE(Item(*form, "itWhiteIcon")->isChecked());
  // An independent parser reads the file, so an error shared by the program's own writer and
  // reader would still show. strict=False accepts repeated sections and keys, interpolation=None
  // leaves percent signs alone, and the utf-16 codec takes the byte order from the mark at the
  // start of the file.
  const TToolResult read = RunPython(
      "import configparser, sys\n"
      "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
      "c.read(sys.argv[1], encoding='utf-16')\n"
      "print(c['Config']['OldIcon'])\n",
      {FSettings.IniName});
  ASSERT_EQ(read.ExitCode, 0) << read.Err.toStdString();
  EXPECT_EQ(Out(read), "1");
  form->close();
  const auto again = OpenWindow();
  EXPECT_TRUE(Item(*again, "itYellowIcon")->isChecked()) << "read back at the next start";
}

TEST_F(Tray, ItemsOfTheMainMenuTriggerItsActionsOrAreDisabled)
{
  const auto form = OpenWindow();
  // The enabled states are read after this call, which brings the tray items into line with the
  // commands they are bound to.
  form->TrayMenu()->UpdateBoundItems();
  for (const char* name : {"itErrorLog", "itHelpOverview", "itVersion", "itCheckUpdate"})
    EXPECT_TRUE(Item(*form, name)->isEnabled()) << name;
  for (const char* name : {"itRestoreDialog", "itVerifyDialog", "itCleanupDialog"})
    EXPECT_TRUE(Item(*form, name)->isEnabled()) << name;
  // The companion programs are not installed beside this one here.
  for (const char* name : {"itSched", "itRestoreFromZip"})
    EXPECT_FALSE(Item(*form, name)->isEnabled()) << name;
  QAction* errorLog = form->findChild<QAction*>("pmiErrorLog");
  ASSERT_NE(errorLog, nullptr);
  errorLog->setEnabled(false);
  // The command was disabled after the first update, so the tray items are updated again before
  // itErrorLog is read.
  form->TrayMenu()->UpdateBoundItems();
  EXPECT_FALSE(Item(*form, "itErrorLog")->isEnabled()) << "a disabled command stays disabled in the tray";
  QAction* version = form->findChild<QAction*>("pmiVersion");
  ASSERT_NE(version, nullptr);
  int triggered = 0;
  // Counting the signal of the main menu's own action shows that the tray item passes the click on
  // to it. A count of exactly 1 also rules out a second connection.
  QObject::connect(version, &QAction::triggered, [&triggered] { ++triggered; });
  Item(*form, "itVersion")->trigger();
  EXPECT_EQ(triggered, 1);
}

TEST_F(Tray, TheToolTipCarriesTheProgress)
{
  const auto form = OpenWindow();
  form->SetProgressInfo("Backup", "Documents", 42);
  const QSystemTrayIcon* icon = TrayIconOf(form.get(), 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), GetProgramTitle(3) + " - Backup\nDocuments - 42%");
  // With no object name, its line break and text drop out as well: the result is " - Verify - 7%",
  // where the call before gave " - Backup\nDocuments - 42%" after the program title.
  form->SetProgressInfo("Verify", "", 7);
  EXPECT_EQ(form->ProgressInfo(), " - Verify - 7%");
}

TEST_F(Tray, TheTaskBarProgressGoesIntoTheTitleAndTheTipAndStateNoneTakesItBack)
{
  const auto form = OpenWindow();
  const QSystemTrayIcon* icon = TrayIconOf(form.get(), 1);
  ASSERT_NE(icon, nullptr);
  // The tip is kept as it was before any progress, so that the last check can show that state 0
  // restores it exactly.
  const QString tip = icon->toolTip();
  form->SetTaskBarState(2);
  // 50 of 200 is 25 %. The title carries it in front of the caption, the tip at its end.
  form->UpdateTaskBar(50, 200);
  EXPECT_EQ(form->windowTitle(), "25% - " + form->BaseCaption());
  EXPECT_TRUE(icon->toolTip().endsWith(" - 25%")) << icon->toolTip().toStdString();
  form->UpdateTaskBar(7, 0);  // no total yet: 0 %, not a division by zero
  EXPECT_EQ(form->windowTitle(), "0% - " + form->BaseCaption());
  // 300 of 200 would be 150 %, so the value is capped at 100 %.
  form->UpdateTaskBar(300, 200);
  EXPECT_EQ(form->windowTitle(), "100% - " + form->BaseCaption());
  form->SetTaskBarState(0);
  EXPECT_EQ(form->windowTitle(), form->BaseCaption());
  EXPECT_EQ(icon->toolTip(), tip);
}

// ---------------------------------------------------------------- dialogs

class InfoDialogs : public TWindowedTest {};

// Positions are compared with the usable part of the primary screen, not with fixed pixels,
// because its size depends on where the tests run.
QRect WorkArea()
{
  return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST_F(InfoDialogs, TheInformationDialogCentresOnlyForTwoNegativeCoordinates)
{
  // Only -1, -1 asks for centring. In the second row the y value of 200 is taken as a real
  // position, although x is negative.
  const struct {
    QPoint Pos;
    bool Centred;
  } cases[] = {{{-1, -1}, true}, {{-1, 200}, false}};
  for (const auto& c : cases) {
    QRect shown;
    // Both flags start as true, the wrong answer, so the checks below fail if the dialog never
    // opens.
    bool openShown = true, listShown = true;
    AnswerModal<TShowInfoDialog>([&](TShowInfoDialog& d) {
      // The geometry and the visible buttons must be read while the dialog is open, before the
      // click on btClose ends it.
      shown = d.frameGeometry();
      openShown = d.btOpen->isVisible();
      listShown = d.btShowList->isVisible() || d.btStart->isVisible();
      d.btClose->click();
    });
    EXPECT_EQ(ShowInfoList("Notice", "Short", "Open", c.Pos, false, false, false), TModalResult::mrCancel);
    // QRect::center rounds to whole pixels, so an even and an odd width can differ by one although
    // the dialog is centred.
    EXPECT_EQ(std::abs(shown.center().x() - WorkArea().center().x()) <= 1, c.Centred) << c.Pos.y();
    if (!c.Centred)
      EXPECT_EQ(shown.top(), 200);
    EXPECT_GE(shown.width(), 360) << "a short text keeps the designed width";
    EXPECT_FALSE(openShown);
    EXPECT_FALSE(listShown) << "no file list without a callback";
  }
}

TEST_F(InfoDialogs, TheFileListAndTheStartButtonComeWithACallback)
{
  QStringList listed;
  TModalResult result = TModalResult::mrNone;
  AnswerModal<TShowInfoDialog>([&](TShowInfoDialog& d) {
    d.ShowStatus("12:00", "3 files");
    EXPECT_TRUE(d.laFiles->isVisible());
    // The file names come from the callback, so the list is read only after this click. btStart
    // comes last because it closes the dialog with mrContinue.
    d.btShowList->click();
    for (int i = 0; i < d.FileListDlg->Count(); ++i)
      listed << d.FileListDlg->GetItem(i);
    d.btStart->click();
  });
  // The callback gives b.txt before a.txt on purpose: a list that sorted its entries would return
  // them the other way round.
  result = ShowInfoList("Watch", "Line one\r\nLine two", "", QPoint(100, 100), false, false, true,
                        [](QStringList& files) { files << "b.txt" << "a.txt"; });
  EXPECT_EQ(result, mrContinue);
  EXPECT_EQ(listed, (QStringList{"b.txt", "a.txt"})) << "unsorted, as given";
}

TEST_F(InfoDialogs, TheImmediateStartDialogStaysInsideAndAnswersByItsButtons)
{
  const QRect work = WorkArea();
  QPoint topLeft;
  // The dialog is asked for at the very corner of the work area and must be moved in by at least
  // 10 pixels on both axes. The Hibernate button is reported to the caller as mrNo.
  AnswerModal<TStartImmDialog>([&](TStartImmDialog& d) {
    topLeft = d.frameGeometry().topLeft();
    d.bbHibernate->click();
  });
  EXPECT_EQ(StartImmediate(work.topLeft(), "Documents"), TModalResult::mrNo);
  EXPECT_GE(topLeft.x(), work.left() + 10);
  EXPECT_GE(topLeft.y(), work.top() + 10);

  // QDialog calls reject() when Esc is pressed, so this takes the same way as the key.
  AnswerModal<TStartImmDialog>([](TStartImmDialog& d) { d.reject(); });
  EXPECT_EQ(StartImmediate(work.center(), "Documents"), TModalResult::mrCancel) << "Esc cancels";
}

TEST_F(InfoDialogs, TheDateDialogGivesAFixedOrARelativeDate)
{
  // The last day of March is chosen for the month arithmetic: one month back would be 31 February,
  // which does not exist, so the label must show 28 February 2025.
  const TDateTime now = DateTimeFromQt(QDateTime(QDate(2025, 3, 31), QTime(14, 30)));
  TDateSelection sel;
  // Mode 3 counts in months, as the tool tip of reCount confirms. Auto gets a value of its own
  // only to show that the dialog leaves it as it was.
  sel.Mode = 3;
  sel.Count = 1;
  sel.Auto = 2;
  QString shownDate, countHint;
  {
    // The dialog is created directly, not through SelectDate, because its clock has to be fixed
    // before Execute runs.
    TSelectDateDialog dialog;
    dialog.Now = [now] { return now; };
    AnswerModal<TSelectDateDialog>([&](TSelectDateDialog& d) {
      // The label is read before the count goes from 1 to 2, so it belongs to the single month
      // that was passed in.
      shownDate = d.laDate->text();
      countHint = d.reCount->toolTip();
      d.reCount->setValue(2);
      d.btOk->click();
    });
    ASSERT_TRUE(dialog.Execute(QPoint(50, 50), "Delete Log files older than", sel));
  }
  EXPECT_EQ(shownDate, "< " + QLocale().toString(QDate(2025, 2, 28), QLocale::ShortFormat));
  EXPECT_EQ(countHint, "Number of month(s)");
  EXPECT_EQ(sel.Mode, 3);
  EXPECT_EQ(sel.Count, 2);
  EXPECT_EQ(sel.Auto, 2) << "not touched";

  AnswerModal<TSelectDateDialog>([](TSelectDateDialog& d) {
    d.rbFixed->click();
    d.dtpDate->setDate(QDate(2024, 12, 24));
    d.btOk->click();
  });
  ASSERT_TRUE(SelectDate(QPoint(50, 50), "Delete Log files older than", sel));
  EXPECT_EQ(sel.Mode, 0);
  // The whole part of a TDateTime is the day and the fraction the time. floor leaves the day
  // alone, so a fixed date must carry no time of day.
  EXPECT_DOUBLE_EQ(sel.Date, std::floor(DateTimeFromQt(QDateTime(QDate(2024, 12, 24), QTime(0, 0), Qt::UTC))));

  // The selection still holds the fixed date with mode 0. Choosing rbRelative would change the
  // mode if the dialog wrote into sel before OK was pressed.
  const TDateSelection before = sel;
  AnswerModal<TSelectDateDialog>([](TSelectDateDialog& d) {
    d.rbRelative->click();
    d.btCancel->click();
  });
  EXPECT_FALSE(SelectDate(QPoint(50, 50), "Delete Log files older than", sel));
  EXPECT_EQ(sel, before) << "Cancel changes nothing";
}

// ---------------------------------------------------------------- gallery

TEST_F(Tray, TheMenuAndItsDialogsAreDrawnLightAndDark)
{
  SetDarkStyle(SuiteDarkStyleName);
  UseWindowMessages(true);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    // The colour mode is set before the window is opened, so the menu and the dialogs of this
    // round are created in it.
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    NameSlots(*form, 12, ExampleTask("example.buj", FDir.File("backup")));
    form->BuildTaskMenu();
    TTrayMenu& menu = *form->TrayMenu();
    menu.popup(QPoint(20, 20));
    // The popup is laid out and painted while events are processed. A grab before that could show
    // an unfinished menu.
    QApplication::processEvents();
    CheckStyledShot(menu.grab().toImage(), "tray-menu", dark);
    // The submenu is opened by a direct call, since no mouse pointer rests on its item here.
    menu.itStartBackup->popup(QPoint(240, 60));
    QApplication::processEvents();
    CheckStyledShot(menu.itStartBackup->grab().toImage(), "tray-menu-start-backups", dark);
    menu.itStartBackup->hide();
    QMenu* icons = menu.findChild<QAction*>("itIcons")->menu();
    icons->popup(QPoint(240, 200));
    QApplication::processEvents();
    CheckStyledShot(icons->grab().toImage(), "tray-menu-icon-styles", dark);
    icons->hide();
    menu.hide();

    // The last argument opens the dialog and the one before it prepares the open dialog, with
    // nullptr when nothing needs preparing. The position -1, -1 centres the notice.
    ShotWhileOpen<TShowInfoDialog>("tray-schedule-notice", dark, nullptr, [] {
      ShowInfoList(GetProgramTitle(4), "1 - Documents: Today at 18:00\n2 - Pictures: On first logoff on Friday\n"
                                       "12 - Mail: By request",
                   "Control Panel", QPoint(-1, -1), false, true, false);
    });
    ShotWhileOpen<TShowInfoDialog>("info-dialog-with-files", dark,
                                   [](TShowInfoDialog& d) { d.ShowStatus("Next copy at 12:30", "3 changed files"); },
                                   [] {
                                     ShowInfoList("Sentrel", "Watching 2 folders", "", QPoint(-1, -1), false, false,
                                                  true, [](QStringList& f) { f << "a.txt"; });
                                   });
    ShotWhileOpen<TStartImmDialog>("start-immediate", dark, nullptr,
                                   [] { StartImmediate(QPoint(600, 500), "Documents and pictures"); });
    // Modes 0 and 3 are the fixed and the monthly choice from the date dialog's test, so both
    // states of the dialog are drawn.
    for (int mode : {0, 3}) {
      ShotWhileOpen<TSelectDateDialog>(mode == 0 ? "select-date-fixed" : "select-date-relative", dark, nullptr,
                                       [mode] {
                                         TDateSelection sel;
                                         sel.Mode = mode;
                                         sel.Count = 6;
                                         SelectDate(QPoint(-1, -1), "Delete Log files older than", sel);
                                       });
    }
  }
  // The light style and the recorder are restored because both settings outlive this test and
  // would affect the ones after it.
  SelectDarkMode(false);
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
}

}  // namespace
