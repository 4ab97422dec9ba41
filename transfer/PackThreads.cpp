/*
 * Turns one source into one copy, plain or packed as gzip, single-entry zip or enciphered file,
 * and can read the copy back to check it. A packed copy opens the streams, writes the leading part
 * of its frame, sends the data through the optional AES stream and compares the bytes read with
 * the source's size; only then does the frame writer fill in CRC and sizes. FCrc, UTotal and
 * CTotal carry the sums from step to step, which is why CheckPass saves them. The backup worker
 * runs all this in attempts and starts over when the source changed meanwhile.
 */
#include "transfer/PackThreads.h"

#include <QThread>

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "transfer/AesStreams.h"
#include "transfer/FileErrors.h"

#include <zlib.h>

#include <sys/stat.h>

namespace {

constexpr int kReadError = TCopyResult::ClassError | TCopyResult::ReadFile;
constexpr int kWriteError = TCopyResult::ClassError | TCopyResult::WriteFile;
constexpr int kEncryptionFailed = TCopyResult::ClassError | TCopyResult::EncryptionFailed;
constexpr int kVerifyFailed = TCopyResult::ClassError | TCopyResult::VerificationFailed;

}  // namespace

// --- TGZipThread ------------------------------------------------------------------

TGZipThread::TGZipThread(const QString& sourceName, const QString& destName, TEncryption* encryption,
                         int bufSize, TThreadPriority priority)
    : TCopyThread(sourceName, destName, encryption, TCopyResult::OpGzip, bufSize, priority),
      FName(ExtractFileName(sourceName))
{
  // TFileCopyThread replaces this default with its own option.
  FCompress = true;
}

TGZipThread::~TGZipThread()
{
  // Execute() uses FName: end it before the members go.
  Stop();
}

void TGZipThread::SetStreamSource(const TFileData& data)
{
  TCopyThread::SetStreamSource(data);
  FName = data.FileName;
}

void TGZipThread::Execute()
{
  FinishThread(GZipFile());
}

quint32 TGZipThread::SourceUnixTime() const
{
  return FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime);
}

quint16 TGZipThread::SourceAttr() const
{
  // The headers take 16 bits of attributes. With FResetChanged the copy records the source as
  // already archived, so the archive bit is left out.
  quint16 attr = quint16(SourceFileData.FileAttr & 0xFFFF);
  if (FResetChanged)
    attr &= ~quint16(faArchive);
  return attr;
}

int TGZipThread::SourceSizeChanged(qint64 expected)
{
  // UTotal still holds what was really read, so the message can name both counts.
  FSysErrMsg = SafeFormat(_("The source changed while it was packed: %d bytes read, %d expected"),
                          {UTotal, expected});
  return kReadError;
}

int TGZipThread::WithCipher(const std::function<int(TStream&)>& body)
{
  // Without a cipher the body writes straight to the destination and there is nothing to finish.
  if (!FCrypting)
    return body(*sDest);
  std::unique_ptr<TAesEncryptStream> aes;
  try {
    aes = std::make_unique<TAesEncryptStream>(*FCrypting, *sDest);
  } catch (const Exception& e) {
    return WriteFailure(e, kEncryptionFailed);
  }
  int value = body(*aes);
  // The authentication code belongs after the last enciphered byte of complete data, so a failed
  // body gets none. A failure in Finish() replaces the body's success.
  if (value == 0) {
    try {
      aes->Finish();
    } catch (const Exception& e) {
      value = WriteFailure(e, kEncryptionFailed);
    }
  }
  return value;
}

int TGZipThread::EncryptData(TStream& source, TStream& dest, bool speedLimit)
{
  return CopyToEnd(source, dest, TFileAction::acEncrypt, kEncryptionFailed, speedLimit);
}

int TGZipThread::BeginFrame(TPackedWriter& writer, int frameError)
{
  try {
    writer.Begin();
  } catch (const Exception& e) {
    return WriteFailure(e, frameError);
  }
  return 0;
}

int TGZipThread::EndFrame(TPackedWriter& writer, int frameError)
{
  try {
    // FCrc and UTotal must be the sums of exactly the data written since Begin(), as they go into
    // the frame as they stand.
    writer.End(FCrc, UTotal);
  } catch (const Exception& e) {
    return WriteFailure(e, frameError);
  }
  // The writer measures the packed size in End(), so it cannot be read earlier.
  CTotal = writer.PackedSize();
  return 0;
}

