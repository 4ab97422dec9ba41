/*
 * Checks the gzip, enc and zip containers from both sides: headers and whole copies are built in
 * memory and compared at fixed byte offsets, then handed to the header readers, next to archives
 * from other tools kept as fixtures. The gzip tests gather the reader's results in one struct; the
 * zip tests parse local header, central directory and end record together, so that values stored
 * twice can be compared. A successful header read leaves the stream at the first data byte, and
 * several tests continue from there to decrypt, inflate or find a descriptor. Damaged input must
 * end in a result code or false, not in an exception.
 */
#include "foundation/ByteReader.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TestStreams.h"
#include "transfer/AesStreams.h"
#include "transfer/PackedFormats.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Reads without a bounds check, as do the two wider readers below, so the caller must know that
// the bytes at this offset exist.
quint16 U16At(const QByteArray& b, qsizetype at)
{
  return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32At(const QByteArray& b, qsizetype at)
{
  return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 U64At(const QByteArray& b, qsizetype at)
{
  return qFromLittleEndian<quint64>(b.constData() + at);
}

// The start values differ from what a good read gives: Key begins at -2 because -1 already means
// "not encrypted", so a result the reader forgot to set shows up.
struct TGzRead {
  int Result = -1;
  QString Name;
  quint32 Time = 0;
  int Key = -2;
  qint64 CSize = -1, USize = -1;
  // Where the reader left the stream, which on success is the first byte behind the header.
  qint64 DataPos = -1;
};

TGzRead ReadGz(TStream& s)
{
  TGzRead r;
  r.Result = ReadGzHeader(s, r.Name, r.Time, r.Key, r.CSize, r.USize);
  r.DataPos = s.Position();
  return r;
}

TGzRead ReadGz(const QByteArray& bytes)
{
  TMemoryStream s(bytes);
  return ReadGz(s);
}

}  // namespace

TEST(GzFormat, HeaderHoldsSizeSubfieldAtOffset16AndTheKeySubfieldWhenEncrypted)
{
  // Flags 0x0c are 0x04 for the extra field and 0x08 for the name. The extra field is 0x14 = 20
  // bytes long: a subfield head of 4 (id 1, length 16) and two 64-bit sizes. 10 fixed bytes + 2
  // length bytes + 4 put the sizes at offset 16 and the name at 32.
  const QByteArray plain = GzHeaderBytes("a.txt", 0x01020304, -1);
  EXPECT_EQ(plain.left(12).toHex(), "1f8b080c04030201000014" "00");
  EXPECT_EQ(plain.mid(12, 4).toHex(), "01001000");
  // Both sizes are zero here because the header is built before the data is packed; PackGz fills
  // them in at these offsets.
  EXPECT_EQ(plain.mid(16, 16), QByteArray(16, '\0'));
  EXPECT_EQ(plain.mid(32), QByteArray("a.txt", 6));

  // Flag 0x20 joins the other two, giving 0x2C. The key subfield adds 6 bytes (id 4b56, length 2,
  // mode 3), so the extra field grows from 20 to 26 and the name moves from 32 to 38.
  const QByteArray enc = GzHeaderBytes("a.txt", 7, 3);
  EXPECT_EQ(quint8(enc[3]), 0x2C);
  EXPECT_EQ(U16At(enc, 10), 26);
  EXPECT_EQ(enc.mid(32, 6).toHex(), "4b5602000300");
  EXPECT_EQ(enc.mid(38), QByteArray("a.txt", 6));

  // Byte 9 depends on how the name is stored: 11 with UTF-8 for a name outside Latin-1, 0 with one
  // byte per character otherwise. The euro sign takes three bytes, the accented e just e9.
  const QByteArray utf8 = GzHeaderBytes(QString::fromUtf8("\u20ac.txt"), 0, -1);
  EXPECT_EQ(quint8(utf8[9]), 11);
  EXPECT_EQ(utf8.mid(32), QByteArray("\xe2\x82\xac.txt", 8));
  const QByteArray latin = GzHeaderBytes(QString::fromUtf8("caf\u00e9"), 0, -1);
  EXPECT_EQ(quint8(latin[9]), 0);
  EXPECT_EQ(latin.mid(32), QByteArray("caf\xe9", 5));
  // An empty name drops the name flag together with its terminating zero, so the header ends right
  // behind the sizes at 32.
  EXPECT_EQ(quint8(GzHeaderBytes("", 0, -1)[3]), 0x04);
  EXPECT_EQ(GzHeaderBytes("", 0, -1).size(), 32);
}

TEST(GzFormat, EmptySourceGivesHeaderEmptyDeflateStreamAndZeroTrailerWithPatchedSizes)
{
  const QByteArray gz = PackGz({}, "e", 0);
  // 32 bytes up to the name, "e" with its zero, two bytes of deflate data and the 8-byte trailer.
  ASSERT_EQ(gz.size(), 32 + 2 + 2 + 8);
  EXPECT_EQ(U64At(gz, 16), 2u);  // the two bytes of an empty deflate stream
  EXPECT_EQ(U64At(gz, 24), 0u);
  // Read from the lowest bit, 03 is the last-block bit 1 and block type 01 (fixed codes); the
  // seven zero bits that follow are the end-of-block code. These ten bits need two bytes.
  EXPECT_EQ(gz.mid(34, 2).toHex(), "0300");
  EXPECT_EQ(gz.right(8), QByteArray(8, '\0'));
}

TEST(GzFormat, OwnCopiesReadBackWithNameTimeKeyModeAndSizesWholeOrTrickled)
{
  const QByteArray data = SampleData(70000);
  const QByteArray gz = PackGz(data, "report.txt", 1700000000);
  TGzRead r = ReadGz(gz);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.Name, "report.txt");
  EXPECT_EQ(r.Time, 1700000000u);
  EXPECT_EQ(r.Key, -1);
  // "report.txt" and its zero take 11 bytes behind the 32 of the unencrypted header.
  EXPECT_EQ(r.DataPos, 32 + 11);
  EXPECT_EQ(r.CSize, gz.size() - r.DataPos - 8);
  EXPECT_EQ(r.USize, data.size());
  // The trailer starts 8 bytes before the end and begins with the CRC-32 of the unpacked data.
  EXPECT_EQ(U32At(gz, gz.size() - 8), Crc32Of(data));

  // Delivered in small pieces, the header must give the same result, so the reader may not take a
  // short read for the end of the file.
  TTrickleStream trickle(gz, 1);
  r = ReadGz(trickle);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.DataPos, 43);
  EXPECT_EQ(r.USize, data.size());

  TEncryption cipher("pw", 2, 4096);
  const QByteArray gze = PackGz(data, "report.txt", 5, &cipher);
  r = ReadGz(gze);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.Key, 2);
  EXPECT_EQ(r.DataPos, 38 + 11);
  EXPECT_EQ(r.CSize, gze.size() - r.DataPos - 8);
  EXPECT_EQ(U32At(gze, gze.size() - 8), 0u) << "only the cipher's code protects a .gze";
  // The packed part reaches up to the trailer. It was deflated first and encrypted second, so
  // reading decrypts below and inflates above; -15 selects raw deflate without a zlib header.
  TMemoryStream in(gze.mid(r.DataPos, r.CSize));
  TZDecompressionStream inflate(std::make_unique<TAesDecryptStream>(cipher, in, r.CSize), 0, -15);
  EXPECT_EQ(ReadAll(inflate), data);
}

