/*
 * Builds the records of a zip file as bytes and parses them back, with the zip64 rules for values
 * too large for their fields. Headers and end records are checked for their signature first, then
 * read field by field in the order Bytes() wrote them. Both header types share one run of fields
 * through WriteShared and ReadShared. Reading an archive starts with ReadZipEnd, which searches
 * backwards from the end of the stream and then follows the zip64 locator. The functions at the
 * end convert names, folder marks, write times and Unix ids; the functions keep no state between
 * calls.
 */
#include "transfer/ZipRecords.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "transfer/ExtFileTools.h"

#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include <sys/stat.h>

namespace {

// Consumes the four signature bytes, so the caller goes on with the first field behind them. On a
// mismatch the reader raises the error with its own context.
void RequireSignature(TByteReader& r, quint32 expected)
{
  const quint32 sig = r.U32();
  if (sig != expected)
    r.Fail(SafeFormat(_("signature 0x%.8x expected, 0x%.8x found"), {expected, sig}));
}

// Guards each narrowing of a length to 16 bits: 65535 bytes pass, 65536 throw. A cut length would
// make a reader take the rest of the data for the next record.
quint16 Length16(const QByteArray& data, const char* what)
{
  if (data.size() > ZipMax16)
    throw EWriteError(SafeFormat(_("The %s of a zip entry is longer than 65535 bytes"), {_(what)}));
  return quint16(data.size());
}

}  // namespace

QByteArray TPKExtraEncField::Bytes() const
{
  return TByteWriter().U16(Tag).U16(ESize).U16(Version).U16(Vendor).U8(Mode).U16(Method).Data();
}

// Expects the reader behind tag and size, so Tag and ESize keep their defaults and the 7 bytes are
// 2 + 2 + 1 + 2.
TPKExtraEncField TPKExtraEncField::Parse(TByteReader& data)
{
  TPKExtraEncField f;
  f.Version = data.U16();
  f.Vendor = data.U16();
  f.Mode = data.U8();
  f.Method = data.U16();
  return f;
}

QByteArray ZipExtraField(quint16 tag, const QByteArray& data)
{
  return TByteWriter().U16(tag).U16(Length16(data, N_("extra field"))).Bytes(data).Data();
}

QVector<TZipExtraField> ParseZipExtraFields(const QByteArray& extra)
{
  QVector<TZipExtraField> fields;
  TByteReader r(extra, _("Extra field"));
  // Tag and size take 4 bytes, so each pass consumes at least that much and the loop ends. A field
  // with size 0 is valid and is kept with empty data.
  while (r.Remaining() >= 4) {
    TZipExtraField f;
    f.Tag = r.U16();
    const quint16 size = r.U16();
    if (size > r.Remaining())
      break;
    f.Data = r.Bytes(size);
    fields.append(f);
  }
  return fields;
}

// Keeps "present but empty" apart from "absent": a field of size 0 gives an empty array that is
// not null, so callers must test isNull(), not isEmpty().
QByteArray FindZipExtraField(const QByteArray& extra, quint16 tag)
{
  for (const TZipExtraField& f : ParseZipExtraFields(extra))
    if (f.Tag == tag)
      return f.Data.isNull() ? QByteArray("") : f.Data;
  return {};
}

TZipZip64Values ZipZip64Values(quint64 uSize, quint64 cSize, quint64 offset, bool withField)
{
  TZipZip64Values z;
  // Settled before any value is placed, because one large value changes how the others are stored.
  // A packed size of exactly 0xFFFFFFFF stays alone in its field when nothing else needs zip64,
  // but goes into the zip64 data too once the field exists.
  z.HasField = withField || ZipNeeds64(uSize) || ZipNeeds64(cSize) || ZipNeeds64(offset);
  TByteWriter w;
  auto place = [&](quint64 v, quint32& field) {
    if (z.HasField && v >= ZipMax32) {
      field = ZipMax32;
      w.U64(v);
    } else {
      field = quint32(v);
    }
  };
  // The order of these three calls is the order of the values in the field. With sizes 0x100000000
  // and 0xFFFFFFFF and offset 100, the field holds 16 bytes, both sizes, and the offset stays 100
  // in its own place.
  place(uSize, z.USize);
  place(cSize, z.CSize);
  place(offset, z.Offset);
  z.Field = w.Data();
  return z;
}

QByteArray Zip64LocalField(quint64 uSize, quint64 cSize)
{
  return ZipExtraField(TZipTag::Zip64, TByteWriter().U64(uSize).U64(cSize).Data());
}

