// The copy engine as a backup run drives it, for bench/run.sh, which times
// it beside cp -a and rsync -a:
//
//   tn_bench_copy tree SOURCE DEST     every folder and file below SOURCE,
//                                      with times, mode and attributes,
//                                      through the worker pool and one
//                                      durable batch (flushed before the
//                                      renames, folders flushed once)
//   tn_bench_copy file SOURCE DEST     one file by one copy worker
//
// Prints the seconds the copy took. Exit status 1 when a copy failed.

#include "foundation/DurableBatch.h"
#include "platform/FileSys.h"
#include "transfer/CopyThreads.h"
#include "transfer/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

constexpr int kBufSize = 1 << 20;
// Files in flight, and files per batch commit.
constexpr int kInFlight = 64;
const int kBatchFiles = TDurableBatch::MaxOpenFiles();

std::unique_ptr<TCopyThread> Worker(const QString& source, const QString& dest, TDurableBatch* batch)
{
  auto w = std::make_unique<TCopyThread>(source, dest, kBufSize);
  w->SetOverwrite(true);
  w->SetCopyAttr(true);
  w->SetCopyTimeStamp(true);
  w->SetDurableBatch(batch);
  w->SetProgressInterval(100);
  w->SetOnProgress([](TFileAction, qint64, bool) {});
  return w;
}

int Report(int result, const TCopyThread& w)
{
  if (result != 0)
    std::fprintf(stderr, "copy failed: 0x%x %s\n", unsigned(result), qPrintable(w.SysErrorMsg()));
  return result != 0;
}

int CopyTree(const QString& sourceArg, const QString& destArg)
{
  const QString dest = QDir(destArg).absolutePath();
  const QString source = QDir(sourceArg).absolutePath();
  QStringList files;
  QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  const QDir base(source);
  MakeDirs(dest);
  while (it.hasNext()) {
    it.next();
    const QString rel = base.relativeFilePath(it.filePath());
    if (it.fileInfo().isDir())
      MakeDirs(dest + '/' + rel);
    else
      files << rel;
  }
  TWorkerPool pool;
  TDurableBatch batch;
  std::deque<std::unique_ptr<TCopyThread>> running;
  int failed = 0;
  const auto finishOldest = [&] {
    failed += Report(running.front()->WaitForResult(), *running.front());
    running.pop_front();
  };
  for (const QString& rel : files) {
    if (running.size() >= size_t(kInFlight))
      finishOldest();
    running.push_back(Worker(source + '/' + rel, dest + '/' + rel, &batch));
    running.back()->StartOn(pool);
    if (batch.Pending() >= kBatchFiles)
      batch.StartCommit();
  }
  while (!running.empty())
    finishOldest();
  failed += int(batch.Finish().size());
  return failed;
}

int CopyFile(const QString& source, const QString& dest)
{
  auto w = Worker(source, dest, nullptr);
  w->Start();
  return Report(w->WaitForResult(), *w);
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 3 || (args[0] != "tree" && args[0] != "file")) {
    std::fprintf(stderr, "usage: tn_bench_copy tree|file SOURCE DEST\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const int failed = args[0] == "tree" ? CopyTree(args[1], args[2]) : CopyFile(args[1], args[2]);
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  std::printf("%.4f\n", d.count());
  return failed ? 1 : 0;
}
