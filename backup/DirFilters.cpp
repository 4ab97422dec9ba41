#include "backup/DirFilters.h"

#include "backup/SourceEntries.h"
#include "foundation/Exceptions.h"
#include "foundation/PathUtils.h"
#include "foundation/TextFilter.h"
#include "platform/DirScan.h"

#include <QFile>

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

void ApplyDirFilterTree(const QString& dir, const TTextFilter& filter, bool fullPath, bool add, TSubDirList& list)
{
  TDirScan scan;
  if (scan.Open(dir) != 0)
    return;
  QStringList descend;
  while (scan.Next()) {
    TStatInfo st;
    if (scan.Stat(&st) != 0 || !st.IsDir())
      continue;  // links are neither tagged nor entered
    const QString name = QFile::decodeName(scan.Name());
    const QString path = dir + name + u'/';
    if (!filter.MatchesFilter(fullPath ? path : name)) {
      descend.append(path);
      continue;
    }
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
  scan.Close();
  for (const QString& sub : descend)
    ApplyDirFilterTree(sub, filter, fullPath, add, list);
}

}  // namespace

bool ApplyDirFilter(TExtensionList& entry, const QString& mask, bool add)
{
  TTextFilter filter(false, true);
  if (entry.SPath.isEmpty() || !MakeDirFilter(mask, filter))
    return false;
  const bool fullPath = filter.Filter().contains(u'/');
  ApplyDirFilterTree(AddPathDelimiter(entry.SPath), filter, fullPath, add, entry.SubDirList);
  return true;
}

void ApplyDirFilters(TExtensionList& entry, bool add)
{
  for (const QString& mask : entry.DirMask)
    ApplyDirFilter(entry, mask, add);
}