// Each value is both input and output: the caller loads it with what the fixed field holds, and
// the marker in it decides whether bytes are consumed. A value that is not all ones takes nothing
// from data, so the next one is read from the same place.
void ApplyZip64Field(const QByteArray& data, quint64& uSize, quint64& cSize, quint64* offset, quint32* disk)
{
  TByteReader r(data, _("Zip64 field"));
  if (uSize == ZipMax32)
    uSize = r.U64();
  if (cSize == ZipMax32)
    cSize = r.U64();
  if (offset && *offset == ZipMax32)
    *offset = r.U64();
  if (disk && *disk == ZipMax16)
    *disk = r.U32();
}

// Writes only the lengths of name and extra field, not their bytes, since a central entry has
// further fixed fields in between. The signature (4) and this run (26) make up the 30 fixed bytes
// of a local header.
void TZipEntryFields::WriteShared(TByteWriter& w) const
{
  w.U16(VersionNeeded)
      .U16(Flags)
      .U16(Method)
      .U32(DosTime)
      .U32(Crc)
      .U32(CSize)
      .U32(USize)
      .U16(Length16(Name, N_("name")))
      .U16(Length16(Extra, N_("extra field")));
}

void TZipEntryFields::ReadShared(TByteReader& r, quint16& nameLen, quint16& extraLen)
{
  VersionNeeded = r.U16();
  Flags = r.U16();
  Method = r.U16();
  DosTime = r.U32();
  Crc = r.U32();
  CSize = r.U32();
  USize = r.U32();
  nameLen = r.U16();
  extraLen = r.U16();
}

QByteArray TZipLocalHeader::Bytes() const
{
  TByteWriter w;
  w.U32(TZipSig::LocalHeader);
  WriteShared(w);
  return w.Bytes(Name).Bytes(Extra).Data();
}

TZipLocalHeader TZipLocalHeader::Parse(TByteReader& r)
{
  RequireSignature(r, TZipSig::LocalHeader);
  TZipLocalHeader h;
  quint16 nameLen, extraLen;
  h.ReadShared(r, nameLen, extraLen);
  h.Name = r.Bytes(nameLen);
  h.Extra = r.Bytes(extraLen);
  return h;
}

QByteArray TZipCentralHeader::Bytes() const
{
  TByteWriter w;
  w.U32(TZipSig::CentralHeader).U16(VersionMadeBy);
  WriteShared(w);
  return w.U16(Length16(Comment, N_("comment")))
      .U16(DiskStart)
      .U16(InternalAttr)
      .U32(ExternalAttr)
      .U32(LocalOffset)
      .Bytes(Name)
      .Bytes(Extra)
      .Bytes(Comment)
      .Data();
}

TZipCentralHeader TZipCentralHeader::Parse(TByteReader& r)
{
  RequireSignature(r, TZipSig::CentralHeader);
  TZipCentralHeader h;
  h.VersionMadeBy = r.U16();
  quint16 nameLen, extraLen;
  h.ReadShared(r, nameLen, extraLen);
  // The three lengths are kept until the whole fixed part is read; name, extra field and comment
  // then follow in that order.
  const quint16 commentLen = r.U16();
  h.DiskStart = r.U16();
  h.InternalAttr = r.U16();
  h.ExternalAttr = r.U32();
  h.LocalOffset = r.U32();
  h.Name = r.Bytes(nameLen);
  h.Extra = r.Bytes(extraLen);
  h.Comment = r.Bytes(commentLen);
  return h;
}

