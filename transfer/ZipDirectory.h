#pragma once
// The central directory and the local headers of a zip archive that came
// from outside (ours or another writer's, single-file or split), read into
// plain records and checked before anything is taken from them.
//
// Guarantees: every length and offset is checked against what is really
// there before it is used; nothing larger than the data itself is ever
// allocated; a damaged archive raises EZipFormatError with the copy result
// number the archive reader reports (4, 32, 34, 36, 40) and a text that
// names the record, the offset and what was wrong. Entry comments and an
// archive comment are skipped by their lengths.
//
// Plain functions over streams the caller owns; one thread at a time per
// stream.

#include "foundation/ByteReader.h"
#include "foundation/Streams.h"
#include "transfer/PackedFormats.h"
#include "transfer/ZipRecords.h"

#include <QByteArray>
#include <QString>
#include <functional>

// A damaged or unsupported archive. ErrorCode is the copy result number:
// ReadFile a record ends early or a local header is missing or disagrees,
// IllegalZipSignature a wrong signature or no end record, UnsupportedFormat
// an unsupported method, ReadNextSegment a missing segment, InvalidZipFormat
// inconsistent directory offsets or sizes.
class EZipFormatError : public Exception {
public:
  EZipFormatError(int number, const QString& message) : Exception(message, number) {}
};

// Where the central directory is, from the end records.
struct TZipDirInfo {
  quint32 ThisDisk = 0;  // index of the last segment (segments before it)
  quint32 DirDisk = 0;   // segment where the directory starts
  quint64 Count = 0;
  quint64 DirSize = 0;
  quint64 DirOffset = 0;  // within segment DirDisk
  qint64 EndPos = 0;      // where the end records start in the last segment
  bool Zip64 = false;
};

// One central entry, zip64 values applied.
struct TZipDirEntry {
  QByteArray Name;       // as stored
  QByteArray NameBlock;  // data of the enciphered-name field, else empty
  quint16 VersionMadeBy = 0;
  quint16 VersionNeeded = 0;
  quint16 Flags = 0;
  quint16 Method = 0;
  quint32 DosTime = 0;
  quint32 Crc = 0;
  quint32 ExternalAttr = 0;
  // The AES field: 0 in all three without one.
  quint16 AesVersion = 0;
  quint8 AesMode = 0;
  quint16 AesMethod = 0;
  quint32 DiskStart = 0;
  qint64 Offset = 0;
  qint64 CSize = 0;
  qint64 USize = 0;
  int RecordSize = 0;  // 46 + name + extra + comment
  // The exact last-write time (FILETIME, UTC) from an NTFS (0x000A) or an
  // extended-timestamp (0x5455) field; 0 without either.
  qint64 WriteTime = 0;
  // The owner ids of a Unix ids field (0x7875); -1 without one.
  qint64 Uid = -1;
  qint64 Gid = -1;
};

// Whether the suite reads entries of this method (stored, deflate, AES).
bool IsSupportedZipMethod(quint16 method);

struct TPkHeader;
// The central entry that an entry record in memory stands for.
TZipDirEntry ZipDirEntryOf(const TPkHeader& h);
// The entry record in memory of a central entry read; errCode says why it
// is listed but never extracted (0 for a sound entry).
TPkHeader PkHeaderOf(const TZipDirEntry& e, quint32 errCode = 0);

// The segment of a split archive with a 0-based index, positioned anywhere;
// raises EZipFormatError 36 when it is missing.
using TZipSegmentSource = std::function<TStream&(quint32 index)>;

// Reads and checks the end records at the end of last (the archive, or the
// last segment). Raises EZipFormatError: 32 without an end record or with a
// damaged one, 40 when the directory's offset, size and count disagree.
TZipDirInfo LocateZipDirectory(TStream& last);

// Reads the info.Count central entries in order and hands each to sink
// with its index, entries of methods the suite does not read as well. The
// directory may continue from one segment into the next; entries must fill
// it exactly (an end record that counts too few is damage, 40). Raises
// EZipFormatError; entries handed over before it stay with the caller.
void ReadZipDirectory(const TZipDirInfo& info, const TZipSegmentSource& segment,
                      const std::function<void(quint64 index, TZipDirEntry& entry)>& sink);

// The central entry of the local header at localOffset in an archive of
// one file, with where its directory lies; false when the directory has no
// such entry. Raises EZipFormatError as the two functions above.
bool FindZipDirEntry(TStream& archive, qint64 localOffset, TZipDirEntry& entry, TZipDirInfo& dir);

// The entry's name as text with "/" between folders (DecodeZipName with the
// system it was made on). Not checked for safety (SafeRelativePath does that).
QString ZipEntryDisplayName(const TZipDirEntry& entry);

// A folder entry (IsZipDirEntry). An empty file is not a folder.
bool ZipEntryIsDir(const TZipDirEntry& entry);

// Reads the local header of entry in stream (the segment that holds it),
// checks it against the central entry (method, encryption, name, and CRC
// and sizes unless a data descriptor follows) and leaves the stream at the
// entry data. info gets the central CRC and sizes and the local key strength
// (the central one where the local header has no AES field). With dataEnd
// not negative, the data must end there or before (the start of the central
// directory in the same segment). Raises EZipFormatError 4.
void ReadZipEntryHeader(TStream& stream, const TZipDirEntry& entry, qint64 dataEnd, TZipFileInfo& info);
