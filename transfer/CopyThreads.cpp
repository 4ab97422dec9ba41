// The frame of the copy workers: construction, properties, progress, the
// finishing step and the block loops with verification; and the stream copy.

#include "transfer/CopyThreads.h"

#include "foundation/DurableBatch.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/SysErrors.h"
#include "transfer/AesLib.h"
#include "transfer/Crc32.h"
#include "transfer/FileErrors.h"
#include "transfer/ParallelDeflate.h"

#include <zlib.h>

#include <cstring>
#include <thread>

namespace {

constexpr qint64 kDefaultBufSize = 256 * 1024;
// One immediate try plus 25 retries; OpenVerifyStream divides the waiting time by that 25, so the
// two numbers must change together.
constexpr int kVerifyAttempts = 26;

// The buffer of a kernel copy that the files do not allow, one per thread
// and kept for the next worker on it: a run of many small files starts a
// worker per file, and a block allocated and given back for each costs more
// than its copy (page faults, and the allocator trimming its heap).
char* KernelCopyFallback(qint64 size)
{
  // Each thread has its own block, which only grows. A larger request replaces it without keeping
  // its contents and invalidates pointers handed out earlier on that thread, so callers ask for it
  // again rather than hold on to it.
  thread_local std::unique_ptr<char[]> buffer;
  thread_local qint64 held = 0;
  if (held < size) {
    buffer.reset(new char[size_t(size)]);
    held = size;
  }
  return buffer.get();
}

// Both numbers are totals for the whole copy, not for the block that came up short, so callers add
// what earlier blocks delivered before they pass got.
QString ShortReadText(qint64 got, qint64 wanted)
{
  return SafeFormat(_("The source ended after %d of %d bytes; it was changed while it was copied"),
                    {got, wanted});
}

}  // namespace

QString FormatSystemError(int code)
{
  return SafeFormat(_("System error: %s"), {SystemErrorText(code)});
}

QString FormatLastError()
{
  // The code belongs to the calling thread and later system calls can overwrite it, so this has to
  // run straight after the call that failed.
  return FormatSystemError(LastSysError());
}

// Works in integers, so halves are decided exactly. 1 of 2000 scales to 1000, giving quotient 0
// and a doubled remainder of 2000, a tie that stays at the even 0; 3 of 2000 gives quotient 1 with
// the same tie and goes up to 2. plain must not be 0, and packed must leave room for the
// multiplication by 1000 in 64 bits.
int PerMille(qint64 packed, qint64 plain)
{
  const qint64 scaled = packed * 1000;
  qint64 q = scaled / plain;
  const qint64 r2 = 2 * (scaled % plain);
  if (r2 > plain || (r2 == plain && (q & 1)))
    ++q;
  return int(q);
}

// --- TCopyThread: construction and properties -----------------------------------

TCopyThread::TCopyThread(const QString& sourceName, const QString& destName, int bufSize,
                         TThreadPriority priority)
    : TCopyThread(sourceName, destName, nullptr, TCopyResult::OpCopy, bufSize, priority)
{
}

// The public constructor delegates here with no cipher and OpCopy. The block buffer is not
// allocated yet; Buffer() does that with the FBufSize settled here, so the size must not change
// once a loop has run.
TCopyThread::TCopyThread(const QString& sourceName, const QString& destName, TEncryption* encryption,
                         int errFlag, int bufSize, TThreadPriority priority)
    : TWorkerThread(errFlag, priority), SourceName(sourceName), DestName(destName),
      SourceNameXL(sourceName), DestNameXL(destName),
      FBufSize(bufSize > 0 ? bufSize : kDefaultBufSize), FCrypting(encryption)
{
  FCrc = 0;
  if (FCrypting)
    FCrypting->SetEvent(&FEvent);
}

TCopyThread::~TCopyThread()
{
  // Stopping comes first because the block loops use the cipher, the streams and the buffer for as
  // long as the worker runs.
  Stop();
  if (FCrypting) {
    // The cipher is not owned and may outlive this object. It would otherwise keep a pointer to
    // the member FEvent and a handler that captured this.
    FCrypting->SetEvent(nullptr);
    FCrypting->SetOnProgress({});
  }
  ReleaseStreams();
}

