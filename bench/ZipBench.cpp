// The zip writer on one tree, for bench/run.sh, which times it beside
// `zip -r -6` and `7z a -tzip -mx=5`:
//
//   tn_bench_zip TREE OUT.zip
//
// Adds every folder and file below TREE, deflated (the default level, as
// zip's -6; small files deflated ahead on several threads, large ones in
// parallel blocks), writes the central directory and prints the seconds it
// took and the archive's size.

#include "transfer/ZipPrepack.h"
#include "transfer/ZipWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: tn_bench_zip TREE OUT.zip\n");
    return 2;
  }
  const QString tree = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString out = QString::fromLocal8Bit(argv[2]);
  QStringList dirs, files;
  QDirIterator it(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    (it.fileInfo().isDir() ? dirs : files) << it.filePath();
  }
  dirs.sort();
  files.sort();
  const auto t0 = std::chrono::steady_clock::now();
  try {
    TZipPrepacker ahead(TZCompressionLevel::zcDefault);
    for (const QString& f : files)
      ahead.Announce(f, QFileInfo(f).size());
    TZipWrite zip(out, tree, {}, 0, 0);
    zip.SetIsTemp(true);  // no speed limit: the workers report less
    zip.SetPrepacker(&ahead);
    for (const QString& d : dirs)
      zip.AddDir(d);
    for (const QString& f : files)
      zip.AddFile(f, true);
    zip.WriteDirectory();
  } catch (const EZipError& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(e.Message()), qPrintable(e.SysErrorMsg()));
    return 1;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  std::printf("%.3f s, %lld bytes, %lld files\n", d.count(), QFileInfo(out).size(), qint64(files.size()));
  return 0;
}
