// The packed single-file copies that the backup worker makes, against tools
// nobody here wrote: gzip and Python's gzip for ".gz", Info-ZIP's unzip and
// zipinfo and Python's zipfile for ".zip", 7-Zip and bsdtar for AES-encrypted
// ".zip", and the independent AES reference for ".enc" and ".gze".

#include "tests/interop/AesReference.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/ExtFileTools.h"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

const QByteArray Password = "correct horse";
using O = TCopyOption;
// The options and the cipher together choose the format: this set gives ".gz" without a cipher and
// ".gze" with one, while kEnc, which has no compression, is used for ".enc".
const TCopyOptions kGzip{O::coCompress, O::coVerify, O::coTimeStamp, O::coAttributes};
const TCopyOptions kEnc{O::coVerify, O::coTimeStamp, O::coAttributes};
const TCopyOptions kZipStored{O::coZipCompress, O::coVerify, O::coTimeStamp, O::coAttributes};
const TCopyOptions kZipDeflated{O::coZipCompress, O::coCompress, O::coVerify, O::coTimeStamp, O::coAttributes};

// A DOS time as Python's zipfile shows it: the local time, seconds even.
QByteArray PythonDateTime(quint32 unixTime)
{
  // A DOS time has no zone and counts seconds in steps of two, so 53 is stored as 52. In UTC,
  // 1700000000 reads as (2023, 11, 14, 22, 13, 20), without leading zeros, as Python prints a
  // tuple.
  const QDateTime t = QDateTime::fromSecsSinceEpoch(unixTime).toLocalTime();
  return QString("(%1, %2, %3, %4, %5, %6)")
      .arg(t.date().year()).arg(t.date().month()).arg(t.date().day())
      .arg(t.time().hour()).arg(t.time().minute()).arg(t.time().second() / 2 * 2)
      .toUtf8();
}

}  // namespace

TEST(PackedCopyInterop, GzCopiesAreOrdinaryGzipFilesForGzipAndPython)
{
  TN_REQUIRE_TOOL("gzip");
  TTempDir tmp;
  const quint32 mtime = 1700000000;
  const QByteArray inputs[] = {QByteArray(), QByteArray("one line\n"), SampleData(300000)};
  for (int i = 0; i < 3; ++i) {
    const QString name = QString("file%1.txt").arg(i);
    // The name in the header differs from the file's own, so the listing below can show that it
    // was read from the header.
    const QString gz = PackByWorker(tmp, name, inputs[i], kGzip, nullptr, ".gz", mtime, "original-" + name);
    const TToolResult test = RunTool("gzip", {"-t", gz});
    EXPECT_EQ(test.ExitCode, 0) << test.Err.toStdString();
    const TToolResult out = RunTool("gzip", {"-dc", gz});
    EXPECT_EQ(out.ExitCode, 0);
    EXPECT_EQ(out.Out, inputs[i]) << name.toStdString();
  }
  // -N makes gzip list the stored name and time instead of those of the file itself.
  const TToolResult list = RunTool("gzip", {"-lvN", tmp.File("out/file2.txt.gz")});
  ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
  const QDateTime local = QDateTime::fromSecsSinceEpoch(mtime).toLocalTime();
  // gzip pads the day with a blank, as in "Nov  5", and the C locale keeps the month in English
  // whatever the user's settings.
  const QString when = QLocale::c().toString(local, "MMM ") +
                       QString::number(local.date().day()).rightJustified(2) + local.toString(" hh:mm");
  const QString line = QString::fromUtf8(list.Out).split('\n').value(1);
  EXPECT_TRUE(line.contains(when)) << line.toStdString() << " / " << when.toStdString();
  EXPECT_TRUE(line.endsWith("/original-file2.txt")) << line.toStdString();

  const TToolResult py = RunPython(R"(
import gzip, sys
with gzip.open(sys.argv[1]) as f:
    data = f.read()
    print(len(data), f.mtime)
)",
                                   {tmp.File("out/file2.txt.gz")});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  // The first number is the unpacked length, the second the time from the header, in seconds and
  // free of any zone.
  EXPECT_EQ(py.Out.trimmed(), "300000 1700000000");
}

