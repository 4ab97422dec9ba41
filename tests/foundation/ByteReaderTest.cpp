/*
 * Checks a bounds-checked little-endian reader against bytes that a chained writer puts together.
 * Reads move a position forward, and a read that does not fit raises EFormatError. A sub-reader
 * covers a slice of its parent and keeps counting file offsets for its messages.
 */
#include "foundation/ByteReader.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsLittleEndianValuesAndBytesInOrder)
{
  const QByteArray data = TByteWriter().U8(1).U16(0x0302).U32(0x07060504).U64(0x0F0E0D0C0B0A0908).Bytes("xy").Data();
  EXPECT_EQ(data.left(15).toHex(), "0102030405060708090a0b0c0d0e0f");
  TByteReader r(data, "record");
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.U16(), 0x0302);
  EXPECT_EQ(r.U32(), 0x07060504u);
  EXPECT_EQ(r.U64(), 0x0F0E0D0C0B0A0908ull);
  EXPECT_EQ(r.Pos(), 15);
  EXPECT_EQ(r.Bytes(2), "xy");
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, ReadingPastTheEndRaisesWithRecordAndFileOffsetAndMovesNothing)
{
  const QByteArray data("\x01\x02\x03", 3);
  TByteReader r(data, "Local header", 1000);
  r.U8();
  try {
    r.U32();
    FAIL() << "a read past the end must raise";
  } catch (const EFormatError& e) {
    // The base 1000 plus the one byte already read gives 1001; of 3 bytes, 2 are left.
    EXPECT_EQ(e.Message(), "Local header at offset 1001: 4 bytes needed, 2 left");
  }
  EXPECT_EQ(r.Pos(), 1);
  EXPECT_THROW(r.Bytes(-1), EFormatError);
  EXPECT_THROW(r.Skip(3), EFormatError);
  EXPECT_EQ(r.U16(), 0x0302);
}

TEST(ByteReader, SubReaderIsBoundedToItsLengthAndStepsTheParentOver)
{
  const QByteArray data("\xAA\xBB\xCC\xDD\xEE", 5);
  TByteReader r(data, "outer", 10);
  r.Skip(1);
  TByteReader sub = r.Sub(2, "inner");
  EXPECT_EQ(r.Pos(), 3);
  EXPECT_EQ(sub.U16(), 0xCCBB);
  try {
    sub.U8();
    FAIL() << "the sub-reader must not see its parent's bytes";
  } catch (const EFormatError& e) {
    // Base 10, one byte skipped and two read through the sub-reader: 10 + 1 + 2 = 13.
    EXPECT_TRUE(e.Message().startsWith("inner at offset 13")) << e.Message().toStdString();
  }
  EXPECT_THROW(r.Sub(3, "too long"), EFormatError);
}
