/*
 * Drives the deflate and inflate streams against in-memory sources and sinks, some of which fail,
 * trickle or record their writes. The Deflate helper packs data in one go, and most decompression
 * tests feed its output, whole, cut, damaged or wrapped in foreign bytes, to a
 * TZDecompressionStream and compare the result with the plain data. Packed output is complete
 * after Finish(), so sinks are examined after that call. A window size of -15 means raw deflate
 * data and 15 the zlib wrapping, and both sides have to agree on it.
 */
#include "platform/SysErrors.h"
#include "tests/support/TestStreams.h"
#include "transfer/DeflateStreams.h"

#include <gtest/gtest.h>

namespace {

QByteArray Deflate(const QByteArray& data, TZCompressionLevel level = TZCompressionLevel::zcDefault,
                   int windowBits = -15)
{
  TMemoryStream out;
  TZCompressionStream z(out, level, windowBits);
  z.Write(data);
  // Output is buffered inside the stream, so without Finish() the last part would be missing from
  // what out.Data() returns.
  z.Finish();
  return out.Data();
}

}  // namespace

TEST(ZCompressionStream, NothingWrittenGivesTheFewBytesOfAnEmptyStream)
{
  // Raw deflate of nothing is one final block holding just its end code: 3 header bits and 7 code
  // bits, 10 in all, so two bytes.
  EXPECT_EQ(Deflate({}), QByteArray("\x03\x00", 2));
  // With window 15 the same two bytes sit between the 2-byte zlib header and the 4-byte Adler-32
  // checksum, which is 1 for empty data.
  EXPECT_EQ(Deflate({}, TZCompressionLevel::zcDefault, 15),
            QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
}

TEST(ZCompressionStream, OutputLeavesInWhole64KiBBlocksExceptTheLast)
{
  const QByteArray data = RandomData(300000);
  TRecordingStream sink;
  TZCompressionStream z(sink, TZCompressionLevel::zcNone, -15);
  // 300 small writes show that block size at the sink does not follow the caller's write size. The
  // 300000 bytes fill four blocks of 65536 (262144) and leave 37856 and the block headers for a
  // fifth, hence at least 5 writes below.
  for (qsizetype i = 0; i < data.size(); i += 1000)
    z.Write(data.constData() + i, std::min<qsizetype>(1000, data.size() - i));
  // The position counts plain bytes taken in, not packed bytes put out, and is already complete
  // before Finish().
  EXPECT_EQ(z.Position(), data.size());
  z.Finish();
  ASSERT_GE(sink.FWrites.size(), 5);
  for (int i = 0; i + 1 < sink.FWrites.size(); ++i)
    EXPECT_EQ(sink.FWrites[i], 65536) << "write " << i;
  EXPECT_LE(sink.FWrites.last(), 65536);
  // Stored blocks cost a few bytes each: the rate is slightly negative.
  EXPECT_LT(z.CompressionRate(), 0.0f);
  EXPECT_GT(z.CompressionRate(), -1.0f);
  EXPECT_EQ(sink.FFinishCalls, 0) << "a stream it does not own is finished by its owner";
}

TEST(ZCompressionStream, ByteArrayWriteGivesTheSameOutputAsTheUntypedForm)
{
  const QByteArray data = SampleData(100000);
  TMemoryStream a, b;
  TZCompressionStream za(a, TZCompressionLevel::zcMax, -15), zb(b, TZCompressionLevel::zcMax, -15);
  za.Write(data.constData() + 10, 50000);
  // Offset 10 and count 50000 must name the same bytes, 10 to 50009, as the pointer form above, so
  // that equal output proves the offset is applied once.
  zb.WriteBytes(data, 10, 50000);
  za.Finish();
  zb.Finish();
  EXPECT_EQ(a.Data(), b.Data());
  EXPECT_GT(za.CompressionRate(), 50.0f);
}

TEST(ZCompressionStream, FailedLastWriteReachesTheCallerFromFinishAndTheStreamStaysFailed)
{
  // The sink has no room at all, but 1000 bytes do not fill a 64 KiB block, so the failure first
  // shows when Finish() flushes.
  TFullStream<EWriteFileStreamError> full(0, SysErr::DiskFull);
  TZCompressionStream z(full, TZCompressionLevel::zcDefault, -15);
  z.Write(SampleData(1000));  // stays in the buffer
  try {
    z.Finish();
    FAIL() << "Finish() must raise";
  } catch (const EWriteFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode(), SysErr::DiskFull);
    // The system error code appears in the text as eight hex digits.
    EXPECT_TRUE(e.Message().contains("0x00000070")) << e.Message().toStdString();
  }
  // After the failure both calls must raise again. A quiet second Finish() would let a caller take
  // the incomplete output for a whole one.
  EXPECT_THROW(z.Finish(), EStreamError);
  EXPECT_THROW(z.Write(QByteArray("x")), EStreamError);
}

