#pragma once
// The tree of many small files that the benchmarks of walks and runs use:
// files of a few bytes, 100 per folder in two levels of folders.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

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
