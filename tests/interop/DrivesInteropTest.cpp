// Drives and volumes against df, findmnt and stat on this machine, and a
// volume-name path through a labelled file system mounted from an image.

#include "foundation/DriveUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/MountTable.h"
#include "platform/Volumes.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct TDfLine {
  qint64 Size = -1;
  qint64 Avail = -1;
};

TDfLine Df(const QString& path)
{
  TDfLine d;
  const TToolResult r = RunTool("df", {"-B1", "--output=size,avail", path});
  const QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  if (r.ExitCode != 0 || lines.size() < 2)
    return d;
  const QStringList f = lines[1].simplified().split(' ');
  if (f.size() == 2) {
    d.Size = f[0].toLongLong();
    d.Avail = f[1].toLongLong();
  }
  return d;
}

struct TFindmnt {
  bool Ok = false;
  QString Target, FsType, Label;
};

// findmnt's raw output writes a blank as "\x20", as udev does.
TFindmnt Findmnt(const QString& path)
{
  TFindmnt m;
  const TToolResult r = RunTool("findmnt", {"-n", "-r", "-T", path, "-o", "TARGET,FSTYPE,LABEL"});
  const QStringList f = QString::fromUtf8(r.Out).trimmed().split(' ');
  if (r.ExitCode != 0 || f.size() < 2)
    return m;
  m.Ok = true;
  m.Target = DecodeUdevName(f[0]);
  m.FsType = f[1];
  m.Label = f.size() > 2 ? DecodeUdevName(f[2]) : QString();
  return m;
}

// An ext4 image with a label, loop-mounted for the life of the object.
class TLabelledImage {
public:
  explicit TLabelledImage(const QString& label)
  {
    if (geteuid() != 0 || FindTool("mkfs.ext4").isEmpty() || FindTool("mount").isEmpty()) {
      FWhy = "needs root, mkfs.ext4 and mount";
      return;
    }
    const QString image = FTmp.File("fs.img");
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(16 * 1024 * 1024)) {
      FWhy = "cannot make the image file";
      return;
    }
    f.close();
    if (RunTool("mkfs.ext4", {"-q", "-F", "-L", label, image}).ExitCode != 0) {
      FWhy = "mkfs.ext4 failed";
      return;
    }
    QDir().mkpath(Mount());
    const TToolResult r = RunTool("mount", {"-o", "loop", image, Mount()});
    if (r.ExitCode != 0) {
      FWhy = "mount failed here: " + QString::fromUtf8(r.Err).trimmed();
      return;
    }
    FMounted = true;
    InvalidateMountTable();
  }
  ~TLabelledImage()
  {
    for (auto it = FExtra.crbegin(); it != FExtra.crend(); ++it)
      RunTool("umount", {*it});
    if (FMounted)
      RunTool("umount", {Mount()});
    InvalidateMountTable();
    SetDiskLinksDirForTesting(QString());
  }
  bool Ok() const { return FMounted; }
  const QString& Why() const { return FWhy; }
  QString Mount() const { return FTmp.File("mnt"); }
  QString Device() const { return MountOf(Mount()).Source; }
  // A folder of udev's links that names the image's device by its label
  // (this machine may have no udev to write /dev/disk/by-label).
  void PublishLabel(const QString& escapedName) const
  {
    QDir().mkpath(FTmp.File("disk/by-label"));
    MakeSymLink(Device(), FTmp.File("disk/by-label/" + escapedName));
    SetDiskLinksDirForTesting(FTmp.File("disk"));
  }
  bool BindMount(const QString& folder, const QString& at)
  {
    QDir().mkpath(at);
    if (RunTool("mount", {"--bind", folder, at}).ExitCode != 0)
      return false;
    FExtra << at;
    InvalidateMountTable();
    return true;
  }
  QString File(const QString& name) const { return FTmp.File(name); }

private:
  TTempDir FTmp;
  bool FMounted = false;
  QString FWhy;
  QStringList FExtra;
};

}  // namespace

