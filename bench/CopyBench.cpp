// One large file copied by the copy worker, by cp and by rsync --inplace,
// on the same machine in one run:
//
//   tn_bench_copy SOURCE DESTDIR
//
// Each side runs twice into a fresh destination, with every dirty page
// written out before each run; the faster run counts (the source is in the
// page cache for all of them). The worker's copy is
// checked against the source afterwards: the same bytes (cmp), the same
// write time and mode (stat). The worker flushes the copy to the device
// before it renames it into place, which cp and rsync do not: "cp + sync"
// shows cp with that flush. Prints MB/s and the ratio theirs / ours
// (above 1: the worker is faster).

#include "transfer/CopyThreads.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int kBufSize = 1 << 20;

// The best of two runs. Before each run the destination is removed and
// every dirty page written out, so no run pays for the one before it.
double Seconds(const QString& dest, const std::function<bool()>& run, bool& ok)
{
  double best = 1e30;
  for (int i = 0; i < 2; ++i) {
    QFile::remove(dest);
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    ok = run() && ok;
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

QString Run(const QString& program, const QStringList& args, bool* ok)
{
  QProcess p;
  p.start(program, args);
  *ok = p.waitForStarted() && p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit &&
        p.exitCode() == 0;
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool Tool(const QString& program, const QStringList& args)
{
  bool ok = false;
  Run(program, args, &ok);
  return ok;
}

bool WorkerCopy(const QString& source, const QString& dest)
{
  qint64 progressCalls = 0;
  TCopyThread w(source, dest, kBufSize);
  w.SetOnProgress([&](TFileAction, qint64, bool) { ++progressCalls; });
  w.Start();
  const int result = w.WaitForResult();
  if (result != 0)
    std::fprintf(stderr, "worker: result 0x%x: %s\n", unsigned(result), qPrintable(w.SysErrorMsg()));
  return result == 0 && progressCalls > 0;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: tn_bench_copy SOURCE DESTDIR\n");
    return 2;
  }
  const QString source = args[0];
  const QString ours = args[1] + "/worker.copy";
  const QString theirs = args[1] + "/tool.copy";
  bool ok = true;
  const double tWorker = Seconds(ours, [&] { return WorkerCopy(source, ours); }, ok);
  const double tCp = Seconds(theirs, [&] { return Tool("cp", {source, theirs}); }, ok);
  const double tCpSync = Seconds(theirs, [&] { return Tool("cp", {source, theirs}) && Tool("sync", {theirs}); }, ok);
  const double tRsync = Seconds(theirs, [&] { return Tool("rsync", {"--inplace", source, theirs}); }, ok);
  if (!ok) {
    std::fprintf(stderr, "a copy failed\n");
    return 1;
  }

  const bool same = Tool("cmp", {source, ours});
  bool statOk = false;
  const QString statSource = Run("stat", {"-c", "%.9Y %a %s", source}, &statOk);
  const QString statCopy = Run("stat", {"-c", "%.9Y %a %s", ours}, &statOk);
  QFile::remove(ours);
  QFile::remove(theirs);

  const double mb = double(QFileInfo(source).size()) / 1e6;
  std::printf("Copy of %.1f MB (block %d KiB)\n", mb, kBufSize / 1024);
  const auto line = [&](const char* name, double t) {
    std::printf("  %-16s %8.3f s  %8.1f MB/s  ratio %s/ours: %.2f\n", name, t, mb / t, name, t / tWorker);
  };
  std::printf("  %-16s %8.3f s  %8.1f MB/s\n", "worker", tWorker, mb / tWorker);
  line("cp", tCp);
  line("cp + sync", tCpSync);
  line("rsync --inplace", tRsync);
  std::printf("  worker copy: %s; stat source \"%s\", copy \"%s\" (%s)\n", same ? "cmp identical" : "cmp DIFFERS",
              qPrintable(statSource), qPrintable(statCopy), statSource == statCopy ? "same" : "DIFFERENT");
  return same && statSource == statCopy ? 0 : 1;
}
