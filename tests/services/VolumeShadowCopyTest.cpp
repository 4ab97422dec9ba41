// Snapshots of a btrfs subvolume in a loop-mounted image: what the snapshot
// holds, hooks around it, bounded tools, release, listing and deletion.

#include "platform/SnapshotCodes.h"
#include "platform/Snapshots.h"
#include "services/snapshots/VolumeShadowCopy.h"
#include "tests/support/BtrfsImage.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/SnapshotNames.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Runs TVolumeShadowCopy against a real btrfs subvolume inside a loop-mounted image and judges it
// by what is left on disk. WriteHook puts shell scripts in the hook folder, and Prepare points a
// copy at that folder, a log file and a time limit, so it has to run before the copy is used. A
// test then makes, lists or deletes snapshots and compares the trace written by the hooks, the
// log, and the subvolumes and folders that exist. TN_REQUIRE_BTRFS(Image) opens each test because
// the steps after it need the image.
class VolumeShadowCopyTest : public ::testing::Test {
protected:
  void SetUp() override { QDir().mkpath(Hooks()); }

  // Where this test's snapshots are mounted: its own folder, which no other
  // test run on the machine looks into.
  QString MountRoot() const { return Dir.File("mounts"); }

  QString Hooks() const { return Dir.File("hooks"); }
  QString Trace() const { return QString::fromUtf8(Dir.Read("trace")); }
  QString Log() const { return QString::fromUtf8(Dir.Read("vss.log")); }

