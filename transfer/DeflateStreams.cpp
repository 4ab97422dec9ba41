/*
 * Feeds data through zlib in 64 KiB steps between a caller and the stream below. Written bytes are
 * deflated into FBuffer, which WriteBlock empties into the stream below; reads refill FBuffer from
 * below and inflate straight into the caller's memory. Both directions note where they left a
 * seekable stream below and go back there before moving data, so its position may change between
 * calls. An exception while data moves sets FFailed, and RequireHealthy then turns later transfers
 * away. Compressed output is complete once Finish has run.
 */
#include "transfer/DeflateStreams.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

#include <algorithm>
#include <limits>

namespace {

// zlib counts its input and output in 32-bit amounts.
constexpr qint64 MaxZChunk = std::numeric_limits<uInt>::max() / 2;
// Forward seeks inflate and drop blocks of this size.
constexpr qint64 SkipBlockSize = 8192;

QString InvalidOperationText()
{
  return _("Invalid ZStream operation!");
}

}  // namespace

int ZLibLevel(TZCompressionLevel level)
{
  switch (level) {
  case TZCompressionLevel::zcNone: return 0;
  case TZCompressionLevel::zcFastest: return 1;
  case TZCompressionLevel::zcDefault: return Z_DEFAULT_COMPRESSION;
  case TZCompressionLevel::zcMax: return 9;
  }
  return Z_DEFAULT_COMPRESSION;
}

// A code without a text of its own comes out as its digits, so -7 gives "-7"; Z_OK gives a null
// string.
QString ZLibErrorText(int zlibCode)
{
  switch (zlibCode) {
  case Z_NEED_DICT: return _("need dictionary");
  case Z_STREAM_END: return _("stream end");
  case Z_OK: return QString();
  case Z_ERRNO: return _("file error");
  case Z_STREAM_ERROR: return _("stream error");
  case Z_DATA_ERROR: return _("data error");
  case Z_MEM_ERROR: return _("insufficient memory");
  case Z_BUF_ERROR: return _("buffer error");
  case Z_VERSION_ERROR: return _("incompatible version");
  }
  return QString::number(zlibCode);
}

EZLibError::EZLibError(int zlibCode) : Exception(ZLibErrorText(zlibCode), zlibCode) {}

EWriteFileStreamError::EWriteFileStreamError(int code) : EWriteError(SystemErrorText(code), code) {}

// ---------------------------------------------------------------------------

TCustomZStream::TCustomZStream(TInnerStream stream)
    : FStream(std::move(stream)), FBuffer(new Bytef[BufferSize])
{
  // A stream below that cannot seek keeps start position 0, and RestoreStreamPos and NoteStreamPos
  // then do nothing.
  if (FStream->CanSeek())
    FStreamStartPos = FStream->Position();
  FStreamPos = FStreamStartPos;
}

void TCustomZStream::Progress()
{
  if (FOnProgress)
    FOnProgress(*this);
}

void TCustomZStream::RestoreStreamPos()
{
  if (FStream->CanSeek() && FStream->Position() != FStreamPos)
    FStream->SetPosition(FStreamPos);
}

void TCustomZStream::NoteStreamPos()
{
  if (FStream->CanSeek())
    FStreamPos = FStream->Position();
}

// After an exception zlib's state and the stream below may no longer match, so going on could mix
// good and lost data.
void TCustomZStream::RequireHealthy() const
{
  if (FFailed)
    throw EStreamError(_("The compressed stream failed before; it takes no more calls"));
}

// ---------------------------------------------------------------------------

