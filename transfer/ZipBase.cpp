/*
 * Turns entry headers into central directory records, wraps archive files as streams, and runs the
 * copy work of an archive on worker threads. A stream made for writing fills a temporary file that
 * takes the final name only in Commit(); closing it before that discards the file. An archive owns
 * one such stream and an optional cipher, and lets one operation run at a time: RunWorker()
 * publishes the worker in FWorker, through which progress handlers pause or cancel it, and
 * RequireIdle() refuses a second operation meanwhile.
 */
#include "transfer/ZipBase.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "transfer/CopyThreads.h"
#include "transfer/DeflateStreams.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"

#include <QFileInfo>

#include <openssl/rand.h>

namespace {

// The enciphered-name plaintext of a shorter name is filled up to this.
constexpr int kNamePlainMin = 31;

}  // namespace

// --- TPkHeader ---------------------------------------------------------------------

TPkHeader TPkHeader::AtOffset(qint64 offset) const
{
  TPkHeader copy = *this;
  // GpFlag is copied unchanged, so for an entry with an enciphered name EBuffer has to be filled
  // again before ZipCentralEntry() writes it.
  copy.EBuffer.clear();
  copy.Offset = offset;
  return copy;
}

QString TPkHeader::Name() const
{
  return DecodeZipName(FName, GpFlag & TZipFlag::Utf8, Host);
}

QString TPkHeader::SafeName() const
{
  return SafeRelativePath(Name());
}

bool TPkHeader::IsDir() const
{
  // The Unix mode takes the upper 16 bits and Attr the lower ones: mode 0x41ED with Attr 0x10
  // gives 0x41ED0010.
  return IsZipDirEntry(Name(), (quint32(UnixMode) << 16) | Attr, Host);
}

bool TPkHeader::Zip64() const
{
  return ZipNeeds64(quint64(Offset)) || ZipNeeds64(quint64(CSize)) || ZipNeeds64(quint64(USize));
}

TZipCentralHeader ZipCentralEntry(const TPkHeader& h, const TPKExtraEncField& aesTemplate, bool withZip64Field)
{
  TZipCentralHeader c;
  c.Flags = h.GpFlag;
  c.Method = h.CompMethod;
  c.DosTime = h.TimeStamp;
  // An encrypted entry of EncVers 2 is recorded with CRC 0, so a reader of the directory cannot
  // check its data by this field.
  c.Crc = h.EncMode != 0 && h.EncVers == 2 ? 0 : h.CRC;
  c.DiskStart = h.Segment;
  c.ExternalAttr = (ZipHostIsUnix(h.Host) ? quint32(h.UnixMode) << 16 : 0) | h.Attr;
  c.Name = h.FName;
  const TZipZip64Values z64 = ZipZip64Values(quint64(h.USize), quint64(h.CSize), quint64(h.Offset), withZip64Field);
  c.USize = z64.USize;
  c.CSize = z64.CSize;
  c.LocalOffset = z64.Offset;
  quint16 version = h.PkVersion;
  if (z64.HasField) {
    c.Extra += ZipExtraField(TZipTag::Zip64, z64.Field);
    // Only ever raised: an entry that already needs a higher version keeps it.
    version = std::max(version, TZipVersion::Zip64);
  }
  if (h.EncMode != 0) {
    // Works on a copy, since the template serves other entries too; only version and method differ
    // per entry.
    TPKExtraEncField aes = aesTemplate;
    aes.Version = h.EncVers;
    aes.Method = h.EncMeth;
    c.Extra += aes.Bytes();
    if (h.GpFlag & TZipFlag::EncryptedName)
      c.Extra += ZipExtraField(TZipTag::EncryptedName, h.EBuffer);
  }
  if (ZipHostIsUnix(h.Host))
    c.Extra += ZipUnixExtra(h.UnixFields());
  c.VersionNeeded = version;
  // The host goes into the high byte: host 3 with version 45 gives 0x032D.
  c.VersionMadeBy = quint16(h.Host) << 8 | version;
  return c;
}

// --- EZipError ---------------------------------------------------------------------

