/*
 * Finds, checks and reads the central directory of a zip archive, and matches each requested entry
 * with its local header. LocateZipDirectory reads the end records and checks where the directory
 * must lie; the TZipDirInfo it returns drives ReadZipDirectory, where a TDirectoryWalker steps
 * through the segments and hands a TZipDirEntry per record to a sink. ReadZipEntryHeader takes
 * such an entry and leaves the stream at its data. The functions move the position of the streams
 * they are given. Damage and read failures met while parsing are turned into EZipFormatError with
 * a result number. The last two functions convert between TZipDirEntry and TPkHeader.
 */
#include "transfer/ZipDirectory.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipBase.h"

#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

// Upper limit for the unsigned 64-bit values of the records: sizes and offsets are kept as qint64,
// so a larger value has to be refused or clamped before the cast, or it would turn negative.
constexpr quint64 kInt64Max = quint64(std::numeric_limits<qint64>::max());
// Central entries are read in windows of this size; one entry (46 bytes and
// three fields of at most 65535 bytes) always fits.
constexpr qint64 kDirWindow = 256 * 1024;

[[noreturn]] void Fail(int number, const QString& text)
{
  throw EZipFormatError(number, text);
}

// Runs read; what it raises leaves as EZipFormatError with the message
// kept: a damaged record as damagedNumber, a failed read as ReadFile.
void WithZipFormatErrors(int damagedNumber, const std::function<void()>& read)
{
  try {
    read();
  } catch (const EZipFormatError&) {
    // Already carries the number chosen at the place of the error, so it must not be renumbered by
    // the handlers below.
    throw;
  } catch (const EFormatError& e) {
    Fail(damagedNumber, e.Message());
  } catch (const EStreamError& e) {
    Fail(TCopyResult::ReadFile, e.Message());
  }
}

qint64 SizeOf(TStream& s)
{
  const qint64 size = s.Size();
  if (size < 0)
    Fail(TCopyResult::ReadFile, _("The archive's size cannot be read"));
  return size;
}

// Moves the stream's position. The buffer starts uninitialized, which is harmless because a short
// read raises instead of returning it.
QByteArray ReadAt(TStream& s, qint64 pos, qint64 count)
{
  QByteArray data(count, Qt::Uninitialized);
  s.SetPosition(pos);
  if (s.ReadFull(data.data(), count) != count)
    Fail(TCopyResult::ReadFile, SafeFormat(_("The archive ends before offset %d"), {pos + count}));
  return data;
}

// Where zip64 end records start before the end record: some writers add
// them although no field of the end record asks for them. -1 without.
qint64 UnaskedZip64Records(TStream& last, qint64 endPos)
{
  // Without this check the subtractions below could go negative and, once cast to quint64, pass as
  // huge offsets.
  if (endPos < TZipSize::Zip64Locator + TZipSize::Zip64EndRecord)
    return -1;
  const QByteArray bytes = ReadAt(last, endPos - TZipSize::Zip64Locator, TZipSize::Zip64Locator);
  if (qFromLittleEndian<quint32>(bytes.constData()) != TZipSig::Zip64Locator)
    return -1;
  TByteReader r(bytes, _("Zip64 end locator"), endPos - TZipSize::Zip64Locator);
  const quint64 at = TZip64Locator::Parse(r).Zip64Offset;
  // The record has to end at or before the locator. With a 20-byte locator and a 56-byte record,
  // endPos 1000 puts the locator at 980 and allows a record start up to 924.
  return at <= quint64(endPos - TZipSize::Zip64Locator - TZipSize::Zip64EndRecord) ? qint64(at) : -1;
}

