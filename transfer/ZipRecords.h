#pragma once
// The records of the zip files the suite writes and reads: local header,
// central directory entry, data descriptor, end of central directory, the
// zip64 end record and locator, and the extra fields (zip64, AES).
//
// Every record is built into bytes by Bytes() and parsed from a
// bounds-checked reader by Parse(), which raises EFormatError for a wrong
// signature or a record that ends early; lengths taken from a record are
// checked before they are used. All numbers are little-endian. Plain values
// and functions; any thread.

#include "foundation/ByteReader.h"
#include "foundation/Streams.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace TZipSig {
inline constexpr quint32 LocalHeader = 0x04034B50;
inline constexpr quint32 CentralHeader = 0x02014B50;
inline constexpr quint32 EndRecord = 0x06054B50;
inline constexpr quint32 Zip64EndRecord = 0x06064B50;
inline constexpr quint32 Zip64Locator = 0x07064B50;
// The marker at the start of a split archive; a data descriptor may start
// with the same four bytes.
inline constexpr quint32 SplitMarker = 0x08074B50;
inline constexpr quint32 DataDescriptor = 0x08074B50;
}  // namespace TZipSig

namespace TZipFlag {
inline constexpr quint16 Encrypted = 0x0001;
inline constexpr quint16 Deflated = 0x0002;
inline constexpr quint16 DataDescriptor = 0x0008;
inline constexpr quint16 SingleCopy = 0x0080;
inline constexpr quint16 EncryptedName = 0x0100;
inline constexpr quint16 Utf8 = 0x0800;
}  // namespace TZipFlag

namespace TZipMethod {
inline constexpr quint16 Stored = 0;
inline constexpr quint16 Deflated = 8;
inline constexpr quint16 Aes = 99;
}  // namespace TZipMethod

namespace TZipTag {
inline constexpr quint16 Zip64 = 0x0001;
inline constexpr quint16 Ntfs = 0x000A;
inline constexpr quint16 ExtendedTime = 0x5455;
inline constexpr quint16 UnixIds = 0x7875;
inline constexpr quint16 Aes = 0x9901;
inline constexpr quint16 EncryptedName = 0x9909;
}  // namespace TZipTag

namespace TZipSize {
inline constexpr int LocalHeader = 30;
inline constexpr int CentralHeader = 46;
inline constexpr int EndRecord = 22;
inline constexpr int Zip64EndRecord = 56;
inline constexpr int Zip64Locator = 20;
inline constexpr int AesField = 11;
inline constexpr int Zip64LocalField = 20;
}  // namespace TZipSize

namespace TZipVersion {
inline constexpr quint16 Default = 20;
inline constexpr quint16 Zip64 = 45;
inline constexpr quint16 Aes = 51;
}  // namespace TZipVersion

// The system in the high byte of "version made by". Entries made on Unix
// keep the file's mode in the high half of the external attributes, and
// their name bytes are the file's name.
namespace TZipHost {
inline constexpr quint8 Dos = 0;
inline constexpr quint8 Unix = 3;
inline constexpr quint8 Darwin = 19;
}  // namespace TZipHost
constexpr bool ZipHostIsUnix(quint8 host)
{
  return host == TZipHost::Unix || host == TZipHost::Darwin;
}

inline constexpr quint32 ZipMax32 = 0xFFFFFFFF;
inline constexpr quint16 ZipMax16 = 0xFFFF;
// The one rule for sizes and offsets, of writer, reader and records: a
// value needs zip64 records when it does not fit 32 bits. An exact
// 0xFFFFFFFF stays in its field, as other writers keep it and Info-ZIP's
// unzip expects it; only where zip64 records are written anyway does it go
// into them as well, since readers then look there for every field that
// reads all ones (ZipZip64Values).
constexpr bool ZipNeeds64(quint64 v)
{
  return v > ZipMax32;
}
// Sources above this size get a zip64 field in the local header before the
// packed size is known, leaving room for growth and the cipher's overhead.
inline constexpr qint64 ZipLocalZip64Limit = 0xFF000000;

// A DOS time (FileTimeToDosTime) as the records store it: one that does not
// convert (-1, before 1980) is 1980-01-01 00:00, the earliest they hold.
constexpr quint32 ZipDosTime(qint32 dosTime)
{
  return dosTime == -1 ? 0x00210000 : quint32(dosTime);
}

// The AES extra field (AE-1, AE-2), 11 bytes.
struct TPKExtraEncField {
  static constexpr quint16 VendorAE = 0x4541;  // "AE"
  quint16 Tag = TZipTag::Aes;
  quint16 ESize = 7;
  quint16 Version = 2;
  quint16 Vendor = VendorAE;
  quint8 Mode = 1;  // key strength 1-3
  quint16 Method = TZipMethod::Deflated;

