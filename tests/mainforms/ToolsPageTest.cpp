// The tools page of the main window, driven as a user does: a restore
// task made for a backup task and run (the files checked with rsync), a
// verification that passes and then fails on one flipped byte, a cleanup
// made in its dialog and run, and the list commands.
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "main/forms/ToolsPage.h"

#include "backup/RunLog.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/DateTimeUtils.h"
#include "main/ToolTaskPages.h"
#include "main/forms/BackupPage.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/ConfirmFilesDlg.h"
#include "restore/forms/RestoreDlg.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/ExternalTool.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/MsgDialogs.h"
#include "ui/SystemTray.h"
#include "tests/support/GlobalState.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Answers the next message box by the button captioned caption; its text into text.
void AnswerBox(const QString& caption, QString* text = nullptr)
{
  // The answer is armed before the click or call that opens the box, because that call does not
  // return while the box is up. The lambda therefore runs after AnswerBox has returned: caption is
  // copied, and the string behind text must live until the box has been answered.
  AnswerModal<QDialog>([caption, text](QDialog& dialog) {
    QList<QAbstractButton*> buttons;
    if (auto* timed = qobject_cast<TTimedMessageDialog*>(&dialog)) {
      buttons = timed->buttons();
      if (text)
        *text = timed->text();
    } else if (auto* box = qobject_cast<TShowMsgDialog*>(&dialog)) {
      buttons = {box->btLeft, box->btCenter, box->btClose};
      if (text)
        *text = box->stInfo->text();
    }
    // Captions are compared without their mnemonic mark, so "&Yes" matches "Yes". Hidden buttons
    // are passed over, since a box may carry buttons it does not show for this question. A dialog
    // of neither class leaves the list empty and ends in the failure below.
    for (QAbstractButton* b : buttons)
      if (b->isVisible() && b->text().remove(u'&') == caption) {
        b->click();
        return;
      }
    // The box is rejected as well as reported, or the test would hang in its modal loop instead of
    // failing.
    ADD_FAILURE() << "no button " << caption.toStdString() << " in " << dialog.metaObject()->className();
    dialog.reject();
  });
}

// Goes through key events rather than setEditText, so the dialog sees the same signals as from a
// user. The combo box must be editable, as lineEdit() is null otherwise. An empty text just clears
// the field.
void TypeInto(QComboBox* combo, const QString& text)
{
  combo->lineEdit()->selectAll();
  QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(combo->lineEdit(), text);
}

