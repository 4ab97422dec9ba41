#pragma once
// Command-line jobs of task files written by hand, as a user or another
// program writes them: only the keys given, the rest left to the reader's
// defaults. The run is sandboxed in the test's folder (settings, log,
// temporary files) and reaches no real login manager.

#include "backup/BackupStart.h"
#include "backup/HeadlessObserver.h"
#include "backup/JobResult.h"
#include "backup/RunOptions.h"
#include "foundation/Interaction.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

class THandTaskJob : public ::testing::Test {
protected:
  THandTaskJob()
  {
    for (const char* dir : {"src", "cfg", "tmp", "log", "tasks"})
      QDir().mkpath(Dir.File(dir));
    TRunLogSettings log;
    log.LogDir = Dir.File("log/");
    log.DefaultLogFile = Dir.File("log/Tarnwick.log");
    log.TempDir = Dir.File("tmp/");
    log.ProgramName = "Tarnwick";
    log.Portable = true;  // no record in a shared error log
    Context.LogSettings = log;
    TRunEnvironment env;
    env.LockDir = Dir.File("cfg/");
    env.TaskFolder = Dir.File("tasks/");
    Context.Environment = env;
    Options.Interaction = TInteraction::iaQuiet;
    Options.Unattended = true;
  }

  // [Global] with the destination dest/ (layout 1 unless global names one),
  // a verbose log log/job.log and the given lines; one entry of src/ that
  // selects every file type, with its own lines. Lines are "Key=Value"
  // joined by "\n".
  QString WriteTask(const QString& global, const QString& entry = QString(), const QString& name = "job.buj")
  {
    const QString layout = global.contains("DestMode=") ? QString() : QStringLiteral("\nDestMode=1");
    const QString text = "[Unicode]\nEncoding=UTF-16LE\n[Global]\nDestination=" + Dir.File("dest") + layout +
                         "\nLogFile=3\nLogName=" + Dir.File("log/job.log") + "\nDirCount=1\n" + global +
                         "\n[Dir000]\nSource=" + Dir.File("src") + "\nBackupMode=1\n" + entry + "\n";
    return WriteRaw(name, Utf16(text));
  }

  QString WriteRaw(const QString& name, const QByteArray& bytes)
  {
    const QString path = Dir.Write("tasks/" + name, bytes);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
  }

  static QByteArray Utf16(const QString& text)
  {
    QByteArray bytes("\xff\xfe", 2);
    QString crlf = text;
    crlf.replace("\n", "\r\n");
    bytes.append(reinterpret_cast<const char*>(crlf.utf16()), crlf.size() * 2);
    return bytes;
  }

  TJobResult Job(const QString& taskFile)
  {
    const TJobResult r = DoBackupJob(0, taskFile, Options, Observer, Context);
    LogText = QString::fromUtf8(Dir.Read("log/job.log")) + QString::fromUtf8(Dir.Read("log/Tarnwick.log"));
    QFile::remove(Dir.File("log/job.log"));
    QFile::remove(Dir.File("log/Tarnwick.log"));
    return r;
  }

  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TTempDir Dir;
  // Moved sources go to a trash of the test's own.
  TEnvVar Home{"HOME", Dir.File("home").toLocal8Bit()};
  TEnvVar NoDataHome{"XDG_DATA_HOME", QByteArray()};
  TJobContext Context;
  TBackupRunOptions Options;
  THeadlessObserver Observer{nullptr};
  QString LogText;
};

// Another program puts a folder under the name of a copy that is being
// written (after the copy began): the copy cannot take its name.
class TIntruder : public THeadlessObserver {
public:
  TIntruder(const QString& copyDir, const QString& trigger)
      : THeadlessObserver(nullptr), FCopyDir(copyDir), FTrigger(trigger)
  {
  }
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override
  {
    if (prompt.startsWith(FTrigger) && !Done) {
      // The copy of sub/a.txt has its temporary file by now, or soon.
      for (int i = 0; i < 500 && QDir(FCopyDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); ++i)
        QThread::msleep(10);
      Done = QDir().mkpath(FCopyDir + "/a.txt/inner");
    }
    THeadlessObserver::UpdatePrompt(source, hint, prompt, size);
  }
  bool Done = false;

private:
  QString FCopyDir, FTrigger;
};