EZipError::EZipError(const QString& errString, int errCode, const QString& sysErrMsg)
    : Exception(errString, errCode | TCopyResult::OpZip), FSysErrorMsg(sysErrMsg)
{
}

// --- TZipStream --------------------------------------------------------------------

TZipStream::TZipStream(int fd, const QString& fileName, const QString& currentName, TPendingFile pending)
    : THandleStream(fd), FFileName(fileName), FCurrentName(currentName), FPending(std::move(pending))
{
}

std::unique_ptr<TZipStream> TZipStream::OpenRead(const QString& fileName)
{
  int error = 0;
  const int fd = OpenPath(fileName, TOpenMode::Read, 0, &error);
  if (fd < 0)
    throw EFOpenError(SafeFormat(_("Cannot open file \"%s\". %s"), {fileName, SystemErrorText(error)}), error);
  return std::unique_ptr<TZipStream>(new TZipStream(fd, fileName, fileName));
}

std::unique_ptr<TZipStream> TZipStream::Create(const QString& fileName)
{
  const QFileInfo info(fileName);
  // This value stays for a path without a file name, such as one ending in a slash, so that case
  // also throws with a real error code.
  int error = SysErr::FileNotFound;
  TStatInfo st;
  if (StatPath(fileName, true, &st) == SysErr::Success && st.IsDir()) {
    error = SysErr::AccessDenied;
  } else if (!info.fileName().isEmpty()) {
    TPendingFile pending;
    const int fd = pending.Create(fileName, 0666, &error);
    if (fd >= 0) {
      // Read before the constructor call, because pending is moved from there and the order in
      // which arguments are evaluated is not fixed.
      const QString temp = pending.TempPath();
      return std::unique_ptr<TZipStream>(new TZipStream(fd, fileName, temp, std::move(pending)));
    }
  }
  throw EFCreateError(SafeFormat(_("Cannot create file \"%s\". %s"), {fileName, SystemErrorText(error)}), error);
}

std::unique_ptr<TZipStream> TZipStream::CreateUnnamed(const QString& dir)
{
  int error = 0;
  const int fd = CreateStagingFile(dir, 0600, &error);
  if (fd < 0)
    throw EFCreateError(
        SafeFormat(_("Cannot create a staging file in \"%s\". %s"), {dir, SystemErrorText(error)}), error);
  return std::unique_ptr<TZipStream>(new TZipStream(fd, QString(), QString()));
}

TZipStream::~TZipStream()
{
  Close();
}

qint64 TZipStream::Read(void* buffer, qint64 count)
{
  RequireOpen();
  qint64 done = 0;
  const int code = ::ReadFull(FFd, static_cast<char*>(buffer), count, &done);
  if (code != SysErr::Success)
    throw EReadError(SafeFormat(_("Error reading from \"%s\": %s"), {FFileName, SystemErrorText(code)}), code);
  return done;
}

void TZipStream::SetSize(qint64 size)
{
  RequireOpen();
  if (const int code = TruncateHandle(FFd, size))
    throw EWriteFileStreamError(code);
}

void TZipStream::Commit()
{
  if (!FPending.IsPending())
    throw EWriteFileStreamError(SysErr::InvalidFunction);
  RequireOpen();
  // Flushed before the rename: after a crash the final name holds the old
  // or the new complete archive.
  int code = SyncHandle(FFd);
  // A failed flush skips the rename, so the file stays pending and Close() discards it.
  if (code == SysErr::Success)
    code = FPending.PutInPlace(true);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
  // Until here the current name was the temporary one. The handle stays open, so the stream
  // remains usable after the commit.
  FCurrentName = FFileName;
}

QString TZipStream::CloseKept(TTempFileLock* keepInUse)
{
  if (!FPending.IsPending())
    throw EWriteFileStreamError(SysErr::InvalidFunction);
  RequireOpen();
  const int code = SyncHandle(FFd);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
  // Keep() comes before the handle is closed and only after a successful flush; on the error paths
  // above, the file is still pending and goes with Close().
  const QString name = FPending.Keep(keepInUse);
  CloseHandle(FFd);
  // Marks the stream as closed, so that the destructor does not close a descriptor number the
  // system may have given to another file.
  FFd = -1;
  return name;
}

