#pragma once
// A source entry of a backup task: a source directory with its own selection
// rules (type lists, name and type filters, time slot, size limits,
// attributes, tagged subdirectories) and the counts of its last scan and run.
// The stored form is in SourceEntryFile.h; the selection tests that use an
// entry live apart from it.

#include "backup/TaskEnums.h"
#include "foundation/TextFilter.h"
#include "foundation/TimePeriod.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

// How the entry's directory is taken (the run interprets it): the directory
// with its subdirectories, its files only, or a portable layout.
enum class TSubDirMode { sdmNormal, sdmFiles, sdmPortable };

// One attribute condition, two bits in the stored form. Values above
// amExclude (3 from a damaged file) act as amExclude.
enum class TAttrMode : int { amIgnore = 0, amInclude = 1, amExclude = 2 };

struct TAttributes {
  TAttrMode Archive = TAttrMode::amIgnore;
  TAttrMode ReadOnly = TAttrMode::amIgnore;
  TAttrMode Hidden = TAttrMode::amIgnore;
  TAttrMode System = TAttrMode::amIgnore;
  bool operator==(const TAttributes&) const = default;
};
// Stored form: Archive + 4 ReadOnly + 16 Hidden + 64 System.
int AttributesToInt(const TAttributes& attributes);
TAttributes AttributesFromInt(int value);

inline constexpr qint64 DefaultMaxSourceSize = 17179869184;  // 16 GiB

struct TSizeLimits {
  TSizeMode Mode = TSizeMode::szAll;
  qint64 MinSize = 0;
  qint64 MaxSize = DefaultMaxSourceSize;
  bool operator==(const TSizeLimits&) const = default;
};

// The counts of one file type at the last count.
struct TExtListData {
  int Index = 0;          // the item's position in its list
  int FileCount = 0;
  qint64 SizeCount = 0;
  void Reset() { FileCount = 0; SizeCount = 0; }
  bool operator==(const TExtListData&) const = default;
};

// The type name of files without an extension.
inline const QString NoExtTypeName = QStringLiteral("<ohne>");

// A list of file types (extensions without the dot, upper case), each with
// its counts. Look-ups ignore case.
class TExtTypeList {
public:
  struct TItem {
    QString Name;
    TExtListData Data;
    bool operator==(const TItem&) const = default;
  };

  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const TItem& Item(int index) const { return FItems.at(index); }
  TItem& Item(int index) { return FItems[index]; }
  int IndexOf(QStringView name) const;
  bool Contains(QStringView name) const { return IndexOf(name) >= 0; }
  // Appends with fresh counts and Index = its position.
  int Add(const QString& name);
  void Clear() { FItems.clear(); }
  // Every item's counts to 0; the items stay.
  void ResetCounts();
  QStringList Names() const;
  // The names as the list, each with fresh counts.
  void SetNames(const QStringList& names);
  bool operator==(const TExtTypeList&) const = default;

private:
  QVector<TItem> FItems;
};

// Tagged subdirectories: full paths with a trailing "/", sorted, without
// duplicates. An item FromMask was produced by a directory filter mask (and is
// recomputed, never stored); the others were tagged by the user.
class TSubDirList {
public:
  struct TItem {
    QString Path;
    bool FromMask = false;
    bool operator==(const TItem&) const = default;
  };

  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const TItem& Item(int index) const { return FItems.at(index); }
  int IndexOf(const QString& path) const;
  bool Contains(const QString& path) const { return IndexOf(path) >= 0; }
  // Puts the path in its sorted place; a path already present is left as it is.
  void Add(const QString& path, bool fromMask = false);
  void Delete(int index) { FItems.removeAt(index); }
  void Clear() { FItems.clear(); }
  void SetFromMask(int index, bool fromMask) { FItems[index].FromMask = fromMask; }
  bool operator==(const TSubDirList&) const = default;

private:
  QVector<TItem> FItems;
};

// One source entry. Copying copies everything (the form of Assign).
class TExtensionList {
public:
  // Selected, not available, the given directory mode; then Init.
  explicit TExtensionList(const TTimePeriod& newPeriod = TTimePeriod(),
                          TSubDirMode subDirMode = TSubDirMode::sdmNormal);

  // The state of a new entry: buExclude with empty type lists, counters 0,
  // paths empty, filters "*" and off (the name filter a file filter only for
  // sdmNormal), time slot tmAll with the times of newPeriod, sizes szAll up to
  // 16 GiB, attributes ignored, IncludeDirs false, no tagged subdirectories.
  void Init(const TTimePeriod& newPeriod, TSubDirMode subDirMode);
  // The counted state: buExclude, both type lists emptied, ICount, ECount,
  // TCount, IBytes, EBytes 0. The saved counters and SyncCount stay.
  void Clear();
  // Counts of every type item and of the entry to 0; the type lists stay.
  void Reset();
  // The type selection of another entry: its mode and the names of the list
  // that mode uses (fresh counts); the name filter switched off.
  void CopyFilter(const TExtensionList& other);
  // ICount, IBytes, SyncCount to their saved copies and back.
  void SaveCounters();
  void RestoreCounters();
  // The stored counts are unknown: FileCount or the bytes negative.
  bool CountsUnknown() const { return ICount < 0 || IBytes < 0; }

  TExtTypeList Include;   // types backed up in buInclude mode
  TExtTypeList Exclude;   // types left out in buExclude mode
  TIncludeMode InclMode = TIncludeMode::buExclude;
  TSubDirMode SubDirMode = TSubDirMode::sdmNormal;
  int SCount = 0;         // saved ICount
  int TCount = 0;         // all files found at the last scan
  int ICount = 0;         // files selected at the last count; negative = unknown
  int ECount = 0;         // files left out by their type
  qint64 SBytes = 0;      // saved IBytes
  qint64 IBytes = 0;      // bytes selected; negative = unknown
  qint64 EBytes = 0;      // bytes left out by their type
  quint32 SSyncCount = 0; // saved SyncCount
  quint32 SyncCount = 0;  // destination files examined by the last synchronisation
  bool IsAvailable = false;
  bool Selected = true;
  bool IncludeDirs = false;  // true: only the tagged subdirectories
  bool DoUpdate = false;     // the counts must be renewed
  QString VName;          // volume label of a removable source drive
  QString VPath;          // the source directory as entered (placeholders kept)
  QString SPath;          // VPath with placeholders expanded
  TTextFilter EFilter;    // type filter
  TTextFilter FFilter;    // name filter
  TTimePeriod TmPeriod;
  TSizeLimits SizeLimits;
  TAttributes Attributes;
  QStringList DirMask;    // directory filter masks
  TSubDirList SubDirList;
  // Why the entry could not be read or resolved (empty when it could); the
  // entry is then not available.
  QString Problem;
};

// The source entries of a task in their order. Entries keep their addresses
// while the list changes; copying the list copies the entries.
class TSourceEntryList {
public:
  TSourceEntryList() = default;
  TSourceEntryList(const TSourceEntryList& other);
  TSourceEntryList& operator=(const TSourceEntryList& other);
  TSourceEntryList(TSourceEntryList&&) = default;
  TSourceEntryList& operator=(TSourceEntryList&&) = default;

  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  TExtensionList& operator[](int index) { return *FItems.at(index); }
  const TExtensionList& operator[](int index) const { return *FItems.at(index); }
  TExtensionList& Add(const TExtensionList& entry);
  TExtensionList& Add(TExtensionList&& entry);
  void Delete(int index);
  void Move(int from, int to);
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TExtensionList>> FItems;
};