  QByteArray Bytes() const;
  // From the field's data (the 7 bytes after tag and size).
  static TPKExtraEncField Parse(TByteReader& data);
};

// One extra field: its tag and data.
struct TZipExtraField {
  quint16 Tag = 0;
  QByteArray Data;
};
QByteArray ZipExtraField(quint16 tag, const QByteArray& data);
// The fields of an extra area in order. The walk ends where fewer than 4
// bytes are left or a field claims more than is left (padding some tools
// leave behind).
QVector<TZipExtraField> ParseZipExtraFields(const QByteArray& extra);
// The data of the first field with tag, or a null array.
QByteArray FindZipExtraField(const QByteArray& extra, quint16 tag);

// The 32-bit fields of a central entry for its full values, and the data
// of its zip64 field: written when a value needs it or withField is set
// (then maybe empty); it holds each value whose field reads all ones, in
// the order uncompressed size, compressed size, local header offset.
struct TZipZip64Values {
  quint32 USize = 0, CSize = 0, Offset = 0;
  bool HasField = false;
  QByteArray Field;  // the data, without tag and size
};
TZipZip64Values ZipZip64Values(quint64 uSize, quint64 cSize, quint64 offset, bool withField = false);

// The zip64 field of a local header: both sizes, 20 bytes.
QByteArray Zip64LocalField(quint64 uSize, quint64 cSize);
// A zip64 field holds an 8-byte value for each 32-bit field that reads
// 0xFFFFFFFF, in the order uncompressed size, compressed size, local header
// offset, then a 4-byte segment number where that field reads 0xFFFF.
// Replaces those values from data (offset and disk where given); raises
// EFormatError when data holds fewer values than the fields ask for.
void ApplyZip64Field(const QByteArray& data, quint64& uSize, quint64& cSize, quint64* offset,
                     quint32* disk = nullptr);

// The fields a local header and a central directory entry share. They
// store them in this order, from the version needed to the length of the
// extra field, the name and extra field after their own fixed part.
struct TZipEntryFields {
  quint16 VersionNeeded = TZipVersion::Default;
  quint16 Flags = 0;
  quint16 Method = TZipMethod::Stored;
  quint32 DosTime = 0;
  quint32 Crc = 0;
  quint32 CSize = 0;
  quint32 USize = 0;
  QByteArray Name;
  QByteArray Extra;

protected:
  // The shared run of the fixed part, with the lengths of name and extra.
  void WriteShared(TByteWriter& w) const;
  void ReadShared(TByteReader& r, quint16& nameLen, quint16& extraLen);
};

struct TZipLocalHeader : TZipEntryFields {
  // 30 bytes, name and extra fields.
  QByteArray Bytes() const;
  // The fixed 30 bytes and the lengths; name and extra follow in the reader.
  static TZipLocalHeader Parse(TByteReader& r);
  qint64 Size() const { return TZipSize::LocalHeader + Name.size() + Extra.size(); }
  // The sizes with the zip64 field applied.
  void FullSizes(quint64& uSize, quint64& cSize) const;
};

struct TZipCentralHeader : TZipEntryFields {
  quint16 VersionMadeBy = TZipVersion::Default;
  quint16 DiskStart = 0;
  quint16 InternalAttr = 0;
  quint32 ExternalAttr = 0;
  quint32 LocalOffset = 0;
  QByteArray Comment;

  QByteArray Bytes() const;
  // The whole entry with name, extra fields and comment.
  static TZipCentralHeader Parse(TByteReader& r);
  qint64 Size() const
  {
    return TZipSize::CentralHeader + Name.size() + Extra.size() + Comment.size();
  }
  // The sizes and the local header offset with the zip64 field applied.
  void FullValues(quint64& uSize, quint64& cSize, quint64& offset) const;
};

// CRC and sizes after the data of an entry with flag 0x0008; the signature
// is optional, the sizes are 8 bytes each in a zip64 entry.
struct TZipDataDescriptor {
  quint32 Crc = 0;
  quint64 CSize = 0;
  quint64 USize = 0;

  QByteArray Bytes(bool zip64) const;
  static TZipDataDescriptor Parse(TByteReader& r, bool zip64);
};

struct TZipEndRecord {
  quint16 ThisDisk = 0;
  quint16 DirDisk = 0;
  quint16 DiskEntries = 0;
  quint16 TotalEntries = 0;
  quint32 DirSize = 0;
  quint32 DirOffset = 0;
  QByteArray Comment;

