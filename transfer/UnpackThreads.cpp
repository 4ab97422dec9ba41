// Unpacking and comparing workers, and the unpacking steps of TCopyThread
// that the zip workers share.

#include "transfer/UnpackThreads.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/Translation.h"
#include "transfer/AesStreams.h"
#include "transfer/FileErrors.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

constexpr int kReadError = TCopyResult::ClassError | TCopyResult::ReadFile;
constexpr int kDecryptionFailed = TCopyResult::ClassError | TCopyResult::DecryptionFailed;
constexpr int kSizeMismatch = TCopyResult::ClassError | TCopyResult::SizeMismatch;
constexpr int kUnsupported = TCopyResult::ClassError | TCopyResult::UnsupportedFormat;

QString NoPasswordText()
{
  return _("The copy is encrypted: it needs a password");
}

// Whether a reference of refSize bytes cannot match unpacked data of
// uSize bytes. A size up to 32 bits may be a gzip ISIZE, which only holds
// the size modulo 2^32.
bool SizesDiffer(qint64 refSize, qint64 uSize)
{
  return uSize > qint64(0xFFFFFFFF) ? refSize != uSize : quint32(refSize) != quint32(uSize);
}

}  // namespace

// --- Unpacking steps of TCopyThread -----------------------------------------------

int TCopyThread::WithDecipher(TStream& Source, qint64 Length, const std::function<int(TStream&)>& body)
{
  std::unique_ptr<TAesDecryptStream> plain;
  try {
    plain = std::make_unique<TAesDecryptStream>(*FCrypting, Source, Length);
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  int value = body(*plain);
  if (value == 0) {
    // The code covers all of the data, also what inflate left unread.
    try {
      plain->Finish();
    } catch (const Exception& e) {
      value = ReadFailure(e);
    }
  }
  return value;
}

int TCopyThread::ReadZipEntry(TStream& Source, const TZipFileInfo& Info, TStream* Dest, bool ASpeedLimit)
{
  if (Info.Flag & TZipFlag::Encrypted) {
    if (Info.Method != TZipMethod::Aes) {
      FSysErrMsg = _("The entry is encrypted by a method other than AES");
      return kUnsupported;
    }
    if (!FCrypting) {
      FSysErrMsg = NoPasswordText();
      return kDecryptionFailed;
    }
    if (Info.KeyMode >= 1 && Info.KeyMode <= 3)
      FCrypting->SetKeyMode(Info.KeyMode);
    DoProgress(TFileAction::acDecrypt, -Info.CSize, false);
    // The AES field names the method of the enciphered data.
    return WithDecipher(Source, Info.CSize, [&](TStream& plain) {
      if (Info.EncMeth == TZipMethod::Deflated)
        return DecompressDataEx(plain, Dest, plain.Size(), ASpeedLimit);
      if (Info.EncMeth == TZipMethod::Stored)
        return CopyData(plain, Dest, plain.Size(), ASpeedLimit, TFileAction::acDecrypt);
      FSysErrMsg = SafeFormat(_("Compression method %d inside the AES data is not supported"), {Info.EncMeth});
      return kUnsupported;
    });
  }
  int value = 0;
  DoProgress(TFileAction::acUnCompress, -Info.USize, false);
  if (Info.Method == TZipMethod::Deflated) {
    value = DecompressDataEx(Source, Dest, Info.CSize, ASpeedLimit);
  } else if (Info.Method == TZipMethod::Stored) {
    value = CopyData(Source, Dest, Info.USize, ASpeedLimit);
  } else {
    FSysErrMsg = SafeFormat(_("Compression method %d is not supported"), {Info.Method});
    return kUnsupported;
  }
  if (value == 0 && FCrc != Info.Crc) {
    FSysErrMsg = SafeFormat(_("The data has the CRC %.8x, the entry says %.8x"), {FCrc, Info.Crc});
    value = kReadError;
  }
  return value;
}

int TCopyThread::UnzipStreamEx(TStream& Source, TStream& Dest, quint32& UnixTime)
{
  TZipFileInfo info;
  UnixTime = 0;
  if (!ReadZipLocalHeader(Source, info))
    return TCopyResult::IllegalHeader;
  UnixTime = DosTimeToUnixTime(qint32(info.TimeStamp));
  return ReadZipEntry(Source, info, &Dest, true);
}

int TCopyThread::UnzipStream(TStream& Source, TStream& Dest)
{
  quint32 unixTime = 0;
  return UnzipStreamEx(Source, Dest, unixTime);
}

int TCopyThread::CompareUnpacked(TStream& Reference, const std::function<int(TStream& sink)>& unpack)
{
  TCompareStream sink(Reference, FBufSize);
  if (const int value = unpack(sink))
    return value;
  const int result = sink.Result();
  if (result != 0)
    FSysErrMsg = sink.Message();
  return result;
}

// --- TDecryptThread ----------------------------------------------------------------

TDecryptThread::TDecryptThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                               int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, AEncryption, AEncryption ? TCopyResult::OpDecrypt : TCopyResult::OpCopy,
                  ABufSize, APriority)
{
}

