#pragma once
// Whether a file goes to a local destination again: the compare modes of a
// task applied to what the walk knows of the source and its copy. Pure;
// the walk (backup/DirWalk.h) gathers the facts with one statx each and
// supplies the stored size only when sizes decide.

#include <QtGlobal>

#include <ctime>

class QString;
class TBackupTask;

struct TCompareRules {
  int CompareMode = 0;  // 0 newer, 1 differing time, 2 time or size, 3 size
  int DeltaTime = 2;    // seconds of tolerance
  bool OneHour = false; // a difference of one hour (summer time) counts as none
  bool UseChanged = false;
  bool ArchFile = false;
  bool ClearDest = false;
  // Source and destination keep times to the nanosecond: they are compared
  // exactly, without the tolerance that coarse destinations need.
  bool ExactTimes = false;
  // With exact times and a mode that compares them: a source whose change
  // time is later than its copy's changed after the copy was written
  // (a rewrite that kept the modification time), so it is copied again.
  // Never where the run itself writes to its sources (archive marks).
  bool ChangeTimes = false;
};

struct TCompareFacts {
  bool DestExists = false;
  qint64 SourceTime = 0;  // last write, Unix seconds
  qint64 DestTime = 0;
  timespec SourceWrite{};  // the same to the nanosecond, for exact rules
  timespec DestWrite{};
  timespec SourceChange{};
  timespec DestChange{};
  qint64 SourceSize = 0;
  qint64 StoredSize = 0;  // the source size the copy records; -1 unreadable
  bool ChangedMark = false;
};

// Why a file was compared as it was (for the log).
namespace TCompareMark {
inline constexpr int NotPresent = 0;
inline constexpr int Times = 1;
inline constexpr int Sizes = 3;
inline constexpr int Archive = 4;
}  // namespace TCompareMark

// The decision needs TCompareFacts::StoredSize.
bool NeedsStoredSize(const TCompareRules& rules, const TCompareFacts& facts);
// True when the file must be copied; mark tells what decided.
bool NeedsCopy(const TCompareRules& rules, const TCompareFacts& facts, int& mark);

// The file's type is in the task's list of types never compressed.
bool ExtensionNeverCompressed(const TBackupTask& task, const QString& name);
// Whether the file in srcDir (ending in "/") is stored packed. A file of a
// type never compressed is packed too when its name is the packed name of
// another file of its folder ("a.txt.gz" beside "a.txt"): stored as it is,
// one of the two copies would take the other's place.
bool StoresPacked(const TBackupTask& task, const QString& srcDir, const QString& name, bool encrypt);
