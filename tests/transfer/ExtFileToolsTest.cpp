/*
 * Checks the helpers that recognise packed copies and handle zip archives as files. The probes are
 * given real files in a temporary folder, made by the Pack functions or put together from single
 * zip records, then cut or altered, and must report what the headers say or reject the file. The
 * split archive tests build numbered segments beside a .zip file whose end record tells how many
 * there are, and then count, copy, rename and delete the set as a unit. Several tests reuse one
 * info or key variable between calls, so a value left over from an earlier call would show.
 */
#include "foundation/FileUtils.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/ExtFileTools.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Path of a ready-made file in the test data folder that the build passes in as TN_TEST_DATA.
QString Fixture(const char* name)
{
  return QString(TN_TEST_DATA) + "/" + name;
}

// Only the end record of a split archive's last segment.
QByteArray LastSegment(quint16 thisDisk)
{
  TZipEndRecord end;
  // Disk numbers count from 0, so the number of the last segment is also the number of segments
  // before it: 2 stands for .z01, .z02 and then the .zip.
  end.ThisDisk = thisDisk;
  return end.Bytes();
}

}  // namespace

TEST(ExtFileTools, ExtensionTestsIgnoreCaseAndLookAtTheLastExtensionOnly)
{
  EXPECT_TRUE(IsGzFile("/b/REPORT.GZ"));
  // Just the last extension counts: x.tar.gz is a gz file, while x.zip.gz below is no zip file. A
  // bare name "zip" has no extension at all.
  EXPECT_TRUE(IsGzFile("/b/x.tar.gz"));
  EXPECT_FALSE(IsGzFile("/b/x.gze"));
  EXPECT_TRUE(IsGzeFile("x.Gze"));
  EXPECT_TRUE(IsEncFile("x.ENC"));
  EXPECT_TRUE(IsZipFile("x.zip"));
  EXPECT_FALSE(IsZipFile("x.zip.gz"));
  EXPECT_FALSE(IsZipFile("zip"));
}

TEST(ExtFileTools, GzipProbeGivesTheHeaderAndTheFilesAttributes)
{
  TTempDir tmp;
  const QByteArray data = SampleData(10000);
  TEncryption cipher("pw", 3, 4096);
  const QString gz = tmp.Write("a.txt.gz", PackGz(data, "a.txt", 1600000000));
  const QString gze = tmp.Write("a.txt.gze", PackGz(data, "a.txt", 1600000000, &cipher));
  // Made read-only after it was written, so the probe has to manage without write access and
  // report the attribute.
  ASSERT_EQ(FileSetAttr(gz, faReadOnly | faArchive, true), 0);
  TGzFileInfo info;
  ASSERT_TRUE(GetGzFileInfo(gz, info));
  EXPECT_EQ(info.Filename, "a.txt");
  EXPECT_EQ(info.UnixTime, 1600000000u);
  EXPECT_EQ(info.Count, 1);
  EXPECT_EQ(info.USize, 10000);
  EXPECT_FALSE(info.Encrypted);
  // -1 stands for no encryption; an encrypted copy reports the mode of its cipher, 3 below.
  EXPECT_EQ(info.EncMode, -1);
  // Masked, because other attribute bits of the file are not the point here.
  EXPECT_EQ(info.Attr & faReadOnly, faReadOnly);
  ASSERT_TRUE(GetGzFileInfo(gze, info));
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 3);
  EXPECT_THROW(GetGzFileInfo(tmp.File("missing.gz"), info), EFOpenError);
}

TEST(ExtFileTools, EncProbeDerivesThePlainSizeFromTheHeaderItFinds)
{
  TTempDir tmp;
  TEncryption cipher("pw", 3, 65536);
  const QByteArray enc = PackEnc(QByteArray(1000000, 'z'), cipher, 1234, 0x21);
  // 1000000 plain bytes, 10 bytes of header and 28 bytes that the cipher adds.
  ASSERT_EQ(enc.size(), 1000038);
  TGzFileInfo info;
  ASSERT_TRUE(GetEncFileInfo(tmp.Write("big.enc", enc), info));
  EXPECT_EQ(info.USize, 1000000);
  EXPECT_EQ(info.UnixTime, 1234u);
  EXPECT_EQ(info.Attr, 0x21);
  // The short form has 4 header bytes, not 10.
  ASSERT_TRUE(GetEncFileInfo(tmp.Write("short.enc", QByteArray("KVE\x5A", 4) + enc.mid(10)), info));
  // This file has 1000032 bytes. Less 4 for the header and 28 for the cipher gives 1000000; taking
  // off 10 as for the long form would come out 6 short.
  EXPECT_EQ(info.USize, 1000000);
  EXPECT_FALSE(GetEncFileInfo(tmp.Write("bare.enc", enc.mid(10)), info)) << "no header, no key mode";
  // 30 bytes are fewer than the 38 that header and cipher need even for empty data, so no plain
  // size can be derived.
  EXPECT_FALSE(GetEncFileInfo(tmp.Write("cut.enc", enc.left(30)), info));
}