TEST(ZCompressionStream, ReadAndSeeksOtherThanTellingTheCountAreInvalid)
{
  TMemoryStream out;
  TZCompressionStream z(out);
  char c;
  EXPECT_THROW(z.Read(&c, 1), EZCompressionError);
  EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), EZCompressionError);
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), EZCompressionError);
  try {
    z.Seek(0, TSeekOrigin::soEnd);
  } catch (const EZCompressionError& e) {
    EXPECT_EQ(e.Message(), "Invalid ZStream operation!");
  }
}

// The parameter is the number of bytes asked for per Read call.
class ZDecompressionBlocks : public ::testing::TestWithParam<qint64> {};

TEST_P(ZDecompressionBlocks, RoundTripInAnyReadSizeAndFromASourceThatTrickles)
{
  const QByteArray data = SampleData(400000);
  const QByteArray packed = Deflate(data);
  {
    TMemoryStream src(packed);
    // A limit of 0 means no limit: the stream finds the end from the deflate data itself.
    TZDecompressionStream z(src, 0, -15);
    EXPECT_EQ(ReadAll(z, GetParam()), data);
    EXPECT_TRUE(z.AtStreamEnd());
  }
  {
    // Owned, not seekable, 999 bytes per read: the limit must not run out early.
    TZDecompressionStream z(std::make_unique<TTrickleStream>(packed, 999), packed.size(), -15);
    // The limit equals the packed size exactly, so it has to be charged with the 999 bytes
    // received per read, not with the larger amount asked for.
    EXPECT_EQ(ReadAll(z, GetParam()), data);
  }
}

// From single bytes, over an odd size and the 65536 of a packed block, to 1 << 20, which exceeds
// the 400000 bytes of data and so gets a short count on the first read.
INSTANTIATE_TEST_SUITE_P(ReadSizes, ZDecompressionBlocks,
                         ::testing::Values(1, 7, 4096, 65536, 1 << 20));

TEST(ZDecompressionStream, LimitShorterThanTheDataYieldsWhatThatInputGivesWithoutError)
{
  const QByteArray data = RandomData(200000);
  // Without compression, packed and plain offsets stay nearly equal, which makes the yield of a
  // cut input predictable.
  const QByteArray packed = Deflate(data, TZCompressionLevel::zcNone);
  TMemoryStream src(packed);
  TZDecompressionStream z(src, 70000, -15);
  const QByteArray got = ReadAll(z);
  // 70000 packed bytes hold a little less than 70000 plain ones, as the block headers take their
  // share. The bytes that do come out must be a true prefix of the data.
  EXPECT_GT(got.size(), 60000);
  EXPECT_LT(got.size(), 70000);
  EXPECT_EQ(got, data.left(got.size()));
  char c;
  // Having run into the limit, further reads keep giving 0 instead of raising.
  EXPECT_EQ(z.Read(&c, 1), 0);
  EXPECT_EQ(z.SLength(), 0);
}

TEST(ZDecompressionStream, StopsAtTheEndOfTheDeflateDataAndLeavesTheSourceOnTheTrailer)
{
  const QByteArray data = SampleData(150000);
  const QByteArray file = QByteArray("HEAD") + Deflate(data) + QByteArray("TRAILER!");
  TMemoryStream src(file);
  src.SetPosition(4);
  // The limit leaves out the 4 bytes of HEAD and the 8 of the trailer, so it is exactly the length
  // of the deflate data.
  TZDecompressionStream z(src, file.size() - 4 - 8, -15);
  EXPECT_EQ(ReadAll(z, 100000), data);
  // The caller goes on reading the source after the packed part, so the source must stand on the
  // first trailer byte and not where a buffered read happened to stop.
  EXPECT_EQ(src.Position(), file.size() - 8);
  char trailer[8];
  src.ReadBuffer(trailer, 8);
  EXPECT_EQ(QByteArray(trailer, 8), "TRAILER!");

  // A source that cannot move back cannot get the trailer back: an error,
  // not a silent loss.
  TZDecompressionStream unlimited(std::make_unique<TTrickleStream>(file.mid(4), 1 << 20), 0, -15);
  // One read of this source hands over the deflate data and the 8 trailer bytes together, and with
  // limit 0 nothing holds the stream back from taking them.
  EXPECT_THROW(ReadAll(unlimited), EZDecompressionError);
}