int TGZipThread::PackSource(TPackedWriter& writer, int frameError, const std::function<int()>& data)
{
  int value = BeginFrame(writer, frameError);
  if (value == 0)
    value = data();
  // The frame would otherwise describe a file that never existed: with 1000 bytes at opening and
  // 990 read, the copy is refused before End() writes any totals.
  if (value == 0 && UTotal != FSourceStat.Size)
    value = SourceSizeChanged(FSourceStat.Size);
  if (value == 0)
    value = EndFrame(writer, frameError);
  // A failure at any of the steps above ends here, so the data callbacks need not release the
  // streams themselves.
  if (value != 0) {
    ReleaseStreams();
    return value;
  }
  return FinishCopy(FCopyStorage, FCopyXattrs, FCopyAcl);
}

int TGZipThread::GZipFile()
{
  if (const int value = OpenStreams()) {
    ReleaseStreams();
    return value;
  }
  // Key mode -1 means no cipher to the gzip writer, since 0 would count as an encrypted copy
  // there; the zip writer below takes 0 for the same case.
  TGzWriter writer(*sDest, FName, SourceUnixTime(), FCrypting ? FCrypting->KeyMode() : -1);
  return PackSource(writer, kWriteError, [this] {
    DoProgress(TFileAction::acCompress, -FSourceStat.Size, false);
    return WithCipher([this](TStream& target) { return CompressData(*sSource, target, true); });
  });
}

int TGZipThread::CheckPass(const std::function<int()>& pass)
{
  // The pass adds to the same fields as the packing did, so they start from zero and are put back
  // whatever the result. A pass must therefore do its comparisons itself, before it returns.
  const quint32 crc = FCrc;
  const qint64 total = UTotal, packed = CTotal;
  FCrc = 0;
  UTotal = 0;
  const int value = pass();
  FCrc = crc;
  UTotal = total;
  CTotal = packed;
  return value;
}

int TGZipThread::CheckCipherData(TStream& copy, qint64 length)
{
  // There is no target stream: the data is deciphered only for the check. A user break stays a
  // cancellation and is not reported as a bad copy.
  const TOpResult r = FCrypting->DecryptStreamEx(copy, nullptr, length, true, [this] { return IsCancelled(); });
  return r == TOpResult::orOk ? 0 : r == TOpResult::orUserBreak ? TCopyResult::Cancelled : kVerifyFailed;
}

int TGZipThread::VerifyGzip()
{
  std::unique_ptr<TStream> copy;
  if (const int value = OpenVerifyStream(DestWorkName(), copy))
    return value;
  QString name;
  quint32 time = 0;
  int keyMode = -1;
  qint64 cSize = 0, uSize = 0;
  // Leaves the copy at the first data byte, where both branches below begin to read.
  if (const int value = ReadGzHeader(*copy, name, time, keyMode, cSize, uSize))
    return value;
  // Taken before CheckPass sets FCrc to zero for the new sum.
  const quint32 packedCrc = FCrc;
  return CheckPass([&] {
    // An encrypted copy has 0 in place of the CRC in its trailer, so the cipher's own check
    // decides.
    if (FCrypting) {
      DoProgress(TFileAction::acVerify, -cSize, false);
      return CheckCipherData(*copy, cSize);
    }
    DoProgress(TFileAction::acVerify, -uSize, false);
    const int value = DecompressData(*copy, nullptr, true);
    return value == 0 && FCrc != packedCrc ? kVerifyFailed : value;
  });
}

int TGZipThread::WriteStreamData(TStream& source, bool compress, bool speedLimit)
{
  qint64 start = 0, size = 0;
  try {
    // The start is kept because the destination may already hold a header or earlier entries;
    // CTotal is the distance from here, including what the AES stream adds around the data.
    start = sDest->Position();
    size = source.Size();
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kReadError;
  }
  // UTotal is compared as a difference, so that bytes counted before this call do not matter.
  const qint64 before = UTotal;
  int value = WithCipher([&](TStream& target) {
    // An empty source is not deflated even when compress is set; it goes to the cipher or the
    // plain copy below.
    if (compress && size > 0) {
      DoProgress(TFileAction::acCompress, -size, false);
      return CompressData(source, target, speedLimit);
    }
    if (FCrypting) {
      DoProgress(TFileAction::acEncrypt, -size, false);
      return EncryptData(source, target, speedLimit);
    }
    DoProgress(TFileAction::acCopy, -size, false);
    return CopyData(source, &target, size, speedLimit);
  });
  // The size was taken before the first read, so a source that grew or shrank since then shows up
  // here.
  if (value == 0 && UTotal - before != size)
    value = SourceSizeChanged(size);
  try {
    CTotal = sDest->Position() - start;
  } catch (const Exception&) {
    // The position of a failed destination says nothing.
  }
  return value;
}

