#pragma once
// The packed forms of a single backed-up file and their header readers:
//
//   ".gz"   gzip with a size subfield (and the key mode subfield when
//   ".gze"  the data is the AES stream over the raw deflate data)
//   ".enc"  a 10-byte header, then the AES stream over the file's bytes
//   ".zip"  a zip file with exactly one entry, flagged as a single-file copy
//
// The writers put the frame around the data: Begin() writes what comes
// before the data, the caller then writes the data as it is stored (raw
// deflate where Deflated(), inside the AES stream where the form is
// encrypted), and End() writes the trailer and the central records and
// patches the sizes into the header. Nothing is staged: deflate, cipher and
// file run in one pass. The destination must seek. Write failures raise (the
// stream's error); a copy whose End() was not reached is incomplete, and its
// caller drops it.
//
// The readers parse what came from outside through bounded readers: a
// damaged header is a failure result, never a read beyond what the header
// itself declares, and a name that would lead outside the destination
// (SafeRelativePath) counts as damaged. One thread at a time per object.

#include "foundation/Streams.h"
#include "transfer/ZipRecords.h"

#include <QString>

namespace TGzConst {
inline constexpr quint8 Id1 = 0x1F;
inline constexpr quint8 Id2 = 0x8B;
inline constexpr quint8 MethodDeflate = 8;
inline constexpr quint8 FlagHeaderCrc = 0x02;
inline constexpr quint8 FlagExtra = 0x04;
inline constexpr quint8 FlagName = 0x08;
inline constexpr quint8 FlagComment = 0x10;
inline constexpr quint8 FlagEncrypted = 0x20;
inline constexpr quint8 OsAnsi = 0;
inline constexpr quint8 OsUtf8 = 11;
inline constexpr quint16 ExtraLength = 20;
inline constexpr quint16 ExtraLengthEncrypted = 26;
// The sizes of the size subfield: CSize at 16, USize at 24.
inline constexpr int SizeFieldOffset = 16;
inline constexpr int TrailerSize = 8;
}  // namespace TGzConst

// Results of ReadGzHeader.
namespace TGzResult {
inline constexpr int Ok = 0;
inline constexpr int ReadFailed = 4;  // a read failed or the data ends early
inline constexpr int BadHeader = 8;   // no gzip id, or a damaged header
}  // namespace TGzResult

struct TGzFileInfo {
  QString Filename;
  quint32 UnixTime = 0;
  quint16 Attr = 0;
  qint64 Count = 0;
  qint64 CSize = 0;
  qint64 USize = 0;
  bool Encrypted = false;
  int EncMode = -1;  // key mode, -1 = not encrypted
  // A packed copy made by this suite (see TGzHeaderNotes::OwnCopy).
  bool OwnCopy = false;
};

struct TZipFileInfo {
  QString Filename;
  QByteArray StoredName;  // the name's bytes as the header holds them
  quint16 Flag = 0;
  quint16 Method = 0;
  quint32 TimeStamp = 0;  // MS-DOS date and time
  quint32 Crc = 0;
  qint64 CSize = 0;
  qint64 USize = 0;
  int KeyMode = 0;
  // The compression method inside the AES data (the AES field's); 0 without one.
  quint16 EncMeth = 0;
  // AE-1 (which keeps the CRC) or AE-2 (CRC 0); 0 without an AES field.
  quint16 EncVers = 0;
};

// The header of an ".enc" file: the mark "KVE" and the flags byte, then
// the write time and the attributes in the long form.
struct TEncFileHeader {
  static constexpr int LongSize = 10;
  static constexpr int ShortSize = 4;
  char Mark[4] = {0, 0, 0, 0};
  quint32 UnixTime = 0;
  quint16 Attr = 0xFFFF;
  // Bytes before the AES stream: 10, 4, or 0 for a file without header.
  int Length = 0;

  static quint8 FlagsByte(int keyMode) { return quint8(0x43 + 8 * keyMode); }
};

// What a gzip header reader found beyond its results.
struct TGzHeaderNotes {
  // What is wrong, when the result is not 0.
  QString Damage;
  // CSize and USize came from the size subfield (a copy of this suite),
  // not from the file's size and the last trailer.
  bool SizesStored = false;
  // The header carries the size subfield every copy of this suite has: a
  // ".gz" without it is a file that was gzipped before it was backed up.
  bool OwnCopy = false;
  // The header's name, as stored (decoded, not yet checked), and whether it
  // was refused as leading outside its folder (the result is then 8).
  QString StoredName;
  bool UnsafeName = false;
};

// Parses a gzip header at the stream's position and leaves the stream at
// the first data byte. fileName is empty without a name; keyMode is -1 for
// a plain gzip, 0 for an encrypted one without key subfield. CSize and
// USize come from the size subfield, else from the file's size and trailer
// (of the last member, in a file of several); on a seekable stream they are
// checked against the file's end. Returns a TGzResult value; notes, when
// given, say what is damaged.
int ReadGzHeader(TStream& stream, QString& fileName, quint32& unixTime, int& keyMode, qint64& cSize,
                 qint64& uSize, TGzHeaderNotes* notes = nullptr);
