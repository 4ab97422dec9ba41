// The watchdog's main window driven by its controls: entries added from a
// task file, switched off and on, removed, edited with the main program;
// monitoring started and a backup asked for; the log panel and the daily
// log; the settings file written on closing; the tray and settings menus,
// and a desktop without a notification area; the dark style; the least
// height.
#include "SentrelWindowFixture.h"

#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "programs/sentrel/DirectoryWatch.h"
#include "programs/sentrel/MonTask.h"
#include "ui/ShowMemo.h"
#include "ui/StyleUtils.h"
#include "ui/SystemTray.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QClipboard>
#include <QRegularExpression>
#include <QSpinBox>

#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

using namespace sentrel;

namespace {

// Gives an empty string when the file cannot be opened, so a missing file fails the checks that
// look for text in it.
QString ReadText(const QString& file)
{
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Stops while a large file still waits. The stop itself must only switch the state and hand the
// copying on, while the window takes the result later through its events.
TEST_F(TSentrelWindowTest, StopReturnsAtOnceAndTheCopiesOfWhatWaitedEndAfterIt)
{
  WriteTask(Task(), Spec);
  auto form = Open();
  AddTask(*form, Task());
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  ASSERT_TRUE(form->bbStop->isEnabled());
  // Until the watch holds the whole tree, a new file might go unnoticed, so nothing is written
  // before.
  ASSERT_TRUE(ServeEventsUntil([&] { return form->Monitor().Entry(0).DirWatch->Ready(); }, 60000));
  // A large file, so its copy goes on after the click.
  QFile f(Src("large.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // One MiB, written 64 times.
  const QByteArray block(1 << 20, 'x');
  for (int i = 0; i < 64; ++i)
    f.write(block);
  f.close();
  // The file must be on the waiting list before the stop, or there would be nothing left to copy.
  ASSERT_TRUE(ServeEventsUntil([&] { return form->Monitor().FileCount() == 1; }, 20000));

  // No events are served between this click and the checks below it, so they hold only if the
  // click itself has changed the state.
  QTest::mouseClick(form->bbStop, Qt::LeftButton);
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->bbStart->isEnabled());
  EXPECT_FALSE(form->Monitor().Monitoring());
  // The window reacts meanwhile; the copy ends by itself and is taken.
  ASSERT_TRUE(ServeEventsUntil([&] { return !form->Monitor().CopiesRunning(); }, 60000));
  EXPECT_TRUE(form->meLog->toPlainText().contains("   => 01: " + Src("large.bin")));
  // The task keeps the full original directory structure, so the copy lies at the destination
  // followed by the whole source path. cmp compares the two byte by byte, which would show a copy
  // that was cut short.
  const TToolResult same = RunTool("cmp", {Src("large.bin"), Dst() + Src("large.bin")});
  EXPECT_EQ(same.ExitCode, 0) << same.Out.toStdString();
  // A file that was copied leaves the waiting list.
  EXPECT_EQ(form->Monitor().FileCount(), 0);
}

// Follows one entry through its whole use, each step building on the state the one before left:
// added, switched off, switched on, watched, backed up on request, and then read back from the
// panel, the day's log and the clipboard.
TEST_F(TSentrelWindowTest, AddsAnEntrySwitchesItOffAndOnAndBacksUpOnRequest)
{
  WriteTask(Task(), Spec);
  auto form = Open();
  ASSERT_TRUE(form->isVisible());
  EXPECT_TRUE(form->laNoSched->isVisible());
  AddTask(*form, Task());
  ASSERT_EQ(Lines(form->lbDirs), QStringList{"01: " + Src()});
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form->edTask->text(), Task());
  EXPECT_EQ(form->edBuDest->text(), Dst() + "/");
  EXPECT_EQ(form->laBuMethod->text(), "Method: Full original directory structure");
  EXPECT_EQ(form->laCompress->text(), "No compression");

  // Off: the only entry is not watched, so monitoring does not start.
  ToggleCheck(*form, 0);
  ASSERT_EQ(form->lbDirs->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form->Monitor().Entry(0).MonStatus, TMonTaskStatus::mtDisabled);
  QString error;
  // Set up before the click, because the message box runs its own event loop and the click does
  // not return until it is answered.
  CatchMessage(error);
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  EXPECT_EQ(error, "Please specify at least one directory to be monitored!");
  EXPECT_FALSE(form->bbStop->isEnabled());

  ToggleCheck(*form, 0);
  ASSERT_EQ(form->Monitor().Entry(0).MonStatus, TMonTaskStatus::mtEnabled);
  // The log file is switched on before the start, so that it covers the whole run.
  form->cbWriteLog->click();
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  ASSERT_TRUE(form->bbStop->isEnabled());
  EXPECT_FALSE(form->btnRemove->isEnabled());
  EXPECT_FALSE(form->laNoSched->isVisible());
  EXPECT_EQ(form->pmiStartStop->text(), "Stop monitoring");
  // The letter below must be written under a complete watch, or its change could be missed.
  ASSERT_TRUE(ServeEventsUntil([&] { return form->Monitor().Entry(0).DirWatch->Ready(); }, 60000));

  // While monitoring the check marks stay as they were started.
  ToggleCheck(*form, 0);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form->Monitor().Entry(0).MonStatus, TMonTaskStatus::mtEnabled);

  QFile f(Src("letter.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Dear Anna");
  f.close();
  // The change reaches the window through events. The menu item becomes enabled once a file is
  // waiting, so it also serves as the sign that the file was noticed.
  ASSERT_TRUE(ServeEventsUntil([&] { return form->pmiStartImm->isEnabled(); }, 20000));
  EXPECT_EQ(form->laFiles->text(), "1 file");
  EXPECT_TRUE(form->sbViewFiles->isVisible());
  // Noticing a change does not copy it; that happens only on the request below.
  EXPECT_FALSE(QFile::exists(Dst() + Src("letter.txt")));
  form->pmiStartImm->trigger();
  // The copy can be on the disk before its line is in the log, so the panel is waited for
  // separately.
  ASSERT_TRUE(ServeEventsUntil([&] { return QFile::exists(Dst() + Src("letter.txt")); }, 20000));
  EXPECT_EQ(ReadText(Dst() + Src("letter.txt")), "Dear Anna");

  // The log panel and the day's log file tell the same copy.
  ASSERT_TRUE(ServeEventsUntil([&] { return form->meLog->toPlainText().contains("   => 01: "); }, 20000));
  EXPECT_TRUE(form->meLog->toPlainText().contains("1 file need to be backed up"));
  QTest::mouseClick(form->bbStop, Qt::LeftButton);
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->laNoSched->isVisible());
  // The name carries the current date, so each day has its own file.
  const QString dayLog = form->LogDir() + "Sentrel " + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
  const QString logText = ReadText(dayLog);
  EXPECT_TRUE(logText.contains("   => 01: " + Src("letter.txt"))) << logText.toStdString();
  // EF BB BF is the byte order mark of UTF-8.
  EXPECT_TRUE(ReadWholeFile(dayLog).startsWith("\xEF\xBB\xBF"));

  // "Show log file" opens the chosen log in the viewer.
  QString shown;
  // Both answers are set up before the one click that needs them: it opens the file dialog and,
  // once a file is chosen, the viewer.
  AnswerModal<QFileDialog>([&](QFileDialog& d) {
    d.selectFile(dayLog);
    // QFileDialog makes accept protected, while in QDialog it is public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog&>(d).accept();
  });
  AnswerModal<TShowTextDialog>([&](TShowTextDialog& v) {
    if (auto* memo = v.findChild<QPlainTextEdit*>())
      shown = memo->toPlainText();
    static_cast<QDialog&>(v).reject();
  });
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  EXPECT_TRUE(shown.contains("   => 01: " + Src("letter.txt"))) << shown.toStdString();

  // "Clear log" empties the panel; "Copy log to clipboard" copies it all.
  QTest::mouseClick(form->bbCopy, Qt::LeftButton);
  EXPECT_TRUE(QApplication::clipboard()->text().contains("   => 01: "));
  QTest::mouseClick(form->bbClear, Qt::LeftButton);
  EXPECT_TRUE(form->meLog->toPlainText().isEmpty());
}

// A task may have several sources, but an entry watches one folder, so adding has to ask which.
// The third source here is never created and must not be offered.
TEST_F(TSentrelWindowTest, AddingAskForTheDirectoryOfATaskWithSeveral)
{
  QDir().mkpath(Home("src2"));
  Spec.Sources = {Src(), Home("src2"), Home("gone")};
  WriteTask(Task(), Spec);
  auto form = Open();
  QStringList offered;
  AnswerModal<TSelectListItemDialog>([&](TSelectListItemDialog& d) {
    offered = Lines(d.lbxStringList);
    // Row 1 is the second folder offered.
    d.lbxStringList->setCurrentRow(1);
    d.OKBtn->click();
  });
  AddTask(*form, Task());
  EXPECT_EQ(offered, (QStringList{Src(), Home("src2")}));  // only those that exist
  // The number counts the entries in the window, so the second source of the task is still shown
  // as 01.
  EXPECT_EQ(Lines(form->lbDirs), QStringList{"01: " + Home("src2")});

  // Cancelled: nothing is added.
  AnswerModal<TSelectListItemDialog>([](TSelectListItemDialog& d) { d.CancelBtn->click(); });
  AddTask(*form, Task());
  EXPECT_EQ(form->lbDirs->count(), 1);
}

TEST_F(TSentrelWindowTest, TheFilterButtonShowsTheSelectedEntrysFilters)
{
  // Has to be set before the task is written, because WriteTask calls it for each source to fill
  // in that entry.
  Spec.Entry = [](TExtensionList& e) {
    e.FFilter.SetMode(TFilterMode::fmInclude);
    e.FFilter.SetFilter("*.doc|*.txt");
  };
  WriteTask(Task(), Spec);
  auto form = Open();
  AddTask(*form, Task());
  QStringList lines;
  AnswerModal<TShowFilterDialog>([&](TShowFilterDialog& d) {
    lines = Lines(d.lbFileFilt);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbFilter, Qt::LeftButton);
  // The first line tells the mode and the patterns follow, split at the bar.
  EXPECT_EQ(lines, (QStringList{"only :", "*.doc", "*.txt"}));
}

TEST_F(TSentrelWindowTest, RemovingTheLastEntryEmptiesTheDetails)
{
  WriteTask(Task(), Spec);
  auto form = Open();
  AddTask(*form, Task());
  AddTask(*form, Task());  // the same task and folder may be added twice
  ASSERT_EQ(form->lbDirs->count(), 2);
  // The button removes the selected entry, so the selection is set explicitly.
  form->lbDirs->setCurrentRow(0);
  ClickBoxButton("No");
  QTest::mouseClick(form->btnRemove, Qt::LeftButton);
  EXPECT_EQ(form->lbDirs->count(), 2);
  // The values are the counts expected after each confirmed removal. The answer is set up anew for
  // each question.
  for (int left : {1, 0}) {
    ClickBoxButton("Yes");
    QTest::mouseClick(form->btnRemove, Qt::LeftButton);
    EXPECT_EQ(form->lbDirs->count(), left);
  }
  EXPECT_TRUE(form->edTask->text().isEmpty());
  EXPECT_TRUE(form->laBuMethod->text().isEmpty());
  // With no entry left the interval box shows 30 within 5 to 295, the range that belongs to
  // seconds.
  EXPECT_EQ(form->reInterval->value(), 30);
  EXPECT_EQ(form->reInterval->minimum(), 5);
  EXPECT_EQ(form->reInterval->maximum(), 295);
}

// Changes the controls in one window, checks the file it leaves, and then opens a second window on
// that file, so saving and loading are each checked on their own.
TEST_F(TSentrelWindowTest, ClosingStoresTheEntriesAndTheControlsForTheNextStart)
{
  WriteTask(Task(), Spec);
  {
    auto form = Open();
    AddTask(*form, Task());
    form->edBakCount->setValue(3);
    ToggleCheck(*form, 0);  // stored as switched off
    form->cbIntUnit->setCurrentIndex(0);
    // Qt sends activated only when the user picks an item, so after setCurrentIndex the test has
    // to send it itself for the window to take the new unit.
    emit form->cbIntUnit->activated(0);
    // Set after the unit, so that 45 falls into the range of the seconds and is saved as 45, not
    // as 45 minutes.
    form->reInterval->setValue(45);
    form->cbSysTray->click();
    // With the tray option on, this button only hides the window; monitoring settings and program
    // stay alive until the menu item ends them.
    QTest::mouseClick(form->bbQuit, Qt::LeftButton);  // into the background
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->TrayIconShown());
    form->pmiQuit->trigger();  // ends the program whatever the check box says
    EXPECT_FALSE(form->GoStandby());
  }
  TUnicodeIniFile ini(IniName(), TIniOpen::ForRead);
  EXPECT_EQ(ini.ReadInteger("Config", "Interval", 0), 45);
  EXPECT_TRUE(ini.ReadBool("Config", "SysTray", false));
  EXPECT_EQ(ini.ReadInteger("Config", "Count", 0), 1);
  EXPECT_EQ(ini.ReadString("Monitor00", "BackupTask", ""), Task());
  EXPECT_EQ(ini.ReadString("Monitor00", "Directory", ""), Src());
  EXPECT_EQ(ini.ReadInteger("Monitor00", "RetainBak", 0), 3);
  EXPECT_FALSE(ini.ReadBool("Monitor00", "Enabled", true));

  // Takes everything from the file just checked, the only link between the two windows.
  auto again = Open();
  ASSERT_EQ(Lines(again->lbDirs), QStringList{"01: " + Src()});
  EXPECT_EQ(again->lbDirs->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(again->edBakCount->value(), 3);
  EXPECT_TRUE(again->cbPeriodic->isChecked());
  EXPECT_EQ(again->cbIntUnit->currentText(), "seconds");
  EXPECT_EQ(again->reInterval->value(), 45);
  EXPECT_TRUE(again->cbSysTray->isChecked());
  EXPECT_EQ(again->bbQuit->toolTip(), "Move program to background");
}

TEST_F(TSentrelWindowTest, AStoredEntryWhoseFolderIsGoneIsLoggedAndInvalid)
{
  WriteTask(Task(), Spec);
  {
    TUnicodeIniFile ini(IniName(), TIniOpen::ForWrite);
    TSentrelConfig c;
    // The first entry's folder is never created. The second brings one file still waiting from an
    // earlier run, which counts although no such file exists in the folder.
    c.Entries = {{Task(), Home("gone"), 0, true, {}, {}}, {Task(), Src(), 0, true, {"a.txt"}, {}}};
    WriteSentrelConfig(ini, c);
    ini.Save();
  }
  auto form = Open();
  ASSERT_EQ(form->lbDirs->count(), 2);
  EXPECT_TRUE(form->meLog->toPlainText().contains("Directory \"" + Home("gone") + "\" not found!"));
  // Stored as enabled, but shown unchecked because its folder is missing.
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form->lbDirs->item(1)->checkState(), Qt::Checked);
  // Switching the entry off drops its waiting files.
  EXPECT_EQ(form->Monitor().FileCount(), 1);
  ToggleCheck(*form, 1);
  EXPECT_EQ(form->Monitor().FileCount(), 0);
  // A forced start without "hide" monitors and shows the window.
  ToggleCheck(*form, 1);
  // The entry was switched on again just before, and closing stores that. Without it the forced
  // start would find no enabled entry with an existing folder and could not monitor.
  form->close();
  auto forced = Open({"/force"});
  EXPECT_TRUE(forced->isVisible());
  EXPECT_TRUE(forced->bbStop->isEnabled());
  EXPECT_FALSE(forced->TrayIconShown());
  forced->pmiQuit->trigger();
}

// The main program started to edit the task, ending as each row says.
TEST_F(TSentrelWindowTest, EditingTheTaskTellsTheMainProgramsResult)
{
  // Both rows use the same task file; the script standing in for the main program differs only in
  // its exit code.
  WriteTask(Task(), Spec);
  // Lies outside the script's folder, which is a new one for each row.
  const QString argsFile = Home("args.txt");
  struct TCase {
    int Exit;
    QString Message;  // empty: none
    // The status the entry must have after the editor has ended; it is disabled before.
    TMonTaskStatus After;
  };
  const TCase cases[] = {
      {0, QString(), TMonTaskStatus::mtEnabled},
      {3, "Error on executing Tarnwick: " + GetResultCodeText(3), TMonTaskStatus::mtDisabled},
  };
  for (const TCase& c : cases) {
    TTempDir bin;
    // The script writes each argument on a line of its own and ends with the row's code. The %s of
    // printf stays as it is, since arg replaces only a percent sign followed by a number.
    MainProgram = bin.WriteScript(
        "tarnwick", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(argsFile).arg(c.Exit).toUtf8());
    auto form = Open();
    AddTask(*form, Task());
    ToggleCheck(*form, 0);  // a disabled entry is enabled again by a good edit
    QString message;
    if (!c.Message.isEmpty())
      CatchMessage(message);
    QTest::mouseClick(form->bbEdit, Qt::LeftButton);
    // The window goes on while the editor is open; its end comes later.
    EXPECT_FALSE(form->bbEdit->isEnabled());
    // The end of the other program arrives as an event. The button is enabled again at that point,
    // so it tells when the result has been handled.
    ASSERT_TRUE(ServeEventsUntil([&] { return form->bbEdit->isEnabled(); }, 30000));
    EXPECT_EQ(message, c.Message) << c.Exit;
    EXPECT_EQ(ReadText(argsFile), Task() + "\n/edit\n");
    // Exit code 0 enables the entry again, while 3 leaves it switched off.
    EXPECT_EQ(form->Monitor().Entry(0).MonStatus, c.After) << c.Exit;
    EXPECT_TRUE(form->bbEdit->isEnabled());
    form->close();
    // Closing has stored this row's entry. If the file stayed, the next window would load it as
    // entry 0 and the checks would look at the old entry instead of the new one.
    QFile::remove(IniName());
  }
}

// With the tray option on, starting and closing both hide the window, and only the quit item ends
// the run.
TEST_F(TSentrelWindowTest, TrayIconAndItsMenuActAsTheirLabelsSay)
{
  WriteTask(Task(), Spec);
  auto form = Open();
  AddTask(*form, Task());
  form->cbSysTray->click();
  EXPECT_EQ(form->bbQuit->toolTip(), "Move program to background");
  // One click both starts the monitoring and hides the window.
  QTest::mouseClick(form->bbStart, Qt::LeftButton);  // starts and goes into the tray
  ASSERT_TRUE(form->bbStop->isEnabled());
  EXPECT_FALSE(form->isVisible());
  ASSERT_TRUE(form->TrayIconShown());
  QSystemTrayIcon* icon = TrayIconOf(form.get(), 2);
  EXPECT_EQ(icon->contextMenu(), form->pmTaskbar);
  EXPECT_EQ(form->TrayInfoText(), "Directories to be monitored\r\n1st Directory: " + Src());

  // A left click while hidden opens the info dialog, a second one keeps it.
  emit icon->activated(QSystemTrayIcon::Trigger);
  QDialog* info = form->TrayInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
  emit icon->activated(QSystemTrayIcon::Trigger);
  // The same pointer shows that the second click opened no further dialog.
  EXPECT_EQ(form->TrayInfo(), info);
  // The button is looked up by its object name, so renaming it in the dialog breaks this line. It
  // brings the main window back.
  QTest::mouseClick(info->findChild<QPushButton*>("btnOpen"), Qt::LeftButton);
  EXPECT_TRUE(form->isVisible());

  form->pmiStartStop->trigger();
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_EQ(form->pmiStartStop->text(), "Start monitoring");
  EXPECT_EQ(form->TrayInfoText(), "Directories to be monitored\r\nThe monitoring is not active!");
  form->pmiStartStop->trigger();
  EXPECT_TRUE(form->bbStop->isEnabled());
  // Closing only hides the window here, so the monitoring goes on; the quit item below is what
  // stops it.
  form->close();  // "Keep running in background": into the tray
  EXPECT_FALSE(form->isVisible());
  form->pmiProg->trigger();
  EXPECT_TRUE(form->isVisible());
  form->pmiQuit->trigger();
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_FALSE(form->isVisible());
}

TEST_F(TSentrelWindowTest, StartOnLogonIsAnAutostartEntryWithHideAndForce)
{
  auto form = Open();
  const QString link = TfrmSentrel::StartupLinkName();
  // The path lies in the test's own home folder, so the autostart entries of the user running the
  // tests are not touched.
  EXPECT_TRUE(link.startsWith(Home("home/.config/autostart/")));
  EXPECT_FALSE(form->pmiStartup->isChecked());
  form->pmiStartup->trigger();
  ASSERT_TRUE(QFile::exists(link));
  const QString entry = ReadText(link);
  // The line breaks on both sides tie the two options to the end of the Exec line, with nothing
  // after them.
  EXPECT_TRUE(entry.contains(QRegularExpression("\nExec=.* /hide /force\n"))) << entry.toStdString();
  // The check against the desktop entry format runs only where the tool is installed; elsewhere it
  // is skipped.
  const QString validate = FindTool("desktop-file-validate");
  if (!validate.isEmpty()) {
    const TToolResult r = RunTool(validate, {link});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
  }
  // Switched on while the entry exists: it is not written again.
  {
    QFile f(link);
    // Adds a mark that would be lost if the program wrote the file anew.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("# kept\n");
  }
  // setChecked does not send triggered, so the mark goes off while the file stays. The trigger
  // after it then switches the item on with an entry already present.
  form->pmiStartup->setChecked(false);
  form->pmiStartup->trigger();
  EXPECT_TRUE(form->pmiStartup->isChecked());
  EXPECT_EQ(ReadText(link), entry + "# kept\n");
  form->pmiStartup->trigger();  // off: the entry goes
  EXPECT_FALSE(QFile::exists(link));
}

// Without an icon a hidden window could not be brought back, so going into the background means
// being minimised. The reason is told once for each window, in the log and in a hint window.
TEST_F(TSentrelWindowTest, WithoutANotificationAreaTheWindowIsMinimisedAndSaysSoOnce)
{
  // Set before the window is opened, which has to find the desktop without a notification area.
  TrayShown = false;
  WriteTask(Task(), Spec);
  const QString told = "The desktop has no notification area: the program is minimised instead and goes on monitoring.";
  // Counts every occurrence in the log panel, so a repeated message shows as 2.
  const auto toldCount = [&](TfrmSentrel& f) { return f.meLog->toPlainText().count(told); };
  {
    auto form = Open();
    AddTask(*form, Task());
    form->cbSysTray->click();
    QTest::mouseClick(form->bbQuit, Qt::LeftButton);  // "Move program to background"
    // Qt counts a minimised window as visible, so both checks hold together; a hidden one would
    // fail the first.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
    EXPECT_EQ(toldCount(*form), 1);
    // The hint is a window of its own and not a child looked up in the form, so it is searched for
    // among the top-level windows by its object name.
    const auto hints = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(hints.begin(), hints.end(), [](QWidget* w) {
      return w->objectName() == "frmShowHint" && w->isVisible();
    })) << "told in a hint window";
    // Restored first, or the window would still be minimised from the first time and the check
    // after closing would prove nothing.
    form->showNormal();
    form->close();
    EXPECT_TRUE(form->isMinimized());
    EXPECT_EQ(toldCount(*form), 1) << "told once";
    // Quitting stores the entry, which the next start with /force needs in order to have something
    // to monitor.
    form->pmiQuit->trigger();
  }
  // The logon entry's start goes to the task bar too, monitoring.
  auto logon = Open({"/hide", "/force"});
  EXPECT_TRUE(logon->isVisible());
  EXPECT_TRUE(logon->isMinimized());
  EXPECT_TRUE(logon->bbStop->isEnabled());
  // A new window has a log of its own, so its first message counts as 1 again.
  EXPECT_EQ(toldCount(*logon), 1);
  logon->pmiQuit->trigger();
}

