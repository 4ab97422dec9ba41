// The editor's count of a source entry (what a run would select, by type)
// over a tree of small files, timed in the same run as `find -printf '%s'`
// of the same tree, which lists as much but decides nothing.
//
//   tn_bench_scan [FILES] [WORKDIR]
//
// Builds FILES small files (default 100,000, 100 per folder in two levels)
// in WORKDIR (default: a new temporary folder), then takes the best of three
// warm runs of each. Goal: the count within 1.5 x find's time.

#include "backup/SelectionScan.h"
#include "backup/SourceEntries.h"
#include "bench/BenchTiming.h"
#include "bench/BenchTree.h"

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
  TExtensionList entry;
  entry.SPath = entry.VPath = src;
  entry.Exclude.SetNames({QStringLiteral("LOG"), QStringLiteral("TMP")});
  TScanSetup setup;
  setup.Selection.Heute = TodayFromClock();
  int counted = 0;
  const double scan = BestOfThreeSeconds([&] {
    TExtensionList e = entry;
    TSelectionScan(setup).ScanDirEntry(e);
    counted = e.TCount;
  });
  if (counted != files)
    std::fprintf(stderr, "the count found %d files\n", counted);
  const double find = BestOfThreeSeconds([&] {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("find"), {src, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                     QStringLiteral("%s\n")});
    p.waitForFinished(-1);
  });
  std::printf("%d files: count %.3f s (%.0f files/s), find -printf %.3f s\n", files, scan, files / scan, find);
  std::printf("count / find = %.2f (goal <= 1.50)\n", scan / find);
  return 0;
}