int TGZipThread::ZipSingleFile(bool compress)
{
  // Zip frame failures are plain write errors (5), a full device aside.
  constexpr int frameError = TCopyResult::WriteFile;
  // A device stream has no file status: a plain mode, no owner.
  const bool file = S_ISREG(FSourceStat.Mode);
  // Only the permission bits come from the source, and the type is set to regular file: 0100644
  // stays 0100644, and a mode of 0 becomes 0100000. Owner and group are -1 when the source is no
  // regular file.
  const TZipUnixFields unixFields{.Mode = quint16(S_IFREG | (FSourceStat.Mode & 07777)),
                                  .Uid = file ? qint64(FSourceStat.Owner) : -1,
                                  .Gid = file ? qint64(FSourceStat.Group) : -1,
                                  .WriteTime = SourceFileData.TimeStamps.LastWriteTime};
  TZipCopyWriter writer(*sDest, SourceFileData.FileName, FSourceStat.Size,
                        FileTimeToDosTime(SourceFileData.TimeStamps.LastWriteTime), SourceAttr(), compress,
                        FCrypting ? FCrypting->KeyMode() : 0, unixFields);
  // Unlike PackSource, this leaves the streams open on failure; CopyOnce releases them.
  if (const int value = BeginFrame(writer, frameError))
    return value;
  // The writer decides about deflating, not compress alone: it also deflates a non-empty source
  // that is encrypted, and the data must match the method in its header.
  if (const int value = WriteStreamData(*sSource, writer.Deflated()))
    return value;
  return EndFrame(writer, frameError);
}

int TGZipThread::VerifyZipCopy()
{
  std::unique_ptr<TStream> copy;
  if (const int value = OpenVerifyStream(DestWorkName(), copy))
    return value;
  TZipFileInfo info;
  if (!ReadZipLocalHeader(*copy, info))
    return TCopyResult::IllegalHeader;
  return CheckPass([&] {
    if (FCrypting) {
      DoProgress(TFileAction::acVerify, -info.CSize, false);
      // The key mode comes from the copy's own header and must be set before deciphering starts.
      FCrypting->SetKeyMode(info.KeyMode);
      return CheckCipherData(*copy, info.CSize);
    }
    DoProgress(TFileAction::acVerify, -info.USize, false);
    // CSize bounds the read, because the central directory follows the data in the same file.
    const int value = info.Method == TZipMethod::Deflated ? DecompressDataEx(*copy, nullptr, info.CSize, true)
                                                          : CopyData(*copy, nullptr, info.CSize, true);
    // The re-read data is held against the CRC stored in the copy, which checks the patched header
    // as well.
    return value == 0 && FCrc != info.Crc ? kVerifyFailed : value;
  });
}

int TGZipThread::EncryptFile()
{
  if (const int value = OpenStreams()) {
    ReleaseStreams();
    return value;
  }
  DoProgress(TFileAction::acEncrypt, -FSourceStat.Size, false);
  TEncWriter writer(*sDest, FCrypting->KeyMode(), SourceUnixTime(), SourceAttr());
  // The data is enciphered as it is, without deflating.
  return PackSource(writer, kEncryptionFailed, [this] {
    return WithCipher([this](TStream& target) { return EncryptData(*sSource, target, true); });
  });
}

int TGZipThread::VerifyEncrypted()
{
  std::unique_ptr<TStream> copy;
  if (const int value = OpenVerifyStream(DestWorkName(), copy))
    return value;
  DoProgress(TFileAction::acVerify, -UTotal, false);
  quint8 keyMode = 0;
  TEncFileHeader header;
  if (!ReadEncHeader(*copy, keyMode, header))
    return TCopyResult::ReadFile;
  // 0 also stands for a file without the mark; the cipher then keeps the mode it has.
  if (keyMode != 0)
    FCrypting->SetKeyMode(keyMode);
  qint64 rest = 0;
  try {
    // The header stores no data length, so everything after it counts as cipher data.
    rest = copy->Size() - copy->Position();
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return kVerifyFailed;
  }
  return CheckCipherData(*copy, rest);
}

int TGZipThread::VerifyPlainCopy()
{
  std::unique_ptr<TStream> copy;
  if (const int value = OpenVerifyStream(DestWorkName(), copy))
    return value;
  return VerifyCopy(copy);
}

// --- TFileCopyThread -----------------------------------------------------------------

