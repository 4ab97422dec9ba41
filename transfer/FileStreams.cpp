#include "transfer/FileStreams.h"

#include "foundation/DurableBatch.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// Written bytes after which the device is asked to start on them.
constexpr qint64 kWritebackChunk = 8 << 20;
// The unit of holes: the page, the block of the usual file systems.
constexpr qint64 kHoleBlock = 4096;

bool AllZeros(const char* p, qint64 n)
{
  return n > 0 && p[0] == 0 && std::memcmp(p, p + 1, size_t(n - 1)) == 0;
}

// A stream is put in place once, and only while its temporary file exists.
void CheckCommittable(bool committed, const TPendingFile& pending)
{
  if (committed)
    throw EWriteFileStreamError(SysErr::InvalidFunction);
  if (!pending.IsPending())
    throw EWriteFileStreamError(SysErr::InvalidHandle);
}

}  // namespace

// --- THandleStream -------------------------------------------------------------

void THandleStream::RequireOpen() const
{
  if (FFd < 0)
    throw EWriteFileStreamError(SysErr::InvalidHandle);
}

qint64 THandleStream::Write(const void* buffer, qint64 count)
{
  RequireOpen();
  qint64 done = 0;
  const int code = WriteFull(FFd, static_cast<const char*>(buffer), count, &done);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
  return count;
}

qint64 THandleStream::Seek(qint64 offset, TSeekOrigin origin)
{
  RequireOpen();
  const qint64 pos = SeekHandle(FFd, offset, static_cast<int>(origin));
  if (pos < 0)
    throw EStreamError(_("The file cannot seek there"), LastSysError());
  return pos;
}

qint64 THandleStream::Size()
{
  RequireOpen();
  TStatInfo info;
  const int code = StatHandle(FFd, &info);
  if (code != SysErr::Success)
    throw EStreamError(SystemErrorText(code), code);
  return info.Size;
}

// --- TFileStream ---------------------------------------------------------------

TFileStream::TFileStream(const QString& fileName, quint32 mode, bool sequential)
{
  try {
    FFile = std::make_unique<TExtFileStream>(fileName, mode & 0x03);
  } catch (const ECodedError& e) {
    throw EFOpenError(e.Message(), e.ErrorCode());
  }
  if (sequential)
    AdviseSequential(FFile->Handle());
}

TFileStream::TFileStream(int fd, const QString& fileName) : FFile(std::make_unique<TExtFileStream>(fd, fileName)) {}

TFileStream::~TFileStream() = default;

qint64 TFileStream::Read(void* buffer, qint64 count)
{
  qint64 done = 0;
  const int code = FFile->Read(static_cast<char*>(buffer), count, done);
  if (code != SysErr::Success)
    throw EReadError(SafeFormat(_("Error reading from \"%s\": %s"), {FFile->FileName(), SystemErrorText(code)}),
                     code);
  return done;
}

qint64 TFileStream::Write(const void* buffer, qint64 count)
{
  qint64 done = 0;
  const int code = FFile->Write(static_cast<const char*>(buffer), count, done);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
  return count;
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
  const qint64 pos = FFile->Seek(offset, static_cast<int>(origin));
  if (pos < 0)
    throw EStreamError(_("The file cannot seek there"), LastSysError());
  return pos;
}

qint64 TFileStream::Size()
{
  return FFile->Size();
}

// --- TWriteFileStream ------------------------------------------------------------

TWriteFileStream::TWriteFileStream(const QString& fileName, bool overwrite, quint32 writeMode, mode_t mode,
                                   bool targetAbsent)
    : FFileName(fileName), FOverwrite(overwrite), FWriteMode(writeMode)
{
  if (fileName.isEmpty())
    throw EWriteFileStreamError(SysErr::PathNotFound);
  int code = SysErr::Success;
  if (targetAbsent) {
    // A look-up of a name that is not there waits for the folder's lock,
    // which every file made in the folder takes: none is needed here.
    FFd = FPending.CreateUnnamedHeld(fileName, mode | S_IWUSR, &code);
    if (FFd < 0)
      throw EWriteFileStreamError(code);
    return;
  }
  TStatInfo info;
  const bool exists = StatPath(fileName, false, &info) == SysErr::Success;
  const bool isDir = exists && (info.IsLink() ? StatPath(fileName, true, &info) == SysErr::Success && info.IsDir()
                                              : info.IsDir());
  if (isDir)
    throw EWriteFileStreamError(SysErr::AccessDenied);
  if (!overwrite && exists)
    throw EWriteFileStreamError(SysErr::AlreadyExists);
  // The open descriptor marks the file as in use; Close() hands the mark on.
  FFd = FPending.CreateHeld(fileName, mode | S_IWUSR, &code);
  if (FFd < 0)
    throw EWriteFileStreamError(code);
}

