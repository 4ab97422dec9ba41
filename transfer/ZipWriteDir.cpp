// TZipWrite: segments, the central directory and end records, verification,
// deleting and renaming the archive.

#include "transfer/ZipWrite.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipDirectory.h"
#include "transfer/ZipSegments.h"

namespace {

constexpr int Err(int number)
{
  return TCopyResult::ClassError | number;
}

// Seconds over which a segment rename is retried.
constexpr unsigned kRenameWait = 5;
// How long the free space of the archive's folder may take to answer.
constexpr int kProbeTimeoutMs = 10000;
// The result number of a failed rename of the archive.
constexpr int kRenameFailed = 39;

// Values from 0xFFFFFFFF on do not fit a 32-bit field of the end records:
// the all-ones value there reads as the marker of zip64 records.
bool Needs64(qint64 v)
{
  return quint64(v) >= ZipMax32;
}

TZipCentralHeader CentralFor(const TPkHeader& h, const TPKExtraEncField& aesTemplate)
{
  TZipCentralHeader c;
  c.Flags = h.GpFlag;
  c.Method = h.CompMethod;
  c.DosTime = h.TimeStamp;
  c.Crc = h.EncMode != 0 && h.EncVers == 2 ? 0 : h.CRC;
  c.DiskStart = h.Segment;
  c.ExternalAttr = h.Attr;
  c.Name = h.FName;
  // A zip64 field is written when a value is beyond 32 bits; it then holds
  // every value whose field reads all ones, an exact 0xFFFFFFFF too, so
  // that no reader takes another value for it. Without such a value an
  // exact 0xFFFFFFFF stays in its field, as the other writers keep it.
  const auto beyond = [](qint64 v) { return quint64(v) > ZipMax32; };
  const bool any = beyond(h.USize) || beyond(h.CSize) || beyond(h.Offset);
  TByteWriter z64;
  c.USize = quint32(std::min<quint64>(quint64(h.USize), ZipMax32));
  c.CSize = quint32(std::min<quint64>(quint64(h.CSize), ZipMax32));
  c.LocalOffset = quint32(std::min<quint64>(quint64(h.Offset), ZipMax32));
  if (any && c.USize == ZipMax32)
    z64.U64(quint64(h.USize));
  if (any && c.CSize == ZipMax32)
    z64.U64(quint64(h.CSize));
  if (any && c.LocalOffset == ZipMax32)
    z64.U64(quint64(h.Offset));
  quint16 version = h.PkVersion;
  if (!z64.Data().isEmpty()) {
    c.Extra += ZipExtraField(TZipTag::Zip64, z64.Data());
    version = std::max(version, TZipVersion::Zip64);
  }
  if (h.EncMode != 0) {
    TPKExtraEncField aes = aesTemplate;
    aes.Version = h.EncVers;
    aes.Method = h.EncMeth;
    c.Extra += aes.Bytes();
    if (h.GpFlag & TZipFlag::EncryptedName)
      c.Extra += ZipExtraField(TZipTag::EncryptedName, h.EBuffer);
  }
  c.VersionMadeBy = c.VersionNeeded = version;
  return c;
}

}  // namespace

// --- Segments --------------------------------------------------------------------

int TZipWrite::NewSegment()
{
  if (fMaxSize <= 0)
    return 0;
  if (!FStream)
    return TCopyResult::NewZipSegment;
  try {
    FStream->Commit();
  } catch (const Exception& e) {
    FSegmentError = e.Message();
    FStream.reset();
    return TCopyResult::NewZipSegment;
  }
  FStream.reset();
  FCommitted = true;  // the closed segment carries the archive's name until it is renamed
  qint64 freeBytes = 0;
  if (FOnFullDisk && ProbeFolder(ExtractFilePath(ZName), kProbeTimeoutMs, &freeBytes) == SysErr::Success &&
      freeBytes <= fMaxSize && FOnFullDisk()) {
    FSegmentError = _("Not enough space for the next segment");
    return TCopyResult::LowDiskSpace;
  }
  const QString segment = ZipSegmentName(ZName, FCurSeg);
  int code = XlDeleteFileIfExists(segment, true);
  if (code == SysErr::Success)
    code = XlRenameFile(ZName, segment);
  if (code != SysErr::Success) {
    FSegmentError = SafeFormat(_("Segment \"%s\": %s"), {segment, FormatSystemError(code)});
    return TCopyResult::NewZipSegment;
  }
  try {
    FStream = TZipStream::Create(ZName);
  } catch (const Exception& e) {
    FSegmentError = e.Message();
    return TCopyResult::NewZipSegment;
  }
  ++FCurSeg;
  FNumSeg = FCurSeg;
  return 0;
}

