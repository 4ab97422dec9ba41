/*
 * Finds the device folder whose busnum and devnum match, then looks for an interface of it whose
 * driver link ends in usbfs.
 */
#include "platform/UsbDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

quint32 ReadNumber(const QString& file, bool* ok)
{
  QFile f(file);
  *ok = false;
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  return f.readAll().trimmed().toUInt(ok);
}

}  // namespace

bool UsbDeviceHeldByProgram(quint32 bus, quint32 devNum, const QString& sysRoot)
{
  const QDir root(sysRoot);
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    // Interfaces ("1-2:1.0") sit beside the devices ("1-2").
    if (name.contains(u':'))
      continue;
    bool okBus = false, okDev = false;
    // The ok flags keep an unreadable file, which reads as 0, from matching a requested 0.
    if (ReadNumber(root.filePath(name + QStringLiteral("/busnum")), &okBus) != bus || !okBus ||
        ReadNumber(root.filePath(name + QStringLiteral("/devnum")), &okDev) != devNum || !okDev)
      continue;
    // For device 1-2 the pattern takes 1-2:1.0 but not 1-2.1, a device of its own.
    for (const QString& entry : root.entryList({name + QStringLiteral(":*")}, QDir::Dirs | QDir::System)) {
      const QFileInfo driver(root.filePath(entry + QStringLiteral("/driver")));
      if (driver.isSymLink() && QFileInfo(driver.symLinkTarget()).fileName() == u"usbfs")
        return true;
    }
    // Bus and device number together name one device, so no other folder need be searched.
    return false;
  }
  return false;
}
