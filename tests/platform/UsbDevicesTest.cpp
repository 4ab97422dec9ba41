// Whether a program holds a USB device, read from a sysfs tree made by
// hand: an interface bound to the usbfs driver is held, one bound to a
// kernel driver or none is not.
#include "platform/UsbDevices.h"

#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

void Device(const TTempDir& dir, const QString& name, int bus, int dev, const char* driver)
{
  dir.Write("sys/devices/" + name + "/busnum", QByteArray::number(bus) + "\n");
  dir.Write("sys/devices/" + name + "/devnum", QByteArray::number(dev) + "\n");
  QDir().mkpath(dir.File("sys/drivers/usbfs"));
  QDir().mkpath(dir.File("sys/drivers/usb-storage"));
  if (!driver)
    return;
  const QString iface = dir.File("sys/devices/" + name + ":1.0");
  QDir().mkpath(iface);
  ASSERT_EQ(::symlink((QByteArray("../../drivers/") + driver).constData(), QFile::encodeName(iface + "/driver").constData()), 0);
}

TEST(UsbDevicesTest, AnInterfaceBoundToUsbfsMarksItsDeviceHeld)
{
  TTempDir dir;
  Device(dir, "1-2", 1, 5, "usbfs");
  Device(dir, "1-3", 1, 6, "usb-storage");
  Device(dir, "2-1", 2, 5, nullptr);
  const struct {
    quint32 Bus, Dev;
    bool Held;
  } cases[] = {{1, 5, true}, {1, 6, false}, {2, 5, false}, {3, 3, false}};
  for (const auto& c : cases)
    EXPECT_EQ(UsbDeviceHeldByProgram(c.Bus, c.Dev, dir.File("sys/devices")), c.Held) << c.Bus << ":" << c.Dev;
  EXPECT_FALSE(UsbDeviceHeldByProgram(1, 5, dir.File("nowhere")));
}

}  // namespace
