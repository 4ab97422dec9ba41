// A headless restore of a backup folder (separate plain files, as a backup
// run writes them) into a new folder, as a restore task would run it:
// tn_bench_restore BACKUP DST. Exit code: the run's (0 without errors).
#include "backup/HeadlessObserver.h"
#include "backup/RunLog.h"
#include "foundation/ProgramState.h"
#include "platform/ProcessLimits.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
  // As the programs do at their start: batches keep many files open.
  RaiseOpenFileLimit();
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BACKUP DST\n", argv[0]);
    return 2;
  }
  QTemporaryDir work;
  TRunLogSettings settings;
  settings.LogDir = work.filePath("log/");
  settings.DefaultLogFile = work.filePath("log/Tarnwick.log");
  settings.TempDir = work.path() + '/';
  settings.ProgramName = "Tarnwick";
  QDir().mkpath(settings.LogDir);
  TRunLog log(settings);
  log.OpenLogFile(1, QString(), false);
  TRestoreTask task(TnSettings);
  task.Source = QString::fromLocal8Bit(argv[1]);
  task.Dest = QString::fromLocal8Bit(argv[2]);
  task.Overwrite = OverwriteModes::All;
  task.CopyPerms = true;
  task.Xattrs = true;
  THeadlessObserver observer(nullptr);
  TRunControl control;
  TRestoreRun run(task, log, observer, control, TnSettings);
  TErrorSide errorSide = TErrorSide::None;
  run.RunRestore(false, true, 0, errorSide);
  log.CloseLogFile(false, run.ExitCode());
  return errorSide != TErrorSide::None ? 3 : run.ExitCode();
}
