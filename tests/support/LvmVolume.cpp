/*
 * Provides a volume group to snapshot, either a real one on a loop device or a fake one played by
 * a script. Both constructors stop at the first obstacle and leave the reason in FSkipReason; the
 * destructors then undo whatever had been set up. The real group is driven through the LVM tools.
 * The fake one keeps its state in lvs.json, which the wrapper scripts are pointed to by
 * LVMFAKE_STATE and which AddVolume and SetOrigin edit through Change.
 */
#include "tests/support/LvmVolume.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/LoopImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

// Falls back to /usr/sbin when the search finds nothing, as that folder is often not on PATH. The
// result may therefore name a file that does not exist, which the constructor checks for.
QString Lvm(const char* tool)
{
  const QString found = FindTool(QLatin1String(tool));
  return found.isEmpty() ? QStringLiteral("/usr/sbin/") + QLatin1String(tool) : found;
}

}  // namespace

// The mask leaves at most six hex digits, and the x keeps them apart from the process id: prefix
// "tntest", process 1234 and 0xabc give "tntest1234xabc". Prefixes should have no hyphen, because
// device-mapper doubles it in /dev/mapper names and Remove() would not recognise the mounts.
QString UniqueVolumeGroupName(const QString& prefix)
{
  return prefix + QString::number(::getpid()) + u'x' +
         QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
}

// ------------------------------------------------------------------ real

TLvmVolume::TLvmVolume(const QString& folder)
    : FImage(folder + QStringLiteral("/lvm.img")), FMountPoint(folder + QStringLiteral("/lvfs")),
      FVg(UniqueVolumeGroupName(QStringLiteral("tntest")))
{
  FSkipReason = LoopDevicesMissing();
  if (!FSkipReason.isEmpty())
    return;
  for (const char* tool : {"pvcreate", "vgcreate", "lvcreate", "vgremove", "dmsetup", "mkfs.ext4"})
    if (FindTool(QLatin1String(tool)).isEmpty() && !QFile::exists(Lvm(tool))) {
      FSkipReason = QStringLiteral("lvm2 or e2fsprogs are not installed (%1 missing)").arg(QLatin1String(tool));
      return;
    }
  // Installed tools are not enough: this call has to reach the kernel driver, so it fails early
  // where that is missing.
  const TToolResult dm = RunTool(Lvm("dmsetup"), {"version"}, {}, 20000);
  if (dm.ExitCode != 0) {
    FSkipReason = QStringLiteral("the kernel's device-mapper cannot be reached: ") +
                  QString::fromUtf8(dm.Err).simplified();
    return;
  }
  // Once FLoop is set, a later failure can simply return, since the destructor takes down what the
  // finished steps made.
  FLoop = AttachImage(FImage, 96, FSkipReason);
  if (FLoop.isEmpty())
    return;
  // Each step builds on the one before: physical volume, group, logical volume, file system. With
  // 32M of the 96 MiB image used, the group keeps free space for snapshots.
  struct TStep {
    const char* Tool;
    QStringList Args;
  } steps[] = {{"pvcreate", {"-q", "-y", FLoop}},
               {"vgcreate", {"-q", FVg, FLoop}},
               {"lvcreate", {"-q", "-y", "-L", "32M", "-n", "data", FVg}},
               {"mkfs.ext4", {"-q", "/dev/" + FVg + "/data"}}};
  for (const TStep& step : steps) {
    const TToolResult r = RunTool(Lvm(step.Tool), step.Args, {}, 60000);
    if (r.ExitCode != 0) {
      FSkipReason = QStringLiteral("%1 failed: %2").arg(QLatin1String(step.Tool), QString::fromUtf8(r.Err).simplified());
      return;
    }
  }
  QDir().mkpath(FMountPoint);
  const TToolResult mount = RunTool("mount", {"/dev/" + FVg + "/data", FMountPoint}, {}, 30000);
  if (mount.ExitCode != 0)
    FSkipReason = QStringLiteral("the logical volume cannot be mounted: ") + QString::fromUtf8(mount.Err).trimmed();
}

