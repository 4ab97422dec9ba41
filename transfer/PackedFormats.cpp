/*
 * Reads and writes the frames around packed data: gzip headers with a subfield for 64-bit sizes
 * and one for the key mode, the short header of enciphered files, and zip copies with a single
 * entry. The header readers turn format and read errors into a result and, on success, leave the
 * stream at the first data byte. The writers need Begin(), then the data, then End(), once each.
 * CRC and sizes are known only at the end, so the gzip and zip writers go back and patch their
 * leading part, which needs a destination that can seek.
 */
#include "transfer/PackedFormats.h"

#include "foundation/ByteReader.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/PathUtils.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "transfer/Crc32.h"
#include "transfer/ExtFileTools.h"
#include "transfer/ZipBase.h"
#include "transfer/ZipDirectory.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr quint16 GzSizeId = 0x0001;                         // bytes 0x01 0x00
constexpr quint16 GzKeyId = quint16('K') | quint16('V') << 8;  // bytes 'K' 'V'
constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();

QByteArray ReadBytes(TStream& s, qint64 count)
{
  // The array starts with undefined content, so ReadBuffer has to fill all of it or raise.
  QByteArray data(count, Qt::Uninitialized);
  s.ReadBuffer(data.data(), count);
  return data;
}

// Bytes up to a 0 byte (dropped), at most limit of them.
QByteArray ReadZeroEnded(TStream& s, int limit, const char* what, qint64 offset)
{
  QByteArray text;
  for (;;) {
    char c;
    s.ReadBuffer(&c, 1);
    if (c == 0)
      return text;
    // Checked before the byte is added, so a text of exactly limit bytes still passes: with limit
    // 3, "abc" and its 0 byte are accepted, while "abcd" raises at the "d". This also bounds the
    // memory a header without a 0 byte can take.
    if (text.size() >= limit)
      throw EFormatError(SafeFormat(_("Gzip %s at offset %d is longer than %d bytes"),
                                    {_(what), offset, limit}),
                         SysErr::InvalidData);
    text.append(c);
  }
}

qint64 CheckedSize(quint64 v)
{
  // A larger value would turn negative in the conversion: all 64 bits set would become -1.
  if (v > quint64(Int64Max))
    throw EFormatError(SafeFormat(_("Size %u out of range"), {v}), SysErr::InvalidData);
  return qint64(v);
}

// What the parser found before any decision about it. A size of 0 means not stored, SizeField
// tells whether the subfield was there at all, and Key counts only together with the encrypted
// flag.
struct TGzHeader {
  quint8 Flags = 0;
  quint8 Os = 0;
  quint32 UnixTime = 0;
  int Key = 0;
  qint64 CSize = 0;
  qint64 USize = 0;
  bool SizeField = false;
  QByteArray Name;
};

// The subfields of the extra field; none may run past its end.
void ParseGzExtra(const QByteArray& extra, TGzHeader& h)
{
  // 12 is where the field's data starts in a member: 10 fixed bytes and 2 for its length.
  TByteReader r(extra, _("Gzip extra field"), 12);
  // A subfield needs 4 bytes for id and length; a shorter rest is ignored.
  while (r.Remaining() >= 4) {
    const quint16 id = r.U16();
    const quint16 len = r.U16();
    // The values are read through a reader of their own, limited to len, so a subfield that is too
    // short for its values cannot take bytes from the next one. Unknown ids are passed over.
    TByteReader sub = r.Sub(len, _("Gzip extra subfield"));
    if (id == GzSizeId) {
      h.SizeField = true;
      h.CSize = CheckedSize(sub.U64());
      h.USize = CheckedSize(sub.U64());
    } else if (id == GzKeyId) {
      h.Key = sub.U16();
      if (h.Key > 3)
        sub.Fail(SafeFormat(_("unknown key mode %d"), {h.Key}));
    }
  }
}