void TCopyThread::SetNoWriteCache(bool v)
{
  FWriteMode = v ? (wmWriteThrough | wmSequentialScan) : wmSequentialScan;
}

void TCopyThread::SetTempDir(const QString& dir)
{
  // A folder that does not exist is dropped without an error; the empty value makes TempDir() take
  // the system's folder.
  FTmpDir = !dir.isEmpty() && DirectoryExists(dir, true) ? AddPathDelimiter(dir) : QString();
}

QString TCopyThread::TempDir() const
{
  return FTmpDir.isEmpty() ? GetTempDir() : FTmpDir;
}

void TCopyThread::SetOnProgress(TFileProgressEvent handler)
{
  FOnProgress = std::move(handler);
  if (FCrypting) {
    // The cipher reports from this worker's thread: through the same door.
    FCrypting->SetOnProgress(FOnProgress ? TFileProgressEvent([this](TFileAction a, qint64 c, bool s) {
      DoProgress(a, c, s);
    })
                                         : TFileProgressEvent());
  }
}

void TCopyThread::ReleaseStreams() noexcept
{
  sSource.reset();
  // sDest owns nothing and may point at the file closed below, so it is cleared before that file
  // is touched.
  sDest = nullptr;
  if (FDestFile) {
    try {
      FDestFile->Close();
    } catch (...) {
      // The destination is dropped by CompleteDest or the destructor anyway.
    }
  }
}

// --- The frame -----------------------------------------------------------------

void TCopyThread::Execute()
{
  FinishThread(FShellCopy.Contains(TShellCopyMode::scmCopy) ? SystemCopy() : PlainCopy());
}

void TCopyThread::FinishThread(int error)
{
  // A paused worker stops here before its destination gets the final name, even when the last
  // block is already written.
  WaitWhilePaused();
  // This has to come before the result is stored: it takes error by reference and may replace it
  // and set FSysError, both of which are read below.
  CompleteDest(error);
  // 1000 per mille stands for data stored unpacked. The test of UTotal keeps an empty source away
  // from the division in PerMille.
  FRatio = FCompress && UTotal > 0 ? PerMille(CTotal, UTotal) : 1000;
  // A recorded system error replaces the text an earlier step left in FSysErrMsg; without one that
  // text stays.
  if (FSysError != 0)
    FSysErrMsg = FormatSystemError(FSysError);
  if (error != 0)
    FError = FErrFlag | error;
}

void TCopyThread::CompleteDest(int& error)
{
  if (!FDestFile)
    return;
  sDest = nullptr;
  // Class 2 is the secondary error of a finishing step: the data are whole, so the copy is still
  // put in place while the error is reported. Cancelled and the other failures leave the file
  // uncommitted.
  const bool complete = error == 0 || TCopyResult::Class(error) == 2;
  if (complete) {
    // Keeping the destination wins over the batch, and the batch over a direct commit, so a worker
    // that has both settings hands its file to the owner.
    try {
      if (FKeepDest)
        FKeptDest = FDestFile->TakePending();
      else if (FBatch)
        FDestFile->CommitTo(*FBatch);
      else
        FDestFile->Commit();
    } catch (const ECodedError& e) {
      // A failed commit overrides success and a secondary error alike, because the final name did
      // not receive the new data.
      SetSysError(e.ErrorCode());
      error = TCopyResult::WriteFailure(e.ErrorCode(), TCopyResult::ClassError | TCopyResult::RenameTemp);
    }
  }
  FDestFile.reset();  // removes the temporary file unless it was committed
}

QString TCopyThread::DestWorkName() const
{
  return FDestFile ? FDestFile->CurrentName() : DestNameXL;
}

