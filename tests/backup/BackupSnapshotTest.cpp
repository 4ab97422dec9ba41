// A run with snapshots over a btrfs subvolume in a loop-mounted image: a
// file that grows while the run goes on is backed up as it was at the
// snapshot, and the snapshot is gone after the run.

#include "CopyRunFixture.h"

#include "backup/RunEnums.h"
#include "platform/Snapshots.h"
#include "tests/support/BtrfsImage.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/LvmVolume.h"

#include <QThread>

#include <atomic>
#include <thread>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Returns void because ASSERT_TRUE needs it. A file that cannot be opened fails the test but
// leaves only this function, so the caller goes on. The data is written out at the latest when f
// is destroyed.
void WriteFile(const QString& path, const QByteArray& data)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

class BackupSnapshotTest : public TCopyRunFixture {
protected:
  // Base class and members are built before this body runs, so entry 0 of the inherited task
  // exists and Image can give its path.
  BackupSnapshotTest()
  {
    Task.Entries[0].SPath = Task.Entries[0].VPath = Image.Data();
    Task.UseVss = true;
  }

  // A settings hook that stops the writer on "freeze", copies the file as
  // the snapshot will hold it, and lets the writer go on at "thaw".
  void WriteHandshakeHook()
  {
    const QString flags = Dir.File("flags");
    QDir().mkpath(flags);
    // Hook and writer thread talk through two files. On freeze the hook creates "frozen" and waits
    // for "paused", at most 1000 times 0.01 s, then copies the log while nobody writes to it. On
    // thaw it adds its own line first and removes "frozen" last, so the writer stays stopped until
    // that line is in. Each call is noted in "calls".
    const QString script = QStringLiteral(
                               "#!/bin/sh\n"
                               "echo \"$1\" >> '%1/calls'\n"
                               "if [ \"$1\" = freeze ]; then\n"
                               "  touch '%1/frozen'\n"
                               "  i=0; while [ ! -e '%1/paused' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                               "  cp '%2/growing.log' '%1/at-snapshot.log'\n"
                               "elif [ \"$1\" = thaw ]; then\n"
                               "  echo 'written at thaw' >> '%2/growing.log'\n"
                               "  rm -f '%1/frozen'\n"
                               "fi\n")
                               .arg(flags, Image.Data());
    // The hook prints nothing on its standard output, so it declares no component and takes part
    // in every set. It must be executable to count as a hook.
    const QString hook = Dir.Write("cfg/snapshot-hooks/50-writer", script.toUtf8());
    QFile::setPermissions(hook, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Declared in the fixture so that the variable is set before a run starts; the tests then look
  // for the private mounts below this folder.
  TEnvVar MountRoot{SnapshotMountRootVariable, Dir.File("mounts").toUtf8()};
  TBtrfsImage Image{Dir.Path()};
};

TEST_F(BackupSnapshotTest, AGrowingFileIsBackedUpAsAtTheSnapshotAndTheSnapshotIsGoneAfterTheRun)
{
  TN_REQUIRE_BTRFS(Image);
  WriteHandshakeHook();
  const QString live = Image.Data() + "/growing.log";
  Dir.Write("other.txt", "");
  QFile::copy(Dir.File("other.txt"), Image.Data() + "/steady.txt");
  // Read by the writer thread and set by the test's thread, hence atomic.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    QFile f(live);
    // Append keeps the old content and puts each write at the current end, so the writer does not
    // overwrite the line the hook adds at thaw.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
      return;
    const QString frozen = Dir.File("flags/frozen");
    const QString paused = Dir.File("flags/paused");
    for (int n = 0; !stop; ++n) {
      if (QFile::exists(frozen)) {
        // Each record was flushed in the round that wrote it, so when "paused" appears the file
        // holds whole records only and the hook can copy it.
        if (!QFile::exists(paused))
          QFile(paused).open(QIODevice::WriteOnly);
      } else {
        QFile::remove(paused);
        f.write(QStringLiteral("record %1 of the growing file\n").arg(n).toUtf8());
        f.flush();
      }
      QThread::usleep(200);
    }
  });
  // Nothing between the start of the thread and join() may leave the test: destroying a thread
  // that is still joinable ends the program. The checks therefore wait until after the join.
  const TBuResult result = Run(3);
  stop = true;
  writer.join();

  EXPECT_EQ(result, TBuResult::brOK) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  ### Volume Shadow Copy was created: " + Dir.File("mounts") + "/").toStdString()));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  ### Deleting Volume Shadow Copy for drive " + Image.Data()).toStdString()));
  const QByteArray atSnapshot = Dir.Read("flags/at-snapshot.log");
  // Two missing files would compare as equal, so the copy made by the hook must hold something
  // first.
  ASSERT_FALSE(atSnapshot.isEmpty());
  EXPECT_EQ(Dir.Read("dst/growing.log"), atSnapshot);
  const QByteArray now = ReadWholeFile(live);
  EXPECT_GT(now.size(), atSnapshot.size());  // the file went on growing during the run
  EXPECT_TRUE(now.contains("written at thaw"));
  EXPECT_EQ(QString::fromUtf8(Dir.Read("flags/calls")), "metadata\nfreeze\nthaw\n");

  // Nothing of the snapshot is left: no subvolume, no private mount.
  const QString subvolumes = Out(RunTool("btrfs", {"subvolume", "list", Image.MountPoint()}));
  EXPECT_FALSE(subvolumes.contains(SnapshotNamePrefix)) << subvolumes.toStdString();
  const QString mounts = QString::fromUtf8(ReadWholeFile("/proc/self/mountinfo"));
  // The device name is matched with its spaces, so that /dev/loop1 is not found in /dev/loop10. A
  // snapshot still mounted would give a second match.
  EXPECT_EQ(mounts.count(" " + Image.LoopDevice() + " "), 1) << mounts.toStdString();  // the image's own
}