TEST(ExtFileTools, ZipProbeTellsSingleCopiesFromOtherAndUnreadableZipFiles)
{
  TTempDir tmp;
  TEncryption cipher("pw", 1, 4096);
  const QByteArray copy = PackZip(SampleData(500), "notes.txt", 0x5A6B3C21, true, &cipher);
  TGzFileInfo info;
  // The result is 0 for a single copy of the program's own kind, 1 for a readable zip of another
  // kind, and 2 for one that is empty, damaged or missing.
  EXPECT_EQ(GetZipFileInfo(tmp.Write("notes.txt.zip", copy), info), 0);
  EXPECT_EQ(info.Filename, "notes.txt");
  EXPECT_EQ(info.Count, 1);
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 1);
  EXPECT_EQ(info.USize, 500);
  EXPECT_EQ(info.UnixTime, DosTimeToUnixTime(0x5A6B3C21));
  // Takes the name of the unpacked file and looks for the copy beside it: notes.txt leads to
  // notes.txt.zip.
  EXPECT_TRUE(IsZipCopy(tmp.File("notes.txt")));
  EXPECT_FALSE(IsZipCopy(tmp.File("other.txt")));

  EXPECT_EQ(GetZipFileInfo(Fixture("foreign-one-entry.zip"), info), 1);
  EXPECT_EQ(info.Filename, "hello.txt");
  EXPECT_EQ(GetZipFileInfo(Fixture("foreign-empty-archive.zip"), info), 2);
  // The earlier calls left a count of 1 or so in info, so 0 shows that it is set afresh.
  EXPECT_EQ(info.Count, 0);
  EXPECT_EQ(GetZipFileInfo(tmp.File("missing.zip"), info), 2);
}

TEST(ExtFileTools, ProbesReportCutOrDamagedCopiesAsDamaged)
{
  TTempDir tmp;
  TEncryption cipher("pw", 2, 4096);
  const QByteArray data = SampleData(20000);
  const QByteArray gz = PackGz(data, "f", 0);
  const QByteArray gze = PackGz(data, "f", 0, &cipher);
  const QByteArray zip = PackZip(data, "f", 0x5A210000, true);
  QByteArray zipCrcChanged = zip;
  // The CRC takes bytes 14 to 17 of a local header, so byte 15 lies inside it.
  zipCrcChanged[15] = char(zipCrcChanged[15] ^ 1);  // local CRC no longer the central one
  QByteArray gzFlipped = gz;
  // A gzip header has 10 fixed bytes, 2 for the length of the extra field and 4 for the subfield's
  // id and length, so byte 16 is the first of the subfield's data.
  gzFlipped[16] = char(gzFlipped[16] ^ 0x40);  // the size subfield
  TGzFileInfo info;
  for (const QByteArray& bad : {gz.left(gz.size() / 2), gz.left(20), gzFlipped}) {
    EXPECT_FALSE(GetGzFileInfo(tmp.Write("bad.gz", bad), info));
  }
  // Cutting 50 bytes off the end leaves the header whole, so the damage has to be found from the
  // sizes or the end of the file.
  EXPECT_FALSE(GetGzFileInfo(tmp.Write("bad.gze", gze.chopped(50)), info));
  // Even one byte missing from the end counts, since it cuts into the end record.
  for (const QByteArray& bad : {zip.left(zip.size() / 2), zip.chopped(1), zipCrcChanged})
    EXPECT_EQ(GetZipFileInfo(tmp.Write("bad.zip", bad), info), 2);
}

TEST(ExtFileTools, EncipheredNamesAreToldByTheFirstLocalHeaderAlsoInSplitArchives)
{
  TTempDir tmp;
  TZipLocalHeader h;
  h.Flags = TZipFlag::Encrypted | TZipFlag::EncryptedName;
  h.Method = TZipMethod::Aes;
  h.Name = "00000001";
  TPKExtraEncField aes;
  aes.Mode = 3;
  h.Extra = aes.Bytes();
  int key = 0;
  // There is no central directory between the two records, so the answer can come from the local
  // header alone.
  EXPECT_TRUE(HasEncryptedNames(tmp.Write("one.zip", h.Bytes() + TZipEndRecord().Bytes()), key));
  EXPECT_EQ(key, 3);

  // The first segment of a split archive starts with a marker signature, and the local header
  // comes after it. The .zip itself holds no entry, just the end record that points to one earlier
  // segment.
  tmp.Write("split.z01", TByteWriter().U32(TZipSig::SplitMarker).Data() + h.Bytes());
  EXPECT_TRUE(HasEncryptedNames(tmp.Write("split.zip", LastSegment(1)), key));
  EXPECT_EQ(key, 3);

  h.Flags = TZipFlag::Encrypted;
  // An encrypted entry with a readable name: the answer is no, but the key mode is still handed
  // out.
  EXPECT_FALSE(HasEncryptedNames(tmp.Write("plain.zip", h.Bytes() + TZipEndRecord().Bytes()), key));
  EXPECT_EQ(key, 3);
  EXPECT_FALSE(HasEncryptedNames(tmp.Write("junk.zip", "junk"), key));
  // Without a local header there is no mode, and the 3 of the call before must not survive.
  EXPECT_EQ(key, -1);
}