TDecryptThread::~TDecryptThread()
{
  Stop();
}

void TDecryptThread::Execute()
{
  FinishThread(FCrypting ? DecryptFile() : PlainCopy());
}

int TDecryptThread::DecryptFile()
{
  int value = OpenStreams();
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  DoProgress(TFileAction::acDecrypt, -FSourceStat.Size, true);
  quint8 keyMode = 0;
  TEncFileHeader header;
  if (!ReadEncHeader(*sSource, keyMode, header)) {
    ReleaseStreams();
    return TCopyResult::ReadFile;
  }
  if (keyMode != 0)
    FCrypting->SetKeyMode(keyMode);
  value = WithDecipher(*sSource, FSourceStat.Size - header.Length, [this](TStream& plain) {
    return CopyData(plain, sDest, plain.Size(), true, TFileAction::acDecrypt);
  });
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  TFileTimestamps times = SourceFileData.TimeStamps;
  if (header.UnixTime != 0)
    times.LastWriteTime = UnixTimeToFileTime(header.UnixTime);
  const quint16 attr = header.Attr != 0xFFFF ? header.Attr : quint16(SourceFileData.FileAttr & 0xFFFF);
  return FinishCopyEx(false, FCopyAltStreams, FCopyAcl, times, attr);
}

// --- TGUnZipThread -----------------------------------------------------------------

TGUnZipThread::TGUnZipThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                             int ABufSize, TThreadPriority APriority)
    : TGUnZipThread(ASourceName, ADestName, AEncryption, TCopyResult::OpGunzip, ABufSize, APriority)
{
}

TGUnZipThread::TGUnZipThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                             int AErrFlag, int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, AEncryption, AErrFlag, ABufSize, APriority)
{
}

TGUnZipThread::~TGUnZipThread()
{
  Stop();
}

void TGUnZipThread::Execute()
{
  FinishThread(GUnzipFile());
}

int TGUnZipThread::GetGzHeaderEx(TStream& Stream, QString& FileName, quint32& UnixTime, int& KeyMode, qint64& CSize,
                                 qint64& USize)
{
  const int value = ReadGzHeader(Stream, FileName, UnixTime, KeyMode, CSize, USize);
  if (value != 0)
    FSysErrMsg = value == TGzResult::BadHeader ? _("No gzip header, or a damaged one")
                                               : _("The gzip header cannot be read");
  return value;
}

int TGUnZipThread::GetGzHeader(TStream& Stream, int& KeyMode, qint64& CSize, qint64& USize)
{
  QString name;
  quint32 time = 0;
  return GetGzHeaderEx(Stream, name, time, KeyMode, CSize, USize);
}

int TGUnZipThread::CheckTrailer(TStream& Stream, qint64 USize)
{
  char trailer[TGzConst::TrailerSize];
  try {
    Stream.ReadBuffer(trailer, sizeof trailer);
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kReadError;
  }
  const quint32 crc = qFromLittleEndian<quint32>(trailer);
  const quint32 isize = qFromLittleEndian<quint32>(trailer + 4);
  // ISIZE and a size from another tool's header hold the size modulo 2^32.
  if (crc != FCrc || isize != quint32(UTotal) || SizesDiffer(UTotal, USize)) {
    FSysErrMsg = SafeFormat(_("The gzip trailer says CRC %.8x and %u bytes; the data has CRC %.8x and %d bytes"),
                            {crc, isize, FCrc, UTotal});
    return TCopyResult::ClassError | TCopyResult::CorruptFile;
  }
  return 0;
}