// --- The central directory ---------------------------------------------------------

void TZipWrite::WriteDirectory()
{
  if (!FStream)
    throw EZipError(_("Error writing end record"), Err(TCopyResult::WriteFile), _("The archive is closed"));
  qint64 dirOffset = 0;
  try {
    dirOffset = FStream->Size();
    FStream->SetPosition(dirOffset);
  } catch (const Exception& e) {
    throw EZipError(_("Error writing end record"), Err(TCopyResult::WriteFile), e.Message());
  }
  const int dirDisk = FCurSeg;
  qint64 firstInLast = 0;
  qint64 dirSize = 0;
  for (size_t i = 0; i < FileList.size(); ++i) {
    const TEntry& entry = FileList[i];
    try {
      const QByteArray bytes = CentralFor(*entry.Header, PkExtraCrypt).Bytes();
      if (CheckSegment(bytes.size())) {
        if (NewSegment() != 0)
          throw EWriteError(FSegmentError);
        firstInLast = qint64(i);
      }
      FStream->Write(bytes);
      dirSize += bytes.size();
    } catch (const Exception& e) {
      throw EZipError(SafeFormat(_("Error writing directory entry: \"%s\""), {entry.Name}),
                      Err(TCopyResult::WriteFile), e.Message());
    }
  }
  WriteEndRecords(dirOffset, dirDisk, dirSize, firstInLast);
}

void TZipWrite::WriteEndRecords(qint64 DirOffset, int DirDisk, qint64 DirSize, qint64 FirstInLast)
{
  try {
    const quint64 count = FileList.size();
    const quint64 onLast = count - quint64(FirstInLast);
    const qint64 here = FStream->Position();
    // From 65,535 entries on the count field holds the marker, and the
    // zip64 records then carry it: readers and writers agree on it.
    const bool zip64 = quint64(here) > ZipMax32 || count >= ZipMax16 || Needs64(DirSize) || Needs64(DirOffset) ||
                       FCurSeg >= ZipMax16;
    QByteArray bytes;
    if (zip64) {
      TZip64EndRecord z;
      z.ThisDisk = quint32(FCurSeg);
      z.DirDisk = quint32(DirDisk);
      z.DiskEntries = onLast;
      z.TotalEntries = count;
      z.DirSize = quint64(DirSize);
      z.DirOffset = quint64(DirOffset);
      TZip64Locator l;
      l.Zip64Disk = quint32(FCurSeg);
      l.Zip64Offset = quint64(here);
      l.TotalDisks = quint32(FCurSeg) + 1;
      bytes = z.Bytes() + l.Bytes();
    }
    TZipEndRecord end;
    end.ThisDisk = quint16(std::min<int>(FCurSeg, ZipMax16));
    end.DirDisk = quint16(std::min<int>(DirDisk, ZipMax16));
    end.DiskEntries = quint16(std::min<quint64>(onLast, ZipMax16));
    end.TotalEntries = quint16(std::min<quint64>(count, ZipMax16));
    end.DirSize = Needs64(DirSize) ? ZipMax32 : quint32(DirSize);
    end.DirOffset = zip64 ? ZipMax32 : quint32(DirOffset);
    FStream->Write(bytes + end.Bytes());
    // The archive is complete: it takes its name now, and stays open to be read.
    FStream->Commit();
    FStream = TZipStream::OpenRead(ZName);
  } catch (const Exception& e) {
    throw EZipError(_("Error writing end record"), Err(TCopyResult::WriteFile), e.Message());
  }
  FCommitted = true;
}

