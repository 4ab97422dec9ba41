#pragma once
// Message digest of a stream as lower-case hexadecimal text, for comparing a
// downloaded file with the digest published beside it.

#include <QString>
#include <functional>

class TStream;

// Kinds of the progress callback: 0 before the first block (the size),
// 3 after a block (its byte count), 2 after a block (the position), 1 at the
// end (the size).
using THashProgress = std::function<void(int kind, qint64 value)>;

enum THashKind { hkMd5 = 0, hkSha1 = 1, hkSha256 = 2 };

// Hashes stream from its current position to its end in blocks of bufSize
// bytes (kinds other than 1 and 2 count as MD5). A read that delivers
// nothing ends the loop; the digest is then of the bytes read so far.
QString StreamHashHex(int kind, TStream& stream, const THashProgress& progress = {}, qint64 bufSize = 0x2000000);