void Click(QAbstractButton* button)
{
  // Qt drops clicks on a disabled button without a word, so that state is made a failure here. The
  // assertion leaves this helper alone; the calling test goes on and fails again at its next
  // check.
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  // The point lies near the left edge at half height, for example (6, 12) on a button 24 pixels
  // high. A radio button or check box reacts on its mark and text, and the middle of a wide one
  // can miss both.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The files that rsync would copy from to into a restored tree (empty: equal).
QStringList RsyncDifferences(const QString& from, const QString& to)
{
  // A dry run (-n) that compares by checksum (-c), so a changed file of equal size and time is
  // still named. The slash after each folder compares their contents and not the folders
  // themselves. The comparison goes one way: a file that exists in to alone is not listed.
  const TToolResult r = RunTool("rsync", {"-rcn", "--out-format=%n", from + "/", to + "/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList names = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  // rsync may name the top folder itself as "./", which is no difference between files.
  names.removeAll("./");
  return names;
}

// Every test of this fixture gets a window of its own. The helpers arm their answers first and
// then click, and the runs are waited for in the event loop, so timers and armed answers work
// meanwhile.
class ToolsPage : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    // Set after the base class has prepared its state and before the window is opened, so the
    // window never runs with the former value. FSavedSettings was built before this line and so
    // holds the settings as they were.
    TnSettings.ViewSettings.AutoWaitTime = 0;
    FForm = OpenWindow();
    UseWindowMessages(true);
  }
  void TearDown() override
  {
    // The reverse of SetUp: the window is destroyed while the base fixture's state still exists,
    // and the base class clears up last.
    UseWindowMessages(false);
    FForm.reset();
    TMainWindowFixture::TearDown();
  }
  TToolTaskPage& Page(TToolKind kind) { return *FForm->ToolsPage()->Page(kind); }
  void Trigger(const char* name)
  {
    auto* action = FForm->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    // trigger() does nothing on a disabled action, so the test would otherwise go on without the
    // command having run.
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
    QApplication::processEvents();
  }
  // A backup task of the sample files in the one-folder layout, backed up
  // by a run from the backup page; the backup folder.
  QString BackedUpTask()
  {
    const QString dest = FDir.File("backups");
    FTask = ExampleTask("docs.buj", dest);
    // The layout is written and saved before the window is given the task. The check at the end
    // compares the backup folder directly with the samples, which works only if the files lie in
    // it without a further folder level.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FTask, false);
    ini.WriteInteger("Global", "DestMode", 2);
    ini.Save();
    FForm->AddBackupTask(FTask);
    TStatusCloser closer;
    AnswerBox("Yes");
    FForm->BackupPage()->StartSelected();
    // These are EXPECT and not ASSERT because gtest's fatal checks need a function returning void,
    // and this one returns the folder. A failed backup is thus reported here, and the calling test
    // still continues.
    EXPECT_TRUE(RunsEnded(*FForm));
    EXPECT_EQ(FForm->ExitCode(), 0);
    EXPECT_EQ(RsyncDifferences(Samples(), dest), QStringList()) << "the backup holds the samples";
    return dest;
  }
  // The folder belongs to the source tree and is shared by the tests, so they read from it and
  // make their changes in the backup or the restored copy. TN_SOURCE_DIR must be a string literal,
  // as it is joined with the path at compile time.
  static QString Samples() { return TN_SOURCE_DIR "/examples/sample-files"; }
  // A verify task comparing backup with the sample files, in the task folder.
  QString SamplesVerifyTask(const QString& name, const QString& backup)
  {
    // Source is the backup and DestDir the folder it is compared with, which the page later shows
    // as its "to" field. The name must carry the extension, since the file is written exactly
    // under it.
    return FDir.Write("tasks/" + name,
                      ("[Verify]\r\nSource=" + backup + "\r\nOrigin=0\r\nDestDir=" + Samples() + "\r\nMode=0\r\n")
                          .toUtf8());
  }
  int StartAndWait(TToolTaskPage& page)
  {
    // Stays -1 if RunFinished never comes, which is how a test tells a start that was declined
    // from a run that ended with a code. Questions and confirmation windows of the run must be
    // armed before the call.
    int finished = -1;
    const auto c = QObject::connect(FForm.get(), &TBuMainForm::RunFinished, [&finished](int code) { finished = code; });
    Click(page.bbStart);
    EXPECT_TRUE(RunsEnded(*FForm));
    // The lambda writes to a local variable by reference, so it must be disconnected before the
    // function returns; a later run would write to a dead variable.
    QObject::disconnect(c);
    return finished;
  }

  // Declared before FForm, so it is initialised before SetUp changes TnSettings and destroyed
  // after the window pointer.
  TSavedValue<TTnSettings> FSavedSettings{TnSettings};
  std::unique_ptr<TBuMainForm> FForm;
  QString FTask;
};

TEST_F(ToolsPage, ARestoreTaskMadeForTheBackupTaskBringsTheFilesBack)
{
  const QString backup = BackedUpTask();
  Trigger("pmiRestore");
  ASSERT_EQ(FForm->ToolsPage()->pcTools->currentIndex(), 0);
  EXPECT_TRUE(FForm->ToolsPage()->sbRestore->isChecked());
  TToolTaskPage& page = Page(TToolKind::Restore);
  EXPECT_FALSE(page.bbStart->isEnabled()) << "nothing to start yet";

  const QString restored = FDir.File("restored");
  const QString rsj = FSettings.TaskFolder + "docs-back.rsj";
  QString source;
  // The dialog runs inside the click on New further down, so the locals captured by reference are
  // still alive. ChooseTaskFile stands in for the file dialog, which would otherwise wait for a
  // user. The option is chosen before the folder is typed, and Save comes before Back so that
  // closing has nothing left to ask.
  AnswerModal<TRestoreDialog>([&](TRestoreDialog& d) {
    source = d.cbSource->currentText();
    d.ChooseTaskFile = [rsj](const QString&, const QString&, bool) { return rsj; };
    QTest::mouseClick(d.rbtSelect, Qt::LeftButton, {}, QPoint(6, d.rbtSelect->height() / 2));
    TypeInto(d.cbDest, restored);
    QTest::mouseClick(d.SaveBtn, Qt::LeftButton);
    QTest::mouseClick(d.bbtBack, Qt::LeftButton);
  });
  Click(page.bbNew);
  EXPECT_EQ(QDir::cleanPath(source), backup) << "pre-filled from the backup task";
  // Three views of one task: the list holds the name relative to the task folder, CurrentTask the
  // full path, and the edit field the name without its extension.
  ASSERT_EQ(page.Names(), QStringList{"docs-back.rsj"});
  EXPECT_EQ(page.CurrentTask(), rsj);
  EXPECT_EQ(page.edTask->text(), "docs-back");
  EXPECT_EQ(QDir::cleanPath(page.edFrom->text()), backup);
  EXPECT_EQ(page.edTo->text(), restored);
  EXPECT_EQ(page.laFrom->text(), "Restore separated files from:");

  // While the run waits in its confirmation window and restores, the tray
  // icon goes round and its tip names the restore.
  const QSystemTrayIcon* tray = TrayIconOf(FForm.get(), 1);
  ASSERT_NE(tray, nullptr);
  // QIcon has no comparison of its pictures, so each icon is drawn at 32 pixels and the images are
  // compared.
  const auto picture = [](const QIcon& icon) { return icon.pixmap(32).toImage(); };
  const QImage still = picture(tray->icon());
  QList<QImage> frames;
  QStringList tips;
  QTimer sampler;
  // The timer fires while StartAndWait and the confirmation window run their event loops. Pictures
  // are kept once each, tips at every tick, so a tip that showed for a short while is still found.
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (const QImage now = picture(tray->icon()); !frames.contains(now))
      frames << now;
    tips << tray->toolTip();
  });
  sampler.start(40);
  TStatusCloser closer;
  AnswerModal<TConfirmFiles>([](TConfirmFiles& w) {
    // Holding the window open for 900 ms gives about 22 samples at 40 ms, enough to see several
    // pictures even though restoring a few files may be over at once.
    QTest::qWait(900);
    QTest::mouseClick(w.OKBtn, Qt::LeftButton);
  }, 3000);
  EXPECT_EQ(StartAndWait(page), 0);
  sampler.stop();
  EXPECT_EQ(RsyncDifferences(Samples(), restored), QStringList());
  // The resting icon is likely to be among the samples from before or after the animation. With it
  // removed, the count of three is one of moving pictures alone.
  frames.removeAll(still);
  EXPECT_GE(frames.size(), 3) << "frames of the animation";
  EXPECT_FALSE(tips.filter(" - Restore files\ndocs-back - ").isEmpty()) << tips.join(" | ").toStdString();
  EXPECT_EQ(picture(tray->icon()), still) << "the icon of its style after the run";
  EXPECT_EQ(tray->toolTip(), GetProgramTitle(3));

  // The list and the current task come back with the next start.
  FForm->SaveSettings();
  // Destroying the window also ends the pages and the tray icon, so page and tray must not be used
  // from here on. Page() is called again to reach the new window's page.
  FForm.reset();
  FForm = OpenWindow();
  FForm->ShowToolsPage(0);
  EXPECT_EQ(Page(TToolKind::Restore).Names(), QStringList{"docs-back.rsj"});
  EXPECT_EQ(Page(TToolKind::Restore).CurrentTask(), rsj);
}

