// Opening a large log in the text viewer: the time until the first page
// shows, the longest pause of the event loop while the rest loads, and the
// time until the whole file is in.
//
//   tn_bench_viewer [MB]       (default 500; the log goes to TMPDIR)

#include "ui/ShowMemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 500;
  QTemporaryDir dir;
  const QString name = dir.filePath("big.log");
  {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    QByteArray chunk;
    for (int i = 0; chunk.size() < 1024 * 1024; ++i)
      chunk += "  ->  Copying /home/anna/Documents/file-" + QByteArray::number(i) + ".odt (12,345 bytes)\n";
    for (qint64 i = 0; i < megabytes; ++i)
      f.write(chunk);
  }
  TShowTextDialog viewer;
  TShowTextDialog::TShowArgs args;
  args.Title = "Log";
  args.FileName = name;
  args.Line = 1;
  QElapsedTimer clock;
  clock.start();
  viewer.Execute(args, TPrinterSettings());
  viewer.grab();  // the first page drawn
  const qint64 firstPage = clock.elapsed();

  qint64 last = clock.elapsed(), longestPause = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestPause = qMax(longestPause, now - last);
    last = now;
    if (!viewer.Loading())
      app.quit();
  });
  tick.start();
  app.exec();
  std::printf("%lld MB: first page %lld ms, longest pause while loading %lld ms, whole file %lld ms, %d lines\n",
              static_cast<long long>(megabytes), static_cast<long long>(firstPage),
              static_cast<long long>(longestPause), static_cast<long long>(clock.elapsed()),
              viewer.Memo()->document()->blockCount());
  return 0;
}