// The header up to the first data byte; returns false without the gzip id.
bool ParseGzHeader(TStream& s, TGzHeader& h)
{
  const qint64 start = s.CanSeek() ? s.Position() : 0;
  QByteArray header = ReadBytes(s, 10);
  // The 10 bytes are consumed even when this returns false.
  if (quint8(header[0]) != TGzConst::Id1 || quint8(header[1]) != TGzConst::Id2)
    return false;
  h.Flags = quint8(header[3]);
  h.UnixTime = qFromLittleEndian<quint32>(header.constData() + 4);
  h.Os = quint8(header[9]);
  // The optional parts come in the order the gzip format fixes: extra field, name, comment, header
  // CRC. Each is also appended to header, because the CRC covers every byte before it and the
  // error offsets are computed from the length so far.
  if (h.Flags & TGzConst::FlagExtra) {
    const QByteArray xlen = ReadBytes(s, 2);
    const QByteArray extra = ReadBytes(s, qFromLittleEndian<quint16>(xlen.constData()));
    header += xlen + extra;
    ParseGzExtra(extra, h);
  }
  if (h.Flags & TGzConst::FlagName) {
    h.Name = ReadZeroEnded(s, TInputLimits::MaxNameBytes, N_("name"), start + header.size());
    // ReadZeroEnded drops the closing 0 byte, but it counts for the checksum and the offsets.
    header += h.Name + '\0';
  }
  if (h.Flags & TGzConst::FlagComment)
    header += ReadZeroEnded(s, TInputLimits::MaxCommentBytes, N_("comment"), start + header.size()) + '\0';
  if (h.Flags & TGzConst::FlagHeaderCrc) {
    const QByteArray stored = ReadBytes(s, 2);
    // The gzip format stores the low 16 bits of the header's CRC-32.
    const quint16 crc =
        quint16(Crc32Update(0, header.constData(), header.size()));
    if (qFromLittleEndian<quint16>(stored.constData()) != crc)
      throw EFormatError(_("The gzip header checksum does not match"), SysErr::InvalidData);
  }
  return true;
}

// Sizes from the file's end: the rest before the trailer, ISIZE. A size
// subfield that disagrees with them marks a damaged or cut copy.
int ApplyGzFileEnd(TStream& s, TGzHeader& h, QString& damage)
{
  const qint64 dataStart = s.Position();
  const qint64 fileSize = s.Size();
  // What lies between header and trailer: a file of 1000 bytes with a header of 50 and a trailer
  // of 8 has 942 bytes of data.
  const qint64 avail = fileSize - dataStart - TGzConst::TrailerSize;
  if (avail < 0) {
    damage = SafeFormat(_("The gzip file is cut short: it ends after %d bytes, before its trailer"), {fileSize});
    return TGzResult::ReadFailed;
  }
  quint32 isize = 0;
  s.Seek(-4, TSeekOrigin::soEnd);
  s.ReadBuffer(&isize, 4);
  isize = qFromLittleEndian(isize);
  // The trailer was read by seeking, so the caller's place at the first data byte has to be
  // restored.
  s.SetPosition(dataStart);
  // Without a stored size all the bytes up to the trailer are taken as data. A stored size must
  // fit exactly: fewer bytes mean a cut file, more mean that something follows the data.
  if (h.CSize == 0) {
    h.CSize = avail;
  } else if (h.CSize > avail) {
    damage = SafeFormat(_("The gzip file is cut short: its header announces %d bytes of data, %d are there"),
                        {h.CSize, avail});
    return TGzResult::ReadFailed;
  } else if (h.CSize < avail) {
    damage = SafeFormat(_("%d bytes follow the %d bytes of data that the gzip header announces"),
                        {avail - h.CSize, h.CSize});
    return TGzResult::BadHeader;
  }
  // The trailer holds the size modulo 2^32, so only the low halves can be compared: 5368709120
  // bytes (5 GiB) appear there as 1073741824. Without a stored size the trailer's value is all
  // there is.
  if (h.USize == 0) {
    h.USize = isize;
  } else if (quint32(h.USize) != isize) {
    damage = SafeFormat(_("The gzip header says %d bytes, its trailer %u"), {h.USize, isize});
    return TGzResult::BadHeader;
  }
  return TGzResult::Ok;
}

