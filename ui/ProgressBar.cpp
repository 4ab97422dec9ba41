/*
 * Draws a striped marquee and a bar that shows either a position or a moving block. A timer or
 * counted nudges call Advance, which adds to the marquee offset and asks for a repaint; the wrap
 * at the end happens during painting, in the state both classes share. The bar's geometry is in
 * free functions that take that state by reference, so computing the rectangle can change it.
 * Choosing another style resets the bar and sets its timer status.
 */
#include "ProgressBar.h"

#include "foundation/ExtSysUtils.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

// Border 1 gives 2 at height 11. At height 3 the half height 1 is less than 2, so the result is 0;
// the final qMax catches the -1 of still lower bars.
int ProgressBarInset(int border, int h)
{
  int a = border + 1;  // the frame pen is one pixel wide
  if (h / 2 < a)
    a = h / 2 - 1;
  return qMax(a, 0);
}

QRect ProgressBarRect(TNewProgressBarStyle style, int w, int h, int border, int position, int minValue,
                      int maxValue, int barWidth, TMarqueeState& marquee)
{
  const int a = ProgressBarInset(border, h);
  switch (style) {
  case TNewProgressBarStyle::npsNormal: {
    // With w = 104, h = 11, border 1 and range 0 to 100, position 50 fills 50 of the 100 inner
    // pixels: x 2 to 51, y 2 to 8. The corners of a QRect are inclusive, hence the -1. The
    // position is not clamped, so callers keep it within the range.
    const int width = MulDiv(position - minValue, w - 2 * a, maxValue - minValue);
    return width > 0 ? QRect(QPoint(a, a), QPoint(a + width - 1, h - a - 1)) : QRect();
  }
  case TNewProgressBarStyle::npsReverse: {
    // With w = 151, a block of 50 and inset 2, the left edge runs from 2 to 100 in steps of 2.
    // Offset 100 reaches the limit of 99, so it restarts at 0 in the other direction, with the
    // left edge at 99.
    if (marquee.Current >= w - barWidth - 2) {
      marquee.Current = 0;
      marquee.Forward = !marquee.Forward;
    }
    const int left = marquee.Forward ? a + marquee.Current : w - barWidth - a - marquee.Current;
    return QRect(QPoint(left, a), QPoint(left + barWidth - 1, h - a - 1));
  }
  case TNewProgressBarStyle::npsContinuous: {
    // Current is the right end of the block here, and may pass the bar's end so that the block
    // slides out. With w = 151 and a block of 50 it wraps at 196 to 5; at 30 the block covers x 2
    // to 29, at 100 it covers 50 to 99.
    if (marquee.Current >= w + barWidth - barWidth / 10)
      marquee.Current = barWidth / 10;
    const int right = qMin(marquee.Current, w - a);
    const int left = marquee.Current - barWidth > 1 ? marquee.Current - barWidth : a;
    return right > left ? QRect(QPoint(left, a), QPoint(right - 1, h - a - 1)) : QRect();
  }
  }
  return {};
}

// ------------------------------------------------------------ TCustomProgress

TCustomProgress::TCustomProgress(QWidget* parent) : QWidget(parent), FProgressTimer(new QTimer(this))
{
  FProgressTimer->setInterval(FProgressInterval);
  connect(FProgressTimer, &QTimer::timeout, this, &TCustomProgress::Advance);
  resize(150, 14);
}

// The timer runs by itself in psOn; psNudge leaves the advance to Nudge. Setting the present
// status returns early, so Start does not wake a bar paused in psOn: that takes Pause(false).
void TCustomProgress::SetStatus(TProgressStatus status)
{
  if (status == FProgressStatus)
    return;
  FProgressStatus = status;
  if (status == TProgressStatus::psOn)
    FProgressTimer->start();
  else
    FProgressTimer->stop();
  if (status == TProgressStatus::psNudge)
    FNudgeCounter = 0;
  update();
}

void TCustomProgress::Pause(bool paused)
{
  if (paused)
    FProgressTimer->stop();
  else
    FProgressTimer->start();
}

void TCustomProgress::Nudge()
{
  if (FProgressStatus != TProgressStatus::psNudge)
    return;
  // The interval serves as a count of calls here, not as milliseconds: at 10, the eleventh nudge
  // advances.
  if (++FNudgeCounter > FProgressInterval) {
    Advance();
    FNudgeCounter = 0;
  }
}

void TCustomProgress::SetInterval(int ms)
{
  if (ms == FProgressInterval)
    return;
  FProgressInterval = ms;
  FProgressTimer->setInterval(ms);
}

bool TCustomProgress::TimerActive() const
{
  return FProgressTimer->isActive();
}

// Does not limit the offset. While nothing is painted it keeps growing, and the next paint wraps
// it.
void TCustomProgress::Advance()
{
  FMarquee.Current += FIncr;
  emit incremented();
  update();
}

