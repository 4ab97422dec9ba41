#pragma once
// Backup task files written by the main program's own writer, an observer
// that records what the monitoring run tells, and a monitor with entries in
// a test's folder, driven by hand-given ticks.

#include "backup/BackupTaskFile.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "programs/sentrel/DirectoryWatch.h"
#include "programs/sentrel/Monitor.h"
#include "programs/sentrel/MonTask.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

struct TTaskSpec {
  QString Destination;
  int DestMode = 1;
  int Compress = 0;  // 0 plain, 1 gzip, 2 zip
  QStringList NoComp;
  QString DriveId = QStringLiteral("Drv?");
  QStringList Sources;
  std::function<void(TExtensionList&)> Entry;  // the entries' own settings
};

// Serves events until the file's last change lies more than seconds in the
// past, so that a start's own look back over the last moments cannot find it.
inline bool LastChangeOlderThan(const QString& file, int seconds)
{
  return ServeEventsUntil([&] {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 &&
           st.st_ctim.tv_sec + seconds < QDateTime::currentSecsSinceEpoch();
  }, (seconds + 10) * 1000);
}

inline void WriteTask(const QString& file, const TTaskSpec& spec)
{
  TBackupTask t;
  t.SetNewTaskDefaults(SharedTestSettings());
  t.Destination = spec.Destination;
  t.DestMode = spec.DestMode;
  t.Compress = spec.Compress != 0;
  t.ZipCompress = spec.Compress == 2;
  t.AktNoComp = spec.NoComp;
  t.DriveId = spec.DriveId;
  for (const QString& source : spec.Sources) {
    TExtensionList e;
    e.SPath = e.VPath = source;
    if (spec.Entry)
      spec.Entry(e);
    t.Entries.Add(e);
  }
  const TTaskFileResult r = WriteTaskFile(file, t, TTaskWriteOptions(), TestEnv());
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
}

class TRecordingObserver : public TMonitorObserver {
public:
  void LogLine(const QString& text, int) override { Lines << text; }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    Errors << question.Text;
    return TJobObserver::Ask(question, button);
  }
  void DestinationWarning(const QString& text) override { Warnings << text; }
  void WatchProblem(const QString& text) override { Problems << text; }
  void TrayStatusChanged(TTaskBarStatus status) override { Tray.push_back(status); }
  void Ticked(const TMonitorTick& tick) override { LastTick = tick; }
  void SaveSettings() override { ++Saves; }

  // The log lines (each of a two-line entry on its own) that contain text.
  QStringList LinesWith(const QString& text) const
  {
    QStringList found;
    for (const QString& entry : Lines)
      for (const QString& line : entry.split(QStringLiteral("\r\n")))
        if (line.contains(text))
          found << line;
    return found;
  }

  QStringList Lines, Errors, Warnings, Problems;
  std::vector<TTaskBarStatus> Tray;
  TMonitorTick LastTick;
  int Saves = 0;
};

// src/ watched by the task tasks/t.buj, copying to dst/ with the full
// original structure; ticks only by hand.
class TMonitorFixture : public ::testing::Test {
protected:
  TMonitorFixture()
  {
    QDir().mkpath(Dir.File("src"));
    QDir().mkpath(Dir.File("dst"));
    QDir().mkpath(Dir.File("tasks"));
    Spec.Destination = Dir.File("dst");
    Spec.Sources = {Dir.File("src")};
    Monitor.SetOwnTimer(false);
  }

  QString TaskFile() const { return Dir.File("tasks/t.buj"); }

  // Writes the task and adds an entry for each of its sources.
  void AddEntries(int retain = 0)
  {
    WriteTask(TaskFile(), Spec);
    for (const QString& source : Spec.Sources) {
      auto e = std::make_unique<TMonTask>(TaskFile(), source);
      e->RetainBak = retain;
      Monitor.AddEntry(std::move(e));
    }
  }

  // Starts monitoring and waits until every watch holds its whole tree.
  void Start(int interval = -1)
  {
    Monitor.SetInterval(interval);
    ASSERT_TRUE(Monitor.StartMonitoring()) << Observer.Lines.join('\n').toStdString();
    for (int i = 0; i < Monitor.Count(); ++i)
      if (Monitor.Entry(i).DirWatch)
        ASSERT_TRUE(ServeEventsUntil([&] { return Monitor.Entry(i).DirWatch->Ready(); }, 60000));
  }

  // Every change made before has reached the lists of the watched entries:
  // a marker file written last is told last. The markers leave the lists again.
  void Settle()
  {
    QStringList markers;
    for (int i = 0; i < Monitor.Count(); ++i) {
      TMonTask& e = Monitor.Entry(i);
      if (!e.DirWatch)
        continue;
      const QString name = QStringLiteral(".settle-%1").arg(++FSettles);
      markers << name;
      QFile f(JoinPath(e.Dir, name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.close();
      ASSERT_TRUE(ServeEventsUntil([&] { return e.FileList.Contains(name); }, 60000)) << name.toStdString();
    }
    for (int i = 0; i < Monitor.Count(); ++i)
      for (const QString& name : markers)
        Monitor.Entry(i).FileList.Remove(name);
  }

  // The monitor's copies of src, where the full original structure puts them.
  QString CopiesOf(const QString& source) const { return JoinPath(Dir.File("dst"), RemoveDrive(source)); }

  // What rsync finds different between src and its copies (nothing: all
  // reached it). Folders without files are not copied.
  QString Differences(const QString& source)
  {
    const TToolResult r = RunTool("rsync", {"-rcnm", "--itemize-changes", "--exclude=.settle-*",
                                            AddPathDelimiter(source), AddPathDelimiter(CopiesOf(source))});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QString::fromUtf8(r.Out);
  }

  TTempDir Dir;
  TTaskSpec Spec;
  TRecordingObserver Observer;
  TSentrelMonitor Monitor{Observer};

private:
  int FSettles = 0;
};