// Returns when the directory's position, size and entry count agree with the end records, and
// raises otherwise, so the walker can start from plausible values.
void CheckDirectoryPlace(TStream& last, const TZipDirInfo& info, const TZipEndInfo& end)
{
  if (info.DirDisk > info.ThisDisk)
    Fail(TCopyResult::InvalidZipFormat,
         SafeFormat(_("The central directory starts in segment %d, after the last one (%d)"),
                    {qint64(info.DirDisk), qint64(info.ThisDisk)}));
  // Dividing avoids the overflow that multiplying a huge count could cause. A directory of 100
  // bytes holds at most 100 / 46 = 2 entries, so a count of 3 is refused.
  if (info.Count > info.DirSize / TZipSize::CentralHeader)
    Fail(TCopyResult::InvalidZipFormat,
         SafeFormat(_("The central directory of %d bytes cannot hold %d entries"),
                    {qint64(std::min(info.DirSize, kInt64Max)), qint64(std::min(info.Count, kInt64Max))}));
  if (info.Zip64 && end.Locator.Zip64Disk != info.ThisDisk)
    Fail(TCopyResult::InvalidZipFormat,
         SafeFormat(_("The zip64 end record is in segment %d, not in the last one (%d)"),
                    {qint64(end.Locator.Zip64Disk), qint64(info.ThisDisk)}));
  // A directory that starts in an earlier segment cannot be checked by offset arithmetic here; the
  // walker checks its bounds while reading.
  if (info.DirDisk != info.ThisDisk)
    return;
  // In the last segment the directory ends where the end records begin.
  quint64 dirEnd = info.Zip64 ? end.Locator.Zip64Offset : quint64(end.EndPos);
  // The first comparison keeps the unsigned subtraction from wrapping. dirEnd is captured by
  // reference, so the second call sees the value moved below. Offset 700 with size 300 fits an end
  // of 1000; with 76 bytes of zip64 records in between, the end is first 1076 and fails, then
  // becomes 1000 and fits.
  auto fits = [&] { return info.DirOffset <= dirEnd && dirEnd - info.DirOffset == info.DirSize; };
  if (!fits() && !info.Zip64) {
    const qint64 records = UnaskedZip64Records(last, end.EndPos);
    if (records >= 0)
      dirEnd = quint64(records);
  }
  if (!fits())
    Fail(TCopyResult::InvalidZipFormat,
         SafeFormat(_("The central directory at offset %d with %d bytes does not end at the end "
                       "records (offset %d)"),
                    {qint64(std::min(info.DirOffset, kInt64Max)), qint64(std::min(info.DirSize, kInt64Max)),
                     qint64(dirEnd)}));
}

// The last-write time of an NTFS field: 4 reserved bytes, then attributes
// of which tag 1 holds the write, access and creation time.
qint64 NtfsWriteTime(const QByteArray& data)
{
  // A malformed time field costs the exact time, not the entry.
  try {
    TByteReader r(data, _("NTFS field"));
    r.Skip(4);
    // An attribute needs 4 bytes for tag and size; fewer left over are ignored. Attributes with
    // other tags are stepped over by their size.
    while (r.Remaining() >= 4) {
      const quint16 tag = r.U16();
      const quint16 size = r.U16();
      TByteReader attr = r.Sub(size, _("NTFS attribute"));
      if (tag == 1 && size >= 8)
        return qint64(std::min<quint64>(attr.U64(), kInt64Max));
    }
  } catch (const EFormatError&) {
  }
  // Reached without a usable tag 1 attribute as well as after a malformed field; the caller then
  // falls back to the extended timestamp.
  return 0;
}

