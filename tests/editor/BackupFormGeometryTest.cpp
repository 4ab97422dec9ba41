// The editor window's place, size and splitters through the settings file,
// its keys by page and its help topics, offscreen.
#include "backup/TaskEnums.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupTaskFile.h"
#include "backup/EntryDescription.h"
#include "foundation/IniFileUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

namespace {

// Checks how the editor window restores and stores its geometry, and which page, focus and help
// topic its keys lead to. The geometry tests put values under MainWindow in a settings file, load
// them into Form before it is shown, then measure the live window or save to a second file and
// compare. Share measures a splitter as the second pane's part of the first two in per mille,
// rounded down, so panes of 580 and 420 give 420. The splitter needs a laid-out size first, as the
// sum is the divisor. The key tests need an active window.
int Share(const QSplitter* s)
{
  const QList<int> sizes = s->sizes();
  return sizes.value(1) * 1000 / (sizes.value(0) + sizes.value(1));
}

class BackupFormGeometryTest : public BackupFormTest {
protected:
  // Shortcuts and focus only work in the active window, so tests that send keys call this first.
  // The fatal assertion ends this helper alone, not the test that called it.
  void ShowActive()
  {
    Form.show();
    QApplication::setActiveWindow(&Form);
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }
  // The pages' own minimum sizes out of the way, so that only the stored
  // shares decide where the splitters stand.
  void FreeSplitters()
  {
    for (QSplitter* s : {Control<QSplitter>(&Form, "spTools"), Control<QSplitter>(&Form, "spSelection")})
      for (int i = 0; i < s->count(); ++i)
        s->widget(i)->setMinimumSize(1, 1);
  }
  // Collects the requested topics in the order of the key presses. It is a fixture member because
  // the hook that fills it is held by Form, which outlives the test body's locals.
  QStringList Topics;
};

}  // namespace

TEST(EditorSplitters, StoredSharesOutOfBoundsGiveTheDesignShare)
{
  // The arguments are the stored share in per mille, the whole width, and the design share to fall
  // back on. 5‰ of 900 is out of bounds, so 400‰ of 900 gives 360.
  EXPECT_EQ(ToolsPanelWidth(5, 900, 400), 360);  // far under a fifth of the rest
  EXPECT_EQ(ToolsPanelWidth(400, 900, 300), 360);
  // 450‰ of 1000 leaves 550 for the rest, and four fifths of that is 440, so 450 is too wide and
  // the design share of 300‰ is used.
  EXPECT_EQ(ToolsPanelWidth(450, 1000, 300), 300);  // over four fifths of the rest (444)
  EXPECT_EQ(ToolsPanelWidth(900, 900, 300), 270);  // over four fifths of the rest
  // The height has its own bounds: 750 of 1000 is still accepted while 751 and 249 fall back to
  // the design share of 500.
  EXPECT_EQ(SelectionPagesHeight(751, 1000, 500), 500);
  EXPECT_EQ(SelectionPagesHeight(750, 1000, 500), 750);
  EXPECT_EQ(SelectionPagesHeight(249, 1000, 500), 500);
  EXPECT_EQ(SelectionPagesHeight(600, 1000, 500), 600);
}