QByteArray ZipEndRecords(const TZipDirExtent& dir)
{
  // An end offset beyond 32 bits needs zip64 even when the directory's own offset and size fit,
  // since the end records lie behind the directory. Counts switch at 65535 itself because that
  // value is their marker.
  const bool zip64 = ZipNeeds64(dir.EndOffset) || dir.TotalEntries >= ZipMax16 || ZipNeeds64(dir.DirSize) ||
                     ZipNeeds64(dir.DirOffset) || dir.LastDisk >= ZipMax16;
  QByteArray bytes;
  if (zip64) {
    TZip64EndRecord z;
    z.ThisDisk = dir.LastDisk;
    z.DirDisk = dir.DirDisk;
    z.DiskEntries = dir.LastDiskEntries;
    z.TotalEntries = dir.TotalEntries;
    z.DirSize = dir.DirSize;
    z.DirOffset = dir.DirOffset;
    TZip64Locator l;
    l.Zip64Disk = dir.LastDisk;
    l.Zip64Offset = dir.EndOffset;
    // LastDisk is an index from 0, the locator wants a count: a single segment has index 0 and a
    // total of 1.
    l.TotalDisks = dir.LastDisk + 1;
    // The locator must come directly before the end record, as ApplyZip64End looks for it exactly
    // 20 bytes ahead of that.
    bytes = z.Bytes() + l.Bytes();
  }
  TZipEndRecord end;
  end.ThisDisk = quint16(std::min<quint32>(dir.LastDisk, ZipMax16));
  end.DirDisk = quint16(std::min<quint32>(dir.DirDisk, ZipMax16));
  end.DiskEntries = quint16(std::min<quint64>(dir.LastDiskEntries, ZipMax16));
  end.TotalEntries = quint16(std::min<quint64>(dir.TotalEntries, ZipMax16));
  end.DirSize = ZipNeeds64(dir.DirSize) ? ZipMax32 : quint32(dir.DirSize);
  // Forced to the marker whenever zip64 records are written, even for a small offset.
  // HasZip64Marker does not look at the segment fields, so an archive that needs zip64 only for
  // its segment count would otherwise be read without these records.
  end.DirOffset = zip64 ? ZipMax32 : quint32(dir.DirOffset);
  return bytes + end.Bytes();
}

// A local header has no offset, so only the sizes are looked up. When neither reads all ones, the
// extra area is not walked at all.
void TZipLocalHeader::FullSizes(quint64& uSize, quint64& cSize) const
{
  uSize = USize;
  cSize = CSize;
  if (uSize != ZipMax32 && cSize != ZipMax32)
    return;
  const QByteArray z64 = FindZipExtraField(Extra, TZipTag::Zip64);
  if (!z64.isNull())
    ApplyZip64Field(z64, uSize, cSize, nullptr);
}

void TZipCentralHeader::FullValues(quint64& uSize, quint64& cSize, quint64& offset) const
{
  uSize = USize;
  cSize = CSize;
  offset = LocalOffset;
  // Without a zip64 field an all-ones value is the value itself.
  const QByteArray z64 = FindZipExtraField(Extra, TZipTag::Zip64);
  if (!z64.isNull() && (uSize == ZipMax32 || cSize == ZipMax32 || offset == ZipMax32))
    ApplyZip64Field(z64, uSize, cSize, &offset);
}

// Packed size comes before unpacked size here, the reverse of the zip64 extra field. Without zip64
// the sizes are cut to 32 bits, so the caller must choose zip64 for larger ones.
QByteArray TZipDataDescriptor::Bytes(bool zip64) const
{
  TByteWriter w;
  w.U32(TZipSig::DataDescriptor).U32(Crc);
  if (zip64)
    w.U64(CSize).U64(USize);
  else
    w.U32(quint32(CSize)).U32(quint32(USize));
  return w.Data();
}

TZipDataDescriptor TZipDataDescriptor::Parse(TByteReader& r, bool zip64)
{
  TZipDataDescriptor d;
  quint32 first = r.U32();
  // The signature is optional: a CRC that happens to equal it is read as
  // the signature only when the record has room for it.
  const int rest = zip64 ? 20 : 12;
  // rest is the CRC and two sizes: 4 + 8 + 8 or 4 + 4 + 4. In an unsigned 32-bit record that ends
  // the reader, only 8 bytes follow the first four, so the test fails and first stays the CRC.
  if (first == TZipSig::DataDescriptor && r.Remaining() >= rest)
    first = r.U32();
  d.Crc = first;
  d.CSize = zip64 ? r.U64() : r.U32();
  d.USize = zip64 ? r.U64() : r.U32();
  return d;
}

QByteArray TZipEndRecord::Bytes() const
{
  return TByteWriter()
      .U32(TZipSig::EndRecord)
      .U16(ThisDisk)
      .U16(DirDisk)
      .U16(DiskEntries)
      .U16(TotalEntries)
      .U32(DirSize)
      .U32(DirOffset)
      .U16(Length16(Comment, N_("comment")))
      .Bytes(Comment)
      .Data();
}

TZipEndRecord TZipEndRecord::Parse(TByteReader& r)
{
  RequireSignature(r, TZipSig::EndRecord);
  TZipEndRecord e;
  e.ThisDisk = r.U16();
  e.DirDisk = r.U16();
  e.DiskEntries = r.U16();
  e.TotalEntries = r.U16();
  e.DirSize = r.U32();
  e.DirOffset = r.U32();
  e.Comment = r.Bytes(r.U16());
  return e;
}

