// The choice, text-input and list-editing dialogs and the two pickers.
#include "UiTestSupport.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "ui/CharTableDialog.h"
#include "ui/EditListDialog.h"
#include "ui/InputTextDialog.h"
#include "ui/NumberEdit.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/SelectDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ChoiceDialogsTest = TWindowedTest;

// ----------------------------------------------------------- choose button

TEST(SelectButtonSlot, RowsOfThreeWithTheCancelButtonAtTheRightEnd)
{
  // Index runs from 0 to N: the values below N are the captions, and Index == N is the cancel
  // button, so a dialog with N captions lays out N + 1 buttons.
  struct TSlotCase {
    int N, Index, Row, Column;
  };
  // The last row is filled from the right. With N = 4 there are five buttons: 0 to 2 fill row 0,
  // and the remaining two take columns 1 and 2 of row 1. With N = 3 the cancel button is left over
  // alone and lands in column 2, not in column 0.
  const TSlotCase cases[] = {
      {0, 0, 0, 2},                                                    // the cancel button alone
      {2, 0, 0, 0}, {2, 1, 0, 1}, {2, 2, 0, 2},                        // one row
      {3, 2, 0, 2}, {3, 3, 1, 2},                                      // a full row, cancel below
      {4, 0, 0, 0}, {4, 2, 0, 2}, {4, 3, 1, 1}, {4, 4, 1, 2},          // right-aligned second row
      {7, 5, 1, 2}, {7, 6, 2, 1}, {7, 7, 2, 2},
  };
  for (const TSlotCase& c : cases) {
    const TButtonSlot s = SelectButtonSlot(c.Index, c.N);
    // The streamed "N/Index" names the table entry that failed, as the line number is the same for
    // all of them.
    EXPECT_EQ(s.Row, c.Row) << c.N << "/" << c.Index;
    EXPECT_EQ(s.Column, c.Column) << c.N << "/" << c.Index;
  }
}

