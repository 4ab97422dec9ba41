// The archive base object: the entry record, enciphered names, the archive
// stream, segments, staging and the wait for a worker.

#include "foundation/PathUtils.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipBase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

namespace R = TCopyResult;

// Gives the entry a non-empty EBuffer and fixed version and time, so a test passes just the values
// it is about and can still see whether the name block survives an operation.
TPkHeader Entry(const QByteArray& name, quint16 attr, qint64 offset, qint64 cSize, qint64 uSize)
{
  return TPkHeader{.FName = name,
                   .EBuffer = "block",
                   .TimeStamp = 0x5A210000,
                   .PkVersion = 20,
                   .Attr = attr,
                   .Offset = offset,
                   .CSize = cSize,
                   .USize = uSize};
}

// Opens the protected parts the writer and reader use.
class TOpenZip : public TZip {
public:
  using TZip::TZip;
  using TZip::CancelWorker;
  using TZip::RunWorker;
  // Sets the index directly, so a test can present the opened file as a later segment without an
  // archive whose directory says so.
  void SetCurrentSegment(int index) { FCurSeg = index; }
  TZipStream& Stream() { return *FStream; }
};

// The plaintext inside an enciphered-name block.
QByteArray NamePlaintext(const QByteArray& block, const QByteArray& password)
{
  // The key mode must be the one the block was made with, since the salt length depends on it; a
  // different mode would take the salt, verifier and data from the wrong places.
  TEncryption cipher(password, 3, 4096);
  TMemoryStream in(block), out;
  EXPECT_TRUE(cipher.DecryptStream(in, &out, block.size(), false));
  return out.Data();
}

}  // namespace

TEST(PkHeader, FolderOnlyByTrailingSlashOrAttributeNotByEmptySizes)
{
  // Both sizes are zero here and the attribute is 0x20, so a rule that took empty entries for
  // folders would fail on this line.
  EXPECT_FALSE(Entry("empty.txt", 0x20, 0, 0, 0).IsDir());
  EXPECT_TRUE(Entry("docs/", 0x00, 0, 0, 0).IsDir());
  // No slash here: bit 0x10 of the attribute, the MS-DOS directory bit, is enough by itself.
  EXPECT_TRUE(Entry("docs", 0x10, 0, 0, 0).IsDir());
  EXPECT_TRUE(Entry("docs\\", 0x00, 0, 0, 0).IsDir());
}

