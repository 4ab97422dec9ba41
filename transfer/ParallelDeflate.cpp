#include "transfer/ParallelDeflate.h"

#include "foundation/Translation.h"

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
  std::shared_ptr<const TBytes> Input;
  std::shared_ptr<const TBytes> Previous;  // its tail is the dictionary
  bool Last = false;
  TBytes Output;
  quint32 Crc = 0;
  int ZResult = Z_OK;
  bool Done = false;
};

// A deflate state that one thread reuses for block after block.
class TBlockDeflater {
public:
  explicit TBlockDeflater(int level)
  {
    if (deflateInit2(&FZ, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EZCompressionError(Z_MEM_ERROR);
  }
  ~TBlockDeflater() { deflateEnd(&FZ); }
  TBlockDeflater(const TBlockDeflater&) = delete;
  TBlockDeflater& operator=(const TBlockDeflater&) = delete;

  void Compress(TBlock& block)
  {
    const TBytes& in = *block.Input;
    block.Crc = quint32(crc32_z(0, reinterpret_cast<const Bytef*>(in.data()), in.size()));
    int r = deflateReset(&FZ);
    if (r == Z_OK && block.Previous) {
      const TBytes& prev = *block.Previous;
      const qint64 n = std::min<qint64>(kDictSize, qint64(prev.size()));
      r = deflateSetDictionary(&FZ, reinterpret_cast<const Bytef*>(prev.data() + prev.size() - n), uInt(n));
    }
    if (r != Z_OK) {
      block.ZResult = r;
      return;
    }
    // A full flush ends every block but the last on a byte boundary with
    // nothing pending, so the next block's data may follow as it is.
    block.Output.resize(deflateBound(&FZ, uLong(in.size())) + 16);
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    FZ.avail_in = uInt(in.size());
    FZ.next_out = reinterpret_cast<Bytef*>(block.Output.data());
    FZ.avail_out = uInt(block.Output.size());
    r = deflate(&FZ, block.Last ? Z_FINISH : Z_FULL_FLUSH);
    const bool complete = block.Last ? r == Z_STREAM_END : (r == Z_OK && FZ.avail_in == 0 && FZ.avail_out > 0);
    block.ZResult = complete ? Z_OK : (r < 0 ? r : Z_BUF_ERROR);
    block.Output.resize(block.Output.size() - FZ.avail_out);
  }

private:
  z_stream FZ{};
};

}  // namespace

struct TParallelDeflateStream::TState {
  TStream& Dest;
  int Level;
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
  size_t NextToStart = 0;  // index into InFlight
  bool Ending = false;
  std::vector<std::thread> Helpers;
  std::unique_ptr<TBlockDeflater> OwnDeflater;

  TState(TStream& dest, int level, int threads) : Dest(dest), Level(level), Threads(threads) {}

  void Serve()
  {
    TBlockDeflater deflater(Level);
    std::unique_lock lock(Mutex);
    for (;;) {
      Changed.wait(lock, [this] { return Ending || NextToStart < InFlight.size(); });
      if (Ending)
        return;
      std::shared_ptr<TBlock> block = InFlight[NextToStart++];
      lock.unlock();
      deflater.Compress(*block);
      lock.lock();
      block->Done = true;
      Changed.notify_all();
    }
  }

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
    if (Threads <= 1 || (last && InFlight.empty())) {
      if (!OwnDeflater)
        OwnDeflater = std::make_unique<TBlockDeflater>(Level);
      OwnDeflater->Compress(*block);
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
      --NextToStart;
    }
    if (block->ZResult != Z_OK)
      throw EZCompressionError(block->ZResult);
    Dest.Write(block->Output.data(), qint64(block->Output.size()));
    TotalOut += qint64(block->Output.size());
    Crc = quint32(crc32_combine(Crc, block->Crc, z_off_t(block->Input->size())));
  }

  // Keeps at most two blocks per helper in flight.
  void Throttle()
  {
    const size_t limit = size_t(std::max(2, 2 * Threads));
    while (InFlight.size() >= limit)
      WriteOldest();
  }
};

TParallelDeflateStream::TParallelDeflateStream(TStream& dest, TZCompressionLevel level, int threads)
    : FState(std::make_unique<TState>(dest, ZLibLevel(level),
                                      threads > 0 ? threads : std::max(1, int(std::thread::hardware_concurrency()))))
{
}

TParallelDeflateStream::~TParallelDeflateStream()
{
  FState->StopHelpers();
}

int TParallelDeflateStream::ThreadsFor(int cores, bool lowPriority, bool idle)
{
  if (idle || cores <= 1)
    return 1;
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

quint32 TParallelDeflateStream::Crc() const
{
  return FState->Crc;
}
