// The selection preview of one source entry over many small files: the
// list of every file a run would back up, with date and size text. Timed
// in the same run as `find -printf '%P|%TY-%Tm-%Td %TT|%s'`, which lists
// the same lines without any selection.
//
//   tn_bench_preview [FILES] [WORKDIR]
//
// Builds FILES small files (default 100,000, 100 per folder in two levels)
// in WORKDIR (default: a new temporary folder) and takes the best of three
// warm runs of each. Goal: the preview within 3 x find's time, so a list of
// 100,000 files is there in well under a second.

#include "backup/BackupTask.h"
#include "bench/BenchTiming.h"
#include "bench/BenchTree.h"
#include "editor/FilePreviewList.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir tmp;
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
  const QString src = SmallFileTreeIn(work, files);
  TBackupTask task;
  TExtensionList entry;
  entry.SPath = entry.VPath = src;
  TPreviewRequest request;
  request.ArchiveCheck = true;
  request.Context = PreviewContext(task);
  int listed = 0;
  const double preview = BestOfThreeSeconds([&] {
    TPreviewList list;
    BuildPreviewList(task, entry, request, list);
    listed = list.Count;
  });
  if (listed != files)
    std::fprintf(stderr, "preview listed %d of %d files\n", listed, files);
  const double find = BestOfThreeSeconds([&] {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("find"), {src, QStringLiteral("-printf"), QStringLiteral("%P|%TY-%Tm-%Td %TT|%s\n")});
    p.waitForFinished(-1);
  });
  std::printf("%d files: preview %.3f s (%.0f files/s), find -printf %.3f s\n", files, preview, files / preview, find);
  std::printf("preview / find = %.2f (goal <= 3.00)\n", preview / find);
  return 0;
}
