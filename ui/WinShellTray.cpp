/*
 * Maps an owner and a number to a QSystemTrayIcon and passes icon, tip, balloon and callback on to
 * it; a separate function locates the desktop's panel. AddTrayIcon and ChangeTrayIcon only fill in
 * arguments for AddTrayIconEx and ModifyTrayIcon. Lookups go through Find, which also clears
 * entries whose icon was destroyed along with its owner, so the hash needs no notice from the
 * owner.
 */
#include "ui/WinShellTray.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QScreen>

namespace {

using TTrayKey = QPair<QObject*, int>;

// The hash is built at the first call, so its use does not depend on the order in which static
// objects are initialised.
QHash<TTrayKey, QPointer<QSystemTrayIcon>>& Icons()
{
  static QHash<TTrayKey, QPointer<QSystemTrayIcon>> icons;
  return icons;
}

QSystemTrayIcon* Find(QObject* Wnd, int ID)
{
  auto& icons = Icons();
  const auto it = icons.find({Wnd, ID});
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

bool AddTrayIconEx(QObject* Wnd, int ID, const TTrayCallback& Callback, const QIcon& Icon,
                   const QIcon& BalloonIcon, const QString& BalloonTitle, const QString& BalloonText,
                   const QString& Tip, bool)
{
  QSystemTrayIcon* icon = Find(Wnd, ID);
  if (!icon) {
    // Parenting ties the icon's life to the owner; with a null owner it lasts until DeleteTrayIcon
    // or the end of the application object.
    icon = new QSystemTrayIcon(Wnd ? Wnd : QCoreApplication::instance());
    Icons().insert({Wnd, ID}, icon);
  }
  // Adding again replaces the callback instead of stacking a second one. With an empty Callback
  // the icon ends up with no receiver at all.
  QObject::disconnect(icon, &QSystemTrayIcon::activated, nullptr, nullptr);
  if (Callback)
    QObject::connect(icon, &QSystemTrayIcon::activated, icon, Callback);
  // A null picture or an empty tip leaves what an existing icon already has, so a repeated add can
  // change just one of them.
  if (!Icon.isNull())
    icon->setIcon(Icon);
  if (!Tip.isEmpty())
    icon->setToolTip(Tip.left(TrayTipLength));
  icon->show();
  // The balloon falls back to the Icon argument, not to the picture an existing icon already
  // shows; if both are null, ShowBalloon uses the standard information symbol.
  ShowBalloon(icon, BalloonIcon.isNull() ? Icon : BalloonIcon, BalloonTitle, BalloonText);
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool AddTrayIcon(QObject* Wnd, int ID, const TTrayCallback& Callback, const QIcon& Icon,
                 const QString& BalloonTitle, const QString& BalloonText, const QString& Tip, bool Sound)
{
  return AddTrayIconEx(Wnd, ID, Callback, Icon, QIcon(), BalloonTitle, BalloonText, Tip, Sound);
}

bool ShowTrayBalloon(QObject* Wnd, int ID, const QString& Title, const QString& Text, bool)
{
  QSystemTrayIcon* icon = Find(Wnd, ID);
  if (!icon)
    return false;
  ShowBalloon(icon, icon->icon(), Title, Text);
  return true;
}

bool ModifyTrayIcon(QObject* Wnd, int ID, const QIcon& Icon, const QString& Tip, bool)
{
  QSystemTrayIcon* icon = Find(Wnd, ID);
  if (!icon)
    return false;
  if (!Tip.isEmpty())
    icon->setToolTip(Tip.left(TrayTipLength));
  if (!Icon.isNull())
    icon->setIcon(Icon);
  return true;
}

bool ChangeTrayIcon(QObject* Wnd, int ID, const QIcon& Icon, bool Sound)
{
  return ModifyTrayIcon(Wnd, ID, Icon, QString(), Sound);
}

bool DeleteTrayIcon(QObject* Wnd, int ID)
{
  QSystemTrayIcon* icon = Find(Wnd, ID);
  if (!icon)
    return false;
  Icons().remove({Wnd, ID});
  icon->hide();
  delete icon;
  return true;
}

QSystemTrayIcon* TrayIconOf(QObject* Wnd, int ID)
{
  return Find(Wnd, ID);
}

TTaskbarPos GetTaskbarPosition()
{
  TTaskbarPos pos;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return pos;
  const QRect full = screen->geometry();
  const QRect work = screen->availableGeometry();
  // The order left, top, right, bottom gives the numbers of Edge, and the switch below relies on
  // it.
  const int gaps[4] = {work.left() - full.left(), work.top() - full.top(), full.right() - work.right(),
                       full.bottom() - work.bottom()};
  int edge = -1;
  for (int i = 0; i < 4; ++i) {
    if (gaps[i] > 0 && (edge < 0 || gaps[i] > gaps[edge]))
      edge = i;
  }
  // No positive gap means that no panel reserves space, and the default result with edge -1 goes
  // back.
  if (edge < 0)
    return pos;
  pos.Edge = edge;
  switch (edge) {
  case 0: pos.Rect = QRect(full.left(), full.top(), gaps[0], full.height()); break;
  case 1: pos.Rect = QRect(full.left(), full.top(), full.width(), gaps[1]); break;
  // The panel starts one pixel past the work area: if work.right() is 1859, its rectangle begins
  // at 1860.
  case 2: pos.Rect = QRect(work.right() + 1, full.top(), gaps[2], full.height()); break;
  default: pos.Rect = QRect(full.left(), work.bottom() + 1, full.width(), gaps[3]); break;
  }
  return pos;
}