QByteArray TZip64EndRecord::Bytes() const
{
  return TByteWriter()
      .U32(TZipSig::Zip64EndRecord)
      .U64(RecordSize)
      .U16(VersionMadeBy)
      .U16(VersionNeeded)
      .U32(ThisDisk)
      .U32(DirDisk)
      .U64(DiskEntries)
      .U64(TotalEntries)
      .U64(DirSize)
      .U64(DirOffset)
      .Data();
}

TZip64EndRecord TZip64EndRecord::Parse(TByteReader& r)
{
  RequireSignature(r, TZipSig::Zip64EndRecord);
  TZip64EndRecord e;
  e.RecordSize = r.U64();
  e.VersionMadeBy = r.U16();
  e.VersionNeeded = r.U16();
  e.ThisDisk = r.U32();
  e.DirDisk = r.U32();
  e.DiskEntries = r.U64();
  e.TotalEntries = r.U64();
  e.DirSize = r.U64();
  e.DirOffset = r.U64();
  // The size leaves out the signature and itself: 56 - 4 - 8 = 44. A larger value is accepted, and
  // the bytes beyond the known fields are not read here.
  if (e.RecordSize < 44)
    r.Fail(SafeFormat(_("zip64 end record of %d bytes"), {qint64(e.RecordSize)}));
  return e;
}

QByteArray TZip64Locator::Bytes() const
{
  return TByteWriter().U32(TZipSig::Zip64Locator).U32(Zip64Disk).U64(Zip64Offset).U32(TotalDisks).Data();
}

TZip64Locator TZip64Locator::Parse(TByteReader& r)
{
  RequireSignature(r, TZipSig::Zip64Locator);
  TZip64Locator l;
  l.Zip64Disk = r.U32();
  l.Zip64Offset = r.U64();
  l.TotalDisks = r.U32();
  return l;
}

namespace {

// Seeks to an absolute position on each call, so callers need not care where the last read left
// the stream. The buffer starts uninitialized and has content only once ReadBuffer has filled it.
QByteArray ReadAt(TStream& s, qint64 pos, qint64 count)
{
  QByteArray data(count, Qt::Uninitialized);
  s.SetPosition(pos);
  s.ReadBuffer(data.data(), count);
  return data;
}

// The offset of the end record in tail (which ends the file), or -1. An end
// record counts only when its comment runs exactly to the end of the file.
qsizetype FindEndRecord(const QByteArray& tail)
{
  // Goes backwards from the last place where 22 bytes fit; a shorter tail skips the loop. In a
  // tail of 100 bytes with a 10-byte comment the record is found at 68, as 68 + 22 + 10 = 100.
  // Signature bytes inside the comment are passed over unless the length behind them fits as well.
  for (qsizetype i = tail.size() - TZipSize::EndRecord; i >= 0; --i) {
    if (qFromLittleEndian<quint32>(tail.constData() + i) != TZipSig::EndRecord)
      continue;
    const quint16 commentLen = qFromLittleEndian<quint16>(tail.constData() + i + 20);
    if (i + TZipSize::EndRecord + commentLen == tail.size())
      return i;
  }
  return -1;
}

void ApplyZip64End(TStream& s, TZipEndInfo& info)
{
  const qint64 locPos = info.EndPos - TZipSize::Zip64Locator;
  const bool hasLocator =
      locPos >= 0 && qFromLittleEndian<quint32>(ReadAt(s, locPos, 4).constData()) == TZipSig::Zip64Locator;
  if (!hasLocator) {
    // Without zip64 records an all-ones value is the value itself (a count
    // of 0xFFFF, an offset or size of 0xFFFFFFFF); the place of the
    // directory is checked against it all the same.
    return;
  }
  const QByteArray locBytes = ReadAt(s, locPos, TZipSize::Zip64Locator);
  TByteReader lr(locBytes, _("Zip64 end locator"), locPos);
  info.Locator = TZip64Locator::Parse(lr);
  const qint64 recPos = qint64(info.Locator.Zip64Offset);
  // The first test compares without sign, so an offset that turns negative as qint64 is refused
  // before the subtraction. The second leaves room for the whole record: with the end record at
  // 1000 the locator is at 980, and the zip64 record may start at 924 at the latest.
  if (info.Locator.Zip64Offset > quint64(locPos) || locPos - recPos < TZipSize::Zip64EndRecord)
    lr.Fail(SafeFormat(_("zip64 end record offset %d out of range"), {recPos}));
  const QByteArray recBytes = ReadAt(s, recPos, TZipSize::Zip64EndRecord);
  TByteReader rr(recBytes, _("Zip64 end record"), recPos);
  info.Zip64End = TZip64EndRecord::Parse(rr);
  info.Zip64 = true;
  // Copies just the TZipDirValues part, replacing all six values at once, including those whose
  // 16- or 32-bit field held no marker. EndPos and End keep what the end record gave.
  static_cast<TZipDirValues&>(info) = info.Zip64End;
}

}  // namespace