TEST_F(BackupFormGeometryTest, PlaceAndSplittersRoundTripThroughTheSettingsFile)
{
  TMemIniFile ini(Dir.File("Tarnwick.ini"));
  ini.WriteInteger("MainWindow", "Left", 30);
  ini.WriteInteger("MainWindow", "DualMonPos", 40);  // the older name of MultLeft
  ini.WriteInteger("MainWindow", "Top", 20);
  ini.WriteInteger("MainWindow", "Width", 1200);
  ini.WriteInteger("MainWindow", "Height", 800);
  ini.WriteInteger("MainWindow", "PixelsPerInch", 96);
  // The blanks around the number are deliberate: loading has to accept them, and saving below
  // writes the plain form without them.
  ini.WriteString("MainWindow", "AutoWidth", QString::fromUtf8(" 420 ‰"));
  ini.WriteString("MainWindow", "SelectionsHeight", QString::fromUtf8("600‰"));
  Form.LoadFromIni(ini);
  EXPECT_EQ(Form.Layout().CWidth, 420);
  EXPECT_EQ(Form.Layout().SHeight, 600);

  TMemIniFile out(Dir.File("out.ini"));
  // Saved before the window was ever shown, so the shares written here have to be the loaded ones,
  // not measurements of splitters without a layout.
  Form.SaveToIni(out);
  EXPECT_EQ(out.ReadInteger("MainWindow", "Left", 0), 30);
  EXPECT_EQ(out.ReadInteger("MainWindow", "MultLeft", 0), 40);
  EXPECT_FALSE(out.ValueExists("MainWindow", "DualMonPos"));
  EXPECT_EQ(out.ReadInteger("MainWindow", "Top", 0), 20);
  EXPECT_EQ(out.ReadInteger("MainWindow", "MultTop", 0), 20);  // defaults to Top
  EXPECT_EQ(out.ReadInteger("MainWindow", "Width", 0), 1200);
  EXPECT_EQ(out.ReadInteger("MainWindow", "Height", 0), 800);
  EXPECT_EQ(out.ReadString("MainWindow", "AutoWidth", ""), QString::fromUtf8("420‰"));
  EXPECT_EQ(out.ReadString("MainWindow", "SelectionsHeight", ""), QString::fromUtf8("600‰"));

  // Shown, the splitters take the stored shares and give them back.
  FreeSplitters();
  Form.show();
  // The tolerance of 3 covers whole-pixel panes and the rounding down in Share.
  EXPECT_NEAR(Share(Control<QSplitter>(&Form, "spTools")), 420, 3);
  EXPECT_NEAR(Share(Control<QSplitter>(&Form, "spSelection")), 600, 3);
  // QSplitter spreads the sizes over the space it has, so equal numbers give equal halves whatever
  // the real height is. The save that follows must measure the splitter and not repeat the loaded
  // 600.
  Control<QSplitter>(&Form, "spSelection")->setSizes({500, 500});
  TMemIniFile again(Dir.File("again.ini"));
  Form.SaveToIni(again);
  EXPECT_EQ(again.ReadString("MainWindow", "SelectionsHeight", ""), QString::fromUtf8("500‰"));
}

TEST_F(BackupFormGeometryTest, AShareWithoutThePerMilleSignIsNotRead)
{
  TMemIniFile ini(Dir.File("Tarnwick.ini"));
  ini.WriteString("MainWindow", "AutoWidth", "450");
  ini.WriteString("MainWindow", "SelectionsHeight", QString::fromUtf8("900‰"));
  Form.LoadFromIni(ini);
  FreeSplitters();
  Form.show();
  const int design = Share(Control<QSplitter>(&Form, "spTools"));
  EXPECT_NEAR(design, 400, 3);  // the design share
  EXPECT_NEAR(Share(Control<QSplitter>(&Form, "spSelection")), 567, 3);  // over three quarters: the design share
}

TEST_F(BackupFormGeometryTest, AWindowOutsideTheWorkAreaIsBroughtBackIn)
{
  TMemIniFile ini(Dir.File("Tarnwick.ini"));
  // Both names of each coordinate are set, so neither can supply a position inside the screen. The
  // window starts beyond the right edge and above the top, which tests both directions.
  for (const char* key : {"Left", "MultLeft"})
    ini.WriteInteger("MainWindow", key, 9000);
  for (const char* key : {"Top", "MultTop"})
    ini.WriteInteger("MainWindow", key, -4000);
  Form.LoadFromIni(ini);
  Form.show();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(Form.pos())) << Form.x() << "," << Form.y();
  // QRect::right() is left + width - 1, so the 1 is added to get the edge itself. Together with
  // the position check this also fails for a window that is moved but still larger than the work
  // area.
  EXPECT_LE(Form.x() + Form.width(), area.right() + 1);
  EXPECT_LE(Form.y() + Form.height(), area.bottom() + 1);
}

