/*
 * Checks how a list of recent entries appears in menus and combo boxes and how it is kept in an
 * INI file. THistoryList feeds the menus attached to it, THistoryCombo holds such a list itself,
 * and free functions give a plain QComboBox the same behaviour. The newest entry comes first, and
 * a combo's style follows its contents: an editable box with nothing to drop down loses its
 * button.
 */
#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/HistoryCombo.h"
#include "ui/HistoryMenu.h"
#include "ui/ListControls.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QStringList ActionTexts(const QMenu& menu)
{
  QStringList t;
  for (const QAction* a : menu.actions())
    t << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return t;
}

// The width of the drop-down button as the box's style lays it out.
int ArrowWidth(QComboBox* combo)
{
  // The style must be applied before it is asked for the layout. The fixed 200 by 30 rectangle
  // makes the result independent of the widget's own size.
  combo->ensurePolished();
  QStyleOptionComboBox opt;
  opt.initFrom(combo);
  opt.editable = combo->isEditable();
  opt.rect = QRect(0, 0, 200, 30);
  return combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo).width();
}

}  // namespace

TEST(HistoryWidgets, MenuShowsTheEntriesAfterItsOwnActions)
{
  QMenu menu;
  menu.addAction("Open");
  menu.addAction("Save");
  THistoryList list;
  SetHistoryMenu(list, &menu);
  // Counting down makes task0 the newest. Of the 17 entries 15 stay, so task15 and task16 drop
  // out. The labels run from 1 to 9 and then A to F, which makes the last one F.
  for (int i = 16; i >= 0; --i)
    list.AddString("task" + QString::number(i) + ".buj");
  QStringList texts = ActionTexts(menu);
  ASSERT_EQ(texts.size(), 2 + 1 + 15);  // MaxLen 15
  EXPECT_EQ(texts.mid(0, 4), QStringList({"Open", "Save", "-", "1 task0.buj"}));
  EXPECT_EQ(texts.last(), "F task14.buj");

  QString clicked;
  list.OnAutoItemClick = [&](THistoryMenu*, const QString& t) { clicked = t; };
  // Index 4 is the second entry, after two actions, the separator and task0. The handler gets the
  // text without its number.
  menu.actions().at(4)->trigger();
  EXPECT_EQ(clicked, "task1.buj");

  // A click that moves its entry to the top rebuilds the menu under it.
  list.OnAutoItemClick = [&](THistoryMenu*, const QString& t) { list.AddString(t); };
  menu.actions().at(5)->trigger();
  // Events run before the menu is read, so that anything the click has put off is done by then.
  QApplication::processEvents();
  EXPECT_EQ(ActionTexts(menu).at(3), "1 task2.buj");

  // Detaching takes the separator away along with the entries and leaves the menu's own actions.
  SetHistoryMenu(list, nullptr);
  EXPECT_EQ(ActionTexts(menu), QStringList({"Open", "Save"}));
}

TEST(HistoryWidgets, RadioMenuKeepsItsCheckedEntry)
{
  QMenu menu;
  QMenu second;
  THistoryList list;
  list.SetRadioMenu(true);
  SetHistoryMenu(list, &menu);
  SetHistoryMenu2(list, &second);
  list.AddString("b");
  list.AddString("a");
  // The check mark belongs to the entry, not to its place: "b" is second when clicked and third
  // once "c" is added. The second menu has to show the same mark.
  menu.actions().at(1)->trigger();  // "b"
  list.AddString("c");
  ASSERT_EQ(ActionTexts(menu), QStringList({"1 c", "2 a", "3 b"}));
  EXPECT_TRUE(menu.actions().at(2)->isChecked());
  EXPECT_FALSE(menu.actions().at(0)->isChecked());
  EXPECT_EQ(ActionTexts(second), QStringList({"1 c", "2 a", "3 b"}));
  EXPECT_TRUE(second.actions().at(2)->isChecked());
  EXPECT_TRUE(list.SelectMenuItem("c"));
  EXPECT_TRUE(menu.actions().at(0)->isChecked());
  EXPECT_FALSE(menu.actions().at(2)->isChecked());  // one group
}

TEST(HistoryWidgets, HistoryComboWithoutEntriesOrReadOnlyShowsNoButton)
{
  THistoryCombo combo;
  combo.resize(220, combo.sizeHint().height());
  combo.setEditText("ftp.example.org");
  EXPECT_EQ(ComboStyle(&combo), TComboStyle::csSimple);
  EXPECT_EQ(ArrowWidth(&combo), 0);
  SaveScreenshot(combo.grab().toImage(), "history-combo-simple");
  combo.AddItem("ftp.example.org");
  EXPECT_EQ(ComboStyle(&combo), TComboStyle::csDropDown);
  EXPECT_GT(ArrowWidth(&combo), 0);
  SaveScreenshot(combo.grab().toImage(), "history-combo-dropdown");
  combo.SetReadOnly(true);
  EXPECT_EQ(ComboStyle(&combo), TComboStyle::csSimple);
  EXPECT_TRUE(combo.lineEdit()->isReadOnly());
  combo.SetReadOnly(false);
  // Entries that differ only in case count as one, and the newer spelling wins. "mirror" then goes
  // on top, which leaves two entries with FTP at index 1.
  combo.AddItem("FTP.example.org");
  combo.AddItem("mirror.example.org");
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(1), "FTP.example.org");
  EXPECT_EQ(combo.FindItem("ftp"), 1);
  EXPECT_EQ(combo.FindItem("none"), -1);
}

