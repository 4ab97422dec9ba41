/*
 * Draws round two-state indicators. The base class holds the state and its two colours, and its
 * setters go through Repaint, which asks Qt for a paint event; paintEvent then prepares the
 * painter and leaves the drawing to PaintIndicator of the subclass. Left-button mouse events
 * become the clicked and doubleClicked signals.
 */
#include "Indicators.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

TCustomIndicator::TCustomIndicator(QWidget* parent) : QWidget(parent)
{
  resize(16, 16);
}

void TCustomIndicator::Repaint()
{
  // Counts requests, not paints: Qt may merge several update() calls into one paint event.
  ++FRepaints;
  update();
}

void TCustomIndicator::SetColorOff(TColor c)
{
  FColorOff = c;
  Repaint();
}

void TCustomIndicator::SetColorOn(TColor c)
{
  FColorOn = c;
  Repaint();
}

void TCustomIndicator::SetIndicate(bool on)
{
  FIndicate = on;
  Repaint();
}

void TCustomIndicator::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::EnabledChange)
    Repaint();
  QWidget::changeEvent(event);
}

void TCustomIndicator::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  PaintIndicator(p);
}

void TCustomIndicator::mouseReleaseEvent(QMouseEvent* event)
{
  // Letting go outside the control cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

void TCustomIndicator::mouseDoubleClickEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton)
    emit doubleClicked();
}

// ------------------------------------------------------------ TSpotIndicator

TSpotIndicator::TSpotIndicator(QWidget* parent) : TCustomIndicator(parent)
{
  FColorOff = clWhite;
  FColorOn = 0x0000FF;
}

void TSpotIndicator::SetBorder(int border)
{
  FBorder = border;
  Repaint();
}

QRect TSpotIndicator::SpotRect() const
{
  // Only the height counts. At height 16 and border 2, b is 3 and the side is 16 - 6 = 10.
  const int h = height();
  const int b = FBorder + 1;
  return QRect(b, b, h - 2 * b, h - 2 * b);
}

void TSpotIndicator::PaintIndicator(QPainter& p)
{
  const int h = height();
  // The half-pixel offset puts a one-pixel outline on pixel centres.
  const QRectF outer(0.5, 0.5, h - 1, h - 1);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(Qt::white);
  p.drawEllipse(outer);
  // A light ring with a grey upper-left rim: the lower right half of the
  // rim drawn white over it, then the inner disc.
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  // drawPie counts in sixteenths of a degree, counter-clockwise from three o'clock: starting at
  // 225 degrees, a span of 180 covers the lower right half.
  p.drawPie(outer, 225 * 16, 180 * 16);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(1.5, 1.5, h - 3, h - 3));
  const TColor spot = isEnabled() ? StateColor() : GetStyledSysColor(clBtnFace);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  p.setBrush(ColorToQColor(spot));
  p.drawEllipse(QRectF(SpotRect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---------------------------------------------------------------------- TLamp

TLamp::TLamp(QWidget* parent) : TCustomIndicator(parent)
{
  FColorOff = 0x808080;
  FColorOn = 0x1BBCE4;
  FIndicate = true;
}

void TLamp::PaintIndicator(QPainter& p)
{
  const int h = height();
  p.setPen(QColor(0x80, 0x80, 0x80));
  // The lamp keeps its state colour even when disabled.
  p.setBrush(ColorToQColor(StateColor()));
  p.drawEllipse(QRectF(0.5, 0.5, h - 2, h - 2));
}
