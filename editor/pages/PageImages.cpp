/*
 * Draws a folder icon for each image number from 0 to 4, plain for 0 and otherwise with a red
 * cross or green tick, and keeps the finished icons in one list that the first TagIcon call builds
 * and later calls reuse.
 */
#include "editor/pages/PageImages.h"

#include "ui/ImageList.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

QPixmap TagPixmap(int image)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(0, 0, QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16));
  if (image <= 0)
    return pixmap;
  // Images 1 and 2 are red crosses, 3 and 4 green ticks, and the even ones are smaller and
  // thinner: 2 gives a cross in a 6 by 6 square, 3 a tick in a 9 by 9 one.
  const bool excluded = image <= 2;
  const bool partly = image % 2 == 0;
  const QColor colour = excluded ? QColor(0xd0, 0x30, 0x30) : QColor(0x20, 0x90, 0x30);
  QPen pen(colour, partly ? 1.6 : 2.4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF mark = partly ? QRectF(9, 9, 6, 6) : QRectF(6, 6, 9, 9);
  if (!partly) {
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(mark.adjusted(-1, -1, 1, 1));
    p.setPen(pen);
  }
  if (excluded) {
    p.drawLine(mark.topLeft() + QPointF(1, 1), mark.bottomRight() - QPointF(1, 1));
    p.drawLine(mark.topRight() + QPointF(-1, 1), mark.bottomLeft() + QPointF(1, -1));
  } else {
    QPainterPath tick;
    tick.moveTo(mark.left() + 1, mark.center().y());
    tick.lineTo(mark.center().x() - 0.5, mark.bottom() - 1);
    tick.lineTo(mark.right() - 0.5, mark.top() + 1);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  return pixmap;
}

}  // namespace

QIcon TagIcon(int image)
{
  // Kept to the end of the program: pixmaps must not outlive the application.
  static const TImageList* images = [] {
    auto* list = new TImageList;
    for (int i = 0; i <= 4; ++i)
      list->Add(TagPixmap(i));
    return list;
  }();
  return images->Icon(image);
}
