#pragma once
// zlib's deflate and inflate as stacked streams.
//
// TZCompressionStream compresses what is written to it into the stream below;
// TZDecompressionStream delivers the inflated content of the stream below.
// The copy engine uses raw deflate (window bits -15): no header or checksum
// is written or checked here; the gzip and zip frames around the data belong
// to their writers and readers.
//
// The decompression stream takes at most a given number of bytes from its
// source and, when the deflate data ends inside what it has read, moves a
// seekable source back so that it stands on the first byte behind the
// compressed data (where a gzip trailer starts).
//
// The compression stream writes its last block only in Finish(); a failure
// of that write reaches the caller there. After any failure the stream stays
// failed: later calls raise again. One 64 KiB buffer per stream; compressed
// output leaves in whole 64 KiB blocks except the last one.

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <functional>
#include <zlib.h>

// zlib's errors: ErrorCode is zlib's code, the message zlib's text for it or
// the text of a misuse ("Invalid ZStream operation!").
class EZLibError : public Exception {
public:
  explicit EZLibError(int zlibCode);
  explicit EZLibError(const QString& message, int zlibCode = Z_STREAM_ERROR) : Exception(message, zlibCode) {}
};
TN_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
TN_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// A failed write to a file; ErrorCode is the suite error number, the message
// the system's text with " (0x%.8x)".
class EWriteFileStreamError : public EWriteError {
public:
  explicit EWriteFileStreamError(int code);
};

// zlib's text for one of its result codes.
QString ZLibErrorText(int zlibCode);

enum class TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
// zlib's level for one of ours.
int ZLibLevel(TZCompressionLevel level);

class TCustomZStream;
using TZProgressEvent = std::function<void(TCustomZStream& sender)>;

class TCustomZStream : public TStream {
public:
  static constexpr int BufferSize = 65536;

  ~TCustomZStream() override = default;
  // Called after every block moved between the buffer and the stream below.
  void SetOnProgress(TZProgressEvent handler) { FOnProgress = std::move(handler); }

protected:
  explicit TCustomZStream(TInnerStream stream);
  virtual void Progress();
  // Moves a seekable stream below back to where this object left it.
  void RestoreStreamPos();
  void NoteStreamPos();
  void RequireHealthy() const;

  TInnerStream FStream;
  qint64 FStreamStartPos = 0;
  qint64 FStreamPos = 0;
  TZProgressEvent FOnProgress;
  z_stream FZStream{};
  std::unique_ptr<Bytef[]> FBuffer;
  bool FFailed = false;
};

class TZCompressionStream : public TCustomZStream {
public:
  // Window bits 15 write a zlib header and Adler-32 trailer (RFC 1950), -15
  // raw deflate (RFC 1951). Raises EZCompressionError when zlib refuses.
  explicit TZCompressionStream(TInnerStream dest,
                               TZCompressionLevel level = TZCompressionLevel::zcDefault,
                               int windowBits = 15);
  ~TZCompressionStream() override;

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  // Only Seek(0, soCurrent): the number of bytes taken in.
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  // Writes the rest of the compressed data, then finishes an owned stream
  // below. Writing afterwards is a misuse.
  void Finish() override;

  // 0 when nothing was taken in, else (1 - out / in) * 100.
  float CompressionRate() const;
  qint64 TotalIn() const { return qint64(FZStream.total_in); }
  qint64 TotalOut() const { return qint64(FZStream.total_out); }

private:
  void WriteBlock(qint64 count);
  bool FFinished = false;
};

class TZDecompressionStream : public TCustomZStream {
public:
  // length above 0: at most that many bytes are taken from source; else the
  // whole size of source (no limit when it does not know its size). Raises
  // EZDecompressionError when zlib refuses.
  explicit TZDecompressionStream(TInnerStream source, qint64 length = 0, int windowBits = 15);
  ~TZDecompressionStream() override;

  // Fewer than count bytes mean the end of the data or of the limit. A
  // damaged stream raises EZDecompressionError "data error".
  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  // Seek(0, soBeginning) starts over (with the whole limit); forward seeks (from the current
  // position or the beginning) inflate and drop data; Seek(0, soEnd)
  // inflates to the end; a backward seek changes nothing. Returns the output
  // position.
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  // Finishes an owned stream below (a cipher reader checks its code there).
  void Finish() override;

  // The bytes that may still be taken from the source.
  qint64 SLength() const { return FSLength; }
  // True once the end of the deflate data was reached.
  bool AtStreamEnd() const { return FLastResult == Z_STREAM_END; }

private:
  void Restart();
  void Skip(qint64 count, bool toEnd);

  qint64 FSLength;
  qint64 FSLengthStart;
  int FLastResult = Z_OK;
};
