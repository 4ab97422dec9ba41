// The zip archive writer and reader together: round trips in every form,
// names that must never be stored or restored, and the faults they mend.

#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "platform/NetMounts.h"
#include "tests/support/FileDamage.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"

#include "transfer/ZipWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QByteArray kPassword = "zip secret";

// A linear congruential generator modulo 2^32, so equal arguments give equal bytes and a test can
// compute the expected data again. It takes bits 16 to 23 because the lowest bits of such a
// generator repeat after short periods. With seed 0, x starts at 1 and becomes 1103527590, whose
// shifted low byte is 0xC6. Deflate gains next to nothing on such data.
QByteArray Pattern(qsizetype size, int seed)
{
  QByteArray data(size, Qt::Uninitialized);
  quint32 x = quint32(seed) * 2654435761u + 1;
  for (qsizetype i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = char((x >> 16) & 0xFF);
  }
  return data;
}

// Name is relative to the src folder and uses "/", so it serves both as a path below src and as
// the name expected in the archive.
struct TSample {
  QString Name;
  QByteArray Data;
};

// Files that cross the interesting boundaries: empty, AE-2 (19) and AE-1
// (20), text that deflates, data that does not, more than one buffer.
std::vector<TSample> SampleFiles()
{
  // The order is relied on: the round trip test adds the files in this sequence and matches
  // entries to samples by index. The repeated text has 23 * 4000 = 92000 bytes, so it passes a
  // 65536 segment limit when stored, as the 150000 random bytes do twice.
  return {{"empty.txt", {}},
          {"nineteen.txt", QByteArray(19, 'n')},
          {"twenty.txt", QByteArray(20, 't')},
          {"sub/text.txt", QByteArray("some text that repeats\n").repeated(4000)},
          {"sub/deeper/random.bin", Pattern(150000, 3)},
          {QString::fromUtf8("sub/caf\u00e9 \u65e5\u672c.txt"), "names in UTF-8\n"}};
}

// Writes the samples below src and adds a folder without files, which can only survive in an
// archive through an entry of its own.
void WriteSamples(const TTempDir& tmp)
{
  for (const TSample& s : SampleFiles())
    tmp.Write("src/" + s.Name, s.Data);
  QDir().mkpath(tmp.File("src/sub/empty-folder"));
}

// One way of writing an archive. MaxSize 0 means a single file, any other value is the segment
// size in bytes; an empty Password goes with KeyMode 0.
struct TForm {
  const char* What;
  qint64 MaxSize;
  QByteArray Password;
  int KeyMode;
  bool EncryptNames;
  bool Compress;
};

QByteArray ReadFile(const QString& path)
{
  return ReadWholeFile(path);
}

}  // namespace

TEST(ZipArchive, EveryFormRoundTripsThroughWriterVerifyAndReader)
{
  const TForm forms[] = {
      {"stored", 0, {}, 0, false, false},
      {"deflated", 0, {}, 0, false, true},
      {"split stored", 65536, {}, 0, false, false},
      {"split deflated", 65536, {}, 0, false, true},
      {"AES-128", 0, kPassword, 1, false, true},
      {"AES-256 with enciphered names", 0, kPassword, 3, true, true},
      {"split AES-256 with enciphered names", 70000, kPassword, 3, true, true},
  };
  for (const TForm& f : forms) {
    SCOPED_TRACE(f.What);
    TTempDir tmp;
    WriteSamples(tmp);
    const QString zipPath = tmp.File("out/a.zip");
    QDir().mkpath(tmp.File("out"));
    {
      // The inner scope destroys the writer before the reader opens the archive, so the reader
      // depends only on what is on disk.
      TZipWrite zip(zipPath, tmp.File("src"), f.MaxSize, f.Password, f.KeyMode, 32768);
      zip.SetEncryptNames(f.EncryptNames);
      // Just these two folders get entries; "sub/deeper" appears merely as part of a file name.
      // They come first, which puts the files at index 2 and up.
      zip.AddDir(tmp.File("src/sub"));
      zip.AddDir(tmp.File("src/sub/empty-folder"));
      for (const TSample& s : SampleFiles())
        zip.AddFile(tmp.File("src/" + s.Name), f.Compress);
      zip.WriteDirectory();
      zip.Verify();
    }
    if (f.MaxSize > 0) {
      EXPECT_GT(GetZipSegmentCount(zipPath), 0);
      // A split archive opens with this four-byte marker, ahead of the first local header. Segment
      // index 0 is the first numbered file.
      EXPECT_EQ(ReadWholeFile(ZipSegmentName(zipPath, 0)).left(4), QByteArray("PK\x07\x08", 4));
    }
    TZipRead reader(zipPath, f.Password, f.KeyMode, 0);
    reader.ReadDirectory();
    // Two folders and six samples, 8 entries in all.
    ASSERT_EQ(reader.Count(), 2 + int(SampleFiles().size()));
    // A folder is stored with a trailing slash, although AddDir was given none.
    EXPECT_EQ(reader.Filename(0), "sub/");
    EXPECT_TRUE(reader.Entry(1).Header->IsDir());
    EXPECT_FALSE(reader.Entry(2).Header->IsDir()) << "an empty file is no folder";
    const std::vector<TSample> samples = SampleFiles();
    for (int i = 2; i < reader.Count(); ++i) {
      const TSample& s = samples[size_t(i - 2)];
      EXPECT_EQ(reader.Filename(i), s.Name);
      const QString dest = tmp.File("restored/" + s.Name);
      QDir().mkpath(ExtractFileDir(dest));
      reader.ExtractToFile(i, dest, false);
      EXPECT_EQ(ReadFile(dest), s.Data) << s.Name.toStdString();
      // No result is looked at here, so a difference can fail the test only by way of an
      // exception.
      reader.CompareToFile(i, tmp.File("src/" + s.Name));
    }
  }
}