// One start of the program: its arguments, the stored setting, the desktop's theme, and whether
// the window must come out dark.
struct TDarkCase {
  const char* Name;
  QStringList Args;
  int CfgDarkMode;  // -1: no configuration file
  bool DesktopDark;
  bool Dark;
};

class DarkStyleTest : public TSentrelWindowTest, public ::testing::WithParamInterface<TDarkCase> {};

TEST_P(DarkStyleTest, TheOptionOrTheConfigurationGivesTheDarkStyle)
{
  const TDarkCase& c = GetParam();
  // Written before the window is opened, since the setting has to be there at the start; with -1
  // no file is made.
  if (c.CfgDarkMode >= 0) {
    TUnicodeIniFile cfg(FHome.Config() + "Tarnwick.cfg", TIniOpen::ForWrite);
    cfg.WriteBool("Config", "DarkMode", c.CfgDarkMode != 0);
    cfg.Save();
  }
  // Stands for the desktop's theme for the length of the test; the ":dark" part asks GTK for the
  // dark variant.
  TEnvVar theme("GTK_THEME", c.DesktopDark ? QByteArray("Adwaita:dark") : QByteArray("Adwaita"));
  // Begins light whatever ran before, so a dark style found afterwards comes from the start below.
  SelectDarkMode(false);
  auto form = Open(c.Args);
  EXPECT_EQ(IsStyled(), c.Dark) << ActiveStyle().toStdString();
  // Lightness runs from 0 to 255, so below 128 means a dark background. This checks that the
  // colours really reached the window, not only that a style was chosen.
  EXPECT_EQ(form->palette().color(QPalette::Window).lightness() < 128, c.Dark);
  form->close();
  SelectDarkMode(false);
}