TEST_F(ToolsPage, AVerificationPassesThenFailsOnOneFlippedByte)
{
  const QString backup = BackedUpTask();
  const QString vfj = SamplesVerifyTask("check.vfj", backup);
  FForm->ShowToolsPage(1);
  TToolTaskPage& page = Page(TToolKind::Verify);
  EXPECT_TRUE(page.bbNew->isEnabled()) << "the verify dialog makes new tasks";
  // Replaces the file dialog behind Open and checks on the way what the dialog would have been
  // given. It returns a list, as Open can take several files at once.
  page.ChooseTaskFiles = [vfj](const QString& title, const QString&, const QString& filter) {
    EXPECT_EQ(title, "Load verify task");
    EXPECT_TRUE(filter.startsWith("Verify tasks|*.vfj|")) << filter.toStdString();
    return QStringList{vfj};
  };
  Click(page.bbOpen);
  ASSERT_EQ(page.CurrentTask(), vfj);
  EXPECT_EQ(page.edTo->text(), Samples());
  EXPECT_EQ(page.laInfo->text(), "All files \n") << "mode 0: the age line alone";

  TStatusCloser closer;
  QString question;
  AnswerBox("Yes", &question);
  EXPECT_EQ(StartAndWait(page), 0);
  EXPECT_EQ(question, "Start verify task \"check.vfj\"?");

  QFile copy(backup + "/table.csv");
  ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
  QByteArray bytes = copy.readAll();
  // Flipping the lowest bit changes the first byte but not the length, for example 0x61 becomes
  // 0x60. A comparison of sizes would not notice it, so the verification has to read the contents.
  bytes[0] = char(bytes[0] ^ 0x01);
  // readAll leaves the position at the end; without going back the bytes would be appended and the
  // size would change. Closing the file then puts the change on disk before the next run reads it.
  copy.seek(0);
  copy.write(bytes);
  copy.close();
  AnswerBox("Yes");
  // The same task that gave 0 before now ends with 4, with one byte as the sole difference between
  // the two runs.
  EXPECT_EQ(StartAndWait(page), 4);
  // The error log names the failed job as what it was.
  const QString errors = QString::fromUtf8(ReadWholeFile(AddPathDelimiter(GetLogDir()) + ErrorLogName));
  EXPECT_TRUE(errors.contains("Errors during verification!")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("Errors during backup!")) << errors.toStdString();
  // No answers the question: nothing runs.
  AnswerBox("No");
  EXPECT_EQ(StartAndWait(page), -1);
}

TEST_F(ToolsPage, LogOnTheFinishedVerificationShowsItsLog)
{
  const QString backup = BackedUpTask();
  const QString vfj = SamplesVerifyTask("look.vfj", backup);
  FForm->ShowToolsPage(1);
  TToolTaskPage& page = Page(TToolKind::Verify);
  page.ChooseTaskFiles = [vfj](const QString&, const QString&, const QString&) { return QStringList{vfj}; };
  Click(page.bbOpen);
  bool logPressed = false, viewerShown = false;
  QTimer press;
  // A timer does the pressing, because the test itself is held in StartAndWait until the run ends.
  // The usual sequence over several ticks is: press Log in the status view, close the viewer once
  // it shows, then close the status view. No TStatusCloser stands in this test, as the status view
  // has to stay until Log is pressed.
  QObject::connect(&press, &QTimer::timeout, [&] {
    // The viewer is looked for first, so that while it is open no tick reaches the progress window
    // below and closes it.
    if (TShowTextDialog* viewer = SharedTextViewer(); viewer && viewer->isVisible()) {
      viewerShown = true;
      viewer->reject();
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TProgressWindow*>(w);
      if (!window || !window->InStatusView() || !window->isVisible())
        continue;
      if (logPressed)
        window->CloseStatus();  // the press was ignored: fail rather than hang
      else
        QTest::mouseClick(window->findChild<QPushButton*>("ViewLog"), Qt::LeftButton);
      logPressed = true;
    }
  });
  press.start(50);
  AnswerBox("Yes");
  EXPECT_EQ(StartAndWait(page), 0);
  // The viewer may appear after the run has been reported as ended. The wait gives it up to 100
  // times 20 ms, two seconds, and stops as soon as it has been seen.
  for (int i = 0; i < 100 && !viewerShown; ++i)
    QTest::qWait(20);
  press.stop();
  EXPECT_TRUE(logPressed);
  EXPECT_TRUE(viewerShown) << "Log shows the verification's log";
}

