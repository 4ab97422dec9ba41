#pragma once
// Helpers of the scheduler window tests: a private scheduler (store, units
// and user manager in a temporary folder), typing a number as a user does,
// and a check that no text of a window is cut off.

#include "tests/scheduling/SchedSandbox.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/NumberEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Answers the next confirmation box with Yes or No; text receives its text.
inline void AnswerConfirm(bool yes, QString* text = nullptr)
{
  AnswerModal<TShowMsgDialog>([yes, text](TShowMsgDialog& box) {
    if (text)
      *text = box.stInfo->text();
    QTest::mouseClick(yes ? box.btCenter : box.btClose, Qt::LeftButton);
  });
}

// Answers every message box that opens while it lives, in order: Yes or No
// from answers (No once they run out), and keeps each box's text, so a box
// nobody expected shows in Texts instead of waiting for a click.
class TBoxAnswers {
public:
  explicit TBoxAnswers(QList<bool> answers = {}) : FAnswers(std::move(answers))
  {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || box == FLast)
        return;
      FLast = box;
      Texts << box->stInfo->text();
      const bool yes = FAnswers.value(Texts.size() - 1, false);
      QTest::mouseClick(yes ? box->btCenter : box->btClose, Qt::LeftButton);
    });
    FTimer.start(20);
  }
  QStringList Texts;

private:
  QList<bool> FAnswers;
  QTimer FTimer;
  QPointer<TShowMsgDialog> FLast;
};

// A click as a user makes it, once the window has laid out what the last
// one showed.
inline void Click(QWidget* widget)
{
  QApplication::processEvents();
  // A check box or radio button takes clicks on its mark and text only.
  if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(qMin(8, widget->width() / 2), widget->height() / 2));
  else
    QTest::mouseClick(widget, Qt::LeftButton);
  QApplication::processEvents();
}

// Replaces the edit's text by value, key by key, and leaves the field.
inline void TypeNumber(TCustomNumEdit* edit, qint64 value)
{
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::number(value));
}

// Chooses the entry of a closed list by the arrow keys, as a user does.
inline void ChooseEntry(QComboBox* box, int index)
{
  ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString();
  box->setFocus();
  for (int i = 0; i < box->count() && box->currentIndex() < index; ++i)
    QTest::keyClick(box, Qt::Key_Down);
  for (int i = 0; i < box->count() && box->currentIndex() > index; ++i)
    QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(box->currentIndex(), index) << box->objectName().toStdString();
}

// The visible labels, buttons and group titles of the window whose text
// needs more room than they have.
inline QStringList ClippedTexts(QWidget* window)
{
  QStringList clipped;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->width() <= 0)
      continue;
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
      if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() + 1)
        clipped << label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
      if (button->sizeHint().width() > button->width() + 1)
        clipped << button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(w); group && !group->title().isEmpty()) {
      if (group->fontMetrics().horizontalAdvance(group->title()) + 16 > group->width())
        clipped << group->title();
    }
  }
  return clipped;
}

// A look-test shot of a shown window at its default and its minimum size,
// in the style given, with every text whole.
inline void CheckWindowLook(QWidget* window, const QString& name, bool dark)
{
  QApplication::processEvents();
  CheckStyledShot(window->grab().toImage(), name, dark);
  EXPECT_EQ(ClippedTexts(window), QStringList()) << name.toStdString();
  window->resize(window->minimumSizeHint());
  QApplication::processEvents();
  CheckStyledShot(window->grab().toImage(), name + "-minimum", dark);
  EXPECT_EQ(ClippedTexts(window), QStringList()) << name.toStdString() << " at its minimum size";
  window->resize(window->sizeHint());
  QApplication::processEvents();
}
