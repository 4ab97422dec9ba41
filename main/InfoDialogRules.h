#pragma once
// The rules of the information, immediate-start and date dialogs that need
// no window: where each one goes and the date a relative choice means.
//
// Stateless; main thread.

#include "foundation/DateTimeUtils.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// Both coordinates negative: the information dialog is centred on the screen.
bool CentresOnScreen(const QPoint& pos);
// The top-left corner of a dialog of size whose top-left (or, with
// bottomRight, bottom-right) corner is pos; before fitting into the work area.
QPoint CornerTopLeft(const QPoint& pos, bool bottomRight, const QSize& size);

// The immediate-start dialog: its bottom-right corner 20 pixels left of
// and above the cursor, its left and top edges at least 10 pixels inside
// the work area.
QPoint StartImmTopLeft(const QPoint& cursor, const QSize& size, const QRect& workArea);

// Where the schedule notice goes for the panel's edge (0 left, 1 top, 2
// right, 3 bottom, -1 none): a corner of the work area 50 pixels inside,
// on the panel's side; fitted into the work area afterwards.
struct TNoticePlace {
  QPoint Pos;
  bool BottomRight = true;
};
TNoticePlace ScheduleNoticePlace(int panelEdge, const QRect& workArea);

// Units of a relative date: 1 days, 2 weeks, 3 months, 4 years back.
inline constexpr int DateUnitCount = 4;
// count units before now, with now's time of day; months keep their day or
// end on the last day of a shorter month.
TDateTime RelativeDate(int unit, int count, TDateTime now);
