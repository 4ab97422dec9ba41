#pragma once
// A folder device for the device copier's tests: two storages with nested
// folders, a large and an empty file, and names that Linux allows but
// other systems do not.

#include "programs/gantry/DeviceSources.h"
#include "programs/gantry/PortableDeviceUtils.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QFile>

#include <utime.h>

namespace gantrytest {

inline const QString DeviceName = QStringLiteral("Test Phone");

// Bytes that do not repeat in short runs, so a misplaced block shows.
inline QByteArray Pattern(int size, int seed = 1)
{
  QByteArray b(size, '\0');
  quint32 x = quint32(seed) * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = char(x >> 16);
  }
  return b;
}

inline void SetTime(const QString& path, const QDateTime& t)
{
  utimbuf times{time_t(t.toSecsSinceEpoch()), time_t(t.toSecsSinceEpoch())};
  ::utime(QFile::encodeName(path).constData(), &times);
}

// The device's files (path below the device folder -> content).
inline QList<QPair<QString, QByteArray>> DeviceFiles()
{
  return {
      {QStringLiteral("Internal storage/DCIM/Camera/IMG_1.jpg"), Pattern(3000, 1)},
      {QStringLiteral("Internal storage/DCIM/Camera/IMG_2.jpg"), Pattern(5000, 2)},
      {QStringLiteral("Internal storage/DCIM/notes.txt"), QByteArray("notes on the trip\n").repeated(40)},
      {QStringLiteral("Internal storage/Music/big.bin"), Pattern(3 * 1024 * 1024 + 17, 3)},
      {QStringLiteral("Internal storage/Music/empty.dat"), QByteArray()},
      {QStringLiteral("Internal storage/Docs/what:is?this*.txt"), QByteArray("colon and friends")},
      {QStringLiteral("Internal storage/Docs/back\\slash.txt"), QByteArray("a backslash")},
      {QStringLiteral("Internal storage/Docs/tab\tname"), QByteArray("a tab, no extension")},
      {QStringLiteral("SD card/Pictures/a.png"), Pattern(700, 4)},
  };
}

// The device time of every file: 2026-01-10 12:00 local.
inline QDateTime DeviceTime()
{
  return QDateTime(QDate(2026, 1, 10), QTime(12, 0));
}

// Writes the device below dir/name; returns its folder.
inline QString MakeDevice(const TTempDir& dir, const QString& name = QStringLiteral("device"))
{
  for (const auto& [path, data] : DeviceFiles()) {
    const QString file = dir.Write(name + u'/' + path, data);
    SetTime(file, DeviceTime());
  }
  return dir.File(name);
}

inline std::unique_ptr<gantry::TFolderDeviceSource> FolderSource(const QString& folder, qint64 shortReads = 0)
{
  auto s = std::make_unique<gantry::TFolderDeviceSource>(QList<gantry::TFolderDevice>{{DeviceName, folder}});
  s->SetShortReads(shortReads);
  return s;
}

// The object at path ("Storage/Folder/name") of a read content, found by
// object names (device paths refuse names with a colon).
inline gantry::TPortableDeviceObject* ObjectAt(gantry::TPortableDeviceContent& c, const QString& path)
{
  const QStringList parts = path.split(u'/');
  gantry::TPortableDeviceObject* o = c.GetObjectByPath(parts[0]);
  for (int i = 1; o && i < parts.size(); ++i)
    o = o->GetChildByName(parts[i]);
  return o;
}

}  // namespace gantrytest