int TGUnZipThread::GUnzipFile()
{
  int value = OpenSource();
  QString name;
  quint32 unixTime = 0;
  int keyMode = -1;
  qint64 cSize = 0, uSize = 0;
  if (value == 0)
    value = GetGzHeaderEx(*sSource, name, unixTime, keyMode, cSize, uSize);
  if (value == 0 && keyMode >= 0 && !FCrypting) {
    FSysErrMsg = NoPasswordText();
    value = kDecryptionFailed;
  }
  if (value == 0)
    value = CreateDest();
  if (value == 0 && keyMode < 0) {
    DoProgress(TFileAction::acUnCompress, -uSize, false);
    const qint64 start = sSource->Position();
    value = DecompressData(*sSource, sDest, true);
    if (value == 0) {
      CTotal = sSource->Position() - start;
      value = CheckTrailer(*sSource, uSize);
    }
  } else if (value == 0) {
    DoProgress(TFileAction::acDecrypt, -FSourceStat.Size, false);
    if (keyMode > 0)
      FCrypting->SetKeyMode(keyMode);
    value = WithDecipher(*sSource, cSize, [this](TStream& plain) {
      return DecompressDataEx(plain, sDest, plain.Size(), true);
    });
    CTotal = cSize;
  }
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  TFileTimestamps times = SourceFileData.TimeStamps;
  if (unixTime != 0)
    times.LastWriteTime = UnixTimeToFileTime(unixTime);
  return FinishCopyEx(false, false, FCopyAcl, times, quint16(SourceFileData.FileAttr & 0xFFFF));
}

// --- TUnZipThread ------------------------------------------------------------------

TUnZipThread::TUnZipThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                           int ABufSize, TThreadPriority APriority)
    : TUnZipThread(ASourceName, ADestName, AEncryption, TCopyResult::OpGunzip, ABufSize, APriority)
{
}

TUnZipThread::TUnZipThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                           int AErrFlag, int ABufSize, TThreadPriority APriority)
    : TCopyThread(ASourceName, ADestName, AEncryption, AErrFlag, ABufSize, APriority)
{
}

TUnZipThread::~TUnZipThread()
{
  Stop();
}

void TUnZipThread::Execute()
{
  FinishThread(UnzipFile());
}

int TUnZipThread::UnzipFile()
{
  int value = OpenStreams();
  if (value == 0)
    value = UnzipStream(*sSource, *sDest);
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  return FinishCopy(false, false, FCopyAcl);
}

// --- TCompareThread ----------------------------------------------------------------

namespace {

int CompareOperation(TEncryption* cipher, bool compress, bool zipCompress)
{
  return zipCompress ? TCopyResult::OpZip : compress ? TCopyResult::OpGunzip : cipher ? TCopyResult::OpDecrypt : 0;
}

}  // namespace

TCompareThread::TCompareThread(const QString& AVerifyName, const QString& ARefName, TEncryption* AEncryption,
                               bool ACompress, bool AZipCompress, int ABufSize, TThreadPriority APriority)
    : TGUnZipThread(AVerifyName, ARefName, AEncryption, CompareOperation(AEncryption, ACompress, AZipCompress),
                    ABufSize, APriority),
      FZipCompress(AZipCompress)
{
  FCompress = ACompress;
}

TCompareThread::~TCompareThread()
{
  Stop();
}

void TCompareThread::Execute()
{
  const int value = CompareFiles();
  ReleaseStreams();
  FinishThread(value);
}

int TCompareThread::CompareFiles()
{
  TFileData reference;
  if (!FindFileData(DestNameXL, reference))
    return TCopyResult::ClassError | TCopyResult::FileNotFound;
  if (!FindFileData(SourceNameXL, SourceFileData))
    return TCopyResult::ClassWarning | TCopyResult::FileNotFound;
  std::unique_ptr<TStream> ref;
  try {
    ref = std::make_unique<TFileStream>(DestNameXL, fmOpenRead | fmShareDenyNone, true);
  } catch (const ECodedError& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | TCopyResult::OpenFile;
  }
  try {
    sSource = std::make_unique<TFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone, true);
  } catch (const ECodedError& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassWarning | TCopyResult::OpenFile;
  }
  if (FZipCompress)
    return CompareZip(*ref, *sSource);
  if (FCompress)
    return CompareGzip(*ref, *sSource);
  if (FCrypting)
    return CompareEncrypted(*ref, *sSource);
  return CompareStreams(*ref, *sSource, true);
}