TEST(ZipArchive, EncipheredNamesShowOnlyPlaceholdersWithoutThePassword)
{
  TTempDir tmp;
  WriteSamples(tmp);
  const QString zipPath = tmp.File("names.zip");
  {
    // This constructor has no segment size: the password follows the base folder directly. The
    // longer form used for split archives takes the size between the two.
    TZipWrite zip(zipPath, tmp.File("src"), kPassword, 2, 0);
    zip.SetEncryptNames(true);
    zip.AddDir(tmp.File("src/sub"));
    zip.AddFile(tmp.File("src/sub/text.txt"), true);
    zip.WriteDirectory();
  }
  TZipRead blind(zipPath, {}, 0, 0);
  blind.ReadDirectory();
  ASSERT_EQ(blind.Count(), 2);
  // Placeholders count from 1 with eight digits, so the entry at index 0 is called "00000001". The
  // directory can be listed without a password; only the names and the data stay closed.
  EXPECT_EQ(blind.Filename(0), "00000001");
  EXPECT_EQ(blind.Filename(1), "00000002");
  EXPECT_TRUE(blind.IsEncrypted(1));
  try {
    blind.ExtractToFile(1, tmp.File("x"), false);
    FAIL() << "extracted without the password";
  } catch (const EZipError& e) {
    EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::DecryptionFailed);
  }
  EXPECT_FALSE(QFile::exists(tmp.File("x")));

  TZipRead wrong(zipPath, "wrong password", 0, 0);
  // Already the directory fails here, because a password was given and doesn't decipher the names.
  // With no password at all the same call succeeds.
  EXPECT_THROW(wrong.ReadDirectory(), EZipError);
  // Key mode 0 is enough for reading, although the archive was written with mode 2.
  TZipRead right(zipPath, kPassword, 0, 0);
  right.ReadDirectory();
  EXPECT_EQ(right.Filename(1), "sub/text.txt");
}

TEST(ZipArchive, VerifyCatchesAFlippedByteInAnEntry)
{
  for (const QByteArray& password : {QByteArray(), kPassword}) {
    TTempDir tmp;
    const QByteArray data = Pattern(5000, 9);
    tmp.Write("src/f.bin", data);
    const QString zipPath = tmp.File("v.zip");
    TZipWrite zip(zipPath, tmp.File("src"), password, 3, 0);
    // Stored without deflating, so the changed byte leaves the structure readable and has to be
    // caught by the CRC or, with a password, by the authentication code.
    zip.AddFile(tmp.File("src/f.bin"), false);
    zip.WriteDirectory();
    zip.Verify();
    // Flip one byte in the middle of the entry data, behind the writer's back.
    const qint64 at = zip.Entry(0).Header->Offset + 30 + 5 + 2500 + (password.isEmpty() ? 0 : 50);
    // The offset is counted from the entry's local header: 30 fixed bytes, 5 for the name "f.bin",
    // then 2500 into the data. In the plain archive, whose only entry starts at 0, that is byte
    // 2535. With a password another 50 step over the additional field and the salt; the exact spot
    // hardly matters in the middle of 5000 bytes.
    FlipByteInFile(zipPath, at, 0x20);
    try {
      zip.Verify();
      FAIL() << "the flipped byte went unnoticed";
    } catch (const EZipError& e) {
      // The mask keeps the class and the number and drops the operation bits from the comparison.
      EXPECT_EQ(e.ErrorCode() & 0xFFF, TCopyResult::ClassError | TCopyResult::VerificationFailed)
          << e.SysErrorMsg().toStdString();
      EXPECT_TRUE(e.Message().contains("f.bin"));
    }
  }
}

