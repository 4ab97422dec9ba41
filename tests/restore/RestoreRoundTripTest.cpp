// Every method and layout the backup run writes, backed up by the run and
// found and restored by the restore: rsync finds no difference between the
// source and the restored tree, and times, modes, extended attributes and
// access lists come back as far as the stored form keeps them (a zip
// archive holds a DOS time of 2 s and the read-only bit, nothing more).
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/ProgramState.h"
#include "tests/restore/RestoreRunSupport.h"

#include "backup/FileOps.h"
#include "backup/ZipRun.h"
#include "restore/RestorePrefill.h"
#include "restore/SecCopySettings.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Update runs twice into the same destination. Incremental and Differential make a full backup and
// then a step with the changes in another folder; they differ only in whether the step resets the
// marks of changed files.
enum class TRuns { Single, Update, Incremental, Differential };

// One row of the table at the end. The defaults describe a single plain run, so a row names only
// what differs. Designated initialisers must follow the order of the fields here.
struct TMethod {
  const char* Name;
  int DestMode;
  bool Compress = false;
  bool ZipCompress = false;
  bool Encrypt = false;
  TRuns Runs = TRuns::Single;
  // An empty suffix leaves the version options of the task alone, so VersionDir and MaxHist count
  // only together with a suffix.
  const char* Suffix = "";  // old versions kept with this suffix pattern
  TSecDirMode VersionDir = TSecDirMode::sdNone;
  int MaxHist = 1;
  qint64 SegmentSize = 0;  // a split archive
};

// Lets googletest print the method by name in its messages instead of as raw bytes. It is found
// through the type's namespace, so it has to stay beside TMethod.
std::ostream& operator<<(std::ostream& os, const TMethod& m)
{
  return os << m.Name;
}

// Goes into both the backup task and the restore's DefPwd. The observer of the harness has no
// passwords to give here, so a prompt would be answered with Cancel.
constexpr char kPassword[] = "round trip secret";

// Backs up a source tree in one method and restores it below the same temporary folder. SetUp
// prepares the task and the source, Backup and Restore may be called several times, and Restored()
// is empty until a Restore has run to its end.
class RestoreRoundTrip : public testing::TestWithParam<TMethod> {
protected:
  void SetUp() override
  {
    const TMethod& m = GetParam();
    // Replaces the settings and loads the task defaults, so it has to come before the fields set
    // below. An empty password means no encryption.
    SetRoundTripTask(Run, m.DestMode, m.Compress, m.ZipCompress, m.Encrypt ? kPassword : "");
    TBackupTask& t = Run.Task;
    t.MaxZipSize = m.SegmentSize;
    if (*m.Suffix) {
      t.KeepBak = true;
      t.BakSec.FileSuffix = m.Suffix;
      t.BakSec.DirMode = m.VersionDir;
      t.BakSec.MaxHist = m.MaxHist;
    }
    MakeSource();
  }

  // Goes by the layout alone: copies packed one by one with ZipCompress are not a zip layout and
  // are checked in full, with modes and nanoseconds.
  bool ZipLayout() const { return DestModes::IsZipMode(GetParam().DestMode); }

  // Whole even seconds for the archives (a DOS time), nanoseconds elsewhere.
  void SetTime(const QString& rel, qint64 seconds)
  {
    // Clearing the lowest bit rounds an odd second down, 1700000001 to 1700000000, so that the
    // two-second steps of a DOS time can hold it.
    const QString stamp = ZipLayout() ? QString("@%1").arg(seconds & ~1LL) : QString("@%1.123456789").arg(seconds);
    ASSERT_EQ(RunTool("touch", {"-h", "-d", stamp, Dir.File("src/" + rel)}).ExitCode, 0);
  }

