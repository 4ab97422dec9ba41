// The directory walk of a run over an up-to-date destination: every file
// selected and compared, nothing copied. Timed in the same run as
// `rsync -a --dry-run` of the same tree and `find -printf '%s %T@'`.
//
//   tn_bench_walk [FILES] [WORKDIR]
//
// Builds FILES small files (default 100,000, 100 per folder in two levels)
// in WORKDIR (default: a new temporary folder), copies them with `cp -a`
// (times kept: the destination is up to date), then takes the best of three
// warm runs of each. Goals: the walk at most 0.8 x rsync's time and at least
// 100,000 entries per second.

#include "backup/BackupTask.h"
#include "backup/DirWalk.h"
#include "backup/FileOps.h"
#include "backup/LocalDestination.h"
#include "backup/PendingCopy.h"
#include "backup/RunEnums.h"
#include "backup/RunObserver.h"
#include "bench/BenchTiming.h"
#include "bench/BenchTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <sys/resource.h>
#include <cstdio>
#include <functional>

namespace {

void RunQuiet(const QString& program, const QStringList& args)
{
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  p.waitForFinished(-1);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    std::fprintf(stderr, "%s failed (%d)\n", qPrintable(program), p.exitCode());
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir tmp;
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
  const QString src = SmallFileTreeIn(work, files);
  const QString dst = work + QStringLiteral("/dst");
  QDir(dst).removeRecursively();
  RunQuiet(QStringLiteral("cp"), {QStringLiteral("-a"), src, dst});

  TBackupTask task;
  task.DestMode = DestModes::OneDirectory;
  task.CompareMode = 0;
  TExtensionList entry;
  entry.SPath = entry.VPath = src;
  TRunControl control;
  TPlainFileCopier copier;
  TWalkSetup setup;
  setup.Task = &task;
  setup.BaseDir = dst;
  setup.Control = &control;
  setup.Copier = &copier;
  TLocalDestination local;
  setup.Destination = &local;
  TWalkCounters last;
  rusage r0{}, r1{};
  getrusage(RUSAGE_SELF, &r0);
  const double walk = BestOfThreeSeconds([&] {
    TFileOpsSettings s;
    s.BaseDir = dst;
    s.Control = &control;
    TFileOps ops(TRunSink{}, s);
    TWalkCounters c;
    TBuStatus status = TBuStatus::bsOK;
    TDirWalk w(setup, ops, c, status);
    w.BackupEntry(entry, src, dst, TFileTimestamps(), faDirectory);
    last = c;
  });
  getrusage(RUSAGE_SELF, &r1);
  const auto secs = [](const timeval& a, const timeval& b) { return (b.tv_sec - a.tv_sec) + (b.tv_usec - a.tv_usec) / 1e6; };
  std::printf("walk cpu (3 runs): user %.3f s, system %.3f s\n", secs(r0.ru_utime, r1.ru_utime),
              secs(r0.ru_stime, r1.ru_stime));
  if (last.CopiedCount != 0 || last.FileCount != files)
    std::fprintf(stderr, "walk examined %d files, copied %d\n", last.FileCount, last.CopiedCount);
  const double rsync = BestOfThreeSeconds([&] {
    RunQuiet(QStringLiteral("rsync"), {QStringLiteral("-a"), QStringLiteral("--dry-run"), src + u'/', dst + u'/'});
  });
  const double find = BestOfThreeSeconds([&] {
    RunQuiet(QStringLiteral("find"), {src, QStringLiteral("-printf"), QStringLiteral("%s %T@\n")});
  });
  std::printf("%d files: walk %.3f s (%.0f entries/s), rsync -a --dry-run %.3f s, find -printf %.3f s\n", files, walk,
              files / walk, rsync, find);
  std::printf("walk / rsync = %.2f (goal <= 0.80), walk / find = %.2f\n", walk / rsync, walk / find);
  return 0;
}