bool ReadZipEnd(TStream& stream, TZipEndInfo& info)
{
  // Clears what an earlier call left, so after a false result info holds only defaults.
  info = TZipEndInfo();
  const qint64 size = stream.Size();
  if (size < TZipSize::EndRecord)
    return false;
  const qint64 tailLen = std::min<qint64>(size, TInputLimits::MaxZipEndSearch);
  const QByteArray tail = ReadAt(stream, size - tailLen, tailLen);
  const qsizetype at = FindEndRecord(tail);
  if (at < 0)
    return false;
  info.EndPos = size - tailLen + at;
  TByteReader r(tail.constData() + at, tail.size() - at, _("End of central directory"), info.EndPos);
  info.End = TZipEndRecord::Parse(r);
  // The narrow values are widened first; ApplyZip64End then overwrites them only if it finds a
  // locator.
  info.ThisDisk = info.End.ThisDisk;
  info.DirDisk = info.End.DirDisk;
  info.DiskEntries = info.End.DiskEntries;
  info.TotalEntries = info.End.TotalEntries;
  info.DirSize = info.End.DirSize;
  info.DirOffset = info.End.DirOffset;
  if (info.End.HasZip64Marker())
    ApplyZip64End(stream, info);
  return true;
}

QByteArray EncodeZipName(const QString& name, bool& utf8)
{
  const QByteArray bytes = NativePath(name);
  bool ascii = true;
  for (const char c : bytes)
    if (quint8(c) >= 0x80) {
      ascii = false;
      break;
    }
  // Decoding replaces invalid sequences, so only valid UTF-8 survives the round trip unchanged. A
  // lone byte 0xE9 comes back as the three bytes of U+FFFD, and utf8 stays false.
  utf8 = !ascii && QString::fromUtf8(bytes).toUtf8() == bytes;
  return bytes;
}

QString DecodeZipName(const QByteArray& stored, bool utf8, quint8 host)
{
  // Returns before the replacement below, so a backslash in a Unix name is kept; the utf8 flag
  // plays no part here.
  if (ZipHostIsUnix(host))
    return PathFromNative(stored);
  QString name = utf8 ? QString::fromUtf8(stored) : FromWindows1252(OemToAnsiName(stored));
  name.replace(u'\\', u'/');
  return name;
}

bool IsZipDirEntry(const QString& name, quint32 externalAttr, quint8 host)
{
  // A Unix mode, when present, overrides the DOS directory attribute. 0x41ED0000 shifts down to
  // 0x41ED (octal 040755), a directory; with a high half of 0 the DOS rules below decide.
  if (ZipHostIsUnix(host) && (externalAttr >> 16) != 0)
    return S_ISDIR(externalAttr >> 16) || name.endsWith(u'/');
  return name.endsWith(u'/') || (!ZipHostIsUnix(host) && name.endsWith(u'\\')) || (externalAttr & faDirectory) != 0;
}

namespace {

constexpr qint64 kFileTimeTicks = 10000000;       // per second
constexpr qint64 kFileTimeTo1970 = 11644473600LL;  // seconds from 1601 to 1970

qint64 UnixSecondsOf(qint64 fileTime)
{
  const qint64 ticks = fileTime - kFileTimeTo1970 * kFileTimeTicks;
  // Rounds down, also before 1970, where plain division would round towards zero. One tick before
  // 1970 gives -1, not 0, and so falls outside the extended timestamp's range.
  return ticks >= 0 ? ticks / kFileTimeTicks : -((-ticks + kFileTimeTicks - 1) / kFileTimeTicks);
}

qint64 FileTimeOfSeconds(qint64 seconds)
{
  return (seconds + kFileTimeTo1970) * kFileTimeTicks;
}

}  // namespace

namespace {

bool InExtendedTimeRange(qint64 seconds)
{
  // The 32 bits without sign, as unzip, 7-Zip and bsdtar read them; a time
  // before 1970 goes into the NTFS field, which no reader takes for another.
  return seconds >= 0 && seconds <= qint64(ZipMax32);
}

}  // namespace

