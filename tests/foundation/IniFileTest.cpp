/*
 * Checks the INI classes and the one-shot helpers by writing files into temporary folders and
 * comparing them, mostly byte for byte, so that order, empty lines, line ends and encoding all
 * count. An object from CreateForWrite also writes its pending changes when it is destroyed, which
 * is why many tests put it in a block of its own and look at the file only after the closing
 * brace. An object from CreateForRead leaves its file alone. Two tests let Python read or write
 * the files, as a second opinion on the format.
 */
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/TextCodec.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Serves for expected output and for input files alike. Callers spell out each \r\n themselves, so
// a comparison covers the line ends too.
QByteArray Utf16(const QString& s)
{
  return EncodeText(s, TTextEncoding::Utf16LE, true);
}

// Hidden files are listed too, so that a temporary file with a leading dot, left behind by a save,
// would make the comparison fail.
QStringList FilesIn(const QString& dir)
{
  return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

}  // namespace

TEST(UnicodeIniFile, NewFileHoldsExactlyTheUnicodeSection)
{
  TTempDir tmp;
  { auto ini = TUnicodeIniFile::CreateForWrite(tmp.File("new.ini"), false); }
  // Nothing was set and Save was not called: opening for writing and closing is enough to create
  // the file. The last section ends with an empty line as well.
  EXPECT_EQ(tmp.Read("new.ini"), Utf16("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

TEST(UnicodeIniFile, TypicalFileHasProgramInfoThenItsSectionsEachEndedByAnEmptyLine)
{
  TTempDir tmp;
  {
    auto ini = TUnicodeIniFile::CreateForWrite(tmp.File("t.buj"), true);
    // Program info takes no section name; it lands in [Unicode], behind the Encoding entry.
    ini.WriteProgramInfo("Program", "Tarnwick");
    ini.WriteProgramInfo("Version", "6.3");
    ini.WriteString("Global", "Destination", "/backup");
    ini.WriteInteger("Global", "DirCount", 2);
    ini.WriteBool("Dir000", "Enabled", true);
    // Save writes at once. The destructor runs afterwards at the closing brace and must not change
    // the result.
    ini.Save();
  }
  EXPECT_EQ(tmp.Read("t.buj"),
            Utf16("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Tarnwick\r\nVersion=6.3\r\n\r\n"
                  "[Global]\r\nDestination=/backup\r\nDirCount=2\r\n\r\n[Dir000]\r\nEnabled=1\r\n\r\n"));
}

TEST(UnicodeIniFile, OpenedForReadingIsNeverWrittenBack)
{
  TTempDir tmp;
  // A write-back would show: it would add a [Unicode] section and an empty line at the end.
  const QByteArray original = "; comment\r\n[A]\r\nx = 1 \r\n";
  const QString path = tmp.Write("r.ini", original);
  {
    auto ini = TUnicodeIniFile::CreateForRead(path);
    // Section and key are found in another case, and the blanks around the value are cut off, so "
    // 1 " reads as "1".
    EXPECT_EQ(ini.ReadString("a", "X", "?"), "1");
    // Changes to a read-only object are accepted without an error but stay in memory.
    ini.WriteString("A", "x", "2");
    ini.WriteString("B", "y", "3");
  }
  EXPECT_EQ(ReadWholeFile(path), original);
}

TEST(UnicodeIniFile, ForeignEncodingValueIsKeptButFileIsWrittenInUtf16)
{
  TTempDir tmp;
  // EF BB BF is the UTF-8 byte order mark and C3 A4 is the letter U+00E4 in UTF-8.
  const QString path = tmp.Write("u.ini", "\xEF\xBB\xBF[Unicode]\r\nEncoding=UTF-8\r\n[S]\r\nk=\xC3\xA4\r\n");
  { auto ini = TUnicodeIniFile::CreateForWrite(path, false); }
  // An existing Encoding entry is plain data: it is neither corrected nor used to choose the
  // encoding of the output.
  EXPECT_EQ(tmp.Read("u.ini"), Utf16(u"[Unicode]\r\nEncoding=UTF-8\r\n\r\n[S]\r\nk=\u00e4\r\n\r\n"_qs));
}

TEST(UnicodeIniFile, MissingUnicodeSectionIsAppendedAfterTheLastSection)
{
  TTempDir tmp;
  const QString path = tmp.Write("a.ini", "[First]\nk=v\n[Last]\nz=1\n");
  { auto ini = TUnicodeIniFile::CreateForWrite(path, false); }
  // Existing sections do not move, so [Unicode] goes last here, while in a new file it comes
  // first. Bare \n line ends become \r\n, and each section gets its closing empty line.
  EXPECT_EQ(tmp.Read("a.ini"), Utf16("[First]\r\nk=v\r\n\r\n[Last]\r\nz=1\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

TEST(UnicodeIniFile, EraseSectionValuesKeepsTheEmptySectionInItsPlace)
{
  TTempDir tmp;
  const QString path = tmp.File("e.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    for (const char* k : {"a", "b", "c"})
      ini.WriteString("List", k, "1");
    ini.WriteString("After", "k", "v");
  }
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.EraseSectionValues("list");
    // An unknown name must neither raise an error nor create a section; the expected text below
    // has no trace of it.
    ini.EraseSectionValues("NoSuchSection");
  }
  // The bare [List] header still stands before [After], so values written to it later keep their
  // old place in the file.
  EXPECT_EQ(tmp.Read("e.ini"), Utf16("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[List]\r\n\r\n[After]\r\nk=v\r\n\r\n"));
}

// A hand-written file keeps its comments when the program writes it back:
// above the first section, above a header and among the keys, each where
// it stood; they are no keys and no values.
TEST(UnicodeIniFile, CommentLinesStayWhereTheyStoodWhenTheFileIsWrittenBack)
{
  TTempDir tmp;
  tmp.Write("hand.ini", "; my backup\n# made by hand\n[Global]\n; where it goes\nDestination=/x\n"
                        "# note = not a key\nMine=kept\n\n; the folders\n[Dir000]\nSource=/y\n; the end\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(tmp.File("hand.ini"), false);
    EXPECT_EQ(ini.ReadSection("Global"), (QStringList{"Destination", "Mine"}));
    EXPECT_EQ(ini.ReadSectionValues("Global"), (QStringList{"Destination=/x", "Mine=kept"}));
    // The comment contains an equals sign. A parser that looked only for that sign would take "#
    // note" for a key.
    EXPECT_EQ(ini.ReadString("Global", "# note", "none"), "none");
    // The new key has to go directly behind Mine, before the empty line and before "; the
    // folders", which belongs to the next header.
    ini.WriteInteger("Global", "BackupCount", 2);
    ini.Save();
  }
  EXPECT_EQ(tmp.Read("hand.ini"),
            Utf16("; my backup\r\n# made by hand\r\n[Global]\r\n; where it goes\r\nDestination=/x\r\n"
                  "# note = not a key\r\nMine=kept\r\nBackupCount=2\r\n\r\n; the folders\r\n[Dir000]\r\n"
                  "Source=/y\r\n; the end\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
}

TEST(UnicodeIniFile, ValueWithEqualsSignReadsBackWhole)
{
  TTempDir tmp;
  // The writer below is a temporary object, so it is destroyed, and the file written, at the end
  // of its statement.
  const QString path = tmp.File("eq.ini");
  { TUnicodeIniFile::CreateForWrite(path, true).WriteString("S", "a", "b=c"); }
  // The value is stored without any escape, so the reader has to split at the first equals sign:
  // key a, value b=c.
  EXPECT_TRUE(DecodeText(tmp.Read("eq.ini")).contains("\r\na=b=c\r\n"));
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadString("S", "a", ""), "b=c");
}

TEST(UnicodeIniFile, LineBreaksInAValueNeverBecomeKeysOrSections)
{
  TTempDir tmp;
  const QString path = tmp.File("nl.ini");
  // Holds all three kinds of line break: CR LF, LF and CR. Written raw, this value would add a
  // section [Evil] with a key Injected on the next read.
  const QString hostile = "first\r\n[Evil]\r\nInjected=1\nlast\rend";
  { TUnicodeIniFile::CreateForWrite(path, true).WriteString("S", "Text", hostile); }
  auto ini = TUnicodeIniFile::CreateForRead(path);
  // The text must come back exactly, so the stored form has to keep the three kinds of line break
  // apart.
  EXPECT_EQ(ini.ReadString("S", "Text", ""), hostile);
  EXPECT_FALSE(ini.SectionExists("Evil"));
  EXPECT_EQ(ini.ReadSection("S"), QStringList{"Text"});
}

TEST(UnicodeIniFile, KeysAndSectionsIgnoreCaseAndKeepTheirPlaceWhenChanged)
{
  TTempDir tmp;
  auto ini = TUnicodeIniFile::CreateForWrite(tmp.File("c.ini"), true);
  ini.WriteString("Sec", "One", "1");
  ini.WriteString("Sec", "Two", "2");
  ini.WriteString("SEC", "one", "uno");
  ini.WriteString("sec", "Three", "3");
  // The first spelling wins: writing SEC/one changes the value of One but neither its name nor its
  // place, and Three is added at the end.
  EXPECT_EQ(ini.ReadSectionValues("Sec"), (QStringList{"One=uno", "Two=2", "Three=3"}));
  // [Unicode] is already there although nothing has been saved yet.
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Unicode", "Sec"}));
  ini.DeleteKey("sec", "TWO");
  EXPECT_FALSE(ini.ValueExists("Sec", "Two"));
  EXPECT_EQ(ini.ReadString("Missing", "x", "def"), "def");
}

TEST(MemIniFile, LookupsStayRightAfterSectionsAndKeysAreRemoved)
{
  TTempDir tmp;
  // Repeated headers and keys in another case, as hand-edited files have
  // them: the sections merge, and the first of two equal keys counts.
  tmp.Write("r.ini", Utf16("[Dir000]\r\nSource=/a\r\n[Größe]\r\nK=1\r\nk=2\r\n[Dir002]\r\nSource=/c\r\n"
                           "[dir000]\r\nEnabled=1\r\n"));
  TMemIniFile ini(tmp.File("r.ini"));
  // The second [dir000] adds its key to the first one, which keeps its spelling and place. Unlike
  // the Unicode class, this one adds no [Unicode] section.
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Dir000", "Größe", "Dir002"}));
  EXPECT_EQ(ini.ReadSectionValues("DIR000"), (QStringList{"Source=/a", "Enabled=1"}));
  // Case is ignored beyond ASCII too: Ö matches ö.
  EXPECT_EQ(ini.ReadString("GRÖßE", "k", ""), "1");
  ini.DeleteKey("größe", "K");
  EXPECT_EQ(ini.ReadString("Größe", "K", ""), "2");  // the second one surfaces
  ini.EraseSection("Dir000");
  EXPECT_FALSE(ini.SectionExists("Dir000"));
  EXPECT_EQ(ini.ReadString("dir002", "source", ""), "/c");  // found at its new place
  // An erased section is not revived at its old place; writing to it starts a new one at the end.
  ini.WriteString("Dir000", "Source", "/new");
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Größe", "Dir002", "Dir000"}));
  EXPECT_EQ(ini.ReadString("DIR000", "SOURCE", ""), "/new");
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists("Dir002"));
  // Only x=y may be there afterwards. A lookup entry that outlived Clear could bring back
  // Source=/c or point to a section that is gone.
  ini.WriteString("Dir002", "x", "y");
  EXPECT_EQ(ini.ReadSectionValues("Dir002"), QStringList{"x=y"});
}

TEST(UnicodeIniFile, ErasedSectionValuesAreNotFoundAndNewOnesAre)
{
  TTempDir tmp;
  auto ini = TUnicodeIniFile::CreateForWrite(tmp.File("v.ini"), true);
  ini.WriteString("List", "a", "1");
  ini.WriteString("List", "b", "2");
  ini.EraseSectionValues("LIST");
  EXPECT_FALSE(ini.ValueExists("List", "a"));
  // b was the second key before the erase and is the first now, so a remembered position would be
  // wrong.
  ini.WriteString("List", "b", "3");
  EXPECT_EQ(ini.ReadSectionValues("List"), QStringList{"b=3"});
}

TEST(UnicodeIniFile, ReadInt64FollowsDecimalAndHexRules)
{
  // -99 is the default passed to ReadInt64, so it marks texts that are not accepted as numbers.
  // Decimal 9223372036854775808 is one above the largest qint64 and gives the default instead of
  // wrapping, while sixteen hex F digits are taken as a bit pattern and give -1. A sign is allowed
  // before decimal digits but not after 0x.
  const struct {
    const char* Text;
    qint64 Expected;
  } cases[] = {
      {"0x1F", 31}, {"0X1f", 31}, {"0x", -99}, {"-5", -5}, {"12abc", -99}, {"", -99},
      {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", -99},
      {"0xFFFFFFFFFFFFFFFF", -1}, {"0x-5", -99}, {"+7", 7}, {"0x10000000000", 0x10000000000LL},
  };
  TTempDir tmp;
  auto ini = TUnicodeIniFile::CreateForWrite(tmp.File("n.ini"), true);
  for (const auto& c : cases) {
    ini.WriteString("N", "v", c.Text);
    EXPECT_EQ(ini.ReadInt64("N", "v", -99), c.Expected) << c.Text;
  }
  // ReadInteger applies the same rules to 32 bits: eight hex F digits give -1, while 4294967296,
  // which is 2 to the power of 32, does not fit and gives the default 7.
  ini.WriteString("N", "v", "0xFFFFFFFF");
  EXPECT_EQ(ini.ReadInteger("N", "v", 0), -1);
  ini.WriteString("N", "v", "4294967296");
  EXPECT_EQ(ini.ReadInteger("N", "v", 7), 7);
  // WriteBool stores 1 for true, but reading accepts 2 as true as well.
  ini.WriteString("N", "v", "2");
  EXPECT_TRUE(ini.ReadBool("N", "v", false));
  ini.WriteString("N", "v", "yes");
  EXPECT_TRUE(ini.ReadBool("N", "v", true));
}

TEST(UnicodeIniFile, DecodesWithPythonConfigParser)
{
  TTempDir tmp;
  const QString path = tmp.File("py.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    ini.WriteString("Global", "Destination", u"/m\u00fcnchen/\u65e5\u672c"_qs);
    ini.WriteInt64("Global", "Big", 1LL << 40);
  }
  // The utf-16 codec takes the byte order from the mark at the start of the file. ConfigParser
  // turns key names into lower case, hence 'encoding' and 'big'. The output goes out as UTF-8
  // bytes, whatever the locale is.
  const TToolResult r = RunPython(
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.read(sys.argv[1], encoding='utf-16')\n"
      "sys.stdout.buffer.write((c['Unicode']['encoding']+'|'+c['Global']['destination']+'|'+c['Global']['big']).encode('utf-8'))\n",
      {path});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.Out), u"UTF-16LE|/m\u00fcnchen/\u65e5\u672c|1099511627776"_qs);
}

TEST(UnicodeIniFile, ReadsFilesThatPythonWroteInOtherEncodings)
{
  TTempDir tmp;
  // The last two have no byte order mark, so only the content tells them apart: é is C3 A9 in
  // UTF-8 but a single E9 in cp1252, and E9 followed by a blank is not valid UTF-8.
  for (const char* enc : {"utf-8-sig", "utf-16-be-bom", "utf-8", "cp1252"}) {
    const QString path = tmp.File(QString("f-%1.ini").arg(enc));
    // Python has no codec called utf-16-be-bom; for that name the script puts the mark in front
    // itself. The doubled backslashes leave the escapes for Python to resolve.
    const TToolResult r = RunPython(
        "import sys\n"
        "enc=sys.argv[2]\n"
        "text='[Main]\\r\\nName = Caf\\u00e9 \\r\\nCount=42\\r\\n'\n"
        "data=('\\ufeff'+text).encode('utf-16-be') if enc=='utf-16-be-bom' else text.encode(enc)\n"
        "open(sys.argv[1],'wb').write(data)\n",
        {path, enc});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    auto ini = TUnicodeIniFile::CreateForRead(path);
    EXPECT_EQ(ini.ReadString("main", "name", ""), u"Caf\u00e9"_qs) << enc;
    EXPECT_EQ(ini.ReadInteger("MAIN", "count", 0), 42) << enc;
  }
}

TEST(UnicodeIniFile, SaveIntoUnwritableFolderFailsAndKeepsTheOldFile)
{
  TTempDir tmp;
  const QString dir = tmp.File("locked");
  QDir().mkpath(dir);
  const QString path = dir + "/settings.ini";
  { TUnicodeIniFile::CreateForWrite(path, true).WriteString("S", "k", "old"); }
  const QByteArray before = ReadWholeFile(path);

  TUnwritableDir lock(dir);
  // Some accounts, such as root, can write whatever the mode of a folder says. Without a real
  // failure the test would prove nothing.
  if (!lock.Ok())
    GTEST_SKIP() << "cannot make a folder unwritable here";
  auto ini = TUnicodeIniFile::CreateForWrite(path, false);
  ini.WriteString("S", "k", "new");
  try {
    ini.Save();
    FAIL() << "Save succeeded in an unwritable folder";
  } catch (const EWriteError& e) {
    // The message has to name the settings file itself, even if the write failed on some other
    // file on the way.
    EXPECT_EQ(e.Message(), QString("Error writing to \"%1\"").arg(path));
    EXPECT_NE(e.ErrorCode(), 0);
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  // A failed save must not leave a half-written temporary file beside the old one.
  EXPECT_EQ(FilesIn(dir), QStringList{"settings.ini"});
}

TEST(UnicodeIniFile, SaveWhereTheParentIsAFileRaisesAndTheDestructorStaysQuiet)
{
  TTempDir tmp;
  tmp.Write("plain", "x");
  // The parent of this path is a plain file, so no folder can be created for it.
  const QString path = tmp.File("plain/settings.ini");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    EXPECT_THROW(ini.Save(), EWriteError);
    ini.WriteString("S", "k", "v");  // unsaved again: the destructor tries, logs, and does not raise
  }
  EXPECT_EQ(ReadWholeFile(tmp.File("plain")), "x");
}

TEST(UnicodeIniFile, SavingKeepsTheModeOfTheOldFile)
{
  TTempDir tmp;
  const QString path = tmp.File("secret.buj");
  { TUnicodeIniFile::CreateForWrite(path, true).WriteString("Ftp", "Password", "enciphered"); }
  // Owner only. If saving put a new file in place of the old one without copying its mode, others
  // could often read it afterwards.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  { TUnicodeIniFile::CreateForWrite(path, false).WriteString("Ftp", "Password", "other"); }
  // permissions() also reports the rights of the current user, in the hex digit that the mask
  // leaves out.
  EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);  // owner, group, other
  EXPECT_EQ(FilesIn(tmp.Path()), QStringList{"secret.buj"});
}

TEST(OneShotIni, ReadsAndWritesSingleValuesKeepingTheFileEncoding)
{
  TTempDir tmp;
  const QString path = tmp.File("one.ini");
  WriteIniString(path, "A", "s", "text");
  WriteIniInteger(path, "A", "i", -3);
  WriteIniBool(path, "A", "b", true);
  EXPECT_EQ(ReadIniString(path, "a", "S", ""), "text");
  EXPECT_EQ(ReadIniInteger(path, "a", "I", 0), -3);
  EXPECT_TRUE(ReadIniBool(path, "a", "B", false));
  EXPECT_EQ(ReadIniString(tmp.File("missing.ini"), "a", "s", "def"), "def");
  // A file that the one-shot functions create is UTF-16LE with its byte order mark, but it gets no
  // [Unicode] section.
  EXPECT_TRUE(tmp.Read("one.ini").startsWith("\xFF\xFE"));
  EXPECT_FALSE(DecodeText(tmp.Read("one.ini")).contains("[Unicode]"));

  // An existing file keeps its UTF-8 encoding and mark here, whereas TUnicodeIniFile would turn it
  // into UTF-16.
  const QString utf8 = tmp.Write("utf8.ini", "\xEF\xBB\xBF[A]\r\nk=1\r\n");
  WriteIniString(utf8, "A", "k", "2");
  EXPECT_EQ(tmp.Read("utf8.ini"), "\xEF\xBB\xBF[A]\r\nk=2\r\n\r\n");
}
