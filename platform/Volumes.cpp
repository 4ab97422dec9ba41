/*
 * Finds labels, UUIDs, block-device facts and free space of mounted file systems. Labels and UUIDs
 * come from comparing a mount's resolved source with the resolved targets of the links in the disk
 * folder; device facts come from sysfs and are cached for one mount table generation. gMutex
 * guards the two folder overrides and the cache, and is not held while the file system is read.
 * ProbeVolume puts StatVolume under a deadline.
 */
#include "platform/Volumes.h"

#include "platform/DeadlineCall.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <memory>

#include <sys/statvfs.h>

namespace {

QMutex gMutex;
QString gDiskDir;   // empty: /dev/disk
QString gSysfsDir;  // empty: /sys
// Block-device facts by device number, valid for one generation of the
// mount table: a device number is given to another disk only after the old
// one's file systems were unmounted.
QHash<QString, TBlockDeviceInfo> gBlockDevices;
quint64 gBlockDevicesGeneration = 0;

// Takes gMutex, which is not recursive, so neither this nor SysfsDir may be called with the lock
// held.
QString DiskDir()
{
  QMutexLocker lock(&gMutex);
  return gDiskDir.isEmpty() ? QStringLiteral("/dev/disk") : gDiskDir;
}

QString SysfsDir()
{
  QMutexLocker lock(&gMutex);
  return gSysfsDir.isEmpty() ? QStringLiteral("/sys") : gSysfsDir;
}

int HexValue(QChar c)
{
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (u >= u'a' && u <= u'f')
    return u - u'a' + 10;
  if (u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  return -1;
}

// An unreadable file gives an empty text. Trimming drops the final newline of a sysfs value: "1\n"
// becomes "1", the form the removable test compares with.
QString ReadSysText(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(f.read(4096)).trimmed();
}

// The name of the link in /dev/disk/<kind> that points to the device of entry.
QString DiskLinkNameOf(const QString& kind, const TMountEntry& entry)
{
  if (!entry.Source.startsWith(u'/'))
    return QString();
  const QString device = CanonicalDevice(entry.Source);
  const QMap<QString, QString> links = ReadDiskLinks(kind);
  // The map is sorted by name, so with several links to one device the first name in that order
  // wins.
  for (auto it = links.cbegin(); it != links.cend(); ++it)
    if (it.value() == device)
      return it.key();
  return QString();
}

}  // namespace

// Gathers bytes first and decodes UTF-8 at the end, because one character can span several
// escapes: "\xc3\xa9" becomes the bytes C3 A9, then "é". A backslash without "x" and two hex
// digits stays as it is.
QString DecodeUdevName(const QString& name)
{
  QByteArray bytes;
  const QByteArray utf8 = name.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\\' && i + 3 < utf8.size() && utf8[i + 1] == 'x') {
      const int hi = HexValue(QChar::fromLatin1(utf8[i + 2]));
      const int lo = HexValue(QChar::fromLatin1(utf8[i + 3]));
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    bytes += utf8[i];
  }
  return QString::fromUtf8(bytes);
}

QString CanonicalDevice(const QString& source)
{
  const QString canonical = QFileInfo(source).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(source) : canonical;
}

QMap<QString, QString> ReadDiskLinks(const QString& kind)
{
  QMap<QString, QString> links;
  const QString dir = DiskDir() + u'/' + kind;
  // QDir counts device nodes as System entries; without that flag, links to block devices would be
  // left out.
  const QStringList names =
      QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    QString target;
    if (ReadSymLink(dir + u'/' + name, &target) != SysErr::Success)
      continue;
    // A relative target counts from the link's folder: "../../sda1" in /dev/disk/by-uuid resolves
    // to /dev/sda1.
    if (!target.startsWith(u'/'))
      target = dir + u'/' + target;
    links.insert(DecodeUdevName(name), CanonicalDevice(target));
  }
  return links;
}

QString VolumeLabelOf(const TMountEntry& entry)
{
  return DiskLinkNameOf(QStringLiteral("by-label"), entry);
}

QString VolumeUuidOf(const TMountEntry& entry)
{
  return DiskLinkNameOf(QStringLiteral("by-uuid"), entry);
}

QString VolumeUuidLinkOf(const TMountEntry& entry)
{
  const QString uuid = VolumeUuidOf(entry);
  // UUIDs hold only characters that udev writes as they are.
  return uuid.isEmpty() ? QString() : DiskDir() + QStringLiteral("/by-uuid/") + uuid;
}