  void MakeSource()
  {
    QByteArray random(300000, '\0');
    // A fixed start value gives the same bytes in each run. The product wraps at 32 bits and the
    // top byte is taken, because the low bits of such a generator repeat quickly; the first x is
    // 1025555898, which gives the byte 61. Data like this hardly packs, so the archive stays large
    // enough to be split at 100000.
    quint32 x = 7;
    for (char& c : random)
      c = char((x = x * 1664525u + 1013904223u) >> 24);
    Dir.Write("src/a.txt", "alpha\n");
    Dir.Write("src/sub/b.txt", "beta with attributes\n");
    Dir.Write("src/sub/deep/c.bin", random);
    Dir.Write(QString("src/x y ünï.txt"), "spaces and letters\n");
    Dir.Write("src/empty.txt", "");
    Dir.Write("src/run.sh", "#!/bin/sh\n");
    Dir.Write("src/sub/readonly.txt", "read only\n");
    RunTool("chmod", {"0755", Dir.File("src/run.sh")});
    RunTool("chmod", {"0444", Dir.File("src/sub/readonly.txt")});
    RunTool("setfattr", {"-n", "user.note", "-v", "kept", Dir.File("src/sub/b.txt")});
    RunTool("setfacl", {"-m", "u:nobody:r", Dir.File("src/a.txt")});
    // Times are set last, since writing a file would change them. Each file gets its own, from
    // 1700001000 for a.txt to 1700007000 for readonly.txt, so a mix-up between files shows.
    qint64 t = 1700000000;
    for (const char* rel : {"a.txt", "sub/b.txt", "sub/deep/c.bin", "x y ünï.txt", "empty.txt", "run.sh",
                            "sub/readonly.txt"})
      SetTime(rel, t += 1000);
  }

  // A later state: one file changed, one added.
  void ChangeSource()
  {
    // An owner without root rights cannot write to a file with mode 0444, so the write bit is
    // given for the change and taken away again after it.
    RunTool("chmod", {"0644", Dir.File("src/sub/readonly.txt")});
    Dir.Write("src/sub/readonly.txt", "read only, second state\n");
    RunTool("chmod", {"0444", Dir.File("src/sub/readonly.txt")});
    Dir.Write("src/sub/new.txt", "added later\n");
    // Later than the times from MakeSource, so the next run finds the file newer than its copy.
    SetTime("sub/readonly.txt", 1700100000);
    SetTime("sub/new.txt", 1700100100);
  }

  // The task is reused from run to run, so each call sets the destination and the three switches
  // anew. A failed run ends only this helper and not the test that called it.
  void Backup(const QString& dest, bool clear, bool useArchive, bool resetArchive)
  {
    Run.Task.Destination = dest;
    Run.Task.ClearDest = clear;
    Run.Task.UseChanged = useArchive;
    Run.Task.ResetChanged = resetArchive;
    ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  }