TEST(ZipArchive, NamesOutsideTheBaseOrAbsoluteAreRefusedAndNeverStored)
{
  TTempDir tmp;
  tmp.Write("base/in.txt", "inside\n");
  tmp.Write("outside.txt", "outside\n");
  const QString zipPath = tmp.File("names.zip");
  {
    TZipWrite zip(zipPath, tmp.File("base"), {}, 0, 0);
    zip.AddFile(tmp.File("base/in.txt"), true);
    // The four names climb out directly, start at the root, climb out after first going down
    // ("a/../../b.txt" amounts to "../b.txt"), and contain a NUL. The last needs its length of 8
    // spelled out, or the string would end at the NUL.
    for (const QString& name : {QString("../escape.txt"), QString("/abs.txt"), QString("a/../../b.txt"),
                                QString::fromLatin1("nul\0.txt", 8)}) {
      try {
        zip.AddFile(tmp.File("base/in.txt"), name, true);
        ADD_FAILURE() << "stored " << name.toStdString();
      } catch (const EZipError& e) {
        EXPECT_FALSE(e.SysErrorMsg().isEmpty());
      }
    }
    // Here the name is derived from the path of an existing file. Since that file lies outside the
    // base folder, there is no acceptable relative name for it.
    EXPECT_THROW(zip.AddFile(tmp.File("outside.txt"), true), EZipError);
    // The source is read a second time under another name. It also shows that the refusals above
    // left the writer usable.
    zip.AddFile(tmp.File("base/in.txt"), "back\\slash.txt", true);
    zip.WriteDirectory();
    zip.Verify();
  }
  TZipRead reader(zipPath, {}, 0, 0);
  reader.ReadDirectory();
  // Only the first and the last add count; none of the refused ones left an entry.
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Filename(0), "in.txt");
  EXPECT_EQ(reader.Entry(1).Header->FName, "back\\slash.txt") << "a character of the name, no separator";
  EXPECT_EQ(reader.Filename(1), "back\\slash.txt");
}

TEST(ZipArchive, UnsafeNamesFromOtherWritersAreListedButNothingLeavesTheDestination)
{
  TTempDir tmp;
  // Two levels below the temporary folder, so a name that climbs one or two steps still ends up
  // where the walk at the end can find it.
  const QString dest = tmp.File("restore/dest");
  QDir().mkpath(dest);
  TZipRead reader(FixturePath("foreign-unsafe-names.zip"), {}, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Count(), 5);
  int extracted = 0;
  for (int i = 0; i < reader.Count(); ++i) {
    try {
      // The destination is joined from the unsafe name on purpose. The path handed over may thus
      // point outside, and the refusal has to come from the reader's own look at the entry name.
      reader.ExtractToFile(i, JoinPath(dest, reader.Filename(i)), false);
      ++extracted;
    } catch (const EZipError& e) {
      EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::ExtractFile) << reader.Filename(i).toStdString();
      EXPECT_TRUE(e.SysErrorMsg().contains("Unsafe name")) << e.SysErrorMsg().toStdString();
    }
  }
  // One of the five entries has an acceptable name; the other four must each have ended in the
  // catch branch.
  EXPECT_EQ(extracted, 1);
  QStringList everything;
  // Walks the whole temporary folder and not just dest, because an escaped file would land beside
  // or above it.
  QDirIterator it(tmp.Path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext())
    everything << QDir(tmp.Path()).relativeFilePath(it.next());
  everything.sort();
  EXPECT_EQ(everything, QStringList({"restore", "restore/dest", "restore/dest/ok.txt"}));
}

TEST(ZipArchive, ArchivesWithEntryCommentsAndAnArchiveCommentExtract)
{
  TTempDir tmp;
  TZipRead reader(FixturePath("foreign-comments.zip"), {}, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Count(), 3);
  // Taken by index and out of order. An entry comment lengthens its directory record, so the
  // reader must count it in to find the next one. The archive comment follows the end record,
  // which is therefore not simply the last 22 bytes.
  reader.ExtractToFile(1, tmp.File("second.txt"), false);
  EXPECT_EQ(tmp.Read("second.txt"), "second entry\n");
  TMemoryStream out;
  ASSERT_TRUE(reader.ExtractToStream("THIRD.TXT", out));
  EXPECT_EQ(out.Data(), "third\n");
}

TEST(ZipArchive, AStreamAddedToAnEncryptedArchiveIsEncrypted)
{
  TTempDir tmp;
  const QString zipPath = tmp.File("log.zip");
  const QByteArray log = QByteArray("a log line that must not go out in clear\n").repeated(50);
  {
    TZipWrite zip(zipPath, tmp.Path(), kPassword, 3, 0);
    // The unique_ptr hands the stream to the writer. There is no source file, so the entry's name
    // has to be given.
    zip.AddStream(std::make_unique<TMemoryStream>(log), "report.log", true);
    zip.WriteDirectory();
    zip.Verify();
  }
  EXPECT_FALSE(ReadWholeFile(zipPath).contains("must not go out")) << "stored in clear";
  TZipRead reader(zipPath, kPassword, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Count(), 1);
  // Deflating alone would also make the text unreadable in the raw bytes; this check and the
  // method in the header show that the entry is really encrypted.
  EXPECT_TRUE(reader.IsEncrypted(0));
  EXPECT_EQ(reader.Entry(0).Header->CompMethod, TZipMethod::Aes);
  reader.ExtractToFile(0, tmp.File("report.log"), false);
  EXPECT_EQ(tmp.Read("report.log"), log);
}

