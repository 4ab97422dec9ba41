/*
 * Computes dialog positions and relative dates by plain arithmetic on its arguments; the caller
 * passes in the cursor, the work area and the current time.
 */
#include "main/InfoDialogRules.h"

#include <QDateTime>

#include <algorithm>

bool CentresOnScreen(const QPoint& pos)
{
  return pos.x() < 0 && pos.y() < 0;
}

QPoint CornerTopLeft(const QPoint& pos, bool bottomRight, const QSize& size)
{
  return bottomRight ? pos - QPoint(size.width(), size.height()) : pos;
}

QPoint StartImmTopLeft(const QPoint& cursor, const QSize& size, const QRect& workArea)
{
  const QPoint corner = CornerTopLeft(cursor - QPoint(20, 20), true, size);
  // With the cursor at (100, 500), a size of 300 x 200 and a work area starting at (0, 0), the
  // corner is (-220, 280) and becomes (10, 280).
  return {std::max(corner.x(), workArea.left() + 10), std::max(corner.y(), workArea.top() + 10)};
}

TNoticePlace ScheduleNoticePlace(int panelEdge, const QRect& workArea)
{
  // Fitting into the work area afterwards pulls the notice fully inside.
  switch (panelEdge) {
    // Screen y grows downwards, so (-50, 50) moves left and down from the top right corner.
    case 1: return {workArea.topRight() + QPoint(-50, 50), true};
    case 0: return {workArea.bottomLeft() + QPoint(50, -50), false};
    default: return {workArea.bottomRight() + QPoint(-50, -50), true};
  }
}

TDateTime RelativeDate(int unit, int count, TDateTime now)
{
  switch (unit) {
    case 1: return now - count;
    case 2: return now - 7.0 * count;
    case 3:
    case 4: {
      // Years are counted as months, so 2 years are 24. The time of day is put back unchanged
      // after the calendar step.
      const int months = unit == 3 ? count : 12 * count;
      const QDateTime local = LocalQtFromDateTime(now);
      return DateTimeFromQt(QDateTime(local.date().addMonths(-months), local.time()));
    }
    default: return now;
  }
}
