/*
 * Asks a question with freely captioned buttons, a cancel button and an optional check box, and
 * returns the index of the button pressed. Execute sets title, icon and text, lets LayOut create
 * the buttons and size the window around them, and then runs the dialog. A click or a rejection
 * leaves its answer in FSelection, to which Execute adds the option flag before it deletes the
 * buttons. The free functions build a fresh dialog for each question.
 */
#include "ui/SelectDialog.h"

#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "ui/DialogKit.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

// Places n captions and the cancel button, index n, three to a row, with the last row aligned
// right. For n = 4, indexes 0 to 2 fill row 0, while 3 and the cancel button take columns 1 and 2
// of row 1. For n = 3 the cancel button stands alone in column 2 of row 1.
TButtonSlot SelectButtonSlot(int index, int n)
{
  const int fullRows = n / 3;
  if (index < 3 * fullRows)
    return {index / 3, index % 3};
  const int inLastRow = n % 3 + 1;  // the rest and the cancel button
  return {fullRows, index - 3 * fullRows + 3 - inLastRow};
}

TSelectDialog::TSelectDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      imgIcon(new QLabel(this)),
      stCaption(new QLabel(this)),
      cbOption(new QCheckBox(this))
{
  setObjectName(QStringLiteral("SelectDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  stCaption->setObjectName(QStringLiteral("stCaption"));
  stCaption->setTextFormat(Qt::PlainText);
  stCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stCaption->setProperty("tn_notranslate", true);  // the caller's texts come translated
  cbOption->setObjectName(QStringLiteral("cbOption"));
  cbOption->setProperty("tn_notranslate", true);
  SetupKitDialog(this, kdTranslate | kdFitWorkArea, DialogsDomain);
}

int TSelectDialog::Execute(const QPoint& pos, const QString& givenTitle, const QString& caption, TMsgDlgType dlgType,
                           bool captionBold, const TButtonArray& buttons, const QString& option, int buttonWidth,
                           int preSelection, const QString& defaultButton)
{
  // Kinds numbered 0 to 3 have an icon and a standard title. With a custom kind the given title
  // stays, even when empty, and the icon is hidden.
  const int iconIndex = dlgType == TMsgDlgType::mtCustom ? 4 : static_cast<int>(dlgType);
  const QString title = !givenTitle.isEmpty() || iconIndex > 3 ? givenTitle : RtlText(StandardTitle(iconIndex));
  // When the dialog may not be shown, the answer is -1, the same as for cancelling a question with
  // buttons.
  if (!KitDialogMayShow(title))
    return -1;
  setWindowTitle(title);
  QFont f = stCaption->font();
  f.setBold(captionBold);
  stCaption->setFont(f);
  stCaption->setText(caption);
  imgIcon->setVisible(iconIndex <= 3);
  const int iconSize = ScalingSwitchedOff() ? 32 : ScaleForForm(32, this);
  imgIcon->setPixmap(MsgKindIcon(style(), iconIndex).pixmap(iconSize, iconSize));
  imgIcon->setGeometry(ScaleForForm(9, this), ScaleForForm(10, this), iconSize, iconSize);

  // Needs the caption's text and font set above, since it measures them, and fixes the window size
  // before the window is placed.
  LayOut(buttons, option, buttonWidth, preSelection, defaultButton);
  SetFormPosition(this, pos, false);
  exec();
  int result = FSelection;
  // A negative answer stays as it is, so callers can test for cancelling without masking the flag.
  if (result >= 0 && cbOption->isChecked())
    result += SelectOptionFlag;
  qDeleteAll(Buttons);  // the next question starts without buttons
  Buttons.clear();
  return result;
}

void TSelectDialog::LayOut(const TButtonArray& captions, const QString& option, int buttonWidth, int preSelection,
                           const QString& cancelCaption)
{
  const auto px = [this](int v) { return ScaleForForm(v, this); };
  const int bw = px(buttonWidth > 0 ? buttonWidth : 105);
  const int left = px(50), gap = px(10), m = px(5);
  int width = px(70) + 3 * bw;
  const int fontHeight = QFontInfo(stCaption->font()).pixelSize();

  int textWidth = GetMaxLineWidth(stCaption->text(), stCaption->font());
  const int lines = CountLines(stCaption->text());
  const int textHeight = lines * fontHeight * 12 / 10 + gap;
  // The window is at least three buttons wide. Unscaled, with buttons of 105, it is 385 wide and
  // leaves 325 for the text; a line of 400 widens it to 460.
  if (textWidth < width - left - gap)
    textWidth = width - left - gap;
  else
    width = left + textWidth + gap;
  stCaption->setGeometry(left, gap, textWidth, textHeight);
  int y = stCaption->geometry().bottom() + 1 + 2 * gap;
  const int h = fontHeight * 24 / 10;
  stCaption->setFocusPolicy(ScreenReaderActive ? Qt::TabFocus : Qt::NoFocus);

  // Clears the tick of an earlier question, which would otherwise add the flag to this answer even
  // with the box hidden.
  cbOption->setChecked(false);
  cbOption->setVisible(!option.isEmpty());
  if (!option.isEmpty()) {
    cbOption->setText(option);
    const int optionWidth = width - left - gap;
    // heightForWidth gives -1 for a widget whose height does not depend on its width, so the size
    // hint is the lower limit.
    const int optionHeight = qMax(cbOption->sizeHint().height(), cbOption->heightForWidth(optionWidth));
    cbOption->setGeometry(left, y - gap / 2, optionWidth, optionHeight);
    y = cbOption->geometry().bottom() + 1 + gap;
    if (preSelection > 0 && (preSelection & SelectOptionFlag))
      cbOption->setChecked(true);
  }

  const int n = static_cast<int>(captions.size());
  // Unscaled, in the narrowest window of 385, the columns start at 50, 160 and 270, the first in
  // line with the text. In a wider window they move right with the edge.
  const int x0 = width - 3 * bw - 4 * m;
  const int rowStep = h * 30 / 26;
  // Runs one step past the captions; the extra step makes the cancel button, which thus is the
  // last entry of Buttons. reject and the focus code rely on that.
  for (int i = 0; i <= n; ++i) {
    const bool cancel = i == n;
    auto* b = new QPushButton(cancel ? (cancelCaption.isEmpty() ? DialogText("Cancel") : cancelCaption) : captions[i],
                              this);
    const TButtonSlot slot = SelectButtonSlot(i, n);
    b->setGeometry(x0 + slot.Column * (bw + 5), y + slot.Row * rowStep, bw, h);
    // Keeps Enter on the default button chosen below, even when the focus moves to another button.
    b->setAutoDefault(false);
    // Without captions the lone button counts as an answer and returns 0; otherwise the cancel
    // button returns -1.
    const int tag = !cancel ? i : n == 0 ? 0 : -1;
    b->setProperty("tn_tag", tag);
    connect(b, &QPushButton::clicked, this, [this, tag] { ButtonClick(tag); });
    b->show();
    Buttons.append(b);
  }
  // The cancel button is in the last row, so its slot gives the number of rows: two for n = 4.
  const int rows = SelectButtonSlot(n, n).Row + 1;
  setFixedSize(width, y + rows * rowStep + m);
  FSelection = -1;

  // The low byte is the button index; the option flag may come with it and was used above. With
  // two captions, 2 means the cancel button, and 3 is out of range and ends there too.
  if (preSelection > 0)
    preSelection &= 0xFF;
  if (preSelection > n)
    preSelection = -1;
  if (!ScreenReaderActive) {
    QPushButton* focus = preSelection >= 0 ? Buttons[preSelection] : Buttons.last();
    focus->setDefault(true);
    focus->setFocus();
    // The option box comes after the buttons.
    for (int i = 1; i < Buttons.size(); ++i)
      setTabOrder(Buttons[i - 1], Buttons[i]);
    setTabOrder(Buttons.last(), cbOption);
  } else {
    // With a screen reader the text can take the focus and comes first in the tab order, then the
    // option box, then the buttons.
    setTabOrder(stCaption, cbOption);
    setTabOrder(cbOption, Buttons.first());
  }
}

void TSelectDialog::ButtonClick(int tag)
{
  // Must be set before done, since Execute reads it once exec returns. done does not pass through
  // reject, so the value is not replaced.
  FSelection = tag;
  QDialog::done(tag >= 0 ? QDialog::Accepted : QDialog::Rejected);
}

void TSelectDialog::reject()
{
  // Esc and the close box answer as the cancel button does.
  if (!Buttons.isEmpty())
    FSelection = Buttons.last()->property("tn_tag").toInt();
  QDialog::reject();
}

int ChooseButtonAt(const QPoint& pos, const QString& title, const QString& caption, TMsgDlgType dlgType,
                   bool captionBold, const TButtonArray& buttons, const QString& option, int buttonWidth,
                   int preSelection, const QString& defaultButton)
{
  TSelectDialog dlg(MainForm());
  return dlg.Execute(pos, title, caption, dlgType, captionBold, buttons, option, buttonWidth, preSelection,
                     defaultButton);
}

int ChooseButton(const QString& title, const QString& caption, TMsgDlgType dlgType, bool captionBold,
                 const TButtonArray& buttons, const QString& option, int buttonWidth, int preSelection,
                 const QString& defaultButton)
{
  return ChooseButtonAt(MainFormCenter, title, caption, dlgType, captionBold, buttons, option, buttonWidth,
                        preSelection, defaultButton);
}
