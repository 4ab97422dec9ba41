// Unpacking and comparing workers, and the unpacking steps of TCopyThread
// that the zip workers share.

#include "transfer/UnpackThreads.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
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

// Besides failed reads this value stands for plain data that looks damaged, such as a CRC that
// differs. WithDecipher() tests for exactly this value to let the authentication code overrule it.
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
  // A 5 GiB reference (5368709120 bytes) matches a uSize of 1073741824, its remainder modulo 2^32.
  // A uSize above 0xFFFFFFFF cannot come from an ISIZE field, so it is compared in full.
  return uSize > qint64(0xFFFFFFFF) ? refSize != uSize : quint32(refSize) != quint32(uSize);
}

// The restored file's write time: the packed form keeps whole seconds
// (0: none); the packed file's own time has the rest when it is of that
// same second, as the backup sets it.
FILETIME PackedWriteTime(FILETIME packedFile, quint32 headerSeconds)
{
  // With a header second of 100, a packed file written at 100.7 s keeps its 100.7; one written at
  // 250.3 s yields to the header and gives 100.0.
  if (headerSeconds == 0 || FileTimeToUnixTime(packedFile) == headerSeconds)
    return packedFile;
  return UnixTimeToFileTime(headerSeconds);
}

}  // namespace

// --- Unpacking steps of TCopyThread -----------------------------------------------