TEST(DrivesInterop, MountPointAndTypeAgreeWithFindmnt)
{
  TN_REQUIRE_TOOL("findmnt");
  TTempDir tmp;
  const QString temp = QFileInfo(tmp.Path()).canonicalFilePath();
  for (const QString& path : {temp, QString("/proc/self"), QString("/dev/shm"), QString("/")}) {
    if (!QFileInfo::exists(path))
      continue;
    const TFindmnt m = Findmnt(path);
    ASSERT_TRUE(m.Ok) << path.toStdString();
    EXPECT_EQ(ExtractFileDrive(path), m.Target) << path.toStdString();
    EXPECT_EQ(GetFileSystemName(path), m.FsType) << path.toStdString();
    // Labels come from udev; where it wrote none we cannot tell.
    const QString ours = GetVolumeName(path);
    if (!ours.isEmpty()) {
      EXPECT_EQ(ours, m.Label) << path.toStdString();
    }
  }
}

TEST(DrivesInterop, FreeAndTotalSpaceAgreeWithDf)
{
  TN_REQUIRE_TOOL("df");
  TTempDir tmp;
  const TDfLine df = Df(tmp.Path());
  ASSERT_GT(df.Size, 0);
  EXPECT_EQ(GetDirTotalSpace(tmp.Path()), df.Size);
  // Other programs write here meanwhile: the free space may move a little.
  const qint64 free = GetDirFreeSpace(tmp.Path());
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(df.Avail), df.Size / 100.0);
}

TEST(DrivesInterop, VolumeNamePathResolvesThroughALoopMountedImage)
{
  TN_REQUIRE_TOOL("findmnt");
  TLabelledImage image("Tn Back");
  if (!image.Ok())
    GTEST_SKIP() << image.Why().toStdString();
  image.PublishLabel("Tn\\x20Back");
  QDir().mkpath(image.Mount() + "/sub/x");

  // What the tools say of the mounted image.
  const TDfLine df = Df(image.Mount());
  EXPECT_EQ(GetDirTotalSpace(image.Mount()), df.Size);
  EXPECT_EQ(GetDirFreeSpace(image.Mount() + "/sub"), df.Avail);  // nobody else writes there
  const TFindmnt m = Findmnt(image.Mount() + "/sub");
  EXPECT_EQ(ExtractFileDrive(image.Mount() + "/sub"), m.Target);
  EXPECT_EQ(GetFileSystemName(image.Mount()), m.FsType);
  if (!m.Label.isEmpty()) {
    EXPECT_EQ(GetVolumeName(image.Mount()), m.Label);
  }
  EXPECT_EQ(GetFileSystem(image.Mount()), TFileSystem::fsExt4);
  const TToolResult stat = RunTool("stat", {"-f", "-c", "%l", image.Mount()});
  EXPECT_EQ(GetVolumeInfoText(image.Mount(), 3), QString::fromUtf8(stat.Out).trimmed());

  // The volume-name form, both ways.
  EXPECT_EQ(GetResolvedVolumePath(":tn back:/sub/x", false), image.Mount() + "/sub/x");
  EXPECT_EQ(MakeVolumePath(image.Mount() + "/sub/x"), ":Tn Back:/sub/x");
  EXPECT_EQ(FindDriveByLabel("TN BACK"), image.Mount() + "/");
  EXPECT_EQ(GetDriveFolderName("Drv?", image.Mount()), "DrvTn Back/");

  // A folder of the file system mounted elsewhere keeps its volume form.
  if (image.BindMount(image.Mount() + "/sub", image.File("bind"))) {
    EXPECT_EQ(MakeVolumePath(image.File("bind") + "/x"), ":Tn Back:/sub/x");
    const QString resolved = GetResolvedVolumePath(":Tn Back:/sub/x", false);
    EXPECT_TRUE(resolved == image.File("bind") + "/x" || resolved == image.Mount() + "/sub/x") << resolved.toStdString();
  }
}