// The result and text of a header that raised e.
int GzHeaderFailure(TStream& s, const Exception& e, QString& damage)
{
  if (dynamic_cast<const EUnsafeNameError*>(&e)) {
    damage = SafeFormat(_("The name in the gzip header is not safe: %s"), {e.Message()});
    return TGzResult::BadHeader;
  }
  if (dynamic_cast<const EFormatError*>(&e)) {
    damage = e.Message();
    return TGzResult::BadHeader;
  }
  // Other exceptions are read failures. A stream that stands at its end was cut short; if even
  // that cannot be found out, the text of e is used.
  bool atEnd = false;
  try {
    atEnd = s.CanSeek() && s.Position() >= s.Size();
  } catch (const Exception&) {
  }
  damage = atEnd ? _("The gzip file is cut short: it ends inside its header") : e.Message();
  return TGzResult::ReadFailed;
}

}  // namespace

int ReadGzHeader(TStream& stream, QString& fileName, quint32& unixTime, int& keyMode, qint64& cSize,
                 qint64& uSize, TGzHeaderNotes* notes)
{
  // All results get neutral values first, so a failure leaves key mode -1 and sizes 0. Only
  // fileName may already be filled when the sizes turn out wrong.
  fileName.clear();
  unixTime = 0;
  keyMode = -1;
  cSize = 0;
  uSize = 0;
  TGzHeaderNotes own;
  TGzHeaderNotes& n = notes ? *notes : own;
  n = TGzHeaderNotes();
  TGzHeader h;
  try {
    if (!ParseGzHeader(stream, h)) {
      n.Damage = _("The file does not start with a gzip header");
      return TGzResult::BadHeader;
    }
    // Noted before ApplyGzFileEnd replaces missing sizes with those derived from the file.
    n.SizesStored = h.CSize != 0 || h.USize != 0;
    n.OwnCopy = h.SizeField;
    if (!h.Name.isEmpty()) {
      // GzHeaderBytes chose the OS byte to tell the name's encoding, so it decides here how to
      // decode it. The stored name goes to the notes before the check, which raises for an unsafe
      // one, so the caller can still show it.
      n.StoredName = h.Os == TGzConst::OsAnsi ? FromWindows1252(h.Name) : PathFromNative(h.Name);
      fileName = SafeRelativePath(n.StoredName);
    }
    // A stream that cannot seek keeps the sizes as the header gave them, possibly 0.
    if (stream.CanSeek()) {
      const int r = ApplyGzFileEnd(stream, h, n.Damage);
      if (r != TGzResult::Ok)
        return r;
    }
  } catch (const Exception& e) {
    n.UnsafeName = dynamic_cast<const EUnsafeNameError*>(&e) != nullptr;
    return GzHeaderFailure(stream, e, n.Damage);
  }
  unixTime = h.UnixTime;
  keyMode = (h.Flags & TGzConst::FlagEncrypted) ? h.Key : -1;
  cSize = h.CSize;
  uSize = h.USize;
  return TGzResult::Ok;
}

int ReadGzMemberHeader(TStream& stream, TGzHeaderNotes& notes)
{
  notes = TGzHeaderNotes();
  TGzHeader h;
  // Needed for the messages only. The end of the file is not consulted here, so sizes are neither
  // derived nor compared.
  const qint64 start = stream.CanSeek() ? stream.Position() : 0;
  try {
    if (!ParseGzHeader(stream, h)) {
      notes.Damage = SafeFormat(_("The bytes from offset %d on are neither a gzip member nor its end"), {start});
      return TGzResult::BadHeader;
    }
  } catch (const Exception& e) {
    return GzHeaderFailure(stream, e, notes.Damage);
  }
  // Only the first member of a file may be encrypted; a following one is refused.
  if (h.Flags & TGzConst::FlagEncrypted) {
    notes.Damage = SafeFormat(_("An encrypted gzip member at offset %d follows another member"), {start});
    return TGzResult::BadHeader;
  }
  return TGzResult::Ok;
}

