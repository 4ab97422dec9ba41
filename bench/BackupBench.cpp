// A headless backup run of one folder into another, as a user's task would
// make it: tn_bench_backup SRC DST [gz|zip|zipverify]. Plain form unless
// "gz" is given; "zip" puts every file into one deflated archive
// DST/tree.zip (layout 4), "zipverify" verifies it too. A DST of the form
// ftp://HOST:PORT/DIR backs up to that FTP server, with the account in
// FTP_USER and FTP_PASSWORD (default: the test server's). Exit code 0 when
// the run ended without errors.
#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "platform/ProcessLimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
  // As the programs do at their start: batches keep many files open.
  RaiseOpenFileLimit();
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SRC DST [gz|zip|zipverify]\n", argv[0]);
    return 2;
  }
  QTemporaryDir work;
  TRunLogSettings settings;
  settings.LogDir = work.filePath("log/");
  settings.DefaultLogFile = work.filePath("log/Tarnwick.log");
  settings.TempDir = work.path() + '/';
  settings.ProgramName = "Tarnwick";
  QDir().mkpath(settings.LogDir);
  TRunEnvironment env;
  env.LockDir = work.path() + '/';
  env.TaskFolder = work.path() + '/';
  env.ComputerName = "bench";
  TBackupTask task;
  // Relative paths are the caller's, not the temporary task folder's.
  const QString dst = QString::fromLocal8Bit(argv[2]);
  const QUrl url(dst);
  task.Destination = url.scheme() == QLatin1String("ftp") ? dst : QFileInfo(dst).absoluteFilePath();
  if (url.scheme() == QLatin1String("ftp")) {
    task.BuFtp = true;
    task.FtpPar.Host = url.host();
    task.FtpPar.Port = url.port(21);
    task.FtpPar.Directory = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    task.FtpPar.Username = qEnvironmentVariable("FTP_USER", QStringLiteral("ftpuser"));
    task.FtpPar.Password = qEnvironmentVariable("FTP_PASSWORD", QStringLiteral("S3cret pass"));
  }
  task.DestMode = DestModes::OneDirectory;
  task.Xattrs = true;
  task.CopyPerms = true;
  const QByteArray form = argc > 3 ? QByteArray(argv[3]) : QByteArray();
  task.Compress = form == "gz" || form.startsWith("zip");
  if (form.startsWith("zip")) {
    task.DestMode = DestModes::OneZip;
    task.ZipName = "tree";
    task.Verify = form == "zipverify";
  }
  TExtensionList entry;
  entry.SPath = entry.VPath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  task.Entries.Add(entry);
  TBackupRunOptions options;
  options.Interaction = TInteraction::iaQuiet;
  THeadlessObserver observer(nullptr);
  TRunLog log(settings);
  log.OpenLogFile(1, work.filePath("log/run.log"), false);
  TBackupRun run(task, log, observer, options, env);
  const TBuResult result = run.RunBackupTask(0, work.filePath("bench.buj"), options.Interaction);
  log.CloseLogFile(false, run.ExitCode());
  std::printf("%d files copied, %d errors\n", run.Counters().FilesCopied, run.Counters().Errors);
  return result == TBuResult::brOK && run.Counters().Errors == 0 ? 0 : 1;
}