TEST(GzFormat, AnotherToolsGzipWithoutSizeSubfieldTakesSizesFromTheFile)
{
  const QByteArray gz = FixtureBytes("foreign-with-name-no-size-field.gz");
  ASSERT_FALSE(gz.isEmpty());
  const TGzRead r = ReadGz(gz);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.Name, "hello.txt");
  EXPECT_EQ(r.Time, 1614834367u);  // 2021-03-04 05:06:07 UTC
  EXPECT_EQ(r.Key, -1);
  // No extra field here: 10 fixed bytes and "hello.txt" with its zero. The packed size is
  // therefore what remains between offset 20 and the 8-byte trailer.
  EXPECT_EQ(r.DataPos, 20);
  EXPECT_EQ(r.CSize, gz.size() - 20 - 8);
  EXPECT_EQ(r.USize, 24);
}

TEST(GzFormat, DamagedHeadersAreFailuresNeverReadsPastWhatTheyDeclare)
{
  const QByteArray good = PackGz(SampleData(5000), "n", 0);
  // Builds a header whose sole flag is the extra field. The 20 zero bytes behind it leave room for
  // data and trailer, so that the case fails for its extra field and not for a file that is too
  // short.
  auto withExtra = [](const QByteArray& extra) {
    return QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\0", 10) + TByteWriter().U16(quint16(extra.size())).Data() +
           extra + QByteArray(20, '\0');
  };
  auto withName = [](const QByteArray& name, quint8 flags = 0x08) {
    return QByteArray("\x1f\x8b\x08", 3) + char(flags) + QByteArray(6, '\0') + name + QByteArray(20, '\0');
  };
  // Flags 0x0A are the name and the header checksum. The filler puts two zero bytes where the
  // checksum belongs, and they do not match the header.
  QByteArray badCrc = withName(QByteArray("x\0", 2), 0x0A);
  QByteArray longName = withName(QByteArray(5000, 'n'));
  longName.replace(10 + 4500, 1, QByteArray(1, '\0'));  // ends, but beyond the name limit
  // The key subfield starts at 32 and its value at 36, behind id and length; 9 is not a key mode.
  QByteArray badKey = GzHeaderBytes("k", 0, 3);
  badKey[36] = 9;
  badKey += QByteArray(30, '\0');
  // Expected is 4 where the input ends too early and 8 where its content is wrong. One subfield
  // declares 40 bytes with 8 present, another gives 4 bytes for sizes that need 16.
  struct TCase {
    const char* What;
    QByteArray Bytes;
    int Expected;
    const char* Damage = "";  // a part of the text that names it
  } cases[] = {
      {"not gzip", QByteArray("PK\x03\x04 and more bytes"), 8, "does not start with a gzip header"},
      {"too short", good.left(5), 4, "cut short"},
      {"extra length beyond the file", good.left(14), 4},
      {"subfield running past the extra field", withExtra(TByteWriter().U16(1).U16(40).U64(0).Data()), 8},
      {"size subfield shorter than its sizes", withExtra(TByteWriter().U16(1).U16(4).U32(0).Data()), 8},
      {"name without end", withName(QByteArray(300, 'n')).left(300), 4},
      {"name longer than the limit", longName, 8},
      {"name leading to a parent folder", withName(QByteArray("../evil\0", 8)), 8},
      {"absolute name", withName(QByteArray("/etc/passwd\0", 12)), 8},
      {"header checksum wrong", badCrc, 8},
      {"unknown key mode", badKey, 8},
      {"copy cut in its data", good.left(good.size() - 100), 4, "cut short"},
      {"bytes behind the trailer", good + "junk", 8, "4 bytes follow"},
  };
  // Reads each case twice, without and with notes, so the result code is also checked when the
  // caller asks for no explanation.
  for (const TCase& c : cases) {
    EXPECT_EQ(ReadGz(c.Bytes).Result, c.Expected) << c.What;
    TMemoryStream s(c.Bytes);
    QString name;
    quint32 time = 0;
    int key = 0;
    qint64 cSize = 0, uSize = 0;
    TGzHeaderNotes notes;
    ReadGzHeader(s, name, time, key, cSize, uSize, &notes);
    EXPECT_TRUE(notes.Damage.contains(c.Damage)) << c.What << ": " << notes.Damage.toStdString();
    EXPECT_FALSE(notes.Damage.isEmpty()) << c.What;
  }
}

