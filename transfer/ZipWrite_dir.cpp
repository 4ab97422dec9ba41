// Unit ZipWrite: segments, the central directory and end records,
// verification, deleting and renaming the archive.

#include "transfer/ZipWrite.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipDirectory.h"
#include "transfer/ZipSegments.h"

namespace {

using TCopyResult::Err;

// Seconds over which a segment rename is retried.
constexpr unsigned kRenameWait = 5;
// How long the free space of the archive's folder may take to answer.
constexpr int kProbeTimeoutMs = 10000;
// The result number of a failed rename of the archive.
constexpr int kRenameFailed = 39;

}  // namespace

// --- Segments --------------------------------------------------------------------

int TZipWrite::NewSegment()
{
  if (FMaxSize <= 0)
    return 0;
  if (!FStream || FComplete)
    return TCopyResult::NewZipSegment;
  // The closed segment stays under its temporary name until the archive is
  // complete: an older archive of the same name is not touched before then.
  try {
    TTempFileLock inUse;
    FSegmentFiles << FStream->CloseKept(&inUse);
    FSegmentLocks.push_back(std::move(inUse));
  } catch (const Exception& e) {
    FSegmentError = e.Message();
    FStream.reset();
    return TCopyResult::NewZipSegment;
  }
  FStream.reset();
  qint64 freeBytes = 0;
  if (FOnFullDisk && ProbeFolder(ExtractFilePath(FZName), kProbeTimeoutMs, &freeBytes) == SysErr::Success &&
      freeBytes <= FMaxSize && FOnFullDisk()) {
    FSegmentError = _("Not enough space for the next segment");
    return TCopyResult::LowDiskSpace;
  }
  try {
    FStream = TZipStream::Create(FZName);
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
  RequireIdle(_("Error writing end record"));
  if (!FStream || FComplete)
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
  for (size_t i = 0; i < FFileList.size(); ++i) {
    const TEntry& entry = FFileList[i];
    try {
      const QByteArray bytes = ZipCentralEntry(*entry.Header, FPkExtraCrypt).Bytes();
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

void TZipWrite::WriteEndRecords(qint64 dirOffset, int dirDisk, qint64 dirSize, qint64 firstInLast)
{
  try {
    TZipDirExtent dir;
    dir.DirOffset = quint64(dirOffset);
    dir.DirSize = quint64(dirSize);
    dir.EndOffset = quint64(FStream->Position());
    dir.DirDisk = quint32(dirDisk);
    dir.LastDisk = quint32(FCurSeg);
    dir.TotalEntries = FFileList.size();
    dir.LastDiskEntries = dir.TotalEntries - quint64(firstInLast);
    FStream->Write(ZipEndRecords(dir));
    FComplete = true;
    // The archive is complete: it takes its name now (or after Verify), and
    // stays open to be read.
    if (!FVerifyFirst && !FPlaceByRename)
      PutInPlace(FZName);
  } catch (const Exception& e) {
    throw EZipError(_("Error writing end record"), Err(TCopyResult::WriteFile), e.Message());
  }
}

QString TZipWrite::SegmentPath(int index) const
{
  return index >= 0 && index < FSegmentFiles.size() ? FSegmentFiles[index] : ZipSegmentName(FZName, index);
}

void TZipWrite::PutInPlace(const QString& givenTarget)
{
  const QString target = givenTarget;
  // The older archive's segments are counted before any of them is replaced.
  const int older = FileExists(target, false) ? GetZipSegmentCount(target) : 0;
  QStringList to;
  for (int i = 0; i < FSegmentFiles.size(); ++i)
    to << ZipSegmentName(target, i);
  to << target;
  // All on the device first; then all renamed, the last segment last, or
  // none: a failed rename gives the older archive its files back.
  TTempFileLock lastInUse;
  const QString last = FStream->CloseKept(&lastInUse);
  FStream.reset();
  if (const int code = RenameFileSet(FSegmentFiles + QStringList{last}, to, 0)) {
    RemoveFile(last);
    throw EWriteFileStreamError(code);
  }
  FSegmentLocks.clear();
  SyncDir(ExtractFilePath(target));
  FCommitted = true;
  FSegmentFiles = to.mid(0, FSegmentFiles.size());
  FStream = TZipStream::OpenRead(target);
  for (int i = int(FSegmentFiles.size()); i < older; ++i)
    DeleteFileIfExists(ZipSegmentName(target, i), false);
}

void TZipWrite::RemoveTemporarySegments() noexcept
{
  if (FCommitted)
    return;
  for (const QString& file : std::as_const(FSegmentFiles))
    RemoveFile(file);
  FSegmentFiles.clear();
  FSegmentLocks.clear();
}

// --- Verification ---------------------------------------------------------------

void TZipWrite::Verify()
{
  RequireIdle(_("Error verifying the archive"));
  const int count = int(FFileList.size());
  if (FOnVerifyProgress)
    FOnVerifyProgress(TFileAction::acZipVerify, -count, SpeedLimit());
  FOnProgress = {};
  for (int i = 0; i < count; ++i) {
    if (FOnVerifyProgress)
      FOnVerifyProgress(TFileAction::acZipVerify, i, SpeedLimit());
    QString sysText;
    const int code = VerifyEntry(*FFileList[size_t(i)].Header, sysText);
    if (code != 0)
      throw EZipError(SafeFormat(_("Error verifying \"%s\""), {FFileList[size_t(i)].Name}), code, sysText);
    if (FCanceled)
      break;
  }
  if (!(FVerifyFirst || FPlaceByRename) || FCommitted || !FComplete)
    return;
  // Only a verified archive replaces an older one.
  if (FCanceled && count > 0)
    throw EZipError(_("Error verifying the archive"), TCopyResult::Cancelled);
  if (FPlaceByRename)
    return;
  try {
    PutInPlace(FZName);
  } catch (const Exception& e) {
    throw EZipError(_("Error writing end record"), Err(TCopyResult::WriteFile), e.Message());
  }
}

int TZipWrite::VerifyEntry(const TPkHeader& entry, QString& sysText)
{
  if (entry.CSize < 1)
    return 0;
  if (!FStream) {
    sysText = _("The archive is closed");
    return Err(TCopyResult::CreateFile);
  }
  TZipSegmentFiles files([this](quint32 index) { return SegmentPath(int(index)); }, quint32(FCurSeg), *FStream);
  TStream* segment = nullptr;
  try {
    segment = &files.Segment(entry.Segment);
  } catch (const EZipFormatError& e) {
    sysText = e.Message();
    return Err(TCopyResult::CreateFile);
  }
  qint64 dataPos = 0;
  qint64 segmentSize = 0;
  try {
    TZipFileInfo info;
    ReadZipEntryHeader(*segment, ZipDirEntryOf(entry), -1, info);
    dataPos = segment->Position();
    segmentSize = segment->Size();
  } catch (const EZipFormatError& e) {
    sysText = e.Message();
    return Err(e.ErrorCode());
  } catch (const Exception& e) {
    sysText = e.Message();
    return Err(TCopyResult::ReadFile);
  }
  // Data that runs on into later segments is read across them as it lies.
  std::unique_ptr<TZipSpanStream> span;
  if (entry.Segment != FCurSeg && dataPos + entry.CSize > segmentSize)
    span = std::make_unique<TZipSpanStream>(files, entry.Segment, dataPos, entry.CSize);
  TStream& data = span ? static_cast<TStream&>(*span) : *segment;
  TEncryption* cipher = (entry.GpFlag & TZipFlag::Encrypted) ? FEncryption.get() : nullptr;
  TZipVerifyThread worker(cipher, entry.CRC, data, entry.CSize, entry.USize,
                          entry.CompMethod != TZipMethod::Stored, SpeedLimit(), FBufferSize, FPriority, {});
  const int code = RunWorker(worker);
  sysText = worker.SysErrorMsg();
  return code;
}

// --- Deleting and renaming --------------------------------------------------------

void TZipWrite::DeleteZipFile()
{
  RequireIdle(_("Error deleting file"));
  FStream.reset();  // an archive not in place removes its temporary file here
  if (!FCommitted) {
    RemoveTemporarySegments();
    return;  // a file of that name is older than this archive: it stays
  }
  for (int i = 0; i < FCurSeg; ++i) {
    const QString segment = ZipSegmentName(FZName, i);
    const int code = DeleteFileIfExists(segment, true);
    if (code != SysErr::Success)
      throw EZipError(_("Error deleting file") + ": " + segment, Err(TCopyResult::DeleteFile),
                      FormatSystemError(code));
  }
  const int code = DeleteFileIfExists(FZName, true);
  if (code != SysErr::Success)
    throw EZipError(_("Error deleting file") + ": " + FZName, Err(TCopyResult::DeleteFile), FormatSystemError(code));
}

void TZipWrite::RenameZipFile(const QString& newName)
{
  RequireIdle(_("Error renaming file"));
  if (!FCommitted && FComplete && FStream) {
    // Complete but not in place yet: it goes straight to the new name.
    try {
      PutInPlace(newName);
    } catch (const Exception& e) {
      throw EZipError(_("Error renaming file") + ": " + FZName, Err(kRenameFailed), e.Message());
    }
    FStream.reset();
    return;
  }
  FStream.reset();
  if (!FCommitted)  // never finished: nothing of this archive carries a name
    throw EZipError(_("Error renaming file") + ": " + FZName, Err(kRenameFailed),
                    FormatSystemError(SysErr::FileNotFound));
  const int code = RenameZipArchive(FZName, newName, kRenameWait, FCurSeg);
  if (code != SysErr::Success)
    throw EZipError(_("Error renaming file") + ": " + FZName, Err(kRenameFailed),
                    FormatSystemError(code));
}
