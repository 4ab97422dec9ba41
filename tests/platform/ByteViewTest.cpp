/*
 * Checks that TByteView reads numbers of 1, 2, 4 and 8 bytes in the byte order it was given,
 * little-endian by default, and yields nullopt for a field that is not wholly inside the data.
 */
#include "platform/ByteView.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ByteView, NumbersReadInTheViewsByteOrder)
{
  const QByteArray data("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // The same two bytes 01 02 read as 0x0201 in the default order and as 0x0102 with
  // TByteOrder::Big.
  const TByteView little(data), big(data, TByteOrder::Big);
  EXPECT_EQ(little.Value<quint8>(7), 0x08);
  EXPECT_EQ(little.Value<quint16>(0), 0x0201);
  EXPECT_EQ(big.Value<quint16>(0), 0x0102);
  EXPECT_EQ(little.Value<quint32>(4), 0x08070605u);
  EXPECT_EQ(big.Value<quint32>(4), 0x05060708u);
  EXPECT_EQ(little.Value<quint64>(0), 0x0807060504030201ull);
  EXPECT_EQ(big.Unsigned(0, 8), 0x0102030405060708ull);
  EXPECT_EQ(big.Unsigned(6, 2), 0x0708u);
  EXPECT_EQ(big.Unsigned(6, 1), 0x07u);
  EXPECT_EQ(big.Unsigned(0, 3), std::nullopt);  // no such width
  EXPECT_EQ(big.Bytes(2, 3)->toByteArray(), "\x03\x04\x05");
}

TEST(ByteView, FieldsThatLeaveTheBytesReadAsNothing)
{
  const QByteArray data("\x01\x02\x03\x04", 4);
  const TByteView v(data);
  // Adding 1 to this offset would overflow, so a range test that computes offset plus count could
  // wrongly accept such a field.
  constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
  const struct {
    // An empty field at offset 4, just behind the last byte, is inside; at offset 5 it is not.
    qsizetype Offset, Count;
    bool Inside;
  } cases[] = {
      {0, 4, true},  {4, 0, true},     {3, 1, true},     {1, 4, false},   {4, 1, false}, {5, 0, false},
      {-1, 1, false}, {0, -1, false},  {huge, 1, false}, {1, huge, false}, {huge, huge, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.Has(c.Offset, c.Count), c.Inside) << c.Offset << " " << c.Count;
    EXPECT_EQ(v.Bytes(c.Offset, c.Count).has_value(), c.Inside) << c.Offset << " " << c.Count;
  }
  EXPECT_EQ(v.Value<quint32>(0), 0x04030201u);
  EXPECT_EQ(v.Value<quint32>(1), std::nullopt);
  EXPECT_EQ(v.Value<quint16>(3), std::nullopt);
  EXPECT_EQ(v.Value<quint8>(-1), std::nullopt);
  EXPECT_EQ(v.Unsigned(huge, 8), std::nullopt);
  EXPECT_EQ(TByteView(nullptr, 0).Value<quint8>(0), std::nullopt);
}
