#include "ui/ProgWinUtils.h"

#include "ui/WinUtils.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace {

bool IsMultiMonitor()
{
  return QGuiApplication::screens().size() > 1;
}

// Swallows the tool-tip events of the controls it watches.
class THintBlocker : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

const char* const HintBlockerName = "tn_hintblocker";

}  // namespace

QPoint FitStoredPosition(TFormPos& Pos, bool MultiMonitor, const QRect& WA)
{
  int left = MultiMonitor ? Pos.xmult : Pos.xprim;
  int top = MultiMonitor ? Pos.ymult : Pos.yprim;
  const int right = WA.x() + WA.width();
  const int bottom = WA.y() + WA.height();
  if (WA.width() - 100 < Pos.w)
    Pos.w = WA.width() - 50;
  if (right < left + Pos.w)
    left = right - Pos.w - 50;
  if (WA.x() >= left)
    left = WA.x() + 50;
  if (WA.height() - 100 < Pos.h)
    Pos.h = WA.height() - 100;
  if (bottom < top + Pos.h)
    top = bottom - Pos.h - 50;
  if (WA.y() >= top)
    top = WA.y() + 50;
  return QPoint(left, top);
}

void StoreFormPosition(TFormPos& Pos, const QWidget* Form)
{
  if (!Form->isVisible())
    return;
  if (IsMultiMonitor()) {
    Pos.xmult = Form->x();
    Pos.ymult = Form->y();
  } else {
    Pos.xprim = Form->x();
    Pos.yprim = Form->y();
  }
  Pos.w = Form->width();
  Pos.h = Form->height();
}

void RestoreFormPosition(TFormPos& Pos, QWidget* Form)
{
  const bool multi = IsMultiMonitor();
  const QScreen* screen = multi ? ScreenNearest(QPoint(Pos.xmult, Pos.ymult)) : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  Form->move(FitStoredPosition(Pos, multi, screen->availableGeometry()));
  if (ScreenPpi(screen) == Pos.dpi) {
    Form->resize(Pos.w, Pos.h);
  } else {
    Pos.w = Form->width();
    Pos.h = Form->height();
  }
  Pos.wdiff = Form->width() - Pos.w;
}

void SetShowHints(QWidget* Control, bool Show)
{
  auto* blocker = Control->findChild<THintBlocker*>(QLatin1String(HintBlockerName), Qt::FindDirectChildrenOnly);
  if (!blocker) {
    blocker = new THintBlocker(Control);
    blocker->setObjectName(QLatin1String(HintBlockerName));
  }
  for (QWidget* w : Control->findChildren<QWidget*>()) {
    if (Show)
      w->removeEventFilter(blocker);
    else
      w->installEventFilter(blocker);
  }
}

int ScaleForMonitor(int Value, const QWidget* Form)
{
  return ScaleForForm(Value, Form);
}

void SetDialogFileTypes(QFileDialog* FileTypes, const QString& Filter)
{
  const QStringList parts = Filter.split(u'|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString masks = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    filters.append(parts[i] + QStringLiteral(" (") + masks + u')');
  }
  FileTypes->setNameFilters(filters);
}

void WaitSeconds(int Seconds)
{
  for (int i = 0; i < Seconds * 10; ++i) {
    QThread::msleep(100);
    QCoreApplication::processEvents();
  }
}
