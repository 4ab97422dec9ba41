/*
 * Packs, checks, extracts or compares one zip entry on a worker thread. Each Execute hands the
 * result of one method to FinishThread, and failures caught here become result codes with their
 * text in FSysErrMsg. Extraction and comparison share one path for reading the entry's data and
 * differ in where the bytes go. The archive stream belongs to the caller and is read or written at
 * its current position, so it must stand at the right place before the thread starts.
 */
#include "transfer/ZipThreads.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/Translation.h"
#include "transfer/FileErrors.h"

#include <zlib.h>

namespace {

constexpr int kOpenError = TCopyResult::ClassError | TCopyResult::OpenFile;
constexpr int kReadError = TCopyResult::ClassError | TCopyResult::ReadFile;
constexpr int kUndefinedStream = TCopyResult::ClassError | TCopyResult::UndefinedStream;
constexpr int kVerifyFailed = TCopyResult::ClassError | TCopyResult::VerificationFailed;

}  // namespace

// --- TZipThread ----------------------------------------------------------------------

TZipThread::TZipThread(const QString& fileName, TEncryption* encryption, bool speedLimit, int bufSize,
                       TThreadPriority priority, TFileProgressEvent onProgress)
    : TGZipThread(fileName, QString(), encryption, bufSize, priority), FSpeedLimit(speedLimit)
{
  FErrFlag = TCopyResult::OpZip;
  // Also takes the cipher's progress away from whoever had it before.
  SetOnProgress(std::move(onProgress));
}

TZipThread::~TZipThread()
{
  // Stop() is repeated in each destructor down the line: the thread runs a derived Execute on
  // derived members, and it has to be finished before those members go.
  Stop();
}

// --- TZipWriteThread -------------------------------------------------------------------

TZipWriteThread::TZipWriteThread(const QString& fileName, TEncryption* encryption, TStream* zStream, bool compress,
                                 bool speedLimit, int bufSize, TThreadPriority priority,
                                 TFileProgressEvent onProgress)
    : TZipThread(fileName, encryption, speedLimit, bufSize, priority, std::move(onProgress)), FZStream(zStream)
{
  FCompress = compress;
}

TZipWriteThread::TZipWriteThread(std::unique_ptr<TStream> source, TEncryption* encryption, TStream* zStream,
                                 bool compress, bool speedLimit, int bufSize, TThreadPriority priority,
                                 TFileProgressEvent onProgress)
    : TZipThread(QString(), encryption, speedLimit, bufSize, priority, std::move(onProgress)),
      FGivenSource(std::move(source)), FZStream(zStream)
{
  FCompress = compress;
}

TZipWriteThread::~TZipWriteThread()
{
  Stop();
}

void TZipWriteThread::Execute()
{
  FinishThread(PackEntry());
}

// A file name wins over a given stream. The file is opened here, on the worker, so that a failure
// to open it becomes a result instead of an exception in the constructor.
int TZipWriteThread::PackEntry()
{
  if (!SourceName.isEmpty()) {
    try {
      sSource = std::make_unique<TFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone, true);
    } catch (const ECodedError& e) {
      FSysErrMsg = e.Message();
      return kOpenError;
    }
  } else if (FGivenSource) {
    // The stream moves into sSource, so the reset at the end frees it, just as it closes a file
    // opened by name.
    sSource = std::move(FGivenSource);
  } else {
    return kUndefinedStream;
  }
  int value = 0;
  if (FZStream) {
    sDest = FZStream;
    value = WriteStreamData(*sSource, FCompress, FSpeedLimit);
  } else {
    // The CRC pass of a stored entry that is copied afterwards.
    qint64 size = 0;
    try {
      size = sSource->Size();
    } catch (const Exception& e) {
      FSysErrMsg = e.Message();
      value = kReadError;
    }
    if (value == 0) {
      // The negative amount goes out before any data moves and carries the whole size to expect.
      DoProgress(TFileAction::acPrepare, -size, false);
      value = CopyData(*sSource, nullptr, size, false);
    }
  }
  sSource.reset();
  // The archive stream is not owned here and is let go without being freed.
  sDest = nullptr;
  return value;
}

// --- TZipVerifyThread ------------------------------------------------------------------

TZipVerifyThread::TZipVerifyThread(TEncryption* encryption, quint32 crc, TStream& zStream, qint64 length,
                                   qint64 uSize, bool compress, bool speedLimit, int bufSize,
                                   TThreadPriority priority, TFileProgressEvent onProgress)
    : TZipThread(QString(), encryption, speedLimit, bufSize, priority, std::move(onProgress)),
      FExpectedCrc(crc), FZStream(zStream), FLength(length), FSize(uSize)
{
  FCompress = compress;
}

TZipVerifyThread::~TZipVerifyThread()
{
  Stop();
}

void TZipVerifyThread::Execute()
{
  FinishThread(VerifyData());
}

