/*
 * Corrects a window's position with KeepInsideWorkArea, using the monitor's available geometry and
 * a margin scaled to it.
 */
#include "programs/common/forms/WindowHelpers.h"

#include "ui/WindowUtils.h"

#include <QGuiApplication>
#include <QScreen>

QPoint FitRectToWorkArea(const QScreen* monitor, const QRect& rect)
{
  if (!monitor)
    return rect.topLeft();
  return KeepInsideWorkArea(rect.topLeft(), rect.size(), monitor->availableGeometry(),
                            ScaleByMonitorDpi(50, monitor));
}

QPoint StoredWindowPlace(const QPoint& place, const QSize& size)
{
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() == 1)
    return FitRectToWorkArea(screens.first(), QRect(place, size));
  // Only the corner is tested: a window whose corner lies on a monitor may still reach beyond it.
  if (!QGuiApplication::screenAt(place))
    return FitRectToWorkArea(ScreenNearest(place), QRect(place, size));
  return place;
}