TEST_F(BackupFormGeometryTest, EachShortcutShowsItsPage)
{
  ShowActive();
  struct Row {
    QKeySequence keys;
    const char* main;
    const char* selection;  // nullptr: any
  };
  const Row rows[] = {
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "tsSettings", nullptr},
      {QKeySequence(Qt::CTRL | Qt::Key_O), "tsOptions", nullptr},
      {QKeySequence(Qt::CTRL | Qt::Key_F), "tsDirectories", "tsFiles"},
      {QKeySequence(Qt::CTRL | Qt::Key_B), "tsDirectories", "tsSubDir"},
      {QKeySequence(Qt::CTRL | Qt::Key_U), "tsDirectories", "tsSubDir"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), "tsDirectories", "tsFiles"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), "tsDirectories", "tsSubDir"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y), "tsDirectories", "tsTypes"},
  };
  auto* pcMain = Control<QTabWidget>(&Form, "pcMain");
  auto* pcSelection = Control<QTabWidget>(&Form, "pcSelection");
  // The comparisons with std::string compare the text; two const char pointers would compare
  // addresses.
  for (const Row& row : rows) {
    // Start elsewhere so that the key has something to change.
    pcMain->setCurrentWidget(Control<QWidget>(&Form, row.main == std::string("tsOptions") ? "tsSettings" : "tsOptions"));
    // The null check comes first because a null pointer must not be compared with a std::string.
    // Rows that expect tsTypes start on tsSubDir, the others on tsTypes, so the expected page is
    // never the starting one.
    pcSelection->setCurrentWidget(
        Control<QWidget>(&Form, row.selection && row.selection == std::string("tsTypes") ? "tsSubDir" : "tsTypes"));
    QTest::keySequence(&Form, row.keys);
    EXPECT_EQ(pcMain->currentWidget()->objectName(), row.main) << row.keys.toString().toStdString();
    if (row.selection)
      EXPECT_EQ(pcSelection->currentWidget()->objectName(), row.selection) << row.keys.toString().toStdString();
  }
  // The focus goes where the key says.
  QTest::keySequence(&Form, QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_EQ(QApplication::focusWidget(), Control<QListWidget>(&Form, "SelectedDirBox"));
}

TEST_F(BackupFormGeometryTest, CtrlSSavesAndF12OpensTheJumpMenuAtTheFocusedControl)
{
  const QString file = Dir.File("tasks/keys.buj");
  TBackupTask task = Src1Task();
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
  ASSERT_TRUE(Form.OpenTask(file, false));
  // Read after opening, so a difference found later comes from the save and not from loading the
  // task.
  const QByteArray before = ReadWholeFile(file);
  ShowActive();
  Control<QCheckBox>(&Form, "cbVerify")->click();
  ASSERT_NE(Form.EditStatus(), TEditStatus::esSaved);
  QTest::keySequence(&Form, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  EXPECT_TRUE(Form.Task().Verify) << "the change is in the task";
  EXPECT_NE(ReadWholeFile(file), before) << "and in its file";

  auto* dest = Control<QWidget>(&Form, "BuDest");
  dest->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), dest);
  // The call returns while the menu is still open, so the menu must not run a blocking loop of its
  // own here.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "the jump menu is open";
  const QPoint under = dest->mapToGlobal(QPoint(0, dest->height()));
  // manhattanLength adds the horizontal and vertical distance, so 4 pixels is the limit for both
  // together.
  EXPECT_LE((menu->pos() - under).manhattanLength(), 4) << "below the focused control";
  // An open popup takes the application's keyboard input, so it must not stay behind for later
  // tests.
  menu->hide();
}

