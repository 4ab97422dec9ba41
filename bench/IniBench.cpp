// Loading and reading ini files of growing size, to show that both grow
// linearly with the number of keys:
//
//   tn_bench_ini [DIR [KEYS...]]
//
// For 10,000, 100,000 and 1,000,000 keys (or the given counts), two files in the suite's form
// (UTF-16 LE): one section per key (a task file with very many folder
// sections) and all keys in one section (a long history). Each is loaded,
// then every key is read back by name in another case than stored. Prints
// the seconds and the microseconds per key; equal microseconds per key at
// every size mean linear growth.

#include "foundation/IniFileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double Seconds(const std::function<void()>& run)
{
  const auto t0 = std::chrono::steady_clock::now();
  run();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return d.count();
}

QString SectionName(int i, bool oneSection)
{
  return oneSection ? QStringLiteral("History") : QStringLiteral("Dir%1").arg(i, 6, 10, QChar(u'0'));
}

void WriteFile(const QString& path, int keys, bool oneSection)
{
  TMemIniFile ini(path);
  for (int i = 0; i < keys; ++i)
    ini.WriteString(SectionName(i, oneSection), QStringLiteral("Source%1").arg(i),
                    QStringLiteral("/home/user/data/folder-%1").arg(i));
  ini.UpdateFile();
}

void Measure(const QString& dir, int keys, bool oneSection)
{
  const QString path = dir + QStringLiteral("/bench-%1-%2.ini").arg(keys).arg(oneSection ? "one" : "many");
  WriteFile(path, keys, oneSection);
  std::unique_ptr<TMemIniFile> ini;
  const double load = Seconds([&] { ini = std::make_unique<TMemIniFile>(path); });
  int found = 0;
  const double read = Seconds([&] {
    for (int i = 0; i < keys; ++i)
      found += !ini->ReadString(SectionName(i, oneSection).toLower(), QStringLiteral("SOURCE%1").arg(i), {}).isEmpty();
  });
  std::printf("%9d keys %-22s %10lld bytes  load %7.3f s (%5.2f us/key)  read %7.3f s (%5.2f us/key)%s\n", keys,
              oneSection ? "in one section" : "one section per key", static_cast<long long>(QFile(path).size()),
              load, load * 1e6 / keys, read, read * 1e6 / keys, found == keys ? "" : "  MISSING KEYS");
  QFile::remove(path);
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/tn-ini-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/tn-ini-XXXXXX"));
  if (!tmp.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  QVector<int> counts;
  for (int i = 2; i < argc; ++i)
    counts << std::atoi(argv[i]);
  if (counts.isEmpty())
    counts = {10000, 100000, 1000000};
  for (const bool oneSection : {false, true})
    for (const int keys : counts)
      Measure(tmp.path(), keys, oneSection);
  return 0;
}