// The sizes and the offset come in with the header's 32-bit values and are replaced where a zip64
// field supplies wider ones. When a tag is repeated, the later field generally overwrites the
// earlier one.
void ApplyExtraFields(TZipDirEntry& e, const TZipCentralHeader& h, quint64& uSize, quint64& cSize,
                      quint64& offset)
{
  // Held back until the loop ends, since the fields may come in either order and the NTFS time has
  // to win.
  qint64 unixTime = 0;
  for (const TZipExtraField& f : ParseZipExtraFields(h.Extra)) {
    switch (f.Tag) {
    case TZipTag::Ntfs:
      e.WriteTime = NtfsWriteTime(f.Data);
      break;
    case TZipTag::ExtendedTime:
      unixTime = ZipExtendedWriteTime(f.Data, h.DosTime);
      break;
    case TZipTag::UnixIds:
      // Both ids are reset together, so a field that fails halfway cannot leave one id without the
      // other.
      if (!ZipUnixIds(f.Data, e.Uid, e.Gid))
        e.Uid = e.Gid = -1;
      break;
    case TZipTag::Zip64:
      ApplyZip64Field(f.Data, uSize, cSize, &offset, &e.DiskStart);
      break;
    case TZipTag::Aes:
      // Shorter fields are skipped, which leaves AesVersion at its default; ReadZipEntryHeader
      // uses version 0 as the sign that the local header's field is needed.
      if (f.Data.size() >= 7) {
        TByteReader r(f.Data, _("AES field"));
        const TPKExtraEncField aes = TPKExtraEncField::Parse(r);
        e.AesVersion = aes.Version;
        e.AesMode = aes.Mode;
        e.AesMethod = aes.Method;
      }
      break;
    case TZipTag::EncryptedName:
      e.NameBlock = f.Data;
      break;
    default:
      break;
    }
  }
  // The NTFS time is the finer one.
  if (e.WriteTime <= 0)
    e.WriteTime = unixTime;
}

TZipDirEntry EntryFromHeader(const TZipCentralHeader& h, quint64 index, qint64 pos)
{
  TZipDirEntry e;
  e.Name = h.Name;
  e.VersionMadeBy = h.VersionMadeBy;
  e.VersionNeeded = h.VersionNeeded;
  e.Flags = h.Flags;
  e.Method = h.Method;
  e.DosTime = h.DosTime;
  e.Crc = h.Crc;
  e.ExternalAttr = h.ExternalAttr;
  e.DiskStart = h.DiskStart;
  e.RecordSize = int(h.Size());
  // Kept unsigned until the zip64 field has been applied, because the range check below must see
  // the final values.
  quint64 uSize = h.USize, cSize = h.CSize, offset = h.LocalOffset;
  try {
    ApplyExtraFields(e, h, uSize, cSize, offset);
  } catch (const EFormatError& ex) {
    // Raised again with the entry's index and offset, which the field parsers do not know.
    Fail(TCopyResult::ReadFile,
         SafeFormat(_("Central entry %d at offset %d: %s"), {qint64(index), pos, ex.Message()}));
  }
  if (uSize > kInt64Max || cSize > kInt64Max || offset > kInt64Max)
    Fail(TCopyResult::InvalidZipFormat,
         SafeFormat(_("Central entry %d at offset %d: a size or offset beyond 2^63"), {qint64(index), pos}));
  e.USize = qint64(uSize);
  e.CSize = qint64(cSize);
  e.Offset = qint64(offset);
  return e;
}

// Reads central entries through windows of one segment after another.
class TDirectoryWalker {
public:
  TDirectoryWalker(const TZipDirInfo& info, const TZipSegmentSource& segment)
      : FInfo(info), FSegmentSource(segment), FDisk(info.DirDisk)
  {
    // An offset beyond qint64 is clamped to the maximum, so Open refuses it as behind the
    // segment's end instead of seeing a negative position.
    Open(FDisk, qint64(std::min(info.DirOffset, kInt64Max)));
  }

  quint64 Consumed() const { return FConsumed; }

