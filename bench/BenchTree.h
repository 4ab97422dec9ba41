#pragma once
// The tree of many small files that the benchmarks of walks and runs use:
// files of a few bytes, 100 per folder in two levels of folders.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

inline void MakeSmallFileTree(const QString& root, int files)
{
  const int perDir = 100;
  for (int i = 0; i < files; ++i) {
    const QString dir = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / (perDir * 30)).arg((i / perDir) % 30);
    if (i % perDir == 0)
      QDir().mkpath(dir);
    QFile f(QStringLiteral("%1/file%2.txt").arg(dir).arg(i));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::number(i).repeated(1 + i % 7));
  }
}

// work/src, made of files small files when it is not there yet (a tree kept
// from an earlier run is reused).
inline QString SmallFileTreeIn(const QString& work, int files)
{
  const QString src = work + QStringLiteral("/src");
  if (!QDir(src).exists()) {
    std::printf("building %d files ...\n", files);
    MakeSmallFileTree(src, files);
  }
  return src;
}