TEST_F(ToolsPage, ACleanupMadeInItsDialogDeletesTheBackedUpFiles)
{
  const QString backup = BackedUpTask();
  Trigger("pmiClean");
  ASSERT_EQ(FForm->ToolsPage()->pcTools->currentIndex(), 2);
  TToolTaskPage& page = Page(TToolKind::Cleanup);
  const QString cuj = FSettings.TaskFolder + "tidy.cuj";
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    EXPECT_EQ(QDir::cleanPath(d.cbDir->currentText()), backup);
    d.ChooseTaskFile = [cuj](bool, const QString&, const QString&) { return cuj; };
    QTest::mouseClick(d.rbAll, Qt::LeftButton, {}, QPoint(6, d.rbAll->height() / 2));
    QTest::mouseClick(d.SaveBtn, Qt::LeftButton);
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  Click(page.bbNew);
  ASSERT_EQ(page.CurrentTask(), cuj);
  EXPECT_EQ(QDir::cleanPath(page.edFrom->text()), backup);
  EXPECT_TRUE(page.laInfo->text().startsWith("All files\n")) << page.laInfo->text().toStdString();

  TStatusCloser closer;
  AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
  EXPECT_EQ(StartAndWait(page), 0);
  QStringList left;
  // Counts files at every depth but no folders, so empty folders left behind by the cleanup do not
  // fail the test.
  for (QDirIterator it(backup, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    left << it.next();
  EXPECT_EQ(left, QStringList());
  EXPECT_TRUE(QFileInfo::exists(Samples() + "/table.csv")) << "the sources stay";
}

TEST_F(ToolsPage, TheTaskDialogsOpenCentredOnTheWindowAndFitASmallScreen)
{
  const QRect screen = FForm->screen()->availableGeometry();
  // Off the screen's middle, where a dialog centred on the screen would not be.
  FForm->resize(500, 400);
  // A 500 by 400 window has its middle at (250, 200) from its corner. Moved to (250, 180) before
  // the screen's middle, it is centred about 20 pixels below it, well beyond the tolerance of 2
  // used below.
  FForm->move(screen.center() - QPoint(250, 180));
  QApplication::processEvents();
  const QPoint centre = FForm->frameGeometry().center();
  for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup}) {
    // The value of the kind doubles as the index of its tab: 0 for restore, 1 for verify and 2 for
    // cleanup.
    FForm->ShowToolsPage(int(kind));
    TToolTaskPage& page = Page(kind);
    QRect shown;
    QSize least;
    AnswerModal<QDialog>([&](QDialog& d) {
      shown = d.frameGeometry();
      // The larger of the layout's minimum and the one set on the dialog, per side, which is the
      // smallest size a user can reach. It is read while the dialog is up, as its sizes are
      // settled then.
      least = d.minimumSizeHint().expandedTo(d.minimumSize());
      d.reject();
    });
    Click(page.bbNew);
    const char* name = kind == TToolKind::Restore ? "restore" : kind == TToolKind::Verify ? "verify" : "cleanup";
    // Centred on the window along each side where the screen has room for it.
    const auto fits = [](int middle, int length, int from, int to) {
      // Leaves 20 pixels free at both ends. With a middle of 960 and a length of 600 on a screen
      // from 0 to 1919, the dialog spans 660 to 1260 and fits; a length of 1900 would begin at 10
      // and not fit.
      return middle - length / 2 >= from + 20 && middle + length / 2 <= to - 20;
    };
    if (fits(centre.x(), shown.width(), screen.left(), screen.right()))
      EXPECT_LE(std::abs(shown.center().x() - centre.x()), 2) << name << " at x " << shown.x();
    if (fits(centre.y(), shown.height(), screen.top(), screen.bottom()))
      EXPECT_LE(std::abs(shown.center().y() - centre.y()), 2) << name << " at y " << shown.y();
    else
      EXPECT_NE(kind, TToolKind::Verify) << "the verify dialog has room on this screen";
    EXPECT_LE(least.width(), 1280) << name;
    EXPECT_LE(least.height(), 720 - 40) << name << ": a 1280x720 screen less its panel";
    EXPECT_LE(shown.width(), 1280 - 40) << name << " opens inside a 1280 px screen";
  }
}