TEST_F(BackupFormGeometryTest, HelpKeysAskForTheTopicOfThePage)
{
  Form.OpenHelpTopic = [this](const QString& topic) { Topics << topic; };
  ShowActive();
  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsSettings"));
  QTest::keyClick(&Form, Qt::Key_F1);
  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsOptions"));
  QTest::keyClick(&Form, Qt::Key_F1);
  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsDirectories"));
  Control<QListWidget>(&Form, "SelectedDirBox")->setFocus();
  QTest::keyClick(&Form, Qt::Key_F1);
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsFiles"));
  // With the focus in the source list, F1 asks for the list's own topic. The focus has to leave it
  // before the selection pages can give theirs.
  Control<QTabWidget>(&Form, "pcSelection")->setFocus();
  QTest::keyClick(&Form, Qt::Key_F1);
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsTypes"));
  QTest::keyClick(&Form, Qt::Key_F1);
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsSubDir"));
  QTest::keyClick(&Form, Qt::Key_F1);
  Control<QListWidget>(&Form, "SelectedDirBox")->setFocus();
  // The focus is back in the list as for #budialog above, so only this flag turns the topic into
  // #ftp. F2 in the same state asks for the task page without an anchor.
  Form.Task().BuFtp = true;
  QTest::keyClick(&Form, Qt::Key_F1);
  QTest::keyClick(&Form, Qt::Key_F2);
  EXPECT_EQ(Topics, QStringList({"tn-settings.html", "tn-options.html", "tn-task.html#budialog",
                                 "tn-selections.html#filesel", "tn-selections.html#types",
                                 "tn-selections.html#subdir", "tn-task.html#ftp", "tn-task.html"}));
}

TEST_F(BackupFormGeometryTest, DefaultWindowSizeGivesTheDesignShares)
{
  TMemIniFile ini(Dir.File("Tarnwick.ini"));
  ini.WriteString("MainWindow", "AutoWidth", QString::fromUtf8("300‰"));
  ini.WriteString("MainWindow", "SelectionsHeight", QString::fromUtf8("700‰"));
  Form.LoadFromIni(ini);
  FreeSplitters();
  Form.show();
  // Confirms that the stored share is in effect first; otherwise the reset below could pass
  // without changing anything.
  ASSERT_NEAR(Share(Control<QSplitter>(&Form, "spSelection")), 700, 3);
  auto* item = Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("itmDefaultSize");
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_NEAR(Share(Control<QSplitter>(&Form, "spTools")), 400, 3);
  EXPECT_NEAR(Share(Control<QSplitter>(&Form, "spSelection")), 567, 3);
  TMemIniFile out(Dir.File("out.ini"));
  Form.SaveToIni(out);
  const QString stored = out.ReadString("MainWindow", "SelectionsHeight", "");
  ASSERT_TRUE(stored.endsWith(QChar(0x2030))) << stored.toStdString();
  // The per mille sign is one QChar, so chopping one character leaves the digits. With the sign
  // left on, toInt would fail and return 0.
  EXPECT_NEAR(stored.chopped(1).toInt(), 567, 3);
}

TEST_F(BackupFormGeometryTest, TheSourceListHintIsTheEntrysLongDescription)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  Form.show();
  QListWidgetItem* item = Control<QListWidget>(&Form, "SelectedDirBox")->item(0);
  ASSERT_NE(item, nullptr);
  const QPoint at = Control<QListWidget>(&Form, "SelectedDirBox")->visualItemRect(item).center();
  // Item views handle tool tips on their viewport, and visualItemRect is in viewport coordinates,
  // so the position and the receiver must both belong to the viewport.
  QHelpEvent help(QEvent::ToolTip, at, Control<QListWidget>(&Form, "SelectedDirBox")->viewport()->mapToGlobal(at));
  QApplication::sendEvent(Control<QListWidget>(&Form, "SelectedDirBox")->viewport(), &help);
  QString expected = GetEntryDescription(Form.Task().Entries[0], false);
  // When the row shows its text without "..." or '%', the first line of the description is left
  // out of the hint: "path\ndetails" becomes "details". A description of one line stays whole.
  if (!item->text().contains("...") && !item->text().contains('%') && expected.contains('\n'))
    expected = expected.mid(expected.indexOf('\n') + 1);
  EXPECT_EQ(QToolTip::text(), expected);
  EXPECT_NE(QToolTip::text(), item->toolTip());  // not the plain path the item carries

  Form.Task().Entries[0].IsAvailable = false;
  // The same event is sent again without refreshing the list, so the hint must be made from the
  // task entry at the moment it is asked for.
  QApplication::sendEvent(Control<QListWidget>(&Form, "SelectedDirBox")->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), "not available");
}