// --- Verification ---------------------------------------------------------------

void TZipWrite::Verify()
{
  const int count = int(FileList.size());
  if (FOnVerifyProgress)
    FOnVerifyProgress(TFileAction::acZipVerify, -count, SpeedLimit());
  FOnProgress = {};
  for (int i = 0; i < count; ++i) {
    if (FOnVerifyProgress)
      FOnVerifyProgress(TFileAction::acZipVerify, i, SpeedLimit());
    QString sysText;
    const int code = VerifyEntry(*FileList[size_t(i)].Header, sysText);
    if (code != 0)
      throw EZipError(SafeFormat(_("Error verifying \"%s\""), {FileList[size_t(i)].Name}), code, sysText);
    if (FCanceled)
      break;
  }
}

int TZipWrite::VerifyEntry(const TPkHeader& Entry, QString& SysText)
{
  if (Entry.CSize < 1)
    return 0;
  if (!FStream) {
    SysText = _("The archive is closed");
    return Err(TCopyResult::CreateFile);
  }
  TZipSegmentFiles files(ZName, quint32(FCurSeg), *FStream);
  TStream* segment = nullptr;
  try {
    segment = &files.Segment(Entry.Segment);
  } catch (const EZipFormatError& e) {
    SysText = e.Message();
    return Err(TCopyResult::CreateFile);
  }
  qint64 dataPos = 0;
  qint64 segmentSize = 0;
  try {
    TZipFileInfo info;
    ReadZipEntryHeader(*segment, ZipDirEntryOf(Entry), -1, info);
    dataPos = segment->Position();
    segmentSize = segment->Size();
  } catch (const EZipFormatError& e) {
    SysText = e.Message();
    return Err(e.Number());
  } catch (const Exception& e) {
    SysText = e.Message();
    return Err(TCopyResult::ReadFile);
  }
  // Data that runs on into later segments is read across them as it lies.
  std::unique_ptr<TZipSpanStream> span;
  if (Entry.Segment != FCurSeg && dataPos + Entry.CSize > segmentSize)
    span = std::make_unique<TZipSpanStream>(files, Entry.Segment, dataPos, Entry.CSize);
  TStream& data = span ? static_cast<TStream&>(*span) : *segment;
  TEncryption* cipher = (Entry.GpFlag & TZipFlag::Encrypted) ? FEncryption.get() : nullptr;
  TZipVerifyThread worker(cipher, Entry.CRC, data, Entry.CSize, Entry.USize,
                          Entry.CompMethod != TZipMethod::Stored, SpeedLimit(), FBufferSize, FPriority, {});
  const int code = RunWorker(worker);
  SysText = worker.SysErrorMsg();
  return code;
}

// --- Deleting and renaming --------------------------------------------------------

void TZipWrite::DeleteZipFile()
{
  FStream.reset();  // an archive never completed removes its temporary file here
  for (int i = 0; i < FCurSeg; ++i) {
    const QString segment = ZipSegmentName(ZName, i);
    const int code = XlDeleteFileIfExists(segment, true);
    if (code != SysErr::Success)
      throw EZipError(_("Error deleting file") + ": " + segment, Err(TCopyResult::DeleteFile),
                      FormatSystemError(code));
  }
  if (!FCommitted)
    return;  // a file of that name is older than this archive: it stays
  const int code = XlDeleteFileIfExists(ZName, true);
  if (code != SysErr::Success)
    throw EZipError(_("Error deleting file") + ": " + ZName, Err(TCopyResult::DeleteFile), FormatSystemError(code));
}

void TZipWrite::RenameZipFile(const QString& NewName)
{
  FStream.reset();
  const int code = RenameZipArchive(ZName, NewName, kRenameWait, FCurSeg);
  if (code != SysErr::Success)
    throw EZipError(_("Error renaming file") + ": " + ZName, Err(kRenameFailed),
                    FormatSystemError(code));
}