TFileCopyThread::TFileCopyThread(const QString& sourceName, const QString& destName, TEncryption* encryption,
                                 TCopyOptions options, int bufSize, TThreadPriority priority)
    : TGZipThread(sourceName, destName, encryption, bufSize, priority)
{
  using O = TCopyOption;
  FCompress = options.Contains(O::coCompress);
  FZipCompress = options.Contains(O::coZipCompress);
  FVerify = options.Contains(O::coVerify);
  FOverwrite = options.Contains(O::coOverwrite);
  FCopyStorage = options.Contains(O::coStorage);
  FCopyXattrs = options.Contains(O::coXattrs);
  FCopyAcl = options.Contains(O::coPermissions);
  FCopyAttr = options.Contains(O::coAttributes);
  FCopyTimeStamp = options.Contains(O::coTimeStamp);
  FCopyCrTm = options.Contains(O::coCreationTime);
  FCheckTime = options.Contains(O::coCheckTime);
  SetNoWriteCache(options.Contains(O::coNoCache));
  FResetChanged = options.Contains(O::coResetArchive);
  // The order matches the branches of CopyOnce: zip wins over gzip, and gzip over plain
  // encryption. With both zip and gzip set, FCompress only says whether the entry is deflated.
  FErrFlag = FZipCompress ? TCopyResult::OpZip
             : FCompress  ? TCopyResult::OpGzip
             : encryption ? TCopyResult::OpEncrypt
                           : TCopyResult::OpCopy;
}

TFileCopyThread::~TFileCopyThread()
{
  // Execute() of this class may still run: end it while the object is whole.
  Stop();
}

void TFileCopyThread::Execute()
{
  // Verification is meant to read what reached the device, not pages still in the cache.
  if (FVerify)
    SetNoWriteCache(true);
  int value = 0;
  bool moved = false;
  // A source that moves every time is copied three times: the first two copies are dropped and the
  // third is kept. A failed attempt is repeated too if the source moved, since the change may have
  // caused the failure.
  for (int attempt = 1;; ++attempt) {
    value = CopyOnce();
    moved = SourceMoved();
    if (!moved || attempt == CopyAttempts || UserBreak())
      break;
    // A copy of a file that was written meanwhile matches no state it had.
    DropCopy();
    QThread::msleep(100);
  }
  if (moved && value == 0)
    AgeCopy();
  FinishThread(value);
  // Tested after FinishThread has set the result, so the warning never hides an error.
  if (moved && FError == 0) {
    FError = FErrFlag | TCopyResult::ClassWarning | TCopyResult::SourceChanged;
    FSysErrMsg = SafeFormat(_("Copied %d times, and it changed each time: the next run copies it again"),
                            {CopyAttempts});
  }
}

int TFileCopyThread::CopyOnce()
{
  int value = 0;
  // A system copy comes before the packing options and is checked like a plain one.
  if (FShellCopy.Contains(TShellCopyMode::scmCopy)) {
    value = SystemCopy();
    if (FVerify && value == 0)
      value = VerifyPlainCopy();
  } else if (FZipCompress) {
    value = OpenStreams();
    if (value == 0)
      value = ZipSingleFile(FCompress);
    if (value != 0) {
      ReleaseStreams();
    } else {
      // Storage is passed as false here, while the other packed forms pass FCopyStorage. The check
      // follows, on the finished file.
      value = FinishCopy(false, FCopyXattrs, FCopyAcl);
      if (FVerify && value == 0)
        value = VerifyZipCopy();
    }
  } else if (FCompress) {
    value = GZipFile();
    if (FVerify && value == 0)
      value = VerifyGzip();
  } else if (FCrypting) {
    value = EncryptFile();
    if (FVerify && value == 0)
      value = VerifyEncrypted();
  } else {
    value = PlainCopy();
    if (FVerify && value == 0)
      value = VerifyPlainCopy();
  }
  return value;
}

bool TFileCopyThread::SourceMoved() const
{
  TStatInfo now;
  if (FSourceStat.Inode == 0 || StatPath(SourceNameXL, true, &now) != 0)
    return false;  // never opened, or gone: nothing to compare with
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  // The change time also catches a write whose modification time was set back afterwards. A mere
  // change of mode or owner counts as a move too.
  return now.Device != FSourceStat.Device || now.Inode != FSourceStat.Inode || now.Size != FSourceStat.Size ||
         !same(now.WriteTime, FSourceStat.WriteTime) || !same(now.ChangeTime, FSourceStat.ChangeTime);
}

void TFileCopyThread::DropCopy()
{
  ReleaseStreams();
  FDestFile.reset();  // removes the temporary file
  // With the inode back at 0, an attempt that fails before it opens the source is not compared
  // with the status of the attempt before.
  FSourceStat = TStatInfo();
  UTotal = 0;
  CTotal = 0;
  FCrc = 0;
}

void TFileCopyThread::AgeCopy()
{
  timespec written = FSourceStat.WriteTime;
  // 86400 seconds are one day: a write time of 1000000 becomes 913600, which no longer equals the
  // source's.
  written.tv_sec -= 86400;
  // An open file is reached through its descriptor, a closed one through its present working name.
  if (FDestFile && FDestFile->IsOpen())
    SetHandleTimes(FDestFile->Handle(), nullptr, &written);
  else if (FDestFile)
    SetPathTimes(DestWorkName(), nullptr, &written, false);
}