void TCopyThread::DoProgress(TFileAction action, qint64 count, bool speedLimit)
{
  if (!FOnProgress)
    return;
  // With an interval set, counts that come too early are dropped, not queued; the next one sent
  // covers them because counts are running totals. With 100 ms, an announcement at 0 ms is held,
  // counts at 30 and 70 ms vanish, and the count at 120 ms sends the announcement and then itself.
  // The last count of a step can be among those dropped.
  if (FProgressMs > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (FLastProgress == std::chrono::steady_clock::time_point{})
      FLastProgress = now;  // the first call starts the clock
    if (count < 0) {
      // There is one slot: a newer announcement replaces one that is still held, so a step that
      // ended within the interval leaves no trace at the handler.
      FHeldAnnouncement = true;
      FHeldAction = action;
      FHeldCount = count;
      return;
    }
    if (now - FLastProgress < std::chrono::milliseconds(FProgressMs))
      return;
    FLastProgress = now;
    // The announcement goes out ahead of its first count, since the handler needs the step's size
    // before the progress within it.
    if (FHeldAnnouncement) {
      FHeldAnnouncement = false;
      SendProgress(FHeldAction, FHeldCount, false);
    }
  }
  SendProgress(action, count, speedLimit);
}

void TCopyThread::SendProgress(TFileAction action, qint64 count, bool speedLimit)
{
  // The members carry the arguments across to the owner thread. One set is enough because the
  // worker waits in Synchronize until the handler has returned.
  FAction = action;
  FCount = count;
  FEnableSpLimit = speedLimit;
  Synchronize([this] { FOnProgress(FAction, FCount, FEnableSpLimit); });
}

// Code 0 leaves an earlier error standing, so a later step that succeeds does not wipe the cause
// of a failure.
bool TCopyThread::SetSysError(int code)
{
  // The suite's error numbers need no facility wrapping: they are stored as they are.
  if (code != 0)
    FSysError = code;
  return code != 0;
}

// --- Block loops -----------------------------------------------------------------

int TCopyThread::WriteBlock(TStream& dest, const char* data, qint64 count, int writeError)
{
  // The exception ends here as a step value, which lets the block loops leave with a plain return.
  try {
    dest.Write(data, count);
    return 0;
  } catch (const Exception& e) {
    return WriteFailure(e, writeError);
  }
}

int TCopyThread::ReadFailure(const Exception& e)
{
  // The text is kept before the type is examined, so the cipher's own wording survives for both
  // results.
  FSysErrMsg = e.Message();
  return dynamic_cast<const EAesError*>(&e) ? (TCopyResult::ClassError | TCopyResult::DecryptionFailed)
                                            : (TCopyResult::ClassError | TCopyResult::ReadFile);
}

int TCopyThread::WriteFailure(const Exception& e, int writeError)
{
  FSysErrMsg = e.Message();
  return TCopyResult::WriteFailure(e, writeError);
}

int TCopyThread::CopyData(TStream& source, TStream* dest, qint64 count, bool speedLimit, TFileAction givenAction)
{
  constexpr int readError = TCopyResult::ClassError | TCopyResult::ReadFile;
  constexpr int writeError = TCopyResult::ClassError | TCopyResult::WriteFile;
  const TFileAction action = givenAction != TFileAction::acNone ? givenAction
                             : dest                         ? TFileAction::acCopy
                                                            : TFileAction::acPrepare;
  // UTotal runs on across several calls on one worker; start marks where this call began, so that
  // the message for a short source counts only this call's bytes.
  const qint64 start = UTotal;
  qint64 rest = count;
  // The body runs once even for a count of 0, so an empty file still reports progress and notices
  // a cancel. A count of 600 KiB with the default buffer gives blocks of 256, 256 and 88 KiB.
  do {
    WaitWhilePaused();
    const qint64 want = qMin(FBufSize, rest);
    qint64 got = 0;
    try {
      got = source.ReadFull(Buffer(), want);
    } catch (const Exception& e) {
      return ReadFailure(e);
    }
    // The size was promised by the caller, so a short block means the source shrank. Nothing of
    // that block is counted, summed or written.
    if (got < want) {
      FSysErrMsg = ShortReadText(UTotal - start + got, count);
      return readError;
    }
    UTotal += got;
    // Progress is sent before the block is written, so the handler's count can be one block ahead
    // of the destination, and a delay in the handler holds back the write.
    DoProgress(action, UTotal, speedLimit);
    FCrc = Crc32Update(FCrc, Buffer(), got);
    if (dest && got > 0) {
      if (const int value = WriteBlock(*dest, Buffer(), got, writeError))
        return value;
    }
    rest -= got;
    if (UserBreak())
      return TCopyResult::Cancelled;
  } while (rest > 0);
  // The data went through unpacked, so both totals agree. A cancel or failure returns earlier and
  // leaves CTotal as it was.
  CTotal = UTotal;
  return 0;
}