  // A hook that notes each call in the trace, then runs body.
  void WriteHook(const QString& name, const QString& body)
  {
    // The trace line is written before body runs, so a call is recorded even when the hook then
    // fails or hangs. A hook named 10-app called with "freeze /x" adds "10-app freeze /x", as $*
    // joins the arguments with spaces.
    const QString path = Dir.Write("hooks/" + name, ("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" +
                                                    Dir.File("trace") + "'\n" + body + "\n")
                                                       .toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
  }

  // Initialize comes last, so that the log, the hook folder and the time limit are set by then.
  void Prepare(TVolumeShadowCopy& copy, int timeoutMs = 30000)
  {
    copy.SetLogFileName(Dir.File("vss.log"));
    copy.SetWriteLog(true);
    copy.SetHookDirs({Hooks()});
    copy.SetTimeoutMs(timeoutMs);
    copy.Initialize(0, QString(), false);
  }

  // A set over data with short bounds fails with code and leaves no snapshot.
  void ExpectSetFails(quint32 code)
  {
    TVolumeShadowCopy copy;
    Prepare(copy, 1500);
    try {
      copy.CreateSnapshotSet(Image.Data());
      ADD_FAILURE() << "the set was made";
    } catch (const EComError& e) {
      EXPECT_EQ(quint32(e.ErrorCode()), code);
    }
    // A failed set must not leave a device name that a caller could take for a usable snapshot.
    EXPECT_TRUE(copy.GetLastShadowDeviceName().isEmpty());
  }

  // The names of the subvolumes of the image.
  QString Subvolumes() const { return Out(RunTool("btrfs", {"subvolume", "list", Image.MountPoint()})); }



  // A read-only snapshot of data made by hand, as another program would.
  void SnapshotByHand(const QString& target)
  {
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_EQ(RunTool("btrfs", {"subvolume", "snapshot", "-r", Image.Data(), target}).ExitCode, 0) << target.toStdString();
  }

  // Dir has to stay first: the two members below are built from its path, and since members are
  // destroyed in reverse order, the image goes before the folder it was given.
  TTempDir Dir;
  TEnvVar MountRootVar{SnapshotMountRootVariable, Dir.File("mounts").toUtf8()};
  TBtrfsImage Image{Dir.Path()};
};

TEST_F(VolumeShadowCopyTest, SnapshotHoldsTheFilesAsAtTheFreezeAndGoesAwayAtCompletion)
{
  TN_REQUIRE_BTRFS(Image);
  const QString live = Image.Data() + "/growing.log";
  QDir().mkpath(Image.Data() + "/sub");
  {
    QFile f(live);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("line 1\nline 2\n");
  }
  // The thaw hook writes after the snapshot: the snapshot must not see it.
  WriteHook("10-app", "[ \"$1\" = thaw ] && echo 'line 3' >> '" + live + "'\nexit 0");
  QString device;
  QString mountDir;
  {
    TVolumeShadowCopy copy;
    QStringList steps;
    copy.SetOnStatusMessage([&steps](const QString& s) { steps << s; });
    Prepare(copy);
    copy.CreateSnapshotSet(Image.Data() + "/sub");  // any path on the volume stands for it
    device = copy.GetLastShadowDeviceName();
    ASSERT_FALSE(device.isEmpty());
    // The device path has the form mounts/x/.tarnwick-snapshots/y. Cutting it at the marker gives
    // mounts/x, the mount folder, whose removal is checked at the end.
    mountDir = device.left(device.indexOf("/.tarnwick-snapshots/"));
    // growing.log lies beside sub, not in it, so finding it at the top of the device shows that
    // the whole subvolume was taken.
    EXPECT_EQ(ReadWholeFile(device + "/growing.log"), QByteArray("line 1\nline 2\n"));
    EXPECT_EQ(ReadWholeFile(live), QByteArray("line 1\nline 2\nline 3\n"));
    // Compares the whole trace: one metadata call, one freeze and one thaw, in this order. The
    // hooks are given the subvolume, not the /sub that was asked for.
    EXPECT_EQ(Trace(), "10-app metadata\n10-app freeze " + Image.Data() + "\n10-app thaw " + Image.Data() + "\n");
    EXPECT_TRUE(device.startsWith(MountRoot() + "/")) << device.toStdString();
    EXPECT_TRUE(steps.contains("Creating the shadow copy ...")) << steps.join('|').toStdString();
    EXPECT_TRUE(steps.contains("Shadow copy set successfully created"));
    EXPECT_TRUE(Subvolumes().contains(QFileInfo(device).fileName()));
    copy.BackupComplete(true);
  }
  EXPECT_FALSE(QFileInfo::exists(device));
  EXPECT_FALSE(QFileInfo::exists(mountDir)) << mountDir.toStdString();
  EXPECT_FALSE(Subvolumes().contains(SnapshotNamePrefix)) << Subvolumes().toStdString();
  EXPECT_TRUE(Log().contains("- Adding volume " + Image.Data() + " [" + Image.MountPoint() +
                             "] to the shadow set..."))
      << Log().toStdString();
  EXPECT_TRUE(Log().contains("   - Shadow copy device name: " + device));
}

TEST_F(VolumeShadowCopyTest, AFailingOrHungFreezeFailsTheSetAndEveryHookIsThawed)
{
  TN_REQUIRE_BTRFS(Image);
  struct TCase {
    const char* Name;
    // The closing exit 0 matters: for calls other than freeze the bracket test is false, and the
    // script would otherwise end with its status 1. exec puts sleep in place of the shell, so the
    // process that hangs is the hook's own and not a child of it.
    const char* Body;
  } cases[] = {{"exit code", "[ \"$1\" = freeze ] && exit 3\nexit 0"},
               {"no end in time", "[ \"$1\" = freeze ] && exec sleep 30\nexit 0"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Old trace and log lines would let the second case pass on what the first one wrote.
    QFile::remove(Dir.File("trace"));
    QFile::remove(Dir.File("vss.log"));
    WriteHook("10-ok", "exit 0");
    WriteHook("20-bad", c.Body);
    QElapsedTimer timer;
    timer.start();
    ExpectSetFails(VssCode::WriterNonRetryable);
    // 20 s lies between the 1.5 s limit set by ExpectSetFails and the 30 s sleep: there is room
    // for a slow machine, yet waiting for the sleep to end would fail.
    EXPECT_LT(timer.elapsed(), 20000);
    const QString trace = Trace();
    // 10-ok froze without trouble and 20-bad did not. Both must be thawed, or an application could
    // stay frozen after the failed set.
    for (const QString& call : QStringList{"10-ok freeze", "20-bad freeze", "10-ok thaw", "20-bad thaw"})
      EXPECT_TRUE(trace.contains(call)) << trace.toStdString();
    EXPECT_TRUE(Log().contains("ERROR : Selected writer \"20-bad\" is in failed state!\r\nStatus: 9 "
                               "(Writer state : failed at freeze)"))
        << Log().toStdString();
    EXPECT_FALSE(Subvolumes().contains(SnapshotNamePrefix)) << Subvolumes().toStdString();
  }
}

TEST_F(VolumeShadowCopyTest, AHungSnapshotToolIsAFailedSnapshotAndTheHooksAreThawed)
{
  TN_REQUIRE_BTRFS(Image);
  // A btrfs whose snapshot command never ends; everything else is the real tool.
  const QString realBtrfs = FindTool("btrfs");
  // The real tool is looked up before PATH changes below, and the script calls it by that path; a
  // lookup by name would find the script again. "$@" passes the arguments on unchanged, spaces
  // included.
  const QString fake = Dir.Write("bin/btrfs", ("#!/bin/sh\n[ \"$1\" = subvolume ] && [ \"$2\" = snapshot ] && "
                                               "exec sleep 30\nexec '" + realBtrfs + "' \"$@\"\n")
                                                  .toUtf8());
  QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Puts the fake's folder ahead of the others, so a lookup of btrfs by name finds the script
  // first.
  TEnvVar path("PATH", (Dir.File("bin") + ":" + qEnvironmentVariable("PATH")).toUtf8());
  WriteHook("10-app", "exit 0");
  QElapsedTimer timer;
  timer.start();
  ExpectSetFails(VssCode::FlushTimeout);
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_TRUE(Trace().contains("10-app thaw")) << Trace().toStdString();
  EXPECT_TRUE(Log().contains("btrfs subvolume snapshot: did not end in time")) << Log().toStdString();
}

TEST_F(VolumeShadowCopyTest, ListingAndDeletionTouchOnlyTheSuitesSnapshots)
{
  TN_REQUIRE_BTRFS(Image);
  const QString folder = Image.MountPoint() + "/.tarnwick-snapshots/";
  // The stamps make the decoys older than the snapshot to delete: 2010 (other subvolume), 2018
  // (process 1) and 2019 (plain folder) all come before 2020. If one of these were not filtered
  // out, DeleteOldestSnapshot would pick it instead.
  const QString older = SuiteSnapshotName(OwnBootId(), ::getpid(), "20200101T000000");
  const QString newer = SuiteSnapshotName(OwnBootId(), ::getpid(), "20210101T000000");
  SnapshotByHand(folder + older);
  SnapshotByHand(folder + newer);
  SnapshotByHand(folder + "foreign");
  const QString othersRun = SuiteSnapshotName(OwnBootId(), 1, "20180101T000000");  // init never ends
  SnapshotByHand(folder + othersRun);
  // The oldest of all, but of another subvolume of the file system.
  ASSERT_EQ(RunTool("btrfs", {"subvolume", "create", Image.MountPoint() + "/other"}).ExitCode, 0);
  const QString ofOther = SuiteSnapshotName(OwnBootId(), ::getpid(), "20100101T000000");
  ASSERT_EQ(RunTool("btrfs", {"subvolume", "snapshot", "-r", Image.MountPoint() + "/other", folder + ofOther}).ExitCode, 0);
  SnapshotByHand(Image.MountPoint() + "/elsewhere/" + older);  // the suite's name, not its place
  QDir().mkpath(folder + SuiteSnapshotName(OwnBootId(), ::getpid(), "20190101T000000"));  // a folder, no subvolume

  TVolumeShadowCopy copy;
  Prepare(copy);
  copy.QuerySnapshotSet(QString(), Image.Data());
  EXPECT_TRUE(Log().contains("* SNAPSHOT ID = " + older)) << Log().toStdString();
  EXPECT_TRUE(Log().contains("* SNAPSHOT ID = " + newer));
  EXPECT_FALSE(Log().contains("foreign"));
  EXPECT_FALSE(Log().contains("20190101T000000"));

  copy.DeleteOldestSnapshot(Image.Data());
  EXPECT_FALSE(QFileInfo::exists(folder + older));
  EXPECT_TRUE(QFileInfo::exists(folder + newer));
  EXPECT_TRUE(QFileInfo::exists(folder + ofOther));

  // The subvolume foreign does exist in the folder, but its name is not one of the suite's, so
  // even a request by name is refused.
  EXPECT_THROW(copy.DeleteSnapshot("foreign", Image.Data()), EComError);
  copy.DeleteAllSnapshots(Image.Data());
  EXPECT_FALSE(QFileInfo::exists(folder + newer));
  for (const QString& kept : QStringList{folder + "foreign", folder + othersRun, Image.MountPoint() + "/elsewhere/" + older,
                              folder + SuiteSnapshotName(OwnBootId(), ::getpid(), "20190101T000000")})
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
  EXPECT_TRUE(Log().contains("- Deleting shadow copy \"" + newer + "\" on " + Image.Data()));
}

TEST_F(VolumeShadowCopyTest, SnapshotsOfEndedRunsGoWhenTheNextOneIsMade)
{
  TN_REQUIRE_BTRFS(Image);
  const QString folder = Image.MountPoint() + "/.tarnwick-snapshots/";
  // The process id is this test's own and thus alive. Only the boot id differs from the running
  // one, so that alone has to mark the snapshot as left over.
  const QString earlierBoot = SuiteSnapshotName("0000dead", ::getpid(), "20200101T000000");
  const QString running = SuiteSnapshotName(OwnBootId(), ::getpid(), "20200101T000000");
  SnapshotByHand(folder + earlierBoot);
  SnapshotByHand(folder + running);
  TVolumeShadowCopy copy;
  Prepare(copy);
  copy.CreateSnapshotSet(Image.Data());
  EXPECT_FALSE(QFileInfo::exists(folder + earlierBoot));
  EXPECT_TRUE(QFileInfo::exists(folder + running));  // its process still runs
  copy.BackupComplete(true);
}

TEST_F(VolumeShadowCopyTest, ACrashedRunsMountAndSnapshotGoAtTheNextStart)
{
  TN_REQUIRE_BTRFS(Image);
  // What a run killed between snapshot and release leaves behind.
  const QString name = SuiteSnapshotName("0000dead", ::getpid(), "20200101T000000");
  const QString mountDir = MountRoot() + "/" + name;
  ASSERT_TRUE(QDir().mkpath(MountRoot()));
  QFile::setPermissions(MountRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_TRUE(QDir().mkpath(mountDir));
  // subvolid=5 is the top level of a btrfs file system, so the snapshot folder appears directly
  // under the mount point.
  ASSERT_EQ(RunTool("mount", {"-t", "btrfs", "-o", "subvolid=5", Image.LoopDevice(), mountDir}).ExitCode, 0);
  SnapshotByHand(mountDir + "/.tarnwick-snapshots/" + name);
  const QString running = MountRoot() + "/" + SuiteSnapshotName(OwnBootId(), ::getpid(), "20200101T000000");
  ASSERT_TRUE(QDir().mkpath(running));  // one of a run that still goes on

  RemoveStaleSnapshots(30000, false);
  // A folder with something mounted on it cannot be removed, so its absence also proves the
  // unmount.
  EXPECT_FALSE(QFileInfo::exists(mountDir));
  EXPECT_TRUE(QFileInfo::exists(running));
  QDir().rmdir(running);
  EXPECT_FALSE(Subvolumes().contains(name)) << Subvolumes().toStdString();
}

TEST_F(VolumeShadowCopyTest, TheTopLevelAndOtherFileSystemsHaveNoSnapshot)
{
  TN_REQUIRE_BTRFS(Image);
  TVolumeShadowCopy copy;
  Prepare(copy);
  try {
    copy.CreateSnapshotSet(Image.MountPoint());
    ADD_FAILURE() << "the top level was snapshotted";
  } catch (const EComError& e) {
    EXPECT_EQ(quint32(e.ErrorCode()), VssCode::VolumeNotSupported);
    EXPECT_TRUE(e.Message().contains("top level")) << e.Message().toStdString();
  }
  // /proc/self lies on proc, which has no snapshots; the reason has to name that file system.
  const TSnapshotVolume proc = SnapshotVolumeOf("/proc/self");
  EXPECT_EQ(proc.Provider, TSnapshotProvider::None);
  EXPECT_TRUE(proc.Reason.contains("proc")) << proc.Reason.toStdString();
}

}  // namespace