namespace {

TBlockDeviceInfo ReadBlockDevice(const QString& deviceNumber)
{
  TBlockDeviceInfo info;
  // For 8:1 the link may resolve to ".../block/sda/sda1"; the "partition" file there moves dev up
  // to ".../block/sda", where removable and device/ are found.
  QString dev = QFileInfo(SysfsDir() + QStringLiteral("/dev/block/") + deviceNumber).canonicalFilePath();
  if (dev.isEmpty())
    return info;
  // A partition's facts live with its disk.
  if (QFileInfo::exists(dev + QStringLiteral("/partition")))
    dev = QFileInfo(dev).path();
  info.Found = true;
  info.Removable = ReadSysText(dev + QStringLiteral("/removable")) == u"1";
  info.Usb = dev.contains(QLatin1String("/usb"));
  info.Nvme = dev.contains(QLatin1String("/nvme"));
  info.Loop = QFileInfo(dev).fileName().startsWith(QLatin1String("loop"));
  info.Vendor = ReadSysText(dev + QStringLiteral("/device/vendor"));
  info.Model = ReadSysText(dev + QStringLiteral("/device/model"));
  return info;
}

}  // namespace

TBlockDeviceInfo BlockDeviceOf(const TMountEntry& entry)
{
  if (entry.DeviceNumber.isEmpty() || entry.DeviceNumber.startsWith(QLatin1String("0:")))
    return TBlockDeviceInfo();  // major 0: no block device behind the file system
  const quint64 generation = MountTableGeneration();
  {
    // The lock must end with this block: ReadBlockDevice calls SysfsDir, which would deadlock on
    // it.
    QMutexLocker lock(&gMutex);
    if (gBlockDevicesGeneration != generation) {
      gBlockDevices.clear();
      gBlockDevicesGeneration = generation;
    }
    const auto it = gBlockDevices.constFind(entry.DeviceNumber);
    if (it != gBlockDevices.cend())
      return *it;
  }
  const TBlockDeviceInfo info = ReadBlockDevice(entry.DeviceNumber);
  // The mount table may have changed during the unlocked read. Facts of an older generation are
  // returned but not stored, or they could later be served for a reused device number.
  QMutexLocker lock(&gMutex);
  if (gBlockDevicesGeneration == generation)
    gBlockDevices.insert(entry.DeviceNumber, info);
  return info;
}

int StatVolume(const QString& path, TVolumeStat* stat)
{
  struct statvfs st {};
  if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
    return LastSysError();
  // Block counts are in units of f_frsize, not f_bsize: 1000 blocks of 4096 give 4096000 bytes.
  // f_bavail leaves out the blocks reserved for root.
  stat->FreeBytes = static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
  stat->TotalBytes = static_cast<qint64>(st.f_blocks) * static_cast<qint64>(st.f_frsize);
  stat->FsId = st.f_fsid;
  stat->MaxNameLength = static_cast<int>(st.f_namemax);
  return SysErr::Success;
}

int ProbeVolume(const QString& path, int timeoutMs, TVolumeStat* stat)
{
  // Held by shared pointer because an overrun call may still write to it after ProbeVolume has
  // returned; the caller's stat is written only after an answer in time.
  struct TResult {
    std::atomic<int> Code{SysErr::Timeout};
    TVolumeStat Stat;
  };
  auto result = std::make_shared<TResult>();
  // The same key as the folder probes: an overrun blocks both alike.
  const QString key = QStringLiteral("folder:") + MountOf(QDir::cleanPath(path)).MountPoint;
  if (!RunWithDeadline(key, timeoutMs, [result, path] {
        TVolumeStat s;
        const int code = StatVolume(path, &s);
        result->Stat = s;
        result->Code = code;
      }))
    return SysErr::Timeout;
  *stat = result->Stat;
  return result->Code;
}

void SetDiskLinksDirForTesting(const QString& dir)
{
  QMutexLocker lock(&gMutex);
  gDiskDir = dir;
}

void SetSysfsDirForTesting(const QString& dir)
{
  QMutexLocker lock(&gMutex);
  // Cached facts came from the former folder and would hide those of the new one.
  gBlockDevices.clear();
  gSysfsDir = dir;
}