TWriteFileStream::~TWriteFileStream()
{
  if (!FCommitted)
    Discard();
}

qint64 TWriteFileStream::Write(const void* buffer, qint64 count)
{
  RequireOpen();
  const char* p = static_cast<const char*>(buffer);
  const char* const end = p + count;
  const auto put = [&](qint64 n) {
    THandleStream::Write(p, n);
    FPos += n;
    p += n;
    FDataEnd = std::max(FDataEnd, FPos);
    FUnsubmitted += n;
  };
  // Zeros are passed over only past the data (what lies before may hold
  // older bytes), in runs that reach a block border or the end of this
  // write: a few seeks per write at most, and a hole for every zero block.
  while (p < end) {
    const qint64 n = end - p;
    if (FPos < FDataEnd) {
      put(std::min(n, FDataEnd - FPos));
      continue;
    }
    const qint64 toBlock = kHoleBlock - FPos % kHoleBlock;
    const qint64 piece = std::min(n, toBlock);
    if (AllZeros(p, piece)) {
      qint64 zeros = piece;
      while (zeros + kHoleBlock <= n && AllZeros(p + zeros, kHoleBlock))
        zeros += kHoleBlock;
      if (zeros < n && n - zeros < kHoleBlock && AllZeros(p + zeros, n - zeros))
        zeros = n;
      if (SeekHandle(FFd, zeros, 1) < 0)
        throw EWriteFileStreamError(LastSysError());
      FPos += zeros;
      p += zeros;
      continue;
    }
    // The data up to the next block of zeros in one write.
    qint64 run = piece;
    while (run < n) {
      const qint64 next = std::min(kHoleBlock, n - run);
      if (AllZeros(p + run, next))
        break;
      run += next;
    }
    put(run);
  }
  FFlushed = false;
  // The device writes a large copy while the rest is made, so the flush
  // before the rename finds little left to do.
  if (FUnsubmitted >= kWritebackChunk) {
    StartWriteback(FFd);
    FUnsubmitted = 0;
  }
  return count;
}

void TWriteFileStream::FinishData()
{
  if (FFd < 0 || FPos <= FDataEnd)
    return;
  // Only ever longer: a copy in the kernel may have written past FPos.
  TStatInfo info;
  int code = StatHandle(FFd, &info);
  if (code == SysErr::Success && info.Size < FPos)
    code = TruncateHandle(FFd, FPos);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
  FDataEnd = FPos;
}

qint64 TWriteFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
  FinishData();
  FPos = THandleStream::Seek(offset, origin);
  return FPos;
}

qint64 TWriteFileStream::Size()
{
  FinishData();
  return THandleStream::Size();
}

void TWriteFileStream::Flush()
{
  RequireOpen();
  FinishData();
  const int code = SyncHandle(FFd);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
  if (FWriteMode & wmWriteThrough)
    DropCachedPages(FFd);
  FFlushed = true;
}

void TWriteFileStream::Close()
{
  if (FFd < 0)
    return;
  FinishData();
  const int fd = FFd;
  FFd = -1;
  FPending.HoldMark(fd);  // the finishing steps and the rename come after this close
  const int code = CloseHandle(fd);
  if (code != SysErr::Success)
    throw EWriteFileStreamError(code);
}

void TWriteFileStream::Commit()
{
  CheckCommittable(FCommitted, FPending);
  if (FFd >= 0) {
    // Flushed before the rename: after a crash the final name holds the
    // old or the new complete file, never an empty one.
    if (!FFlushed)
      Flush();
    Close();
  }
  if (const int code = FPending.PutInPlace(FOverwrite); code != SysErr::Success)
    throw EWriteFileStreamError(code);
  FCommitted = true;
}

void TWriteFileStream::CommitTo(TDurableBatch& batch)
{
  CheckCommittable(FCommitted, FPending);
  FinishData();
  FPending.HandTo(batch, FFd, FOverwrite);
  FFd = -1;
  FCommitted = true;
}

QString TWriteFileStream::CurrentName() const
{
  if (FCommitted)
    return FFileName;
  if (FPending.IsUnnamed())
    return ProcFdPath(FFd >= 0 ? FFd : FPending.MarkHandle());
  return FPending.TempPath();
}

TPendingFile TWriteFileStream::TakePending()
{
  CheckCommittable(FCommitted, FPending);
  if (FFd >= 0) {
    if (!FFlushed)
      Flush();
    Close();
  }
  // The taker works with the file by its name.
  if (const int code = FPending.GiveName(); code != SysErr::Success)
    throw EWriteFileStreamError(code);
  FCommitted = true;
  return std::move(FPending);
}

void TWriteFileStream::Discard() noexcept
{
  // Removed while the open descriptor still marks it as in use.
  FPending.Discard();
  if (FFd >= 0) {
    CloseHandle(FFd);
    FFd = -1;
  }
}
