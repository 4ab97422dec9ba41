#include "programs/common/forms/WindowHelpers.h"

#include "ui/WinUtils.h"

#include <QScreen>

QPoint FitRectToWorkArea(const QScreen* monitor, const QRect& rect)
{
  if (!monitor)
    return rect.topLeft();
  return KeepInsideWorkArea(rect.topLeft(), rect.size(), monitor->availableGeometry(),
                            ScaleByMonitorDpi(50, monitor));
}