TEST(PackedCopyInterop, ZipCopiesPassUnzipZipinfoAndPythonStoredAndDeflated)
{
  TN_REQUIRE_TOOL("unzip");
  TN_REQUIRE_TOOL("zipinfo");
  TTempDir tmp;
  const QByteArray data = SampleData(200000);
  // Method is the wording zipinfo uses. The empty file asks for deflate but is expected to be
  // stored, as there is nothing to compress.
  struct TCase {
    QString Name;
    QByteArray Data;
    TCopyOptions Options;
    const char* Method;
  } cases[] = {
      {"stored.txt", data, kZipStored, "none (stored)"},
      {"deflated.txt", data, kZipDeflated, "deflated"},
      {QString::fromUtf8("caf\u00e9 \u00c4rger.txt"), data, kZipDeflated, "deflated"},  // code page 437
      {QString::fromUtf8("\u65e5\u672c \u00e1.txt"), data, kZipDeflated, "deflated"},  // UTF-8
      {"empty.txt", {}, kZipDeflated, "none (stored)"},
  };
  for (const TCase& c : cases) {
    const QString zip = PackByWorker(tmp, c.Name, c.Data, c.Options, nullptr, ".zip");
    const TToolResult test = RunTool("unzip", {"-t", zip});
    EXPECT_EQ(test.ExitCode, 0) << test.Out.toStdString();
    const TToolResult info = RunTool("zipinfo", {"-v", zip});
    // The run of blanks is zipinfo's own column padding and must match it exactly.
    EXPECT_TRUE(info.Out.contains(QByteArray("compression method:                             ") + c.Method))
        << info.Out.toStdString();
    EXPECT_TRUE(info.Out.contains("This zipfile constitutes the sole disk")) << info.Out.toStdString();
    EXPECT_EQ(RunTool("unzip", {"-p", zip}).Out, c.Data) << c.Name.toStdString();
  }
  // Names (code page 437 or UTF-8) as Python's zipfile decodes them: this
  // unzip converts names of entries made on MS-DOS hosts even when they are
  // flagged UTF-8.
  const TToolResult names = RunPython(R"(
import zipfile, sys
for path in sys.argv[1:]:
    print(zipfile.ZipFile(path).namelist()[0])
)",
                                      {tmp.File("out/" + cases[2].Name + ".zip"), tmp.File("out/" + cases[3].Name + ".zip")});
  // Python picks the decoding by the entry's UTF-8 flag and takes code page 437 without it, so a
  // wrong flag garbles one of the two names.
  EXPECT_EQ(QString::fromUtf8(names.Out), cases[2].Name + "\n" + cases[3].Name + "\n");
  // testzip returns None if the CRCs match, and unpacking into (i,) fails unless the archive has
  // exactly one entry.
  const TToolResult py = RunPython(R"(
import zipfile, sys
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None, path
        (i,) = z.infolist()
        print(i.filename, i.file_size, i.is_dir(), i.date_time)
)",
                                   {tmp.File("out/deflated.txt.zip"), tmp.File("out/empty.txt.zip")});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  // The zip copies above were packed without a time argument, so this number has to equal the
  // default of PackByWorker.
  const QByteArray when = PythonDateTime(1700000000);
  EXPECT_EQ(py.Out, "deflated.txt 200000 False " + when + "\nempty.txt 0 False " + when + "\n");
}

TEST(PackedCopyInterop, AesZipCopiesOpenIn7zAndBsdtarForAe1Ae2Aes128AndAes256)
{
  const QString sevenZip = FindSevenZip();
  if (sevenZip.isEmpty())
    GTEST_SKIP() << "7-Zip not installed (package 7zip or p7zip-full)";
  TTempDir tmp;
  // Sizes 19 and 20 lie on either side of the limit below which the WinZip AES format advises
  // AE-2, which leaves out the CRC, over AE-1. Modes 1, 2 and 3 are keys of 128, 192 and 256 bits.
  // The empty file still has to carry salt, verifier and code.
  struct TCase {
    int Size;
    int Mode;
  } cases[] = {{19, 1}, {20, 1}, {19, 3}, {20, 3}, {0, 2}, {250000, 3}};
  for (const TCase& c : cases) {
    const QByteArray data = SampleData(c.Size, unsigned(c.Size));
    TEncryption cipher(Password, c.Mode, 4096);
    const QString name = QString("f%1-%2.bin").arg(c.Size).arg(c.Mode);
    const QString zip = PackByWorker(tmp, name, data, kZipStored, &cipher, ".zip");
    const QString pw = "-p" + QString::fromUtf8(Password);
    const TToolResult test = RunTool(sevenZip, {"t", pw, zip});
    EXPECT_EQ(test.ExitCode, 0) << name.toStdString() << test.Out.toStdString();
    const TToolResult out = RunTool(sevenZip, {"x", "-so", pw, zip});
    EXPECT_EQ(out.Out, data) << name.toStdString();
    // Without this check an archive left unencrypted by mistake would pass the two above, as a
    // password is not needed to open it.
    const TToolResult wrong = RunTool(sevenZip, {"t", "-pwrong", zip});
    EXPECT_NE(wrong.ExitCode, 0) << name.toStdString();
    if (!FindTool("bsdtar").isEmpty()) {
      const TToolResult tar =
          RunTool("bsdtar", {"-xOf", zip, "--passphrase", QString::fromUtf8(Password)});
      EXPECT_EQ(tar.ExitCode, 0) << name.toStdString() << tar.Err.toStdString();
      EXPECT_EQ(tar.Out, data) << name.toStdString();
    }
  }
}

