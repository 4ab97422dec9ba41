// A headless verification of a backup folder (separate plain files, as a
// backup run writes them) against its source, as a verify task runs it:
// tn_bench_verify BACKUP SOURCE. Exit code: the run's (0: every file
// verified), and the counts on standard error.
#include "backup/HeadlessObserver.h"
#include "backup/RunLog.h"
#include "foundation/ProgramState.h"
#include "restore/RestoreRun.h"
#include "restore/VerifyRun.h"
#include "restore/VerifyTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BACKUP SOURCE\n", argv[0]);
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
  TVerifyTask task(TnSettings);
  task.Source = QString::fromLocal8Bit(argv[1]);
  task.Origin = false;
  task.Dest = QString::fromLocal8Bit(argv[2]);
  THeadlessObserver observer(nullptr);
  TRunControl control;
  TVerifyRun run(task, log, observer, control, TnSettings);
  TErrorSide errorSide = TErrorSide::None;
  run.RunVerify(false, true, 0, errorSide);
  log.CloseLogFile(false, run.ExitCode());
  std::fprintf(stderr, "verified %d of %d examined\n", run.Counts().Verified, run.Counts().Examined);
  return errorSide != TErrorSide::None ? 3 : run.ExitCode();
}
