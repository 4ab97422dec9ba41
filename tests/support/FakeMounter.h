#pragma once
// A mounter that plays the part of gio for tests of network shares: the
// addresses in Mounted are mounted at their folder; mounts and unmounts
// are recorded.

#include "platform/NetMounts.h"
#include "platform/SysErrors.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class TFakeMounter : public TNetMounter {
public:
  QMap<QString, QString> Mounted;
  QVector<TNetResult> MountResults;  // one per call, the last one repeats
  QVector<TMountCredentials> MountCalls;
  QStringList Unmounted;
  QString MountAt;  // where a successful mount appears

  int LocalPath(const QString& address, int, QString* path) override
  {
    if (!Mounted.contains(address))
      return SysErr::NotConnected;
    *path = Mounted.value(address);
    return 0;
  }
  TNetResult Mount(const QString& address, const TMountCredentials& c, int) override
  {
    MountCalls << c;
    const TNetResult r = MountResults.value(MountCalls.size() - 1, MountResults.value(MountResults.size() - 1));
    if (r.Code == 0)
      Mounted.insert(address, MountAt);
    return r;
  }
  TNetResult Unmount(const QString& address, int) override
  {
    Unmounted << address;
    Mounted.remove(address);
    return {};
  }
};
