#include "transfer/ZipRecords.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"
#include "transfer/ExtFileTools.h"

#include <QtEndian>
#include <algorithm>

namespace {

void RequireSignature(TByteReader& r, quint32 expected)
{
  const quint32 sig = r.U32();
  if (sig != expected)
    r.Fail(SafeFormat(_("signature 0x%.8x expected, 0x%.8x found"), {expected, sig}));
}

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
    l.TotalDisks = dir.LastDisk + 1;
    bytes = z.Bytes() + l.Bytes();
  }
  TZipEndRecord end;
  end.ThisDisk = quint16(std::min<quint32>(dir.LastDisk, ZipMax16));
  end.DirDisk = quint16(std::min<quint32>(dir.DirDisk, ZipMax16));
  end.DiskEntries = quint16(std::min<quint64>(dir.LastDiskEntries, ZipMax16));
  end.TotalEntries = quint16(std::min<quint64>(dir.TotalEntries, ZipMax16));
  end.DirSize = ZipNeeds64(dir.DirSize) ? ZipMax32 : quint32(dir.DirSize);
  end.DirOffset = zip64 ? ZipMax32 : quint32(dir.DirOffset);
  return bytes + end.Bytes();
}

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
  if (info.Locator.Zip64Offset > quint64(locPos) || locPos - recPos < TZipSize::Zip64EndRecord)
    lr.Fail(SafeFormat(_("zip64 end record offset %d out of range"), {recPos}));
  const QByteArray recBytes = ReadAt(s, recPos, TZipSize::Zip64EndRecord);
  TByteReader rr(recBytes, _("Zip64 end record"), recPos);
  info.Zip64End = TZip64EndRecord::Parse(rr);
  info.Zip64 = true;
  static_cast<TZipDirValues&>(info) = info.Zip64End;
}

}  // namespace

bool ReadZipEnd(TStream& stream, TZipEndInfo& info)
{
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
  utf8 = !IsOemName(name);
  return utf8 ? name.toUtf8() : AnsiToOemName(name.toLatin1());
}

QString DecodeZipName(const QByteArray& stored, bool utf8)
{
  QString name = utf8 ? QString::fromUtf8(stored) : FromWindows1252(OemToAnsiName(stored));
  name.replace(u'\\', u'/');
  return name;
}

bool IsZipDirEntry(const QString& name, quint32 externalAttr)
{
  return name.endsWith(u'/') || name.endsWith(u'\\') || (externalAttr & faDirectory) != 0;
}