TEST(ZipArchive, ASourceThatChangesDuringASplitStoredCopyStillGetsTheCrcOfItsData)
{
  TTempDir tmp;
  // With 65536 bytes per segment, 300000 stored bytes cross several segment boundaries, and the
  // handler below gets its chance at the first one reported.
  const QByteArray before = Pattern(300000, 1);
  const QString src = tmp.Write("src/changing.bin", before);
  const QString zipPath = tmp.File("split.zip");
  {
    TZipWrite zip(zipPath, tmp.File("src"), 65536, {}, 0, 16384);
    bool changed = false;
    // Between two segment parts the source gets other bytes (same size).
    zip.SetOnProgress([&](TFileAction action, qint64 count, bool) {
      // A negative count with acSegmentCopy marks the moment between two parts. The flag limits
      // the change to the first such call.
      if (action == TFileAction::acSegmentCopy && count < 0 && !changed) {
        changed = true;
        QFile f(src);
        // ReadWrite doesn't truncate, so the bytes are replaced in place and the size remains
        // 300000, as the header expects.
        if (f.open(QIODevice::ReadWrite))
          f.write(Pattern(300000, 2));
      }
    });
    zip.AddFile(src, false);
    // Makes sure that the handler ran; otherwise the rest would only test an ordinary copy.
    EXPECT_TRUE(changed);
    zip.WriteDirectory();
    zip.Verify();
  }
  TZipRead reader(zipPath, {}, 0, 0);
  reader.ReadDirectory();
  // A CRC taken in a separate pass before copying would belong to the old bytes and fail here. It
  // has to be built from the bytes that actually went into the archive.
  reader.ExtractToFile(0, tmp.File("restored.bin"), false);  // the CRC check passes
  const QByteArray restored = tmp.Read("restored.bin");
  EXPECT_EQ(restored.size(), before.size());
  // The restored data has the right size but isn't the first pattern, so the change did reach the
  // archive.
  EXPECT_NE(restored, before);
}

TEST(ZipArchive, From65535EntriesOnTheCountGoesIntoZip64RecordsThatTheReaderTakes)
{
  TTempDir tmp;
  const QString zipPath = tmp.File("many.zip");
  {
    TZipWrite zip(zipPath, tmp.Path(), {}, 0, 0);
    // The entries are empty because only their number matters. 65535 is 0xFFFF, the largest value
    // of the 16-bit count, which the format reserves to mean "look in the zip64 record".
    for (int i = 0; i < 65535; ++i)
      zip.AddStream(std::make_unique<TMemoryStream>(), QString("e%1").arg(i), false);
    zip.WriteDirectory();
  }
  const QByteArray bytes = ReadWholeFile(zipPath);
  // The end record has 22 bytes when there is no archive comment and is the last thing in the
  // file. Its total entry count sits at offset 10.
  const qsizetype end = bytes.size() - 22;
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + end + 10), 0xFFFF);
  // The zip64 locator is 20 bytes long and has to stand directly before the end record, as that is
  // where a reader looks for it.
  EXPECT_EQ(bytes.mid(end - 20, 4), QByteArray("PK\x06\x07", 4)) << "zip64 locator before the end record";
  TZipRead reader(zipPath, {}, 0, 0);
  reader.ReadDirectory();
  EXPECT_EQ(reader.Count(), 65535);
  EXPECT_EQ(reader.Filename(65534), "e65534");
}

TEST(ZipArchive, DamagedArchivesRaiseZipErrorsThatSayWhatIsWrong)
{
  TTempDir tmp;
  const QByteArray good = FixtureBytes("foreign-comments.zip");
  // Each case is written to its own file. The constructor accepts all three, and it is
  // ReadDirectory that must find the fault.
  struct TCase {
    const char* What;
    QByteArray Bytes;
    int Number;
  } cases[] = {
      {"no end record", good.left(good.size() - 40), TCopyResult::IllegalZipSignature},
      {"empty file", QByteArray(), TCopyResult::IllegalZipSignature},
      {"directory offset wrong", [&] {
         QByteArray d = good;
         // Searched from the back, since the end record stands at the end of the file. Its field
         // at offset 16 holds the start of the directory; lowering it by 3 sends the reader to
         // bytes that don't begin with a directory signature.
         const qsizetype end = d.lastIndexOf(QByteArray("PK\x05\x06", 4));
         qToLittleEndian<quint32>(qFromLittleEndian<quint32>(d.constData() + end + 16) - 3, d.data() + end + 16);
         return d;
       }(), TCopyResult::InvalidZipFormat},
  };
  for (const TCase& c : cases) {
    const QString path = tmp.Write(QString("%1.zip").arg(c.What), c.Bytes);
    TZipRead reader(path, {}, 0, 0);
    try {
      reader.ReadDirectory();
      ADD_FAILURE() << c.What;
    } catch (const EZipError& e) {
      EXPECT_EQ(e.ErrorCode(), TCopyResult::OpZip | TCopyResult::ClassError | c.Number) << c.What;
      EXPECT_TRUE(e.Message().contains("Error reading from")) << e.Message().toStdString();
      EXPECT_FALSE(e.SysErrorMsg().isEmpty()) << c.What;
    }
  }
  // A file that doesn't exist is noticed earlier than damage, already in the constructor.
  EXPECT_THROW(TZipRead(tmp.File("missing.zip"), {}, 0, 0), EZipError);
  tmp.Write("a-file", "x");
  try {
    // "a-file" is an ordinary file and can't serve as a folder. The writer creates its output in
    // the constructor, so the error comes before anything is added.
    TZipWrite(tmp.File("a-file/below.zip"), tmp.Path(), {}, 0, 0);
    ADD_FAILURE() << "an archive below a file";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.ErrorCode(), TCopyResult::OpZip | TCopyResult::ClassError | TCopyResult::CreateFile);
    EXPECT_TRUE(e.Message().startsWith("Error creating")) << e.Message().toStdString();
  }
}

