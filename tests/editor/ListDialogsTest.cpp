/*
 * Tests the dialogs that work on lists: picking and editing entries, ticking entries of a check
 * list, and the separate window that collects lines. The modal ones get their answer queued
 * beforehand and return both the edited list and the selected text. Options are passed as a sum of
 * flags, and these decide which groups of buttons appear. The collecting window is not modal, so
 * its test calls it directly step by step.
 */
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/ListDialogs.h"

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/ui/UiTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ListDialogsTest : public TWindowedTest {};

// Selects exactly the given rows, after dropping whatever was selected before. The rows must
// exist, because item() returns null for any other row; the last one given becomes the current
// row.
void SelectRows(QListWidget* list, std::initializer_list<int> rows)
{
  list->clearSelection();
  for (int r : rows) {
    list->setCurrentRow(r, QItemSelectionModel::Select);
    list->item(r)->setSelected(true);
  }
}

}  // namespace

TEST(ListDialogRules, OptionNumbersConversionAndSelectionAfterRemoval)
{
  // The dialog tests below pass 54 and 42 as bare numbers, so the values of the flags must not
  // shift.
  EXPECT_EQ(unsigned(soEdit | soOrder | soDelAll | soNoConfirm), 54u);
  EXPECT_EQ(unsigned(soEdit | soMulti | soNoConfirm), 42u);
  EXPECT_EQ(ConvertEntries({"A.Txt", "b"}, TTextChange::tcLower), QStringList({"a.txt", "b"}));
  EXPECT_EQ(ConvertEntries({"a"}, TTextChange::tcUpper), QStringList({"A"}));
  // Commas and blanks both separate default entries, while quotes hold "my type" together.
  EXPECT_EQ(DefaultEntries("zip,rar 7z,\"my type\""), QStringList({"zip", "rar", "7z", "my type"}));
  // The arguments are the removed row and the number of entries left. The selection stays on the
  // same row unless that lies past the new end.
  EXPECT_EQ(SelectionAfterRemove(0, 0), -1);  // the only entry went
  EXPECT_EQ(SelectionAfterRemove(2, 2), 1);   // the last of three went
  EXPECT_EQ(SelectionAfterRemove(0, 2), 0);
  // Only bit 0 carries the selection: 6 becomes 7 when selected, 7 becomes 6 when not, and the
  // higher bits stay.
  EXPECT_EQ(FlagWithSelection(6, true), 7);
  EXPECT_EQ(FlagWithSelection(6, false), 6);
  EXPECT_EQ(FlagWithSelection(7, false), 6);
}

TEST_F(ListDialogsTest, EditAndMultiWritesEntriesInLowerCaseAndJoinsTheSelection)
{
  AnswerModal<TSelectFromListDialog>([](TSelectFromListDialog& d) {
    EXPECT_TRUE(d.gbEdit->isVisible());
    EXPECT_FALSE(d.gbMove->isVisible());
    EXPECT_FALSE(d.btnDefault->isVisible());  // no default given
    SelectRows(d.lbxList, {0, 2});
    d.OKBtn->click();
  });
  QStringList list{"ZIP", "Rar", "7Z"};
  QString text;
  // 42 allows editing and multiple selection. The case change reaches the whole list, while the
  // text takes just rows 0 and 2, joined with a bar.
  EXPECT_TRUE(SelectFromList(ScreenCenter, "Types", "Not compressed:", "", 42, 1, TTextChange::tcLower, "", list, text));
  EXPECT_EQ(list, QStringList({"zip", "rar", "7z"}));
  EXPECT_EQ(text, "zip|7z");
}

TEST_F(ListDialogsTest, PickOnlyDoubleClickClosesWithTheEntryAndLeavesTheList)
{
  AnswerModal<TSelectFromListDialog>([](TSelectFromListDialog& d) {
    EXPECT_FALSE(d.gbEdit->isVisible());
    EXPECT_TRUE(d.lbxList->item(1)->isSelected());  // AText preselects
    SelectRows(d.lbxList, {2});
    // Sends the list's signal directly in place of a mouse double click. No OK follows, so the
    // signal alone has to close the dialog.
    emit d.lbxList->itemDoubleClicked(d.lbxList->item(2));
  });
  QStringList list{"one", "two", "three"};
  QString text = "two";
  EXPECT_TRUE(SelectFromList(ScreenCenter, "Pick", "Entries:", "", 0, 1, TTextChange::tcUpper, "", list, text));
  // The returned text is converted to upper case, but without the edit option the list keeps its
  // own spelling.
  EXPECT_EQ(text, "THREE");
  EXPECT_EQ(list, QStringList({"one", "two", "three"}));
}