int TCompareThread::CompareEncrypted(TStream& Reference, TStream& Copy)
{
  qint64 copySize = 0, refSize = 0;
  quint8 keyMode = 0;
  TEncFileHeader header;
  if (const int value = ReadSize(Copy, copySize))
    return value;
  if (const int value = ReadSize(Reference, refSize))
    return value;
  DoProgress(TFileAction::acDecrypt, -copySize, false);
  if (!ReadEncHeader(Copy, keyMode, header))
    return TCopyResult::ReadFile;
  if (keyMode != 0)
    FCrypting->SetKeyMode(keyMode);
  const qint64 length = copySize - header.Length;
  if (refSize != length - FCrypting->GetHeaderSize() - FCrypting->GetTrailerSize())
    return kSizeMismatch;
  return CompareUnpacked(Reference, [&](TStream& sink) {
    return WithDecipher(Copy, length, [&](TStream& plain) {
      return CopyData(plain, &sink, plain.Size(), true, TFileAction::acDecrypt);
    });
  });
}

int TCompareThread::CompareGzip(TStream& Reference, TStream& Copy)
{
  int keyMode = -1;
  qint64 cSize = 0, uSize = 0, refSize = 0;
  if (const int value = GetGzHeader(Copy, keyMode, cSize, uSize))
    return value;
  if (keyMode >= 0 && !FCrypting) {
    FSysErrMsg = NoPasswordText();
    return kDecryptionFailed;
  }
  if (const int value = ReadSize(Reference, refSize))
    return value;
  if (SizesDiffer(refSize, uSize))
    return kSizeMismatch;
  return CompareUnpacked(Reference, [&](TStream& sink) {
    if (keyMode >= 0) {
      DoProgress(TFileAction::acDecrypt, -cSize, false);
      if (keyMode > 0)
        FCrypting->SetKeyMode(keyMode);
      return WithDecipher(Copy, cSize,
                          [&](TStream& plain) { return DecompressDataEx(plain, &sink, plain.Size(), true); });
    }
    DoProgress(TFileAction::acUnCompress, -uSize, false);
    const int value = DecompressData(Copy, &sink, true);
    // A damaged copy is told apart from a changed reference by its CRC.
    return value == 0 ? CheckTrailer(Copy, uSize) : value;
  });
}

int TCompareThread::CompareZip(TStream& Reference, TStream& Copy)
{
  TZipFileInfo info;
  if (!ReadZipLocalHeader(Copy, info))
    return TCopyResult::IllegalHeader;
  qint64 refSize = 0;
  if (const int value = ReadSize(Reference, refSize))
    return value;
  if (refSize != info.USize)
    return kSizeMismatch;
  return CompareUnpacked(Reference, [&](TStream& sink) { return ReadZipEntry(Copy, info, &sink, true); });
}

int TCompareThread::ReadSize(TStream& stream, qint64& size)
{
  try {
    size = stream.Size();
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kReadError;
  }
  return 0;
}

// --- TCompareStream ----------------------------------------------------------------

TCompareStream::TCompareStream(TStream& reference, qint64 bufSize)
    : FReference(reference), FBuffer(new char[size_t(std::max<qint64>(bufSize, 1))]),
      FBufSize(std::max<qint64>(bufSize, 1))
{
}

qint64 TCompareStream::Write(const void* buffer, qint64 count)
{
  const auto* p = static_cast<const char*>(buffer);
  FWritten += std::max<qint64>(count, 0);
  qint64 left = count;
  while (FResult == 0 && left > 0) {
    const qint64 n = std::min(left, FBufSize);
    qint64 got = 0;
    try {
      got = FReference.ReadFull(FBuffer.get(), n);
    } catch (const Exception& e) {
      FMessage = e.Message();
      FResult = kReadError;
      break;
    }
    if (got < n) {
      FMessage = SafeFormat(_("The copy holds more than the %d bytes of the reference"), {FCompared + got});
      FResult = kSizeMismatch;
    } else if (std::memcmp(FBuffer.get(), p, size_t(n)) != 0) {
      FResult = TCopyResult::ClassError | TCopyResult::DifferentContent;
    }
    FCompared += n;
    p += n;
    left -= n;
  }
  return count;
}

qint64 TCompareStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FWritten;
  return TStream::Seek(offset, origin);
}

int TCompareStream::Result()
{
  if (FResult != 0)
    return FResult;
  char more = 0;
  try {
    if (FReference.ReadFull(&more, 1) != 0) {
      FMessage = SafeFormat(_("The copy ends after %d bytes, before the reference does"), {FCompared});
      FResult = kSizeMismatch;
    }
  } catch (const Exception& e) {
    FMessage = e.Message();
    FResult = kReadError;
  }
  return FResult;
}
