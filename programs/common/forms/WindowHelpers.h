#pragma once
// Window placement of the companion programs. GUI thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// A top-left corner for rect that keeps it inside the monitor's work area,
// 50 pixels (scaled to the monitor) inside an edge it reached beyond; a
// window exactly at the left or top edge is moved in as well.
QPoint FitRectToWorkArea(const QScreen* monitor, const QRect& rect);

// Where a window of that size goes that was stored at place: fitted into the
// work area on a desktop of one monitor, and on one of several when no
// monitor holds place any longer.
QPoint StoredWindowPlace(const QPoint& place, const QSize& size);
