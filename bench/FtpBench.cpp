// Uploads to an FTP server with the suite's client, for bench/run.sh ftp:
//   tn_bench_ftp HOST PORT USER PASSWORD PATH...
// Every PATH (a file, or a folder whose files are taken in name order) goes
// to the login directory over one connection. Exit code 0 when all arrived.

#include "services/ftp/FtpUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 6) {
    std::fprintf(stderr, "usage: tn_bench_ftp HOST PORT USER PASSWORD PATH...\n");
    return 2;
  }
  TExtFtp ftp;
  ftp.Host = args[1];
  ftp.Port = quint16(args[2].toUInt());
  ftp.Username = args[3];
  ftp.Password = args[4];
  if (!ftp.DoConnect(1, true)) {
    std::fprintf(stderr, "%s\n", qPrintable(ftp.IndyError()));
    return 1;
  }
  for (const QString& path : args.mid(5)) {
    QStringList files;
    if (QFileInfo(path).isDir()) {
      for (const QString& name : QDir(path).entryList(QDir::Files, QDir::Name))
        files += path + u'/' + name;
    } else {
      files += path;
    }
    for (const QString& file : files) {
      if (ftp.CopyFile(file, QFileInfo(file).fileName()) != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(ftp.IndyError()));
        return 1;
      }
    }
  }
  ftp.Disconnect();
  return 0;
}
