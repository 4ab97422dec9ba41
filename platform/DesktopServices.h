#pragma once
// What the desktop session offers a program: opening an address in the
// user's browser, the power actions of the login manager (logind over the
// system bus) and the desktop's choice of a dark appearance (the settings
// portal over the session bus). Each reports the real outcome of its
// request; none raises. GUI thread only (the bus calls block briefly).

#include <QDBusConnection>
#include <QString>

// Starts xdg-open for the address; false when it cannot be started.
bool OpenUrlInBrowser(const QString& url);

enum class TPowerAction { PowerOff, Reboot, Suspend, Hibernate, HybridSleep, LogOff };

// Asks logind for the action (LogOff ends this program's login session).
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
