#pragma once
// What the conditions of a scheduled run ask of the machine, read from
// sysfs (sysRoot is "/sys" but for tests): whether it runs on battery, and
// whether a network connection is up. Any thread.

#include <QString>

// A battery discharges while no mains supply is online; a machine without
// power supplies in sysfs (a desktop, a container) is on mains.
bool RunsOnBattery(const QString& sysRoot = QStringLiteral("/sys"));
// Some network interface other than the loopback is up.
bool NetworkAvailable(const QString& sysRoot = QStringLiteral("/sys"));
