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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gantry;
using namespace gantrytest;

namespace {

// Runs the built program as a child process and judges it from outside, by exit code, error
// output, log file and copied files. The fixture gives it a home folder in a temporary directory
// and no display; OfferDevice writes its settings, Task writes a task file, Gantry runs it to its
// end and Log reads the log it left. Settings and task must be in place before the program starts.
// Two tests start it through QProcess instead, because they must send a signal while it is still
// copying.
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
  // Settings and logs are looked for below home/.config, so XDG_CONFIG_HOME must not point
  // elsewhere, and the display variables are overridden so that the program finds no display. Dir
  // is declared before the variables because FHome takes its path from it.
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
  // The log is named after the task file, as "db-Phone.log" for Phone.dbj. It must begin with the
  // UTF-8 byte order mark, whose three bytes are cut off here; a log that cannot be opened gives
  // an empty text, so a check for a line in it fails.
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
  // The count is for a folder of the task, not for the run: DCIM has three files, and the one of
  // Pictures is reported separately.
  EXPECT_TRUE(Log("Phone").contains("  3 files copied")) << Log("Phone").toStdString();
  EXPECT_TRUE(Log("Phone").contains("No errors"));

  // The short switch and the other order of arguments must work just as well.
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
  // The older time makes the default overwrite rule pick this file, so that the write is tried and
  // fails.
  SetTime(Dir.File("backup/Test Phone/SD card/Pictures/a.png"), DeviceTime().addDays(-1));
  const QString task = Task("Pics", DeviceName, {"SD card", "Internal storage\\DCIM\\Camera"}, false);
  const TToolResult r = Gantry({task, "/force"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
  const QString log = Log("Pics");
  EXPECT_TRUE(log.contains("  *** ")) << log.toStdString();
  // SD card holds just the blocked picture and copies nothing; the Camera folder still delivers
  // its two, so one error does not end the run.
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
  // Copied lines reach the error output while the run goes on; five of them show that it is under
  // way. The loop also ends when the process does, which the assertion after it tells apart.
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
    // The digits in the name are the seed of the file's pattern: "file007.dat.gz" gives "007" and
    // so seed 7. -dc unpacks to the output and leaves the copy in place for the next run.
    EXPECT_EQ(RunTool("gzip", {"-dc", out + u'/' + name}).Out, Pattern(400000, name.mid(4, 3).toInt()))
        << name.toStdString() << original.toStdString();
  }
  EXPECT_LT(complete, 120);

  const TToolResult again = Gantry({task, "/force"});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  QStringList want;
  // Three digits with leading zeros make the order of counting the sorted order that FilesBelow
  // returns.
  for (int i = 0; i < 120; ++i)
    want << QStringLiteral("file%1.dat.gz").arg(i, 3, 10, QChar(u'0'));
  // Complete, and what the killed run left behind is gone.
  EXPECT_EQ(FilesBelow(out), want);
  for (const QString& name : want)
    ASSERT_EQ(RunTool("gzip", {"-t", out + u'/' + name}).ExitCode, 0) << name.toStdString();
}

// A folder device with what a hostile or careless folder holds: names that
// differ in case only, a fifo, and a name whose bytes are no UTF-8. Every
// file arrives under its own name's bytes (rsync compares), the fifo is
// skipped with a line and never waited on.
TEST_F(GantryProgramTest, NamesThatDifferInCaseOrAreNoUtf8AreAllCopiedAndAFifoIsSkipped)
{
  TN_REQUIRE_TOOL("rsync");
  // The two sizes and seeds differ, so one file written over the other or swapped with it would
  // show.
  Dir.Write("device/Store/Mixed/P001.JPG", Pattern(1000, 1));
  Dir.Write("device/Store/Mixed/p001.jpg", Pattern(2000, 2));
  Dir.Write("device/Store/Mixed/plain.txt", "plain");
  const QByteArray folder = QFile::encodeName(Dir.File("device/Store/Mixed/"));
  {
    // The byte E9 is é in Latin-1 but cannot stand alone in UTF-8, so the file is made with system
    // calls on raw bytes rather than through a QString.
    const QByteArray name = folder + "caf\xE9 latin1.txt";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    ::close(fd);
  }
  ASSERT_EQ(::mkfifo((folder + "pipe").constData(), 0644), 0);
  OfferDevice(Dir.File("device"));
  const QString task = Task("Mixed", DeviceName, {"Store\\Mixed"}, false);
  const TToolResult r = Gantry({task, "/force"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // The fifo is on the device side only and is left out of the comparison.
  const TToolResult diff = RunTool("rsync", {"-rcn", "--delete", "--exclude=pipe", "--out-format=%n",
                                             Dir.File("device/Store/Mixed/"), Dir.File("backup/Test Phone/Store/Mixed/")});
  EXPECT_EQ(diff.ExitCode, 0) << diff.Err.toStdString();
  EXPECT_EQ(Out(diff), QString());
  const QString log = Log("Mixed");
  // P001.JPG, p001.jpg, plain.txt and the Latin-1 name make four; the fifo is neither counted nor
  // an error.
  EXPECT_TRUE(log.contains("  4 files copied")) << log.toStdString();
  EXPECT_TRUE(log.contains("- Skipped: pipe (no file that can be copied)")) << log.toStdString();
}

// Stored folders: one with a backslash in its name is found again; when
// none is left on the device, nothing copied is no success.
TEST_F(GantryProgramTest, StoredFoldersAreFoundByTheirNamesAndNoneLeftEndsWithTwo)
{
  Dir.Write("device/Store/back\\slash/a.txt", "a");
  Dir.Write("device/Store/Kept/b.txt", "b");
  OfferDevice(Dir.File("device"));
  // Store\back\slash could also be read as three nested folders, so the lookup has to go by the
  // names on the device. The exit code is 0 when the task's folders were found, 1 when some were
  // and 2 when none was.
  const struct {
    const char* Name;
    QStringList Dirs;
    int Exit;
    const char* Line;
  } cases[] = {
      {"Slash", {"Store\\back\\slash"}, 0, "  1 file copied"},
      {"Partly", {"Store\\Gone", "Store\\Kept"}, 1, "The folder \"Store\\Gone\" of the task is not on the device"},
      {"Gone", {"Store\\Gone", "Other"}, 2, "No folder of the task is on the device: nothing was copied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TToolResult r = Gantry({Task(c.Name, DeviceName, c.Dirs, false), "/force"});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err.toStdString();
    EXPECT_TRUE(Log(c.Name).contains(QString::fromUtf8(c.Line))) << Log(c.Name).toStdString();
  }
  // On disk the backslash in the folder's name has become an underscore.
  EXPECT_EQ(Dir.Read("backup/Test Phone/Store/back_slash/a.txt"), "a");
  EXPECT_EQ(Dir.Read("backup/Test Phone/Store/Kept/b.txt"), "b");
}

TEST_F(GantryProgramTest, AMissingTaskFileIsCalledMissing)
{
  OfferDevice(MakeDevice(Dir));
  const TToolResult r = Gantry({"nosuch", "/force"});
  EXPECT_EQ(r.ExitCode, 2);
  // The name was given without an ending; the message shows that .dbj was added to it.
  EXPECT_TRUE(r.Err.contains("Task file \"") && r.Err.contains("nosuch.dbj\" not found")) << r.Err.toStdString();
  EXPECT_FALSE(r.Err.contains("is not ready")) << r.Err.toStdString();
}

TEST_F(GantryProgramTest, SigtermStopsARunAndSaysSo)
{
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
  while (err.count("+ Copied") < 3 && p.state() == QProcess::Running) {
    p.waitForReadyRead(1000);
    err += p.readAllStandardError();
  }
  ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before it could be stopped";
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(60000));
  // A process ended by the signal itself would count as a crash, so NormalExit shows that the
  // program caught SIGTERM and finished on its own, after writing the log line checked below.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(Log("Many").contains("*** The run was stopped")) << Log("Many").toStdString();
  EXPECT_LT(FilesBelow(Dir.File("backup/Test Phone/Store/Many")).size(), 120);
}

}  // namespace
