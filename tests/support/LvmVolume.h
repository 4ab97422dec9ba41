#pragma once
// Logical volumes for the snapshot tests, removed with everything on them
// when the object goes (also when the test failed half-way).
//
// TLvmVolume: a real volume group on a loop device with one ext4 volume
// "data", mounted. Needs root, loop devices, lvm2 and a kernel with
// device-mapper; SkipReason() says which is missing. The group's name is
// unique per object, so parallel test runs never meet.
//
// TFakeLvm: where device-mapper is missing, a recording stand-in for lvs,
// lvcreate, lvremove and mount (tests/support/lvm_fake.py) on PATH for the
// object's life, over an origin that is a tmpfs mounted with the volume's
// device name as its source. A snapshot is a copy of the origin taken at
// lvcreate and bound read-only by mount. Needs root for the mounts.

#include "tests/support/EnvVar.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QJsonObject;

// A volume group name nobody else uses: prefix, process id, random digits.
QString UniqueVolumeGroupName(const QString& prefix);

class TLvmVolume {
public:
  explicit TLvmVolume(const QString& folder);
  ~TLvmVolume();
  TLvmVolume(const TLvmVolume&) = delete;
  TLvmVolume& operator=(const TLvmVolume&) = delete;

  const QString& SkipReason() const { return FSkipReason; }
  // The mounted file system of vg/data.
  QString Data() const { return FMountPoint; }
  const QString& VolumeGroup() const { return FVg; }
  // Names of the group's logical volumes.
  QStringList Volumes() const;

private:
  void Remove();

  QString FImage, FMountPoint, FLoop, FVg, FSkipReason;
};

class TFakeLvm {
public:
  explicit TFakeLvm(const QString& folder);
  ~TFakeLvm();
  TFakeLvm(const TFakeLvm&) = delete;
  TFakeLvm& operator=(const TFakeLvm&) = delete;

  const QString& SkipReason() const { return FSkipReason; }
  QString Data() const { return FOrigin; }
  const QString& VolumeGroup() const { return FVg; }
  // Every tool call so far, one a line: the tool and its arguments, tab-separated.
  QString Calls() const;
  // Names of the group's logical volumes.
  QStringList Volumes() const;
  // Adds a volume to the fake group as another program would have made it.
  void AddVolume(const QString& name, const QString& tags, bool snapshot);
  // The origin's lv_attr ("Vwi-aotz--" for a thin volume) and the group's free extents.
  void SetOrigin(const QString& attr, int freeExtents);
  // The folder a fake snapshot volume's data lives in.
  QString VolumePath(const QString& name) const;

private:
  void Change(const std::function<void(QJsonObject& state)>& change);

  QString FState, FBin, FOrigin, FVg, FSkipReason;
  std::unique_ptr<TEnvVar> FPath, FStateVar;
};

#define TN_REQUIRE_VOLUME(volume)                                        \
  do {                                                                  \
    if (!(volume).SkipReason().isEmpty())                               \
      GTEST_SKIP() << (volume).SkipReason().toStdString();              \
  } while (0)
