// LVM snapshots of a mounted logical volume: what the snapshot holds, the
// tool calls, release, a crashed run's leftovers, listing and deletion of
// the suite's snapshot volumes only. Against a real volume group on a loop
// device where device-mapper works, else against the recording stand-in.

#include "platform/SnapshotCodes.h"
#include "platform/Snapshots.h"
#include "services/snapshots/VolumeShadowCopy.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/LvmVolume.h"
#include "tests/support/SnapshotNames.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Keeps mounts, hooks, log and trace of a test under one temporary folder, so each test starts
// with none of them. The helpers read these files back as text.
class LvmSnapshotTest : public ::testing::Test {
protected:
  QString MountRoot() const { return Dir.File("mounts"); }
  QString Trace() const { return QString::fromUtf8(Dir.Read("trace")); }
  QString Log() const { return QString::fromUtf8(Dir.Read("vss.log")); }

  // Writes a shell hook that first appends its arguments to the trace and then runs the body, so
  // each call is recorded even when the body does nothing. Without the execute permission it could
  // not be started.
  void WriteHook(const QString& name, const QString& body)
  {
    const QString path = Dir.Write("hooks/" + name, ("#!/bin/sh\necho \"$*\" >> '" + Dir.File("trace") + "'\n" +
                                                    body + "\n")
                                                       .toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Has to run before a set is created. Log, hook folder and time limit are all set before
  // Initialize, and the hook folder is made even for tests that write no hook.
  void Prepare(TVolumeShadowCopy& copy, int timeoutMs = 30000)
  {
    QDir().mkpath(Dir.File("hooks"));
    copy.SetLogFileName(Dir.File("vss.log"));
    copy.SetWriteLog(true);
    copy.SetHookDirs({Dir.File("hooks")});
    copy.SetTimeoutMs(timeoutMs);
    copy.Initialize(0, QString(), false);
  }

  // Returns void because ASSERT_TRUE needs that. The file is closed, and so flushed, when f goes
  // out of scope.
  static void WriteFile(const QString& path, const QByteArray& data)
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }



  // Makes a snapshot of data (any LVM), checks what it holds and that it
  // is gone after completion; returns its name.
  template <class TVolume>
  QString CheckSnapshotOf(const TVolume& volume)
  {
    const QString live = volume.Data() + "/growing.log";
    QDir().mkpath(volume.Data() + "/sub");
    WriteFile(live, "line 1\nline 2\n");
    WriteHook("10-app", "[ \"$1\" = thaw ] && echo 'line 3' >> '" + live + "'\nexit 0");
    QString device, name;
    {
      // The inner scope destroys the copy before the checks below, which look at what is left
      // after it.
      TVolumeShadowCopy copy;
      Prepare(copy);
      // A subfolder is asked for, yet the log must name the mount point: the snapshot covers the
      // whole volume.
      copy.CreateSnapshotSet(volume.Data() + "/sub");
      device = copy.GetLastShadowDeviceName();
      EXPECT_TRUE(device.startsWith(MountRoot() + "/")) << device.toStdString();
      name = QFileInfo(device).fileName();
      EXPECT_EQ(ReadWholeFile(device + "/growing.log"), QByteArray("line 1\nline 2\n"));
      EXPECT_EQ(ReadWholeFile(live), QByteArray("line 1\nline 2\nline 3\n"));
      EXPECT_FALSE(QFile(device + "/new.txt").open(QIODevice::WriteOnly));  // read-only
      EXPECT_TRUE(volume.Volumes().contains(name)) << volume.Volumes().join(' ').toStdString();
      EXPECT_TRUE(Log().contains("- Adding volume " + volume.Data() + " [" + volume.Data() + "] to the shadow set..."))
          << Log().toStdString();
      copy.BackupComplete(true);
    }
    EXPECT_FALSE(QFileInfo::exists(device));
    EXPECT_EQ(volume.Volumes(), QStringList{"data"});
    // One metadata call, then one freeze and one thaw, and no further hook call at release.
    EXPECT_EQ(Trace(), "metadata\nfreeze " + volume.Data() + "\nthaw " + volume.Data() + "\n");
    return name;
  }

  TTempDir Dir;
  // Must stay below Dir, since members are initialised in the order of declaration and this one
  // takes its path from Dir.
  TEnvVar MountRootVar{SnapshotMountRootVariable, Dir.File("mounts").toUtf8()};
};

TEST_F(LvmSnapshotTest, ARealLogicalVolumeIsReadFromItsSnapshotWhichGoesAtTheEnd)
{
  TLvmVolume volume(Dir.Path());
  TN_REQUIRE_VOLUME(volume);
  CheckSnapshotOf(volume);
}

// Runs the same check as the real volume, then looks at the recorded calls. Arguments are parted
// by tabs and each call ends in a newline, so the texts fix the order of the arguments and leave
// no room for extra ones at the end.
TEST_F(LvmSnapshotTest, TheSnapshotIsMadeMountedAndRemovedWithTheseCalls)
{
  TFakeLvm lvm(Dir.Path());
  TN_REQUIRE_VOLUME(lvm);
  const QString name = CheckSnapshotOf(lvm);
  const QString vg = lvm.VolumeGroup();
  const QString calls = lvm.Calls();
  // As large as the origin (64 MiB in 4 MiB extents), so it cannot overflow.
  EXPECT_TRUE(calls.contains("lvcreate\t--snapshot\t--name\t" + name + "\t--addtag\ttarnwick-snapshot\t--extents\t16\t" +
                             vg + "/data\n"))
      << calls.toStdString();
  EXPECT_TRUE(calls.contains("mount\t-t\ttmpfs\t-o\tro,noatime\t" + lvm.VolumePath(name) + "\t" + MountRoot() + "/" +
                             name + "\n"))
      << calls.toStdString();
  EXPECT_TRUE(calls.contains("lvremove\t--force\t" + vg + "/" + name + "\n")) << calls.toStdString();
  // The leading newline ties the match to the start of a call, so a tool's name inside an argument
  // is not found.
  EXPECT_LT(calls.indexOf("\nlvcreate"), calls.indexOf("\nmount"));
  EXPECT_LT(calls.indexOf("\nmount"), calls.indexOf("\nlvremove"));
}

TEST_F(LvmSnapshotTest, ThinVolumesAndFullGroupsGetTheSnapshotTheyAllow)
{
  TFakeLvm lvm(Dir.Path());
  TN_REQUIRE_VOLUME(lvm);
  // Attr is in the form lvs prints, where a leading V marks a thin volume, and Free is in extents.
  // A thin snapshot takes its space from the pool and needs no size, but LVM would skip its
  // activation by default. A classic one gets what is free, here 5 of the 16 extents of its
  // origin.
  struct TCase {
    const char* Name;
    const char* Attr;
    int Free;
    const char* Sizing;  // in the lvcreate call; nullptr: no snapshot
  } cases[] = {{"thin volume: no size, made active", "Vwi-aotz--", 0, "\t--setactivationskip\tn\t"},
               {"classic volume, room for less than its size", "-wi-ao----", 5, "\t--extents\t5\t"},
               {"classic volume, no room", "-wi-ao----", 0, nullptr}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    lvm.SetOrigin(c.Attr, c.Free);
    QFile::remove(Dir.File("vss.log"));
    TVolumeShadowCopy copy;
    Prepare(copy);
    if (c.Sizing) {
      copy.CreateSnapshotSet(lvm.Data());
      const QString calls = lvm.Calls();
      // The record grows over all cases, so only the last lvcreate call is cut out.
      const QString create = calls.mid(calls.lastIndexOf("lvcreate\t")).section('\n', 0, 0);
      EXPECT_TRUE(create.contains(c.Sizing)) << create.toStdString();
      EXPECT_FALSE(copy.GetLastShadowDeviceName().isEmpty());
      copy.BackupComplete(true);
    } else {
      // A try block instead of EXPECT_THROW, because the code and the message are checked too.
      try {
        copy.CreateSnapshotSet(lvm.Data());
        ADD_FAILURE() << "a snapshot without room";
      } catch (const EComError& e) {
        EXPECT_EQ(quint32(e.ErrorCode()), VssCode::InsufficientStorage);
        EXPECT_TRUE(e.Message().contains("has no free room for a snapshot")) << e.Message().toStdString();
      }
    }
    // Holds after a release as well as after a failed attempt: only the origin is left.
    EXPECT_EQ(lvm.Volumes(), QStringList{"data"});
  }
}

TEST_F(LvmSnapshotTest, AHungLvcreateIsAFailedSnapshotThatLeavesNoVolume)
{
  TFakeLvm lvm(Dir.Path());
  TN_REQUIRE_VOLUME(lvm);
  TEnvVar hang("LVMFAKE_HANG", "lvcreate");
  WriteHook("10-app", "exit 0");
  TVolumeShadowCopy copy;
  // Long enough for the fake's other tools to answer on a loaded machine;
  // only the hung one runs into it.
  Prepare(copy, 6000);
  QElapsedTimer timer;
  timer.start();
  try {
    copy.CreateSnapshotSet(lvm.Data());
    ADD_FAILURE() << "the set was made";
  } catch (const EComError& e) {
    EXPECT_EQ(quint32(e.ErrorCode()), VssCode::FlushTimeout);
  }
  // Wide room above the limit of 6 seconds for a tool, but still proof that the hung call was
  // given up.
  EXPECT_LT(timer.elapsed(), 60000);
  // The application must be let go on even though no snapshot came about.
  EXPECT_TRUE(Trace().contains("thaw")) << Trace().toStdString();
  EXPECT_EQ(lvm.Volumes(), QStringList{"data"});
  EXPECT_TRUE(Log().contains("lvcreate: did not end in time")) << Log().toStdString();
}

TEST_F(LvmSnapshotTest, ACrashedRunsVolumesGoAtTheNextStartAndNoOtherVolume)
{
  TFakeLvm lvm(Dir.Path());
  TN_REQUIRE_VOLUME(lvm);
  // The process id is this running test's, but the boot id is another one. A live process with
  // that number must not save the volume, since its run ended with that boot.
  const QString mounted = SuiteSnapshotName("0000dead", ::getpid(), "20200101T000000");  // its run died before release
  const QString afterReboot = SuiteSnapshotName("0000beef", ::getpid(), "20200101T000000");
  // The current boot with process 1, which is always running, stands for a run still at work.
  const QString live = SuiteSnapshotName(OwnBootId(), 1, "20200101T000000");
  lvm.AddVolume(mounted, "tarnwick-snapshot", true);
  lvm.AddVolume(afterReboot, "tarnwick-snapshot", true);
  lvm.AddVolume(live, "tarnwick-snapshot", true);
  lvm.AddVolume(SuiteSnapshotName("0000dead", ::getpid(), "20190101T000000"), "", true);  // the suite's name, not its tag
  lvm.AddVolume("home-backup", "tarnwick-snapshot", true);
  lvm.AddVolume("scratch", "", false);
  // Mounts the first leftover as a crashed run would have left it; the second has a volume but no
  // mount.
  ASSERT_TRUE(QDir().mkpath(MountRoot() + "/" + mounted));
  QFile::setPermissions(MountRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_EQ(RunTool("mount", {"-t", "tmpfs", "-o", "ro", lvm.VolumePath(mounted), MountRoot() + "/" + mounted})
                .ExitCode,
            0);

  // A mount folder that others may change is not trusted with any clean-up.
  QFile::setPermissions(MountRoot(), QFile::permissions(MountRoot()) | QFileDevice::WriteOther);
  // The volumes are not even listed in this case, which the missing lvs call shows.
  RemoveStaleSnapshots(30000, false);
  EXPECT_TRUE(QFileInfo::exists(MountRoot() + "/" + mounted));
  EXPECT_FALSE(lvm.Calls().contains("lvs")) << lvm.Calls().toStdString();
  QFile::setPermissions(MountRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  RemoveStaleSnapshots(30000, true);
  // The mount folder must go along with the volume, and a leftover without a mount must go too.
  EXPECT_FALSE(QFileInfo::exists(MountRoot() + "/" + mounted));
  const QStringList left = lvm.Volumes();
  EXPECT_FALSE(left.contains(mounted));
  EXPECT_FALSE(left.contains(afterReboot));
  // Each of these lacks one condition: the tag, the suite's form of name, or a run that has ended.
  for (const QString& kept : {QString("data"), live, SuiteSnapshotName("0000dead", ::getpid(), "20190101T000000"),
                              QString("home-backup"), QString("scratch")})
    EXPECT_TRUE(left.contains(kept)) << kept.toStdString();
}

TEST_F(LvmSnapshotTest, ListingAndDeletionTouchOnlyTheSuitesSnapshotsOfEndedOrOwnRuns)
{
  TFakeLvm lvm(Dir.Path());
  TN_REQUIRE_VOLUME(lvm);
  // This boot and this process make the first two the test's own. The third belongs to process 1,
  // another run that is still alive.
  const QString older = SuiteSnapshotName(OwnBootId(), ::getpid(), "20200101T000000");
  const QString newer = SuiteSnapshotName(OwnBootId(), ::getpid(), "20210101T000000");
  const QString othersRun = SuiteSnapshotName(OwnBootId(), 1, "20180101T000000");
  for (const QString& name : {older, newer, othersRun})
    lvm.AddVolume(name, "tarnwick-snapshot", true);
  lvm.AddVolume("foreign", "tarnwick-snapshot", true);

  TVolumeShadowCopy copy;
  Prepare(copy);
  // Listing is wider than deletion: it shows the other run's snapshot as well, but not a volume
  // that has the tag without the suite's form of name.
  copy.QuerySnapshotSet(QString(), lvm.Data());
  for (const QString& name : {older, newer, othersRun})
    EXPECT_TRUE(Log().contains("* SNAPSHOT ID = " + name + " ...")) << Log().toStdString();
  EXPECT_FALSE(Log().contains("foreign"));

  QDir().mkpath(lvm.Data() + "/sub");
  // The other run's snapshot from 2018 is older still, but it is passed over because that run is
  // alive, so the one from 2020 goes.
  copy.DeleteOldestSnapshot(lvm.Data() + "/sub");
  EXPECT_FALSE(lvm.Volumes().contains(older));
  EXPECT_TRUE(Log().contains("- Deleting shadow copy \"" + older + "\" on " + lvm.Data() + " from provider \"LVM\""))
      << Log().toStdString();
  // Asking for a volume by name does not get round the rules: a foreign name and a live run's
  // snapshot are both refused with an error.
  EXPECT_THROW(copy.DeleteSnapshot("foreign", lvm.Data()), EComError);
  EXPECT_THROW(copy.DeleteSnapshot(othersRun, lvm.Data()), EComError);
  // Deleting all keeps to the same limits: the own snapshot from 2021 goes, while the foreign
  // volume, the other run's and the origin stay.
  copy.DeleteAllSnapshots(lvm.Data());
  const QStringList left = lvm.Volumes();
  EXPECT_FALSE(left.contains(newer));
  EXPECT_TRUE(left.contains("foreign"));
  EXPECT_TRUE(left.contains(othersRun));
  EXPECT_TRUE(left.contains("data"));
}

}  // namespace