TEST_F(ChoiceDialogsTest, TwoCaptionsMakeOneRowAndEscAnswersCancel)
{
  // The handler has to be handed over before the call that opens the dialog, because ChooseButton
  // does not return until the dialog has been answered.
  AnswerModal<TSelectDialog>([](TSelectDialog& d) {
    ASSERT_EQ(d.Buttons.size(), 3);
    EXPECT_EQ(d.Buttons[0]->text(), "Definitely");
    EXPECT_EQ(d.Buttons[2]->text(), "Cancel");
    EXPECT_EQ(d.windowTitle(), "Confirm");  // the kind's title when none is given
    EXPECT_FALSE(d.cbOption->isVisible());
    for (QPushButton* b : d.Buttons)
      EXPECT_EQ(b->y(), d.Buttons[0]->y());
    // Equal y values do not prove the order within the row, so the x positions are compared
    // pairwise, and the right edge of the last button must still lie inside the dialog.
    EXPECT_LT(d.Buttons[0]->x(), d.Buttons[1]->x());
    EXPECT_LT(d.Buttons[1]->x(), d.Buttons[2]->x());
    EXPECT_LE(d.Buttons[2]->geometry().right(), d.width());
    EXPECT_EQ(d.focusWidget(), d.Buttons[0]);  // pre-selection 0
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(ChooseButton("", "Delete \"/tmp/x\"", TMsgDlgType::mtConfirmation, true, {"Definitely", "To recycle bin"}),
            -1);

  // A click on a caption returns its position in the list passed in: "To recycle bin" is entry 1.
  // Cancel needs a value outside that range, hence the -1 above.
  AnswerModal<TSelectDialog>([](TSelectDialog& d) { d.Buttons[1]->click(); });
  EXPECT_EQ(ChooseButton("Delete", "x", TMsgDlgType::mtWarning, false, {"Definitely", "To recycle bin"}), 1);
}

TEST_F(ChoiceDialogsTest, ASingleCancelButtonAnswersZero)
{
  // With an empty caption list the single button is number 0, and Escape gives the same 0 here,
  // not the -1 it gives when there are captions to choose from.
  for (bool esc : {false, true}) {
    AnswerModal<TSelectDialog>([esc](TSelectDialog& d) {
      ASSERT_EQ(d.Buttons.size(), 1);
      EXPECT_EQ(d.Buttons[0]->text(), "Close");
      if (esc)
        QTest::keyClick(&d, Qt::Key_Escape);
      else
        d.Buttons[0]->click();
    });
    EXPECT_EQ(ChooseButton("Note", "Only this", TMsgDlgType::mtInformation, false, {}, QString(), 0, 0, "Close"), 0);
  }
}

TEST_F(ChoiceDialogsTest, FourCaptionsMakeTwoRightAlignedRows)
{
  AnswerModal<TSelectDialog>([](TSelectDialog& d) {
    ASSERT_EQ(d.Buttons.size(), 5);
    // Five buttons give rows of three and two. Button 3 has to stand under button 1 and button 4
    // under button 2, which is the pixel counterpart of the slots (1, 1) and (1, 2) expected for N
    // = 4.
    EXPECT_GT(d.Buttons[3]->y(), d.Buttons[0]->y());
    EXPECT_EQ(d.Buttons[3]->x(), d.Buttons[1]->x());
    EXPECT_EQ(d.Buttons[4]->x(), d.Buttons[2]->x());
    EXPECT_EQ(d.Buttons[4]->y(), d.Buttons[3]->y());
    EXPECT_FALSE(d.imgIcon->isVisible());  // the custom kind has no icon
    // Button 3 is the first of the second row; the answer still counts through all rows and is 3,
    // not a column number.
    d.Buttons[3]->click();
  });
  EXPECT_EQ(ChooseButton("Start", "What now?", TMsgDlgType::mtCustom, false, {"a", "b", "c", "d"}), 3);
}

TEST_F(ChoiceDialogsTest, TheOptionAddsToButtonsOnly)
{
  AnswerModal<TSelectDialog>([](TSelectDialog& d) {
    EXPECT_TRUE(d.cbOption->isVisible());
    EXPECT_TRUE(d.cbOption->isChecked());  // bit 8 of 257
    EXPECT_EQ(d.focusWidget(), d.Buttons[1]);
    d.Buttons[2]->click();
  });
  // The last argument packs two values: 257 = 256 + 1 ticks the option and puts the focus on
  // button 1. The answer is packed the same way: button 2 with the option still ticked gives 256 +
  // 2 = 258.
  EXPECT_EQ(ChooseButton("Log", "Which log?", TMsgDlgType::mtConfirmation, false, {"a", "b", "c"},
                         "Remember the choice", 0, 257),
            258);

  AnswerModal<TSelectDialog>([](TSelectDialog& d) {
    d.cbOption->setChecked(true);
    d.Buttons.last()->click();
  });
  // Cancel stays -1 although the option is ticked. Adding 256 to it would give 255, which callers
  // could not tell from a real answer.
  EXPECT_EQ(ChooseButton("Log", "Which log?", TMsgDlgType::mtConfirmation, false, {"a", "b"}, "Remember"), -1);
}

// -------------------------------------------------------------- input text

TEST_F(ChoiceDialogsTest, TextWithHistoryPutsTheNewTextFirst)
{
  // The history goes in as beta, alpha and comes back as gamma, alpha, beta: the new text in
  // front, the older ones in the sorted order the dialog showed them in. "start" is just the
  // initial text and does not enter the history.
  QStringList history = {"beta", "alpha"};
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Rename");
    EXPECT_EQ(d.Descriptor->text(), "New name:");
    EXPECT_FALSE(d.CharTabBtn->isVisible());
    ASSERT_EQ(d.TextFeld->count(), 2);
    EXPECT_EQ(d.TextFeld->itemText(0), "alpha");  // sorted
    EXPECT_EQ(d.TextFeld->currentText(), "start");
    d.TextFeld->setEditText("gamma");
    // Return is sent to the line edit inside the combo box, so this also checks that the key gets
    // through to the dialog and accepts it without a click on OK.
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Return);
  });
  QString text = "start";
  ASSERT_TRUE(AskTextWithHistory(ScreenCenter, "Rename", "New name:", false, QString(), &history, true, text));
  EXPECT_EQ(text, "gamma");
  EXPECT_EQ(history, QStringList({"gamma", "alpha", "beta"}));

  // The variable still holds "gamma" from the first dialog. Escape after typing must leave it so:
  // a rejected dialog does not write to the caller's text.
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
    d.TextFeld->setEditText("typed");
    QTest::keyClick(d.TextFeld->lineEdit(), Qt::Key_Escape);
  });
  EXPECT_FALSE(AskText(ScreenCenter, "", "Name:", false, text));
  EXPECT_EQ(text, "gamma");
}