TEST_F(BackupSnapshotTest, AFailingFreezeHookReadsTheLiveFilesAndSaysSo)
{
  TN_REQUIRE_BTRFS(Image);
  // Fails at freeze only, and writes its calls to a file instead of its output, so the writer is
  // named after the file, "10-db". Thaw is still called after the failed freeze, as the list of
  // calls at the end shows.
  const QString hook = Dir.Write("cfg/snapshot-hooks/10-db", ("#!/bin/sh\necho \"$1\" >> '" + Dir.File("calls") +
                                                              "'\n[ \"$1\" = freeze ] && exit 1\nexit 0\n")
                                                                 .toUtf8());
  QFile::setPermissions(hook, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  WriteFile(Image.Data() + "/a.txt", "live");
  EXPECT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  *** Creating of Volume Shadow Copy for drive " + Image.Data() + " failed!").toStdString()));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr("are read without a snapshot: Selected writer \"10-db\" is in failed state"));
  EXPECT_EQ(Dir.Read("dst/a.txt"), QByteArray("live"));
  EXPECT_EQ(QString::fromUtf8(Dir.Read("calls")), "metadata\nfreeze\nthaw\n");
}

// The backup document of a snapshot, as Python's XML reader sees it: the
// root's tag and the number of snapshots in it.
QString ReadBackupDocument(const QString& path)
{
  // Decodes the file as UTF-16 little endian and prints the root's tag, the number of Snapshot
  // elements directly below it and the first character of setId. "BackupComponents 1 {" thus means
  // one snapshot and an id in braces, without depending on the id itself.
  return Out(RunPython("import sys, xml.etree.ElementTree as E\n"
                       "t = E.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))\n"
                       "print(t.tag, len(t.findall('Snapshot')), t.get('setId')[0])\n",
                       {path}));
}

TEST_F(BackupSnapshotTest, TheBackupDocumentLiesBesideTheBackupOrInItsArchive)
{
  TN_REQUIRE_BTRFS(Image);
  WriteFile(Image.Data() + "/a.txt", "a");
  EXPECT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(ReadBackupDocument(Dir.File("dst/VssBackupDoc.xml")), "BackupComponents 1 {");

  // The second run goes to the same folder, where the files of the first still lie; the filter
  // picks out the archive, and its size is checked before zips[0] is read.
  Task.DestMode = DestModes::OneZip;
  EXPECT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  const QStringList zips = QDir(Dir.File("dst")).entryList({"*.zip"});
  ASSERT_EQ(zips.size(), 1) << QDir(Dir.File("dst")).entryList().join(' ').toStdString();
  const TToolResult list = RunTool("unzip", {"-l", Dir.File("dst/" + zips[0])});
  EXPECT_TRUE(Out(list).contains("VssBackupDoc.xml")) << Out(list).toStdString();
}

TEST_F(BackupSnapshotTest, TheBackupDocumentGoesToAnFtpDestinationToo)
{
  TN_REQUIRE_BTRFS(Image);
  if (!HavePyftpdlib())
    GTEST_SKIP() << "pyftpdlib not installed";
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  WriteFile(Image.Data() + "/a.txt", "a");
  Task.BuFtp = true;
  Task.FtpPar.Host = "127.0.0.1";
  Task.FtpPar.Port = server.Port();
  Task.FtpPar.Username = server.User();
  Task.FtpPar.Password = server.Password();
  Task.FtpPar.Directory = "/backup";
  EXPECT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  // The server's root is a local folder, so the uploaded files are read straight from disk, with
  // /backup below it.
  EXPECT_EQ(ReadBackupDocument(server.Root() + "/backup/VssBackupDoc.xml"), "BackupComponents 1 {");
  EXPECT_EQ(ReadWholeFile(server.Root() + "/backup/a.txt"), "a");
}

class BackupLvmSnapshotTest : public TCopyRunFixture {
protected:
  // Same arrangement as for btrfs, with a logical volume as the source.
  BackupLvmSnapshotTest()
  {
    Task.Entries[0].SPath = Task.Entries[0].VPath = Lvm.Data();
    Task.UseVss = true;
  }

  TEnvVar MountRoot{SnapshotMountRootVariable, Dir.File("mounts").toUtf8()};
  TFakeLvm Lvm{Dir.Path()};
};

TEST_F(BackupLvmSnapshotTest, ALogicalVolumeIsReadFromItsSnapshotWhichIsGoneAfterTheRun)
{
  TN_REQUIRE_VOLUME(Lvm);
  WriteFile(Lvm.Data() + "/a.txt", "at the snapshot");
  EXPECT_EQ(Run(), TBuResult::brOK) << LogText.toStdString();
  EXPECT_THAT(
      LogText.toStdString(),
      HasSubstr(("  ### Volume Shadow Copy was created: " + Dir.File("mounts") + "/tarnwick-snap-").toStdString()));
  EXPECT_EQ(Dir.Read("dst/a.txt"), QByteArray("at the snapshot"));
  EXPECT_EQ(ReadBackupDocument(Dir.File("dst/VssBackupDoc.xml")), "BackupComponents 1 {");
  // Just the source volume may be left, and the call list shows that the snapshot was removed by
  // lvremove under its own name.
  EXPECT_EQ(Lvm.Volumes(), QStringList{"data"});
  EXPECT_TRUE(Lvm.Calls().contains("lvremove\t--force\t" + Lvm.VolumeGroup() + "/tarnwick-snap-")) << Lvm.Calls().toStdString();
  // The folder made for the private mount has to go as well, not only the mount.
  EXPECT_TRUE(QDir(Dir.File("mounts")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