TLvmVolume::~TLvmVolume()
{
  Remove();
}

QStringList TLvmVolume::Volumes() const
{
  // lvs indents the names it prints, so each line is trimmed.
  return Out(RunTool(Lvm("lvs"), {"--noheadings", "-o", "lv_name", FVg}, {}, 30000)).split(u'\n', Qt::SkipEmptyParts)
      .replaceInStrings(QRegularExpression(QStringLiteral("^\\s+|\\s+$")), QString());
}

void TLvmVolume::Remove()
{
  // An empty FLoop means that nothing was attached or that it is already gone, which makes a
  // second call harmless.
  if (FLoop.isEmpty())
    return;
  // The same volume can be listed as /dev/mapper/group-data or /dev/group/data, so both forms are
  // matched. The closing hyphen or slash keeps group tntest12xab from matching tntest12xabc.
  const QString mapper = QStringLiteral("/dev/mapper/") + FVg + u'-';
  const QString byVg = QStringLiteral("/dev/") + FVg + u'/';
  UnmountAll(MountPointsWhere([&](const QString&, const QString& source) {
    return source.startsWith(mapper) || source.startsWith(byVg);
  }));
  // The order matters: a mounted volume cannot be removed, and the loop device stays in use until
  // the group on it is gone.
  RunTool(Lvm("vgremove"), {"-f", "-y", FVg}, {}, 60000);
  RunTool(Lvm("pvremove"), {"-y", "-q", FLoop}, {}, 30000);
  DetachLoopDevice(FLoop);
  FLoop.clear();
}

// ------------------------------------------------------------------ fake