TEST_F(ChoiceDialogsTest, CharacterTableAppendsTheChosenCharacter)
{
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
    EXPECT_TRUE(d.CharTabBtn->isVisible());
    // The handler for the character table is set up inside the handler of the outer dialog, just
    // before the click that opens the table, so the two modal dialogs are answered from the inside
    // out.
    AnswerModal<TCharTableDialog>([](TCharTableDialog& t) {
      QTest::keyClicks(t.leValue, "41");
      EXPECT_EQ(t.CurrentChar(), QChar(u'A'));
      t.OKBtn->click();
    });
    d.CharTabBtn->click();
    // The first cell is character 0: no choice.
    AnswerModal<TCharTableDialog>([](TCharTableDialog& t) {
      t.leValue->setText("0");
      t.OKBtn->click();
    });
    // This second round must leave the text alone. If character 0 were appended, the result would
    // have three characters and differ from "xA" below.
    d.CharTabBtn->click();
    d.OKBtn->click();
  });
  QString text = "x";
  ASSERT_TRUE(AskText(ScreenCenter, "Mask", "Mask:", true, text));
  EXPECT_EQ(text, "xA");
}

TEST_F(ChoiceDialogsTest, HexValueMovesTheGridAndIgnoresOtherTexts)
{
  TCharTableDialog t;
  struct THexCase {
    const char* Text;
    char16_t Expected;
  };
  // The cases share one dialog and depend on their order, because a refused text keeps the
  // character of the case before. "100" is 256 and beyond the last cell, so 'A' stays; "$7a" is
  // 122, 'z', which "zz" then leaves in place; "-1" likewise keeps the character 255 set by "ff".
  for (const THexCase& c : {THexCase{"41", u'A'}, THexCase{"100", u'A'}, THexCase{"$7a", u'z'},
                            THexCase{"zz", u'z'}, THexCase{"ff", u'\u00FF'}, THexCase{"-1", u'\u00FF'}}) {
    t.leValue->setText(c.Text);
    EXPECT_EQ(t.CurrentChar(), QChar(c.Expected)) << c.Text;
  }
  // The column header holds the low hex digit and the row header the high one. The two add up to
  // the character code: column 0F in row F0 is cell FF, the last of the 16 by 16 grid.
  EXPECT_EQ(t.CharGrid->horizontalHeaderItem(15)->text(), "0F");
  EXPECT_EQ(t.CharGrid->verticalHeaderItem(15)->text(), "F0");
}

// --------------------------------------------------------------- edit list

TStringList Letters(QVector<std::shared_ptr<int>>* objects = nullptr)
{
  // Entry i has the letter 'a' + i as its text and a shared int of value i as its object, so after
  // moving or removing, a test can tell which object went with which text.
  TStringList list;
  for (int i = 0; i < 5; ++i) {
    // The local pointer dies at the end of each pass. Unless the caller passes a vector, which
    // then shares ownership, the list's variant is what keeps the int alive.
    auto object = std::make_shared<int>(i);
    if (objects)
      objects->append(object);
    list.Add(QString(QChar(u'a' + i)), QVariant::fromValue(object));
  }
  return list;
}