  // Returns the entry at the current position, puts its offset within its segment into where, and
  // advances behind it. It raises when no complete entry follows.
  TZipCentralHeader Next(quint64 index, qint64& where)
  {
    // An entry lies whole within one segment, so the walker moves on only when the current one is
    // used up exactly; an entry cut by the segment's end is an error in Window.
    if (FPos == FSize)
      NextSegment();
    // Cannot wrap: Window refuses an entry longer than what is left, so FConsumed stays at or
    // below DirSize.
    const quint64 dirLeft = FInfo.DirSize - FConsumed;
    // Only the fixed part is asked for first, since it holds the three lengths that give the full
    // size.
    const qint64 fixed = Window(index, TZipSize::CentralHeader, dirLeft);
    const char* p = FWindow.constData() + (FPos - FWindowPos);
    if (qFromLittleEndian<quint32>(p) != TZipSig::CentralHeader)
      Fail(TCopyResult::IllegalZipSignature,
           SafeFormat(_("Central entry %d at offset %d: signature 0x%.8x expected, 0x%.8x found"),
                      {qint64(index), FPos, TZipSig::CentralHeader, qFromLittleEndian<quint32>(p)}));
    // Lengths of name, extra field and comment. With 10, 20 and 0 the entry takes 46 + 30 = 76
    // bytes.
    const qint64 total = fixed + qFromLittleEndian<quint16>(p + 28) + qFromLittleEndian<quint16>(p + 30) +
                         qFromLittleEndian<quint16>(p + 32);
    // May replace the window, after which p is no longer valid; the reader below therefore
    // computes its pointer anew.
    Window(index, total, dirLeft);
    TByteReader r(FWindow.constData() + (FPos - FWindowPos), total, _("Central entry"), FPos);
    const TZipCentralHeader h = TZipCentralHeader::Parse(r);
    where = FPos;
    FPos += total;
    FConsumed += quint64(total);
    return h;
  }

private:
  void Open(quint32 disk, qint64 pos)
  {
    // The segment source must keep this stream alive until the next Open or the end of the walk.
    FStream = &FSegmentSource(disk);
    FSize = SizeOf(*FStream);
    if (pos > FSize)
      Fail(TCopyResult::InvalidZipFormat,
           SafeFormat(_("The central directory starts at offset %d, behind the end of its segment (%d bytes)"),
                      {pos, FSize}));
    FPos = pos;
    // Positions restart in each segment, so old bytes left here could be taken for bytes of the
    // new one.
    FWindow.clear();
    FWindowPos = pos;
  }

  void NextSegment()
  {
    if (FDisk >= FInfo.ThisDisk)
      Fail(TCopyResult::ReadFile, _("The central directory ends before its last entry"));
    Open(++FDisk, 0);
  }

  // Makes sure need bytes from FPos are in the window; they must lie within
  // the directory and the segment.
  qint64 Window(quint64 index, qint64 need, quint64 dirLeft)
  {
    if (quint64(need) > dirLeft)
      Fail(TCopyResult::InvalidZipFormat,
           SafeFormat(_("Central entry %d at offset %d runs past the end of the central directory"),
                      {qint64(index), FPos}));
    if (need > FSize - FPos)
      Fail(TCopyResult::ReadFile,
           SafeFormat(_("Central entry %d at offset %d: the segment ends after %d of its %d bytes"),
                      {qint64(index), FPos, FSize - FPos, need}));
    // Reloads from the entry's start, not from the old window's end, so an entry is always
    // contiguous. In a window of 262144 bytes from 0, an entry at 262100 needs bytes up to 262146
    // and causes a reload from 262100.
    if (FPos < FWindowPos || FPos + need > FWindowPos + FWindow.size()) {
      const qint64 len = std::max(need, std::min<qint64>({kDirWindow, FSize - FPos,
                                                          qint64(std::min<quint64>(dirLeft, kInt64Max))}));
      FWindow = ReadAt(*FStream, FPos, len);
      FWindowPos = FPos;
    }
    return need;
  }

  // Both references must outlive the walker; ReadZipDirectory passes on its own parameters.
  const TZipDirInfo& FInfo;
  const TZipSegmentSource& FSegmentSource;
  quint32 FDisk;
  TStream* FStream = nullptr;
  qint64 FSize = 0;
  qint64 FPos = 0;
  // Counts across all segments, unlike FPos, and is compared with DirSize at the end.
  quint64 FConsumed = 0;
  QByteArray FWindow;
  qint64 FWindowPos = 0;
};

}  // namespace

