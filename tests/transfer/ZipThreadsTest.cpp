// The zip workers driven through the archive base object as the archive
// writer and reader drive them (tests/support/ZipDriver.h): add, verify,
// extract and compare, plain and AES-encrypted, with wrong passwords,
// damage, time-outs and the edge cases of the workers themselves.

#include "platform/SysErrors.h"
#include "tests/support/FileDamage.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "tests/support/ZipDriver.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

namespace R = TCopyResult;
// The bits that the workers add to a reason when an operation fails; a code without them would not
// match the checks below.
constexpr int kZipError = R::OpZip | R::ClassError;

// An empty password means an archive without encryption, whose key mode is then not used. Name
// becomes part of the test's name, so it has to consist of letters, digits or underscores.
struct TArchiveCase {
  const char* Name;
  const char* Password;
  int KeyMode;
};

// GoogleTest finds this by the type's namespace and prints the case by its name instead of as raw
// bytes.
void PrintTo(const TArchiveCase& c, std::ostream* os)
{
  *os << c.Name;
}

// Compress asks for packing, and FromStream hands the data over as a stream instead of as a file.
struct TItem {
  QString Name;
  QByteArray Data;
  bool Compress;
  bool FromStream;
};

// The order matters: the tests below use items[3] as text/big.txt. The sizes 19 and 20 lie on the
// two sides of the limit at which the encrypted form changes, and the random data stands for
// content not worth packing.
QVector<TItem> Items()
{
  return {
      {"empty.txt", {}, true, false},
      {"tiny.txt", SampleData(19), true, false},     // AE-2 when encrypted
      {"twenty.txt", SampleData(20), true, false},  // AE-1
      {"text/big.txt", SampleData(300000), true, false},
      {"stored.bin", RandomData(100000), false, false},
      {QString::fromUtf8("caf\u00e9/\u65e5\u672c.log"), SampleData(5000), true, true},
  };
}

// Writes the items (sources below src/) into path; the writer stays open.
std::unique_ptr<TTestZipWriter> WriteArchive(const TTempDir& tmp, const QString& path, const TArchiveCase& c)
{
  auto zip = std::make_unique<TTestZipWriter>(path, c.Password, c.KeyMode);
  for (const TItem& item : Items()) {
    // Written for stream items as well, because the comparison tests read the sources from src/
    // later.
    const QString src = tmp.Write("src/" + item.Name, item.Data);
    const int code = item.FromStream ? zip->AddStream(std::make_unique<TMemoryStream>(item.Data), item.Name, item.Compress)
                                     : zip->AddFile(src, item.Name, item.Compress);
    EXPECT_EQ(code, 0) << item.Name.toStdString();
  }
  // Completes the archive under its own name. The writer is returned open so that a test can still
  // verify through it; a test that reads or damages the file resets it first.
  zip->Finish();
  return zip;
}

// Lists one level, with hidden files and with folders marked by a slash, so that a leftover
// temporary file or folder changes the result.
QStringList FilesBelow(const QString& dir)
{
  QStringList out;
  for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot))
    out << (fi.isDir() ? fi.fileName() + "/" : fi.fileName());
  return out;
}

class ZipArchives : public ::testing::TestWithParam<TArchiveCase> {};

}  // namespace

