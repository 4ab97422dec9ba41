#pragma once
// Streams and data for tests of stacked streams (header only: the tests that
// use it link the foundation library).

#include "foundation/Streams.h"

#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <random>

// Bytes that look like a mix of text and binary data: compressible, but not
// trivially; the same for the same seed.
inline QByteArray SampleData(qsizetype size, unsigned seed = 1)
{
  static const char* const words[] = {"backup ", "tarnwick ", "file ", "copy ", "\n",
                                       "0x1F8B ", "segment ", "archive ", "data "};
  std::mt19937 rng(seed);
  QByteArray out;
  out.reserve(size + 16);
  while (out.size() < size) {
    if (rng() % 4 == 0) {
      for (int i = 0; i < 8; ++i)
        out.append(char(rng()));
    } else {
      out.append(words[rng() % (sizeof words / sizeof *words)]);
    }
  }
  out.truncate(size);
  return out;
}

// Random bytes, the same for the same seed.
inline QByteArray RandomData(qsizetype size, unsigned seed = 7)
{
  std::mt19937 rng(seed);
  QByteArray out(size, '\0');
  for (char& c : out)
    c = char(rng());
  return out;
}

// Keeps what is written and the size of every write.
class TRecordingStream : public TStream {
public:
  qint64 Write(const void* buffer, qint64 count) override
  {
    FData.append(static_cast<const char*>(buffer), count);
    FWrites.append(count);
    return count;
  }
  using TStream::Write;
  void Finish() override { ++FFinishCalls; }
  QByteArray FData;
  QVector<qint64> FWrites;
  int FFinishCalls = 0;
};

// Takes `room` bytes, then raises the given exception type with the error
// number on every write (a full disk).
template <class E>
class TFullStream : public TStream {
public:
  TFullStream(qint64 room, int code) : FRoom(room), FCode(code) {}
  qint64 Write(const void*, qint64 count) override
  {
    if (count > FRoom)
      throw E(FCode);
    FRoom -= count;
    return count;
  }
  using TStream::Write;

private:
  qint64 FRoom;
  int FCode;
};

// A source that cannot seek and delivers at most `chunk` bytes per read,
// like a pipe or a network stream.
class TTrickleStream : public TStream {
public:
  TTrickleStream(const QByteArray& data, qint64 chunk) : FData(data), FChunk(chunk) {}
  qint64 Read(void* buffer, qint64 count) override
  {
    const qint64 n = std::min({count, FChunk, qint64(FData.size()) - FPos});
    if (n <= 0)
      return 0;
    std::memcpy(buffer, FData.constData() + FPos, size_t(n));
    FPos += n;
    ++FReads;
    return n;
  }
  qint64 Seek(qint64 offset, TSeekOrigin origin) override
  {
    if (offset == 0 && origin == TSeekOrigin::soCurrent)
      return FPos;
    return TStream::Seek(offset, origin);
  }
  int FReads = 0;

private:
  QByteArray FData;
  qint64 FChunk;
  qint64 FPos = 0;
};

// Reads a stream to its end in blocks of the given size.
inline QByteArray ReadAll(TStream& s, qint64 block = 65536)
{
  QByteArray out;
  QByteArray buf(block, '\0');
  for (;;) {
    const qint64 n = s.Read(buf.data(), block);
    if (n <= 0)
      break;
    out.append(buf.constData(), n);
  }
  return out;
}
