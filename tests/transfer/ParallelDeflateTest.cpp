// Parallel deflate: one ordinary deflate stream whatever the number of
// threads and however the input is written, with the input's CRC-32.

#include "platform/SysErrors.h"
#include "tests/support/TestStreams.h"
#include "transfer/ParallelDeflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace {

// In and Out are the stream's own totals, kept to be compared with the real lengths.
struct TDeflated {
  QByteArray Data;
  quint32 Crc = 0;
  qint64 In = 0, Out = 0;
};

// Empty input makes no Write call at all, so Finish alone must produce a valid stream. The output
// is complete only after Finish.
TDeflated Deflate(const QByteArray& input, int threads, qsizetype chunk)
{
  TMemoryStream out;
  TParallelDeflateStream z(out, TZCompressionLevel::zcDefault, threads);
  for (qsizetype at = 0; at < input.size(); at += chunk)
    z.Write(input.constData() + at, std::min(chunk, input.size() - at));
  z.Finish();
  return {out.Data(), z.Crc(), z.TotalIn(), z.TotalOut()};
}

QByteArray Inflate(const QByteArray& raw, qsizetype expected)
{
  // The spare byte exposes a stream that unpacks to more than expected, and gives zlib a buffer
  // even when expected is 0.
  QByteArray out(expected + 1, '\0');
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
  s.avail_in = uInt(raw.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  const int r = inflate(&s, Z_FINISH);
  out.truncate(qsizetype(s.total_out));
  // Bytes left behind the end of the stream count as a failure too, which proves that the blocks
  // form one single stream.
  const bool allUsed = s.avail_in == 0;
  inflateEnd(&s);
  return r == Z_STREAM_END && allUsed ? out : QByteArray("inflate failed");
}

quint32 Crc(const QByteArray& data)
{
  return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size())));
}

}  // namespace

TEST(ParallelDeflate, SameStreamForEveryThreadCountAndEveryWayOfWriting)
{
  constexpr qint64 block = TParallelDeflateStream::BlockSize;
  // Sizes around block borders: empty, within one block, exactly blocks, more.
  for (const qsizetype size : {qsizetype(0), qsizetype(1000), qsizetype(block), qsizetype(3 * block),
                               qsizetype(3 * block + 12345)}) {
    const QByteArray input = SampleData(size / 2, 3) + RandomData(size - size / 2, 4);
    // One thread is the reference. It is checked by unpacking; the other runs must equal it byte
    // for byte and so need no unpacking of their own.
    const TDeflated one = Deflate(input, 1, 1 << 20);
    EXPECT_EQ(Inflate(one.Data, size), input) << size;
    EXPECT_EQ(one.Crc, Crc(input)) << size;
    EXPECT_EQ(one.In, size);
    EXPECT_EQ(one.Out, one.Data.size());
    for (const int threads : {2, 3, 8}) {
      // Writes of 65543 bytes shift by 7 against 64 KiB borders each time, so they seldom end
      // where a block does.
      for (const qsizetype chunk : {qsizetype(4096), qsizetype(65536 + 7), qsizetype(5 << 20)}) {
        const TDeflated d = Deflate(input, threads, chunk);
        EXPECT_EQ(d.Data, one.Data) << size << " bytes, " << threads << " threads, writes of " << chunk;
        EXPECT_EQ(d.Crc, one.Crc);
      }
    }
  }
}

TEST(ParallelDeflate, CompressesAboutAsWellAsOneStream)
{
  const QByteArray input = SampleData(6 << 20, 9);
  const TDeflated parallel = Deflate(input, 4, 1 << 16);
  TMemoryStream out;
  // Raw deflate like the parallel stream, so no header blurs the comparison of sizes.
  TZCompressionStream z(out, TZCompressionLevel::zcDefault, -15);
  z.Write(input);
  z.Finish();
  // Each block loses only what its first 32 KiB would have found further back.
  EXPECT_LT(double(parallel.Data.size()), 1.01 * double(out.Data().size()) + 64);
}

TEST(ParallelDeflate, FailedWriteBelowRaisesAndTheStreamStaysFailed)
{
  TFullStream<EWriteFileStreamError> full(2 << 20, SysErr::DiskFull);  // takes two MiB, then refuses
  TParallelDeflateStream z(full, TZCompressionLevel::zcFastest, 4);
  // Random data hardly shrinks, so 8 MiB surely exceed the 2 MiB that the target takes.
  const QByteArray input = RandomData(8 << 20, 11);
  // Worker threads decide when the refusal is noticed, so either call may raise.
  EXPECT_THROW(
      {
        z.Write(input);
        z.Finish();
      },
      Exception);
  // Even a single byte must be refused now, since the output already has a gap.
  EXPECT_THROW(z.Write("x", 1), Exception);
}
