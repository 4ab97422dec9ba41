/*
 * Turns the bytes written to it into one raw deflate stream, cutting them into blocks that helper
 * threads compress side by side. Write() collects input and submits each full block; the helpers
 * take blocks in order but may finish them out of order. The calling thread alone writes to the
 * destination, oldest block first, and joins the block CRCs into one. Finish() must be called to
 * submit the final block and write what is still in flight.
 */
#include "transfer/ParallelDeflate.h"

#include "foundation/Translation.h"
#include "transfer/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kDictSize = 32 * 1024;

using TBytes = std::vector<char>;

// One block of input and, once compressed, its deflate data.
struct TBlock {
  // Shared with the next block, which reads it as Previous, so the bytes live until both are
  // compressed, whichever helper ends first.
  std::shared_ptr<const TBytes> Input;
  std::shared_ptr<const TBytes> Previous;  // its tail is the dictionary
  bool Last = false;
  TBytes Output;
  quint32 Crc = 0;
  int ZResult = Z_OK;
  // Set when Output, Crc and ZResult are final; WriteOldest() waits for it under the mutex.
  bool Done = false;
};

}  // namespace

TBlockDeflater::TBlockDeflater(TZCompressionLevel level)
{
  if (deflateInit2(&FZ, ZLibLevel(level), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EZCompressionError(Z_MEM_ERROR);
}

TBlockDeflater::~TBlockDeflater()
{
  deflateEnd(&FZ);
}

// Compresses one block in a single deflate() call. The CRC starts at 0 for each block so that the
// parts can be combined later.
int TBlockDeflater::Compress(const char* in, qint64 n, const char* dict, qint64 dictSize, bool last,
                             std::vector<char>& out, quint32& crc)
{
  crc = Crc32Update(0, in, n);
  int r = deflateReset(&FZ);
  if (r == Z_OK && dict) {
    // Only the tail fits the window: with a dictSize of 100000, the 32768 bytes from offset 67232
    // are used. An inflater has just produced these bytes, so matches may reach back into them.
    const qint64 d = std::min(kDictSize, dictSize);
    r = deflateSetDictionary(&FZ, reinterpret_cast<const Bytef*>(dict + dictSize - d), uInt(d));
  }
  if (r != Z_OK)
    return r;
  // A full flush ends every block but the last on a byte boundary with
  // nothing pending, so the next block's data may follow as it is.
  out.resize(deflateBound(&FZ, uLong(n)) + 16);
  FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  FZ.avail_in = uInt(n);
  FZ.next_out = reinterpret_cast<Bytef*>(out.data());
  FZ.avail_out = uInt(out.size());
  r = deflate(&FZ, last ? Z_FINISH : Z_FULL_FLUSH);
  // A flush that fills the output exactly may have more pending, so it counts as complete only
  // with room left over.
  const bool complete = last ? r == Z_STREAM_END : (r == Z_OK && FZ.avail_in == 0 && FZ.avail_out > 0);
  out.resize(out.size() - FZ.avail_out);
  return complete ? Z_OK : (r < 0 ? r : Z_BUF_ERROR);
}

struct TParallelDeflateStream::TState {
  TStream& Dest;
  TZCompressionLevel Level;
  int Threads;
  std::shared_ptr<TBytes> Input = std::make_shared<TBytes>();
  std::shared_ptr<const TBytes> Previous;
  qint64 TotalIn = 0;
  qint64 TotalOut = 0;
  quint32 Crc = 0;
  bool Finished = false;
  bool Failed = false;

  // Blocks in input order; the helpers take the first one not started.
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::shared_ptr<TBlock>> InFlight;
  // Blocks before this index are started or done.
  size_t NextToStart = 0;  // index into InFlight
  bool Ending = false;
  std::vector<std::thread> Helpers;
  std::unique_ptr<TBlockDeflater> OwnDeflater;

  TState(TStream& dest, TZCompressionLevel level, int threads) : Dest(dest), Level(level), Threads(threads) {}

  static void Compress(TBlockDeflater& deflater, TBlock& block)
  {
    const TBytes& in = *block.Input;
    const TBytes* prev = block.Previous.get();
    block.ZResult = deflater.Compress(in.data(), qint64(in.size()), prev ? prev->data() : nullptr,
                                      prev ? qint64(prev->size()) : 0, block.Last, block.Output, block.Crc);
  }

  void Serve()
  {
    TBlockDeflater deflater(Level);
    std::unique_lock lock(Mutex);
    for (;;) {
      // Ending is tested first, so blocks not yet started are dropped when the stream is torn
      // down.
      Changed.wait(lock, [this] { return Ending || NextToStart < InFlight.size(); });
      if (Ending)
        return;
      std::shared_ptr<TBlock> block = InFlight[NextToStart++];
      // Compression runs unlocked, otherwise the helpers would take turns.
      lock.unlock();
      Compress(deflater, *block);
      lock.lock();
      block->Done = true;
      // Helpers and the writing thread wait on the same condition, so waking just one could miss
      // the writer.
      Changed.notify_all();
    }
  }

  // Runs from Finish() and again from the destructor; the second call finds no helpers left.
  void StopHelpers() noexcept
  {
    {
      std::lock_guard lock(Mutex);
      Ending = true;
    }
    Changed.notify_all();
    for (std::thread& t : Helpers)
      t.join();
    Helpers.clear();
  }

  // Hands the block in Input to the helpers (or compresses it here).
  void Submit(bool last)
  {
    auto block = std::make_shared<TBlock>();
    block->Input = Input;
    block->Previous = Previous;
    block->Last = last;
    Previous = Input;
    Input = std::make_shared<TBytes>();
    // A last block with nothing in flight gains nothing from a helper, so short input starts no
    // threads.
    if (Threads <= 1 || (last && InFlight.empty())) {
      if (!OwnDeflater)
        OwnDeflater = std::make_unique<TBlockDeflater>(Level);
      Compress(*OwnDeflater, *block);
      block->Done = true;
      // Counted as started, so no helper takes it again.
      std::lock_guard lock(Mutex);
      InFlight.push_back(block);
      ++NextToStart;
    } else {
      if (Helpers.empty())
        for (int i = 0; i < Threads; ++i)
          Helpers.emplace_back([this] { Serve(); });
      std::lock_guard lock(Mutex);
      InFlight.push_back(block);
    }
    Changed.notify_all();
  }

  // Writes the oldest block once it is done.
  void WriteOldest()
  {
    std::shared_ptr<TBlock> block;
    {
      std::unique_lock lock(Mutex);
      Changed.wait(lock, [this] { return InFlight.front()->Done; });
      block = InFlight.front();
      InFlight.pop_front();
      // The index moves with the removed front: with 4 blocks and NextToStart 3, it becomes 2 and
      // still names the same block.
      --NextToStart;
    }
    if (block->ZResult != Z_OK)
      throw EZCompressionError(block->ZResult);
    Dest.Write(block->Output.data(), qint64(block->Output.size()));
    TotalOut += qint64(block->Output.size());
    // Combining needs the length of the appended plain data, and is correct only in input order.
    Crc = quint32(crc32_combine(Crc, block->Crc, z_off_t(block->Input->size())));
  }

  // Keeps at most two blocks per helper in flight.
  void Throttle()
  {
    // With 4 threads the limit is 8: writing goes on until 7 remain, then Write() submits the
    // next.
    const size_t limit = size_t(std::max(2, 2 * Threads));
    while (InFlight.size() >= limit)
      WriteOldest();
  }
};

TParallelDeflateStream::TParallelDeflateStream(TStream& dest, TZCompressionLevel level, int threads)
    : FState(std::make_unique<TState>(dest, level,
                                      threads > 0 ? threads : std::max(1, int(std::thread::hardware_concurrency()))))
{
}

// Does not finish the stream: blocks not yet written are discarded.
TParallelDeflateStream::~TParallelDeflateStream()
{
  FState->StopHelpers();
}

int TParallelDeflateStream::ThreadsFor(int cores, bool lowPriority, bool idle)
{
  if (idle || cores <= 1)
    return 1;
  // With low priority, 8 cores give 4 threads and 3 give 1.
  return lowPriority ? std::max(1, cores / 2) : cores;
}

qint64 TParallelDeflateStream::Write(const void* buffer, qint64 count)
{
  TState& s = *FState;
  if (s.Failed)
    throw EStreamError(_("The compressed stream failed before; it takes no more calls"));
  if (s.Finished)
    throw std::logic_error("TParallelDeflateStream: written after Finish()");
  try {
    const char* p = static_cast<const char*>(buffer);
    qint64 left = count;
    while (left > 0) {
      if (s.Input->empty())
        s.Input->reserve(size_t(BlockSize));
      const qint64 n = std::min(left, BlockSize - qint64(s.Input->size()));
      s.Input->insert(s.Input->end(), p, p + n);
      s.TotalIn += n;
      p += n;
      left -= n;
      if (qint64(s.Input->size()) == BlockSize) {
        s.Throttle();
        s.Submit(false);
      }
    }
  } catch (...) {
    s.Failed = true;
    throw;
  }
  return std::max<qint64>(count, 0);
}

qint64 TParallelDeflateStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FState->TotalIn;
  return TStream::Seek(offset, origin);
}

void TParallelDeflateStream::Finish()
{
  TState& s = *FState;
  if (s.Finished)
    return;
  if (s.Failed)
    throw EStreamError(_("The compressed stream failed before; it takes no more calls"));
  try {
    // Submitted even when Input is empty, as after input that ends on a block boundary, because
    // only this block carries the deflate end mark.
    s.Submit(true);
    while (!s.InFlight.empty())
      s.WriteOldest();
    s.Finished = true;
  } catch (...) {
    s.Failed = true;
    throw;
  }
  s.StopHelpers();
}

qint64 TParallelDeflateStream::TotalIn() const
{
  return FState->TotalIn;
}

qint64 TParallelDeflateStream::TotalOut() const
{
  return FState->TotalOut;
}

// Covers only the blocks written so far, thus the whole plain data after Finish().
quint32 TParallelDeflateStream::Crc() const
{
  return FState->Crc;
}