void TZipStream::Close() noexcept
{
  if (FFd >= 0) {
    CloseHandle(FFd);
    FFd = -1;
  }
  FPending.Discard();
}

// --- TZip ----------------------------------------------------------------------------

TZip::TZip(const QString& zipName, const QByteArray& password, int keyMode, int bufSize, TZipOpenMode mode)
    : FBufferSize(bufSize < 1 ? DefaultBufferSize : bufSize), FZipTmpDir(GetProgramTempDir()), FZName(zipName)
{
  const QString path = zipName;
  // For writing, this creates only the temporary file; an archive destroyed without a commit of
  // its stream leaves an existing file of that name untouched.
  FStream = mode == TZipOpenMode::zmRead ? TZipStream::OpenRead(path) : TZipStream::Create(path);
  InitEncryption(password, keyMode);
}

TZip::~TZip()
{
  // A worker never outlives the wait that runs it; the cipher and the
  // stream go after the entries.
  FFileList.clear();
  FEncryption.reset();
  FStream.reset();
}

void TZip::InitEncryption(const QByteArray& password, int keyMode)
{
  RequireIdle(_("The password of the archive cannot change now"));
  // The old cipher goes first, so an empty password switches encryption off and EncryptName() then
  // returns false.
  FEncryption.reset();
  FEncrypt = !password.isEmpty();
  if (!FEncrypt)
    return;
  FEncryption = std::make_unique<TEncryption>(password, keyMode, FBufferSize);
  // Taken from the cipher rather than from the argument, so the extra field states the mode really
  // in use.
  FPkExtraCrypt.Mode = quint8(FEncryption->KeyMode());
}

void TZip::SetTempDir(const QString& dir)
{
  FZipTmpDir = !dir.isEmpty() && DirectoryExists(dir, true) ? AddPathDelimiter(dir) : GetProgramTempDir();
}

int TZip::CopyToZip(TZip& zip, qint64 sLength)
{
  QString message;
  return CopyStreamPart(*FStream, *zip.FStream, sLength, false, message);
}

bool TZip::EncryptName(const QByteArray& name, QByteArray& block)
{
  // The length is stored in 16 bits, which sets the upper limit.
  if (!FEncryption || name.isEmpty() || name.size() > ZipMax16)
    return false;
  // Layout: length, name, filler. A name of 5 bytes gets 26 filler bytes, 33 in all, so the block
  // size does not tell short names apart.
  QByteArray plain = TByteWriter().U16(quint16(name.size())).Bytes(name).Data();
  if (name.size() < kNamePlainMin) {
    QByteArray filler(kNamePlainMin - name.size(), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(filler.data()), int(filler.size())) != 1)
      return false;
    // Keeps the low six bits, which maps a random byte to 33 to 96: 0xFF becomes 96.
    for (char& c : filler)
      c = char(33 + (quint8(c) & 63));
    plain += filler;
  }
  TMemoryStream source(plain), dest;
  if (!FEncryption->EncryptStream(source, dest, false))
    return false;
  block = dest.Data();
  return true;
}

bool TZip::DecryptName(const QByteArray& block, QByteArray& name)
{
  if (!FEncryption || name.isEmpty())
    return false;
  TMemoryStream source(block), dest;
  if (!FEncryption->DecryptStream(source, &dest, block.size(), false))
    return false;
  try {
    TByteReader r(dest.Data(), _("Enciphered name"));
    // The stored length cuts off the filler. name is assigned only once the read has succeeded, so
    // a format error leaves it as it was.
    const quint16 length = r.U16();
    name = r.Bytes(length);
    return true;
  } catch (const EFormatError&) {
    return false;
  }
}