TEST(ZipArchive, AFailedAddLeavesTheArchiveAsItWasForTheNextOne)
{
  TTempDir tmp;
  tmp.Write("src/a.txt", "first\n");
  tmp.Write("src/b.txt", "second\n");
  const QString zipPath = tmp.File("keep.zip");
  {
    TZipWrite zip(zipPath, tmp.File("src"), {}, 0, 0);
    zip.AddFile(tmp.File("src/a.txt"), true);
    try {
      zip.AddFile(tmp.File("src/missing.txt"), true);
      FAIL() << "a missing source was added";
    } catch (const EZipError& e) {
      EXPECT_EQ(e.ErrorCode(), TCopyResult::OpZip | TCopyResult::ClassError | TCopyResult::FileNotFound);
      // A source that can't be found doesn't spoil the archive, so the flag stays down and adding
      // may go on. The full device further below raises it.
      EXPECT_FALSE(zip.ErrorFlag());
    }
    // A source that vanishes between its find data and its opening: its
    // header was written, and is cut off again.
    TFileData gone;
    // The find data of b.txt is passed along with the path of a file that was never there, which
    // gives the same situation as a file deleted between the two steps.
    ASSERT_TRUE(FindFileData(tmp.File("src/b.txt"), gone));
    int ratio = 0;
    const qint64 before = zip.FilePosition();
    // The archive grows under a hidden temporary name next to its final one, so the size on disk
    // has to be read from there.
    const QStringList work = QDir(tmp.Path()).entryList({".keep.zip.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(work.size(), 1);
    EXPECT_THROW(zip.AddFile(tmp.File("src/vanished.txt"), "vanished.txt", gone, ratio, true), EZipError);
    EXPECT_EQ(zip.FilePosition(), before);
    // The position alone could be reset in memory; the size shows that the header was removed from
    // the file as well.
    EXPECT_EQ(QFileInfo(tmp.File(work[0])).size(), before);
    zip.AddDir(tmp.File("src"));  // the base folder itself: nothing
    zip.AddDir(tmp.File("src/none"));  // missing: nothing
    zip.AddFile(tmp.File("src/b.txt"), true);
    // RemLastDir takes back the last entry only if it is a folder, and returns its name. Otherwise
    // it returns a null string and changes nothing.
    EXPECT_EQ(zip.RemLastDir(), QString()) << "the last entry is a file";
    QDir().mkpath(tmp.File("src/d"));
    zip.AddDir(tmp.File("src/d"));
    EXPECT_EQ(zip.RemLastDir(), "d");
    zip.WriteDirectory();
    zip.Verify();
  }
  TZipRead reader(zipPath, {}, 0, 0);
  reader.ReadDirectory();
  // Just a.txt and b.txt are left: the failed adds, the ignored folders and the removed "d" leave
  // no trace in the directory.
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Filename(1), "b.txt");
}

TEST(ZipArchive, AFullDeviceEndsTheAddWithLowDiskSpaceAndNoOldArchiveIsReplaced)
{
  TTempDir tmp;
  const QString mount = tmp.File("small");
  QDir().mkpath(mount);
  // 256k is 262144 bytes, less than half of the 600000 that are to be stored. The source lies
  // outside the mount, so only the archive runs out of room.
  TSmallTmpfs fs(mount, "256k");
  // Mounting needs rights that a normal user doesn't have, so the test is skipped and not failed.
  if (!fs.Ok())
    GTEST_SKIP() << "no small tmpfs here (needs root)";
  const QString old = tmp.Write("small/a.zip", "an older archive\n");
  tmp.Write("src/big.bin", Pattern(600000, 4));
  {
    TZipWrite zip(old, tmp.File("src"), {}, 0, 0);
    try {
      zip.AddFile(tmp.File("src/big.bin"), false);
      FAIL() << "the full device went unnoticed";
    } catch (const EZipError& e) {
      EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::LowDiskSpace) << e.SysErrorMsg().toStdString();
      // Unlike an absent source, a failed write makes the archive itself unusable, which is what
      // the flag records.
      EXPECT_TRUE(zip.ErrorFlag());
    }
  }
  // Read after the writer's scope has ended, so whatever its destructor does is included.
  EXPECT_EQ(ReadWholeFile(old), "an older archive\n");
  EXPECT_EQ(QDir(mount).entryList(QDir::Files), QStringList({"a.zip"})) << "no temporary file left";
}

