#pragma once
// What a directory watch reports: the kinds of change it is asked for, the
// actions it tells, one reported change, and the codes of its errors.

#include "foundation/EnumSet.h"

#include <QString>

// Stored as ordinals: append only.
enum class TWatchOption { woFileName, woDirName, woAttributes, woSize, woLastWrite, woLastAccess, woCreation, woSecurity };
using TWatchOptions = TEnumSet<TWatchOption>;

enum class TWatchAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };
using TWatchActions = TEnumSet<TWatchAction>;

inline constexpr TWatchOptions AllWatchOptions{
    TWatchOption::woFileName, TWatchOption::woDirName,    TWatchOption::woAttributes, TWatchOption::woSize,
    TWatchOption::woLastWrite, TWatchOption::woLastAccess, TWatchOption::woCreation,  TWatchOption::woSecurity};
inline constexpr TWatchActions AllWatchActions{TWatchAction::waAdded, TWatchAction::waRemoved,
                                               TWatchAction::waModified, TWatchAction::waRenamedOld,
                                               TWatchAction::waRenamedNew};

// The change notification mask the options stand for (file name 0x1,
// folder name 0x2, attributes 0x4, size 0x8, last write 0x10, last access
// 0x20, creation 0x40, security 0x100): the watchdog's entries give 0x5B.
quint32 MakeNotifyFilter(TWatchOptions options);

// One change, its name relative to the watched folder ("sub/file.txt").
// A name ending in "/" is a folder that left the tree (waRemoved,
// waRenamedOld): every name below it is gone with it. A folder that enters
// the tree is told as its files, each waAdded (made) or waRenamedNew
// (renamed or moved in).
struct TWatchChange {
  TWatchAction Action = TWatchAction::waModified;
  QString Name;
};

// Error codes of a watch, beside the suite's system error numbers.
namespace TWatchError {
// More changes at once than the system could hold: some were not told, and
// the tree is looked through for files changed since.
inline constexpr int Overflow = 1022;
// The user's folder watches are used up: folders without one are looked
// through for changed files at intervals instead.
inline constexpr int WatchLimit = 1816;
}  // namespace TWatchError