// Must take the same decision as ZipUnixExtra, or a time compared after reading back would differ.
// 1.5 seconds after 1970 becomes 1 second; a time outside the range keeps its fraction, since the
// NTFS field stores full ticks. Values of 0 or less get no field and pass through.
qint64 ZipStoredWriteTime(qint64 writeTime)
{
  if (writeTime <= 0)
    return writeTime;
  const qint64 seconds = UnixSecondsOf(writeTime);
  return InExtendedTimeRange(seconds) ? FileTimeOfSeconds(seconds) : writeTime;
}

QByteArray ZipUnixExtra(const TZipUnixFields& fields)
{
  QByteArray extra;
  // The extended timestamp is a flag byte of 1 (write time only) and 4 bytes of seconds. The NTFS
  // field has 4 reserved bytes, then attribute 1 with 24 bytes: three times of 8 bytes, all set to
  // the write time.
  if (fields.WriteTime > 0) {
    const qint64 seconds = UnixSecondsOf(fields.WriteTime);
    if (InExtendedTimeRange(seconds))
      extra += ZipExtraField(TZipTag::ExtendedTime, TByteWriter().U8(1).U32(quint32(seconds)).Data());
    else
      extra += ZipExtraField(TZipTag::Ntfs, TByteWriter()
                                                .U32(0)
                                                .U16(1)
                                                .U16(24)
                                                .U64(quint64(fields.WriteTime))
                                                .U64(quint64(fields.WriteTime))
                                                .U64(quint64(fields.WriteTime))
                                                .Data());
  }
  // Both ids must be known and fit 32 bits, or the field is left out entirely; a -1 must not be
  // stored as a huge id.
  if (fields.Uid >= 0 && fields.Gid >= 0 && fields.Uid <= qint64(ZipMax32) && fields.Gid <= qint64(ZipMax32))
    extra += ZipExtraField(TZipTag::UnixIds,
                           TByteWriter().U8(1).U8(4).U32(quint32(fields.Uid)).U8(4).U32(quint32(fields.Gid)).Data());
  return extra;
}

qint64 ZipExtendedWriteTime(const QByteArray& data, quint32 dosTime)
{
  // Bit 0 of the flags says that a write time is present; it then comes first, directly behind the
  // flag byte.
  if (data.size() < 5 || !(quint8(data[0]) & 1))
    return 0;
  const quint32 raw = qFromLittleEndian<quint32>(data.constData() + 1);
  qint64 seconds = qint64(raw);
  // Below 0x80000000 both readings agree. For 0xFFFFFFFF and a DOS time of 1980, -1 is about 10
  // years away and 4294967295 about 126, so -1 wins. The readings lie 2^32 seconds apart, so the
  // time zone offset in the local DOS time hardly matters. Without a usable DOS time the unsigned
  // reading stays.
  if (raw & 0x80000000u) {
    const qint64 dos = qint64(DosTimeToUnixTime(qint32(dosTime)));
    const qint64 negative = qint64(qint32(raw));
    if (dos > 0 && std::llabs(negative - dos) < std::llabs(seconds - dos))
      seconds = negative;
  }
  return FileTimeOfSeconds(seconds);
}

bool ZipUnixIds(const QByteArray& data, qint64& uid, qint64& gid)
{
  // Version 1, then each id as its size and that many bytes.
  TByteReader r(data, _("Unix ids field"));
  if (r.Remaining() < 1 || r.U8() != 1)
    return false;
  qint64 ids[2] = {-1, -1};
  for (qint64& id : ids) {
    if (r.Remaining() < 1)
      return false;
    const quint8 size = r.U8();
    // At most 8 bytes keeps the shift below within 64 bits. Size 0 is accepted and gives id 0.
    if (size > r.Remaining() || size > 8)
      return false;
    quint64 value = 0;
    // Lowest byte first: E8 03 00 00 gives 0xE8 + 0x300 = 1000.
    for (int i = 0; i < size; ++i)
      value |= quint64(r.U8()) << (8 * i);
    // Refuses what would turn negative as qint64, since -1 stands for an unknown id.
    if (value > quint64(std::numeric_limits<qint64>::max()))
      return false;
    id = qint64(value);
  }
  // Assigned only once both ids have been read, so on false the caller's values are untouched.
  uid = ids[0];
  gid = ids[1];
  return true;
}