TEST(PkHeader, CentralEntryAndReaderAgreeOnZip64BeyondThirtyTwoBits)
{
  // offset, compressed, uncompressed: a zip64 field comes with a value
  // beyond 32 bits; it then holds every value whose field reads all ones,
  // an exact 0xFFFFFFFF too, and everything reads back as written.
  struct TCase {
    qint64 Offset, CSize, USize;
    // Number of 8-byte values expected in the zip64 field; 0 stands for no field at all.
    int Zip64Values;
  };
  // In {4294967296, 0xFFFFFFFF, 7, 2} the offset needs 33 bits, so the field is written; the
  // compressed size reads all ones and has to go in with it, while 7 stays in its own place: two
  // values, 16 bytes. In the last case the uncompressed size alone is too large, yet it takes the
  // other two along, which makes 24 bytes.
  for (const TCase& c : {TCase{0, 10, 20, 0}, TCase{0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 0},
                         TCase{0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, TCase{0xFFFFFFFF, 5, 6, 0},
                         TCase{4294967296, 0xFFFFFFFF, 7, 2}, TCase{1, 2, 0x1FFFFFFFF, 1},
                         TCase{0xFFFFFFFF, 0xFFFFFFFF, 0x100000000, 3}}) {
    SCOPED_TRACE(c.Offset);
    const TPkHeader h = Entry("a", 0, c.Offset, c.CSize, c.USize);
    const TZipCentralHeader central = ZipCentralEntry(h, TPKExtraEncField());
    // Without a zip64 field the search gives an empty array, so the size check below covers the
    // cases with 0 values as well.
    const QByteArray z64 = FindZipExtraField(central.Extra, TZipTag::Zip64);
    EXPECT_EQ(z64.size(), 8 * c.Zip64Values);
    EXPECT_EQ(central.VersionNeeded, c.Zip64Values ? TZipVersion::Zip64 : TZipVersion::Default);
    const QByteArray bytes = central.Bytes();
    TByteReader r(bytes, "central");
    quint64 u = 0, cs = 0, off = 0;
    // Reads back through the parser, so writer and reader have to agree on which values moved to
    // the zip64 field and in what order they stand there.
    TZipCentralHeader::Parse(r).FullValues(u, cs, off);
    EXPECT_EQ(qint64(u), c.USize);
    EXPECT_EQ(qint64(cs), c.CSize);
    EXPECT_EQ(qint64(off), c.Offset);
    // The header's own answer must match what the central entry did, or callers that ask it
    // beforehand would expect another layout.
    EXPECT_EQ(h.Zip64(), c.Zip64Values > 0);
  }
}

TEST(PkHeader, Zip64BeyondThirtyTwoBits)
{
  // One below the marker value: the largest offset that cannot be mistaken for a reference to the
  // zip64 field.
  EXPECT_FALSE(Entry("a", 0, 0xFFFFFFFE, 0, 0).Zip64());
  // 0xFFFFFFFF itself fits its field: Info-ZIP's unzip reads it there.
  EXPECT_FALSE(Entry("a", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF).Zip64());
  EXPECT_TRUE(Entry("a", 0, 4294967296, 0, 0).Zip64());
  EXPECT_TRUE(Entry("a", 0, 0, 0, 4294967296).Zip64());
  EXPECT_TRUE(Entry("a", 0, 0, 4294967296, 0).Zip64());
}

TEST(PkHeader, CopyAtAnotherOffsetDropsTheNameBlock)
{
  const TPkHeader h = Entry("a.txt", 0x21, 100, 5, 7);
  // AtOffset returns a changed copy: the new offset is set and EBuffer emptied, while name,
  // attribute and sizes carry over.
  const TPkHeader moved = h.AtOffset(4000);
  EXPECT_EQ(moved.Offset, 4000);
  EXPECT_TRUE(moved.EBuffer.isEmpty());
  EXPECT_EQ(moved.FName, "a.txt");
  EXPECT_EQ(moved.Attr, 0x21);
  EXPECT_EQ(moved.USize, 7);
}

TEST(PkHeader, NamesThatLeaveTheDestinationAreRefused)
{
  // Backslashes come out as slashes and count as separators in the check too, which is why "..\\x"
  // is refused below. "a/../../b" goes down one level and up two, so it ends above the destination
  // although it starts inside.
  EXPECT_EQ(Entry("dir\\sub/a.txt", 0, 0, 1, 1).SafeName(), "dir/sub/a.txt");
  for (const char* name : {"../x", "/etc/passwd", "a/../../b", "..\\x"})
    EXPECT_THROW(Entry(name, 0, 0, 1, 1).SafeName(), EUnsafeNameError) << name;
}

TEST(ZipError, CarriesTheZipOperationAndTheSystemText)
{
  const EZipError e("Error reading from \"a.zip\"", R::ClassError | R::IllegalZipSignature, "detail");
  // The operation bits are not passed in above; the exception adds OpZip to the code itself.
  EXPECT_EQ(e.ErrorCode(), R::OpZip | R::ClassError | R::IllegalZipSignature);
  EXPECT_EQ(e.Message(), "Error reading from \"a.zip\"");
  EXPECT_EQ(e.SysErrorMsg(), "detail");
}

TEST(Zip, BufferSizeDefaultsAndTheCipherFollowsThePassword)
{
  TTempDir tmp;
  // A buffer size of 0 asks for the default, 524288 bytes. The empty password leaves the archive
  // without a cipher object, so callers have to expect a null pointer from Encryption().
  TOpenZip plain(tmp.File("a.zip"), {}, 0, 0, TZipOpenMode::zmCreate);
  EXPECT_EQ(plain.BufferSize(), 524288);
  EXPECT_FALSE(plain.Encrypted());
  EXPECT_EQ(plain.Encryption(), nullptr);
  // A size other than 0 is taken as given, 1000 here, without rounding up to a block or page size.
  TOpenZip secret(tmp.File("b.zip"), "pw", 2, 1000, TZipOpenMode::zmCreate);
  EXPECT_EQ(secret.BufferSize(), 1000);
  ASSERT_NE(secret.Encryption(), nullptr);
  EXPECT_EQ(secret.Encryption()->KeyMode(), 2);
  // An empty password removes the cipher again, so the same object can go from encrypted to plain.
  secret.InitEncryption({}, 0);
  EXPECT_FALSE(secret.Encrypted());
}

TEST(Zip, EnciphersNamesWithFillerBelow32BytesAndDeciphersThem)
{
  TTempDir tmp;
  TOpenZip zip(tmp.File("n.zip"), "pw", 3, 0, TZipOpenMode::zmCreate);
  // What encryption adds around the plaintext: salt, password verifier and trailer. The salt
  // length depends on the key mode, so this sum holds for mode 3.
  const int overhead = TCrypt::SaltLength(3) + TCrypt::VerifierSize + TCrypt::TrailerSize;
  // The plaintext is two length bytes and the name, filled up to at least 31 bytes. A name of 1
  // byte gives 2 + 31 = 33, one of 31 also gives 33, and one of 40 needs no filler and gives 42.
  // Short names therefore cannot be told apart by the size of their block.
  for (const auto& [length, plainLength] : {std::pair{1, 33}, std::pair{31, 33}, std::pair{40, 42}}) {
    const QByteArray name(length, 'n');
    QByteArray block;
    ASSERT_TRUE(zip.EncryptName(name, block));
    EXPECT_EQ(block.size(), overhead + plainLength) << length;
    const QByteArray plain = NamePlaintext(block, "pw");
    // The length stands in front with its low byte first, so 40 is stored as the bytes 40 and 0.
    // The reader needs it to tell the name from the filler that follows.
    EXPECT_EQ(plain.left(2), QByteArray(1, char(length)) + '\0');
    EXPECT_EQ(plain.mid(2, length), name);
    for (char c : plain.mid(2 + length))
      EXPECT_TRUE(c >= 33 && c <= 96) << int(c);
    // Holds a placeholder beforehand: DecryptName replaces it on success and must leave it alone
    // on failure, as the second half of the test checks.
    QByteArray stored = "00000001";
    ASSERT_TRUE(zip.DecryptName(block, stored));
    EXPECT_EQ(stored, name);
  }
  QByteArray block;
  ASSERT_TRUE(zip.EncryptName("secret/name.txt", block));
  QByteArray stored = "00000002";
  // The block was made under "pw". With another password the call returns false and the caller
  // keeps the name it already had.
  zip.InitEncryption("another", 3);
  EXPECT_FALSE(zip.DecryptName(block, stored));
  EXPECT_EQ(stored, "00000002");
  EXPECT_FALSE(zip.EncryptName({}, block));
}

TEST(Zip, CreatedArchiveTakesItsNameOnlyWhenCommitted)
{
  TTempDir tmp;
  const QString path = tmp.Write("a.zip", "the older archive");
  {
    TOpenZip zip(path, {}, 0, 0, TZipOpenMode::zmCreate);
    // Written but not committed: when the archive object goes at the end of this block, its data
    // has to go with it.
    zip.Stream().Write(QByteArray("partial"));
    EXPECT_EQ(tmp.Read("a.zip"), "the older archive");
  }
  EXPECT_EQ(tmp.Read("a.zip"), "the older archive");
  // Hidden files are listed too, so a leftover temporary file with a leading dot would show up
  // here.
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.zip"});
  {
    TOpenZip zip(path, {}, 0, 0, TZipOpenMode::zmCreate);
    zip.Stream().Write(QByteArray("new archive"));
    // Cuts the 11 bytes of "new archive" to "new" before the commit, which shows that the
    // committed file has the final size and not the largest one reached.
    zip.Stream().SetSize(3);
    zip.Stream().Commit();
  }
  EXPECT_EQ(tmp.Read("a.zip"), "new");
  EXPECT_EQ(QDir(tmp.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.zip"});
  // The two modes fail with different types: reading a file that is not there is an open error,
  // creating one in a folder that is not there is a create error.
  EXPECT_THROW(TOpenZip(tmp.File("none.zip"), {}, 0, 0, TZipOpenMode::zmRead), EFOpenError);
  EXPECT_THROW(TOpenZip(tmp.File("no/such/dir.zip"), {}, 0, 0, TZipOpenMode::zmCreate), EFCreateError);
}

TEST(Zip, LargeStagingGoesToAFileWithoutANameInThePrivateFolder)
{
  TTempDir tmp;
  TOpenZip zip(tmp.File("s.zip"), {}, 0, 0, TZipOpenMode::zmCreate);
  EXPECT_TRUE(QFileInfo(zip.TempDir()).isDir());
  EXPECT_EQ(QFileInfo(zip.TempDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // The limit itself still counts as memory; the request below for one byte more is the first that
  // goes to a file.
  EXPECT_NE(dynamic_cast<TMemoryStream*>(zip.CreateStagingStream(TZip::MemoryStagingLimit).get()), nullptr);
  QDir().mkpath(tmp.File("staging"));
  zip.SetTempDir(tmp.File("staging"));
  EXPECT_EQ(zip.TempDir(), tmp.File("staging") + "/");
  auto staged = zip.CreateStagingStream(TZip::MemoryStagingLimit + 1);
  ASSERT_EQ(dynamic_cast<TMemoryStream*>(staged.get()), nullptr);
  const QByteArray data = SampleData(100000);
  staged->Write(data);
  // Writing leaves the position at the end, so without this step the read would return nothing.
  staged->SetPosition(0);
  EXPECT_EQ(ReadAll(*staged), data);
  // The stream is still open and holds 100000 bytes, yet the folder lists nothing, so no other
  // program can open the data by name and none is left after a crash.
  EXPECT_TRUE(QDir(tmp.File("staging")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // A folder that does not exist is not taken over, so staging never depends on a path that cannot
  // hold a file.
  zip.SetTempDir(tmp.File("missing"));
  EXPECT_NE(zip.TempDir(), tmp.File("missing") + "/");
}

TEST(Zip, SegmentsOpenByIndexAndTheCurrentOneIsTheArchivesOwnStream)
{
  TTempDir tmp;
  const QString path = tmp.Write("Docs.zip", "last");
  tmp.Write("Docs.z01", "first");
  tmp.Write("Docs.z02", "second");
  TOpenZip zip(path, {}, 0, 0, TZipOpenMode::zmRead);
  // Index 0 is Docs.z01, index 1 is Docs.z02, and the last segment, Docs.zip, is index 2. Marking
  // 2 as current makes the archive's open stream stand for that segment.
  zip.SetCurrentSegment(2);
  TZipSegment seg;
  ASSERT_EQ(zip.OpenSegment(0, seg), 0);
  EXPECT_EQ(ReadAll(*seg.Stream), "first");
  ASSERT_EQ(zip.OpenNextSegment(seg), 0);
  EXPECT_EQ(ReadAll(*seg.Stream), "second");
  ASSERT_EQ(zip.OpenNextSegment(seg), 0);
  // For the current segment no second stream is opened: Stream points to the archive's own and
  // Owned stays empty, so dropping the segment does not close the archive.
  EXPECT_EQ(seg.Stream, &zip.Stream());
  EXPECT_EQ(seg.Owned, nullptr);
  EXPECT_EQ(ReadAll(*seg.Stream), "last");
  // By now the segment holds the archive's stream and no longer Docs.z02, so the file can be
  // removed. Stepping on from index 0 then reports the missing file by a code instead of an
  // exception.
  QFile::remove(tmp.File("Docs.z02"));
  ASSERT_EQ(zip.OpenSegment(0, seg), 0);
  EXPECT_EQ(zip.OpenNextSegment(seg), R::ReadNextSegment);
}

TEST(Zip, CopiesAStretchBetweenArchivesThroughTheStreamCopyWorker)
{
  TTempDir tmp;
  const QByteArray data = SampleData(300000);
  // The small buffer forces many rounds, and the length is no multiple of it: 48 rounds of 4096
  // make 196608 bytes and leave 3392 for a last, partial one.
  TOpenZip from(tmp.Write("from.zip", data), {}, 0, 4096, TZipOpenMode::zmRead);
  TOpenZip to(tmp.File("to.zip"), {}, 0, 0, TZipOpenMode::zmCreate);
  qint64 progress = 0;
  // Keeps the latest count alone, so the check below shows that the count is a running total and
  // ends at the full length.
  from.SetOnProgress([&](TFileAction, qint64 count, bool) { progress = count; });
  // The copy starts at the current file position, so it has to be set first.
  from.SetFilePosition(1000);
  EXPECT_EQ(from.CopyToZip(to, 200000), 0);
  EXPECT_EQ(progress, 200000);
  to.Stream().Commit();
  EXPECT_EQ(tmp.Read("to.zip"), data.mid(1000, 200000));
  // Leaves 1000 of the 5000 bytes asked for. The short source is an error with a message, not a
  // shorter copy reported as success.
  from.SetFilePosition(299000);
  TMemoryStream rest;
  QString message;
  EXPECT_EQ(from.CopyStreamPart(from.Stream(), rest, 5000, false, message), R::ReadFile);
  EXPECT_FALSE(message.isEmpty());
}