// Each row: how the new restore task is saved in the real file dialog,
// which opens in the task folder: the name typed there (a folder below the
// test folder when it has one), and whether it is saved by the question
// at the close after a run instead of by "Save".
struct TSavedRestoreCase {
  // Becomes the end of the test's name, so gtest needs it unique among the rows and made of
  // letters, digits and underscores.
  const char* Name;
  // A leading "%D" stands for the test folder, which is not known until the test runs.
  const char* Typed;
  bool RunFirst;
  const char* Listed;  // the list's entry
};

// ToolsPage already brings gtest's Test class, so the parameter comes in by WithParamInterface;
// TestWithParam would add a second Test base.
class ToolsPageSavedRestore : public ToolsPage, public ::testing::WithParamInterface<TSavedRestoreCase> {};

TEST_P(ToolsPageSavedRestore, ARestoreTaskSavedInItsNewDialogIsListed)
{
  const TSavedRestoreCase c = GetParam();
  const QString backup = BackedUpTask();
  FForm->ShowToolsPage(0);
  TToolTaskPage& page = Page(TToolKind::Restore);
  const QString typed = QString::fromUtf8(c.Typed).replace("%D", FDir.Path());
  const QString restored = FDir.File("restored");
  QDir().mkpath(FDir.File("elsewhere"));
  // As the list names it: relative to the task folder.
  const QString listed = ToolEntryOfTaskFile(QString::fromUtf8(c.Listed).startsWith("%D")
                                                 ? QString::fromUtf8(c.Listed).replace("%D", FDir.Path())
                                                 : FSettings.TaskFolder + QString::fromUtf8(c.Listed));
  QString folderShown;
  // Used from both branches below and called before the click that leads to the file dialog. It
  // also notes the folder the dialog opened in, which is checked once everything is closed.
  const auto answerFileDialog = [&] {
    AnswerModal<QFileDialog>([&](QFileDialog& d) {
      folderShown = d.directory().absolutePath();
      auto* name = d.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      // Typed with the focus in the name, as a user types: the view then
      // keeps no folder selected on the way.
      QApplication::setActiveWindow(&d);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
      name->setFocus();
      name->selectAll();
      QTest::keyClicks(name, typed);
      // Save clicked: Return would take the name the completer offers for a typed folder.
      auto* buttons = d.findChild<QDialogButtonBox*>("buttonBox");
      ASSERT_NE(buttons, nullptr);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
  };
  AnswerModal<TRestoreDialog>([&](TRestoreDialog& d) {
    QTest::mouseClick(d.rbtSelect, Qt::LeftButton, {}, QPoint(6, d.rbtSelect->height() / 2));
    TypeInto(d.cbDest, restored);
    // In this branch Save is never pressed. The task runs from the dialog unsaved, and it is Back
    // that raises the question. Both the answer to it and the one for the file dialog that follows
    // must be armed before that click.
    if (c.RunFirst) {
      TStatusCloser closer;
      AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
      QTest::mouseClick(d.bbtStart, Qt::LeftButton);
      EXPECT_TRUE(RunsEnded(*FForm));
      EXPECT_EQ(RsyncDifferences(Samples(), restored), QStringList()) << "the run restored the files";
      EXPECT_TRUE(d.SaveBtn->isEnabled()) << "the task is not saved yet";
      answerFileDialog();
      AnswerBox("Yes");
    } else {
      answerFileDialog();
      QTest::mouseClick(d.SaveBtn, Qt::LeftButton);
    }
    QTest::mouseClick(d.bbtBack, Qt::LeftButton);
  });
  Click(page.bbNew);
  EXPECT_EQ(QDir::cleanPath(folderShown), QDir::cleanPath(FSettings.TaskFolder)) << "the file dialog opens in the task folder";
  EXPECT_EQ(page.Names(), QStringList{listed});
  EXPECT_EQ(page.edTo->text(), restored);
  // And after the list is read again.
  FForm->SaveSettings();
  FForm.reset();
  FForm = OpenWindow();
  FForm->ShowToolsPage(0);
  EXPECT_EQ(Page(TToolKind::Restore).Names(), QStringList{listed});
  EXPECT_EQ(Page(TToolKind::Restore).edTo->text(), restored);
}

// The first two rows expect the same entry, so the extension is added when left out and not
// doubled when typed. The rows with "%D" check that an entry outside the task folder is still
// found after a restart.
INSTANTIATE_TEST_SUITE_P(Each, ToolsPageSavedRestore,
                         ::testing::Values(TSavedRestoreCase{"typedWithoutExtension", "home-back", false, "home-back.rsj"},
                                           TSavedRestoreCase{"typedWithExtension", "home-back.rsj", false, "home-back.rsj"},
                                           TSavedRestoreCase{"savedInAnotherFolder", "%D/elsewhere/home-back", false,
                                                             "%D/elsewhere/home-back.rsj"},
                                           TSavedRestoreCase{"savedByTheQuestionAfterARun", "home-back", true,
                                                             "home-back.rsj"},
                                           TSavedRestoreCase{"savedElsewhereByTheQuestionAfterARun",
                                                             "%D/elsewhere/home-back.rsj", true,
                                                             "%D/elsewhere/home-back.rsj"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ToolsPage, ATaskBackToTheOriginalPlaceSaysSo)
{
  // Origin=1 is what makes the page show the original place; the file has no DestDir. The source
  // folder need not exist for the task to be shown.
  const QString rsj = FDir.Write("tasks/home.rsj", "[Restore]\r\nSource=/nowhere\r\nOrigin=1\r\n");
  FForm->ShowToolsPage(0);
  TToolTaskPage& page = Page(TToolKind::Restore);
  page.ChooseTaskFiles = [rsj](const QString&, const QString&, const QString&) { return QStringList{rsj}; };
  Click(page.bbOpen);
  EXPECT_EQ(page.edTo->text(), "Original source");
}

TEST_F(ToolsPage, ListCommandsKeepEachNameOnceAndInOrder)
{
  TToolTaskPage& page = Page(TToolKind::Cleanup);
  FForm->ShowToolsPage(2);
  // An empty list offers New and Open only.
  const auto listCommandsOff = [&page](const char* when) {
    for (QPushButton* b : {page.bbEdit, page.bbSort, page.bbUp, page.bbDown, page.bbRemove, page.bbRemAll, page.bbStart})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString() << " " << when;
    EXPECT_TRUE(page.bbNew->isEnabled() && page.bbOpen->isEnabled()) << when;
  };
  listCommandsOff("at the start");
  QStringList files;
  // The names are given unsorted, so that keeping the order and sorting it have different results.
  for (const char* name : {"b.cuj", "A.cuj", "c.cuj"})
  {
    files << FSettings.TaskFolder + name;
    QFile f(files.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Cleanup]\r\nDirectory=/nowhere\r\n");
  }
  page.ChooseTaskFiles = [&files](const QString&, const QString&, const QString&) { return files; };
  Click(page.bbOpen);
  EXPECT_EQ(page.Names(), (QStringList{"b.cuj", "A.cuj", "c.cuj"})) << "several files keep their order";
  EXPECT_EQ(page.CurrentTask(), files[0]);
  // Opened again, they stay once each.
  Click(page.bbOpen);
  EXPECT_EQ(page.Names(), (QStringList{"b.cuj", "A.cuj", "c.cuj"}));

  AnswerBox("Yes");
  // The current task is b.cuj. Sorting moves it from row 0 to row 1, and the selection follows the
  // task rather than the row.
  Click(page.bbSort);
  EXPECT_EQ(page.Names(), (QStringList{"A.cuj", "b.cuj", "c.cuj"}));
  EXPECT_EQ(page.lbTasks->currentItem()->text(), "b.cuj") << "the selection stays";
  Click(page.bbUp);
  EXPECT_EQ(page.Names(), (QStringList{"b.cuj", "A.cuj", "c.cuj"}));
  // Click insists on an enabled button, so this also shows that Up stays enabled on the top row
  // and simply has no effect there.
  Click(page.bbUp);
  EXPECT_EQ(page.Names(), (QStringList{"b.cuj", "A.cuj", "c.cuj"})) << "the top stays";
  // The window's keys move the selection of the list shown.
  QTest::keyClick(FForm.get(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(page.Names(), (QStringList{"A.cuj", "b.cuj", "c.cuj"}));
  EXPECT_EQ(page.lbTasks->currentRow(), 1);
  QTest::keyClick(FForm.get(), Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(page.Names(), (QStringList{"b.cuj", "A.cuj", "c.cuj"}));

  // The last one removed: the one before it becomes current.
  page.lbTasks->setCurrentRow(2);
  AnswerBox("Yes");
  Click(page.bbRemove);
  EXPECT_EQ(page.Names(), (QStringList{"b.cuj", "A.cuj"}));
  EXPECT_EQ(page.CurrentTask(), files[1]);
  EXPECT_TRUE(QFileInfo::exists(files[2])) << "only the entry goes";

  // A file that went: the verify and cleanup pages show an empty pane.
  QFile::remove(files[1]);
  // The entry is still listed though its file is gone; showing the tasks again reads the file anew
  // and finds nothing to fill the pane with.
  page.ShowTasks();
  EXPECT_TRUE(page.edTask->text().isEmpty());
  EXPECT_FALSE(page.bbStart->isEnabled());
  EXPECT_FALSE(page.bbShortcut->isEnabled());

  AnswerBox("Yes");
  Click(page.bbRemAll);
  EXPECT_TRUE(page.Names().isEmpty());
  EXPECT_TRUE(page.CurrentTask().isEmpty());
  listCommandsOff("after Remove all");
}

TEST_F(ToolsPage, AShortcutRunsTheTaskAndPassesTheDesktopEntryCheck)
{
  const QString validator = FindTool("desktop-file-validate");
  if (validator.isEmpty())
    GTEST_SKIP() << "desktop-file-validate is not installed";
  const QString rsj = FDir.Write("tasks/my back.rsj", "[Restore]\r\nSource=/nowhere\r\n");
  TToolTaskPage& page = Page(TToolKind::Restore);
  // Both values are set before the button is pressed: the entry lands in the test folder and not
  // on the real desktop, and its Exec line can be compared with a fixed program path.
  page.DesktopDir = FDir.File("Desktop");
  page.ShortcutProgram = "/opt/tarnwick/tarnwick";
  page.AddTask(rsj);
  FForm->ShowToolsPage(0);
  QString question;
  AnswerBox("Yes", &question);
  Click(page.bbShortcut);
  EXPECT_EQ(question, "Restore task: Create desktop shortcut for \"my back\"?");
  const QString entry = FDir.File("Desktop/Tn-Rest-my back.desktop");
  ASSERT_TRUE(QFileInfo::exists(entry));
  const TToolResult check = RunTool(validator, {entry});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
  const QString text = QString::fromUtf8(ReadWholeFile(entry));
  // The blank in "my back.rsj" makes the quotes matter: without them the path would reach the
  // program as two arguments.
  EXPECT_TRUE(text.contains("Exec=/opt/tarnwick/tarnwick \"" + rsj + "\" /r /h")) << text.toStdString();
  EXPECT_TRUE(text.contains("Comment=Restore: my back"));
  // A second time the question is about replacing it.
  AnswerBox("No", &question);
  Click(page.bbShortcut);
  EXPECT_EQ(question, "Restore task: Replace existing desktop shortcut \"Tn-Rest-my back\"?");
}

// A cleanup task handed over by a second start opens in its dialog and then
// stands at the top of the cleanup list, which shows.
TEST_F(ToolsPage, ACleanupTaskHandedOverOpensInItsDialogAndItsList)
{
  const QString cuj = FSettings.TaskFolder + "given.cuj";
  QFile f(cuj);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("[Cleanup]\r\nDirectory=" + FDir.File("somewhere") + "\r\n").toUtf8());
  f.close();
  QString shown;
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    shown = d.cbDir->currentText();
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  EXPECT_TRUE(FForm->ReceiveTaskFile({TInstanceRequest::Open, cuj}).Taken);
  // Runs the event loop for a moment, so that work queued by the hand-over is done before its
  // results are checked.
  QTest::qWait(100);
  EXPECT_EQ(shown, FDir.File("somewhere"));
  EXPECT_EQ(FForm->ToolsPage()->CurrentIndex(), 2);
  EXPECT_EQ(Page(TToolKind::Cleanup).Names(), QStringList{"given.cuj"});
}

// The tray's "Restore" submenu lists the restore tasks: a click opens one
// in the dialog; one whose file went is said and leaves the list.
TEST_F(ToolsPage, TheTraySubmenuOpensAListedTaskAndDropsAMissingOne)
{
  const QString here = FDir.Write("kept.rsj", ("[Restore]\r\nSource=" + FDir.File("b") + "\r\n").toUtf8());
  const QString gone = FDir.File("gone.rsj");
  TToolTaskPage& page = Page(TToolKind::Restore);
  QFile(here).copy(gone);
  // Added first and therefore listed second, since a new task goes to the top. Its file is removed
  // after both are in the list, so the entry outlives the file.
  page.AddTask(gone);
  page.AddTask(here);
  QFile::remove(gone);
  auto* sub = FForm->findChild<QAction*>("itRestore");
  ASSERT_NE(sub, nullptr);
  // Fills the submenu as opening it would, without showing a popup that would then hold the mouse
  // and keyboard.
  emit sub->menu()->aboutToShow();
  QList<QAction*> items;
  for (QAction* a : sub->menu()->actions())
    if (a->objectName() == "itHistory")
      items << a;
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), here);
  QString error;
  CatchMessage(error);
  items[1]->trigger();
  EXPECT_EQ(error.remove('\r'), "File\n\"" + gone + "\"\nnot found!");
  // The file lies outside the task folder, so its entry is the full path and not a bare name.
  EXPECT_EQ(page.Names(), QStringList{here});
  QString source;
  AnswerModal<TRestoreDialog>([&](TRestoreDialog& d) {
    source = d.cbSource->currentText();
    QTest::mouseClick(d.bbtBack, Qt::LeftButton);
  });
  items[0]->trigger();
  EXPECT_EQ(source, FDir.File("b"));
}

// The summary texts of the three kinds from the keys of the task file.
TEST(ToolSummary, TextsFollowTheKeysOfTheFile)
{
  TTempDir dir;
  // A fixed day, so that texts worked out from today's date do not change with the clock.
  const QDate today(2025, 3, 10);
  struct TCase {
    TToolKind Kind;
    const char* Keys;
    const char* Info;
    const char* From;
  };
  // The label depends on the source too: RestoreMode=2 gives a single archive for x.zip but
  // separated files for a folder. TimeCount=1 gives "1 day" and 12345 gives "12,345 days". An
  // unknown Mode, 99, counts as no age limit and leaves "All files " with its blank.
  const TCase cases[] = {
      {TToolKind::Restore, "Source=/b/x.zip\r\nRestoreMode=2\r\nMode=3\r\nTimeCount=1\r\nOverwrite=1\r\n",
       "All files older than 1 day\r\noverwrite older files", "Restore from single zip archive:"},
      {TToolKind::Restore, "Source=/b/dir\r\nRestoreMode=2\r\nMode=4\r\nTimeCount=12345\r\nFilterMode=1\r\n"
                           "Filter=*.txt\r\nRegular=1\r\n",
       "All files not older than 12,345 days\r\nmatching to \"*.txt\" (RE)\r\noverwrite no files",
       "Restore separated files from:"},
      {TToolKind::Verify, "Source=/b/y.zip\r\nVerifyMode=1\r\nMode=99\r\nFilterMode=2\r\nFilter=*.tmp\r\n",
       "All files \r\nnot matching to \"*.tmp\"", "Verify zip archives per directory:"},
      {TToolKind::Cleanup, "Directory=/b\r\nSubject=0\r\nFilterMode=0\r\nMode=0\r\nTypes=0\r\nSync=0\r\n",
       "All files\r\n", "Cleanup directory:"},
      {TToolKind::Cleanup, "Directory=/b\r\nSubject=2\r\nFilterMode=1\r\nFilter=x\r\nMode=2\r\nTimeCount=3\r\n"
                           "Types=2\r\nTypeList=.iso\r\nSync=1\r\n",
       "Only security backups matching to \"x\"\r\nolder than 3 weeks\r\nall except these file types: \".iso\"\r\n"
       "Synchronize with source directory",
       "Cleanup directory:"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const TToolKindInfo info = ToolKindInfo(c.Kind);
    const QString file =
        dir.Write(QString("t%1.%2").arg(n++).arg(info.Extension), ("[" + info.Section + "]\r\n" + c.Keys).toUtf8());
    const TToolSummary s = ReadToolSummary(c.Kind, file, today);
    ASSERT_TRUE(s.Valid);
    EXPECT_EQ(s.Info, QString(c.Info)) << c.Keys;
    EXPECT_EQ(s.FromLabel, QString(c.From)) << c.Keys;
  }
  EXPECT_FALSE(ReadToolSummary(TToolKind::Restore, dir.File("missing.rsj")).Valid);
  // A date that is none: one year before today.
  const QString noDate = dir.Write("nodate.rsj", "[Restore]\r\nMode=1\r\nDate=nonsense\r\nOverwrite=0\r\n");
  // With 10 March 2025 as today the fallback is 10 March 2024. The expected date goes through
  // DateToDisplayStr as well, so the test does not depend on how dates are written.
  EXPECT_EQ(ReadToolSummary(TToolKind::Restore, noDate, today).Info,
            "All files older than " + DateToDisplayStr(DateTimeFromQt(QDateTime(QDate(2024, 3, 10), QTime()))) +
                "\r\noverwrite all files");
}

// Where a summary says the files come from and go to: a folder, the
// server's address with its port and folder, the original place.
TEST(ToolSummary, SourceAndTargetFollowTheKeysOfTheFile)
{
  TTempDir dir;
  struct TCase {
    TToolKind Kind;
    const char* Keys;
    // Null marks the server row, where the host and port are looked for in the text instead of
    // comparing the whole of it.
    const char* From;
    const char* To;
  };
  // Two rows hold a key that must lose: Origin=1 wins over DestDir, and FtpBackup=1 over Source.
  // The server row opens a second section, [Ftp], inside its keys, as the loop writes just the
  // first section header.
  const TCase cases[] = {
      {TToolKind::Restore, "Source=/b/Sicherung\r\nDestDir=/z/zurück\r\n", "/b/Sicherung", "/z/zurück"},
      {TToolKind::Restore, "Source=/b\r\nOrigin=1\r\nDestDir=/z\r\n", "/b", "Original source"},
      {TToolKind::Verify, "FtpBackup=1\r\nSource=/ignored\r\n[Ftp]\r\nHost=ftp.example\r\nPort=2121\r\nSubDir=/s\r\n",
       nullptr, ""},
      {TToolKind::Cleanup, "Directory=/alt/räumen\r\n", "/alt/räumen", ""},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const TToolKindInfo info = ToolKindInfo(c.Kind);
    const QString file =
        dir.Write(QString("s%1.%2").arg(n++).arg(info.Extension), ("[" + info.Section + "]\r\n" + c.Keys).toUtf8());
    const TToolSummary s = ReadToolSummary(c.Kind, file);
    ASSERT_TRUE(s.Valid);
    if (c.From)
      EXPECT_EQ(s.From, QString::fromUtf8(c.From)) << c.Keys;
    else
      EXPECT_TRUE(s.From.contains("ftp.example") && s.From.contains("2121") && !s.From.contains("ignored"))
          << s.From.toStdString();
    EXPECT_EQ(s.To, QString::fromUtf8(c.To)) << c.Keys;
  }
}

TEST(ToolList, ThirtyNamesKeepTheirFirstTwentyFiveEachOnce)
{
  QStringList names;
  for (int i = 0; i < 30; ++i)
    names << QString("t%1.rsj").arg(i);
  // T1 differs from t1 in case alone and counts as the same name. Of the 31 names t0 to t24 must
  // remain: duplicates go before the list is cut, as cutting first would leave 24 names ending
  // with t23.
  names.insert(3, "T1.rsj");
  const QStringList kept = NormalizeToolList(names);
  ASSERT_EQ(kept.size(), 25);
  EXPECT_EQ(kept.mid(0, 4), (QStringList{"t0.rsj", "t1.rsj", "t2.rsj", "t3.rsj"})) << "a name listed twice stays first";
  EXPECT_EQ(kept.last(), "t24.rsj");
}

}  // namespace
