// The program sentrel itself, run as child processes in a private home: a
// second start hands "force" to the running one through its socket.
#include "../SentrelTestSupport.h"
#include "foundation/IniFileUtils.h"
#include "programs/sentrel/SentrelSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class SentrelProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (const char* dir : {"home/.config/Tarnwick", "run", "src", "dst", "tasks"})
      QDir().mkpath(FDir.File(dir));
    QFile::setPermissions(FDir.File("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QProcessEnvironment Environment() const
  {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY"})
      env.remove(name);
    env.insert("HOME", FDir.File("home"));
    env.insert("XDG_RUNTIME_DIR", FDir.File("run"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }

  QString Ini() const { return FDir.File("home/.config/Tarnwick/Sentrel.ini"); }
  QString Socket() const { return FDir.File("run/Tarnwick/sentrel"); }

  // One watched entry with a file that waits from an earlier run.
  void WriteSettings()
  {
    TTaskSpec spec;
    spec.Destination = FDir.File("dst");
    spec.Sources = {FDir.File("src")};
    WriteTask(FDir.File("tasks/t.buj"), spec);
    FDir.Write("src/waiting.txt", "left over");
    TUnicodeIniFile ini(Ini(), TIniOpen::ForWrite);
    sentrel::TSentrelConfig c;
    c.Entries = {{FDir.File("tasks/t.buj"), FDir.File("src"), 0, true, {"waiting.txt"}}};
    sentrel::WriteSentrelConfig(ini, c);
    ini.Save();
  }

  // A second start: its exit code once it ended.
  int StartAgain(const QStringList& args) const
  {
    QProcess second;
    second.setProcessEnvironment(Environment());
    second.start(TN_SENTREL, args);
    EXPECT_TRUE(second.waitForFinished(20000)) << second.readAllStandardError().toStdString();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  static bool WaitFor(const std::function<bool()>& done, int ms)
  {
    for (int i = 0; i < ms / 50; ++i) {
      if (done())
        return true;
      QThread::msleep(50);
    }
    return done();
  }

  TTempDir FDir;
};

TEST_F(SentrelProgram, ASecondStartHandsForceToTheRunningOne)
{
  WriteSettings();
  const QString copy = FDir.File("dst") + FDir.File("src/waiting.txt");
  QProcess first;
  first.setProcessEnvironment(Environment());
  first.start(TN_SENTREL, {"/hide", "/force"});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Socket()); }, 20000))
      << first.readAllStandardError().toStdString();
  // The channel is the user's alone.
  EXPECT_EQ(QFileInfo(FDir.File("run/Tarnwick")).permissions() & 0x0077, QFile::Permissions());
  // Half an hour to the next backup time: the waiting file stays.
  QThread::msleep(1500);
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_EQ(first.state(), QProcess::Running);

  EXPECT_EQ(StartAgain({"/force"}), 0);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(copy); }, 20000)) << first.readAllStandardError().toStdString();
  EXPECT_EQ(ReadWholeFile(copy), "left over");
  // A start without "force" only brings the running one forward.
  EXPECT_EQ(StartAgain({}), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << first.readAllStandardError().toStdString();
  EXPECT_EQ(first.exitCode(), 0);
  const TUnicodeIniFile ini(Ini(), TIniOpen::ForRead);
  EXPECT_EQ(ini.ReadString("Monitor00", "Directory", ""), FDir.File("src"));
  EXPECT_EQ(ini.ReadInteger("Monitor00", "Count", -1), 0);  // nothing waits any more
}

TEST_F(SentrelProgram, WithoutADisplayItSaysSoAndEnds)
{
  QProcess p;
  QProcessEnvironment env = Environment();
  env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);
  p.start(TN_SENTREL, {"/force"});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("no display"));
}

}  // namespace
