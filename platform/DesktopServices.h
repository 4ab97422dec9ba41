#pragma once
// What the desktop session offers a program: opening an address in the
// user's browser, the power actions of the login manager (logind over the
// system bus), the desktop's choice of a dark appearance (the settings
// portal over the session bus) and questions to other services there. Each
// reports the real outcome of its request; none raises. GUI thread only
// (the bus calls block briefly), unless a function says otherwise.

#include <QDBusConnection>
#include <QString>
#include <QVariant>

// Starts xdg-open for the address; false when it cannot be started.
bool OpenUrlInBrowser(const QString& url);

enum class TPowerAction { PowerOff, Reboot, Suspend, Hibernate, HybridSleep, LogOff, LockSession };

// Asks logind for the action (LogOff ends this program's login session,
// LockSession locks it).
// True only when logind accepted the request; error receives its reason.
// interactive lets logind ask for authorisation.
bool LogindPowerAction(TPowerAction action, bool interactive, QString* error = nullptr);
bool LogindPowerAction(TPowerAction action, bool interactive, const QDBusConnection& bus, QString* error);
// Tests send the power requests to another bus (empty: the system bus), so
// that no test can reach the real login manager.
void SetPowerBusForTesting(const QString& address);

// True when the desktop prefers a dark appearance: the settings portal's
// "org.freedesktop.appearance" "color-scheme" is 1, or GTK_THEME names a
// ":dark" variant.
bool DesktopPrefersDark();

// The first value of the answer to a method call on the session bus; an
// invalid QVariant when there is no session bus, no answer within timeoutMs,
// an error or an empty answer. Any thread may ask.
QVariant AskSessionBus(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& args, int timeoutMs);
