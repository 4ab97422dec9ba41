/*
 * Turns typed text into numbers and back for a family of line edits. TCustomNumEdit filters keys
 * through IsValidChar and, on losing the focus, asks LeaveField whether the user may go; the
 * derived classes parse the text into FValue and write it back in their format. Text and FValue
 * can differ while the user types: key releases and Value() read the text, while the format
 * setters rewrite it from FValue. TNumUpDown sits beside an edit and changes it through
 * IncrementValue, which ends in SetValue, so a range edit also limits the steps.
 */
#include "NumberEdit.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>

// ------------------------------------------------------------ TCustomNumEdit

TCustomNumEdit::TCustomNumEdit(QWidget* parent) : QLineEdit(parent) {}

bool TCustomNumEdit::IsValidChar(QChar)
{
  return true;
}

void TCustomNumEdit::IncrementValue(qint64) {}

void TCustomNumEdit::keyPressEvent(QKeyEvent* event)
{
  const QString text = event->text();
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Backspace and Enter also carry text, so an IsValidChar override has to accept control
    // characters for them to work. Ctrl and Alt combinations skip the filter, and with them text
    // pasted by Ctrl+V.
    for (const QChar ch : text)
      if (!IsValidChar(ch)) {
        QApplication::beep();
        event->accept();
        return;
      }
  }
  QLineEdit::keyPressEvent(event);
}

void TCustomNumEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  // Asked on each loss of focus, also when the window is deactivated or a context menu opens.
  if (!LeaveField()) {
    // The focus comes back once the window system has finished moving it.
    QTimer::singleShot(0, this, [this] { setFocus(); });
    return;
  }
  emit exited();
}

// --------------------------------------------------------------- TNumberEdit

TNumberEdit::TNumberEdit(QWidget* parent) : TCustomNumEdit(parent)
{
  WriteText();
}

qint64 TNumberEdit::ReadText()
{
  // Parses in FInpNumMd, which IsValidChar may switch while the user types, and not in the display
  // base held by FFormat.
  FValue = TextToNumber(text(), FFormat.Prefix, FInpNumMd, &FConvertError);
  if (FConvertError)
    QApplication::beep();
  return FValue;
}

qint64 TNumberEdit::Value()
{
  return ReadText();
}

void TNumberEdit::SetValue(qint64 value)
{
  if (value != FValue)
    setModified(true);
  FValue = value;
  WriteText();
}

void TNumberEdit::WriteText()
{
  setText(NumberToText(FValue, FFormat));
  setCursorPosition(text().size());
}

void TNumberEdit::SetFormat(const TNumberFormat& format)
{
  FFormat = format;
  if (FFormat.Bits == 0)
    FFormat.Bits = 32;
  WriteText();
}

void TNumberEdit::SetNumMode(TNumMode mode)
{
  TNumberFormat f = FFormat;
  f.NumMode = mode;
  // The next ReadText must parse in the base SetFormat is about to write, so the input base
  // changes with the display base.
  FInpNumMd = mode;
  SetFormat(f);
}

void TNumberEdit::SetBits(int bits)
{
  TNumberFormat f = FFormat;
  f.Bits = bits;
  SetFormat(f);
}

void TNumberEdit::SetDigits(int digits)
{
  TNumberFormat f = FFormat;
  f.Digits = digits;
  SetFormat(f);
}

void TNumberEdit::SetGroupDigits(int group)
{
  TNumberFormat f = FFormat;
  f.GroupDigits = group;
  SetFormat(f);
}

void TNumberEdit::SetPrefix(bool prefix)
{
  TNumberFormat f = FFormat;
  f.Prefix = prefix;
  SetFormat(f);
}

void TNumberEdit::SetBytes(bool bytes)
{
  TNumberFormat f = FFormat;
  f.Bytes = bytes;
  SetFormat(f);
}