void Select(QListWidget* list, std::initializer_list<int> rows)
{
  // setSelected adds to the selection, so the old one is cleared first. The rows must exist, as
  // item() returns null for a row outside the list.
  list->clearSelection();
  for (int r : rows)
    list->item(r)->setSelected(true);
}

QVector<int> Selected(const QListWidget* list)
{
  // Walking the rows from the top gives them in ascending order, however they came to be selected,
  // so the result can be compared with a plain list of numbers.
  QVector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      rows.append(i);
  return rows;
}

TEST_F(ChoiceDialogsTest, MovingKeepsBlocksAtTheEnds)
{
  AnswerModal<TEditHistListDialog>([](TEditHistListDialog& d) {
    // Up with rows 0, 1 and 3: a and b already form a block at the top and stay, while d changes
    // places with c, giving a b d c e. Without that rule, b would move up past a.
    Select(d.lbxStringList, {0, 1, 3});
    d.UpBtn->click();
    EXPECT_EQ(Selected(d.lbxStringList), QVector<int>({0, 1, 2}));
    EXPECT_EQ(d.lbxStringList->item(2)->text(), "d");
    EXPECT_EQ(d.lbxStringList->currentRow(), 2);
    // Down with rows 1 and 4 works on a b d c e: e is at the end and stays, b changes places with
    // d, giving a d b c e.
    Select(d.lbxStringList, {1, 4});
    d.DownBtn->click();
    EXPECT_EQ(Selected(d.lbxStringList), QVector<int>({2, 4}));
    EXPECT_EQ(d.lbxStringList->currentRow(), 2);
    d.OKBtn->click();
  });
  TStringList list = Letters();
  int index = 1;  // "b"
  ASSERT_TRUE(EditListEntries(ScreenCenter, "Tasks", "", list, true, false, index));
  EXPECT_EQ(list.Texts(), QStringList({"a", "d", "b", "c", "e"}));
  EXPECT_EQ(index, 2);  // where "b" went
  EXPECT_EQ(*list.Objects(2).value<std::shared_ptr<int>>(), 1);  // objects travel with their texts
}

TEST_F(ChoiceDialogsTest, RemovingTouchesTheListOnlyOnOk)
{
  QVector<std::shared_ptr<int>> objects;
  TStringList list = Letters(&objects);
  objects.clear();  // the list holds the only references now
  const auto removeBAndD = [](TEditHistListDialog& d, bool ok) {
    EXPECT_FALSE(d.btnEdit->isVisible());
    // The current row is set first because setCurrentRow may change the selection too; Select then
    // clears that and marks exactly rows 1 and 3.
    d.lbxStringList->setCurrentRow(3);
    Select(d.lbxStringList, {1, 3});
    d.btnDelete->click();
    EXPECT_EQ(d.lbxStringList->count(), 3);
    EXPECT_EQ(d.lbxStringList->currentRow(), 2);  // past the end now: the last entry
    (ok ? d.OKBtn : d.CancelBtn)->click();
  };
  // The same removal runs twice, first closed with Cancel. The dialog had three entries left at
  // that moment, yet the caller's list must still have all five.
  AnswerModal<TEditHistListDialog>([&](TEditHistListDialog& d) { removeBAndD(d, false); });
  EXPECT_FALSE(RemoveListEntries(ScreenCenter, "Tasks", "", list));
  EXPECT_EQ(list.Texts(), QStringList({"a", "b", "c", "d", "e"}));

  // The shared pointer taken from the variant is a temporary that is gone after this statement.
  // The weak pointer therefore does not keep b's object alive, and expired() can later show that
  // removing the entry really released it.
  std::weak_ptr<int> removed = list.Objects(1).value<std::shared_ptr<int>>();
  AnswerModal<TEditHistListDialog>([&](TEditHistListDialog& d) { removeBAndD(d, true); });
  ASSERT_TRUE(RemoveListEntries(ScreenCenter, "Tasks", "", list));
  EXPECT_EQ(list.Texts(), QStringList({"a", "c", "e"}));
  EXPECT_TRUE(removed.expired());
}

