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
}  // namespace TInputLimits