TEST(PackedCopyInterop, EncAndGzeCopiesDecryptWithTheIndependentReference)
{
  if (RunPython("import cryptography").ExitCode != 0)
    GTEST_SKIP() << "python3-cryptography not installed";
  // For ".gze" the script walks the gzip header: the extra field's first part takes 4 + 16 bytes,
  // so the "KV" part starts at 20 and its mode at 24; an optional name ends at a zero byte. The
  // CRC must be 0, while the size is that of the plain data. For ".enc" the cipher stream starts
  // after 10 bytes and the mode sits in bits 3 and 4 of the fourth: 0x5B >> 3 is 11, and 11 & 3
  // gives mode 3.
  const QString script = QString(AesReferenceFunctions) + R"(
import struct
def gzip_payload(b):
    assert b[:3] == b'\x1f\x8b\x08', 'gzip id'
    flags, pos = b[3], 10
    xlen = struct.unpack_from('<H', b, pos)[0]
    extra, pos = b[pos + 2:pos + 2 + xlen], pos + 2 + xlen
    assert flags & 0x20 and extra[:4] == b'\x01\x00\x10\x00' and extra[20:24] == b'KV\x02\x00'
    mode = struct.unpack_from('<H', extra, 24)[0]
    if flags & 0x08:
        pos = b.index(b'\0', pos) + 1
    crc, isize = struct.unpack_from('<II', b, len(b) - 8)
    assert crc == 0, 'crc of a .gze'
    return mode, b[pos:len(b) - 8], isize
out = []
for path in sys.argv[2:]:
    b = open(path, 'rb').read()
    if path.endswith('.enc'):
        assert b[:3] == b'KVE' and b[3] & 0x43 == 0x43, 'enc mark'
        mode = (b[3] >> 3) & 3
        plain = decrypt(sys.argv[1].encode(), mode, b[10:])
    else:
        mode, payload, isize = gzip_payload(b)
        plain = zlib.decompress(decrypt(sys.argv[1].encode(), mode, payload), -15)
        assert isize == len(plain) % 2**32
    open(path + '.plain', 'wb').write(plain)
    out.append('%s %d' % (path[-3:], mode))
print(' '.join(out))
)";
  TTempDir tmp;
  const QByteArray data = SampleData(150000);
  QStringList paths;
  QString expected;
  for (int mode = 1; mode <= 3; ++mode) {
    TEncryption cipher(Password, mode, 4096);
    paths << PackByWorker(tmp, QString("m%1").arg(mode), data, kEnc, &cipher, ".enc");
    paths << PackByWorker(tmp, QString("m%1").arg(mode), data, kGzip, &cipher, ".gze");
    // Must follow the order in which the paths are added, since the script reports in argument
    // order: "enc 1 gze 1 enc 2" and so on. The last blank is trimmed before comparing.
    expected += QString("enc %1 gze %1 ").arg(mode);
  }
  const TToolResult r = RunPython(script, QStringList{QString::fromUtf8(Password)} + paths);
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.Out.trimmed()), expected.trimmed());
  // The script wrote each result beside its source, so the comparison with the input is made here
  // on full contents.
  for (const QString& p : paths)
    EXPECT_EQ(ReadWholeFile(p + ".plain"), data) << p.toStdString();
}

TEST(PackedCopyInterop, ValueEqualToTheZip64MarkerIsFoundInTheZip64FieldByPython)
{
  TMemoryStream out;
  // 0xFFFFFFFF in a 32-bit size field means "look in the Zip64 field", so a file of exactly that
  // size needs the field although the number would fit. Four bytes stand in for the contents:
  // Python reads just the directory here and never unpacks the entry.
  TZipCopyWriter w(out, "f", 0xFFFFFFFFll, 0x5A6B3C21, 0x20, false);
  w.Begin();
  out.Write(QByteArray("data"));
  w.End(0, 0xFFFFFFFFll);
  TTempDir tmp;
  const TToolResult py = RunPython(R"(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1]) as z:
    (i,) = z.infolist()
    print(i.file_size, i.compress_size)
)",
                                   {tmp.Write("f.zip", out.Data())});
  // The plain size is the one declared, while the packed size is the 4 bytes written between Begin
  // and End.
  EXPECT_EQ(py.Out.trimmed(), "4294967295 4") << py.Err.toStdString();
}

TEST(NameTablesInterop, CodePage437BytesAgreeWithPythonsCodecForEveryRepresentableCharacter)
{
  QString chars;
  // Covers the printable upper half of Latin-1. IsOemName filters out what code page 437 lacks; if
  // it let such a character through, Python's strict encode would raise and the exit code would
  // show it.
  for (char16_t u = 0xA0; u <= 0xFF; ++u)
    if (IsOemName(QString(QChar{u})))
      chars += QChar{u};
  // toLatin1 loses nothing here, as no character lies above 0xFF. "é", for example, goes in as
  // 0xE9 and should come out as 0x82.
  const QByteArray ours = AnsiToOemName(chars.toLatin1());
  const TToolResult py =
      RunPython("import sys; sys.stdout.buffer.write(sys.argv[1].encode('cp437'))", {chars});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  EXPECT_EQ(ours.toHex(), py.Out.toHex());
}
