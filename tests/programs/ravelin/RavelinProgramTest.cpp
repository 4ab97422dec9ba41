// The program ravelin itself, run as a child process in a private home.
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Gives the child process a home, a runtime folder and a backup folder below one temporary
// directory, so its settings and private files can be looked at from outside and do not touch
// those of the person running the tests.
class RavelinProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    QDir().mkpath(FDir.File("home"));
    QDir().mkpath(FDir.File("run"));
    // The XDG rules ask for a runtime folder that only its owner can enter, mode 0700.
    QFile::setPermissions(FDir.File("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(FDir.File("backup"));
  }

  QProcessEnvironment Environment(bool display, const QString& platform = "offscreen") const
  {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME would take precedence over HOME/.config, where the helpers below write and
    // read the ini. The other three would let the child find a real display, even in the test that
    // wants none.
    for (const char* name : {"XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(name);
    env.insert("HOME", FDir.File("home"));
    env.insert("XDG_RUNTIME_DIR", FDir.File("run"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    if (display)
      env.insert("QT_QPA_PLATFORM", platform);
    return env;
  }

  // The private temporary folder of the running program, once it is there.
  QString WaitForTempDir(QProcess& process) const
  {
    // Up to 400 rounds of 50 ms, about 20 seconds. The outer folder alone is not enough: the wait
    // goes on until TnRest exists in it. An empty string tells the caller that this did not
    // happen.
    for (int i = 0; i < 400 && process.state() == QProcess::Running; ++i) {
      const QStringList made = QDir(FDir.File("run")).entryList({"Tn-*"}, QDir::Dirs);
      if (!made.isEmpty() && QFileInfo(FDir.File("run/" + made.first() + "/TnRest")).isDir())
        return FDir.File("run/" + made.first());
      QThread::msleep(50);
    }
    return QString();
  }

  // Starts the program, waits until it runs and ends it as the session
  // would; its exit code.
  int RunAndTerminate(const QStringList& args, const QProcessEnvironment& env) const
  {
    QProcess ravelin;
    ravelin.setProcessEnvironment(env);
    ravelin.start(TN_RAVELIN, args);
    EXPECT_TRUE(ravelin.waitForStarted());
    // terminate() sends SIGTERM on Linux. The wait before it keeps the signal from reaching a
    // program that is still starting up.
    EXPECT_FALSE(WaitForTempDir(ravelin).isEmpty()) << ravelin.readAllStandardError().toStdString();
    ravelin.terminate();
    EXPECT_TRUE(ravelin.waitForFinished(20000));
    // The exit code means something only after a normal exit, so a crash gives -1, which a
    // comparison with 0 catches.
    return ravelin.exitStatus() == QProcess::NormalExit ? ravelin.exitCode() : -1;
  }

  void WriteSettings(const QString& lines) const
  {
    QDir().mkpath(FDir.File("home/.config/Tarnwick"));
    QFile f(FDir.File("home/.config/Tarnwick/Ravelin.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte order mark of UTF-16 little-endian, followed by the raw code units, two bytes each.
    // Opening with WriteOnly empties the file, so each call replaces the settings as a whole.
    f.write("\xff\xfe");
    const QString text = "[Config]\r\n" + lines;
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  }

  QString IniValue(const QString& key) const
  {
    // Python reads the file, so the check does not lean on the program's own reader. Keys keep
    // their case through optionxform, a percent sign in a value stays plain text without
    // interpolation, and the codec takes the byte order from the mark.
    return Out(RunPython("import configparser, sys\n"
                         "c = configparser.ConfigParser(interpolation=None)\n"
                         "c.optionxform = str\n"
                         "c.read(sys.argv[1], encoding='utf-16')\n"
                         "print(c['Config'][sys.argv[2]])\n",
                         {FDir.File("home/.config/Tarnwick/Ravelin.ini"), key}));
  }

  TTempDir FDir;
};

TEST_F(RavelinProgram, StartsWithItsOptionsAndSavesItsSettingsWhenTheSessionEnds)
{
  QProcess ravelin;
  ravelin.setProcessEnvironment(Environment(true));
  ravelin.start(TN_RAVELIN, {"/dir", "/path:" + FDir.File("backup")});
  ASSERT_TRUE(ravelin.waitForStarted());
  const QString temp = WaitForTempDir(ravelin);
  ASSERT_FALSE(temp.isEmpty()) << ravelin.readAllStandardError().toStdString();
  // Qt reports the current user's rights in the User flags besides the Owner ones, so these are
  // masked out. What remains must be exactly the owner's, with nothing for group or others.
  EXPECT_EQ(QFileInfo(temp).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  ravelin.terminate();
  ASSERT_TRUE(ravelin.waitForFinished(20000));
  EXPECT_EQ(ravelin.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(ravelin.exitCode(), 0) << ravelin.readAllStandardError().toStdString();
  EXPECT_EQ(IniValue("Mode"), "1");
  // The path was given without a closing slash and is saved with one.
  EXPECT_EQ(IniValue("Source"), FDir.File("backup") + "/");
  EXPECT_FALSE(QFileInfo::exists(temp)) << "the private folder goes with the program";
}

// Two monitors side by side, 1280 x 1024 each.
TEST_F(RavelinProgram, AStoredPlaceOnAMonitorThatIsGoneLandsOnTheNearestOne)
{
  const QString screens = FDir.Write("screens.json",
                                     R"({"screens": [{"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024},
                                                     {"name": "right", "x": 1280, "y": 0, "width": 1280, "height": 1024}]})");
  const QProcessEnvironment env = Environment(true, "offscreen:configfile=" + screens);
  WriteSettings("Left=6000\r\nTop=300\r\nWidth=720\r\nHeight=520\r\nPixelsPerInch=96\r\n");
  ASSERT_EQ(RunAndTerminate({}, env), 0);
  // The right monitor ends at 2560, so the expected place is 1790: a window 720 wide then ends at
  // 2510, 50 short of the edge. Top was within reach and stays.
  EXPECT_EQ(IniValue("Left"), QString::number(2560 - 720 - 50));
  EXPECT_EQ(IniValue("Top"), "300");

  // 1280 is the first column of the right monitor, the boundary case of a place that still exists.
  WriteSettings("Left=1280\r\nTop=0\r\n");
  ASSERT_EQ(RunAndTerminate({}, env), 0);
  EXPECT_EQ(IniValue("Left"), "1280") << "on a monitor that is there the place stays";
  EXPECT_EQ(IniValue("Top"), "0");
}

TEST_F(RavelinProgram, WithoutADisplayItSaysSoAndEnds)
{
  QProcess ravelin;
  ravelin.setProcessEnvironment(Environment(false));
  ravelin.start(TN_RAVELIN, {});
  // Nothing ends the program here: it has to give up by itself within 20 seconds.
  ASSERT_TRUE(ravelin.waitForFinished(20000));
  EXPECT_EQ(ravelin.exitCode(), 1);
  EXPECT_TRUE(ravelin.readAllStandardError().contains("no display"));
}

}  // namespace
