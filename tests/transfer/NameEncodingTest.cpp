/*
 * Checks the conversion of file names to and from the bytes stored in zip and gzip headers, and
 * the naming of split archive segments. How stored bytes are read depends on the UTF-8 flag and on
 * the host that made the entry: Unix names are kept byte for byte, while unflagged DOS names go
 * through code page 437. The single-byte conversion functions behind that are also tested
 * directly.
 */
#include "transfer/ExtFileTools.h"
#include "platform/NativeNames.h"
#include "transfer/ZipRecords.h"

#include <gtest/gtest.h>

TEST(NameEncoding, ZipNamesAreTheFileNamesOwnBytesFlaggedUtf8OnlyWhenNonAsciiUtf8)
{
  struct TCase {
    QString Name;
    QByteArray Stored;
    bool Utf8;
  };
  const TCase cases[] = {
      {"report.txt", "report.txt", false},
      {QString::fromUtf8("na\u00efve caf\u00e9.txt"), "na\xc3\xafve caf\xc3\xa9.txt", true},
      {QString::fromUtf8("\u00c4rger \u00df"), "\xc3\x84rger \xc3\x9f", true},
      {QString::fromUtf8("\u20ac"), "\xe2\x82\xac", true},
      {QString::fromUtf8("\u65e5\u672c\u8a9e.txt"), "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", true},
      {PathFromNative(QByteArray("caf\xe9.txt")), "caf\xe9.txt", false},  // not UTF-8: its bytes
      {PathFromNative(QByteArray("caf\xe8.txt")), "caf\xe8.txt", false},
      {"back\\slash.txt", "back\\slash.txt", false},  // a character, no separator
      {"dir/sub/file", "dir/sub/file", false},
  };
  for (const TCase& c : cases) {
    // Starts as the opposite of what is expected, so the check fails if EncodeZipName leaves it
    // untouched.
    bool utf8 = !c.Utf8;
    EXPECT_EQ(EncodeZipName(c.Name, utf8), c.Stored) << c.Stored.toStdString();
    EXPECT_EQ(utf8, c.Utf8) << c.Stored.toStdString();
    // The way back must give the identical name, also for bytes that are not valid UTF-8;
    // otherwise a file could not be restored under its own name.
    EXPECT_EQ(DecodeZipName(c.Stored, c.Utf8, TZipHost::Unix), c.Name) << c.Stored.toStdString();
  }
}

TEST(NameEncoding, EntriesMadeElsewhereReadInCodePage437WithoutTheFlagAndTakeBackslashAsSeparator)
{
  struct TCase {
    QByteArray Stored;
    bool Utf8;
    quint8 Host;
    QString Name;
  };
  // The same stored bytes can mean different names: 0x82 is an accented e from a DOS host but
  // stays a raw byte from a Unix host, and a backslash separates folders for DOS while it is part
  // of the name for Unix. The flag overrides the code page.
  const TCase cases[] = {
      {"caf\x82.txt", false, TZipHost::Dos, QString::fromUtf8("caf\u00e9.txt")},
      {"\x8erger \xe1", false, TZipHost::Dos, QString::fromUtf8("\u00c4rger \u00df")},
      {"caf\xc3\xa9.txt", true, TZipHost::Dos, QString::fromUtf8("caf\u00e9.txt")},
      {"docs\\plan.txt", false, TZipHost::Dos, "docs/plan.txt"},
      {"docs\\plan.txt", false, TZipHost::Unix, "docs\\plan.txt"},
      {"caf\x82.txt", false, TZipHost::Unix, PathFromNative(QByteArray("caf\x82.txt"))},
      {"caf\xc3\xa9.txt", false, TZipHost::Darwin, QString::fromUtf8("caf\u00e9.txt")},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DecodeZipName(c.Stored, c.Utf8, c.Host), c.Name) << c.Stored.toStdString() << " host " << int(c.Host);
}

TEST(NameEncoding, EveryCharacterWithAnOemFormReadsBackAsItself)
{
  int representable = 0;
  for (char16_t u = 0xA0; u <= 0xFF; ++u) {
    const QString name(QChar{u});
    // Characters without an OEM form cannot make the round trip and are left out.
    if (!IsOemName(name))
      continue;
    ++representable;
    const QByteArray stored = AnsiToOemName(name.toLatin1());
    // A result below 0x80 would be an ASCII or control byte and could not be told from one on
    // reading.
    EXPECT_GE(quint8(stored[0]), 0x80) << int(u);
    EXPECT_EQ(DecodeZipName(stored, false), name) << int(u);
  }
  // Fixes how many of the 96 characters take part, so the loop cannot pass by skipping them.
  EXPECT_EQ(representable, 48);
}

TEST(NameEncoding, OemToAnsiUsesTheFixedTableAndItsExceptions)
{
  EXPECT_EQ(OemToAnsiName("\x15\x14"), "\xa7\xb6");
  // Several OEM bytes lead to one ANSI byte: 0x14 and 0xF4 both give 0xB6, and 0xA6 and 0xC4 both
  // give 0xD7. The conversion therefore cannot be undone in general.
  EXPECT_EQ(OemToAnsiName("\x82\xe1\xb3\xf4\xf5\xa6\xc4"), "\xe9\xdf\xa6\xb6\xa7\xd7\xd7");
  EXPECT_EQ(OemToAnsiName("plain"), "plain");
  // Where two OEM bytes compete, the way back picks 0x15 and 0x14. Bytes without an OEM form turn
  // into blanks, so the length stays the same.
  EXPECT_EQ(AnsiToOemName("\xe9\xa7\xb6\xe1\xa0\x80"), QByteArray("\x82\x15\x14\x20\x20\x20"));
}

TEST(NameEncoding, GzipNamesAreSingleByteBelowU0100)
{
  // Gzip header names are Latin-1, so U+00FF is the last character that fits and U+0100 the first
  // that does not.
  EXPECT_TRUE(IsSingleByteName(QString::fromUtf8("\u00e1\u00ff")));
  EXPECT_FALSE(IsSingleByteName(QString::fromUtf8("\u0100")));
}

TEST(NameEncoding, SegmentNamesReplaceTheExtensionWithANumberOfTwoDigitsOrMore)
{
  // The index counts from 0 but the names from 1, and the number grows beyond two digits when it
  // has to: index 99 gives z100.
  EXPECT_EQ(ZipSegmentName("/backup/Docs.zip", 0), "/backup/Docs.z01");
  EXPECT_EQ(ZipSegmentName("/backup/Docs.zip", 1), "/backup/Docs.z02");
  EXPECT_EQ(ZipSegmentName("/backup/Docs.zip", 99), "/backup/Docs.z100");
  // The dot belongs to the folder, not to an extension, so the number is appended to the file
  // name.
  EXPECT_EQ(ZipSegmentName("/back.up/Docs", 0), "/back.up/Docs.z01");
}
