#include "transfer/AesStreams.h"

#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <openssl/crypto.h>
#include <stdexcept>
#include <thread>

namespace {

// The blocks of the enciphering pipeline: large enough that handing one to
// the other thread costs nothing worth counting.
constexpr qint64 PipelineBlockSize = 256 * 1024;

// Runs body; a failure marks the stream failed and goes on to the caller.
template <class F>
auto Guarded(bool& failed, F&& body)
{
  try {
    return body();
  } catch (...) {
    failed = true;
    throw;
  }
}

QString FailedBeforeText()
{
  return _("The encrypted stream failed before; it takes no more calls");
}

}  // namespace

// ---------------------------------------------------------------------------

// Authenticates enciphered blocks on a thread of its own, one at a time and
// in order. The first block is authenticated by the caller itself, so a
// stream of one block starts no thread.
class TMacPipeline {
public:
  explicit TMacPipeline(TEncryption& cipher) : FCipher(cipher) {}
  ~TMacPipeline()
  {
    if (!FThread.joinable())
      return;
    {
      std::lock_guard lock(FMutex);
      FEnding = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  // Waits until the block before is authenticated, then hands this one
  // over; data must stay unchanged until the next Submit() or Drain().
  void Submit(const char* data, qint64 count)
  {
    if (FBlocks++ == 0) {
      FCipher.AuthenticateBlock(data, count);
      return;
    }
    if (!FThread.joinable())
      FThread = std::thread([this] { Serve(); });
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FData; });
    Rethrow();
    FData = data;
    FCount = count;
    lock.unlock();
    FChanged.notify_all();
  }
  // Waits until every block is authenticated; raises what the code raised.
  void Drain()
  {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FData; });
    Rethrow();
  }

private:
  void Rethrow()
  {
    if (FError)
      std::rethrow_exception(std::exchange(FError, nullptr));
  }
  void Serve()
  {
    std::unique_lock lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return FData || FEnding; });
      if (!FData)
        return;
      lock.unlock();
      try {
        FCipher.AuthenticateBlock(FData, FCount);
      } catch (...) {
        lock.lock();
        FError = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      FData = nullptr;
      FChanged.notify_all();
    }
  }

  TEncryption& FCipher;
  qint64 FBlocks = 0;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  const char* FData = nullptr;
  qint64 FCount = 0;
  bool FEnding = false;
  std::exception_ptr FError;
};

TAesEncryptStream::TAesEncryptStream(TEncryption& cipher, TInnerStream dest)
    : FCipher(cipher), FDest(std::move(dest)), FMac(std::make_unique<TMacPipeline>(cipher))
{
  FCipher.BeginEncryption(*FDest);
}

TAesEncryptStream::~TAesEncryptStream()
{
  FMac.reset();
}

void TAesEncryptStream::RequireHealthy() const
{
  if (FFailed)
    throw EAesError(FailedBeforeText());
  if (FFinished)
    throw std::logic_error("TAesEncryptStream: written after Finish()");
}

qint64 TAesEncryptStream::Write(const void* buffer, qint64 count)
{
  RequireHealthy();
  return Guarded(FFailed, [&] {
    const auto* p = static_cast<const char*>(buffer);
    qint64 left = count;
    while (left > 0) {
      // The block in FBuffers[FNext] was authenticated once the block after
      // it was handed over.
      std::unique_ptr<char[]>& block = FBuffers[FNext];
      if (!block)
        block.reset(new char[PipelineBlockSize]);
      FNext ^= 1;
      const qint64 n = std::min(left, PipelineBlockSize);
      std::memcpy(block.get(), p, size_t(n));
      FCipher.CipherBlock(block.get(), n);
      FMac->Submit(block.get(), n);
      FDest->Write(block.get(), n);
      FCount += n;
      p += n;
      left -= n;
    }
    return std::max<qint64>(count, 0);
  });
}

qint64 TAesEncryptStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FCount;
  return TStream::Seek(offset, origin);
}

void TAesEncryptStream::Finish()
{
  if (FFinished && !FFailed)
    return;
  RequireHealthy();
  Guarded(FFailed, [&] {
    FMac->Drain();
    FDest->Write(FCipher.FinishAuthCode());
    FFinished = true;
    FDest.FinishOwned();
  });
}

// ---------------------------------------------------------------------------

TAesDecryptStream::TAesDecryptStream(TEncryption& cipher, TInnerStream source, qint64 length)
    : FCipher(cipher), FSource(std::move(source))
{
  const qint64 overhead = FCipher.GetHeaderSize() + FCipher.GetTrailerSize();
  if (length < overhead)
    throw EAesAuthError(
        _("%1 bytes are too few for an encrypted stream, which needs at least %2")
            .arg(length).arg(overhead),
        SysErr::InvalidData);
  if (!FCipher.BeginDecryption(*FSource))
    throw EAesPasswordError(WrongPasswordText(),
                            SysErr::InvalidData);
  FDataLength = length - overhead;
  FRemaining = FDataLength;
}

void TAesDecryptStream::RequireHealthy() const
{
  if (FFailed)
    throw EAesError(FailedBeforeText());
}

void TAesDecryptStream::CheckCode()
{
  const QByteArray code = FCipher.FinishAuthCode();
  char stored[TEncryption::TrailerSize];
  const qint64 got = FSource->ReadFull(stored, TEncryption::TrailerSize);
  if (got != TEncryption::TrailerSize)
    throw EAesAuthError(_("The authentication code of the encrypted data is missing"),
                        SysErr::HandleEof);
  if (CRYPTO_memcmp(stored, code.constData(), size_t(code.size())) != 0)
    throw EAesAuthError(
        _("The authentication code does not match: the encrypted data is damaged"),
        SysErr::Crc);
  FChecked = true;
}

qint64 TAesDecryptStream::Read(void* buffer, qint64 count)
{
  RequireHealthy();
  if (count <= 0 || (FRemaining == 0 && FChecked))
    return 0;
  return Guarded(FFailed, [&]() -> qint64 {
    qint64 got = 0;
    if (FRemaining > 0) {
      got = FSource->Read(buffer, std::min(count, FRemaining));
      if (got <= 0)
        throw EAesAuthError(_("The encrypted data ends %1 bytes early").arg(FRemaining),
                            SysErr::HandleEof);
      FCipher.DecryptBlock(buffer, got);
      FRemaining -= got;
    }
    if (FRemaining == 0)
      CheckCode();
    return got;
  });
}

qint64 TAesDecryptStream::Seek(qint64 offset, TSeekOrigin origin)
{
  if (offset == 0 && origin == TSeekOrigin::soCurrent)
    return FDataLength - FRemaining;
  return TStream::Seek(offset, origin);
}

void TAesDecryptStream::Finish()
{
  RequireHealthy();
  Guarded(FFailed, [&] {
    // The code covers all data, also what the reader above did not want.
    char block[4096];
    while (!FChecked)
      Read(block, sizeof block);
    FSource.FinishOwned();
  });
}