TFakeLvm::TFakeLvm(const QString& folder)
    : FState(folder + QStringLiteral("/lvmfake")), FBin(folder + QStringLiteral("/lvmfake-bin")),
      FOrigin(folder + QStringLiteral("/origin")), FVg(UniqueVolumeGroupName(QStringLiteral("tnfake")))
{
  if (::geteuid() != 0) {
    FSkipReason = QStringLiteral("needs root for the mounts of the stand-in volumes");
    return;
  }
  if (FindTool("python3").isEmpty()) {
    FSkipReason = QStringLiteral("python3 is not installed");
    return;
  }
  QDir().mkpath(FState + QStringLiteral("/dev"));
  QDir().mkpath(FBin);
  QDir().mkpath(FOrigin);
  // A tmpfs takes any text as its source, so the mount table shows this device name although no
  // such device exists.
  const QString device = QStringLiteral("/dev/") + FVg + QStringLiteral("/data");
  const TToolResult mount = RunTool("mount", {"-t", "tmpfs", "-o", "size=64m", device, FOrigin}, {}, 30000);
  if (mount.ExitCode != 0) {
    FSkipReason = QStringLiteral("cannot mount a tmpfs: ") + QString::fromUtf8(mount.Err).trimmed();
    return;
  }
  QFile state(FState + QStringLiteral("/lvs.json"));
  state.open(QIODevice::WriteOnly);
  // The sizes agree with each other: 67108864 is 16 extents of 4194304 and equals the 64m of the
  // tmpfs.
  state.write(QStringLiteral(R"({"extent": 4194304, "free": 100, "lvs": [{"vg": "%1", "lv": "data", )"
                             R"("attr": "-wi-ao----", "size": 67108864, "origin": "", "tags": "", "path": "%2", )"
                             R"("dir": "%3"}]})")
                  .arg(FVg, device, FOrigin)
                  .toUtf8());
  state.close();
  const QString python = FindTool("python3");
  // One script plays all four tools and learns from LVMFAKE_TOOL which one was called. The quoted
  // "$@" passes arguments with spaces unchanged, and exec hands the script's exit code to the
  // caller.
  for (const char* tool : {"lvs", "lvcreate", "lvremove", "mount"}) {
    QFile wrapper(FBin + u'/' + QLatin1String(tool));
    wrapper.open(QIODevice::WriteOnly);
    wrapper.write(QStringLiteral("#!/bin/sh\nLVMFAKE_TOOL=%1 exec '%2' '%3' \"$@\"\n")
                      .arg(QLatin1String(tool), python, QStringLiteral(TN_SUPPORT_DIR "/lvm_fake.py"))
                      .toUtf8());
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  FStateVar = std::make_unique<TEnvVar>("LVMFAKE_STATE", FState.toUtf8());
  // Set last, so the mount above still ran the real tool. The wrappers come first on PATH and hide
  // the tools of the same name; others, such as umount, are still found behind them.
  FPath = std::make_unique<TEnvVar>("PATH", (FBin + u':' + qEnvironmentVariable("PATH")).toUtf8());
}

TFakeLvm::~TFakeLvm()
{
  // The old environment returns before the unmounting, so the cleanup no longer runs with the
  // wrappers on PATH.
  FPath.reset();
  FStateVar.reset();
  // Covers the origin and all other mounts in the test's folder. The closing slash keeps /tmp/t1
  // from also matching /tmp/t10.
  const QString below = QFileInfo(FOrigin).absolutePath() + u'/';
  UnmountAll(MountPointsWhere([&](const QString& point, const QString&) { return point.startsWith(below); }));
}

QString TFakeLvm::Calls() const
{
  QFile f(FState + QStringLiteral("/calls"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList TFakeLvm::Volumes() const
{
  QStringList names;
  QFile f(FState + QStringLiteral("/lvs.json"));
  if (!f.open(QIODevice::ReadOnly))
    return names;
  for (const QJsonValue& lv : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("lvs")).toArray())
    names << lv.toObject().value(QStringLiteral("lv")).toString();
  return names;
}

// AddVolume creates this folder and records it as the volume's path. The origin "data" is
// different: its recorded path is the /dev name and its files are in FOrigin.
QString TFakeLvm::VolumePath(const QString& name) const
{
  return FState + QStringLiteral("/dev/") + FVg + u'/' + name;
}

// Reads the whole state, lets change edit it in memory and writes it back. If the file cannot be
// read, change is not called. Truncating matters because a shorter text would otherwise leave the
// end of the old one behind.
void TFakeLvm::Change(const std::function<void(QJsonObject& state)>& change)
{
  QFile f(FState + QStringLiteral("/lvs.json"));
  if (!f.open(QIODevice::ReadOnly))
    return;
  QJsonObject state = QJsonDocument::fromJson(f.readAll()).object();
  f.close();
  change(state);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(QJsonDocument(state).toJson());
}

void TFakeLvm::AddVolume(const QString& name, const QString& tags, bool snapshot)
{
  QDir().mkpath(VolumePath(name));
  Change([&](QJsonObject& state) {
    // Qt's JSON values are copies, so the longer array has to be inserted into state again.
    QJsonArray lvs = state.value(QStringLiteral("lvs")).toArray();
    // A snapshot differs from a plain volume in its attr, which starts with s, and in naming
    // "data" as its origin. The empty dir means not mounted.
    lvs.append(QJsonObject{{"vg", FVg}, {"lv", name}, {"attr", snapshot ? "swi-a-s---" : "-wi-a-----"},
                           {"size", 4194304}, {"origin", snapshot ? "data" : ""}, {"tags", tags},
                           {"path", VolumePath(name)}, {"dir", ""}});
    state.insert(QStringLiteral("lvs"), lvs);
  });
}

void TFakeLvm::SetOrigin(const QString& attr, int freeExtents)
{
  Change([&](QJsonObject& state) {
    QJsonArray lvs = state.value(QStringLiteral("lvs")).toArray();
    // The origin is entry 0 because the constructor writes it first and AddVolume appends. The
    // edited copy must be put back into the array, and the array into state.
    QJsonObject origin = lvs[0].toObject();
    origin.insert(QStringLiteral("attr"), attr);
    lvs[0] = origin;
    state.insert(QStringLiteral("lvs"), lvs);
    state.insert(QStringLiteral("free"), freeExtents);
  });
}
