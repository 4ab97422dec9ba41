#pragma once
// USB devices as sysfs shows them. Stateless; any thread.

#include <QString>

// Whether a program holds an interface of the USB device at bus and
// device number: a program that claims an interface through usbfs (as
// libusb does) has it bound to the kernel's "usbfs" driver. sysRoot is the
// folder of the USB devices (tests give one made by hand).
bool UsbDeviceHeldByProgram(quint32 bus, quint32 devNum,
                            const QString& sysRoot = QStringLiteral("/sys/bus/usb/devices"));