int TZipVerifyThread::VerifyData()
{
  FCrc = 0;
  if (FCrypting) {
    // The authentication code covers the data: nothing needs inflating.
    DoProgress(TFileAction::acVerify, -FLength, false);
    // FExpectedCrc plays no part on this path; it can be 0 for entries whose headers leave the CRC
    // out, as the writer does for short encrypted ones.
    const int value = WithDecipher(FZStream, FLength, [this](TStream& plain) {
      return CopyData(plain, nullptr, plain.Size(), FSpeedLimit, TFileAction::acVerify);
    });
    // A wrong password or code comes back as DecryptionFailed; for a check that is a failed
    // verification. Other results, such as Cancelled, pass unchanged.
    return TCopyResult::Number(value) == TCopyResult::DecryptionFailed ? kVerifyFailed : value;
  }
  DoProgress(TFileAction::acVerify, -FSize, false);
  // Both calls get nullptr as destination, so the data is summed but goes nowhere. FLength counts
  // the bytes in the archive, FSize those after inflating; for a stored entry the first is enough.
  const int value = FCompress ? DecompressDataEx(FZStream, nullptr, FLength, FSpeedLimit, FSize)
                              : CopyData(FZStream, nullptr, FLength, FSpeedLimit, TFileAction::acVerify);
  if (value != 0)
    return value;
  if (FCrc != FExpectedCrc) {
    FSysErrMsg = SafeFormat(_("The data has the CRC %.8x, the entry says %.8x"), {FCrc, FExpectedCrc});
    return kVerifyFailed;
  }
  return 0;
}

// --- TZipReadThread --------------------------------------------------------------------

TZipReadThread::TZipReadThread(TStream& zStream, const QString& fileName, TEncryption* encryption,
                               const TZipFileInfo& zipInfo, bool speedLimit, int bufSize,
                               TThreadPriority priority, TFileProgressEvent onProgress)
    : TUnZipThread(QString(), fileName, encryption, TCopyResult::OpZip, bufSize, priority), FZStream(zStream),
      FZipInfo(zipInfo), FSpeedLimit(speedLimit)
{
  SetOnProgress(std::move(onProgress));
}

TZipReadThread::TZipReadThread(TStream& zStream, TStream& dest, TEncryption* encryption,
                               const TZipFileInfo& zipInfo, bool speedLimit, int bufSize,
                               TThreadPriority priority, TFileProgressEvent onProgress)
    : TUnZipThread(QString(), QString(), encryption, TCopyResult::OpZip, bufSize, priority), FZStream(zStream),
      FDestStream(&dest), FZipInfo(zipInfo), FSpeedLimit(speedLimit)
{
  SetOnProgress(std::move(onProgress));
}

// FZipInfo starts out empty here and is filled on the worker by ReadLocalHeaderIfAsked before any
// data is read.
TZipReadThread::TZipReadThread(TStream& zStream, TStream& dest, bool speedLimit, int bufSize,
                               TThreadPriority priority, TFileProgressEvent onProgress)
    : TZipReadThread(zStream, dest, nullptr, TZipFileInfo(), speedLimit, bufSize, priority,
                     std::move(onProgress))
{
  FRdLocalHeader = true;
}

TZipReadThread::~TZipReadThread()
{
  Stop();
}

void TZipReadThread::Execute()
{
  FinishThread(ExtractToDest());
}

int TZipReadThread::ReadLocalHeaderIfAsked()
{
  if (!FDestStream)
    return kUndefinedStream;
  // Besides filling FZipInfo this moves FZStream past the header to the entry's data, where
  // ReadEntryData starts.
  if (FRdLocalHeader && !ReadZipLocalHeader(FZStream, FZipInfo)) {
    FSysErrMsg = _("No local header of a zip entry, or a damaged one");
    return kReadError;
  }
  return 0;
}

int TZipReadThread::ExtractToDest()
{
  if (!DestName.isEmpty()) {
    // Written beside the destination and renamed over it by FinishThread
    // only when complete: a failure leaves an existing file as it was.
    try {
      FDestFile = std::make_unique<TWriteFileStream>(DestNameXL, true, FWriteMode);
    } catch (const ECodedError& e) {
      FSysErrMsg = e.Message();
      return TCopyResult::ClassError | TCopyResult::CreateFile;
    }
    sDest = FDestFile.get();
  } else {
    if (const int value = ReadLocalHeaderIfAsked())
      return value;
    sDest = FDestStream;
  }
  const int value = ReadEntryData(FZipInfo, sDest);
  // The file stays reachable through sDest until FinishThread has dealt with it; a caller's stream
  // is dropped right away.
  if (!FDestFile)
    sDest = nullptr;
  return value;
}

int TZipReadThread::ReadEntryData(const TZipFileInfo& info, TStream* dest)
{
  return ReadZipEntry(FZStream, info, dest, FSpeedLimit);
}

// --- TZipCompareThread -----------------------------------------------------------------

TZipCompareThread::~TZipCompareThread()
{
  Stop();
}

void TZipCompareThread::Execute()
{
  FinishThread(CompareWithDest());
}

int TZipCompareThread::CompareWithDest()
{
  if (DestName.isEmpty()) {
    if (const int value = ReadLocalHeaderIfAsked())
      return value;
    return CompareData(*FDestStream);
  }
  // Tested apart from the open, so that a missing file and one that cannot be opened give
  // different results.
  if (!FileExists(DestNameXL, true))
    return TCopyResult::ClassError | TCopyResult::FileNotFound;
  std::unique_ptr<TStream> file;
  try {
    file = std::make_unique<TFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone, true);
  } catch (const ECodedError& e) {
    FSysErrMsg = e.Message();
    return kOpenError;
  }
  return CompareData(*file);
}

int TZipCompareThread::CompareData(TStream& dest)
{
  try {
    // A different size settles the matter before anything is unpacked. USize comes from the given
    // entry record or from the local header just read.
    if (dest.Size() != FZipInfo.USize)
      return TCopyResult::ClassError | TCopyResult::SizeMismatch;
    dest.SetPosition(0);
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kReadError;
  }
  // ReadEntryData unpacks into the sink CompareUnpacked supplies, so comparison takes the same
  // route as extraction, with the same damage reports.
  return CompareUnpacked(dest, [this](TStream& sink) { return ReadEntryData(FZipInfo, &sink); });
}
