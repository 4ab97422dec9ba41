/*
 * Draws the progress clock and converts between a position and the sweep angle. The angle in
 * FMarquee.Current is the stored state: SetPosition computes it from the interval, and Position
 * works back from it. Painting also advances the state, since paintEvent turns a finished sweep
 * back to 0 and swaps the two colours through FToggle.
 */
#include "programs/sentrel/forms/ClkProgress.h"

#include <QPainter>

namespace {

// Rounded as a multiply-then-divide of whole numbers.
int MulDiv(int a, int b, int c)
{
  // The 64-bit product avoids overflow. Half of c is added away from zero before dividing, so for
  // positive c 5 * 1 / 2 gives 3.
  if (c == 0)
    return -1;
  const qint64 p = qint64(a) * b;
  return int((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// An outline drawn inside the pixels of a box whose right and bottom edges
// lie outside it.
QRectF InnerBox(int left, int top, int right, int bottom)
{
  // The half-pixel offset centres a one-pixel pen on the pixels: 0 to 26 becomes 0.5 to 25.5.
  return QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
}

}  // namespace

QRect ClockFaceBox(int h)
{
  // The size comes out odd, which leaves a middle pixel: heights 26 and 27 both give 25.
  const int d = h % 2 != 0 ? h - 2 : h - 1;
  return QRect(QPoint(1, 1), QPoint(d, d));
}

TClkProgress::TClkProgress(QWidget* parent) : TCustomProgress(parent)
{
  FProgressForeColor = clBlack;
  FProgressBackColor = clWhite;
  resize(26, 26);
  setFixedSize(26, 26);
}

int TClkProgress::Position() const
{
  // Whole degrees limit the precision: with an interval of 1800 one degree is 5, so position 452
  // is kept as 90 degrees and read back as 450.
  return MulDiv(FMarquee.Current, Interval(), 360);
}

void TClkProgress::SetPosition(int value)
{
  const int angle = MulDiv(value, 360, Interval());
  if (angle != FMarquee.Current) {
    FMarquee.Current = angle;
    update();
  }
}

void TClkProgress::SetInterval(int value)
{
  // At least 1, because SetPosition divides by the interval.
  TCustomProgress::SetInterval(std::max(1, value));
}

void TClkProgress::SetForeColor(TColor color)
{
  FProgressForeColor = color;
  update();
}

void TClkProgress::SetBackColor(TColor color)
{
  FProgressBackColor = color;
  update();
}

void TClkProgress::SetFlat(bool flat)
{
  FFlat = flat;
  update();
}

void TClkProgress::Reset()
{
  FMarquee.Current = 0;
  FToggle = true;
  update();
}

void TClkProgress::paintEvent(QPaintEvent*)
{
  // The swap causes no jump: at 360 the disc colour has covered the face, and after it the full
  // sector is drawn in that same colour.
  if (FMarquee.Current >= 360) {
    FMarquee.Current = 0;
    FToggle = !FToggle;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  const QColor face = ColorToQColor(clBtnFace);
  if (FFlat) {
    p.setPen(ColorToQColor(clBtnShadow));
    p.setBrush(face);
    p.drawEllipse(InnerBox(0, 0, h, h));
  } else {
    p.setPen(ColorToQColor(clBtnShadow));
    p.setBrush(ColorToQColor(clBtnShadow));
    p.drawEllipse(InnerBox(0, 0, h - 1, h - 1));
    p.setPen(ColorToQColor(clBtnHighlight));
    p.setBrush(ColorToQColor(clBtnHighlight));
    p.drawEllipse(InnerBox(1, 1, h, h));
  }
  p.setPen(face);
  const QRect box = ClockFaceBox(h);
  // QRect's right and bottom are the last pixels inside, InnerBox wants the edges outside, hence
  // the + 1.
  const QRectF inner = InnerBox(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
  const QColor fore = ColorToQColor(FProgressForeColor), back = ColorToQColor(FProgressBackColor);
  const QColor disc = FToggle ? fore : back, sector = FToggle ? back : fore;
  if (FMarquee.Current > 0) {
    p.setBrush(disc);
    p.drawEllipse(inner);
  }
  // From 12 o'clock counter-clockwise round to the angle: what the sweep
  // has not reached yet.
  p.setBrush(sector);
  // Qt counts in sixteenths of a degree, positive being counter-clockwise. At angle 90 the pie
  // spans 270 degrees and leaves the quarter from 12 to 3 o'clock in the disc's colour.
  p.drawPie(inner, 90 * 16, (360 - FMarquee.Current) * 16);
}