TEST_P(ZipArchives, EntriesAddedByTheWorkersVerifyExtractAndCompare)
{
  const TArchiveCase& c = GetParam();
  TTempDir tmp;
  const QString path = tmp.File("a.zip");
  auto writer = WriteArchive(tmp, path, c);
  for (int i = 0; i < writer->Count(); ++i)
    EXPECT_EQ(writer->Verify(i), 0) << writer->Entry(i).Name.toStdString();
  // Closes the writer before a reader opens the same path.
  writer.reset();

  TTestZipReader reader(path, c.Password);
  const QVector<TItem> items = Items();
  ASSERT_EQ(reader.Count(), items.size());
  QDir().mkpath(tmp.File("out"));
  for (const TItem& item : items) {
    const int i = reader.IndexOf(item.Name);
    ASSERT_GE(i, 0) << item.Name.toStdString();
    EXPECT_FALSE(reader.Entry(i).Header->IsDir()) << item.Name.toStdString();
    // EncMeth is the method inside the AES data, so plain entries give Stored here even when they
    // are packed. An empty file has nothing to deflate and stays stored although packing was asked
    // for.
    EXPECT_EQ(reader.Entry(i).Header->EncMeth,
              *c.Password && item.Compress && !item.Data.isEmpty() ? TZipMethod::Deflated : TZipMethod::Stored);
    // The destination exists already and is read-only, so the extraction has to replace the file
    // rather than write into it.
    const QString dest = tmp.Write("out/" + QString::number(i), "an older file");
    QFile::setPermissions(dest, QFile::ReadOwner);
    EXPECT_EQ(reader.ExtractToFile(i, dest), 0) << item.Name.toStdString();
    EXPECT_EQ(ReadWholeFile(dest), item.Data) << item.Name.toStdString();
    EXPECT_EQ(reader.CompareToFile(i, tmp.File("src/" + item.Name)), 0) << item.Name.toStdString();
    if (!*c.Password) {
      TMemoryStream mem;
      EXPECT_EQ(reader.ExtractToStream(i, mem), 0);
      EXPECT_EQ(mem.Data(), item.Data);
    }
  }
  // One file for each item: a temporary file that outlived its extraction would raise the count.
  EXPECT_EQ(FilesBelow(tmp.File("out")).size(), items.size()) << "no temporary file is left";

  const int big = reader.IndexOf("text/big.txt");
  QByteArray changed = items[3].Data;
  // Changes one byte far inside the data and keeps the length, so just the content can tell the
  // two apart. The file of 1000 bytes below fails by its length instead.
  changed[123456] = 'Z';
  EXPECT_EQ(reader.CompareToFile(big, tmp.Write("changed.txt", changed)), kZipError | R::DifferentContent);
  EXPECT_EQ(reader.CompareToFile(big, tmp.Write("short.txt", changed.left(1000))), kZipError | R::SizeMismatch);
  EXPECT_EQ(reader.CompareToFile(big, tmp.File("missing.txt")), kZipError | R::FileNotFound);
}

TEST_P(ZipArchives, DamagedEntryFailsItsCheckAndItsExtractionKeepsTheOlderFile)
{
  const TArchiveCase& c = GetParam();
  TTempDir tmp;
  const QString path = tmp.File("a.zip");
  WriteArchive(tmp, path, c).reset();
  qint64 offset = 0;
  {
    TTestZipReader reader(path, c.Password);
    const TPkHeader& h = *reader.Entry(reader.IndexOf("text/big.txt")).Header;
    // The fixed 30 bytes of the local header, the name, half the data and 40 bytes more. Extra
    // fields are not counted; starting from the middle keeps the position inside the data whether
    // there are any or not.
    offset = h.Offset + 30 + h.FName.size() + h.CSize / 2 + 40;
  }
  FlipByteInFile(path, offset, 0x40);
  TTestZipReader reader(path, c.Password);
  const int i = reader.IndexOf("text/big.txt");
  const QString dest = tmp.Write("out/big.txt", "the older file");
  const int code = reader.ExtractToFile(i, dest);
  // The same damage is found by different checks. Encrypted data fails its authentication, so the
  // code is the one a wrong password gives; plain data fails when it is unpacked or its checksum
  // is compared.
  if (*c.Password) {
    EXPECT_EQ(code, kZipError | R::DecryptionFailed);
    EXPECT_EQ(reader.CompareToFile(i, tmp.File("src/text/big.txt")), kZipError | R::DecryptionFailed);
  } else {
    EXPECT_EQ(code, kZipError | R::ReadFile);
    EXPECT_EQ(reader.CompareToFile(i, tmp.File("src/text/big.txt")), kZipError | R::ReadFile);
  }
  // Extraction must not touch the destination before the data has passed its checks, so the older
  // file is whole and no partial one stands beside it.
  EXPECT_EQ(ReadWholeFile(dest), "the older file");
  EXPECT_EQ(FilesBelow(tmp.File("out")), QStringList{"big.txt"});
}

