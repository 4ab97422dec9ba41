// The program sentrel itself, run as child processes in a private home: a
// second start hands "force" to the running one through its socket, and a
// watchdog killed (SIGKILL) before its backup time or in the middle of its
// copies loses no change and pushes no version out after its next start.
#include "../SentrelTestSupport.h"
#include "foundation/IniFileUtils.h"
#include "programs/sentrel/SentrelSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
  void WriteSettings() { WriteSettings({"waiting.txt"}, 0); }
  void WriteSettings(const QStringList& waiting, int retain)
  {
    TTaskSpec spec;
    spec.Destination = FDir.File("dst");
    spec.Sources = {FDir.File("src")};
    WriteTask(FDir.File("tasks/t.buj"), spec);
    if (waiting.contains("waiting.txt"))
      FDir.Write("src/waiting.txt", "left over");
    TUnicodeIniFile ini(Ini(), TIniOpen::ForWrite);
    sentrel::TSentrelConfig c;
    c.Entries = {{FDir.File("tasks/t.buj"), FDir.File("src"), retain, true, waiting, {}}};
    sentrel::WriteSentrelConfig(ini, c);
    ini.Save();
  }
  // Where the task's layout puts the copy of a file of src.
  QString CopyOf(const QString& name) const { return FDir.File("dst") + FDir.File("src/" + name); }

  // A watchdog started as the logon entry starts it, listening.
  void StartWatchdog(QProcess& p)
  {
    p.setProcessEnvironment(Environment());
    p.start(TN_SENTREL, {"/hide", "/force"});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 20000)) << p.readAllStandardError().toStdString();
  }
  // Someone takes connections on the socket (a killed one leaves it behind).
  bool Listening() const
  {
    QLocalSocket probe;
    probe.connectToServer(Socket());
    return probe.waitForConnected(200);
  }
  int StoredCount() const
  {
    const TUnicodeIniFile ini(Ini(), TIniOpen::ForRead);
    return ini.ReadInteger("Monitor00", "Count", -1);
  }
  static void Kill(QProcess& p)
  {
    p.kill();  // SIGKILL: nothing is saved, nothing is stopped
    ASSERT_TRUE(p.waitForFinished(20000));
  }
  static void End(QProcess& p)
  {
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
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

TEST_F(SentrelProgram, FilesMadeBeforeAKillAreCopiedAfterTheNextStart)
{
  TN_REQUIRE_TOOL("rsync");
  WriteSettings({}, 0);
  QProcess first;
  StartWatchdog(first);
  // Answered once the start is over: monitoring runs.
  EXPECT_EQ(StartAgain({}), 0);
  QStringList made;
  for (int i = 1; i <= 5; ++i) {
    made << QString("new %1.txt").arg(i);
    FDir.Write("src/" + made.last(), QByteArray("made before the kill ") + QByteArray::number(i));
  }
  // As the watchdog would have lived on a while: a start looks a little
  // before its own moment anyway, for the grain of file times.
  ASSERT_TRUE(LastChangeOlderThan(FDir.File("src/" + made.last()), 3));
  Kill(first);

  QProcess again;
  StartWatchdog(again);
  EXPECT_EQ(StartAgain({"/force"}), 0);
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 0 && QFileInfo::exists(CopyOf(made.last())); }, 30000))
      << again.readAllStandardError().toStdString();
  End(again);
  const TToolResult r =
      RunTool("rsync", {"-rcn", "--out-format=%n", FDir.File("src") + "/", FDir.File("dst") + FDir.File("src") + "/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(r.Out, QByteArray()) << "files not copied";
}

TEST_F(SentrelProgram, ARestartAfterAKillMidCopyKeepsTheRealPreviousVersions)
{
  TN_REQUIRE_TOOL("rsync");
  // More files than one batch puts in place, then a source that holds the
  // copy up (a named pipe nobody writes to), so the kill comes mid-copy.
  constexpr int kFiles = 2048 + 40;
  QStringList waiting;
  for (int i = 0; i < kFiles; ++i) {
    const QString name = QString("f%1.txt").arg(i, 4, 10, QChar('0'));
    waiting << name;
    FDir.Write("src/" + name, "new " + name.toUtf8());
    FDir.Write(QDir(FDir.Path()).relativeFilePath(CopyOf(name)), "old " + name.toUtf8());
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(FDir.File("src/zz-slow")).constData(), 0600), 0);
  waiting << "zz-slow";
  WriteSettings(waiting, 1);

  QProcess first;
  StartWatchdog(first);
  EXPECT_EQ(StartAgain({"/force"}), 0);
  // The first batch is in place, with its previous versions.
  const QString lastOfBatch = CopyOf(waiting[2047]);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(lastOfBatch).startsWith("new"); }, 60000))
      << first.readAllStandardError().toStdString();
  Kill(first);
  QFile::remove(FDir.File("src/zz-slow"));

  QProcess again;
  StartWatchdog(again);
  EXPECT_EQ(StartAgain({"/force"}), 0);
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 0; }, 60000)) << again.readAllStandardError().toStdString();
  End(again);

  // Each copy is the new file, each version 1 the copy it replaced.
  for (int i = 0; i < kFiles; ++i) {
    const QString name = waiting[i];
    FDir.Write("expected/" + name, "new " + name.toUtf8());
    FDir.Write("expected/" + QString(name).replace(".txt", ".bak-1.txt"), "old " + name.toUtf8());
  }
  const TToolResult r = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", FDir.File("expected") + "/",
                                          FDir.File("dst") + FDir.File("src") + "/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(r.Out, QByteArray());
}

}  // namespace
