#include "transfer/ZipThreads.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LongPathUtils.h"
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

TZipThread::TZipThread(const QString& AFileName, TEncryption* AEncryption, bool ASpeedLimit, int ABufSize,
                       TThreadPriority APriority, TFileProgressEvent AOnProgress)
    : TGZipThread(AFileName, QString(), AEncryption, ABufSize, APriority), FSpeedLimit(ASpeedLimit)
{
  FErrFlag = TCopyResult::OpZip;
  // Also takes the cipher's progress away from whoever had it before.
  SetOnProgress(std::move(AOnProgress));
}

TZipThread::~TZipThread()
{
  Stop();
}

// --- TZipWriteThread -------------------------------------------------------------------

TZipWriteThread::TZipWriteThread(const QString& AFileName, TEncryption* AEncryption, TStream* ZStream, bool ACompress,
                                 bool ASpeedLimit, int ABufSize, TThreadPriority APriority,
                                 TFileProgressEvent AOnProgress)
    : TZipThread(AFileName, AEncryption, ASpeedLimit, ABufSize, APriority, std::move(AOnProgress)), FZStream(ZStream)
{
  FCompress = ACompress;
}

TZipWriteThread::TZipWriteThread(std::unique_ptr<TStream> ASource, TEncryption* AEncryption, TStream* ZStream,
                                 bool ACompress, bool ASpeedLimit, int ABufSize, TThreadPriority APriority,
                                 TFileProgressEvent AOnProgress)
    : TZipThread(QString(), AEncryption, ASpeedLimit, ABufSize, APriority, std::move(AOnProgress)),
      FGivenSource(std::move(ASource)), FZStream(ZStream)
{
  FCompress = ACompress;
}

TZipWriteThread::~TZipWriteThread()
{
  Stop();
}

void TZipWriteThread::Execute()
{
  FinishThread(PackEntry());
}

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
      DoProgress(TFileAction::acPrepare, -size, false);
      value = CopyData(*sSource, nullptr, size, false);
    }
  }
  sSource.reset();
  sDest = nullptr;
  return value;
}

// --- TZipVerifyThread ------------------------------------------------------------------

TZipVerifyThread::TZipVerifyThread(TEncryption* AEncryption, quint32 ACrc, TStream& ZStream, qint64 ALength,
                                   qint64 USize, bool ACompress, bool ASpeedLimit, int ABufSize,
                                   TThreadPriority APriority, TFileProgressEvent AOnProgress)
    : TZipThread(QString(), AEncryption, ASpeedLimit, ABufSize, APriority, std::move(AOnProgress)),
      FExpectedCrc(ACrc), FZStream(ZStream), FLength(ALength), FSize(USize)
{
  FCompress = ACompress;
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
    const int value = WithDecipher(FZStream, FLength, [this](TStream& plain) {
      return CopyData(plain, nullptr, plain.Size(), FSpeedLimit, TFileAction::acVerify);
    });
    return TCopyResult::Number(value) == TCopyResult::DecryptionFailed ? kVerifyFailed : value;
  }
  DoProgress(TFileAction::acVerify, -FSize, false);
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

TZipReadThread::TZipReadThread(TStream& ZStream, const QString& AFileName, TEncryption* AEncryption,
                               const TZipFileInfo& AZipInfo, bool ASpeedLimit, int ABufSize,
                               TThreadPriority APriority, TFileProgressEvent AOnProgress)
    : TUnZipThread(QString(), AFileName, AEncryption, TCopyResult::OpZip, ABufSize, APriority), FZStream(ZStream),
      FZipInfo(AZipInfo), FSpeedLimit(ASpeedLimit)
{
  SetOnProgress(std::move(AOnProgress));
}

TZipReadThread::TZipReadThread(TStream& ZStream, TStream& ADest, TEncryption* AEncryption,
                               const TZipFileInfo& AZipInfo, bool ASpeedLimit, int ABufSize,
                               TThreadPriority APriority, TFileProgressEvent AOnProgress)
    : TUnZipThread(QString(), QString(), AEncryption, TCopyResult::OpZip, ABufSize, APriority), FZStream(ZStream),
      FDestStream(&ADest), FZipInfo(AZipInfo), FSpeedLimit(ASpeedLimit)
{
  SetOnProgress(std::move(AOnProgress));
}

TZipReadThread::TZipReadThread(TStream& ZStream, TStream& ADest, bool ASpeedLimit, int ABufSize,
                               TThreadPriority APriority, TFileProgressEvent AOnProgress)
    : TZipReadThread(ZStream, ADest, nullptr, TZipFileInfo(), ASpeedLimit, ABufSize, APriority,
                     std::move(AOnProgress))
{
  RdLocalHeader = true;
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
  if (RdLocalHeader && !ReadZipLocalHeader(FZStream, FZipInfo)) {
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
  if (!FDestFile)
    sDest = nullptr;
  return value;
}

int TZipReadThread::ReadEntryData(const TZipFileInfo& Info, TStream* Dest)
{
  return ReadZipEntry(FZStream, Info, Dest, FSpeedLimit);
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
  if (!XlFileExists(DestNameXL, true))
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

int TZipCompareThread::CompareData(TStream& Dest)
{
  try {
    if (Dest.Size() != FZipInfo.USize)
      return TCopyResult::ClassError | TCopyResult::SizeMismatch;
    Dest.SetPosition(0);
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kReadError;
  }
  return CompareUnpacked(Dest, [this](TStream& sink) { return ReadEntryData(FZipInfo, &sink); });
}
