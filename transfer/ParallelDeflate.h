#pragma once
// Raw deflate (RFC 1951) of one stream on several threads, as parallel
// gzip does it: the input is cut into independent blocks of BlockSize
// bytes, each compressed on a helper thread with the last 32 KiB of the
// block before it as dictionary and ended with a full flush (the last one
// with the final block), so that the pieces, written in order, are one
// ordinary deflate stream any inflater reads. The CRC-32 of the input is
// summed per block on the helpers and joined with crc32_combine.
//
// The output depends only on the input and the level, never on the number
// of threads or on how the input was cut into writes. Memory stays
// bounded: at most two blocks per thread are in flight, and the writer
// waits for the oldest before it takes more. Input that ends within the
// first block is compressed on the caller's thread, without helpers.
//
// One thread writes and finishes; the helpers belong to the object. Write
// failures of the stream below (and zlib's) raise in Write() or Finish();
// the stream stays failed afterwards.

#include "foundation/Streams.h"
#include "transfer/DeflateStreams.h"

#include <memory>
#include <vector>

#include <zlib.h>

// One deflate state that one thread reuses for block after block: the
// blocks of TParallelDeflateStream, and whole small files (TZipPrepacker),
// which come out as one-block streams do.
class TBlockDeflater {
public:
  explicit TBlockDeflater(TZCompressionLevel level);
  ~TBlockDeflater();
  TBlockDeflater(const TBlockDeflater&) = delete;
  TBlockDeflater& operator=(const TBlockDeflater&) = delete;

  // Raw deflate of in[0, n) into out, with the last 32 KiB of dict (dictSize
  // bytes; nullptr: none) as dictionary, ended with the final block when
  // last, else with a full flush. crc becomes the CRC-32 of the input.
  // Returns Z_OK or zlib's failure.
  int Compress(const char* in, qint64 n, const char* dict, qint64 dictSize, bool last, std::vector<char>& out,
               quint32& crc);

private:
  z_stream FZ{};
};

class TParallelDeflateStream : public TStream {
public:
  static constexpr qint64 BlockSize = 1 << 20;

  // threads: the helpers; 0 follows the machine, 1 compresses every block
  // on the caller's thread.
  TParallelDeflateStream(TStream& dest, TZCompressionLevel level, int threads = 0);
  // Ends the helpers; data not finished is dropped.
  ~TParallelDeflateStream() override;

  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  // Only Seek(0, soCurrent): the bytes taken in.
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  // Compresses and writes the rest, ending the deflate stream.
  void Finish() override;

  qint64 TotalIn() const;
  qint64 TotalOut() const;
  // CRC-32 of the input; complete after Finish().
  quint32 Crc() const;

  // The helpers that a worker of the given priority uses on this machine.
  static int ThreadsFor(int cores, bool lowPriority, bool idle);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
