/*
 * Checks that text is decoded by its byte order mark, or without one as UTF-8 with Windows-1252 as
 * the fallback, and that Windows-1252 survives a round trip.
 */
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, ByteOrderMarksDecideTheEncodingAndAreDropped)
{
  TTextEncoding enc{};
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(DecodeText(QByteArray("\xFF\xFE" "a\0b\0", 6), &enc), "ab");
  EXPECT_EQ(enc, TTextEncoding::Utf16LE);
  EXPECT_EQ(DecodeText(QByteArray("\xFE\xFF\0a\0b", 6), &enc), "ab");
  EXPECT_EQ(enc, TTextEncoding::Utf16BE);
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xC3\xA4", &enc), u"\u00e4"_qs);
  EXPECT_EQ(enc, TTextEncoding::Utf8);
  EXPECT_EQ(DecodeText("plain", &enc), "plain");
  EXPECT_EQ(enc, TTextEncoding::Ansi);
}

TEST(TextCodec, TextWithoutMarkIsUtf8ElseWindows1252)
{
  EXPECT_EQ(DecodeAnsi("\xC3\xA4"), u"\u00e4"_qs);
  // E9 followed by a space is not valid UTF-8, so the whole text is read as Windows-1252.
  EXPECT_EQ(DecodeAnsi("caf\xE9 \x80 \x9F"), u"caf\u00e9 \u20ac \u0178"_qs);
}

TEST(TextCodec, Windows1252RoundTripsAndReportsLoss)
{
  bool lossless = false;
  EXPECT_EQ(ToWindows1252(u"\u20ac\u00e9\u2122"_qs, &lossless), "\x80\xE9\x99");
  EXPECT_TRUE(lossless);
  EXPECT_EQ(ToWindows1252(u"\u65e5"_qs, &lossless), "?");
  EXPECT_FALSE(lossless);
  // Includes the byte values to which Windows-1252 assigns no character; they must come back
  // unchanged too.
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  EXPECT_EQ(ToWindows1252(FromWindows1252(all)), all);
}
