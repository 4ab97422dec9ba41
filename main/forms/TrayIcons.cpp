/*
 * Both public functions go through the same six sizes from 16 to 64 pixels, get the plain picture
 * from StylePicture and gather the results in one QIcon; the animated one first paints an arc over
 * the rim. Shapes are fractions of the size, while pen widths have a lower limit that keeps lines
 * visible at 16 pixels. Nothing is cached, so a call paints its pictures anew.
 */
#include "main/forms/TrayIcons.h"

#include <QPainter>

#include <algorithm>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A downward arrow into a tray bar: the copy going to its place.
QPainterPath ArrowPath(double s)
{
  QPainterPath arrow;
  arrow.moveTo(0.40 * s, 0.18 * s);
  arrow.lineTo(0.60 * s, 0.18 * s);
  arrow.lineTo(0.60 * s, 0.44 * s);
  arrow.lineTo(0.76 * s, 0.44 * s);
  arrow.lineTo(0.50 * s, 0.70 * s);
  arrow.lineTo(0.24 * s, 0.44 * s);
  arrow.lineTo(0.40 * s, 0.44 * s);
  arrow.closeSubpath();
  return arrow;
}

QPixmap DiscPicture(int size, const QColor& arrow)
{
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QLinearGradient disc(0, 0, 0, s);
  disc.setColorAt(0, QColor(0x3a, 0x86, 0xd6));
  disc.setColorAt(1, QColor(0x1c, 0x4f, 0x96));
  p.setPen(QPen(QColor(0x12, 0x35, 0x66), std::max(1.0, s / 24)));
  p.setBrush(disc);
  p.drawEllipse(QRectF(0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s));
  p.setPen(Qt::NoPen);
  p.setBrush(arrow);
  p.drawPath(ArrowPath(s));
  p.drawRoundedRect(QRectF(0.26 * s, 0.74 * s, 0.48 * s, 0.08 * s), 0.03 * s, 0.03 * s);
  return pixmap;
}

QPixmap OldStylePicture(int size)
{
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  // A drive box with a green arrow into it.
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), std::max(1.0, s / 24)));
  p.setBrush(QColor(0xc8, 0xc8, 0xc8));
  p.drawRoundedRect(QRectF(0.06 * s, 0.56 * s, 0.88 * s, 0.36 * s), 0.06 * s, 0.06 * s);
  p.setBrush(QColor(0x30, 0xc0, 0x40));
  p.drawEllipse(QRectF(0.74 * s, 0.70 * s, 0.10 * s, 0.10 * s));
  p.setBrush(QColor(0x1e, 0x9a, 0x32));
  p.setPen(QPen(QColor(0x0e, 0x5a, 0x1a), std::max(1.0, s / 32)));
  // Raised by 0.14 of the size, the arrow's tip moves from 0.70 to 0.56, the top edge of the drive
  // box.
  p.drawPath(ArrowPath(s).translated(0, -0.14 * s));
  return pixmap;
}

// White, like a value outside the enum, leaves the switch and gets the white disc.
QPixmap StylePicture(TTrayIconStyle style, int size)
{
  switch (style) {
    case TTrayIconStyle::Yellow: return DiscPicture(size, QColor(0xff, 0xd0, 0x20));
    case TTrayIconStyle::OldStyle: return OldStylePicture(size);
    case TTrayIconStyle::White: break;
  }
  return DiscPicture(size, Qt::white);
}

}  // namespace

QIcon TrayStyleIcon(TTrayIconStyle style)
{
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64})
    icon.addPixmap(StylePicture(style, size));
  return icon;
}

namespace {

// 'B' has no case of its own and takes the near-white default, as an unknown letter does.
QColor JobColour(QChar job)
{
  switch (job.unicode()) {
    case u'R': return QColor(0x2e, 0xb8, 0x4a);
    case u'V': return QColor(0xf0, 0xb4, 0x10);
    case u'C': return QColor(0xe0, 0x60, 0x20);
    default: return QColor(0xf4, 0xf4, 0xf4);
  }
}

}  // namespace

QIcon TrayAnimationIcon(TTrayIconStyle style, QChar job, int frame)
{
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap = StylePicture(style, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const double w = std::max(2.0, s / 8);
    // The arc is drawn twice: this dark pen is 1.5 wider than the coloured one, which leaves a
    // 0.75 pixel outline along both of its long edges.
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), w + 1.5, Qt::SolidLine, Qt::FlatCap));
    const QRectF rim(w / 2 + 0.5, w / 2 + 0.5, s - w - 1, s - w - 1);
    // Clockwise from the top, a sixth of the turn per frame.
    const int start = (90 - (frame % TrayAnimationFrames) * 60) * 16;
    // Qt counts sixteenths of a degree anticlockwise from three o'clock: frame 1 starts at 30
    // degrees (480), and so does frame 7. The negative span runs 100 degrees clockwise, 40 into
    // the next frame's segment. The step of 60 has to stay 360 / TrayAnimationFrames.
    p.drawArc(rim, start, -100 * 16);
    p.setPen(QPen(JobColour(job), w, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(rim, start, -100 * 16);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
