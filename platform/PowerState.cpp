/*
 * Answers two yes-or-no questions about the machine by listing a sysfs class folder and comparing
 * one-line attributes of its entries.
 */
#include "platform/PowerState.h"

#include <QDir>
#include <QFile>

namespace {

QString ReadLine(const QString& path)
{
  QFile f(path);
  // An attribute that can't be opened reads as empty, which matches none of the states compared
  // below.
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromLatin1(f.readLine(256)).trimmed();
}

}  // namespace

bool RunsOnBattery(const QString& sysRoot)
{
  const QString dir = sysRoot + QStringLiteral("/class/power_supply/");
  bool discharging = false;
  for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    const QString type = ReadLine(dir + name + QStringLiteral("/type"));
    if (type == u"Mains" && ReadLine(dir + name + QStringLiteral("/online")) == u"1")
      return false;
    // No return yet: a mains supply listed later may still be online and decides against battery.
    if (type == u"Battery" && ReadLine(dir + name + QStringLiteral("/status")) == u"Discharging")
      discharging = true;
  }
  return discharging;
}

bool NetworkAvailable(const QString& sysRoot)
{
  const QString dir = sysRoot + QStringLiteral("/class/net/");
  for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    if (name == u"lo")
      continue;
    const QString state = ReadLine(dir + name + QStringLiteral("/operstate"));
    // Drivers that don't report their state show "unknown" even while they carry traffic.
    if (state == u"up" || state == u"unknown")
      return true;
  }
  return false;
}