bool ReadEncHeader(TStream& stream, quint8& keyMode, TEncFileHeader& header)
{
  header = TEncFileHeader();
  keyMode = 0;
  try {
    if (stream.CanSeek())
      stream.SetPosition(0);
    char b[4];
    stream.ReadBuffer(b, 4);
    const quint8 flags = quint8(b[3]);
    // Mask 0x19 takes out the bits that may vary: bit 0 for the long header, bits 3 and 4 for the
    // key mode. The rest must be 0x42. For 0x5B the rest is 0x42, the key mode (0x5B >> 3) & 3 is
    // 3, and bit 0 announces 6 more bytes.
    if (b[0] != 'K' || b[1] != 'V' || b[2] != 'E' || (flags & ~0x19) != 0x42) {
      // A file without the mark is no error: the stream goes back to the start, key mode stays 0
      // and the result is true. False means that reading or seeking failed, as with fewer than 4
      // bytes.
      stream.SetPosition(0);
      return true;
    }
    keyMode = (flags >> 3) & 3;
    std::memcpy(header.Mark, b, 4);
    header.Length = TEncFileHeader::ShortSize;
    // The long form adds 4 bytes of time and 2 of attributes, little-endian.
    if (flags & 1) {
      char rest[6];
      stream.ReadBuffer(rest, 6);
      header.UnixTime = qFromLittleEndian<quint32>(rest);
      header.Attr = qFromLittleEndian<quint16>(rest + 4);
      header.Length = TEncFileHeader::LongSize;
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

namespace {

// CRC and sizes of the entry whose local header is at localPos, from the
// central directory.
void TakeCentralValues(TStream& s, qint64 localPos, TZipFileInfo& info)
{
  TZipDirEntry entry;
  TZipDirInfo dir;
  // The entry is found by the position of its local header, not by name, so equal names cannot be
  // mixed up.
  if (!FindZipDirEntry(s, localPos, entry, dir))
    throw EFormatError(_("The central directory has no entry for the local header"), SysErr::InvalidData);
  info.Crc = entry.Crc;
  info.CSize = entry.CSize;
  info.USize = entry.USize;
}

}  // namespace

bool ReadZipLocalHeader(TStream& stream, TZipFileInfo& info)
{
  info.KeyMode = 0;
  info.EncMeth = 0;
  info.EncVers = 0;
  try {
    // -1 marks a stream that cannot seek, which rules out a look into the central directory later
    // on.
    const qint64 pos = stream.CanSeek() ? stream.Position() : -1;
    const QByteArray fixed = ReadBytes(stream, TZipSize::LocalHeader);
    if (qFromLittleEndian<quint32>(fixed.constData()) != TZipSig::LocalHeader)
      return false;
    // The lengths of name and extra field stand at offsets 26 and 28 of the fixed part; they are
    // needed to read the rest before the whole header can be parsed.
    const quint16 nameLen = qFromLittleEndian<quint16>(fixed.constData() + 26);
    const quint16 extraLen = qFromLittleEndian<quint16>(fixed.constData() + 28);
    const QByteArray whole = fixed + ReadBytes(stream, nameLen + extraLen);
    TByteReader r(whole, _("Local header"), pos < 0 ? 0 : pos);
    const TZipLocalHeader h = TZipLocalHeader::Parse(r);
    info.Flag = h.Flags;
    info.Method = h.Method;
    info.TimeStamp = h.DosTime;
    info.Crc = h.Crc;
    quint64 uSize = 0, cSize = 0;
    // Takes the sizes from the zip64 field where the header's 32-bit fields point to it.
    h.FullSizes(uSize, cSize);
    info.USize = CheckedSize(uSize);
    info.CSize = CheckedSize(cSize);
    const QByteArray aes = FindZipExtraField(h.Extra, TZipTag::Aes);
    // The AES field has 7 bytes of data; a shorter one is treated as absent, and the key mode
    // stays 0.
    if (aes.size() >= 7) {
      TByteReader ar(aes, _("AES field"));
      const TPKExtraEncField field = TPKExtraEncField::Parse(ar);
      info.KeyMode = field.Mode;
      info.EncMeth = field.Method;
      info.EncVers = field.Version;
    }
    // A local header does not say which system made it. A name that leads
    // outside however it is read is refused (raises); one that does so only
    // where "\" separates folders stays unnamed here: the central entry says
    // which reading holds.
    info.StoredName = h.Name;
    const bool utf8 = h.Flags & TZipFlag::Utf8;
    (void)SafeRelativePath(DecodeZipName(h.Name, utf8, TZipHost::Unix));
    try {
      info.Filename = SafeRelativePath(DecodeZipName(h.Name, utf8));
    } catch (const EUnsafeNameError&) {
      info.Filename.clear();
    }
    // With this flag CRC and sizes were not known when the local header was written, so they come
    // from the central directory.
    if (h.Flags & TZipFlag::DataDescriptor) {
      if (pos < 0)
        return false;
      // The search moves the stream, and the caller expects it at the entry's data.
      const qint64 dataPos = stream.Position();
      TakeCentralValues(stream, pos, info);
      stream.SetPosition(dataPos);
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

qint64 ReadZipEntryCount(TStream& stream)
{
  qint64 count = -1;
  try {
    TZipEndInfo end;
    // A count that does not fit a signed 64-bit value is treated like a missing one, as -1.
    if (ReadZipEnd(stream, end) && end.TotalEntries <= quint64(Int64Max))
      count = qint64(end.TotalEntries);
  } catch (const Exception&) {
    count = -1;
  }
  // The stream is rewound after a failed search as well; a failure to rewind does not change the
  // count.
  try {
    stream.SetPosition(0);
  } catch (const Exception&) {
  }
  return count;
}

// --- Writers -------------------------------------------------------------------

QByteArray GzHeaderBytes(const QString& fileName, quint32 unixTime, int keyMode)
{
  // Stays false unless the name converts to Windows-1252 without loss. It selects the bytes here
  // and the OS byte below, and the two must agree for ReadGzHeader to decode the name.
  bool lossless = false;
  QByteArray name;
  if (IsSingleByteName(fileName))
    name = ToWindows1252(fileName, &lossless);
  // A name that is not UTF-8 keeps its bytes (platform/NativeNames.h).
  if (!lossless)
    name = NativePath(fileName);
  // A 0 byte would end the stored name early, and ReadZeroEnded would refuse a longer name when
  // the copy is read back.
  if (name.contains('\0') || name.size() > TInputLimits::MaxNameBytes)
    throw std::invalid_argument("GzHeaderBytes: name with a NUL or too long");
  const bool encrypted = keyMode >= 0;
  quint8 flags = TGzConst::FlagExtra;
  if (!name.isEmpty())
    flags |= TGzConst::FlagName;
  if (encrypted)
    flags |= TGzConst::FlagEncrypted;
  TByteWriter w;
  w.U8(TGzConst::Id1).U8(TGzConst::Id2).U8(TGzConst::MethodDeflate).U8(flags).U32(unixTime).U8(0);
  w.U8(lossless ? TGzConst::OsAnsi : TGzConst::OsUtf8);
  w.U16(encrypted ? TGzConst::ExtraLengthEncrypted : TGzConst::ExtraLength);
  // The sizes are zeros for now; TGzWriter patches them at the end. This subfield stays first so
  // that its values start at byte 16 (10 fixed, 2 length, 4 id and length) with or without key and
  // name. The extra field is 20 bytes long, or 26 with the key mode.
  w.U16(GzSizeId).U16(16).U64(0).U64(0);
  if (encrypted)
    w.U16(GzKeyId).U16(2).U16(quint16(keyMode));
  if (!name.isEmpty())
    w.Bytes(name).U8(0);
  return w.Data();
}

QByteArray EncHeaderBytes(int keyMode, quint32 unixTime, quint16 attr)
{
  // Gives 10 bytes, 3 + 1 + 4 + 2, in the order in which ReadEncHeader takes its long form.
  return TByteWriter()
      .Bytes("KVE")
      .U8(TEncFileHeader::FlagsByte(keyMode))
      .U32(unixTime)
      .U16(attr)
      .Data();
}

TPackedWriter::~TPackedWriter() = default;

void TPackedWriter::Begin()
{
  if (FState != TState::Created)
    throw std::logic_error("TPackedWriter::Begin called twice");
  FState = TState::Writing;
  // The frame need not begin at offset 0 of the destination; patches and zip offsets are relative
  // to this position.
  FStart = FDest.Position();
  WriteLeading();
  FDataStart = FDest.Position();
}

void TPackedWriter::End(quint32 crc, qint64 uSize)
{
  if (FState != TState::Writing)
    throw std::logic_error("TPackedWriter::End without Begin");
  // Set before the trailing part is written, so End() cannot be repeated even if that write
  // raises.
  FState = TState::Done;
  // Measured before the trailing part, so it covers the data alone, with what the cipher added.
  FPackedSize = FDest.Position() - FDataStart;
  WriteTrailing(crc, uSize, FPackedSize);
}

void TPackedWriter::Patch(qint64 pos, const QByteArray& data)
{
  // The position is restored because the next write must go on behind the data, not behind the
  // patch.
  const qint64 back = FDest.Position();
  FDest.SetPosition(FStart + pos);
  FDest.Write(data);
  FDest.SetPosition(back);
}

TGzWriter::TGzWriter(TStream& dest, const QString& fileName, quint32 unixTime, int keyMode)
    : TPackedWriter(dest), FFileName(fileName), FUnixTime(unixTime), FKeyMode(keyMode)
{
}

void TGzWriter::WriteLeading()
{
  FDest.Write(GzHeaderBytes(FFileName, FUnixTime, FKeyMode));
}

void TGzWriter::WriteTrailing(quint32 crc, qint64 uSize, qint64 packedSize)
{
  // An encrypted copy stores CRC 0 and is checked by its authentication code. The size is cut to
  // its low 32 bits, as ApplyGzFileEnd expects.
  FDest.Write(TByteWriter().U32(FKeyMode >= 0 ? 0 : crc).U32(quint32(uSize)).Data());
  // Packed size first, then the original one, the order in which ParseGzExtra reads them.
  Patch(TGzConst::SizeFieldOffset, TByteWriter().U64(packedSize).U64(uSize).Data());
}

TEncWriter::TEncWriter(TStream& dest, int keyMode, quint32 unixTime, quint16 attr)
    : TPackedWriter(dest), FKeyMode(keyMode), FUnixTime(unixTime), FAttr(attr)
{
}

void TEncWriter::WriteLeading()
{
  FDest.Write(EncHeaderBytes(FKeyMode, FUnixTime, FAttr));
}

// --- Single-entry zip copy -----------------------------------------------------

TZipCopyWriter::TZipCopyWriter(TStream& dest, const QString& entryName, qint64 sourceSize,
                               qint32 dosTime, quint16 attr, bool compress, int keyMode,
                               const TZipUnixFields& unixFields)
    : TPackedWriter(dest), FAttr(attr), FUnix(unixFields), FEncrypted(keyMode > 0)
{
  const bool encrypted = FEncrypted;
  // Decided from the size at the start, because the header's length is fixed once data follows it.
  FZip64 = sourceSize > ZipLocalZip64Limit;
  // Very small encrypted files use version 2 of the AES format, which stores no CRC: 19 bytes get
  // version 2, 20 bytes get version 1 with the CRC.
  FAe2 = encrypted && sourceSize < 20;
  // A cipher implies deflating, whatever compress says, but an empty source is always stored.
  FDeflated = sourceSize > 0 && (encrypted || compress);
  bool utf8 = false;
  FLocal.Name = EncodeZipName(entryName, utf8);
  FLocal.Flags = TZipFlag::SingleCopy;
  if (utf8)
    FLocal.Flags |= TZipFlag::Utf8;
  if (encrypted)
    FLocal.Flags |= TZipFlag::Encrypted;
  else if (FDeflated)
    FLocal.Flags |= TZipFlag::Deflated;
  FLocal.VersionNeeded = encrypted ? TZipVersion::Aes : FZip64 ? TZipVersion::Zip64 : TZipVersion::Default;
  FLocal.Method = encrypted ? TZipMethod::Aes : FDeflated ? TZipMethod::Deflated : TZipMethod::Stored;
  FLocal.DosTime = ZipDosTime(dosTime);
  // The 32-bit sizes at their maximum send a reader to the zip64 field. That field must be the
  // first in Extra, since WriteTrailing computes its place from the name's length alone.
  if (FZip64) {
    FLocal.CSize = FLocal.USize = ZipMax32;
    FLocal.Extra = Zip64LocalField(0, 0);
  }
  if (encrypted) {
    FAesField.Version = FAe2 ? 2 : 1;
    FAesField.Mode = quint8(keyMode);
    // The header's method only says AES; the real one is kept in this field and must match
    // FDeflated.
    FAesField.Method = sourceSize > 0 ? TZipMethod::Deflated : TZipMethod::Stored;
    FLocal.Extra += FAesField.Bytes();
  }
  FLocal.Extra += ZipUnixExtra(FUnix);
}

void TZipCopyWriter::WriteLeading()
{
  FDest.Write(FLocal.Bytes());
}

void TZipCopyWriter::WriteTrailing(quint32 crc, qint64 uSize, qint64 packedSize)
{
  const quint64 u = quint64(uSize), c = quint64(packedSize);
  // A header written without the zip64 field has no room for larger sizes, so the copy fails here,
  // before anything is patched.
  if (!FZip64 && (ZipNeeds64(u) || ZipNeeds64(c)))
    throw EWriteError(_("The file grew beyond 4 GiB while it was zipped"), SysErr::FileTooLarge);
  const quint32 storedCrc = FAe2 ? 0 : crc;
  if (FZip64) {
    // Only the CRC at offset 14 changes; the 32-bit sizes behind it keep their maximum.
    Patch(14, TByteWriter().U32(storedCrc).Data());
    // Skips the fixed header, the name and the field's id and length: with a name of 8 bytes the
    // sizes start at 30 + 8 + 4 = 42. The zip64 field has the original size first, the 32-bit
    // fields below the packed one.
    Patch(TZipSize::LocalHeader + FLocal.Name.size() + 4, TByteWriter().U64(u).U64(c).Data());
  } else {
    // Three adjacent fields: CRC at 14, packed size at 18, original size at 22.
    Patch(14, TByteWriter().U32(storedCrc).U32(quint32(c)).U32(quint32(u)).Data());
  }

  TPkHeader entry;
  entry.FName = FLocal.Name;
  entry.TimeStamp = FLocal.DosTime;
  entry.CRC = crc;
  entry.PkVersion = FLocal.VersionNeeded;
  entry.GpFlag = FLocal.Flags;
  entry.Attr = FAttr;
  entry.CompMethod = FLocal.Method;
  if (FEncrypted) {
    entry.EncMode = FAesField.Mode;
    entry.EncVers = FAesField.Version;
    entry.EncMeth = FAesField.Method;
  }
  entry.CSize = packedSize;
  entry.USize = uSize;
  entry.Host = TZipHost::Unix;
  entry.UnixMode = FUnix.Mode;
  entry.Uid = FUnix.Uid;
  entry.Gid = FUnix.Gid;
  entry.WriteTime = ZipStoredWriteTime(FUnix.WriteTime);
  // A copy with a local zip64 field has a central one too, maybe empty.
  const QByteArray central = ZipCentralEntry(entry, FAesField, FZip64).Bytes();

  TZipDirExtent dir;
  // Patch has returned to the end of the data, so the directory starts here. Its offset counts
  // from the frame's start, not from that of the destination.
  dir.DirOffset = quint64(FDest.Position() - FStart);
  dir.DirSize = quint64(central.size());
  dir.EndOffset = dir.DirOffset + dir.DirSize;
  dir.TotalEntries = dir.LastDiskEntries = 1;
  FDest.Write(central + ZipEndRecords(dir));
}
