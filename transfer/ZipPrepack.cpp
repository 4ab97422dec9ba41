/*
 * Helper threads claim announced files in order, read and deflate each one outside the lock and
 * leave the result in its job; Take finds the job of a source, discards the jobs before it and
 * waits when a helper is still busy with it. One mutex guards the queue, the job states and
 * BytesHeld, and one condition variable signals their changes. A job's bytes are counted when a
 * helper claims it and given back once: by Take, or by the helper when the job was dropped while
 * it ran.
 */
#include "transfer/ZipPrepack.h"

#include "platform/FileSys.h"
#include "transfer/ParallelDeflate.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class TJobState { Queued, Running, Done, Failed };

struct TJob {
  QString Source;
  qint64 Size = 0;
  TJobState State = TJobState::Queued;
  bool Dropped = false;  // the writer went past it while it ran
  TPrepackedEntry Entry;
};

// The whole file, when it has exactly size bytes.
bool ReadExactly(const QString& source, qint64 size, std::vector<char>& data)
{
  int code = 0;
  const int fd = OpenPath(source, TOpenMode::Read, 0, &code);
  if (fd < 0)
    return false;
  // Room for one byte more than announced, so that a file that has grown shows itself: announced
  // as 10 bytes and now 12, it yields 11 and is refused. A shorter file gives fewer than size.
  data.resize(size_t(size) + 1);
  qint64 got = 0;
  code = ReadFull(fd, data.data(), size + 1, &got);
  CloseHandle(fd);
  data.resize(size_t(got));
  return code == 0 && got == size;
}

}  // namespace

struct TZipPrepacker::TState {
  TZCompressionLevel Level;
  qint64 MaxBytes;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::shared_ptr<TJob>> Jobs;  // in the order of Announce
  qint64 BytesHeld = 0;                    // of jobs running or done, not taken
  bool Ending = false;
  std::vector<std::thread> Helpers;

  TState(TZCompressionLevel level, qint64 maxBytes) : Level(level), MaxBytes(maxBytes) {}

  // Called with Mutex held. The first queued job is the only candidate, so a large file that must
  // wait for room also holds back smaller ones behind it.
  std::shared_ptr<TJob> NextQueued()
  {
    for (const auto& job : Jobs)
      if (job->State == TJobState::Queued)
        return job;
    return nullptr;
  }

  void Serve()
  {
    TBlockDeflater deflater(Level);
    std::vector<char> input, output;
    std::unique_lock lock(Mutex);
    for (;;) {
      std::shared_ptr<TJob> job;
      Changed.wait(lock, [&] {
        if (Ending)
          return true;
        job = NextQueued();
        // With a limit of 64 MiB and 63.5 MiB held, a file of 1 MiB waits until Take gives bytes
        // back.
        return job && (BytesHeld == 0 || BytesHeld + job->Size <= MaxBytes);
      });
      if (Ending)
        return;
      job->State = TJobState::Running;
      BytesHeld += job->Size;
      lock.unlock();
      quint32 crc = 0;
      const bool ok = ReadExactly(job->Source, job->Size, input) &&
                      deflater.Compress(input.data(), qint64(input.size()), nullptr, 0, true, output, crc) == Z_OK;
      lock.lock();
      // Take has already removed this job from the queue and left its bytes to this thread, so the
      // result is discarded.
      if (job->Dropped) {
        BytesHeld -= job->Size;
        Changed.notify_all();
        continue;
      }
      if (ok) {
        job->Entry.Data = QByteArray(output.data(), qsizetype(output.size()));
        job->Entry.Crc = crc;
        job->Entry.USize = job->Size;
      }
      job->State = ok ? TJobState::Done : TJobState::Failed;
      Changed.notify_all();
    }
  }
};

// The limit is raised to at least MaxFileSize, so one file of the largest size always fits when
// nothing is held.
TZipPrepacker::TZipPrepacker(TZCompressionLevel level, int threads, qint64 maxBytes)
    : FState(std::make_unique<TState>(level, std::max<qint64>(maxBytes, MaxFileSize)))
{
  // hardware_concurrency may return 0 when the number is unknown; one helper is started then.
  const int n = threads > 0 ? threads : std::max(1, int(std::thread::hardware_concurrency()));
  for (int i = 0; i < n; ++i)
    FState->Helpers.emplace_back([s = FState.get()] { s->Serve(); });
}

TZipPrepacker::~TZipPrepacker()
{
  {
    // Set under the lock, so that a helper between testing its condition and going to sleep can't
    // miss it. A helper in the middle of a file finishes that file first, and the joins keep the
    // state alive until then.
    std::lock_guard lock(FState->Mutex);
    FState->Ending = true;
  }
  FState->Changed.notify_all();
  for (std::thread& t : FState->Helpers)
    t.join();
}

void TZipPrepacker::Announce(const QString& source, qint64 size)
{
  if (size <= 0 || size > MaxFileSize)
    return;
  auto job = std::make_shared<TJob>();
  job->Source = source;
  job->Size = size;
  {
    std::lock_guard lock(FState->Mutex);
    FState->Jobs.push_back(std::move(job));
  }
  // Waking one is enough: Take waits on this same calling thread, so only helpers can be asleep
  // here, and they share one condition.
  FState->Changed.notify_one();
}

bool TZipPrepacker::Take(const QString& source, qint64 size, TPrepackedEntry& entry)
{
  TState& s = *FState;
  std::unique_lock lock(s.Mutex);
  const auto it = std::find_if(s.Jobs.begin(), s.Jobs.end(), [&](const auto& j) { return j->Source == source; });
  if (it == s.Jobs.end())
    return false;
  // This copy keeps the job alive after it is erased from the queue below.
  const std::shared_ptr<TJob> job = *it;
  // The writer went past the files before this one: they are not wanted.
  for (auto before = s.Jobs.begin(); before != it; ++before) {
    TJob& j = **before;
    if (j.State == TJobState::Running)
      j.Dropped = true;  // its helper gives its bytes back
    else if (j.State != TJobState::Queued)
      s.BytesHeld -= j.Size;
  }
  s.Jobs.erase(s.Jobs.begin(), it + 1);
  s.Changed.notify_all();
  // No helper claimed it, so none of its bytes are counted, and none can claim it now that it is
  // out of the queue.
  if (job->State == TJobState::Queued)
    return false;
  s.Changed.wait(lock, [&] { return job->State != TJobState::Running; });
  s.BytesHeld -= job->Size;
  s.Changed.notify_all();
  if (job->State != TJobState::Done || job->Size != size)
    return false;
  entry = std::move(job->Entry);
  return true;
}