TEST(ZDecompressionStream, StreamThatNeedsADictionaryRaisesInsteadOfLooping)
{
  z_stream zs{};
  // deflateInit writes the zlib wrapping, which is needed here: the mark that a dictionary is
  // required lives in the zlib header, and raw deflate has no place for it.
  ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
  const char dict[] = "backup archive";
  // Must come after the init and before the first deflate call. The size includes the closing zero
  // byte, 15 bytes in all, which does not matter as the reader never gets the dictionary.
  deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), sizeof dict);
  QByteArray data = SampleData(1000), out(2000, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(data.data());
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  // A single call has to finish the stream; the 2000 bytes of room for 1000 bytes of input make
  // that possible.
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.truncate(qsizetype(zs.total_out));
  deflateEnd(&zs);

  TMemoryStream src(out);
  TZDecompressionStream z(src);
  try {
    ReadAll(z);
    FAIL() << "a dictionary is never set";
  } catch (const EZDecompressionError& e) {
    // Z_NEED_DICT is a positive zlib code, so a reader that treats just negative codes as failures
    // would miss it and get no further.
    EXPECT_EQ(e.ErrorCode(), Z_NEED_DICT);
    EXPECT_EQ(e.Message(), "need dictionary");
  }
}

TEST(ZDecompressionStream, SeekTellsSkipsForwardRestartsAndIgnoresBackwardMoves)
{
  const QByteArray data = SampleData(50000);
  const QByteArray file = QByteArray("pre") + Deflate(data);
  TMemoryStream src(file);
  // The packed data starts at offset 3, and this is where a restart has to return to, not the
  // start of the source.
  src.SetPosition(3);
  TZDecompressionStream z(src, file.size() - 3, -15);
  QByteArray buf(1000, '\0');
  ASSERT_EQ(z.Read(buf.data(), 1000), 1000);
  // Offset 0 from the current place just tells the count of plain bytes read so far.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 1000);
  // A target behind the current place is not an error: the position stays at 1000, and the return
  // value is how the caller learns of it.
  EXPECT_EQ(z.Seek(500, TSeekOrigin::soBeginning), 1000);
  EXPECT_EQ(z.Seek(-10, TSeekOrigin::soCurrent), 1000);
  EXPECT_EQ(z.Seek(1000, TSeekOrigin::soBeginning), 1000);
  // Forward moves inflate and drop the bytes between, here 29000 of them.
  EXPECT_EQ(z.Seek(30000, TSeekOrigin::soBeginning), 30000);
  EXPECT_EQ(z.Seek(100, TSeekOrigin::soCurrent), 30100);
  ASSERT_EQ(z.Read(buf.data(), 10), 10);
  // Comparing the bytes proves that the skip really moved the data and not just the counter.
  EXPECT_EQ(buf.left(10), data.mid(30100, 10));
  // Seeking to the end runs through the rest of the data and so gives its full plain size.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soEnd), data.size());
  // Back to the start: the whole data again, the limit counted anew.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(ReadAll(z), data);
  EXPECT_THROW(z.Seek(5, TSeekOrigin::soEnd), EZDecompressionError);
  EXPECT_THROW(z.Seek(-1, TSeekOrigin::soBeginning), EZDecompressionError);
  // Restart first, since the read above left the stream at its end. The seek below then asks for
  // byte 50001 of 50000 and must raise instead of stopping short.
  z.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_THROW(z.Seek(data.size() + 1, TSeekOrigin::soBeginning), EReadError);
}

TEST(ZDecompressionStream, DamagedDataRaisesDataErrorAndWriteIsInvalid)
{
  QByteArray packed = Deflate(SampleData(10000));
  packed[0] = char(0xFF);  // block type 3 does not exist
  TMemoryStream src(packed);
  TZDecompressionStream z(src, 0, -15);
  try {
    ReadAll(z);
    FAIL() << "damaged data must raise";
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.ErrorCode(), Z_DATA_ERROR);
    EXPECT_EQ(e.Message(), "data error");
  }
  // The failed state sticks: the next read raises too and does not pass for an empty stream.
  EXPECT_THROW(ReadAll(z), EStreamError);
  EXPECT_THROW(z.Write(QByteArray("x")), EZDecompressionError);
}

TEST(ZDecompressionStream, SourceThatEndsEarlyGivesAShortCountWithoutError)
{
  const QByteArray data = SampleData(100000);
  const QByteArray packed = Deflate(data);
  TMemoryStream src(packed.left(packed.size() / 2));
  // The limit is the full packed size while the source holds half of it, so the source ends first.
  TZDecompressionStream z(src, packed.size(), -15);
  const QByteArray got = ReadAll(z);
  EXPECT_LT(got.size(), data.size());
  EXPECT_EQ(got, data.left(got.size()));
  // A short source raises nothing, so this flag is what lets a caller tell cut data from complete
  // data.
  EXPECT_FALSE(z.AtStreamEnd());
}