TEST(EncFormat, HeaderFlagsCarryKeyModeAndReadersAcceptLongShortAndBareForms)
{
  // The mode stands in bits 3 and 4: 0x53 is 0101 0011, where they read 10 = 2, and 0x5B is 0101
  // 1011, where they read 11 = 3.
  EXPECT_EQ(EncHeaderBytes(2, 0, 0)[3], char(0x53));
  EXPECT_EQ(EncHeaderBytes(3, 0, 0)[3], char(0x5B));
  TEncryption cipher("pw", 3, 4096);
  const QByteArray enc = PackEnc("secret data", cipher, 0x11223344, 0x21);
  EXPECT_EQ(enc.left(4), "KVE\x5B");
  // The long form has 10 bytes with time and attributes, the short form 4 without them. A bare
  // body counts as success with length 0 and key 0; 0xFFFF stands for attributes that were not
  // stored. A signature that announces the long form but ends after 7 bytes fails.
  struct TCase {
    QByteArray Bytes;
    bool Ok;
    quint8 Key;
    int Length;
    quint32 Time;
    quint16 Attr;
  } cases[] = {
      {enc, true, 3, 10, 0x11223344, 0x21},
      {QByteArray("KVE\x52", 4) + enc.mid(10), true, 2, 4, 0, 0xFFFF},
      {enc.mid(10), true, 0, 0, 0, 0xFFFF},
      {QByteArray("KVE\x5F", 4) + enc.mid(10), true, 0, 0, 0, 0xFFFF},  // bit 2 set: no header
      {QByteArray("KV", 2), false, 0, 0, 0, 0xFFFF},
      {enc.left(7), false, 0, 0, 0, 0xFFFF},
  };
  for (const TCase& c : cases) {
    TMemoryStream s(c.Bytes);
    // Starts at a value that no case expects, so that key 0 must come from the reader.
    quint8 key = 99;
    TEncFileHeader h;
    EXPECT_EQ(ReadEncHeader(s, key, h), c.Ok);
    if (!c.Ok)
      continue;
    EXPECT_EQ(key, c.Key);
    EXPECT_EQ(h.Length, c.Length);
    // For the bare form this means position 0: the bytes looked at for a signature belong to the
    // body and must be available again.
    EXPECT_EQ(s.Position(), c.Length);
    EXPECT_EQ(h.UnixTime, c.Time);
    EXPECT_EQ(h.Attr, c.Attr);
  }
  TMemoryStream s(enc);
  quint8 key;
  TEncFileHeader h;
  ASSERT_TRUE(ReadEncHeader(s, key, h));
  TMemoryStream out;
  // Decryption starts where the header reader stopped, so the length passed leaves out the 10
  // header bytes.
  EXPECT_EQ(cipher.DecryptStreamEx(s, &out, enc.size() - 10, false, {}), TOpResult::orOk);
  EXPECT_EQ(out.Data(), "secret data");
}

