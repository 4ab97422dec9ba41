#pragma once
// Limits on what a parser takes from a file that came from outside. A value
// beyond a limit makes the input damaged; nothing larger is ever allocated
// or walked on its word.

#include <QtGlobal>

namespace TInputLimits {
// The longest name taken from a header (a gzip name, an archive entry).
inline constexpr int MaxNameBytes = 4096;
// The longest comment skipped in a gzip header.
inline constexpr int MaxCommentBytes = 65536;
// How far from the end of a zip file its end record is looked for: the
// record itself plus the longest archive comment.
inline constexpr int MaxZipEndSearch = 22 + 65535;
// Task and job files: the largest file read, the most source entries,
// directory masks, tagged subdirectories of one entry and characters of one
// value (a path or a list) that a reader takes.
inline constexpr qint64 MaxTaskFileBytes = 64 * 1024 * 1024;
inline constexpr int MaxTaskEntries = 10000;
inline constexpr int MaxTaskMasks = 10000;
inline constexpr int MaxEntrySubDirs = 100000;
inline constexpr int MaxTaskValueChars = 1 << 20;
}  // namespace TInputLimits
