// Start of the watchdog's watch of a large tree: the time until every folder
// is watched and the peak memory, beside `inotifywait -r` of the same tree
// (the time until it says its watches are established).
//
//   tn_bench_watch [FOLDERS] [WORKDIR]
//
// Builds FOLDERS empty folders (default 100,000, 100 per parent) in WORKDIR
// (default: a new temporary folder), then starts and stops the watch three
// times. Goals: a start within a few seconds, at most 1.5 x inotifywait's
// time, and memory that grows with the folders by well under 1 KB each.
// Needs fs.inotify.max_user_watches above FOLDERS.

#include "programs/sentrel/DirectoryWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

long PeakKb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void MakeFolders(const QString& root, int folders)
{
  for (int i = 0; i < folders; ++i)
    QDir().mkpath(QStringLiteral("%1/p%2/f%3").arg(root).arg(i / 100).arg(i % 100));
}

double OurStartSeconds(const QString& root)
{
  TDirectoryWatch watch(1);
  watch.SetDirectory(root);
  QElapsedTimer timer;
  timer.start();
  watch.Start();
  while (!watch.Ready())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double seconds = timer.nsecsElapsed() / 1e9;
  watch.Stop();
  return seconds;
}

// -1 when inotifywait is missing or fails.
double PeerStartSeconds(const QString& root)
{
  QProcess p;
  QElapsedTimer timer;
  timer.start();
  p.start(QStringLiteral("inotifywait"), {QStringLiteral("-r"), QStringLiteral("-m"),
                                          QStringLiteral("-e"), QStringLiteral("close_write"), root});
  if (!p.waitForStarted())
    return -1;
  QByteArray err;
  while (!err.contains("established") && p.state() == QProcess::Running && timer.elapsed() < 600000) {
    p.waitForReadyRead(100);
    err += p.readAllStandardError();
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  p.kill();
  p.waitForFinished();
  return err.contains("established") ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const int folders = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir tmp;
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
  const QString root = work + QStringLiteral("/watched");
  if (!QDir(root).exists())
    MakeFolders(root, folders);
  const long before = PeakKb();
  double ours = 1e9, peer = 1e9;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, OurStartSeconds(root));
    const double p = PeerStartSeconds(root);
    if (p >= 0)
      peer = std::min(peer, p);
  }
  const long after = PeakKb();
  std::printf("watch of %d folders: start %.2f s, peak memory %ld KB (+%ld KB, %.0f bytes a folder)\n", folders,
              ours, after, after - before, (after - before) * 1024.0 / folders);
  if (peer < 1e9)
    std::printf("inotifywait -r: %.2f s; ratio ours/inotifywait %.2f\n", peer, ours / peer);
  else
    std::printf("inotifywait -r: not available\n");
  return 0;
}