TEST(ZipArchive, SplitArchivesAskBeforeASegmentOnAFullFolderAndDeleteAndRenameWhole)
{
  TTempDir tmp;
  tmp.Write("src/data.bin", Pattern(200000, 5));
  const QString zipPath = tmp.File("out/s.zip");
  QDir().mkpath(tmp.File("out"));
  {
    TZipWrite zip(zipPath, tmp.File("src"), 65536, {}, 0, 0);
    zip.AddFile(tmp.File("src/data.bin"), false);
    zip.WriteDirectory();
    // 200000 bytes fill three segments of 65536, or 196608 bytes. The remaining 3392 go with the
    // directory into the ".zip" file, which this count leaves out.
    EXPECT_EQ(zip.NumberOfSegments(), 3);
    // All parts have to move together, as a reader given t.zip looks for t.z01 to t.z03 beside it.
    zip.RenameZipFile(tmp.File("out/t.zip"));
  }
  EXPECT_EQ(QDir(tmp.File("out")).entryList(QDir::Files), QStringList({"t.z01", "t.z02", "t.z03", "t.zip"}));
  TZipRead renamed(tmp.File("out/t.zip"), {}, 0, 0);
  renamed.ReadDirectory();
  renamed.CompareToFile(0, tmp.File("src/data.bin"));
  {
    TZipWrite zip(tmp.File("out/u.zip"), tmp.File("src"), 65536, {}, 0, 0);
    // The folder has less room than a segment, and the user gives up.
    SetFolderProbeForTesting([](const QString&, qint64* freeBytes, qint64*) {
      *freeBytes = 1000;
      // 0 stands for a successful query, so the writer believes the 1000 free bytes, which are far
      // less than the 65536 of a segment.
      return 0;
    });
    // Returning true means giving up; the add then ends with LowDiskSpace.
    zip.SetOnFullDisk([] { return true; });
    try {
      zip.AddFile(tmp.File("src/data.bin"), false);
      FAIL() << "no segment was refused";
    } catch (const EZipError& e) {
      EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::LowDiskSpace);
      EXPECT_TRUE(zip.ErrorFlag());
    }
    // The probe isn't tied to the writer. It must be taken out again, or later tests in this
    // process would also see a full folder.
    SetFolderProbeForTesting({});
    zip.DeleteZipFile();
  }
  // The same list as before the second archive: DeleteZipFile removed every visible part of u.zip.
  EXPECT_EQ(QDir(tmp.File("out")).entryList(QDir::Files), QStringList({"t.z01", "t.z02", "t.z03", "t.zip"}));
}

TEST(ZipArchive, AddFilesTakesTheMasksFromTheLeftUpToTheFirstEmptyOne)
{
  TTempDir tmp;
  for (const char* name : {"a.txt", "b.txt", "c.log", "d.dat"})
    tmp.Write(QString("src/") + name, name);
  // A folder whose name fits "*.txt"; it must not be taken for a file or counted.
  QDir().mkpath(tmp.File("src/folder.txt"));
  TZipWrite zip(tmp.File("m.zip"), tmp.File("src"), {}, 0, 0);
  int count = 0;
  QStringList errors;
  // The masks are read from the left, and the empty one between the two semicolons ends the list.
  // c.log is thus not added although a later mask would fit it. "sub" is put in front of the
  // stored names.
  zip.AddFiles(tmp.File("src"), "*.txt;;*.log", "sub", count, &errors);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(errors.isEmpty());
  QStringList names;
  // The entries are read from the writer itself, so the directory needn't be written.
  for (int i = 0; i < zip.Count(); ++i)
    names << zip.Entry(i).Name;
  names.sort();
  EXPECT_EQ(names, QStringList({"sub/a.txt", "sub/b.txt"}));
}