int TCopyThread::CopyFileData(qint64 count, bool speedLimit)
{
  // The kernel copy needs two real file handles with nothing in between. When the source is some
  // other stream, or sDest is a filter in front of the file, the ordinary loop does the work.
  auto* source = dynamic_cast<TFileStream*>(sSource.get());
  if (!source || !FDestFile || sDest != FDestFile.get())
    return CopyData(*sSource, sDest, count, speedLimit);
  // Only a file with fewer blocks than its size needs has holes to keep.
  const bool sparse = FSourceStat.Blocks * 512 < FSourceStat.Size;
  // Passed by address to each sparse call so that what one block learned about the data extent is
  // there for the next; -1 is the state before the first call.
  qint64 dataEnd = -1;
  qint64 rest = count;
  do {
    WaitWhilePaused();
    const qint64 want = qMin(FBufSize, rest);
    qint64 got = 0;
    TCopySide side = TCopySide::None;
    char* buffer = KernelCopyFallback(FBufSize);
    // The sparse call is given UTotal as its file position, while the plain one takes no position.
    // UTotal must therefore be 0 when this method starts, which the short-read message below
    // relies on too.
    const int code = sparse ? CopyHandleSparse(source->Handle(), FDestFile->Handle(), UTotal, want, buffer,
                                               FBufSize, &dataEnd, &got, &side)
                            : CopyHandleRange(source->Handle(), FDestFile->Handle(), want, buffer, FBufSize,
                                              &got, &side);
    if (code != SysErr::Success) {
      // side tells which file failed: a read error names the source in its text, while a write
      // error goes through WriteFailure so that a full device can be told apart.
      FSysErrMsg = side == TCopySide::Read ? SafeFormat(_("Error reading from \"%s\": %s"),
                                                        {source->FileName(), SystemErrorText(code)})
                                           : SystemErrorText(code);
      if (side == TCopySide::Read)
        return TCopyResult::ClassError | TCopyResult::ReadFile;
      return TCopyResult::WriteFailure(code, TCopyResult::ClassError | TCopyResult::WriteFile);
    }
    if (got < want) {
      FSysErrMsg = ShortReadText(UTotal + got, count);
      return TCopyResult::ClassError | TCopyResult::ReadFile;
    }
    UTotal += got;
    DoProgress(TFileAction::acCopy, UTotal, speedLimit);
    rest -= got;
    if (UserBreak())
      return TCopyResult::Cancelled;
  } while (rest > 0);
  // A hole at the end has no data extent that sets the size.
  if (sparse) {
    if (const int code = TruncateHandle(FDestFile->Handle(), count); code != SysErr::Success) {
      FSysErrMsg = SystemErrorText(code);
      return TCopyResult::WriteFailure(code, TCopyResult::ClassError | TCopyResult::WriteFile);
    }
  }
  CTotal = UTotal;
  return 0;
}

// Success does not mean a full block: got may be less than want, even 0, and callers take that as
// the end of the source. After a failure got keeps its old value.
int TCopyThread::ReadBlock(TStream& source, qint64 want, int failValue, qint64& got)
{
  WaitWhilePaused();
  try {
    got = source.ReadFull(Buffer(), want);
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return failValue;
  }
  return 0;
}

int TCopyThread::CopyToEnd(TStream& source, TStream& dest, TFileAction action, int writeError, bool speedLimit,
                           bool sumCrc)
{
  // Only a short block ends the loop, so a source of exactly 512 KiB with the default buffer takes
  // a third read that yields 0 bytes; that one reports progress but writes nothing. The cancel
  // test precedes the end test, so a cancel during the last block still counts.
  for (;;) {
    qint64 got = 0;
    if (const int value = ReadBlock(source, FBufSize, TCopyResult::ClassError | TCopyResult::ReadFile, got))
      return value;
    UTotal += got;
    DoProgress(action, UTotal, speedLimit);
    if (sumCrc)
      FCrc = Crc32Update(FCrc, Buffer(), got);
    if (got > 0) {
      if (const int value = WriteBlock(dest, Buffer(), got, writeError))
        return value;
    }
    if (UserBreak())
      return TCopyResult::Cancelled;
    if (got < FBufSize)
      return 0;
  }
}

