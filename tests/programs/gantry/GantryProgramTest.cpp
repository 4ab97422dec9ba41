// The program gantry as a shortcut or a script starts it: "gantry <task>
// /force" without a display copies the task's folders of a folder device,
// writes its log and exits with a code that tells how it went; a run
// killed with SIGKILL leaves no partial copy under a final name, and the
// next run completes the copy.
#include "programs/gantry/GantryConfig.h"
#include "tests/programs/gantry/GantryTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>

#include <csignal>

using namespace gantry;
using namespace gantrytest;

namespace {

QStringList FilesBelow(const QString& root)
{
  QStringList names;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    names << QDir(root).relativeFilePath(it.next());
  names.sort();
  return names;
}

class GantryProgramTest : public ::testing::Test {
protected:
  GantryProgramTest()
      : FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray()),
        FDisplay("DISPLAY", QByteArray()), FWayland("WAYLAND_DISPLAY", QByteArray()),
        FQpa("QT_QPA_PLATFORM", QByteArray())
  {
    QDir().mkpath(Config());
  }
  QString Config() const { return Dir.File("home/.config/Tarnwick/"); }
  // The program's settings offer the folder as the test device.
  void OfferDevice(const QString& folder)
  {
    Dir.Write("home/.config/Tarnwick/Gantry.ini", "[FolderDevices]\n" + DeviceName.toUtf8() + "=" + folder.toUtf8() + "\n");
  }
  QString Task(const QString& name, const QString& device, const QStringList& dirs, bool compress)
  {
    TDeviceTask t;
    t.DeviceName = device;
    t.Destination = Dir.File("backup/%device%");
    t.Config.Compress = compress;
    t.Dirs = dirs;
    const QString file = Dir.File("tasks/" + name + ".dbj");
    QDir().mkpath(Dir.File("tasks"));
    SaveDeviceTask(file, t, "Gantry", "test");
    return file;
  }
  TToolResult Gantry(const QStringList& args) { return RunTool(QStringLiteral(TN_GANTRY), args, {}, 240000); }
  QString Log(const QString& task) const
  {
    QFile f(Config() + "db-" + task + ".log");
    if (!f.open(QIODevice::ReadOnly))
      return QString();
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(data.mid(3));
  }

  TTempDir Dir;
  TEnvVar FHome, FXdg, FDisplay, FWayland, FQpa;
};

TEST_F(GantryProgramTest, ForcedTaskCopiesTheChosenFoldersAndASecondRunNothing)
{
  OfferDevice(MakeDevice(Dir));
  const QString task = Task("Phone", DeviceName, {"Internal storage\\DCIM", "SD card\\Pictures"}, false);
  const TToolResult first = Gantry({task, "/force"});
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  const QString out = Dir.File("backup/Test Phone");
  TTempDir want;
  for (const auto& [path, data] : DeviceFiles()) {
    if (path.contains("/DCIM/") || path.startsWith("SD card/"))
      want.Write(path, data);
  }
  const TToolResult diff = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", want.Path() + "/", out + "/"});
  EXPECT_EQ(diff.ExitCode, 0);
  EXPECT_EQ(Out(diff), QString());
  EXPECT_TRUE(Log("Phone").contains("  3 files copied")) << Log("Phone").toStdString();
  EXPECT_TRUE(Log("Phone").contains("No errors"));

  const TToolResult second = Gantry({"/f", task});
  EXPECT_EQ(second.ExitCode, 0);
  const QString log = Log("Phone");
  EXPECT_EQ(log.count("No files copied"), 2) << log.toStdString();
  EXPECT_TRUE(log.contains("    - Skipped: IMG_1.jpg"));
}

TEST_F(GantryProgramTest, FailedFilesAreCountedAndTheExitCodeSaysSo)
{
  OfferDevice(MakeDevice(Dir));
  // A folder where a copy must go: that file cannot be written, the others can.
  QDir().mkpath(Dir.File("backup/Test Phone/SD card/Pictures/a.png"));
  SetTime(Dir.File("backup/Test Phone/SD card/Pictures/a.png"), DeviceTime().addDays(-1));
  const QString task = Task("Pics", DeviceName, {"SD card", "Internal storage\\DCIM\\Camera"}, false);
  const TToolResult r = Gantry({task, "/force"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
  const QString log = Log("Pics");
  EXPECT_TRUE(log.contains("  *** ")) << log.toStdString();
  EXPECT_TRUE(log.contains("  No files copied"));
  EXPECT_TRUE(log.contains("  2 files copied"));
  EXPECT_TRUE(log.contains("1 error"));
  EXPECT_TRUE(QFileInfo::exists(Dir.File("backup/Test Phone/Internal storage/DCIM/Camera/IMG_2.jpg")));
}

TEST_F(GantryProgramTest, DeviceNotReadyCopiesNothingAndFailsWithoutAsking)
{
  OfferDevice(MakeDevice(Dir));
  const QString task = Task("Camera", "Missing Camera", {"DCIM"}, false);
  const TToolResult r = Gantry({task, "/force", "/close"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(Log("Camera").contains("Portable device \"Missing Camera\" is not ready")) << Log("Camera").toStdString();
  EXPECT_FALSE(QFileInfo::exists(Dir.File("backup")));
}

TEST_F(GantryProgramTest, NoDisplayAndNoTaskSaysHowToRunAndFails)
{
  const TToolResult r = Gantry({});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Err.contains("/force"));
}

TEST_F(GantryProgramTest, KilledRunLeavesNoPartialCopyAndTheNextRunCompletes)
{
  // Enough packed data that the kill lands inside the run.
  for (int i = 0; i < 120; ++i)
    Dir.Write(QStringLiteral("device/Store/Many/file%1.dat").arg(i, 3, 10, QChar(u'0')), Pattern(400000, i));
  OfferDevice(Dir.File("device"));
  const QString task = Task("Many", DeviceName, {"Store\\Many"}, true);
  QProcess p;
  p.setProgram(QStringLiteral(TN_GANTRY));
  p.setArguments({task, "/force"});
  p.start();
  ASSERT_TRUE(p.waitForStarted());
  QByteArray err;
  while (err.count("+ Copied") < 5 && p.state() == QProcess::Running) {
    p.waitForReadyRead(1000);
    err += p.readAllStandardError();
  }
  ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before it could be killed";
  ::kill(pid_t(p.processId()), SIGKILL);
  p.waitForFinished();
  const QString out = Dir.File("backup/Test Phone/Store/Many");
  const QStringList afterKill = FilesBelow(out);
  int complete = 0;
  for (const QString& name : afterKill) {
    if (!name.endsWith(".gz"))
      continue;  // a temporary name, never a final one
    ++complete;
    const QString original = QStringLiteral("file%1").arg(name.mid(4, 3));
    EXPECT_EQ(RunTool("gzip", {"-dc", out + u'/' + name}).Out, Pattern(400000, name.mid(4, 3).toInt()))
        << name.toStdString() << original.toStdString();
  }
  EXPECT_LT(complete, 120);

  const TToolResult again = Gantry({task, "/force"});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  QStringList want;
  for (int i = 0; i < 120; ++i)
    want << QStringLiteral("file%1.dat.gz").arg(i, 3, 10, QChar(u'0'));
  // Complete, and what the killed run left behind is gone.
  EXPECT_EQ(FilesBelow(out), want);
  for (const QString& name : want)
    ASSERT_EQ(RunTool("gzip", {"-t", out + u'/' + name}).ExitCode, 0) << name.toStdString();
}

}  // namespace
