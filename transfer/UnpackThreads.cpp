// Unpacking and comparing workers, and the unpacking steps of TCopyThread
// that the zip workers share.

#include "transfer/UnpackThreads.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "transfer/AesStreams.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipDirectory.h"

#include <QtEndian>
#include <zlib.h>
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
  // The code covers all of the data, also what inflate left unread. When
  // the plain data looked damaged, the code still decides: a wrong password
  // that passed the 2-byte verifier, or damaged cipher text, says so.
  if (value == 0 || value == kReadError) {
    try {
      plain->Finish();
    } catch (const Exception& e) {
      const int verdict = ReadFailure(e);
      if (value == 0 || verdict == kDecryptionFailed)
        value = verdict;
    }
  }
  return value;
}

int TCopyThread::CheckZipEntrySizes(const TZipFileInfo& Info)
{
  // Stored data is copied by its size: both sizes must say the same (with
  // the cipher's salt, verifier and code around AES data), or the copy runs
  // into what follows the entry.
  qint64 expected = -1;
  if (!(Info.Flag & TZipFlag::Encrypted) && Info.Method == TZipMethod::Stored)
    expected = Info.USize;
  else if ((Info.Flag & TZipFlag::Encrypted) && FCrypting && Info.EncMeth == TZipMethod::Stored)
    expected = Info.USize + FCrypting->GetHeaderSize() + FCrypting->GetTrailerSize();
  if (expected < 0 || Info.CSize == expected)
    return 0;
  FSysErrMsg = SafeFormat(_("The stored entry \"%s\" says %d bytes of data and %d bytes of file"),
                          {Info.Filename, Info.CSize, Info.USize});
  return kReadError;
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
    if (const int value = CheckZipEntrySizes(Info))
      return value;
    DoProgress(TFileAction::acDecrypt, -Info.CSize, false);
    // The AES field names the method of the enciphered data.
    const int value = WithDecipher(Source, Info.CSize, [&](TStream& plain) {
      if (Info.EncMeth == TZipMethod::Deflated)
        return DecompressDataEx(plain, Dest, plain.Size(), ASpeedLimit, Info.USize);
      if (Info.EncMeth == TZipMethod::Stored)
        return CopyData(plain, Dest, plain.Size(), ASpeedLimit, TFileAction::acDecrypt);
      FSysErrMsg = SafeFormat(_("Compression method %d inside the AES data is not supported"), {Info.EncMeth});
      return kUnsupported;
    });
    // AE-1 keeps the CRC of the plain data as well.
    if (value == 0 && Info.EncVers == 1 && FCrc != Info.Crc) {
      FSysErrMsg = SafeFormat(_("The data has the CRC %.8x, the entry says %.8x"), {FCrc, Info.Crc});
      return kReadError;
    }
    return value;
  }
  if (const int value = CheckZipEntrySizes(Info))
    return value;
  int value = 0;
  DoProgress(TFileAction::acUnCompress, -Info.USize, false);
  if (Info.Method == TZipMethod::Deflated) {
    value = DecompressDataEx(Source, Dest, Info.CSize, ASpeedLimit, Info.USize);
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

int TCopyThread::OpenSingleZipEntry(TStream& Source, TZipFileInfo& Info)
{
  // The end record and the central entry are checked as the standard tools
  // check them, and the local header against that entry.
  try {
    const qint64 start = Source.Position();
    const TZipDirInfo dir = LocateZipDirectory(Source);
    if (dir.Count != 1 || dir.ThisDisk != 0)
      throw EZipFormatError(TCopyResult::InvalidZipFormat,
                            SafeFormat(_("A single-file copy holds %d entries in %d segments"),
                                       {qint64(std::min<quint64>(dir.Count, 1u << 30)), qint64(dir.ThisDisk) + 1}));
    TZipDirEntry entry;
    ReadZipDirectory(dir, [&](quint32) -> TStream& { return Source; },
                     [&](quint64, TZipDirEntry& e) { entry = e; });
    if (entry.Offset != start)
      throw EZipFormatError(TCopyResult::InvalidZipFormat,
                            SafeFormat(_("The central entry names a local header at offset %d, not %d"),
                                       {entry.Offset, start}));
    ReadZipEntryHeader(Source, entry, qint64(dir.DirOffset), Info);
    Info.Filename = SafeRelativePath(Info.Filename);
  } catch (const EZipFormatError& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | e.ErrorCode();
  } catch (const EUnsafeNameError& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | TCopyResult::IllegalHeader;
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  return 0;
}

int TCopyThread::UnzipStreamEx(TStream& Source, TStream& Dest, quint32& UnixTime)
{
  TZipFileInfo info;
  UnixTime = 0;
  if (const int value = OpenSingleZipEntry(Source, info))
    return value;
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
  const int value = ReadGzHeader(Stream, FileName, UnixTime, KeyMode, CSize, USize, &FGzNotes);
  if (value != 0)
    FSysErrMsg = FGzNotes.Damage;
  return value;
}

int TGUnZipThread::GetGzHeader(TStream& Stream, int& KeyMode, qint64& CSize, qint64& USize)
{
  QString name;
  quint32 time = 0;
  return GetGzHeaderEx(Stream, name, time, KeyMode, CSize, USize);
}

int TGUnZipThread::InflateMembers(TStream& Source, TStream& Dest, qint64 USize)
{
  qint64 fileSize = 0;
  try {
    fileSize = Source.Size();
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  // Every member to the end of the file, each with its own trailer, as
  // gzip -dc joins them; the CRC of the whole is combined from theirs.
  quint32 wholeCrc = 0;
  const qint64 wholeStart = UTotal;
  for (;;) {
    const qint64 memberStart = UTotal;
    FCrc = 0;
    int value = DecompressData(Source, &Dest, true);
    if (value == 0)
      value = CheckTrailer(Source, -1, UTotal - memberStart);
    if (value != 0)
      return value;
    wholeCrc = quint32(crc32_combine(wholeCrc, FCrc, z_off_t(UTotal - memberStart)));
    qint64 at = 0;
    try {
      at = Source.Position();
    } catch (const Exception& e) {
      return ReadFailure(e);
    }
    if (at >= fileSize)
      break;
    // Zeros that pad the file to a block size end it, as gzip takes them.
    bool padding = false;
    if (const int value = OnlyZerosFollow(Source, at, fileSize, padding))
      return value;
    if (padding)
      break;
    TGzHeaderNotes notes;
    if (const int result = ReadGzMemberHeader(Source, notes)) {
      FSysErrMsg = notes.Damage;
      return TCopyResult::ClassError | (result == TGzResult::ReadFailed ? TCopyResult::ReadFile
                                                                          : TCopyResult::CorruptFile);
    }
  }
  FCrc = wholeCrc;
  // The header's size is the whole's when a size subfield gave it; else it
  // is only the last four bytes of the file, which each trailer has checked.
  const qint64 whole = UTotal - wholeStart;
  if (USize >= 0 && FGzNotes.SizesStored && SizesDiffer(whole, USize)) {
    FSysErrMsg = SafeFormat(_("The gzip header says %d bytes; the data has %d bytes"), {USize, whole});
    return TCopyResult::ClassError | TCopyResult::CorruptFile;
  }
  return 0;
}

int TGUnZipThread::OnlyZerosFollow(TStream& Source, qint64 From, qint64 End, bool& Zeros)
{
  Zeros = false;
  try {
    for (qint64 at = From; at < End;) {
      const qint64 got = Source.ReadFull(FBuffer.get(), std::min<qint64>(FBufSize, End - at));
      if (got <= 0)
        break;
      if (std::any_of(FBuffer.get(), FBuffer.get() + got, [](char c) { return c != 0; })) {
        Source.SetPosition(From);
        return 0;
      }
      at += got;
    }
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  Zeros = true;
  return 0;
}

int TGUnZipThread::CheckTrailer(TStream& Stream, qint64 USize)
{
  return CheckTrailer(Stream, USize, UTotal);
}

int TGUnZipThread::CheckTrailer(TStream& Stream, qint64 USize, qint64 MemberSize)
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
  if (crc != FCrc || isize != quint32(MemberSize)) {
    FSysErrMsg = SafeFormat(_("The gzip trailer says CRC %.8x and %u bytes; the data has CRC %.8x and %d bytes"),
                            {crc, isize, FCrc, MemberSize});
    return TCopyResult::ClassError | TCopyResult::CorruptFile;
  }
  if (USize >= 0 && SizesDiffer(MemberSize, USize)) {
    FSysErrMsg = SafeFormat(_("The gzip header says %d bytes; the data has %d bytes"), {USize, MemberSize});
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
    value = InflateMembers(*sSource, *sDest, uSize);
    if (value == 0)
      CTotal = sSource->Position() - start;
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
  // Only a stored size is the whole's; a trailer's is its member's.
  if (FGzNotes.SizesStored && SizesDiffer(refSize, uSize))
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
    // A damaged copy is told apart from a changed reference by its CRCs.
    return InflateMembers(Copy, sink, uSize);
  });
}

int TCompareThread::CompareZip(TStream& Reference, TStream& Copy)
{
  TZipFileInfo info;
  if (const int value = OpenSingleZipEntry(Copy, info))
    return value;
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