  // Restores the backup at dest as the restore task made from the backup
  // task names it; the restored copy of src lands below Restored().
  void Restore(const QString& dest)
  {
    const TMethod& m = GetParam();
    // The places are worked out from the task's destination, which may still name a later backup:
    // the full one is restored after the step was written.
    Run.Task.Destination = dest;
    const QString src = Dir.File("src");
    const TRestorePlaces places = RestorePlacesOf(Run.Task, src);
    TRestoreHarness r;
    r.Task.RestMode = places.RestMode;
    r.Task.Source = places.Source;
    // The restore goes into one folder and not to the folders of origin, so the source is narrowed
    // to the folder that holds src in the backup.
    if (m.DestMode == DestModes::SeparateDrives)
      r.Task.Source = EntryDestinationDir(m.DestMode, Run.Task.DriveId, Run.Task.FnMode, dest, src);
    r.Task.Dest = Dir.File("restored");
    // 0 stands for copies stored unpacked, 2 for single zips and 1 for gzip.
    r.Task.SetUnpackMode(!Run.Task.Compress ? 0 : Run.Task.ZipCompress ? 2 : 1);
    r.Task.DefPwd = m.Encrypt ? kPassword : "";
    r.Task.CopyPerms = r.Task.Xattrs = true;
    r.Task.SecurityCopies = true;  // the old versions are left out
    // The settings for old versions come from the backup task, as the restore has to recognise the
    // versions this backup kept.
    ImportSecSettings(Run.Task, r.Task.BakSec, r.Task.SyncSec, Run.Env.Settings);
    const TRestoreCounts c = r.ScanAndRestore();
    EXPECT_EQ(c.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
    EXPECT_EQ(r.Errors(), QStringList());
    // A scan that finds nothing reports no errors either, so the count has to show that something
    // was restored.
    EXPECT_GT(c.Count, 0);
    FRestored = r.Task.Dest;
    // The members are named from the archive's base, so src lands deeper than Dest. With the base
    // / and src at /tmp/x/src, the copy is at restored/tmp/x/src.
    if (m.DestMode == DestModes::OneZip)
      FRestored = JoinPath(r.Task.Dest, MakeRelativePath(RunArchiveBase(Run.Task, src), src));
  }

  QString Restored() const { return FRestored; }

  TTempDir Dir;
  TTestRun Run{Dir};

private:
  QString FRestored;
};

TEST_P(RestoreRoundTrip, GivesBackTheSourceTree)
{
  const TMethod& m = GetParam();
  const QString dest = Dir.File("dest");
  switch (m.Runs) {
  case TRuns::Single:
    Backup(dest, false, false, false);
    if (m.SegmentSize > 0) {
      EXPECT_TRUE(QFile::exists(dest + "/Daily.z01")) << "the archive is split";
    }
    Restore(dest);
    break;
  case TRuns::Update:
    Backup(dest, false, false, false);
    ChangeSource();
    // The second run meets the first one's copies. Where old versions are kept, the restore must
    // still give the newest state.
    Backup(dest, false, false, false);
    Restore(dest);
    break;
  case TRuns::Incremental:
  case TRuns::Differential: {
    // A full backup, then the changes into a folder of their own; the
    // restore takes the full one and the changes over it.
    Backup(Dir.File("dest/full"), true, false, true);
    ChangeSource();
    Backup(Dir.File("dest/step"), true, true, m.Runs == TRuns::Incremental);
    ASSERT_FALSE(QFile::exists(Dir.File("dest/step/" + Dir.File("src/a.txt").mid(1))))
        << "the step holds the changes only";
    // Both restores write into the same folder and overwrite what is there. In the other order the
    // first state of readonly.txt would replace the second.
    Restore(Dir.File("dest/full"));
    Restore(Dir.File("dest/step"));
    break;
  }
  }
  // A failed assertion in Backup or Restore ends only that helper. Comparing a half-restored tree
  // would add nothing but follow-up failures.
  if (HasFailure())
    return;
  const QString src = Dir.File("src");
  // Works in both directions: a missing or different file is listed, and so is an extra one, such
  // as an old version restored by mistake.
  EXPECT_EQ(RsyncDifferences(src, Restored()), QStringList());
  // Times are compared in units of two seconds, so 1700001000 becomes 850000500 on both sides.
  // Modes are left out, and the read-only bit is checked on its own.
  if (ZipLayout()) {
    // The archive keeps the DOS time and the read-only bit.
    EXPECT_EQ(ModesAndTimes(Restored(), 2000000000LL, false), ModesAndTimes(src, 2000000000LL, false));
    EXPECT_FALSE(QFileInfo(Restored() + "/sub/readonly.txt").permissions() & QFile::WriteOwner);
    return;
  }
  EXPECT_EQ(ModesAndTimes(Restored(), 1), ModesAndTimes(src, 1));
  EXPECT_EQ(UserAttributes(Restored()), UserAttributes(src));
  EXPECT_EQ(FileAcls(Restored()), FileAcls(src));
  // Folders get the times the backup kept of them.
  EXPECT_EQ(QFileInfo(Restored() + "/sub/deep").lastModified(), QFileInfo(src + "/sub/deep").lastModified());
}

// Names that are not UTF-8 come back under their own bytes, plain and packed.
TEST(RestoreRoundTripNames, NamesThatAreNotUtf8ComeBackUnderTheirBytes)
{
  TN_REQUIRE_TOOL("rsync");
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "gz" : "plain");
    TTempDir dir;
    TTestRun run{dir};
    run.Env.Settings = TestSettings();
    run.Env.Settings.OtherSettings.MaxWaitTime = 0;
    run.Task.SetNewTaskDefaults(run.Env.Settings);
    run.Task.Destination = dir.File("dest");
    run.Task.DestMode = DestModes::OneDirectory;
    run.Task.Compress = packed;
    run.Task.ZipCompress = false;  // .gz copies
    // From here on paths are bytes and go straight to the system calls, since a QString cannot be
    // relied on to carry such names unchanged.
    const QByteArray src = QFile::encodeName(dir.File("src"));
    ASSERT_EQ(::mkdir((src + "/d\xe9j\xe0").constData(), 0755), 0);
    // These bytes cannot occur in valid UTF-8: ff and fe never do, e9 would need continuation
    // bytes after it, and ed a0 80 would be a surrogate.
    for (const QByteArray& name : {src + "/bad-\xff\xfe-name.txt", src + "/d\xe9j\xe0/inner \xed\xa0\x80.txt"}) {
      const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      // Each file contains its own path, so two files swapped under each other's names differ in
      // content.
      EXPECT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
      ::close(fd);
    }
    ASSERT_EQ(run.Run(), TBuResult::brOK) << run.LogText.toStdString();
    // Plain copies in this layout lie directly below the destination under their own names, so the
    // backup can be compared before the restore. Packed ones carry an extension and are compared
    // only once restored.
    if (!packed)
      EXPECT_EQ(RsyncDifferences(dir.File("src"), dir.File("dest")), QStringList());