// The last argument makes the case's name the suffix of the test's name, in place of a number.
INSTANTIATE_TEST_SUITE_P(Archives, ZipArchives,
                         ::testing::Values(TArchiveCase{"plain", "", 0}, TArchiveCase{"aes128", "pw", 1},
                                           TArchiveCase{"aes256", "correct horse", 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ZipThreads, WrongPasswordLeavesAnExistingFileUnchangedAndReportsDecryptionFailed)
{
  TTempDir tmp;
  const QString path = tmp.File("a.zip");
  WriteArchive(tmp, path, {"aes", "right", 2}).reset();
  TTestZipReader reader(path, "wrong");
  const QString dest = tmp.Write("out/big.txt", "keep me");
  const int i = reader.IndexOf("text/big.txt");
  EXPECT_EQ(reader.ExtractToFile(i, dest), kZipError | R::DecryptionFailed);
  EXPECT_EQ(ReadWholeFile(dest), "keep me");
  EXPECT_EQ(reader.CompareToFile(i, tmp.File("src/text/big.txt")), kZipError | R::DecryptionFailed);
  // Opening and listing work without a password; the failure comes at extraction, with the same
  // code as for a wrong one. The index stays valid because it is the same archive.
  TTestZipReader noPassword(path);
  EXPECT_EQ(noPassword.ExtractToFile(i, dest), kZipError | R::DecryptionFailed);
  EXPECT_EQ(ReadWholeFile(dest), "keep me");
  EXPECT_EQ(FilesBelow(tmp.File("out")), QStringList{"big.txt"});
}

TEST(ZipThreads, TimedOutWorkerIsStoppedBeforeTheArchiveGoesOn)
{
  TTempDir tmp;
  const QString big = tmp.Write("big.bin", SampleData(2000000));
  const QString small = tmp.Write("small.txt", "small");
  // With 16384 bytes a round, the 2000000 bytes take over 120 rounds, so the first progress call
  // comes long before the worker could finish.
  TTestZipWriter zip(tmp.File("t.zip"), "pw", 1, 16384);
  // Links the two callbacks: the first progress with data pauses the worker and sets this, and
  // from then on the time-out callback answers yes.
  bool paused = false;
  zip.SetOnProgress([&](TFileAction, qint64 count, bool) {
    // A worker that hangs: it waits at its gate until the time-out.
    if (count > 0 && !paused) {
      paused = true;
      zip.SetWorkerPaused(true);
    }
  });
  zip.SetOnTimeout([&] { return paused; });
  EXPECT_EQ(zip.AddFile(big, "big.bin", true), R::OpZip | R::ClassError | R::Timeout);
  // The flag is still set, so a time-out callback left in place would also stop the next entry.
  zip.SetOnTimeout({});
  zip.SetOnProgress({});
  // The worker has ended: the archive was cut back and takes the next entry.
  EXPECT_EQ(zip.AddFile(small, "small.txt", true), 0);
  zip.Finish();
  // Entry 0 is small.txt: the entry that timed out was never listed, and its bytes were cut off,
  // so the offsets of what follows are right.
  EXPECT_EQ(zip.Verify(0), 0);
  TTestZipReader reader(tmp.File("t.zip"), "pw");
  ASSERT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader.ExtractToFile(0, tmp.File("small.out")), 0);
  EXPECT_EQ(tmp.Read("small.out"), "small");
}

TEST(ZipThreads, CancelledAddLeavesTheArchiveAsBefore)
{
  TTempDir tmp;
  const QString big = tmp.Write("big.bin", SampleData(1000000));
  TTestZipWriter zip(tmp.File("c.zip"), {}, 0, 16384);
  ASSERT_EQ(zip.AddFile(tmp.Write("a.txt", "first"), "a.txt", true), 0);
  // The end of the first entry, the position to which a cancelled add must return.
  const qint64 end = zip.FilePosition();
  zip.SetOnProgress([&](TFileAction, qint64 count, bool) {
    if (count > 0)
      zip.CancelWorker();
  });
  // Cancelling carries the operation but not ClassError, unlike the failures above, so a caller
  // can tell the user's choice from an error.
  EXPECT_EQ(zip.AddFile(big, "big.bin", true), R::OpZip | R::Cancelled);
  EXPECT_EQ(zip.FilePosition(), end);
  EXPECT_EQ(zip.Count(), 1);
}

namespace {

// Tells when it is freed.
class TWatchedStream : public TMemoryStream {
public:
  // Keeps a reference to the flag, so the flag must be declared before the stream and outlive it.
  TWatchedStream(const QByteArray& data, bool& freed) : TMemoryStream(data), FFreed(freed) {}
  ~TWatchedStream() override { FFreed = true; }

private:
  bool& FFreed;
};

// An archive stream on a device that takes 100 bytes.
class TFullArchive : public TStream {
public:
  // Refuses a write as a whole when it would pass 100 bytes and leaves the position alone: after
  // 60 bytes, a write of 50 raises and the position stays 60.
  qint64 Write(const void*, qint64 count) override
  {
    if (FPos + count > 100)
      throw EWriteFileStreamError(SysErr::DiskFull);
    FPos += count;
    return count;
  }
  using TStream::Write;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override
  {
    // Answers the query for the current position, an offset of 0 from here; other moves go to the
    // base class.
    return offset == 0 && origin == TSeekOrigin::soCurrent ? FPos : TStream::Seek(offset, origin);
  }

private:
  qint64 FPos = 0;
};

}  // namespace

TEST(ZipWriteThread, StreamHandedToTheWorkerIsFreedAlsoWhenPackingFailsOrNeverStarts)
{
  bool freed = false;
  TFullArchive full;
  {
    // Random data cannot be deflated to under 100 bytes, so the disk is sure to be full before
    // packing ends.
    TZipWriteThread w(std::make_unique<TWatchedStream>(RandomData(50000), freed), nullptr, &full, true, false, 4096);
    w.Start();
    EXPECT_EQ(w.WaitForResult(), R::OpZip | R::ClassError | R::LowDiskSpace);
    // Checked while the worker object still exists: the stream goes when the run ends, even a
    // failed one, and not with the worker's destructor.
    EXPECT_TRUE(freed);
  }
  // This worker is never started, so here the destructor has to free the stream.
  freed = false;
  { TZipWriteThread w(std::make_unique<TWatchedStream>("x", freed), nullptr, &full, true, false, 4096); }
  EXPECT_TRUE(freed);
}

TEST(ZipWriteThread, WithoutArchiveStreamOnlyTheCrcAndSizeAreTaken)
{
  TTempDir tmp;
  const QByteArray data = SampleData(70000);
  // The second null is the archive stream. The worker then reads the file just to count and check
  // it, and with no packing both totals equal the file's size.
  TZipWriteThread w(tmp.Write("f.bin", data), nullptr, nullptr, false, false, 4096);
  w.Start();
  EXPECT_EQ(w.WaitForResult(), 0);
  EXPECT_EQ(w.Crc(), Crc32Of(data));
  EXPECT_EQ(w.UncompressedTotal(), data.size());
  EXPECT_EQ(w.CompressedTotal(), data.size());
  // The typed empty pointer selects the constructor for streams. Building the worker succeeds, and
  // the missing source is reported as the result of the run.
  TZipWriteThread none(std::unique_ptr<TStream>(), nullptr, nullptr, false, false, 4096);
  none.Start();
  EXPECT_EQ(none.WaitForResult(), R::OpZip | R::ClassError | R::UndefinedStream);
}

TEST(ZipReadThread, StoredEntryGivesItsSizeAndOneWhoseSizesDisagreeIsDamaged)
{
  // Copied by its uncompressed size, the first would read into what
  // follows the entry (the next header and data); the second past its end.
  const QByteArray data = SampleData(1000);
  struct TCase {
    qint64 CSize, USize;
    int Result;
  };
  for (const TCase& c : {TCase{10, 10, 0}, TCase{1000, 10, 0x4104}, TCase{10, 1000, 0x4104}}) {
    SCOPED_TRACE(c.CSize);
    TMemoryStream archive(data), dest;
    TZipFileInfo info;
    info.Method = TZipMethod::Stored;
    info.CSize = c.CSize;
    info.USize = c.USize;
    // The checksum fits the first USize bytes, so just the disagreement of the two sizes can make
    // the last two cases fail.
    info.Crc = Crc32Of(data.left(c.USize));
    TZipReadThread w(archive, dest, nullptr, info, false, 4096);
    w.Start();
    EXPECT_EQ(w.WaitForResult(), c.Result) << w.SysErrorMsg().toStdString();
    // On failure nothing has been written, so the sizes must be compared before the copy begins
    // and not after it.
    EXPECT_EQ(dest.Data(), c.Result ? QByteArray() : data.left(10));
  }
}

TEST(ZipReadThread, MethodsOtherThanStoredAndDeflateAreUnsupportedAlsoInsideAes)
{
  TEncryption cipher("pw", 1, 4096);
  // Genuine AES data under the right password, so the password check passes and the unsupported
  // method is what remains to fail.
  TMemoryStream plain(QByteArray("some data")), aes;
  ASSERT_TRUE(cipher.EncryptStream(plain, aes, false));
  struct TCase {
    // In turn: an unknown method without encryption, an unknown method inside AES, and an
    // encrypted entry whose outer method is not AES.
    quint16 Flag, Method, EncMeth;
  } cases[] = {{0, 12, 0}, {TZipFlag::Encrypted, TZipMethod::Aes, 14}, {TZipFlag::Encrypted, TZipMethod::Deflated, 0}};
  for (const TCase& c : cases) {
    TMemoryStream archive(aes.Data()), dest;
    TZipFileInfo info;
    info.Flag = c.Flag;
    info.Method = c.Method;
    info.EncMeth = c.EncMeth;
    info.KeyMode = 1;
    info.CSize = aes.Size();
    info.USize = 9;
    TZipReadThread w(archive, dest, &cipher, info, false, 4096);
    w.Start();
    EXPECT_EQ(w.WaitForResult(), kZipError | R::UnsupportedFormat) << c.Method << " " << c.EncMeth;
  }
}

TEST(ZipCompareThread, OtherLengthIsReportedBeforeAnyDataIsRead)
{
  TTempDir tmp;
  TMemoryStream archive(SampleData(100));
  TZipFileInfo info;
  info.Method = TZipMethod::Stored;
  info.CSize = info.USize = 100;
  // Counts progress calls that report data; it is read after WaitForResult, when the worker has
  // ended.
  int reads = 0;
  // The reference file is one byte shorter than the entry's stated size, which is known without
  // unpacking. The checksum is left unset because the run ends before it could matter.
  TZipCompareThread w(archive, tmp.Write("ref", SampleData(99)), nullptr, info, false, 4096);
  w.SetOnProgress([&](TFileAction, qint64 count, bool) { reads += count > 0; });
  w.Start();
  EXPECT_EQ(w.WaitForResult(), kZipError | R::SizeMismatch);
  EXPECT_EQ(reads, 0);
  // The archive stream was not even moved to the entry's data.
  EXPECT_EQ(archive.Position(), 0);
}