// For an AES entry this accepts the outer method only; the method inside the AES data is not
// looked at.
bool IsSupportedZipMethod(quint16 method)
{
  return method == TZipMethod::Stored || method == TZipMethod::Deflated || method == TZipMethod::Aes;
}

TZipDirInfo LocateZipDirectory(TStream& last)
{
  TZipEndInfo end;
  WithZipFormatErrors(TCopyResult::IllegalZipSignature, [&] {
    if (!ReadZipEnd(last, end))
      Fail(TCopyResult::IllegalZipSignature, _("There is no end of central directory record"));
  });
  TZipDirInfo info;
  info.ThisDisk = end.ThisDisk;
  info.DirDisk = end.DirDisk;
  info.Count = end.TotalEntries;
  info.DirSize = end.DirSize;
  info.DirOffset = end.DirOffset;
  // Where the end records begin: at the zip64 end record when it is in use, else at the classic
  // one.
  info.EndPos = end.Zip64 ? qint64(end.Locator.Zip64Offset) : end.EndPos;
  info.Zip64 = end.Zip64;
  CheckDirectoryPlace(last, info, end);
  return info;
}

// The sink gets each entry as soon as it is read, so it may have received many before a later one
// raises. Stream and format errors raised by the sink itself are converted too.
void ReadZipDirectory(const TZipDirInfo& info, const TZipSegmentSource& segment,
                      const std::function<void(quint64 index, TZipDirEntry& entry)>& sink)
{
  WithZipFormatErrors(TCopyResult::ReadFile, [&] {
    TDirectoryWalker walker(info, segment);
    for (quint64 i = 0; i < info.Count; ++i) {
      qint64 where = 0;
      const TZipCentralHeader h = walker.Next(i, where);
      TZipDirEntry e = EntryFromHeader(h, i, where);
      sink(i, e);
    }
    // Entries beyond the count would be dropped without a word.
    if (walker.Consumed() != info.DirSize)
      Fail(TCopyResult::InvalidZipFormat,
           SafeFormat(_("The central directory holds %d bytes more than its %d entries that the end record "
                        "counts"),
                      {qint64(std::min(info.DirSize - walker.Consumed(), kInt64Max)),
                       qint64(std::min(info.Count, kInt64Max))}));
  });
}

// Treats archive as every segment. The first entry with the offset wins, but the walk goes on to
// the end, so damage behind the match still raises. Without a match entry stays unchanged, while
// dir is filled.
bool FindZipDirEntry(TStream& archive, qint64 localOffset, TZipDirEntry& entry, TZipDirInfo& dir)
{
  dir = LocateZipDirectory(archive);
  bool found = false;
  ReadZipDirectory(dir, [&](quint32) -> TStream& { return archive; },
                   [&](quint64, TZipDirEntry& e) {
                     if (!found && e.Offset == localOffset) {
                       entry = e;
                       found = true;
                     }
                   });
  return found;
}

QString ZipEntryDisplayName(const TZipDirEntry& entry)
{
  // The high byte of VersionMadeBy is the host system: 0x0314 gives host 3 and version 20.
  return DecodeZipName(entry.Name, entry.Flags & TZipFlag::Utf8, quint8(entry.VersionMadeBy >> 8));
}

bool ZipEntryIsDir(const TZipDirEntry& entry)
{
  return IsZipDirEntry(ZipEntryDisplayName(entry), entry.ExternalAttr, quint8(entry.VersionMadeBy >> 8));
}