TEST_F(ListDialogsTest, RemovingAddingAndDefaultsFollowTheButtons)
{
  TSelectFromListDialog dlg;
  AnswerModal<TSelectFromListDialog>([](TSelectFromListDialog& d) {
    SelectRows(d.lbxList, {2});
    d.btnDelete->click();
    EXPECT_EQ(d.lbxList->count(), 2);
    EXPECT_TRUE(d.lbxList->item(1)->isSelected());  // the new last entry
    // After "c" is gone the selection rests on "b" in row 1, so moving up gives "b", "a".
    d.UpBtn->click();
    EXPECT_EQ(d.lbxList->item(0)->text(), "b");
    // Both answers are queued before the click on btnInsert: first the input dialog, then the
    // message box about the refused entry.
    AnswerModal<TInputStringDialog>([](TInputStringDialog& in) {
      EXPECT_EQ(in.windowTitle(), "Add item");
      in.edText->setText("bad entry");
      in.OKBtn->click();
    });
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) {
      EXPECT_EQ(box.stInfo->text(), "Invalid entry: \"bad entry\"");
      box.btClose->click();
    });
    d.btnInsert->click();
    EXPECT_EQ(d.lbxList->count(), 2);
    // The defaults replace the two remaining entries instead of being added to them, hence three
    // and not five. No confirmation is answered here, as 54 contains soNoConfirm.
    d.btnDefault->click();
    EXPECT_EQ(d.lbxList->count(), 3);
    d.OKBtn->click();
  });
  QStringList list{"a", "b", "c"};
  QString text;
  // The caller's own check on new entries; the blank in "bad entry" makes it fail.
  const auto noBlanks = [](const QString& s) { return !s.contains(u' '); };
  EXPECT_EQ(dlg.Execute(ScreenCenter, "Edit", "Entry:", "", 54, 1, TTextChange::tcNone, "x,y,z", list, text, true,
                        noBlanks),
            TModalResult::mrOk);
  EXPECT_EQ(list, QStringList({"x", "y", "z"}));
}

TEST_F(ListDialogsTest, CheckListSetsOnlyBitZeroOfTheFlagWords)
{
  AnswerModal<TSelectListItemsDialog>([](TSelectListItemsDialog& d) {
    // Sorted for display: "alpha" (index 1) first.
    EXPECT_EQ(d.clbItems->item(0)->text(), "alpha");
    d.btSelNone->click();
    d.clbItems->item(1)->setCheckState(Qt::Checked);  // "gamma", index 3 (flag word 6)
    d.OKBtn->click();
  });
  TStringList list;
  // The flag words 1, 3, 5 and 6 must end as 0, 2, 4 and 7. Ticks are matched to the entries by
  // name order on screen, but the list itself keeps its order.
  list.Add("zeta", 1);
  list.Add("alpha", 3);
  list.Add("theta", 5);
  list.Add("gamma", 6);
  EXPECT_TRUE(SelectListEntries(ScreenCenter, "Profiles", "", "Profiles:", list));
  EXPECT_EQ(list.Objects(0).toInt(), 0);
  EXPECT_EQ(list.Objects(1).toInt(), 2);
  EXPECT_EQ(list.Objects(2).toInt(), 4);
  EXPECT_EQ(list.Objects(3).toInt(), 7);
}

TEST_F(ListDialogsTest, ListWindowTakesLinesOnlyOnceItExists)
{
  AddListWindowItem("ignored");  // before it exists: nothing happens
  ShowListWindow(TStatusListPos::spBottomRight, "Errors", "Errors of the run:");
  AddListWindowItem("*** first");
  AddListWindowItem("*** second");
  TShowStringListDialog* w = StringListWindow();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->paBottom->isVisible());
  ASSERT_EQ(w->lbList->count(), 2);
  EXPECT_EQ(w->lbList->item(0)->text(), "*** first");
  CloseListWindow();
  // The pointer is still used after closing, so the window may be hidden here but not destroyed.
  EXPECT_FALSE(w->isVisible());
}
