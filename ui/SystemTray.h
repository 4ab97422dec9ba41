#pragma once
// The tray half of the shell services: the notification-area icon with its
// balloon messages, through QSystemTrayIcon, and the taskbar's place.
//
// An icon is known by its owner (an object; the icon is its child and goes
// with it) and a number. Balloons are the desktop's notifications. Texts are
// cut as the classic tray cuts them: tip 127, balloon text 255, balloon
// title 63 characters. The desktop decides about sounds: Sound is accepted
// and has no effect. Results: true when the icon exists (AddTrayIcon: when
// it was made and the desktop shows a tray; the icon is kept either way and
// appears when a tray does). User-interface thread only.

#include <QIcon>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QObject;

// Called on the user-interface thread when the user activates the icon.
using TTrayCallback = std::function<void(QSystemTrayIcon::ActivationReason reason)>;

inline constexpr int TrayTipLength = 127;
inline constexpr int TrayBalloonTextLength = 255;
inline constexpr int TrayBalloonTitleLength = 63;

bool AddTrayIconEx(QObject* wnd, int id, const TTrayCallback& callback, const QIcon& iconImage,
                   const QIcon& balloonIcon, const QString& balloonTitle, const QString& balloonText,
                   const QString& tip, bool sound);
bool AddTrayIcon(QObject* wnd, int id, const TTrayCallback& callback, const QIcon& icon,
                 const QString& balloonTitle, const QString& balloonText, const QString& tip, bool sound);
// Nothing is shown when title is empty.
bool ShowTrayBalloon(QObject* wnd, int id, const QString& title, const QString& text, bool sound);
// The tip when not empty, the icon when not null.
bool ModifyTrayIcon(QObject* wnd, int id, const QIcon& iconImage, const QString& tip, bool sound);
bool ChangeTrayIcon(QObject* wnd, int id, const QIcon& icon, bool sound);
bool DeleteTrayIcon(QObject* wnd, int id);
// The icon object, for its signals; nullptr when there is none.
QSystemTrayIcon* TrayIconOf(QObject* wnd, int id);

// The edge of the primary screen that a panel takes (0 left, 1 top,
// 2 right, 3 bottom; the widest where there are several) and the panel's
// rectangle; edge -1 and an empty rectangle when no panel takes any.
struct TTaskbarPos {
  int Edge = -1;
  QRect Rect;
};
TTaskbarPos GetTaskbarPosition();
