#pragma once
// Window placement of the companion programs. GUI thread only.

#include <QPoint>
#include <QRect>

class QScreen;

// A top-left corner for rect that keeps it inside the monitor's work area,
// 50 pixels (scaled to the monitor) inside an edge it reached beyond; a
// window exactly at the left or top edge is moved in as well.
QPoint FitRectToWorkArea(const QScreen* monitor, const QRect& rect);