TEST_F(ChoiceDialogsTest, EditingToAnExistingTextIsRefused)
{
  // The message is stored here and compared after the dialogs have closed, which also proves the
  // box was shown: otherwise the string would stay empty.
  QString message;
  AnswerModal<TEditHistListDialog>([&](TEditHistListDialog& d) {
    d.lbxStringList->setCurrentRow(0);
    // One btnEditClick opens two dialogs in turn, the input and then the message box, so both
    // handlers must be waiting before the call. "C" collides with the entry "c": the comparison
    // ignores case.
    AnswerModal<TInputTextDialog>([](TInputTextDialog& t) {
      EXPECT_EQ(t.windowTitle(), "Edit item");
      t.TextFeld->setEditText("C");
      t.OKBtn->click();
    });
    AnswerModal<TShowMsgDialog>([&message](TShowMsgDialog& box) {
      message = box.stInfo->text();
      box.btClose->click();
    });
    d.btnEditClick();
    EXPECT_EQ(d.lbxStringList->item(0)->text(), "a");
    // After the refusal the same entry can be edited again, and a text not yet in the list goes
    // through.
    AnswerModal<TInputTextDialog>([](TInputTextDialog& t) {
      t.TextFeld->setEditText("alpha");
      t.OKBtn->click();
    });
    d.btnEditClick();
    d.OKBtn->click();
  });
  TStringList list = Letters();
  // The index goes in as 4 and comes out as 0, since the handler made row 0 the current one.
  int index = 4;
  ASSERT_TRUE(EditListEntries(ScreenCenter, "Names", "Name:", list, false, true, index));
  EXPECT_EQ(message, "Item \"C\" already exists!");
  EXPECT_EQ(list.Strings(0), "alpha");
  EXPECT_EQ(index, 0);  // the current entry when editing
}

// ------------------------------------------------------------- placeholders

QString Choose(TPhType type, const std::function<void(TPlaceHolderDialog&)>& pick, const QString& action = {})
{
  // The handler gets its own copy of pick. The answer comes back as the return value of
  // SelectPlaceholder, so each test case fits into one comparison.
  AnswerModal<TPlaceHolderDialog>([pick](TPlaceHolderDialog& d) { pick(d); });
  return SelectPlaceholder(ScreenCenter, type, action);
}

void Click(TPlaceHolderDialog& d, int item)
{
  // The item is the button's id on the page that is current at this moment. A click that switches
  // the page changes what the next number refers to, and an id the page does not have gives a null
  // button.
  d.Group(d.CurrentPage())->button(item)->click();
}