namespace {

struct TZipLayout {
  TZipLocalHeader Local;
  TZipCentralHeader Central;
  TZipEndInfo End;
};

// Suits archives with one entry: it takes the local header at offset 0 and the first record of the
// central directory.
TZipLayout ParseZip(const QByteArray& zip)
{
  TZipLayout z;
  TByteReader lr(zip, "local");
  z.Local = TZipLocalHeader::Parse(lr);
  TMemoryStream s(zip);
  // An ASSERT cannot stand here, because it returns without a value; after a failed check the
  // parsing goes on.
  EXPECT_TRUE(ReadZipEnd(s, z.End));
  const QByteArray central = zip.mid(qsizetype(z.End.DirOffset));
  TByteReader cr(central, "central");
  z.Central = TZipCentralHeader::Parse(cr);
  return z;
}

}  // namespace

TEST(ZipCopyFormat, EncryptedCopiesBelow20BytesAreAe2WithCrc0AndFromThereAe1WithTheirCrc)
{
  TEncryption cipher("pw", 1, 4096);
  for (int size : {19, 20}) {
    const QByteArray data = SampleData(size);
    const TZipLayout z = ParseZip(PackZip(data, "f.txt", 0x5A210000, false, &cipher, 0x21));
    // The checksum of a very short file could give its content away, so below 20 bytes it is left
    // out and the field version becomes 2. Size 19 expects 0, size 20 the real CRC.
    const quint32 crc = size < 20 ? 0 : Crc32Of(data);
    for (quint32 got : {z.Local.Crc, z.Central.Crc})
      EXPECT_EQ(got, crc) << size;
    EXPECT_EQ(z.Local.Method, 99);
    EXPECT_EQ(z.Local.Flags, 0x0081);
    EXPECT_EQ(z.Local.VersionNeeded, 51);
    EXPECT_EQ(z.Central.VersionMadeBy, (TZipHost::Unix << 8) | 51) << "made on Unix";
    EXPECT_EQ(z.Local.Extra, z.Central.Extra);
    const QByteArray aesBytes = FindZipExtraField(z.Local.Extra, TZipTag::Aes);
    TByteReader aes(aesBytes, "aes");
    const TPKExtraEncField f = TPKExtraEncField::Parse(aes);
    EXPECT_EQ(f.Version, size < 20 ? 2 : 1);
    EXPECT_EQ(f.Mode, 1);
    // Method 99 in the header just marks AES; the real method, 8 for deflate, is kept in the AES
    // field.
    EXPECT_EQ(f.Method, 8);
    EXPECT_EQ(z.Local.CSize, z.Central.CSize);
    EXPECT_EQ(z.Central.ExternalAttr, 0x21u);
  }
}