// The header of a further member of a gzip file of several (RFC 1952) at
// the stream's position, left at its first data byte: 0, 4 or 8 with
// notes.Damage. A member of an encrypted copy is refused.
int ReadGzMemberHeader(TStream& stream, TGzHeaderNotes& notes);

// Reads the ".enc" header at position 0 and leaves the stream at the start
// of the AES stream: the long or the short form, or (no mark) a bare AES
// stream from offset 0 with keyMode 0. False only when reading fails.
bool ReadEncHeader(TStream& stream, quint8& keyMode, TEncFileHeader& header);

// Reads a local header with name and extra fields at the stream's position
// and leaves the stream at the entry data. With flag 0x0008 CRC and sizes
// come from the central directory (the stream must seek). False when there
// is no local header or it is damaged.
bool ReadZipLocalHeader(TStream& stream, TZipFileInfo& info);

// The entry count from the end records, -1 when they are missing or
// damaged. The stream is back at position 0 afterwards.
qint64 ReadZipEntryCount(TStream& stream);

// The raw bytes of a gzip header: the name in Windows-1252 with OS 0 when it
// has a lossless single-byte form, else UTF-8 with OS 11. keyMode -1 writes
// a plain gzip header.
QByteArray GzHeaderBytes(const QString& fileName, quint32 unixTime, int keyMode);
QByteArray EncHeaderBytes(int keyMode, quint32 unixTime, quint16 attr);

class TPackedWriter {
public:
  virtual ~TPackedWriter();
  TPackedWriter(const TPackedWriter&) = delete;
  TPackedWriter& operator=(const TPackedWriter&) = delete;

  // Writes what precedes the data.
  void Begin();
  // The data is written (and an AES stream over it finished): writes and
  // patches the frame. crc and uSize describe the plain data. The
  // destination is left behind the copy.
  void End(quint32 crc, qint64 uSize);
  // Whether the caller deflates (raw, window bits -15) the data.
  virtual bool Deflated() const = 0;
  // Bytes of the data part (cipher overhead included), known after End().
  qint64 PackedSize() const { return FPackedSize; }

protected:
  explicit TPackedWriter(TStream& dest) : FDest(dest) {}
  virtual void WriteLeading() = 0;
  virtual void WriteTrailing(quint32 crc, qint64 uSize, qint64 packedSize) = 0;
  // Writes data at pos (relative to the copy's start), then returns to where it was.
  void Patch(qint64 pos, const QByteArray& data);

  TStream& FDest;
  qint64 FStart = 0;

private:
  enum class TState { Created, Writing, Done };
  qint64 FDataStart = 0;
  qint64 FPackedSize = 0;
  TState FState = TState::Created;
};

// ".gz", or ".gze" with a key mode of 1 to 3 (-1: not encrypted).
class TGzWriter : public TPackedWriter {
public:
  TGzWriter(TStream& dest, const QString& fileName, quint32 unixTime, int keyMode = -1);
  bool Deflated() const override { return true; }

protected:
  void WriteLeading() override;
  void WriteTrailing(quint32 crc, qint64 uSize, qint64 packedSize) override;

private:
  QString FFileName;
  quint32 FUnixTime;
  int FKeyMode;
};

// ".enc": the AES stream of the file's bytes behind the 10-byte header.
class TEncWriter : public TPackedWriter {
public:
  TEncWriter(TStream& dest, int keyMode, quint32 unixTime, quint16 attr);
  bool Deflated() const override { return false; }

protected:
  void WriteLeading() override;
  void WriteTrailing(quint32, qint64, qint64) override {}

private:
  int FKeyMode;
  quint32 FUnixTime;
  quint16 FAttr;
};

// The single-entry ".zip" copy; keyMode 1 to 3 encrypts (0: not). The
// source size decides zip64 and AE-1/AE-2 before the data is written; data
// that outgrows 32-bit fields without zip64 raises in End(). A DOS time of
// -1 (before 1980) is stored as 1980-01-01. The entry is made on Unix, with
// unixFields (mode, owner, exact time) where they are known.
class TZipCopyWriter : public TPackedWriter {
public:
  TZipCopyWriter(TStream& dest, const QString& entryName, qint64 sourceSize, qint32 dosTime,
                 quint16 attr, bool compress, int keyMode = 0, const TZipUnixFields& unixFields = {});
  bool Deflated() const override { return FDeflated; }
  quint16 Method() const { return FLocal.Method; }
  bool Zip64() const { return FZip64; }
  bool Ae2() const { return FAe2; }

protected:
  void WriteLeading() override;
  void WriteTrailing(quint32 crc, qint64 uSize, qint64 packedSize) override;

private:
  TZipLocalHeader FLocal;
  TPKExtraEncField FAesField;
  quint16 FAttr;
  TZipUnixFields FUnix;
  bool FEncrypted = false;
  bool FDeflated = false;
  bool FZip64 = false;
  bool FAe2 = false;
};