int TCopyThread::WithDecipher(TStream& source, qint64 length, const std::function<int(TStream&)>& body)
{
  // FCrypting is dereferenced unchecked: callers make sure that there is a cipher first. source
  // must stand at the first byte of the enciphered data, and length covers the salt, the verifier
  // and the code too.
  std::unique_ptr<TAesDecryptStream> plain;
  try {
    plain = std::make_unique<TAesDecryptStream>(*FCrypting, source, length);
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  // Results other than 0 and kReadError, such as an unsupported method, skip the check of the code
  // below and are returned as they are.
  int value = body(*plain);
  // The code covers all of the data, also what inflate left unread. When
  // the plain data looked damaged, the code still decides: a wrong password
  // that passed the 2-byte verifier, or damaged cipher text, says so.
  if (value == 0 || value == kReadError) {
    try {
      plain->Finish();
    } catch (const Exception& e) {
      // After a clean body any failure of Finish() becomes the result. After kReadError only a
      // failed decryption replaces it, so an ordinary read failure here does not displace the
      // first error.
      const int verdict = ReadFailure(e);
      if (value == 0 || verdict == kDecryptionFailed)
        value = verdict;
    }
  }
  return value;
}

// Returns 0 for entries it cannot judge: deflated data, whose two sizes differ by nature, leaves
// expected at -1. With a cipher header of 18 bytes and a trailer of 10, a stored entry of 100
// plain bytes must have a CSize of 128.
int TCopyThread::CheckZipEntrySizes(const TZipFileInfo& info)
{
  // Stored data is copied by its size: both sizes must say the same (with
  // the cipher's salt, verifier and code around AES data), or the copy runs
  // into what follows the entry.
  qint64 expected = -1;
  if (!(info.Flag & TZipFlag::Encrypted) && info.Method == TZipMethod::Stored)
    expected = info.USize;
  else if ((info.Flag & TZipFlag::Encrypted) && FCrypting && info.EncMeth == TZipMethod::Stored)
    expected = info.USize + FCrypting->GetHeaderSize() + FCrypting->GetTrailerSize();
  if (expected < 0 || info.CSize == expected)
    return 0;
  FSysErrMsg = SafeFormat(_("The stored entry \"%s\" says %d bytes of data and %d bytes of file"),
                          {info.Filename, info.CSize, info.USize});
  return kReadError;
}

// Takes source at the first byte of the entry's data. The checks of the CRC and of the
// authentication code come after the data has gone to dest, so on any result but 0 the caller must
// discard what was written.
int TCopyThread::ReadZipEntry(TStream& source, const TZipFileInfo& info, TStream* dest, bool speedLimit)
{
  if (info.Flag & TZipFlag::Encrypted) {
    if (info.Method != TZipMethod::Aes) {
      FSysErrMsg = _("The entry is encrypted by a method other than AES");
      return kUnsupported;
    }
    if (!FCrypting) {
      FSysErrMsg = NoPasswordText();
      return kDecryptionFailed;
    }
    // The key mode must be set before the sizes are checked: the salt's length goes with the key
    // strength, and CheckZipEntrySizes() counts it through GetHeaderSize(). A KeyMode outside 1 to
    // 3 leaves the cipher's mode as it is.
    if (info.KeyMode >= 1 && info.KeyMode <= 3)
      FCrypting->SetKeyMode(info.KeyMode);
    if (const int value = CheckZipEntrySizes(info))
      return value;
    DoProgress(TFileAction::acDecrypt, -info.CSize, false);
    // The AES field names the method of the enciphered data.
    const int value = WithDecipher(source, info.CSize, [&](TStream& plain) {
      // A deflated entry gets no size check beforehand, so the expected USize goes along with the
      // data. The stored case below needs none, as CheckZipEntrySizes() has compared its sizes.
      if (info.EncMeth == TZipMethod::Deflated)
        return DecompressDataEx(plain, dest, plain.Size(), speedLimit, info.USize);
      if (info.EncMeth == TZipMethod::Stored)
        return CopyData(plain, dest, plain.Size(), speedLimit, TFileAction::acDecrypt);
      FSysErrMsg = SafeFormat(_("Compression method %d inside the AES data is not supported"), {info.EncMeth});
      return kUnsupported;
    });
    // AE-1 keeps the CRC of the plain data as well.
    if (value == 0 && info.EncVers == 1 && FCrc != info.Crc) {
      // WithDecipher() returned 0, so the authentication code has already matched here. With any
      // other EncVers the entry's CRC is not looked at and the code alone decides.
      FSysErrMsg = SafeFormat(_("The data has the CRC %.8x, the entry says %.8x"), {FCrc, info.Crc});
      return kReadError;
    }
    return value;
  }
  if (const int value = CheckZipEntrySizes(info))
    return value;
  int value = 0;
  DoProgress(TFileAction::acUnCompress, -info.USize, false);
  if (info.Method == TZipMethod::Deflated) {
    value = DecompressDataEx(source, dest, info.CSize, speedLimit, info.USize);
  } else if (info.Method == TZipMethod::Stored) {
    // CheckZipEntrySizes() has made sure that USize equals CSize here, so the copy stops exactly
    // where the entry's data ends.
    value = CopyData(source, dest, info.USize, speedLimit);
  } else {
    FSysErrMsg = SafeFormat(_("Compression method %d is not supported"), {info.Method});
    return kUnsupported;
  }
  if (value == 0 && FCrc != info.Crc) {
    FSysErrMsg = SafeFormat(_("The data has the CRC %.8x, the entry says %.8x"), {FCrc, info.Crc});
    value = kReadError;
  }
  return value;
}

// On success info describes the one entry, for ReadZipEntry() to unpack next. Failures come back
// as a result with FSysErrMsg set for format and name errors; none of the checks writes to a
// destination.
int TCopyThread::OpenSingleZipEntry(TStream& source, TZipFileInfo& info)
{
  // The end record and the central entry are checked as the standard tools
  // check them, and the local header against that entry.
  try {
    // Taken before the search for the directory moves the stream; the central entry's offset is
    // held against it below.
    const qint64 start = source.Position();
    const TZipDirInfo dir = LocateZipDirectory(source);
    // The count is capped at 2^30 for the message, so that a huge 64-bit value does not turn
    // negative in qint64. Disk numbers start at 0, so a ThisDisk of 2 is shown as 3 segments.
    if (dir.Count != 1 || dir.ThisDisk != 0)
      throw EZipFormatError(TCopyResult::InvalidZipFormat,
                            SafeFormat(_("A single-file copy holds %d entries in %d segments"),
                                       {qint64(std::min<quint64>(dir.Count, 1u << 30)), qint64(dir.ThisDisk) + 1}));
    TZipDirEntry entry;
    // The archive is a single segment, so source serves whatever disk number is asked for. The
    // second callback overwrites entry on each call, which loses nothing because Count is 1.
    ReadZipDirectory(dir, [&](quint32) -> TStream& { return source; },
                     [&](quint64, TZipDirEntry& e) { entry = e; });
    // The entry must begin where the stream stood on entry to this method. Data put in front of
    // the archive without adjusting its offsets is refused here.
    if (entry.Offset != start)
      throw EZipFormatError(TCopyResult::InvalidZipFormat,
                            SafeFormat(_("The central entry names a local header at offset %d, not %d"),
                                       {entry.Offset, start}));
    ReadZipEntryHeader(source, entry, qint64(dir.DirOffset), info);
    // A name that SafeRelativePath() refuses raises EUnsafeNameError, which becomes IllegalHeader
    // below, before any data is unpacked.
    info.Filename = SafeRelativePath(info.Filename);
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

// unixTime is 0 when the entry could not be opened. It is set before the data is read, so a time
// other than 0 does not mean that the unpacking succeeded.
int TCopyThread::UnzipStreamEx(TStream& source, TStream& dest, quint32& unixTime)
{
  TZipFileInfo info;
  unixTime = 0;
  if (const int value = OpenSingleZipEntry(source, info))
    return value;
  unixTime = DosTimeToUnixTime(qint32(info.TimeStamp));
  return ReadZipEntry(source, info, &dest, true);
}

int TCopyThread::UnzipStream(TStream& source, TStream& dest)
{
  quint32 unixTime = 0;
  return UnzipStreamEx(source, dest, unixTime);
}

// Runs unpack to its end before asking for the difference, so damage in the copy wins over a
// mismatch that it caused. reference must stand at its start, since the sink reads it forward in
// step with the writes.
int TCopyThread::CompareUnpacked(TStream& reference, const std::function<int(TStream& sink)>& unpack)
{
  TCompareStream sink(reference, FBufSize);
  if (const int value = unpack(sink))
    return value;
  const int result = sink.Result();
  if (result != 0)
    FSysErrMsg = sink.Message();
  return result;
}

// --- TDecryptThread ----------------------------------------------------------------

TDecryptThread::TDecryptThread(const QString& sourceName, const QString& destName, TEncryption* encryption,
                               int bufSize, TThreadPriority priority)
    : TCopyThread(sourceName, destName, encryption, encryption ? TCopyResult::OpDecrypt : TCopyResult::OpCopy,
                  bufSize, priority)
{
}

TDecryptThread::~TDecryptThread()
{
  // The thread may still be inside Execute(), so it has to end while this object is whole, before
  // the base class destructor begins.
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
  // A key mode of 0 leaves the cipher's own mode in place.
  if (keyMode != 0)
    FCrypting->SetKeyMode(keyMode);
  // The header has been read, so the rest of the file is cipher data: a file of 1000 bytes with a
  // 40-byte header leaves 960, salt and code included.
  value = WithDecipher(*sSource, FSourceStat.Size - header.Length, [this](TStream& plain) {
    return CopyData(plain, sDest, plain.Size(), true, TFileAction::acDecrypt);
  });
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  TFileTimestamps times = SourceFileData.TimeStamps;
  times.LastWriteTime = PackedWriteTime(times.LastWriteTime, header.UnixTime);
  // 0xFFFF in the header means that no attributes were stored; the low 16 bits of the packed
  // file's attributes are used then.
  const quint16 attr = header.Attr != 0xFFFF ? header.Attr : quint16(SourceFileData.FileAttr & 0xFFFF);
  return FinishCopyEx(false, FCopyXattrs, FCopyAcl, times, attr);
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

int TGUnZipThread::GetGzHeaderEx(TStream& stream, QString& fileName, quint32& unixTime, int& keyMode, qint64& cSize,
                                 qint64& uSize)
{
  // FGzNotes outlives this call: InflateMembers() and CompareGzip() read its SizesStored to learn
  // whether uSize stands for the whole data.
  const int value = ReadGzHeader(stream, fileName, unixTime, keyMode, cSize, uSize, &FGzNotes);
  if (value != 0)
    FSysErrMsg = FGzNotes.Damage;
  return value;
}

int TGUnZipThread::GetGzHeader(TStream& stream, int& keyMode, qint64& cSize, qint64& uSize)
{
  QString name;
  quint32 time = 0;
  return GetGzHeaderEx(stream, name, time, keyMode, cSize, uSize);
}

// UTotal keeps running over all members, so each member's size is the difference from memberStart.
// The source must stand behind the first header.
int TGUnZipThread::InflateMembers(TStream& source, TStream& dest, qint64 uSize)
{
  qint64 fileSize = 0;
  try {
    fileSize = source.Size();
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  // Every member to the end of the file, each with its own trailer, as
  // gzip -dc joins them; the CRC of the whole is combined from theirs.
  quint32 wholeCrc = 0;
  const qint64 wholeStart = UTotal;
  for (;;) {
    const qint64 memberStart = UTotal;
    // Each trailer holds the CRC of its own member, so the sum starts anew here; wholeCrc carries
    // the total.
    FCrc = 0;
    int value = DecompressData(source, &dest, true);
    if (value == 0)
      value = CheckTrailer(source, -1, UTotal - memberStart);
    if (value != 0)
      return value;
    // For members "abc" and "de" this joins both CRCs with the second length, 2, into the CRC of
    // "abcde". The first round starts from 0, the CRC of no data, and so yields the member's own
    // CRC.
    wholeCrc = quint32(crc32_combine(wholeCrc, FCrc, z_off_t(UTotal - memberStart)));
    qint64 at = 0;
    try {
      at = source.Position();
    } catch (const Exception& e) {
      return ReadFailure(e);
    }
    if (at >= fileSize)
      break;
    // Zeros that pad the file to a block size end it, as gzip takes them.
    bool padding = false;
    // With a member ending at 1000 in a file of 1024 bytes, 24 zeros end the loop. If another byte
    // turns up, the stream is put back at 1000 for the header read below.
    if (const int value = OnlyZerosFollow(source, at, fileSize, padding))
      return value;
    if (padding)
      break;
    // Local notes, because FGzNotes must keep what the first header said for the size check after
    // the loop.
    TGzHeaderNotes notes;
    if (const int result = ReadGzMemberHeader(source, notes)) {
      FSysErrMsg = notes.Damage;
      return TCopyResult::ClassError | (result == TGzResult::ReadFailed ? TCopyResult::ReadFile
                                                                          : TCopyResult::CorruptFile);
    }
  }
  FCrc = wholeCrc;
  // The header's size is the whole's when a size subfield gave it; else it
  // is only the last four bytes of the file, which each trailer has checked.
  const qint64 whole = UTotal - wholeStart;
  // Members of 700 and 300 bytes pass against a stored size of 1000. Without SizesStored the size
  // belongs to the last member alone, and comparing it would refuse sound files of several
  // members.
  if (uSize >= 0 && FGzNotes.SizesStored && SizesDiffer(whole, uSize)) {
    FSysErrMsg = SafeFormat(_("The gzip header says %d bytes; the data has %d bytes"), {uSize, whole});
    return TCopyResult::ClassError | TCopyResult::CorruptFile;
  }
  return 0;
}

// Works through Buffer(), so whatever that held is overwritten. When more data follows, the scan
// ends at the first block with a byte other than zero.
int TGUnZipThread::OnlyZerosFollow(TStream& source, qint64 from, qint64 end, bool& zeros)
{
  zeros = false;
  try {
    for (qint64 at = from; at < end;) {
      const qint64 got = source.ReadFull(Buffer(), std::min<qint64>(FBufSize, end - at));
      // A file that ends earlier than end said counts as zeros up to there.
      if (got <= 0)
        break;
      if (std::any_of(Buffer(), Buffer() + got, [](char c) { return c != 0; })) {
        // Back to from rather than at: blocks of zeros already passed belong to what the caller
        // reads next.
        source.SetPosition(from);
        return 0;
      }
      at += got;
    }
  } catch (const Exception& e) {
    return ReadFailure(e);
  }
  zeros = true;
  return 0;
}

int TGUnZipThread::CheckTrailer(TStream& stream, qint64 uSize)
{
  return CheckTrailer(stream, uSize, UTotal);
}

int TGUnZipThread::CheckTrailer(TStream& stream, qint64 uSize, qint64 memberSize)
{
  char trailer[TGzConst::TrailerSize];
  try {
    // The stream must stand right behind the deflate data. A trailer that cannot be read whole is
    // a read error, not CorruptFile.
    stream.ReadBuffer(trailer, sizeof trailer);
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kReadError;
  }
  // Both fields are little-endian, the CRC first: size bytes 05 00 00 00 mean 5.
  const quint32 crc = qFromLittleEndian<quint32>(trailer);
  const quint32 isize = qFromLittleEndian<quint32>(trailer + 4);
  // ISIZE and a size from another tool's header hold the size modulo 2^32.
  if (crc != FCrc || isize != quint32(memberSize)) {
    FSysErrMsg = SafeFormat(_("The gzip trailer says CRC %.8x and %u bytes; the data has CRC %.8x and %d bytes"),
                            {crc, isize, FCrc, memberSize});
    return TCopyResult::ClassError | TCopyResult::CorruptFile;
  }
  if (uSize >= 0 && SizesDiffer(memberSize, uSize)) {
    FSysErrMsg = SafeFormat(_("The gzip header says %d bytes; the data has %d bytes"), {uSize, memberSize});
    return TCopyResult::ClassError | TCopyResult::CorruptFile;
  }
  return 0;
}

// Each step runs only while value is 0. The destination is created after the header and the
// password check, so a file that fails those never gets one.
int TGUnZipThread::GUnzipFile()
{
  int value = OpenSource();
  QString name;
  quint32 unixTime = 0;
  // -1 stands for data that is not encrypted, 0 for encrypted data that names no key mode, and a
  // greater value for the mode to set.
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
    // Counts from behind the first header to where reading stopped, so trailers, later member
    // headers and zero padding are included.
    if (value == 0)
      CTotal = sSource->Position() - start;
  } else if (value == 0) {
    DoProgress(TFileAction::acDecrypt, -FSourceStat.Size, false);
    if (keyMode > 0)
      FCrypting->SetKeyMode(keyMode);
    // No gzip trailer is read on this path; the authentication code that WithDecipher() checks
    // vouches for the data.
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
  times.LastWriteTime = PackedWriteTime(times.LastWriteTime, unixTime);
  return FinishCopyEx(false, FCopyXattrs, FCopyAcl, times, quint16(SourceFileData.FileAttr & 0xFFFF));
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
  // The destination is already open when the archive is examined, so a bad directory also has to
  // pass through ReleaseStreams() below.
  if (value == 0)
    value = UnzipStream(*sSource, *sDest);
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  return FinishCopy(false, FCopyXattrs, FCopyAcl);
}

// --- TCompareThread ----------------------------------------------------------------

namespace {

// The order decides where options overlap: a compressed copy with a cipher reports OpGunzip, not
// OpDecrypt. CompareFiles() tests the forms in the same order.
int CompareOperation(TEncryption* cipher, bool compress, bool zipCompress)
{
  return zipCompress ? TCopyResult::OpZip : compress ? TCopyResult::OpGunzip : cipher ? TCopyResult::OpDecrypt : 0;
}

}  // namespace

TCompareThread::TCompareThread(const QString& verifyName, const QString& refName, TEncryption* encryption,
                               bool compress, bool zipCompress, int bufSize, TThreadPriority priority)
    : TGUnZipThread(verifyName, refName, encryption, CompareOperation(encryption, compress, zipCompress),
                    bufSize, priority),
      FZipCompress(zipCompress)
{
  FCompress = compress;
}

TCompareThread::~TCompareThread()
{
  Stop();
}

void TCompareThread::Execute()
{
  const int value = CompareFiles();
  // CompareFiles() leaves sSource open on its way out; it is closed here, before the result is
  // passed on.
  ReleaseStreams();
  FinishThread(value);
}

int TCompareThread::CompareFiles()
{
  // The base class's destination name is the reference file here, and it is only read. Trouble
  // with the reference has ClassError and trouble with finding or opening the copy ClassWarning,
  // which tells the two apart.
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

int TCompareThread::CompareEncrypted(TStream& reference, TStream& copy)
{
  qint64 copySize = 0, refSize = 0;
  quint8 keyMode = 0;
  TEncFileHeader header;
  if (const int value = ReadSize(copy, copySize))
    return value;
  if (const int value = ReadSize(reference, refSize))
    return value;
  DoProgress(TFileAction::acDecrypt, -copySize, false);
  if (!ReadEncHeader(copy, keyMode, header))
    return TCopyResult::ReadFile;
  // This has to come before the size test, which uses the cipher's header size.
  if (keyMode != 0)
    FCrypting->SetKeyMode(keyMode);
  const qint64 length = copySize - header.Length;
  // With a copy of 1000 bytes, a file header of 40, a cipher header of 18 and a trailer of 10, the
  // reference must have 932 bytes. A mismatch is found without deciphering anything.
  if (refSize != length - FCrypting->GetHeaderSize() - FCrypting->GetTrailerSize())
    return kSizeMismatch;
  return CompareUnpacked(reference, [&](TStream& sink) {
    return WithDecipher(copy, length, [&](TStream& plain) {
      return CopyData(plain, &sink, plain.Size(), true, TFileAction::acDecrypt);
    });
  });
}

int TCompareThread::CompareGzip(TStream& reference, TStream& copy)
{
  int keyMode = -1;
  qint64 cSize = 0, uSize = 0, refSize = 0;
  if (const int value = GetGzHeader(copy, keyMode, cSize, uSize))
    return value;
  if (keyMode >= 0 && !FCrypting) {
    FSysErrMsg = NoPasswordText();
    return kDecryptionFailed;
  }
  if (const int value = ReadSize(reference, refSize))
    return value;
  // Only a stored size is the whole's; a trailer's is its member's.
  if (FGzNotes.SizesStored && SizesDiffer(refSize, uSize))
    return kSizeMismatch;
  return CompareUnpacked(reference, [&](TStream& sink) {
    if (keyMode >= 0) {
      DoProgress(TFileAction::acDecrypt, -cSize, false);
      if (keyMode > 0)
        FCrypting->SetKeyMode(keyMode);
      return WithDecipher(copy, cSize,
                          [&](TStream& plain) { return DecompressDataEx(plain, &sink, plain.Size(), true); });
    }
    DoProgress(TFileAction::acUnCompress, -uSize, false);
    // A damaged copy is told apart from a changed reference by its CRCs.
    return InflateMembers(copy, sink, uSize);
  });
}

int TCompareThread::CompareZip(TStream& reference, TStream& copy)
{
  TZipFileInfo info;
  if (const int value = OpenSingleZipEntry(copy, info))
    return value;
  qint64 refSize = 0;
  if (const int value = ReadSize(reference, refSize))
    return value;
  // Compared in full, not modulo 2^32 as for gzip.
  if (refSize != info.USize)
    return kSizeMismatch;
  return CompareUnpacked(reference, [&](TStream& sink) { return ReadZipEntry(copy, info, &sink, true); });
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

// Reports the whole count as taken even after a difference or a failed read of the reference; the
// outcome is kept in FResult for Result(). A buffer larger than FBufSize is compared in pieces:
// 100 bytes with a buffer of 64 go as 64 and 36.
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
    // A short read means that the reference has ended: with 4096 bytes compared and 200 of the
    // next 1000 read, its size is 4296. The 200 bytes are not compared, so the size is reported
    // whatever they hold.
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
  // Answers with the bytes taken, including those after a difference that were not compared.
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FWritten;
  return TStream::Seek(offset, origin);
}

// Call it after the last Write(): it reads one byte more from the reference to see whether that
// goes on. With 8 bytes written against a reference of 10, the ninth byte is found and the result
// is SizeMismatch.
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