    TRestoreHarness r;
    const TRestorePlaces places = RestorePlacesOf(run.Task, dir.File("src"));
    r.Task.RestMode = places.RestMode;
    r.Task.Source = places.Source;
    r.Task.Dest = dir.File("restored");
    r.Task.SetUnpackMode(packed ? 1 : 0);
    const TRestoreCounts c = r.ScanAndRestore();
    EXPECT_EQ(c.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
    // The two files; the folder around the second is not counted.
    EXPECT_EQ(c.Count, 2);
    EXPECT_EQ(RsyncDifferences(dir.File("src"), dir.File("restored")), QStringList());
    // The temporary folder cannot remove such names.
    RunTool("rm", {"-rf", dir.File("src"), dir.File("dest"), dir.File("restored")});
  }
}

// ZipCompress alone is enough for a packed row, because SetRoundTripTask switches Compress on with
// it. The names become test names, hence the underscores.
INSTANTIATE_TEST_SUITE_P(
    Methods, RestoreRoundTrip,
    testing::Values(TMethod{.Name = "plain", .DestMode = DestModes::FullPath},
                    TMethod{.Name = "gz", .DestMode = DestModes::FullPath, .Compress = true},
                    TMethod{.Name = "gze", .DestMode = DestModes::FullPath, .Compress = true, .Encrypt = true},
                    TMethod{.Name = "enc", .DestMode = DestModes::FullPath, .Encrypt = true},
                    TMethod{.Name = "single_entry_zip", .DestMode = DestModes::FullPath, .ZipCompress = true},
                    TMethod{.Name = "zip_copy_encrypted", .DestMode = DestModes::FullPath, .ZipCompress = true,
                            .Encrypt = true},
                    TMethod{.Name = "one_directory", .DestMode = DestModes::OneDirectory},
                    TMethod{.Name = "drive_folders", .DestMode = DestModes::SeparateDrives, .Compress = true},
                    TMethod{.Name = "numbered_versions", .DestMode = DestModes::FullPath, .Runs = TRuns::Update,
                            .Suffix = "#", .MaxHist = 3},
                    TMethod{.Name = "dated_versions_in_folder", .DestMode = DestModes::FullPath, .Compress = true,
                            .Runs = TRuns::Update, .Suffix = "%fdate%", .VersionDir = TSecDirMode::sdSubDir},
                    TMethod{.Name = "dated_versions_encrypted", .DestMode = DestModes::FullPath, .Encrypt = true,
                            .Runs = TRuns::Update, .Suffix = "%fdate%"},
                    TMethod{.Name = "incremental", .DestMode = DestModes::FullPath, .Runs = TRuns::Incremental},
                    TMethod{.Name = "differential_gz", .DestMode = DestModes::FullPath, .Compress = true,
                            .Runs = TRuns::Differential},
                    TMethod{.Name = "zip_per_folder", .DestMode = DestModes::ZipPerSubDir},
                    TMethod{.Name = "zip_per_drive_and_folder", .DestMode = DestModes::ZipPerDriveAndSubDir,
                            .Encrypt = true},
                    TMethod{.Name = "one_zip", .DestMode = DestModes::OneZip},
                    TMethod{.Name = "one_zip_aes", .DestMode = DestModes::OneZip, .Encrypt = true},
                    TMethod{.Name = "one_zip_split", .DestMode = DestModes::OneZip, .SegmentSize = 100000},
                    TMethod{.Name = "zip_per_root_folder", .DestMode = DestModes::ZipPerRootDir,
                            .Runs = TRuns::Update}),
    [](const testing::TestParamInfo<TMethod>& info) { return std::string(info.param.Name); });

}  // namespace
