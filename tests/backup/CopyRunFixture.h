#pragma once
// A headless backup run of a real tree into a fresh destination, for the
// tests of the per-file forms, old versions and interrupted runs.

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunEnumsFwd.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "foundation/Interaction.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TCopyRunFixture : public ::testing::Test {
protected:
  TCopyRunFixture()
  {
    QDir().mkpath(Dir.File("cfg"));
    Settings.LogDir = Dir.File("log/");
    Settings.DefaultLogFile = Dir.File("log/Tarnwick.log");
    Settings.TempDir = Dir.File("tmp/");
    QDir().mkpath(Settings.TempDir);
    QDir().mkpath(Dir.File("src"));
    Settings.ProgramName = "Tarnwick";
    Env.LockDir = Dir.File("cfg/");
    Env.TaskFolder = Dir.File("tasks/");
    Env.ComputerName = "testhost";
    Task.Destination = Dir.File("dst");
    Task.DestMode = DestModes::OneDirectory;
    Task.Xattrs = true;
    Task.CopyPerms = true;
    TExtensionList e;
    e.SPath = e.VPath = Dir.File("src");
    Task.Entries.Add(e);
    Options.Interaction = TInteraction::iaQuiet;
  }

  TBuResult Run(int logMode = 2) { return Run(Observer, logMode); }

  TBuResult Run(TRunObserver& observer, int logMode = 2, const QString& logName = "run.log")
  {
    TRunLog log(Settings);
    log.OpenLogFile(logMode, Dir.File("log/" + logName), false);
    TBackupRun run(Task, log, observer, Options, Env);
    run.Seams() = Seams;
    const TBuResult result = run.RunBackupTask(0, Dir.File("tasks/t.buj"), Options.Interaction);
    Counters = run.Counters();
    ExitCode = run.ExitCode();
    log.CloseLogFile(false, ExitCode);
    LogText = QString::fromUtf8(Dir.Read("log/" + logName));
    QFile::remove(Dir.File("log/" + logName));
    return result;
  }

  // A run in a child process (with its own log, "name.log"), which keeps
  // its exit code and log text in the files "name.exit" and "name.text"
  // of the log folder; before is run in the child first. The child's pid.
  pid_t StartRunInChild(const QString& name, const std::function<void()>& before = {})
  {
    const pid_t child = ::fork();
    if (child == 0) {
      if (before)
        before();
      Run(Observer, 2, name + ".log");
      Dir.Write("log/" + name + ".text", LogText.toUtf8());
      Dir.Write("log/" + name + ".exit", QByteArray::number(ExitCode));
      ::_exit(0);
    }
    return child;
  }

  // Waits for a child of StartRunInChild: its exit code and log text.
  int WaitForChildRun(pid_t child, const QString& name, QString* logText)
  {
    int status = 0;
    ::waitpid(child, &status, 0);
    *logText = QString::fromUtf8(Dir.Read("log/" + name + ".text"));
    const QByteArray code = Dir.Read("log/" + name + ".exit");
    return code.isEmpty() ? -1 : code.toInt();
  }

  // A run in a child process, killed with SIGKILL after delayUs unless it
  // ended before: true when it was killed.
  bool RunKilledAfter(useconds_t delayUs)
  {
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "fork failed";
      return false;
    }
    if (child == 0) {
      Run(0);
      ::_exit(0);
    }
    ::usleep(delayUs);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }

  // Up to maxFiles regular files of /usr/share/doc (links left out), plus
  // a large incompressible and a large compressible file, one with an
  // extended attribute and an ACL entry. Returns the number of files.
  int MakeTree(int maxFiles, qint64 largeSize)
  {
    const QString src = Dir.File("src");
    int n = 0;
    for (QDirIterator it("/usr/share/doc", QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
         it.hasNext() && n < maxFiles;) {
      const QString from = it.next();
      if (!it.fileInfo().isReadable())
        continue;
      const QString to = src + "/doc" + from.mid(int(strlen("/usr/share/doc")));
      QDir().mkpath(QFileInfo(to).absolutePath());
      if (RunTool("cp", {"-p", from, to}).ExitCode == 0)
        ++n;
    }
    QByteArray random(int(largeSize), '\0');
    quint32 x = 12345;
    for (char& c : random) {
      x = x * 1664525u + 1013904223u;
      c = char(x >> 24);
    }
    Dir.Write("src/large/random.bin", random);
    Dir.Write("src/large/text.log", QByteArray("line of a large text file\n").repeated(int(largeSize / 26)));
    Dir.Write("src/large/empty.dat", "");
    n += 3;
    const QString marked = Dir.Write("src/marked.txt", "with attributes");
    ++n;
    RunTool("setfattr", {"-n", "user.comment", "-v", "kept", marked});
    RunTool("setfacl", {"-m", "u:nobody:r", marked});
    return n;
  }

  QStringList FilesBelow(const QString& dir) const
  {
    QStringList names;
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      names << it.next().mid(dir.size() + 1);
    names.sort();
    return names;
  }

  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TTempDir Dir;
  TRunLogSettings Settings;
  TRunEnvironment Env;
  TBackupTask Task;
  TBackupRunOptions Options;
  TRunSeams Seams;
  THeadlessObserver Observer{nullptr};
  TRunCounters Counters;
  int ExitCode = -1;
  QString LogText;
};