int TZip::OpenSegment(int index, TZipSegment& seg)
{
  seg.Owned.reset();
  seg.Stream = nullptr;
  seg.Index = index;
  // The current segment is borrowed from the archive, not opened again: Owned stays empty, and seg
  // must not be used after FStream is gone.
  if (index == FCurSeg) {
    seg.Stream = FStream.get();
    return 0;
  }
  try {
    seg.Owned = TZipStream::OpenRead(ZipSegmentName(FZName, index));
  } catch (const Exception&) {
    // Stream is null now, but Index already names the segment that failed.
    return TCopyResult::ReadNextSegment;
  }
  seg.Stream = seg.Owned.get();
  return 0;
}

int TZip::OpenNextSegment(TZipSegment& seg)
{
  if (const int value = OpenSegment(seg.Index + 1, seg))
    return value;
  try {
    // The segment may be the borrowed FStream, whose position is wherever its last use left it.
    seg.Stream->SetPosition(0);
  } catch (const Exception&) {
    return TCopyResult::ReadNextSegment;
  }
  return 0;
}

int TZip::CopyStreamPart(TStream& source, TStream& dest, qint64 length, bool speedLimit, QString& sysErrMsg)
{
  TCopyStreamThread worker(source, dest, length, speedLimit, FBufferSize, FPriority);
  worker.SetOnProgress(FOnProgress);
  const int code = RunWorker(worker, false);
  // Safe to read here because RunWorker() returns only after the worker is done.
  sysErrMsg = worker.SysErrorMsg();
  return TCopyResult::Number(code);
}

void TZip::DoProgress(TFileAction action, qint64 count, bool speedLimit)
{
  // Puts back the former value rather than false, so a nested call does not clear the flag of the
  // outer one; as a destructor it also works when the handler throws.
  struct TFlag {
    bool& Flag;
    bool Was;
    ~TFlag() { Flag = Was; }
  } inProgress{FInProgress, FInProgress};
  FInProgress = true;
  if (FOnProgress)
    FOnProgress(action, count, speedLimit);
}

void TZip::RequireIdle(const QString& text) const
{
  // FWorker covers handlers called while a worker runs, FInProgress those called through
  // DoProgress() without one.
  if (FWorker || FInProgress)
    throw EZipError(text, TCopyResult::ClassError | TCopyResult::UndefinedStream,
                    _("Another operation of this archive is still running"));
}

std::unique_ptr<TStream> TZip::CreateStagingStream(qint64 size)
{
  // A size exactly at the limit still stays in memory.
  if (size <= MemoryStagingLimit)
    return std::make_unique<TMemoryStream>();
  return TZipStream::CreateUnnamed(FZipTmpDir);
}

int TZip::RunWorker(TWorkerThread& worker, bool askTimeout)
{
  RequireIdle(_("Error running an archive operation"));
  // Clears FWorker on every way out, also when Start() or a handler throws, so it never points to
  // a worker the caller has destroyed.
  struct TRunning {
    TWorkerThread*& Slot;
    ~TRunning() { Slot = nullptr; }
  } running{FWorker};
  FWorker = &worker;
  worker.Start();
  constexpr qint64 pollMs = 10;
  // Each wait also runs the worker's synchronized calls on this thread, which is where a progress
  // handler can reach CancelWorker() or SetWorkerPaused().
  while (!worker.WaitFor(pollMs)) {
    // Asked after each wait that ends without a result, up to about 100 times a second, so the
    // handler itself must judge whether enough time has passed.
    if (askTimeout && FOnTimeout && FOnTimeout()) {
      // Given up on, but not left running on the archive's streams.
      worker.TimeOut();
      worker.WaitFor(-1);
      break;
    }
  }
  return worker.ErrorCode();
}

void TZip::CancelWorker()
{
  if (!FWorker || FWorker->Done())
    return;
  // CancelThread() does not open the pause gate; without this a paused worker would stay at the
  // gate and RunWorker() would go on waiting.
  FWorker->SetPaused(false);
  FWorker->CancelThread();
}

void TZip::SetWorkerPaused(bool paused)
{
  // Without a running worker the request is dropped, not remembered: the next worker starts
  // unpaused.
  if (FWorker && !FWorker->Done())
    FWorker->SetPaused(paused);
}