void TCustomProgress::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  const int h = height();
  // The pattern repeats every 2 * h pixels, so the jump back is not seen: at height 14 the offset
  // runs from 0 to 26 and restarts at 28.
  if (FMarquee.Current >= 2 * h)
    FMarquee.Current = 0;
  p.fillRect(rect(), ColorToQColor(FProgressBackColor));
  p.setPen(Qt::NoPen);
  p.setBrush(ColorToQColor(FProgressForeColor));
  // A stripe's lower edge reaches 2 * h to the left of its x1, so the loop goes beyond the width
  // by h to fill the lower right corner.
  for (int x = 0; x <= width() + h; x += 2 * h) {
    const int x1 = x + FMarquee.Current;
    const QPointF stripe[] = {{double(x1 - h), 1.0}, {double(x1), 1.0}, {double(x1 - h), double(h - 1)},
                              {double(x1 - 2 * h), double(h - 1)}};
    p.drawPolygon(stripe, 4);
  }
}

// ------------------------------------------------------------ TNewProgressBar

TNewProgressBar::TNewProgressBar(QWidget* parent) : TCustomProgress(parent)
{
  resize(151, 11);
  FProgressForeColor = 0xA07000;
  FProgressBackColor = clBtnFace;
  Reset();
}

// Repaints on a real change only. The values are not checked against each other, so minimum,
// maximum and position can be set in any order.
#define TN_SET_AND_REPAINT(field, v) \
  do {                               \
    if ((field) != (v)) {            \
      (field) = (v);                 \
      update();                      \
    }                                \
  } while (0)

void TNewProgressBar::SetPosition(int v) { TN_SET_AND_REPAINT(FPos, v); }
void TNewProgressBar::SetMin(int v) { TN_SET_AND_REPAINT(FMin, v); }
void TNewProgressBar::SetMax(int v) { TN_SET_AND_REPAINT(FMax, v); }
void TNewProgressBar::SetBarWidth(int v) { TN_SET_AND_REPAINT(FBarWidth, v); }
void TNewProgressBar::SetBorder(int v) { TN_SET_AND_REPAINT(FBorder, v); }
void TNewProgressBar::SetFlat(bool v) { TN_SET_AND_REPAINT(FFlat, v); }
void TNewProgressBar::SetTransparent(bool v) { TN_SET_AND_REPAINT(FTrans, v); }
#undef TN_SET_AND_REPAINT

void TNewProgressBar::SetBarColor(TColor c)
{
  FProgressForeColor = c;
  update();
}

void TNewProgressBar::SetBackColor(TColor c)
{
  FProgressBackColor = c;
  update();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle style)
{
  if (style == FStyle)
    return;
  FStyle = style;
  Reset();
}

// Both marquee styles end in psOn here, so a caller who wants nudges must set psNudge after the
// style or after a reset.
void TNewProgressBar::Reset()
{
  switch (FStyle) {
  case TNewProgressBarStyle::npsNormal:
    FPos = 0;
    SetStatus(TProgressStatus::psOff);
    break;
  case TNewProgressBarStyle::npsReverse:
    SetStatus(TProgressStatus::psOn);
    FMarquee = {0, true};
    break;
  case TNewProgressBarStyle::npsContinuous:
    SetStatus(TProgressStatus::psOn);
    FMarquee.Current = FBarWidth / 10;
    break;
  }
  update();
}

// Not const: it may wrap the marquee just as a paint does.
QRect TNewProgressBar::BarRect()
{
  return ProgressBarRect(FStyle, width(), height(), FBorder, FPos, FMin, FMax, FBarWidth, FMarquee);
}

void TNewProgressBar::paintEvent(QPaintEvent*)
{
  TColor back = FProgressBackColor;
  TColor bar = FProgressForeColor;
  if (IsStyled()) {
    back = GetStyledColor(TStyleColor::scPanel, back);
    bar = GetStyledColor(TStyleColor::scComboBox, bar);
    // If the style's two colours are too close to tell the bar from its ground, the bar goes back
    // to its own colour.
    if (ColorDistance(back, bar) < 50)
      bar = GetStyledSysColor(FProgressForeColor);
  }
  // Comes last and so overrides both the style's colour and the one from SetBackColor, which shows
  // only when transparency is off.
  if (FTrans)
    back = GetStyledSysColor(clBtnFace);  // the parent's colour
  QPainter p(this);
  // drawRect with a one-pixel pen reaches one pixel further right and down than the rectangle's
  // size.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  p.fillRect(rect(), ColorToQColor(back));
  p.setPen(ColorToQColor(GetStyledSysColor(clBtnShadow)));
  p.drawRect(frame);
  if (!FFlat) {
    p.setPen(ColorToQColor(GetStyledSysColor(clBtnHighlight)));
    p.drawLine(frame.topRight(), frame.bottomRight());
    p.drawLine(frame.bottomLeft(), frame.bottomRight());
  }
  const QRect filled = BarRect();
  if (filled.isValid())
    p.fillRect(filled, ColorToQColor(bar));
}