bool TNumberEdit::IsValidChar(QChar ch)
{
  // In an empty edit selectedText() equals text(), so hasSelectedText() is needed to tell nothing
  // from everything.
  const bool wholeSelected = hasSelectedText() && selectedText() == text();
  FInpNumMd = TypedInputMode(text(), wholeSelected, ch, FFormat.Prefix, FFormat.NumMode);
  return IsValidNumberChar(ch, FInpNumMd);
}

void TNumberEdit::IncrementValue(qint64 delta)
{
  // Value() takes in typed digits first, and the virtual SetValue limits the sum in a TRangeEdit:
  // 98 + 5 with a maximum of 100 gives 100.
  SetValue(Value() + delta);
}

bool TNumberEdit::LeaveField()
{
  SetValue(ReadText());
  return true;
}

void TNumberEdit::keyReleaseEvent(QKeyEvent* event)
{
  TCustomNumEdit::keyReleaseEvent(event);
  // Keeps FValue up to date without rewriting the text, which would move the cursor to the end.
  ReadText();
}

// ---------------------------------------------------------------- TRangeEdit

TRangeEdit::TRangeEdit(QWidget* parent) : TNumberEdit(parent) {}

void TRangeEdit::SetMinValue(qint64 v)
{
  FMinValue = v;
  SetValue(Value());
}

void TRangeEdit::SetMaxValue(qint64 v)
{
  FMaxValue = v;
  // The current value is limited at once, so set the range before the value: with the initial
  // maximum of 100, SetValue(500) followed by SetMaxValue(1000) leaves 100.
  SetValue(Value());
}

void TRangeEdit::SetValue(qint64 value)
{
  TNumberEdit::SetValue(ClampToRange(value, FMinValue, FMaxValue));
}

bool TRangeEdit::LeaveField()
{
  const qint64 value = ReadText();
  // Tested on the number as read, because SetValue in the base LeaveField would already have
  // limited it. With FRangeCheck off and a maximum of 100, a typed 150 becomes 100 without a
  // message.
  FRangeError = FRangeCheck && OutsideRange(value, FMinValue, FMaxValue);
  if (FRangeError) {
    QApplication::beep();
    ErrorMessage(RangeErrorText(qint32(FMinValue), qint32(FMaxValue), NumMode()));
    return false;
  }
  return TNumberEdit::LeaveField();
}

// ---------------------------------------------------------------- TFloatEdit

TFloatEdit::TFloatEdit(QWidget* parent) : TCustomNumEdit(parent)
{
  WriteText();
}

bool TFloatEdit::ReadText(bool report)
{
  if (TryTextToFloat(text(), FFloatFormat, &FValue))
    return true;
  if (report)
    ErrorMessage(InvalidFloatText(text()));
  return false;
}

double TFloatEdit::Value()
{
  ReadText(true);
  return FValue;
}

void TFloatEdit::SetValue(double value)
{
  if (value != FValue)
    setModified(true);
  FValue = value;
  WriteText();
}

void TFloatEdit::WriteText()
{
  QString s = NumFloatToStr(FValue, FFloatFormat, FDigits, FDecimal);
  if (!FThSeparator.isNull())
    s = InsertDigitGroups(s, FThSeparator, false);
  setText(s);
  setCursorPosition(text().size());
}

void TFloatEdit::SetFloatFormat(TNumFloatFormat f)
{
  FFloatFormat = f;
  WriteText();
}

void TFloatEdit::SetDigits(int digits)
{
  FDigits = digits;
  WriteText();
}

void TFloatEdit::SetDecimal(int decimals)
{
  FDecimal = decimals;
  WriteText();
}

void TFloatEdit::SetThSeparator(QChar sep)
{
  FThSeparator = sep;
  WriteText();
}

bool TFloatEdit::IsValidChar(QChar ch)
{
  return IsValidFloatChar(ch);
}

void TFloatEdit::IncrementValue(qint64 delta)
{
  // A multiplier of 0.1 and a delta of 1 move the value by 0.1. After an unreadable text the step
  // starts from the last good number and replaces that text.
  SetValue(Value() + FStepMultiplier * double(delta));
}

bool TFloatEdit::LeaveField()
{
  if (!ReadText(true))
    return true;  // the message was shown; the old value stays in the text
  WriteText();
  return true;
}