TEST(ExtFileTools, SplitArchiveIsCountedSizedCopiedAndDeletedSegmentByFirst)
{
  TTempDir tmp;
  tmp.Write("src/Docs.z01", QByteArray(100, '1'));
  tmp.Write("src/Docs.z02", QByteArray(200, '2'));
  const QString zip = tmp.Write("src/Docs.zip", LastSegment(2));
  EXPECT_EQ(GetZipSegmentCount(zip), 2);
  // The .zip counts with the 22 bytes of an end record without a comment, which makes 322 in all.
  EXPECT_EQ(GetZipArchiveSize(zip), 100 + 200 + 22);
  EXPECT_EQ(GetZipSegmentCount(tmp.File("src/none.zip")), 0);
  EXPECT_EQ(GetZipArchiveSize(tmp.File("src/none.zip")), 0);

  QDir().mkpath(tmp.File("dst"));
  EXPECT_EQ(CopyZipArchive(zip, tmp.File("dst/Copy.zip")), 0);
  // The segments of the copy take their base name from the new .zip name, so Docs.z02 becomes
  // Copy.z02.
  EXPECT_EQ(tmp.Read("dst/Copy.z02"), QByteArray(200, '2'));
  EXPECT_EQ(GetZipArchiveSize(tmp.File("dst/Copy.zip")), 322);
  // A missing source is reported as 2; the failure below may carry any code but 0.
  EXPECT_EQ(CopyZipArchive(tmp.File("src/none.zip"), tmp.File("dst/x.zip")), 2);
  EXPECT_NE(CopyZipArchive(zip, tmp.File("no/such/dir/x.zip")), 0);

  EXPECT_EQ(DeleteZipArchive(tmp.File("dst/Copy.zip"), -1), 0);
  EXPECT_TRUE(QDir(tmp.File("dst")).isEmpty());
  EXPECT_EQ(DeleteZipArchive(tmp.File("dst/Copy.zip"), -1), 0) << "nothing to delete is no failure";
}

TEST(ExtFileTools, SegmentCountOfAZip64ArchiveComesFromTheLocator)
{
  TTempDir tmp;
  TZip64EndRecord z64;
  z64.ThisDisk = 3;
  TZip64Locator loc;
  loc.Zip64Disk = 3;
  // Four disks in all are three numbered segments and the .zip itself, which gives the expected 3.
  loc.TotalDisks = 4;
  TZipEndRecord end;
  // Full 16-bit and 32-bit fields are the zip format's sign that the real values stand in the
  // zip64 records.
  end.ThisDisk = end.DirDisk = 0xFFFF;
  end.DirOffset = ZipMax32;
  // The order is fixed by the format: the locator stands directly before the end record, where a
  // reader working back from the end looks for it.
  const QString zip = tmp.Write("big.zip", z64.Bytes() + loc.Bytes() + end.Bytes());
  EXPECT_EQ(GetZipSegmentCount(zip), 3);
}

TEST(ExtFileTools, RenamedSplitArchiveKeepsAllOrNoneOfItsNewNames)
{
  TTempDir tmp;
  tmp.Write("Docs.z01", "1");
  tmp.Write("Docs.z02", "2");
  tmp.Write("Docs.zip", LastSegment(2));
  EXPECT_EQ(RenameZipArchive(tmp.File("Docs.zip"), tmp.File("Old.zip"), 0), 0);
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files), QStringList({"Old.z01", "Old.z02", "Old.zip"}));

  // The second segment cannot take its new name: a folder with something
  // in it. A file that had the first new name already keeps it and its data.
  tmp.Write("New.z02/blocker", "x");
  tmp.Write("New.z01", "not ours");
  EXPECT_NE(RenameZipArchive(tmp.File("Old.zip"), tmp.File("New.zip"), 0), 0);
  // Hidden files are listed too, so that a leftover under a temporary name would be noticed. The
  // folder New.z02 does not appear, as just files are asked for.
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"New.z01", "Old.z01", "Old.z02", "Old.zip"}));
  EXPECT_EQ(tmp.Read("New.z01"), "not ours");
  // The content shows that the first segment really has its old name back after the second one
  // failed.
  EXPECT_EQ(tmp.Read("Old.z01"), "1");
  QFile::remove(tmp.File("New.z01"));
  // The source is missing here, which gives 2 as with CopyZipArchive.
  EXPECT_EQ(RenameZipArchive(tmp.File("Gone.zip"), tmp.File("New.zip"), 0), 2);
}