int TCopyThread::CompressData(TStream& source, TStream& dest, bool speedLimit)
{
  constexpr int writeError = TCopyResult::ClassError | TCopyResult::WriteFile;
  // Remembered for the check after packing; -1 marks a destination that has no position to
  // compare, which switches that check off.
  const qint64 startPos = dest.CanSeek() ? dest.Position() : -1;
  int value = 0;
  const TThreadPriority priority = Priority();
  const int threads = TParallelDeflateStream::ThreadsFor(
      int(std::thread::hardware_concurrency()),
      priority == TThreadPriority::tpLower || priority == TThreadPriority::tpLowest,
      priority == TThreadPriority::tpIdle);
  try {
    // The stream sums the CRC on its threads.
    const quint32 crcBefore = FCrc;
    TParallelDeflateStream zip(dest, FCompLevel, threads);
    value = CopyToEnd(source, zip, TFileAction::acCompress, writeError, speedLimit, false);
    // Finish() writes out what the stream still holds and can fail like any other write. After a
    // failed or cancelled loop it is skipped, and CTotal and FCrc are left alone.
    if (value == 0) {
      try {
        zip.Finish();
      } catch (const Exception& e) {
        value = WriteFailure(e, writeError);
      }
      CTotal = zip.TotalOut();
      // Joins two separate sums as if the bytes had been read in one run; for that it needs the
      // length of the second part in plain bytes, hence TotalIn and not TotalOut.
      FCrc = quint32(crc32_combine(crcBefore, zip.Crc(), z_off_t(zip.TotalIn())));
    }
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return writeError;
  }
  // Even the smallest non-empty input packs to some bytes. A destination that has not moved took
  // none of them, and that is reported as a full device although no write raised an error.
  if (value == 0 && UTotal > 0 && startPos >= 0 && dest.Position() == startPos)
    value = TCopyResult::ClassError | TCopyResult::LowDiskSpace;
  return value;
}

int TCopyThread::DecompressDataEx(TStream& source, TStream* dest, qint64 length, bool speedLimit, qint64 uSize)
{
  constexpr int readError = TCopyResult::ClassError | TCopyResult::ReadFile;
  int value = 0;
  try {
    // Negative window bits tell zlib to expect raw deflate data, without a zlib or gzip header,
    // and 15 allows the largest window.
    TZDecompressionStream unzip(source, length, -15);
    qint64 local = 0;
    for (;;) {
      WaitWhilePaused();
      // With a declared size, at most one byte beyond it is ever inflated.
      const qint64 want = uSize < 0 ? FBufSize : qMin(FBufSize, uSize - local + 1);
      qint64 got = 0;
      try {
        got = unzip.Read(Buffer(), want);
      } catch (const Exception& e) {
        value = ReadFailure(e);
        break;
      }
      if (uSize >= 0 && local + got > uSize) {
        FSysErrMsg = SafeFormat(_("The data inflates to more than the %d bytes it declares"), {uSize});
        value = readError;
        break;
      }
      // local counts inflated bytes whether or not they are written, and serves progress and the
      // size checks. UTotal grows only with a dest, so a run that merely checks the data leaves it
      // unchanged.
      local += got;
      DoProgress(TFileAction::acUnCompress, local, speedLimit);
      FCrc = Crc32Update(FCrc, Buffer(), got);
      if (dest && got > 0) {
        if ((value = WriteBlock(*dest, Buffer(), got, TCopyResult::ClassError | TCopyResult::WriteFile)))
          break;
        UTotal += got;
      }
      if (UserBreak()) {
        value = TCopyResult::Cancelled;
        break;
      }
      if (got < want)
        break;
    }
    // Deflate data that stops before its last block is damaged, not short.
    if (value == 0 && !unzip.AtStreamEnd()) {
      FSysErrMsg = _("The compressed data ends before its last block");
      value = readError;
    }
    // Catches the opposite case, data that end properly but too early. The earlier blocks are
    // already written by then, so the error value is what keeps them from being committed.
    if (value == 0 && uSize >= 0 && local != uSize) {
      FSysErrMsg = SafeFormat(_("The data inflates to %d bytes; it declares %d"), {local, uSize});
      value = readError;
    }
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return readError;
  }
  return value;
}