TEST(ZipArchive, WithVerifyFirstOnlyAVerifiedArchiveReplacesAnOlderOne)
{
  TTempDir tmp;
  tmp.Write("src/a.txt", QByteArray("verified data\n").repeated(100));
  tmp.Write("src/big.bin", Pattern(150000, 6));
  const QString zipPath = tmp.Write("s.zip", "an older archive\n");
  // The damaged run has to come first. It must leave the old archive in place, which the second
  // run then expects to find before replacing it.
  for (const bool damage : {true, false}) {
    SCOPED_TRACE(damage);
    TZipWrite zip(zipPath, tmp.File("src"), {}, 0, 0);
    // Set before WriteDirectory, which would otherwise put the archive in its final place at once.
    zip.SetVerifyFirst(true);
    zip.AddFile(tmp.File("src/a.txt"), false);
    zip.WriteDirectory();
    EXPECT_EQ(ReadWholeFile(zipPath), "an older archive\n") << "not in place before Verify";
    const QStringList temps = QDir(tmp.Path()).entryList({".s.zip.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(temps.size(), 1);
    if (damage) {
      // A byte of the entry's data, behind the local header and its fields.
      const QByteArray head = ReadWholeFile(tmp.File(temps[0])).left(30);
      // The local header gives the length of the name at offset 26 and of the additional field at
      // 28. For "a.txt" without such a field, the data would start at 30 + 5 + 0 = 35.
      const int dataStart = 30 + qFromLittleEndian<quint16>(head.constData() + 26) +
                            qFromLittleEndian<quint16>(head.constData() + 28);
      FlipByteInFile(tmp.File(temps[0]), dataStart + 5, 0x01);
      EXPECT_THROW(zip.Verify(), EZipError);
    } else {
      zip.Verify();
    }
  }
  // Both writers are gone by now, and hidden files are listed too, so a temporary file of the
  // refused archive would be seen.
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"s.zip"}));
  {
    TZipRead reader(zipPath, {}, 0, 0);
    reader.ReadDirectory();
    reader.CompareToFile(0, tmp.File("src/a.txt"));
  }
  // Split: the segments are verified under their temporary names, then put in place.
  {
    TZipWrite zip(zipPath, tmp.File("src"), 65536, {}, 0, 0);
    zip.SetVerifyFirst(true);
    zip.AddFile(tmp.File("src/big.bin"), false);
    zip.WriteDirectory();
    // Only visible files are listed: the old archive stays alone in sight while the new segments
    // wait under hidden names.
    EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files), QStringList({"s.zip"}));
    zip.Verify();
  }
  // 150000 bytes fill two segments of 65536, and the last 18928 go into s.zip, which replaces the
  // older archive.
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"s.z01", "s.z02", "s.zip"}));
  TZipRead reader(zipPath, {}, 0, 0);
  reader.ReadDirectory();
  reader.CompareToFile(0, tmp.File("src/big.bin"));
}

TEST(ZipArchive, TheReaderRefusesASecondOperationFromAProgressHandler)
{
  TTempDir tmp;
  tmp.Write("src/big.bin", Pattern(600000, 7));
  const QString zipPath = tmp.File("r.zip");
  {
    TZipWrite zip(zipPath, tmp.File("src"), kPassword, 1, 0);
    zip.AddFile(tmp.File("src/big.bin"), true);
    zip.WriteDirectory();
  }
  TZipRead reader(zipPath, kPassword, 0, 65536);
  reader.ReadDirectory();
  QStringList refused;
  reader.SetOnProgress([&](TFileAction, qint64 count, bool) {
    // The four attempts are made once, at the first progress call that reports data. Later calls
    // find the list filled and return.
    if (count <= 0 || !refused.isEmpty())
      return;
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { reader.ExtractToFile(0, tmp.File("second"), false); }, [&] { reader.ReadDirectory(); },
             [&] { reader.ClearFileList(); }, [&] { reader.InitEncryption("other", 1); }}) {
      try {
        op();
        // An operation that gets through leaves "ran" in the list, so the comparison below shows
        // which one it was.
        refused << "ran";
      } catch (const EZipError& e) {
        refused << QString::number(TCopyResult::Number(e.ErrorCode()));
      }
    }
  });
  reader.ExtractToFile(0, tmp.File("first"), false);
  // All four attempts are refused with the same number.
  EXPECT_EQ(refused, QStringList({"18", "18", "18", "18"}));
  // The extraction under way must not suffer from the refused calls: its reading position, keys
  // and entry list are still in use.
  EXPECT_EQ(ReadFile(tmp.File("first")), Pattern(600000, 7));
  EXPECT_FALSE(QFile::exists(tmp.File("second")));
}

