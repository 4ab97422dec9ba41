// Writes the task file of an FTP backup for bench/run.sh ftptree, so that the
// program itself runs it (tarnwick /force TASK):
//   tn_bench_ftptask TASK SRC HOST PORT DIR
// SRC goes into DIR on the server as one folder (no drive or path levels),
// plain files, the account in FTP_USER and FTP_PASSWORD (default: the test
// server's), the password stored with the suite's built-in key.
#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 6) {
    std::fprintf(stderr, "usage: tn_bench_ftptask TASK SRC HOST PORT DIR\n");
    return 2;
  }
  TBackupTask task;
  task.BuFtp = true;
  task.DestMode = DestModes::OneDirectory;
  task.FtpPar.Host = args[3];
  task.FtpPar.Port = quint16(args[4].toUInt());
  task.FtpPar.Directory = args[5];
  task.FtpPar.Username = qEnvironmentVariable("FTP_USER", QStringLiteral("ftpuser"));
  task.FtpPar.Password = qEnvironmentVariable("FTP_PASSWORD", QStringLiteral("S3cret pass"));
  TExtensionList entry;
  entry.SPath = entry.VPath = args[2];
  entry.Selected = true;
  task.Entries.Add(entry);
  const TTaskFileResult r = WriteTaskFile(args[1], task, {}, DefaultTaskFileEnv());
  if (!r.Ok) {
    std::fprintf(stderr, "%s\n", qPrintable(r.Error));
    return 1;
  }
  return 0;
}