int TCopyThread::DecompressData(TStream& source, TStream* dest, bool speedLimit)
{
  qint64 length = 0;
  try {
    // The last 8 bytes are the gzip trailer, not deflate data. A source of 100 bytes positioned at
    // 18, past its header, leaves 74 to inflate. The source must know its size, and a remainder of
    // 0 or less is refused before zlib sees it.
    length = source.Size() - source.Position() - 8;
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | TCopyResult::ReadFile;
  }
  if (length <= 0) {
    FSysErrMsg = _("The compressed data ends before its last block");
    return TCopyResult::ClassError | TCopyResult::ReadFile;
  }
  return DecompressDataEx(source, dest, length, speedLimit);
}

int TCopyThread::CompareStreams(TStream& a, TStream& b, bool speedLimit)
{
  qint64 size = 0;
  try {
    // Comparing sizes first settles most differences without reading data, and lets the loop ask
    // both streams for the same blocks. Both are then rewound, so their positions on entry do not
    // matter. Two empty streams are equal without a single read.
    size = a.Size();
    if (size != b.Size())
      return TCopyResult::ClassError | TCopyResult::SizeMismatch;
    a.SetPosition(0);
    b.SetPosition(0);
  } catch (const Exception& e) {
    FSysErrMsg = e.Message();
    return TCopyResult::ClassError | TCopyResult::ReadFile;
  }
  DoProgress(TFileAction::acVerify, -size, false);
  // The worker's own buffer holds the block of a, so b needs a second one of the same size.
  std::unique_ptr<char[]> other(new char[size_t(FBufSize)]);
  qint64 done = 0;
  while (done < size) {
    WaitWhilePaused();
    const qint64 want = qMin(FBufSize, size - done);
    try {
      if (a.ReadFull(Buffer(), want) != want) {
        FSysErrMsg = ShortReadText(done, size);
        return TCopyResult::ClassError | TCopyResult::ReadFile;
      }
    } catch (const Exception& e) {
      FSysErrMsg = e.Message();
      return TCopyResult::ClassError | TCopyResult::ReadFile;
    }
    // The class depends on the side: a block that cannot be read from a is an error, one from b
    // only a warning.
    try {
      if (b.ReadFull(other.get(), want) != want)
        return TCopyResult::ClassWarning | TCopyResult::ReadFile;
    } catch (const Exception& e) {
      FSysErrMsg = e.Message();
      return TCopyResult::ClassWarning | TCopyResult::ReadFile;
    }
    if (std::memcmp(Buffer(), other.get(), size_t(want)) != 0)
      return TCopyResult::ClassError | TCopyResult::DifferentContent;
    done += want;
    DoProgress(TFileAction::acVerify, done, speedLimit);
    if (UserBreak())
      return TCopyResult::Cancelled;
  }
  return 0;
}

// --- Verification by re-reading ---------------------------------------------------

int TCopyThread::OpenVerifyStream(const QString& name, std::unique_ptr<TStream>& stream)
{
  // Spreads the waiting time over the 25 retries: the default of 5 seconds gives pauses of 200 ms.
  const int pause = int(FMaxWait * 1000 / 25);
  QString lastMessage;
  for (int attempt = 0; attempt < kVerifyAttempts; ++attempt) {
    if (attempt > 0) {
      // The pause can be cut short by a cancel, so the result is checked before the file is tried
      // again.
      SleepUnlessCancelled(pause);
      if (UserBreak())
        return TCopyResult::Cancelled;
    }
    try {
      stream = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone, true);
      return 0;
    } catch (const ECodedError& e) {
      lastMessage = e.Message();
    }
  }
  // The text joins the last failure with the time spent waiting, 25 * 200 = 5000 ms by default.
  FSysErrMsg = lastMessage + QStringLiteral(" (") + QString::number((kVerifyAttempts - 1) * pause) +
               QStringLiteral("ms)");
  return TCopyResult::ClassError | TCopyResult::OpenForVerify;
}