TEST(ZipArchive, ADamagedEncipheredNameOrLocalNameIsDamageNotAWrongPassword)
{
  TTempDir tmp;
  WriteSamples(tmp);
  const QString zipPath = tmp.File("names.zip");
  {
    TZipWrite zip(zipPath, tmp.File("src"), kPassword, 2, 0);
    zip.SetEncryptNames(true);
    zip.AddFile(tmp.File("src/twenty.txt"), true);
    zip.AddFile(tmp.File("src/sub/text.txt"), true);
    zip.WriteDirectory();
  }
  QByteArray bytes = ReadFile(zipPath);
  // The search starts one byte after the first directory signature and so finds the record of the
  // second entry, text.txt.
  const qsizetype second = bytes.indexOf("PK\x01\x02", bytes.indexOf("PK\x01\x02") + 1);
  const qsizetype field = bytes.indexOf("\x09\x99", second);
  ASSERT_GT(field, second);
  // Two bytes of id and two of length precede the content of the field, so this changes one bit at
  // offset 20 of the enciphered name's data.
  bytes[field + 4 + 20] = char(bytes[field + 4 + 20] ^ 0x08);
  const QString damaged = tmp.Write("damaged.zip", bytes);
  {
    TZipRead reader(damaged, kPassword, 0, 0);
    try {
      reader.ReadDirectory();
      FAIL() << "the damaged name went unnoticed";
    } catch (const EZipError& e) {
      // The first name deciphers, which proves the password right; the second can then only be
      // damaged.
      EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::CorruptFile) << e.SysErrorMsg().toStdString();
    }
    // The entries remain available after the exception. The sound one can still be restored, while
    // the other is refused because its real name isn't known.
    ASSERT_EQ(reader.Count(), 2);
    reader.ExtractToFile(0, tmp.File("first"), false);
    EXPECT_EQ(ReadFile(tmp.File("first")), QByteArray(20, 't'));
    try {
      reader.ExtractToFile(1, tmp.File("second"), false);
      FAIL() << "restored under its placeholder";
    } catch (const EZipError& e) {
      EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::CorruptFile);
    }
    EXPECT_FALSE(QFile::exists(tmp.File("second")));
  }
  // A wrong password deciphers no name at all.
  TZipRead wrong(damaged, "wrong password", 0, 0);
  try {
    // The same damaged archive, but now not even the intact name deciphers, so the password is
    // blamed and not the file.
    wrong.ReadDirectory();
    FAIL();
  } catch (const EZipError& e) {
    EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::DecryptionFailed);
  }

  // Without enciphered names, a local name that disagrees is damage (4).
  const QString plainNames = tmp.File("plain-names.zip");
  {
    TZipWrite zip(plainNames, tmp.File("src"), kPassword, 2, 0);
    zip.AddFile(tmp.File("src/twenty.txt"), true);
    zip.WriteDirectory();
  }
  // The offset skips the fixed part of the first local header and lands on the first letter of the
  // name: 0x74 ^ 0x20 is 0x54. The directory still says "twenty.txt", so the two disagree.
  FlipByteInFile(plainNames, TZipSize::LocalHeader, 0x20);  // "twenty" becomes "Twenty"
  TZipRead reader(plainNames, kPassword, 0, 0);
  reader.ReadDirectory();
  try {
    reader.ExtractToFile(0, tmp.File("twenty"), false);
    FAIL() << "a local header of another name was read";
  } catch (const EZipError& e) {
    EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::ReadFile);
    EXPECT_TRUE(e.SysErrorMsg().contains("Twenty.txt")) << e.SysErrorMsg().toStdString();
  }
}

TEST(ZipArchive, TheCrcOfAnAe1EntryIsCheckedBesideItsAuthenticationCode)
{
  TTempDir tmp;
  WriteSamples(tmp);
  const QString zipPath = tmp.File("ae1.zip");
  {
    TZipWrite zip(zipPath, tmp.File("src"), kPassword, 3, 0);
    // The text is well above 19 bytes, so it is stored as AE-1, the variant that keeps a CRC. AE-2
    // has none that could be checked.
    zip.AddFile(tmp.File("src/sub/text.txt"), true);
    zip.WriteDirectory();
  }
  // The code covers the enciphered data only, not the CRC in the headers.
  QByteArray bytes = ReadFile(zipPath);
  const qsizetype central = bytes.indexOf("PK\x01\x02");
  // The CRC stands at offset 14 of the local header and at 16 of the directory record. Both get
  // the same change, so the headers still agree with each other and only the data can contradict
  // them.
  bytes[14] = char(bytes[14] ^ 1);
  bytes[central + 16] = char(bytes[central + 16] ^ 1);
  const QString damaged = tmp.Write("damaged.zip", bytes);
  TZipRead reader(damaged, kPassword, 0, 0);
  reader.ReadDirectory();
  ASSERT_EQ(reader.Entry(0).Header->EncVers, 1);
  try {
    reader.ExtractToFile(0, tmp.File("text.txt"), false);
    FAIL() << "a wrong CRC went unnoticed";
  } catch (const EZipError& e) {
    // The authentication code is still right, so the number must not be DecryptionFailed.
    EXPECT_EQ(TCopyResult::Number(e.ErrorCode()), TCopyResult::ReadFile);
    EXPECT_TRUE(e.SysErrorMsg().contains("CRC")) << e.SysErrorMsg().toStdString();
  }
  EXPECT_FALSE(QFile::exists(tmp.File("text.txt")));
  // The untouched archive goes to the same destination as a counter-check, so the failure above is
  // due to the changed CRC alone.
  TZipRead sound(zipPath, kPassword, 0, 0);
  sound.ReadDirectory();
  sound.ExtractToFile(0, tmp.File("text.txt"), false);
  EXPECT_EQ(ReadFile(tmp.File("text.txt")), ReadFile(tmp.File("src/sub/text.txt")));
}
