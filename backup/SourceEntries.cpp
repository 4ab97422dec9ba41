/*
 * Keeps the state of source entries: their type lists, tagged folders, counters and order in the
 * task. Type lists stay in order of insertion and are searched from the front, while tagged
 * folders are kept sorted for binary search. Init, Clear and Reset wipe an entry to different
 * depths, from nearly everything down to the counts alone. The entry list owns its entries through
 * pointers, so reordering it moves no entry.
 */
#include "backup/SourceEntries.h"
#include "backup/TaskEnums.h"

#include <algorithm>

// Two bits per condition: Archive amInclude with Hidden amExclude gives 1 + 16 * 2 = 33, and
// AttributesFromInt(33) reads back 1, 0, 2, 0.
int AttributesToInt(const TAttributes& a)
{
  return int(a.Archive) + 4 * int(a.ReadOnly) + 16 * int(a.Hidden) + 64 * int(a.System);
}

TAttributes AttributesFromInt(int value)
{
  auto mode = [value](int shift) { return static_cast<TAttrMode>((value >> shift) & 3); };
  return TAttributes{mode(0), mode(2), mode(4), mode(6)};
}

// ---- TExtTypeList

int TExtTypeList::IndexOf(QStringView name) const
{
  for (int i = 0; i < FItems.size(); ++i)
    if (name.compare(FItems[i].Name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Does not look for duplicates. Callers test IndexOf first, as a second item of the same name
// would never be found by it.
int TExtTypeList::Add(const QString& name)
{
  TItem item{name, TExtListData{}};
  item.Data.Index = int(FItems.size());
  FItems.append(item);
  return item.Data.Index;
}

void TExtTypeList::ResetCounts()
{
  for (TItem& item : FItems)
    item.Data.Reset();
}

QStringList TExtTypeList::Names() const
{
  QStringList names;
  names.reserve(FItems.size());
  for (const TItem& item : FItems)
    names.append(item.Name);
  return names;
}

void TExtTypeList::SetNames(const QStringList& names)
{
  FItems.clear();
  FItems.reserve(names.size());
  for (const QString& name : names)
    Add(name);
}

// ---- TSubDirList

namespace {
// Paths compare with case, as the file system does.
bool PathLess(const TSubDirList::TItem& item, const QString& path)
{
  // The list must stay sorted by this same comparison, or the binary searches in IndexOf and Add
  // miss paths that are present.
  return item.Path < path;
}
}  // namespace

int TSubDirList::IndexOf(const QString& path) const
{
  auto it = std::lower_bound(FItems.begin(), FItems.end(), path, PathLess);
  return (it != FItems.end() && it->Path == path) ? int(it - FItems.begin()) : -1;
}

void TSubDirList::Add(const QString& path, bool fromMask)
{
  auto it = std::lower_bound(FItems.begin(), FItems.end(), path, PathLess);
  // The present item keeps its FromMask, so a folder tagged by the user stays the user's when a
  // mask finds it too.
  if (it != FItems.end() && it->Path == path)
    return;
  FItems.insert(it, TItem{path, fromMask});
}

// ---- TExtensionList

TExtensionList::TExtensionList(const TTimePeriod& newPeriod, TSubDirMode subDirMode)
    : EFilter(false, true), FFilter(subDirMode == TSubDirMode::sdmNormal, true)
{
  Init(newPeriod, subDirMode);
}

// Selected and IsAvailable are left alone; they get their first values from the class.
void TExtensionList::Init(const TTimePeriod& newPeriod, TSubDirMode subDirMode)
{
  SubDirMode = subDirMode;
  Include.Clear();
  Exclude.Clear();
  InclMode = TIncludeMode::buExclude;
  ICount = SCount = ECount = TCount = 0;
  IBytes = SBytes = EBytes = 0;
  SyncCount = SSyncCount = 0;
  SPath.clear();
  VPath.clear();
  VName.clear();
  DoUpdate = false;
  FFilter = TTextFilter(subDirMode == TSubDirMode::sdmNormal, true);
  EFilter = TTextFilter(false, true);
  TmPeriod = newPeriod;
  TmPeriod.Mode = TTimeMode::tmAll;
  TmPeriod.Days = 1;
  SizeLimits = TSizeLimits();
  Attributes = TAttributes();
  IncludeDirs = false;
  SubDirList.Clear();
  DirMask.clear();
  Problem.clear();
}

void TExtensionList::Clear()
{
  // buExclude with an empty Exclude list leaves out no type, so a cleared entry takes all types
  // until names are added.
  InclMode = TIncludeMode::buExclude;
  Include.Clear();
  Exclude.Clear();
  ICount = ECount = TCount = 0;
  IBytes = EBytes = 0;
}

void TExtensionList::Reset()
{
  Include.ResetCounts();
  Exclude.ResetCounts();
  ICount = ECount = TCount = 0;
  IBytes = EBytes = 0;
}

// The other entry must not be this one, since Clear empties the lists before their names are read.
void TExtensionList::CopyFilter(const TExtensionList& other)
{
  Clear();
  InclMode = other.InclMode;
  if (InclMode == TIncludeMode::buExclude)
    Exclude.SetNames(other.Exclude.Names());
  else
    Include.SetNames(other.Include.Names());
  FFilter.SetMode(TFilterMode::fmOff);
}

void TExtensionList::SaveCounters()
{
  SCount = ICount;
  SBytes = IBytes;
  SSyncCount = SyncCount;
}

void TExtensionList::RestoreCounters()
{
  ICount = SCount;
  IBytes = SBytes;
  SyncCount = SSyncCount;
}

// ---- TSourceEntryList

TSourceEntryList::TSourceEntryList(const TSourceEntryList& other)
{
  *this = other;
}

TSourceEntryList& TSourceEntryList::operator=(const TSourceEntryList& other)
{
  if (this == &other)
    return *this;
  // The copies are complete before FItems is replaced, so a failed allocation leaves the old list
  // whole. References to the old entries end with the assignment.
  std::vector<std::unique_ptr<TExtensionList>> items;
  items.reserve(other.FItems.size());
  for (const auto& entry : other.FItems)
    items.push_back(std::make_unique<TExtensionList>(*entry));
  FItems = std::move(items);
  return *this;
}

TExtensionList& TSourceEntryList::Add(const TExtensionList& entry)
{
  // The copy is made before the vector grows, so entry may itself belong to this list.
  FItems.push_back(std::make_unique<TExtensionList>(entry));
  return *FItems.back();
}

TExtensionList& TSourceEntryList::Add(TExtensionList&& entry)
{
  FItems.push_back(std::make_unique<TExtensionList>(std::move(entry)));
  return *FItems.back();
}

void TSourceEntryList::Delete(int index)
{
  FItems.erase(FItems.begin() + index);
}

// The position to is counted after the removal and is thus the final index: with A, B, C, D,
// Move(0, 2) gives B, C, A, D.
void TSourceEntryList::Move(int from, int to)
{
  auto item = std::move(FItems.at(from));
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, std::move(item));
}