TEST(ZipCopyFormat, EmptyFileIsStoredPlainAndAe2WithMethod0WhenEncrypted)
{
  TZipLayout z = ParseZip(PackZip({}, "empty.txt", 0x5A210000, true));
  EXPECT_EQ(z.Local.Method, 0);
  EXPECT_EQ(z.Local.Flags, 0x0080);
  EXPECT_EQ(z.Central.CSize, 0u);
  EXPECT_EQ(z.Central.USize, 0u);
  TEncryption cipher("pw", 3, 4096);
  z = ParseZip(PackZip({}, "empty.txt", 0x5A210000, true, &cipher));
  EXPECT_EQ(z.Local.Method, 99);
  const QByteArray aesBytes = FindZipExtraField(z.Local.Extra, TZipTag::Aes);
  TByteReader aes(aesBytes, "aes");
  const TPKExtraEncField f = TPKExtraEncField::Parse(aes);
  EXPECT_EQ(f.Version, 2);
  EXPECT_EQ(f.Mode, 3);
  EXPECT_EQ(f.Method, 0);
  // Encryption costs bytes even without data: a 16-byte salt for mode 3, 2 bytes to check the
  // password and a 10-byte authentication code.
  EXPECT_EQ(z.Central.CSize, quint32(16 + 2 + 10));
}

TEST(ZipCopyFormat, DeflatedCopyHasFlag2AndAnUtf8NameFlag0800AndAnEarlyDateBecomes1980)
{
  const QByteArray data = SampleData(1000);
  const TZipLayout z = ParseZip(PackZip(data, QString::fromUtf8("\u00e1.txt"), -1, true));
  EXPECT_EQ(z.Local.Method, 8);
  EXPECT_EQ(z.Local.Flags, 0x0882);
  EXPECT_EQ(z.Local.VersionNeeded, 20);
  // The upper half 0x0021 is year offset 0, month 1, day 1, the earliest date the field can hold.
  EXPECT_EQ(z.Local.DosTime, 0x00210000u);
  EXPECT_EQ(z.Local.Crc, Crc32Of(data));
  EXPECT_EQ(z.Local.USize, 1000u);
  EXPECT_EQ(z.Local.Name, "\xc3\xa1.txt");
  EXPECT_EQ(z.End.End.DirOffset, 30 + z.Local.Name.size() + z.Local.CSize);
  EXPECT_EQ(z.End.EndPos + 22, z.End.DirOffset + z.End.DirSize + 22);
}

TEST(ZipCopyFormat, Zip64FieldStartsOneByteAbove0xFF000000AndHoldsValuesFrom0xFFFFFFFF)
{
  for (qint64 size : {ZipLocalZip64Limit, ZipLocalZip64Limit + 1}) {
    TMemoryStream out;
    TZipCopyWriter w(out, "big", size, 0x5A210000, 0x20, false);
    w.Begin();
    const bool zip64 = size > ZipLocalZip64Limit;
    EXPECT_EQ(w.Zip64(), zip64);
    // The zip64 field takes 20 bytes: a head of 4 and two 8-byte sizes. It is decided in Begin
    // from the announced size, since the header cannot grow once data follows.
    EXPECT_EQ(out.Data().size(), 30 + 3 + (zip64 ? 20 : 0)) << size;
    EXPECT_EQ(U16At(out.Data(), 4), zip64 ? 45 : 20);
  }
  // Sizes as the caller reports them: the stored bytes stand for more.
  TMemoryStream out;
  TZipCopyWriter w(out, "big", 0xFFFFFFFFll, 0x5A210000, 0x20, false);
  w.Begin();
  out.Write(QByteArray("data"));
  w.End(0x12345678, 0xFFFFFFFFll);
  const TZipLayout z = ParseZip(out.Data());
  // With a zip64 field the local header shows the marker for both sizes, although the packed size
  // of 4 would fit. The central record moves just the value that needs it.
  EXPECT_EQ(z.Local.USize, ZipMax32);
  EXPECT_EQ(z.Local.CSize, ZipMax32);
  const QByteArray lzBytes = FindZipExtraField(z.Local.Extra, TZipTag::Zip64);
  TByteReader lz(lzBytes, "zip64");
  EXPECT_EQ(lz.U64(), 0xFFFFFFFFull);
  EXPECT_EQ(lz.U64(), 4u);
  EXPECT_EQ(z.Central.USize, ZipMax32);
  EXPECT_EQ(z.Central.CSize, 4u);
  quint64 u, c, off;
  z.Central.FullValues(u, c, off);
  EXPECT_EQ(u, 0xFFFFFFFFull) << "the value equal to the marker goes into the zip64 field";
  EXPECT_EQ(c, 4u);
  EXPECT_EQ(off, 0u);
}