  QByteArray Bytes() const;
  static TZipEndRecord Parse(TByteReader& r);
  // One of the fields holds its all-ones value: zip64 end records may follow.
  bool HasZip64Marker() const
  {
    return DirOffset == ZipMax32 || DirSize == ZipMax32 || TotalEntries == ZipMax16;
  }
};

// The place and size of a central directory in full width, as the zip64
// end record stores them.
struct TZipDirValues {
  quint32 ThisDisk = 0;
  quint32 DirDisk = 0;
  quint64 DiskEntries = 0;
  quint64 TotalEntries = 0;
  quint64 DirSize = 0;
  quint64 DirOffset = 0;
};

struct TZip64EndRecord : TZipDirValues {
  quint64 RecordSize = 44;
  quint16 VersionMadeBy = TZipVersion::Zip64;
  quint16 VersionNeeded = TZipVersion::Zip64;

  QByteArray Bytes() const;
  static TZip64EndRecord Parse(TByteReader& r);
};

struct TZip64Locator {
  quint32 Zip64Disk = 0;
  quint64 Zip64Offset = 0;
  quint32 TotalDisks = 1;

  QByteArray Bytes() const;
  static TZip64Locator Parse(TByteReader& r);
};

// Where a central directory lies, for the end records behind it.
struct TZipDirExtent {
  quint64 DirOffset = 0;  // within segment DirDisk
  quint64 DirSize = 0;
  quint64 EndOffset = 0;  // where the end records start, in the last segment
  quint32 DirDisk = 0;    // segment where the directory starts
  quint32 LastDisk = 0;   // the last segment's index
  quint64 TotalEntries = 0;
  quint64 LastDiskEntries = 0;  // entries of the directory in the last segment
};
// The end records of a directory: zip64 end record and locator when a
// value needs them (from 65,535 entries or segments on the count fields
// hold the marker, and the zip64 records then carry it), then the end
// record.
QByteArray ZipEndRecords(const TZipDirExtent& dir);

// What the end records of a zip file say, zip64 values applied.
struct TZipEndInfo : TZipDirValues {
  qint64 EndPos = 0;  // where the end record starts
  TZipEndRecord End;
  bool Zip64 = false;
  TZip64Locator Locator;
  TZip64EndRecord Zip64End;
};

// Reads the end records of a zip file (or the last segment of a split one)
// from a seekable stream. The end record is looked for at the end and then
// behind an archive comment that ends the file. A total of 0xFFFF entries
// without a zip64 locator before the end record is taken as the count
// itself. False when there is no end record; raises EFormatError when the
// records are damaged and EReadError when reading fails. The stream's
// position is left anywhere.
bool ReadZipEnd(TStream& stream, TZipEndInfo& info);

// An entry name as a writer on Unix stores it: the name's own bytes
// (platform/NativeNames.h), with utf8 set (flag 0x0800) when they are valid
// UTF-8 and not plain ASCII. Folders are separated by "/"; "\" is a
// character of the name.
QByteArray EncodeZipName(const QString& name, bool& utf8);
// A stored name as text. Made on Unix: the bytes are the name, whatever
// they are, and "\" is a character of it. Made elsewhere: UTF-8 with the
// flag, else code page 437, and "\" is read as "/".
QString DecodeZipName(const QByteArray& stored, bool utf8, quint8 host = TZipHost::Dos);
// A folder entry: the name ends with "/" (or "\" where that separates
// folders), the directory attribute is set, or the Unix mode says so. An
// empty file is not a folder.
bool IsZipDirEntry(const QString& name, quint32 externalAttr, quint8 host = TZipHost::Dos);

// What an entry made on Unix carries beyond the DOS fields.
struct TZipUnixFields {
  quint16 Mode = 0;      // st_mode (type and permission bits); 0: none
  qint64 Uid = -1;       // -1: not known
  qint64 Gid = -1;
  qint64 WriteTime = 0;  // last write as a FILETIME (UTC); 0: none
};
// The extra fields of these, the same in the local header and the central
// entry: the extended timestamp (0x5455, the write time in Unix seconds
// where 32 bits without sign hold it), the Unix ids (0x7875), and an NTFS
// time field (0x000A) for a write time outside that range.
QByteArray ZipUnixExtra(const TZipUnixFields& fields);
// The write time as a reader gets it back from those fields: whole seconds
// in the extended timestamp's range, else as given.
qint64 ZipStoredWriteTime(qint64 writeTime);
// The write time of an extended-timestamp field (FILETIME, 0 without one).
// Writers differ on the sign of its 32 bits: the reading nearer dosTime
// (the entry's DOS time, local) is taken.
qint64 ZipExtendedWriteTime(const QByteArray& data, quint32 dosTime);
// The ids of a Unix ids field; false when it holds none.
bool ZipUnixIds(const QByteArray& data, qint64& uid, qint64& gid);
