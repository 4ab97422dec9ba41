/*
 * Keeps one tray icon for each pair of owner and number in a process-wide hash, and works out
 * which screen edge the desktop's panel takes. AddTrayIconEx reuses the icon that Find returns and
 * creates one only when there is none, so adding twice updates the same icon. The other icon
 * functions also start at Find and do nothing when it yields null. GetTaskbarPosition is
 * independent of the icons and compares two rectangles of the primary screen.
 */
#include "ui/SystemTray.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QScreen>

namespace {

using TTrayKey = QPair<QObject*, int>;

QHash<TTrayKey, QPointer<QSystemTrayIcon>>& Icons()
{
  static QHash<TTrayKey, QPointer<QSystemTrayIcon>> icons;
  return icons;
}

// The key holds the owner's bare address, which a later object may get again. The guarded pointer
// has turned null by then, so the new owner does not inherit an entry of the old one.
QSystemTrayIcon* Find(QObject* wnd, int id)
{
  auto& icons = Icons();
  const auto it = icons.find({wnd, id});
  if (it == icons.end())
    return nullptr;
  if (it.value().isNull()) {
    // Its owner has gone, and the icon with it.
    icons.erase(it);
    return nullptr;
  }
  return it.value().data();
}

void ShowBalloon(QSystemTrayIcon* icon, const QIcon& balloonIcon, const QString& title, const QString& text)
{
  if (title.isEmpty())
    return;
  const QString t = title.left(TrayBalloonTitleLength);
  const QString m = text.left(TrayBalloonTextLength);
  if (balloonIcon.isNull())
    icon->showMessage(t, m, QSystemTrayIcon::Information);
  else
    icon->showMessage(t, m, balloonIcon);
}

}  // namespace

bool AddTrayIconEx(QObject* wnd, int id, const TTrayCallback& callback, const QIcon& iconImage,
                   const QIcon& balloonIcon, const QString& balloonTitle, const QString& balloonText,
                   const QString& tip, bool)
{
  QSystemTrayIcon* icon = Find(wnd, id);
  if (!icon) {
    // A null owner makes the application object the parent, but the key keeps the null, so later
    // calls must pass null as well.
    icon = new QSystemTrayIcon(wnd ? wnd : QCoreApplication::instance());
    Icons().insert({wnd, id}, icon);
  }
  // Cuts every earlier receiver of this signal, including one connected through TrayIconOf;
  // otherwise a repeated add would run the old and the new callback.
  QObject::disconnect(icon, &QSystemTrayIcon::activated, nullptr, nullptr);
  if (callback)
    QObject::connect(icon, &QSystemTrayIcon::activated, icon, callback);
  if (!iconImage.isNull())
    icon->setIcon(iconImage);
  if (!tip.isEmpty())
    icon->setToolTip(tip.left(TrayTipLength));
  icon->show();
  ShowBalloon(icon, balloonIcon.isNull() ? iconImage : balloonIcon, balloonTitle, balloonText);
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool AddTrayIcon(QObject* wnd, int id, const TTrayCallback& callback, const QIcon& icon,
                 const QString& balloonTitle, const QString& balloonText, const QString& tip, bool sound)
{
  return AddTrayIconEx(wnd, id, callback, icon, QIcon(), balloonTitle, balloonText, tip, sound);
}

bool ShowTrayBalloon(QObject* wnd, int id, const QString& title, const QString& text, bool)
{
  QSystemTrayIcon* icon = Find(wnd, id);
  if (!icon)
    return false;
  ShowBalloon(icon, icon->icon(), title, text);
  return true;
}

bool ModifyTrayIcon(QObject* wnd, int id, const QIcon& iconImage, const QString& tip, bool)
{
  QSystemTrayIcon* icon = Find(wnd, id);
  if (!icon)
    return false;
  if (!tip.isEmpty())
    icon->setToolTip(tip.left(TrayTipLength));
  if (!iconImage.isNull())
    icon->setIcon(iconImage);
  return true;
}

bool ChangeTrayIcon(QObject* wnd, int id, const QIcon& icon, bool sound)
{
  return ModifyTrayIcon(wnd, id, icon, QString(), sound);
}

bool DeleteTrayIcon(QObject* wnd, int id)
{
  QSystemTrayIcon* icon = Find(wnd, id);
  if (!icon)
    return false;
  Icons().remove({wnd, id});
  icon->hide();
  delete icon;
  return true;
}

QSystemTrayIcon* TrayIconOf(QObject* wnd, int id)
{
  return Find(wnd, id);
}

TTaskbarPos GetTaskbarPosition()
{
  TTaskbarPos pos;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return pos;
  const QRect full = screen->geometry();
  const QRect work = screen->availableGeometry();
  // QRect's right and bottom are the last pixels inside, so plain differences are widths: a screen
  // 1080 high with a work area of 1040 from the top gives 1079 - 1039 = 40 at the bottom.
  const int gaps[4] = {work.left() - full.left(), work.top() - full.top(), full.right() - work.right(),
                       full.bottom() - work.bottom()};
  int edge = -1;
  for (int i = 0; i < 4; ++i) {
    // The strict comparison lets the earlier edge win when two gaps are equal.
    if (gaps[i] > 0 && (edge < 0 || gaps[i] > gaps[edge]))
      edge = i;
  }
  if (edge < 0)
    return pos;
  pos.Edge = edge;
  switch (edge) {
  case 0: pos.Rect = QRect(full.left(), full.top(), gaps[0], full.height()); break;
  case 1: pos.Rect = QRect(full.left(), full.top(), full.width(), gaps[1]); break;
  case 2: pos.Rect = QRect(work.right() + 1, full.top(), gaps[2], full.height()); break;
  default: pos.Rect = QRect(full.left(), work.bottom() + 1, full.width(), gaps[3]); break;
  }
  return pos;
}