// DarkMode does not force the dark style, it follows the desktop: the same setting gives dark on a
// dark one and light on a light one. With DarkMode off, even a dark desktop gives light. The /dark
// option needs neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, DarkStyleTest,
    ::testing::Values(TDarkCase{"DarkOption", {"/dark"}, -1, false, true},
                      TDarkCase{"DarkModeFollowsADarkDesktop", {}, 1, true, true},
                      TDarkCase{"DarkModeFollowsALightDesktop", {}, 1, false, false},
                      TDarkCase{"WithoutDarkModeLight", {}, 0, true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TSentrelWindowTest, TheWindowIsNeverLowerThanItsDesignAndTheFileNamesTheProgram)
{
  {
    // An older version wrote its own key into [Unicode].
    TUnicodeIniFile ini(IniName(), TIniOpen::ForWrite);
    // Leaves a key named Sentrel in [Unicode], which closing the window has to remove.
    ini.WriteProgramInfo("Sentrel", "6.3.0");
    TSentrelConfig c;
    // Far below the design, to see it raised when the window opens.
    c.Height = 50;
    WriteSentrelConfig(ini, c);
    ini.Save();
  }
  auto form = Open();
  // Taken before the default size is applied, so that it shows what the stored height became.
  const int stored = form->height();
  form->pmiDefaultSize->trigger();  // the designed size
  const int design = form->height();
  EXPECT_EQ(stored, design) << "a stored height below the design is raised";
  // Qt holds a resize to the minimum size, so the design height has to be set as the minimum and
  // not only applied once at the start.
  form->resize(form->width(), design / 2);  // as a user drags the border
  EXPECT_EQ(form->height(), design);
  EXPECT_EQ(form->minimumHeight(), design);
  // Closing writes the file that is opened and checked next.
  form->close();
  const TUnicodeIniFile ini(IniName(), TIniOpen::ForRead);
  EXPECT_EQ(ini.ReadString("Unicode", "Program", ""), "Sentrel");
  EXPECT_EQ(ini.ReadString("Unicode", "Version", ""), GetVersionText(4, "0.0.0.0"));
  EXPECT_EQ(ini.ReadString("Unicode", "Encoding", ""), "UTF-16LE");
  EXPECT_FALSE(ini.ValueExists("Unicode", "Sentrel"));
}

}  // namespace