void TFloatEdit::keyReleaseEvent(QKeyEvent* event)
{
  TCustomNumEdit::keyReleaseEvent(event);
  // No report while typing, as a half-typed number such as a lone minus is normal.
  ReadText(false);
}

// ---------------------------------------------------------------- TNumUpDown

TNumUpDown::TNumUpDown(QWidget* parent) : QWidget(parent)
{
  resize(16, 21);
  setFocusPolicy(Qt::ClickFocus);
}

void TNumUpDown::SetAssociate(TCustomNumEdit* edit)
{
  if (edit && parentWidget()) {
    // Checked before FAssociate changes, so a refused call leaves the old binding in place.
    for (TNumUpDown* other : parentWidget()->findChildren<TNumUpDown*>(Qt::FindDirectChildrenOnly))
      if (other != this && other->FAssociate == edit)
        throw Exception(SafeFormat(DomainText("RTL", "%s is already associated with %s"),
                                   {edit->objectName(), other->objectName()}));
  }
  FAssociate = nullptr;
  if (edit && edit->parentWidget() == parentWidget()) {
    FAssociate = edit;
    PlaceBesideEdit();
  }
  update();
}

void TNumUpDown::SetAlignButton(TUDAlignButton align)
{
  FAlignButton = align;
  PlaceBesideEdit();
}

void TNumUpDown::PlaceBesideEdit()
{
  if (!FAssociate)
    return;
  const QRect e = FAssociate->geometry();
  // QRect::right() is left + width - 1: an edit at x 30, 50 wide, gets the buttons at 80 on the
  // right or at 14 on the left. The place is not updated when the edit moves later.
  const int left = FAlignButton == TUDAlignButton::udRight ? e.right() + 1 : e.left() - 16;
  setGeometry(left, e.top(), 16, e.height());
  update();
}

QRect TNumUpDown::UpRect() const
{
  // The halves share one row as their dividing line: at height 21 the upper covers rows 0 to 10,
  // the lower 10 to 20.
  return QRect(0, 0, width(), height() / 2 + 1);
}

QRect TNumUpDown::DownRect() const
{
  return QRect(0, height() / 2, width(), height() - height() / 2);
}

void TNumUpDown::StepUp()
{
  // The QPointer is null once the edit is destroyed; the signal is emitted all the same.
  if (FAssociate)
    FAssociate->IncrementValue(FIncrement);
  emit upClicked();
}

void TNumUpDown::StepDown()
{
  if (FAssociate)
    FAssociate->IncrementValue(-FIncrement);
  emit downClicked();
}

void TNumUpDown::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  const auto drawHalf = [&](const QRect& r, bool pressed, QStyle::PrimitiveElement arrow) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = r;
    button.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (!isEnabled())
      button.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &button, &p, this);
    QStyleOption opt = button;
    opt.rect = r.adjusted(3, 1, -3, -1);
    style()->drawPrimitive(arrow, &opt, &p, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  };
  drawHalf(UpRect(), FUpPressed, QStyle::PE_IndicatorArrowUp);
  drawHalf(DownRect(), FDownPressed, QStyle::PE_IndicatorArrowDown);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void TNumUpDown::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !isEnabled())
    return;
  // Pressing only marks a half; the step waits for the release.
  if (event->position().y() < height() / 2)
    FUpPressed = true;
  else
    FDownPressed = true;
  update();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  // A step needs press and release in the same half. Pressed above and released below, the lower
  // branch finds FDownPressed false and just resets FUpPressed.
  const bool inUpper = event->position().y() < height() / 2;
  if (inUpper) {
    if (FUpPressed)
      StepUp();
    else
      FDownPressed = false;
    FUpPressed = false;
  } else {
    if (FDownPressed)
      StepDown();
    else
      FUpPressed = false;
    FDownPressed = false;
  }
  update();
}

void TNumUpDown::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Plus)
    StepUp();
  else if (event->key() == Qt::Key_Minus)
    StepDown();
  else
    QWidget::keyPressEvent(event);
}