// crc and total are added to, not reset, so the caller sets their starting values. A short block
// is the end of the stream, as in CopyToEnd.
int TCopyThread::SumStream(TStream& stream, quint32& crc, qint64& total)
{
  for (;;) {
    qint64 got = 0;
    if (const int value = ReadBlock(stream, FBufSize, TCopyResult::ClassError | TCopyResult::VerificationFailed, got))
      return value;
    total += got;
    DoProgress(TFileAction::acVerify, total, true);
    crc = Crc32Update(crc, Buffer(), got);
    if (UserBreak())
      return TCopyResult::Cancelled;
    if (got < FBufSize)
      return 0;
  }
}

int TCopyThread::VerifyCopy(std::unique_ptr<TStream>& stream)
{
  // FCrc and UTotal must be final and describe exactly the bytes in this stream, since they are
  // the reference; the sum here starts from 0.
  DoProgress(TFileAction::acVerify, -UTotal, false);
  quint32 crc = 0;
  qint64 total = 0;
  int value = SumStream(*stream, crc, total);
  // The stream is closed whatever the result, a cancel included, so the file is no longer held
  // open when the caller goes on.
  stream.reset();
  if (value == 0 && (crc != FCrc || total != UTotal))
    value = TCopyResult::ClassError | TCopyResult::VerificationFailed;
  return value;
}

// --- TCopyStreamThread -----------------------------------------------------------

TCopyStreamThread::TCopyStreamThread(TStream& source, TStream& dest, qint64 length, bool speedLimit,
                                     int bufSize, TThreadPriority priority)
    : TWorkerThread(TCopyResult::OpCopy, priority), FLength(length), FSpeedLimit(speedLimit),
      FBufSize(bufSize > 0 ? bufSize : kDefaultBufSize), FBuffer(new char[size_t(FBufSize)]),
      FSource(source), FDest(dest)
{
}

TCopyStreamThread::~TCopyStreamThread()
{
  // The worker uses the buffer and both stream references, so it must have ended before the
  // members go and before the caller gets its streams back.
  Stop();
}

void TCopyStreamThread::Execute()
{
  int value = 0;
  do {
    // FLength is the count still to copy and shrinks with each block. As in CopyData, a length of
    // 0 passes through the loop once.
    const qint64 want = qMin(FBufSize, FLength);
    WaitWhilePaused();
    qint64 got = 0;
    try {
      got = FSource.ReadFull(FBuffer.get(), want);
    } catch (const Exception& e) {
      FSysErrMsg = e.Message();
      value = TCopyResult::ReadFile;
      break;
    }
    if (got < want) {
      // What is done plus what is left is always the length first asked for: with 300 KiB, after
      // one block of 256, 44 are left and the sum is 300 again.
      FSysErrMsg = ShortReadText(FTotal + got, FTotal + FLength);
      value = TCopyResult::ReadFile;
      break;
    }
    FTotal += got;
    if (FOnSProgress)
      Synchronize([this] { FOnSProgress(TFileAction::acCopy, FTotal, FSpeedLimit); });
    try {
      FDest.Write(FBuffer.get(), got);
    } catch (const Exception& e) {
      FSysErrMsg = e.Message();
      value = TCopyResult::Number(TCopyResult::WriteFailure(e, TCopyResult::WriteFile));  // bare numbers here
      break;
    }
    // Reduced only after the write succeeded, whereas FTotal already counted the block when it was
    // read; after a failed write Total() includes bytes that did not arrive.
    FLength -= got;
    // Only a time-out cancels this worker: the streams are the caller's.
    if (UserBreak())
      value = TCopyResult::Cancelled;
  } while (FLength > 0 && value == 0);
  // The owner may keep the finished worker for its result, so the block is given back now and not
  // in the destructor.
  FBuffer.reset();
  WaitWhilePaused();
  if (value != 0)
    FError = value | FErrFlag;
}
