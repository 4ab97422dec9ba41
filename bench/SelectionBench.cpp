// The file selection of one source entry over 1,000,000 file records, as a
// run's directory walk asks it for every file:
//
//   tn_bench_selection [COUNT]
//
// Three entries: wildcard masks with a type list, attributes and a time
// slot; a regular expression (PCRE2) with the same; everything at its
// default. Each is timed compiled once (TFileSelection, what a run uses)
// and through the free tests on the entry (what the editor's preview uses).
// Prints files per second and the ratio compiled / free. Goal: well above
// 5 million files per second compiled, so that selection never shows in the
// time of a run.

#include "backup/FileSelection.h"
#include "backup/TaskEnums.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

std::vector<TFileInfo> MakeRecords(int count)
{
  const char* stems[] = {"report", "IMG_", "notes", "Makefile", "data", "archive", ".config", "Übersicht",
                         "invoice-2024-", "README", "main", "photo"};
  const char* exts[] = {".txt", ".JPG", ".md", "", ".csv", ".tar.gz", ".bak", ".odt", ".pdf", "", ".cpp", ".jpeg",
                        ".tmp", ".h", ".docx", ".mp4"};
  std::vector<TFileInfo> records;
  records.reserve(count);
  for (int i = 0; i < count; ++i) {
    TFileInfo info;
    info.Name = QString::fromUtf8(stems[i % 12]) + QString::number(i % 997) + QString::fromUtf8(exts[(i / 12) % 16]);
    info.DateTime = 45000 + (i % 1500) + (i % 86400) / 86400.0;
    info.CreationTime = info.DateTime - (i % 30);
    info.Size = qint64(i % 100000) * 517;
    info.Attr = quint32(i % 11 == 0 ? 0x02 : 0) | quint32(i % 3 == 0 ? 0x20 : 0) | quint32(i % 17 == 0 ? 0x01 : 0);
    records.push_back(info);
  }
  return records;
}

void AddTypes(TExtTypeList& list, std::initializer_list<const char*> types)
{
  for (const char* t : types)
    list.Add(QString::fromUtf8(t));
}

TExtensionList MaskEntry()
{
  TExtensionList entry;
  entry.InclMode = TIncludeMode::buExclude;
  AddTypes(entry.Exclude, {"TMP", "BAK", "MP4", "ISO", "~TMP", "PART", "CRDOWNLOAD", "LOCK"});
  entry.FFilter.SetFilter(QStringLiteral("~*|*.swp|Thumbs.db|*.o"));
  entry.FFilter.SetMode(TFilterMode::fmExclude);
  entry.Attributes = AttributesFromInt(16 * 2);  // hidden files left out
  entry.SizeLimits = TSizeLimits{TSizeMode::szSmaller, 0, DefaultMaxSourceSize};
  entry.TmPeriod.Mode = TTimeMode::tmUpdate;
  entry.TmPeriod.TmRef = TTimeRef::trBoth;
  return entry;
}

TExtensionList ExpressionEntry()
{
  TExtensionList entry = MaskEntry();
  entry.FFilter.SetRegular(true);
  entry.FFilter.SetFilter(QStringLiteral("^(~|\\.#)|\\.(swp|o)$|^thumbs\\.db$"));
  entry.FFilter.SetMode(TFilterMode::fmExclude);
  return entry;
}

double Seconds(const std::function<int()>& run, int& selected)
{
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    selected = run();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

void Measure(const char* label, const TExtensionList& entry, const std::vector<TFileInfo>& records)
{
  TSelectionContext context;
  context.Heute = 46086;
  context.LastBackupTime = 45700;
  const TFileSelection selection(entry, context);
  int compiledCount = 0, freeCount = 0;
  const double compiled = Seconds(
      [&] {
        int n = 0;
        for (const TFileInfo& info : records)
          n += selection.Selects(info) ? 1 : 0;
        return n;
      },
      compiledCount);
  const double plain = Seconds(
      [&] {
        int n = 0;
        QString typeName;
        for (const TFileInfo& info : records)
          n += MatchFileType(info.Name, entry, typeName) && MatchSearchRec(context, info, entry) ? 1 : 0;
        return n;
      },
      freeCount);
  const double n = double(records.size());
  std::printf("%-12s compiled %8.2f M files/s   free tests %8.2f M files/s   ratio %.2f   (%d of %zu selected%s)\n",
              label, n / compiled / 1e6, n / plain / 1e6, plain / compiled, compiledCount, records.size(),
              compiledCount == freeCount ? "" : ", MISMATCH");
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::vector<TFileInfo> records = MakeRecords(count);
  std::printf("== selection of one entry over %d file records (best of 3)\n", count);
  Measure("masks", MaskEntry(), records);
  Measure("expression", ExpressionEntry(), records);
  Measure("defaults", TExtensionList(), records);
  return 0;
}