TEST_F(ChoiceDialogsTest, PlaceholderPagesReturnTheirTokens)
{
  EXPECT_EQ(Choose(TPhType::ptTime,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 12);  // "Other"
                     EXPECT_EQ(d.CurrentPage(), TPlaceHolderDialog::pgTime);
                     Click(d, 4);  // "Alternating weeks:"
                     EXPECT_TRUE(d.reCycle->isVisible());
                     EXPECT_EQ(d.reCycle->MaxValue(), 53);
                     // The number ends up between the # and the closing % of the token, here
                     // %w#4%.
                     d.reCycle->SetValue(4);
                     d.OKBtn->click();
                   }),
            "%w#4%");
  EXPECT_EQ(Choose(TPhType::ptTime,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 12);
                     Click(d, 1);  // "Hour (00 .. 23)"
                     EXPECT_FALSE(d.reCycle->isVisible());
                     d.OKBtn->click();
                   }),
            "%hour%");
  EXPECT_EQ(Choose(TPhType::ptPreEx,
                   [](TPlaceHolderDialog& d) {
                     // Item 1 is preselected on this page, so clicking 2 is a real change and
                     // %dest% cannot come from the default.
                     EXPECT_EQ(d.Group(d.CurrentPage())->checkedId(), 1);
                     Click(d, 2);  // "Destination path"
                     d.OKBtn->click();
                   }),
            "%dest%");
  EXPECT_EQ(Choose(TPhType::ptPostEx,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 0);  // "Date and time" leads to the date page
                     EXPECT_EQ(d.CurrentPage(), TPlaceHolderDialog::pgDateTime);
                     // The page has changed, so 11 is counted among the date entries and yields
                     // %year%.
                     Click(d, 11);
                     d.OKBtn->click();
                   }),
            "%year%");
  EXPECT_EQ(Choose(TPhType::ptPath,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 9);  // "Other environment variables"
                     EXPECT_EQ(d.CurrentPage(), TPlaceHolderDialog::pgSystem);
                     Click(d, 8);
                     d.OKBtn->click();
                   }),
            "%programdata%");
  EXPECT_EQ(Choose(
                TPhType::ptMail,
                [](TPlaceHolderDialog& d) {
                  // The third argument of SelectPlaceholder, here "subject", shows up in the title
                  // of the box.
                  EXPECT_EQ(d.GroupBox(d.CurrentPage())->title(), "Placeholder for subject");
                  Click(d, 6);
                  d.OKBtn->click();
                },
                "subject"),
            "%status%");
  EXPECT_EQ(Choose(TPhType::ptPortable,
                   [](TPlaceHolderDialog& d) {
                     // Nothing is clicked before OK: the preselected entry alone has to give a
                     // token.
                     d.OKBtn->click();
                   }),
            "%device%");
  EXPECT_EQ(Choose(TPhType::ptBuLog,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 8);
                     d.OKBtn->click();
                   }),
            "%drive%");
}

TEST_F(ChoiceDialogsTest, PlaceholderCancelIsEmptyAndVersionsCycleUpTo999)
{
  EXPECT_EQ(Choose(TPhType::ptTime,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 12);
                     Click(d, 7);  // "Alternating versions:"
                     // The limit belongs to the chosen item: 53 for alternating weeks, 999 for
                     // versions. The value 120 used below would be too large for weeks, so it also
                     // shows that the wider range applies.
                     EXPECT_EQ(d.reCycle->MaxValue(), 999);
                     d.CancelBtn->click();
                   }),
            "");
  EXPECT_EQ(Choose(TPhType::ptTime,
                   [](TPlaceHolderDialog& d) {
                     Click(d, 12);
                     Click(d, 7);
                     d.reCycle->SetValue(120);
                     d.OKBtn->click();
                   }),
            "%v#120%");
}

TEST(ChoiceDialogsUnattended, AnswerWithoutAWindow)
{
  // With window messages off the calls return at once with the answer of a cancelled dialog: -1,
  // false, an empty string or character 0. No handler is set up here, so a window that did open
  // would wait for an answer nobody gives.
  UseWindowMessages(false);
  EXPECT_EQ(ChooseButton("t", "c", TMsgDlgType::mtConfirmation, false, {"a"}), -1);
  // The caller's text and list have to come through unchanged, as after Cancel.
  QString text = "kept";
  EXPECT_FALSE(AskText(ScreenCenter, "t", "d", true, text));
  EXPECT_EQ(text, "kept");
  TStringList list = Letters();
  EXPECT_FALSE(RemoveListEntries(ScreenCenter, "t", "", list));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(SelectPlaceholder(ScreenCenter, TPhType::ptTime, ""), "");
  EXPECT_EQ(SelectChar(ScreenCenter, ""), QChar(0));
}

}  // namespace