TZCompressionStream::TZCompressionStream(TInnerStream dest, TZCompressionLevel level, int windowBits)
    : TCustomZStream(std::move(dest))
{
  // FZStream starts zeroed, so zlib finds null allocator hooks and uses its own allocator.
  FZStream.next_out = FBuffer.get();
  FZStream.avail_out = BufferSize;
  const int r = deflateInit2(&FZStream, ZLibLevel(level), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (r < 0)
    throw EZCompressionError(r);
}

TZCompressionStream::~TZCompressionStream()
{
  // Frees zlib's state and drops output still held there or in FBuffer; without Finish the end of
  // the compressed data is missing.
  deflateEnd(&FZStream);
}

qint64 TZCompressionStream::Read(void*, qint64)
{
  throw EZCompressionError(InvalidOperationText());
}

// Resets the output window after the write, so deflate starts again at the front of the buffer.
// The position is noted before Progress runs, so a handler that moves the stream below does no
// harm.
void TZCompressionStream::WriteBlock(qint64 count)
{
  FStream->Write(FBuffer.get(), count);
  FZStream.next_out = FBuffer.get();
  FZStream.avail_out = BufferSize;
  NoteStreamPos();
  Progress();
}

qint64 TZCompressionStream::Write(const void* buffer, qint64 count)
{
  RequireHealthy();
  if (FFinished)
    throw EZCompressionError(InvalidOperationText());
  if (count <= 0)
    return 0;
  try {
    RestoreStreamPos();
    auto* p = static_cast<const Bytef*>(buffer);
    qint64 left = count;
    while (left > 0) {
      // avail_in is a 32-bit count, so large writes are split: 5000000000 bytes go in as
      // 2147483647, 2147483647 and 705032706.
      const qint64 chunk = std::min(left, MaxZChunk);
      FZStream.next_in = const_cast<Bytef*>(p);
      FZStream.avail_in = uInt(chunk);
      // zlib must take the whole chunk before the loop ends, because next_in points into the
      // caller's memory, which may be gone after the return.
      while (FZStream.avail_in > 0) {
        const int r = deflate(&FZStream, Z_NO_FLUSH);
        // Z_BUF_ERROR means that no progress was possible in this call, not that data is damaged,
        // so it does not end the write.
        if (r < 0 && r != Z_BUF_ERROR)
          throw EZCompressionError(r);
        if (FZStream.avail_out == 0)
          WriteBlock(BufferSize);
      }
      p += chunk;
      left -= chunk;
    }
  } catch (...) {
    FFailed = true;
    throw;
  }
  return count;
}

qint64 TZCompressionStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return TotalIn();
  throw EZCompressionError(InvalidOperationText());
}

void TZCompressionStream::Finish()
{
  RequireHealthy();
  if (FFinished)
    return;
  try {
    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    RestoreStreamPos();
    int r;
    for (;;) {
      // Z_FINISH is repeated until a call leaves room in the buffer. When the data ends exactly at
      // a block's edge, one more call yields nothing and the write of the remainder below is
      // skipped.
      r = deflate(&FZStream, Z_FINISH);
      if (r < 0 && r != Z_BUF_ERROR)
        throw EZCompressionError(r);
      if (FZStream.avail_out != 0)
        break;
      WriteBlock(BufferSize);
    }
    // Room left in the buffer means zlib is done; anything else would be a
    // truncated stream.
    if (r != Z_STREAM_END)
      throw EZCompressionError(r);
    // With avail_out at 65000 the last block holds 65536 - 65000 = 536 bytes.
    if (FZStream.avail_out < uInt(BufferSize))
      WriteBlock(BufferSize - FZStream.avail_out);
    FFinished = true;
    // Comes after the last block, so that an owned stream below closes with all compressed data in
    // it.
    FStream.FinishOwned();
  } catch (...) {
    FFailed = true;
    throw;
  }
}

float TZCompressionStream::CompressionRate() const
{
  // Avoids a division by zero. 1000 bytes in and 250 out give 75; data that grows gives a negative
  // rate, 100 in and 105 out about -5.
  if (FZStream.total_in == 0)
    return 0;
  return float((1.0 - double(FZStream.total_out) / double(FZStream.total_in)) * 100.0);
}

// ---------------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TInnerStream source, qint64 length, int windowBits)
    : TCustomZStream(std::move(source))
{
  if (length > 0) {
    FSLength = length;
  } else {
    // Size() below 0 means unknown and lifts the limit; a source of size 0 gives a limit of 0, and
    // Read then takes nothing from it.
    const qint64 size = FStream->Size();
    FSLength = size >= 0 ? size : std::numeric_limits<qint64>::max();
  }
  FSLengthStart = FSLength;
  FZStream.next_in = FBuffer.get();
  FZStream.avail_in = 0;
  const int r = inflateInit2(&FZStream, windowBits);
  if (r < 0)
    throw EZDecompressionError(r);
}

TZDecompressionStream::~TZDecompressionStream()
{
  inflateEnd(&FZStream);
}