TEST(HistoryWidgets, SimpleComboLeavesTheButtonsOfOtherCombosAlone)
{
  // Each picture comes from a new box of the same size, so only the style can make a difference.
  // The drop-down style is drawn before and after the simple one to show what the simple drawing
  // leaves behind.
  const auto picture = [](TComboStyle style) {
    QComboBox combo;
    combo.setEditable(true);
    SetComboStyle(&combo, style);
    combo.resize(180, 24);
    return combo.grab().toImage();
  };
  const QImage before = picture(TComboStyle::csDropDown);
  const QImage simple = picture(TComboStyle::csSimple);
  EXPECT_NE(simple, before);
  EXPECT_EQ(picture(TComboStyle::csDropDown), before);  // no picture shared with the simple one
}

TEST(HistoryWidgets, LeavingTheComboAddsItsTextToTheHistory)
{
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* combo = new THistoryCombo(&form);
  auto* other = new QLineEdit(&form);
  layout->addWidget(combo);
  layout->addWidget(other);
  form.show();
  // Focus events reach only an active window, and the history is filled when the focus leaves the
  // combo.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  combo->setFocus();
  combo->setEditText("user@host");
  other->setFocus();
  EXPECT_TRUE(combo->Modified());
  EXPECT_EQ(combo->HistoryList().Texts(), QStringList({"user@host"}));
  EXPECT_EQ(combo->currentText(), "user@host");

  // Modified tells a change since the box was first entered.
  combo->setFocus();
  other->setFocus();
  EXPECT_TRUE(combo->Modified());

  auto* unchanged = new THistoryCombo(&form);
  layout->addWidget(unchanged);
  unchanged->setFocus();
  other->setFocus();
  EXPECT_FALSE(unchanged->Modified());
}

TEST(HistoryWidgets, HistoryComboSavesItselfAndLoadsAgain)
{
  TTempDir tmp;
  const QString file = tmp.File("prog.ini");
  {
    THistoryCombo combo;
    combo.SetIniFileName(file);
    combo.SetIniSection("FtpHosts");
    combo.AddItem("b");
    combo.AddItem("a");
  }  // saved when destroyed
  THistoryCombo again;
  again.SetIniFileName(file);
  // File name and section must be set before Loaded, which reads the entries from there.
  again.SetIniSection("FtpHosts");
  again.Loaded();
  EXPECT_EQ(again.HistoryList().Texts(), QStringList({"a", "b"}));
  EXPECT_EQ(again.count(), 2);
}

TEST(HistoryWidgets, ComboBoxAsRecentList)
{
  TTempDir tmp;
  const QString file = tmp.File("prog.ini");
  {
    TMemIniFile ini(file);
    for (int i = 0; i < 12; ++i)
      ini.WriteString("Dest", "History" + QString::number(i), "/bak/" + QString::number(i));
    // The values are only in memory until this writes them; LoadComboHistory opens the file by
    // name.
    ini.UpdateFile();
  }
  QComboBox combo;
  combo.setMaxVisibleItems(5);
  LoadComboHistory(file, "Dest", &combo, -1, false);
  EXPECT_EQ(combo.count(), 5);  // the drop-down count
  EXPECT_EQ(combo.currentText(), "/bak/0");
  EXPECT_EQ(ComboStyle(&combo), TComboStyle::csDropDown);

  // An entry already in the box moves to the top, so the count stays. A new one pushes another out
  // to keep the limit of 5.
  UpdateComboMru(&combo, "/bak/3");
  EXPECT_EQ(combo.itemText(0), "/bak/3");
  EXPECT_EQ(combo.count(), 5);
  AddToComboHistory(&combo, "/new");
  EXPECT_EQ(combo.itemText(0), "/new");
  EXPECT_EQ(combo.count(), 5);

  combo.setMaxVisibleItems(3);
  // The limit of -1 again means the drop-down count, now 3. The file held twelve keys, so saving
  // must also remove the old ones beyond the limit.
  SaveComboHistory(file, "Dest", false, &combo, -1, false);
  const TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadSection("Dest"), QStringList({"History0", "History1", "History2"}));

  QComboBox single;
  // A file that does not exist gives an empty list, and the box gets no button.
  LoadComboHistory(tmp.File("none.ini"), "Dest", &single, 10, false);
  EXPECT_EQ(ComboStyle(&single), TComboStyle::csSimple);
  QComboBox fixed;
  fixed.addItems({"a", "b"});
  UpdateComboMru(&fixed, "b");
  EXPECT_EQ(ComboStyle(&fixed), TComboStyle::csDropDownList);  // a fixed list stays one
  EXPECT_EQ(fixed.itemText(0), "b");
}

TEST(HistoryWidgets, ListAndEditHelpers)
{
  QListWidget list;
  list.addItems({"one", "two"});
  EXPECT_EQ(GetSelectedListItem(&list), QString());
  list.setCurrentRow(1);
  EXPECT_EQ(GetSelectedListItem(&list), "two");

  QLineEdit edit("/bak/");
  // Typing over a selection would replace it, so appending has to drop the selection first to keep
  // the path.
  edit.selectAll();
  AppendEditText(&edit, "%date%");
  EXPECT_EQ(edit.text(), "/bak/%date%");
  EXPECT_FALSE(edit.hasSelectedText());
  EXPECT_EQ(edit.cursorPosition(), edit.text().size());
}
