#include "backup/DirFilters.h"

#include "backup/BackupTask.h"
#include "backup/SourceEntries.h"
#include "foundation/Exceptions.h"
#include "foundation/PathUtils.h"
#include "foundation/TextFilter.h"
#include "platform/DirScan.h"
#include "platform/NativeNames.h"

#include <deque>
#include <utility>
#include <vector>

namespace {

// The filter of one mask; false when it is empty or invalid.
bool MakeDirFilter(const QString& mask, TTextFilter& filter)
{
  QString text = mask;
  bool regular = false;
  if (text.startsWith(QStringLiteral("##"))) {
    text = text.mid(1);
  } else if (text.startsWith(u'#')) {
    text = text.mid(1);
    regular = true;
  }
  if (text.isEmpty())
    return false;
  filter.SetMode(TFilterMode::fmInclude);
  filter.SetRegular(regular);
  try {
    filter.SetFilter(text);
  } catch (const EFilterError&) {
    return false;
  }
  return true;
}

struct TDirMaskFilter {
  TTextFilter Filter{false, true};
  bool FullPath = false;  // tested against the full path, not the name
};
using TMaskSet = std::vector<const TDirMaskFilter*>;

// Whether the listed entry is a folder itself (a link is not); the type of
// the listing decides where it can, a stat only where it cannot.
bool IsPlainDir(const TDirScan& scan)
{
  if (scan.Type() != TEntryType::Unknown)
    return scan.Type() == TEntryType::Dir;
  TStatInfo st;
  return scan.Stat(&st) == 0 && st.IsDir();
}

// One walk for all masks: a folder is tagged when any mask matches it, and
// a mask that matched is not tried below that folder. The result is the
// same as one walk per mask.
void ApplyDirFilterTree(const QString& dir, const TMaskSet& masks, bool add, TSubDirList& list)
{
  TDirScan scan;
  if (scan.Open(dir) != 0)
    return;
  std::vector<std::pair<QString, TMaskSet>> descend;
  while (scan.Next()) {
    if (!IsPlainDir(scan))
      continue;  // links are neither tagged nor entered
    const QString name = PathFromNative(scan.Name());
    const QString path = dir + name + u'/';
    TMaskSet rest;
    for (const TDirMaskFilter* mask : masks)
      if (!mask->Filter.MatchesFilter(mask->FullPath ? path : name))
        rest.push_back(mask);
    if (rest.size() < masks.size()) {
      const int index = list.IndexOf(path);
      if (add) {
        if (index < 0)
          list.Add(path, true);
        else
          list.SetFromMask(index, true);
      } else if (index >= 0) {
        list.Delete(index);
      }
    }
    if (!rest.empty())
      descend.emplace_back(path, std::move(rest));
  }
  scan.Close();
  for (const auto& [sub, rest] : descend)
    ApplyDirFilterTree(sub, rest, add, list);
}

// The masks that make a filter; empty and invalid ones are skipped.
std::deque<TDirMaskFilter> MakeDirFilters(const QStringList& masks)
{
  std::deque<TDirMaskFilter> filters;
  for (const QString& mask : masks) {
    TDirMaskFilter f;
    if (!MakeDirFilter(mask, f.Filter))
      continue;
    f.FullPath = f.Filter.Filter().contains(u'/');
    filters.push_back(std::move(f));
  }
  return filters;
}

// false when no mask makes a filter.
bool ApplyMasks(TExtensionList& entry, const QStringList& masks, bool add)
{
  if (entry.SPath.isEmpty())
    return false;
  const std::deque<TDirMaskFilter> filters = MakeDirFilters(masks);
  TMaskSet set;
  for (const TDirMaskFilter& f : filters)
    set.push_back(&f);
  if (set.empty())
    return false;
  ApplyDirFilterTree(AddPathDelimiter(entry.SPath), set, add, entry.SubDirList);
  return true;
}

}  // namespace

bool ApplyDirFilter(TExtensionList& entry, const QString& mask, bool add)
{
  return ApplyMasks(entry, {mask}, add);
}

void ApplyDirFilters(TExtensionList& entry, bool add)
{
  ApplyMasks(entry, entry.DirMask, add);
}

void ApplyTaskDirFilters(TBackupTask& task)
{
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (task.Entries[i].Selected && !task.Entries[i].DirMask.isEmpty())
      ApplyDirFilters(task.Entries[i], true);
}