TEST(ZipCopyFormat, DataThatOutgrows32BitFieldsWithoutZip64Raises)
{
  TMemoryStream out;
  // An announced size of 10 reserves no zip64 field, so End has no place for 0x100000000, one more
  // than 32 bits hold, and must raise.
  TZipCopyWriter w(out, "f", 10, 0x5A210000, 0x20, false);
  w.Begin();
  out.Write(QByteArray("0123456789"));
  EXPECT_THROW(w.End(0, 0x100000000ll), EWriteError);
}

TEST(ZipCopyFormat, LocalHeaderReaderTakesValuesFromZip64AesAndTheCentralDirectory)
{
  TEncryption cipher("pw", 2, 4096);
  const QByteArray data = SampleData(3000);
  TMemoryStream ours(PackZip(data, "dir/f.txt", 0x5A210000, true, &cipher));
  TZipFileInfo info;
  ASSERT_TRUE(ReadZipLocalHeader(ours, info));
  EXPECT_EQ(info.Filename, "dir/f.txt");
  EXPECT_EQ(info.Flag, 0x0081);
  EXPECT_EQ(info.Method, 99);
  EXPECT_EQ(info.KeyMode, 2);
  EXPECT_EQ(info.USize, 3000);
  // 30 fixed bytes, 9 for the name and 11 for the AES field.
  EXPECT_EQ(ours.Position(), 30 + 9 + 11);

  TMemoryStream z64(FixtureBytes("foreign-zip64-records.zip"));
  ASSERT_TRUE(ReadZipLocalHeader(z64, info));
  EXPECT_EQ(info.Filename, "-");
  EXPECT_EQ(info.CSize, 9);
  EXPECT_EQ(info.USize, 9);

  // The sizes of a streamed entry follow its data, so the reader has to take them from the central
  // directory.
  TMemoryStream streamed(FixtureBytes("foreign-streamed-with-data-descriptor.zip"));
  ASSERT_TRUE(ReadZipLocalHeader(streamed, info));
  EXPECT_TRUE(info.Flag & TZipFlag::DataDescriptor);
  EXPECT_EQ(info.CSize, 11);
  EXPECT_EQ(info.USize, 9);
  EXPECT_EQ(info.Crc, Crc32Of("streamed\n"));
  // The descriptor behind the data says the same.
  const QByteArray bytes = FixtureBytes("foreign-streamed-with-data-descriptor.zip");
  const QByteArray drBytes = bytes.mid(streamed.Position() + info.CSize);
  TByteReader dr(drBytes, "descriptor");
  const TZipDataDescriptor dd = TZipDataDescriptor::Parse(dr, false);
  EXPECT_EQ(dd.Crc, info.Crc);
  EXPECT_EQ(dd.CSize, 11u);
}

TEST(ZipCopyFormat, LocalHeaderReaderRefusesUnsafeNamesAndCutHeaders)
{
  const QByteArray good = PackZip("x", "f.txt", 0x5A210000, false);
  QByteArray parent = good;
  // The replacements keep the name's five bytes, so just the name is wrong and the lengths still
  // agree.
  parent.replace(30, 5, "../ff");
  QByteArray absolute = good;
  absolute.replace(30, 5, "/f.tx");
  QByteArray nul = good;
  nul[31] = '\0';
  for (const QByteArray& bytes : {parent, absolute, nul, good.left(33), good.mid(1)}) {
    TMemoryStream s(bytes);
    TZipFileInfo info;
    EXPECT_FALSE(ReadZipLocalHeader(s, info));
  }
}

TEST(ZipCopyFormat, EntryCountComesFromTheEndRecordsAndMinusOneWithoutThem)
{
  TMemoryStream ours(PackZip("abc", "f", 0x5A210000, true));
  // The odd start position shows that the count does not depend on it; afterwards the stream
  // stands at 0.
  ours.SetPosition(17);
  EXPECT_EQ(ReadZipEntryCount(ours), 1);
  EXPECT_EQ(ours.Position(), 0);
  TMemoryStream empty(FixtureBytes("foreign-empty-archive.zip"));
  EXPECT_EQ(ReadZipEntryCount(empty), 0);
  // One missing byte makes the end record incomplete, which must differ from the 0 of an empty
  // archive.
  TMemoryStream cut(PackZip("abc", "f", 0x5A210000, true).chopped(1));
  EXPECT_EQ(ReadZipEntryCount(cut), -1);
}
