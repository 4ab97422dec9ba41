#include "transfer/ExtFileTools.h"
#include "transfer/ZipRecords.h"

#include <gtest/gtest.h>

TEST(NameEncoding, ZipNamesWithAnOemFormGoInCodePage437AndAllOthersInUtf8)
{
  struct TCase {
    QString Name;
    QByteArray Stored;
    bool Utf8;
  };
  const TCase cases[] = {
      {"report.txt", "report.txt", false},
      {QString::fromUtf8("caf\u00e9.txt"), "caf\x82.txt", false},
      {QString::fromUtf8("\u00c4rger \u00df"), "\x8erger \xe1", false},
      {QString::fromUtf8("\u00e1"), "\xc3\xa1", true},          // a-acute: no OEM form by the table
      {QString::fromUtf8("\u00a7 1"), "\xc2\xa7 1", true},      // section sign: 0x15 counts as none
      {QString::fromUtf8("\u20ac"), "\xe2\x82\xac", true},      // beyond U+00FF
      {QString::fromUtf8("\u0085x"), "\xc2\x85x", true},        // a C1 control
      {QString::fromUtf8("\u65e5\u672c.doc"), "\xe6\x97\xa5\xe6\x9c\xac.doc", true},
      {"dir/sub/file", "dir/sub/file", false},
  };
  for (const TCase& c : cases) {
    bool utf8 = !c.Utf8;
    EXPECT_EQ(EncodeZipName(c.Name, utf8), c.Stored) << c.Name.toStdString();
    EXPECT_EQ(utf8, c.Utf8) << c.Name.toStdString();
    EXPECT_EQ(IsOemName(c.Name), !c.Utf8) << c.Name.toStdString();
    EXPECT_EQ(DecodeZipName(c.Stored, c.Utf8), c.Name) << c.Name.toStdString();
  }
}

TEST(NameEncoding, EveryCharacterWithAnOemFormReadsBackAsItself)
{
  int representable = 0;
  for (char16_t u = 0xA0; u <= 0xFF; ++u) {
    const QString name(QChar{u});
    if (!IsOemName(name))
      continue;
    ++representable;
    bool utf8 = true;
    const QByteArray stored = EncodeZipName(name, utf8);
    EXPECT_FALSE(utf8);
    EXPECT_GE(quint8(stored[0]), 0x80) << int(u);
    EXPECT_EQ(DecodeZipName(stored, false), name) << int(u);
  }
  EXPECT_EQ(representable, 48);
}

TEST(NameEncoding, OemToAnsiUsesTheFixedTableAndItsExceptions)
{
  EXPECT_EQ(OemToAnsiName("\x15\x14"), "\xa7\xb6");
  EXPECT_EQ(OemToAnsiName("\x82\xe1\xb3\xf4\xf5\xa6\xc4"), "\xe9\xdf\xa6\xb6\xa7\xd7\xd7");
  EXPECT_EQ(OemToAnsiName("plain"), "plain");
  EXPECT_EQ(AnsiToOemName("\xe9\xa7\xb6\xe1\xa0\x80"), QByteArray("\x82\x15\x14\x20\x20\x20"));
}

TEST(NameEncoding, GzipNamesAreSingleByteBelowU0100)
{
  EXPECT_TRUE(IsSingleByteName(QString::fromUtf8("\u00e1\u00ff")));
  EXPECT_FALSE(IsSingleByteName(QString::fromUtf8("\u0100")));
}

TEST(NameEncoding, SegmentNamesReplaceTheExtensionWithANumberOfTwoDigitsOrMore)
{
  EXPECT_EQ(ZipSegmentName("/backup/Docs.zip", 0), "/backup/Docs.z01");
  EXPECT_EQ(ZipSegmentName("/backup/Docs.zip", 1), "/backup/Docs.z02");
  EXPECT_EQ(ZipSegmentName("/backup/Docs.zip", 99), "/backup/Docs.z100");
  EXPECT_EQ(ZipSegmentName("/back.up/Docs", 0), "/back.up/Docs.z01");
}