qint64 TZDecompressionStream::Read(void* buffer, qint64 count)
{
  RequireHealthy();
  if (count <= 0)
    return 0;
  count = std::min(count, MaxZChunk);
  try {
    FZStream.next_out = static_cast<Bytef*>(buffer);
    FZStream.avail_out = uInt(count);
    RestoreStreamPos();
    // FLastResult outlives the call, so a Read after the end of the deflate data skips the loop
    // and returns 0.
    while (FZStream.avail_out > 0 && FLastResult != Z_STREAM_END) {
      if (FZStream.avail_in == 0) {
        // Keeps the request within the limit: with 100000 bytes allowed and full deliveries, the
        // source is asked for 65536 and then 34464.
        const qint64 want = std::min<qint64>(BufferSize, FSLength);
        const qint64 got = want > 0 ? FStream->Read(FBuffer.get(), want) : 0;
        // The limit counts what was taken: a source that delivers less than
        // asked (a pipe, a cipher stream) must not use it up early.
        FSLength -= got;
        if (got <= 0)
          return count - FZStream.avail_out;
        FZStream.next_in = FBuffer.get();
        FZStream.avail_in = uInt(got);
        NoteStreamPos();
        Progress();
      }
      const int r = inflate(&FZStream, Z_NO_FLUSH);
      // A dictionary is never set here, so zlib asking for one cannot be met.
      if ((r < 0 && r != Z_BUF_ERROR) || r == Z_NEED_DICT)
        throw EZDecompressionError(r);
      FLastResult = r;
    }
    // If 65536 bytes were read and the deflate data ended after 65000, the source moves back 536.
    // Clearing avail_in keeps a later Read from moving it again.
    if (FLastResult == Z_STREAM_END && FZStream.avail_in > 0) {
      // Give back what was read beyond the compressed data.
      if (!FStream->CanSeek())
        throw EZDecompressionError(
            _("%1 bytes behind the compressed data cannot be given back to the stream")
                .arg(FZStream.avail_in));
      FStream->Seek(-qint64(FZStream.avail_in), TSeekOrigin::soCurrent);
      FZStream.avail_in = 0;
      NoteStreamPos();
    }
  } catch (...) {
    FFailed = true;
    throw;
  }
  return count - FZStream.avail_out;
}

qint64 TZDecompressionStream::Write(const void*, qint64)
{
  throw EZDecompressionError(InvalidOperationText());
}

void TZDecompressionStream::Restart()
{
  const int r = inflateReset(&FZStream);
  if (r < 0)
    throw EZDecompressionError(r);
  // Without this reset Read would still see the end of the data and deliver nothing.
  FLastResult = Z_OK;
  // The limit counts from the start position, so reading again from there
  // gives the same data.
  FSLength = FSLengthStart;
  FZStream.next_in = FBuffer.get();
  FZStream.avail_in = 0;
  FStream->SetPosition(FStreamStartPos);
  FStreamPos = FStreamStartPos;
}

// Works through Read, so limit, position and failure handling stay the same. A count of 20000 goes
// in steps of 8192, 8192 and 3616; toEnd ignores count and reads until nothing comes.
void TZDecompressionStream::Skip(qint64 count, bool toEnd)
{
  std::unique_ptr<char[]> block(new char[SkipBlockSize]);
  if (toEnd) {
    while (Read(block.get(), SkipBlockSize) > 0) {
    }
    return;
  }
  while (count > 0) {
    const qint64 n = std::min(count, SkipBlockSize);
    ReadBuffer(block.get(), n);
    count -= n;
  }
}

qint64 TZDecompressionStream::Seek(qint64 offset, TSeekOrigin origin)
{
  RequireHealthy();
  // The position counts inflated bytes: at 1000, a seek to 5000 from the beginning drops 4000.
  const qint64 pos = qint64(FZStream.total_out);
  if (origin == TSeekOrigin::soBeginning && offset == 0) {
    Restart();
  } else if (origin == TSeekOrigin::soCurrent) {
    // Backwards changes nothing: inflated data cannot be taken back.
    if (offset > 0)
      Skip(offset, false);
  } else if (origin == TSeekOrigin::soBeginning && offset > 0) {
    if (offset > pos)
      Skip(offset - pos, false);
  } else if (origin == TSeekOrigin::soEnd && offset == 0) {
    Skip(0, true);
  } else {
    throw EZDecompressionError(InvalidOperationText());
  }
  return qint64(FZStream.total_out);
}

// Passes the finish on without inflating what is still unread. An exception from below does not
// mark this stream as failed.
void TZDecompressionStream::Finish()
{
  RequireHealthy();
  FStream.FinishOwned();
}
