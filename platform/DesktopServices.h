#pragma once
// What the desktop session offers a program: opening an address in the
// user's browser, the desktop's choice of a dark appearance (the settings
// portal over the session bus) and questions to other services there (the
// login manager's power actions are in platform/LoginSessions.h). Each
// reports the real outcome of its request; none raises. GUI thread only
// (the bus calls block briefly), unless a function says otherwise.

#include <QDBusConnection>
#include <QString>
#include <QVariant>

// Starts xdg-open for the address; false when it cannot be started.
bool OpenUrlInBrowser(const QString& url);

// True when the desktop prefers a dark appearance: the settings portal's
// "org.freedesktop.appearance" "color-scheme" is 1, or GTK_THEME names a
// ":dark" variant.
bool DesktopPrefersDark();

// The first value of the answer to a method call on the session bus; an
// invalid QVariant when there is no session bus, no answer within timeoutMs,
// an error or an empty answer. Any thread may ask.
QVariant AskSessionBus(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& args, int timeoutMs);