namespace {

void CheckLocalAgainstCentral(const TZipLocalHeader& h, const TZipDirEntry& entry, const QString& what)
{
  if (h.Method != entry.Method)
    Fail(TCopyResult::ReadFile, SafeFormat(_("%s: the local header says method %d, the central directory %d"),
                                           {what, h.Method, entry.Method}));
  // The exclusive or leaves the bits that differ, and the mask keeps just the encryption bit;
  // other flags may differ.
  if ((h.Flags ^ entry.Flags) & TZipFlag::Encrypted)
    Fail(TCopyResult::ReadFile,
         SafeFormat(_("%s: the local header and the central directory disagree on encryption"), {what}));
  // An enciphered name is compared as stored, a placeholder in both.
  if (!(entry.Flags & TZipFlag::EncryptedName) && h.Name != entry.Name)
    Fail(TCopyResult::ReadFile,
         SafeFormat(_("%s: the local header names \"%s\""),
                    {what, DecodeZipName(h.Name, h.Flags & TZipFlag::Utf8, quint8(entry.VersionMadeBy >> 8))}));
  if (h.Flags & TZipFlag::DataDescriptor)
    return;  // CRC and sizes follow the data; the central entry has them
  quint64 uSize = 0, cSize = 0;
  h.FullSizes(uSize, cSize);
  if (h.Crc != entry.Crc || uSize != quint64(entry.USize) || cSize != quint64(entry.CSize))
    Fail(TCopyResult::ReadFile,
         SafeFormat(_("%s: the local header says CRC 0x%.8x and %d/%d bytes, the central directory "
                      "0x%.8x and %d/%d bytes"),
                    {what, h.Crc, qint64(std::min(cSize, kInt64Max)), qint64(std::min(uSize, kInt64Max)),
                     entry.Crc, entry.CSize, entry.USize}));
}

}  // namespace

// On success the stream stands at the first data byte and info is filled; info is not touched
// before the checks have passed. A negative dataEnd means the end of the data area is unknown and
// skips that check.
void ReadZipEntryHeader(TStream& stream, const TZipDirEntry& entry, qint64 dataEnd, TZipFileInfo& info)
{
  const QString name = ZipEntryDisplayName(entry);
  const QString what = SafeFormat(_("Local header of \"%s\" at offset %d"), {name, entry.Offset});
  WithZipFormatErrors(TCopyResult::ReadFile, [&] {
    const qint64 size = SizeOf(stream);
    // Subtracting from the size avoids an overflow with a very large offset, and in a stream
    // shorter than a local header the right side is negative, so any offset fails.
    if (entry.Offset > size - TZipSize::LocalHeader)
      Fail(TCopyResult::ReadFile, SafeFormat(_("%s: behind the end of its segment"), {what}));
    const QByteArray fixed = ReadAt(stream, entry.Offset, TZipSize::LocalHeader);
    if (qFromLittleEndian<quint32>(fixed.constData()) != TZipSig::LocalHeader)
      Fail(TCopyResult::ReadFile, SafeFormat(_("%s: missing (signature 0x%.8x)"),
                                             {what, qFromLittleEndian<quint32>(fixed.constData())}));
    const qint64 varLen = qint64(qFromLittleEndian<quint16>(fixed.constData() + 26)) +
                          qFromLittleEndian<quint16>(fixed.constData() + 28);
    // An entry at 100 with an 8-byte name and 20 extra bytes has its data at 100 + 30 + 28 = 158.
    const qint64 dataPos = entry.Offset + TZipSize::LocalHeader + varLen;
    if (dataPos > size)
      Fail(TCopyResult::ReadFile, SafeFormat(_("%s: the segment ends inside it"), {what}));
    const QByteArray whole = fixed + ReadAt(stream, entry.Offset + TZipSize::LocalHeader, varLen);
    TByteReader r(whole, what, entry.Offset);
    const TZipLocalHeader h = TZipLocalHeader::Parse(r);
    CheckLocalAgainstCentral(h, entry, what);
    if ((entry.Flags & TZipFlag::Encrypted) && entry.Method != TZipMethod::Aes)
      Fail(TCopyResult::UnsupportedFormat,
           SafeFormat(_("%s: the entry uses the traditional zip encryption, which is not supported"), {what}));
    // With data at 158 and dataEnd 1000, up to 842 bytes are accepted.
    if (dataEnd >= 0 && entry.CSize > dataEnd - dataPos)
      Fail(TCopyResult::ReadFile,
           SafeFormat(_("%s: its %d bytes of data run past offset %d"), {what, entry.CSize, dataEnd}));
    info = TZipFileInfo();
    info.Filename = name;
    // The flags come from the local header; CRC and sizes come from the central entry, as the
    // local ones may be unset when a data descriptor follows.
    info.Flag = h.Flags;
    info.Method = entry.Method;
    info.TimeStamp = entry.DosTime;
    info.Crc = entry.Crc;
    info.CSize = entry.CSize;
    info.USize = entry.USize;
    info.KeyMode = entry.AesMode;
    info.EncMeth = entry.AesMethod;
    info.EncVers = entry.AesVersion;
    const QByteArray aes = FindZipExtraField(h.Extra, TZipTag::Aes);
    if (aes.size() >= 7) {
      TByteReader ar(aes, _("AES field"));
      const TPKExtraEncField local = TPKExtraEncField::Parse(ar);
      // The local field's key strength replaces the central one, while method and version are
      // taken from it only if the central entry had no AES version.
      info.KeyMode = local.Mode;
      if (entry.AesVersion == 0) {
        info.EncMeth = local.Method;
        info.EncVers = local.Version;
      }
    }
    stream.SetPosition(dataPos);
  });
}

// Counterpart of PkHeaderOf. The enciphered-name block and the record size are not carried over
// and keep their defaults.
TZipDirEntry ZipDirEntryOf(const TPkHeader& h)
{
  TZipDirEntry e;
  e.Name = h.FName;
  e.VersionNeeded = h.PkVersion;
  e.VersionMadeBy = quint16(h.Host) << 8 | h.PkVersion;
  e.Flags = h.GpFlag;
  e.Method = h.CompMethod;
  e.DosTime = h.TimeStamp;
  e.Crc = h.CRC;
  // Mode in the high half, classic attributes in the low half: 0x81A4 and 0x20 give 0x81A40020.
  // The cast to quint32 comes before the shift, which could otherwise overflow a signed int.
  e.ExternalAttr = quint32(h.UnixMode) << 16 | h.Attr;
  e.WriteTime = h.WriteTime;
  e.Uid = h.Uid;
  e.Gid = h.Gid;
  e.AesVersion = h.EncVers;
  e.AesMode = quint8(h.EncMode);
  e.AesMethod = h.EncMeth;
  e.DiskStart = h.Segment;
  e.Offset = h.Offset;
  e.CSize = h.CSize;
  e.USize = h.USize;
  return e;
}

// errCode is stored as given. The version comes from VersionNeeded, so the low byte of
// VersionMadeBy is lost on a round trip. Record size and segment are clamped to 0xFFFF instead of
// wrapping, and the high attribute bits count as a mode only for a Unix host.
TPkHeader PkHeaderOf(const TZipDirEntry& e, quint32 errCode)
{
  const quint8 host = quint8(e.VersionMadeBy >> 8);
  return TPkHeader{.FName = e.Name,
                   .ErrCode = errCode,
                   .TimeStamp = e.DosTime,
                   .CRC = e.Crc,
                   .PkVersion = e.VersionNeeded,
                   .GpFlag = e.Flags,
                   .Attr = quint16(e.ExternalAttr),
                   .CompMethod = e.Method,
                   .DirLength = quint16(std::min(e.RecordSize, 0xFFFF)),
                   .Segment = quint16(std::min<quint32>(e.DiskStart, 0xFFFF)),
                   .EncMode = e.AesMode,
                   .EncVers = e.AesVersion,
                   .EncMeth = e.AesMethod,
                   .Offset = e.Offset,
                   .CSize = e.CSize,
                   .USize = e.USize,
                   .WriteTime = e.WriteTime,
                   .Host = host,
                   .UnixMode = ZipHostIsUnix(host) ? quint16(e.ExternalAttr >> 16) : quint16(0),
                   .Uid = e.Uid,
                   .Gid = e.Gid};
}
