/*
 * Runs the copy threads on real files and examines what they leave on disk. Each test sets up a
 * source, starts a TFileCopyThread whose options choose the packed form, waits for its result code
 * and then looks at the copy and at everything else in the target folder. Progress callbacks serve
 * as hooks to cancel, to change the source or to damage the copy at a chosen moment. Two rules are
 * checked throughout: a failed run leaves no partial file, and an older copy survives until a
 * complete new one can take its place.
 */
#include "foundation/FileUtils.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileDamage.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/AesStreams.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/PackThreads.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using O = TCopyOption;

// The kinds of copy under test; Unpack chooses its reader by them.
enum class TForm { Gz, Gze, Enc, Zip, ZipDeflated, ZipAes, Plain };

// One row of the table below: Options and Encrypted select the form, Ext is appended to the source
// name, and Operation is what ErrorType() has to give.
struct TFormCase {
  const char* Name;
  TForm Form;
  TCopyOptions Options;
  bool Encrypted;
  const char* Ext;
  int Operation;
};

// Verification is on in each test that uses this set, so a result of 0 also means that the copy
// was read back. Overwriting is allowed because some tests put an older copy in place first.
const TCopyOptions kKeep{O::coTimeStamp, O::coAttributes, O::coVerify, O::coOverwrite};

TCopyOptions With(TCopyOptions set, std::initializer_list<O> more)
{
  // The set is taken by value, so the shared constant is not changed.
  for (O o : more)
    set.Include(o);
  return set;
}

// The plain data of a packed copy, read with the format's readers and streams.
QByteArray Unpack(const QString& path, TForm form, TEncryption* cipher)
{
  TFileStream file(path, fmOpenRead);
  if (form == TForm::Gz || form == TForm::Gze) {
    QString name;
    quint32 time;
    int key;
    qint64 cSize, uSize;
    // The header reader leaves the file on the first byte of the packed data, and cSize tells how
    // long that data is.
    EXPECT_EQ(ReadGzHeader(file, name, time, key, cSize, uSize), 0);
    TStream* data = &file;
    // Declared outside the if block, since the inflate stream below reads through it and must not
    // outlive it.
    std::unique_ptr<TAesDecryptStream> aes;
    if (cipher) {
      aes = std::make_unique<TAesDecryptStream>(*cipher, file, cSize);
      data = aes.get();
    }
    // With a cipher the AES stream already ends at cSize, so no second limit is needed. Without
    // one the file goes on after the data, and the limit has to stop the reading there.
    TZDecompressionStream inflate(*data, cipher ? 0 : cSize, -15);
    return ReadAll(inflate);
  }
  if (form == TForm::Enc) {
    quint8 key;
    TEncFileHeader h;
    EXPECT_TRUE(ReadEncHeader(file, key, h));
    // The enc form stores no length: all that follows the header belongs to the cipher.
    TAesDecryptStream aes(*cipher, file, file.Size() - h.Length);
    return ReadAll(aes);
  }
  if (form == TForm::Plain)
    return ReadAll(file);
  TZipFileInfo info;
  EXPECT_TRUE(ReadZipLocalHeader(file, info));
  if (cipher) {
    TAesDecryptStream aes(*cipher, file, info.CSize);
    // An empty file is encrypted without being deflated, so there is nothing for the inflate
    // stream to read. Other encrypted zip copies are deflated even when coCompress is not set.
    if (info.USize == 0)
      return ReadAll(aes);
    TZDecompressionStream inflate(aes, 0, -15);
    return ReadAll(inflate);
  }
  // Stored data has no end mark of its own, so exactly CSize bytes are read.
  if (info.Method == TZipMethod::Stored) {
    QByteArray data(info.CSize, '\0');
    file.ReadBuffer(data.data(), data.size());
    return data;
  }
  TZDecompressionStream inflate(file, info.CSize, -15);
  return ReadAll(inflate);
}

class FileCopyThreadForms : public ::testing::TestWithParam<TFormCase> {};

}  // namespace

TEST_P(FileCopyThreadForms, PacksVerifiesAndGivesTheCopyTheSourcesTimeAndAttributes)
{
  const TFormCase& c = GetParam();
  // Once empty, as headers and sizes of 0 are a case of their own, and once with 300000 bytes,
  // which need several rounds of the 65536-byte buffer.
  for (qsizetype size : {qsizetype(0), qsizetype(300000)}) {
    TTempDir tmp;
    const QByteArray data = SampleData(size);
    const QString src = tmp.Write("src/report.txt", data);
    // An old, fixed time, so that a copy that merely got the current time cannot pass.
    ASSERT_EQ(SetFileWriteTimeChecked(src, UnixTimeToFileTime(1600000000), false), 0);
    QDir().mkpath(tmp.File("dst"));
    const QString dst = tmp.File("dst/report.txt") + c.Ext;
    TEncryption cipher("pw", 3, 4096);
    TFileCopyThread w(src, dst, c.Encrypted ? &cipher : nullptr, c.Options, 65536);
    w.Start();
    EXPECT_EQ(w.WaitForResult(), 0) << c.Name << " " << size << " " << w.SysErrorMsg().toStdString();
    // The operation can be asked for after success too, when the result code itself is 0.
    EXPECT_EQ(w.ErrorType(), c.Operation) << c.Name;
    // The CRC is that of the plain data, whatever the form of the copy.
    EXPECT_EQ(w.Crc(), Crc32Of(data)) << c.Name;
    EXPECT_EQ(Unpack(dst, c.Form, c.Encrypted ? &cipher : nullptr), data) << c.Name << " " << size;
    EXPECT_EQ(FileTimeToUnixTime(GetFileWriteTime(dst)), 1600000000u) << c.Name;
    EXPECT_EQ(QDir(tmp.File("dst")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(dst).fileName()})
        << c.Name << ": nothing but the copy is left";
    // An empty source has nothing to shrink, and the other forms are not expected to, so just the
    // deflated ones must stay below 1000.
    if (size > 0 && (c.Form == TForm::Gz || c.Form == TForm::Gze || c.Form == TForm::ZipDeflated)) {
      EXPECT_LT(w.Ratio(), 1000) << c.Name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FileCopyThreadForms,
    ::testing::Values(
        TFormCase{"gz", TForm::Gz, With(kKeep, {O::coCompress}), false, ".gz", TCopyResult::OpGzip},
        TFormCase{"gze", TForm::Gze, With(kKeep, {O::coCompress}), true, ".gze", TCopyResult::OpGzip},
        TFormCase{"enc", TForm::Enc, kKeep, true, ".enc", TCopyResult::OpEncrypt},
        TFormCase{"zip", TForm::Zip, With(kKeep, {O::coZipCompress}), false, ".zip", TCopyResult::OpZip},
        TFormCase{"zip deflated", TForm::ZipDeflated, With(kKeep, {O::coZipCompress, O::coCompress}), false,
                  ".zip", TCopyResult::OpZip},
        TFormCase{"zip aes", TForm::ZipAes, With(kKeep, {O::coZipCompress}), true, ".zip", TCopyResult::OpZip},
        TFormCase{"plain", TForm::Plain, kKeep, false, "", TCopyResult::OpCopy}),
    [](const auto& info) {
      std::string n = info.param.Name;
      // Test names may not contain blanks, so "zip aes" becomes "zip_aes".
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST(FileCopyThread, CancelledPackingKeepsTheOlderCopyAndLeavesNoPartialFile)
{
  TTempDir tmp;
  const QString src = tmp.Write("a.txt", SampleData(400000));
  const QString dst = tmp.Write("out/a.txt.gz", "older copy");
  TEncryption cipher("pw", 1, 4096);
  TFileCopyThread w(src, dst, &cipher, With(kKeep, {O::coCompress}), 65536);
  // Waits for a positive count, so that the cancel comes while data is already being packed and a
  // partial file may exist.
  w.SetOnProgress([&w](TFileAction, qint64 count, bool) {
    if (count > 0)
      w.CancelThread();
  });
  w.Start();
  // Cancelling is reported without an error class: just the operation and the number.
  EXPECT_EQ(w.WaitForResult(), TCopyResult::OpGzip | TCopyResult::Cancelled);
  EXPECT_EQ(ReadWholeFile(dst), "older copy");
  EXPECT_EQ(QDir(tmp.File("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt.gz"});
}

TEST(FileCopyThread, SourceThatGrowsWhilePackedIsPackedAgainWhole)
{
  TTempDir tmp;
  const QString src = tmp.Write("grows.txt", SampleData(300000));
  const QString dst = tmp.File("grows.txt.zip");
  TFileCopyThread w(src, dst, nullptr, With(kKeep, {O::coZipCompress, O::coCompress}), 65536);
  // The source grows once. If it grew on each attempt, no copy would ever match it.
  bool appended = false;
  w.SetOnProgress([&](TFileAction, qint64 count, bool) {
    if (count > 0 && !appended) {
      QFile f(src);
      appended = f.open(QIODevice::Append) && f.write(QByteArray(5000, 'x')) == 5000;
    }
  });
  w.Start();
  // The first copy matches no state the file had: it goes, and the next
  // attempt packs the grown file.
  EXPECT_EQ(w.WaitForResult(), 0) << w.SysErrorMsg().toStdString();
  EXPECT_TRUE(appended);
  // Python's zipfile reads the copy, independently of the program's own readers. The expected
  // 305000 are the 300000 first bytes and the 5000 appended ones.
  const TToolResult r = RunPython("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(len(z.read(z.namelist()[0])))",
                                  {dst});
  EXPECT_EQ(r.Out.trimmed().toInt(), 305000) << r.Err.toStdString();
}

TEST(FileCopyThread, EncryptedCopiesAboveTheOldStagingLimitPutNothingInTheTemporaryFolder)
{
  TTempDir tmp;
  // 4096 times 256 is 1 MiB, so this makes 53 MiB or 55,574,528 bytes.
  const QByteArray data = SampleData(4096).repeated(53 * 256);  // above 52,428,800 bytes
  const QString src = tmp.Write("big.bin", data);
  QDir().mkpath(tmp.File("staging"));
  QDir().mkpath(tmp.File("out"));
  TEncryption cipher("pw", 2, 65536);
  for (const auto& [options, ext] : {std::pair{With(kKeep, {O::coCompress}), ".gze"},
                                     std::pair{With(kKeep, {O::coZipCompress}), ".zip"}}) {
    TFileCopyThread w(src, tmp.File("out/big.bin") + ext, &cipher, options, 1 << 20);
    w.SetTempDir(tmp.File("staging"));
    int seen = 0;
    bool clean = true;
    w.SetOnProgress([&](TFileAction, qint64 count, bool) {
      // Looks at the folders on every tenth call to keep the test quick. Two files are allowed in
      // the output folder, as the finished .gze is still there while the .zip is being made.
      if (count > 0 && ++seen % 10 == 0)
        clean = clean && QDir(tmp.File("staging")).isEmpty() &&
                QDir(tmp.File("out")).entryList(QDir::Files | QDir::Hidden).size() <= 2;
    });
    w.Start();
    EXPECT_EQ(w.WaitForResult(), 0) << ext << w.SysErrorMsg().toStdString();
    // 53 MiB in 1 MiB blocks give more than 40 calls. Without this check, a callback that hardly
    // ran would leave clean true and prove nothing.
    EXPECT_GT(seen, 40);
    EXPECT_TRUE(clean) << ext;
  }
  EXPECT_TRUE(QDir(tmp.File("staging")).isEmpty());
}

namespace {

// Runs only the check of an existing copy with the given cipher.
class TVerifyOnlyThread : public TGZipThread {
public:
  // The copy is passed as source and destination alike, because the check needs no source file.
  TVerifyOnlyThread(const QString& copy, TEncryption& cipher, bool zip)
      : TGZipThread(copy, copy, &cipher, 65536), FZip(zip)
  {
  }

protected:
  // The result of the check goes through FinishThread, so that WaitForResult() hands it out as for
  // a normal run.
  void Execute() override { FinishThread(FZip ? VerifyZipCopy() : VerifyGzip()); }

private:
  bool FZip;
};

}  // namespace

TEST(GZipThread, VerificationWithAnotherPasswordFails)
{
  TTempDir tmp;
  const QString src = tmp.Write("s.txt", SampleData(100000));
  TEncryption right("right", 1, 4096), wrong("wrong", 1, 4096);
  for (bool zip : {false, true}) {
    const QString dst = tmp.File(zip ? "s.txt.zip" : "s.txt.gze");
    TFileCopyThread w(src, dst, &right, With(kKeep, {zip ? O::coZipCompress : O::coCompress}), 65536);
    w.Start();
    ASSERT_EQ(w.WaitForResult(), 0) << w.SysErrorMsg().toStdString();
    // Both threads read the same finished copy, each with its own cipher; the right password shows
    // that the failure of the other comes from the key and not from the file.
    TVerifyOnlyThread good(dst, right, zip), bad(dst, wrong, zip);
    good.Start();
    bad.Start();
    EXPECT_EQ(good.WaitForResult(), 0) << zip;
    // The operation is OpGzip for the zip copy as well, since the check runs in a plain
    // TGZipThread both times.
    EXPECT_EQ(bad.WaitForResult(), TCopyResult::OpGzip | TCopyResult::ClassError | TCopyResult::VerificationFailed)
        << zip;
  }
}

TEST(FileCopyThread, PackedCopyOntoAFullDeviceIsLowDiskSpaceAndKeepsTheOlderCopy)
{
  TTempDir tmp;
  // Declared after tmp and therefore destroyed before the folder it is mounted in.
  TSmallTmpfs dev(tmp.File("small"), "1m");
  if (!dev.Ok())
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
  // Random data does not shrink, so each packed form needs about 4 MiB and cannot fit on the 1 MiB
  // device.
  const QString src = tmp.Write("random.bin", RandomData(4 * 1024 * 1024));
  TEncryption cipher("pw", 1, 4096);
  for (const auto& [options, ext, op] :
       {std::tuple{With(kKeep, {O::coCompress}), ".gze", TCopyResult::OpGzip},
        std::tuple{With(kKeep, {O::coZipCompress}), ".zip", TCopyResult::OpZip},
        std::tuple{kKeep, ".enc", TCopyResult::OpEncrypt}}) {
    const QString name = QString("random.bin") + ext;
    // The older copy is written anew for each form, on the small device itself.
    const QString dst = tmp.Write("small/" + name, "the previous copy");
    TFileCopyThread w(src, dst, &cipher, options, 65536);
    w.Start();
    EXPECT_EQ(w.WaitForResult(), op | TCopyResult::ClassError | TCopyResult::LowDiskSpace) << ext;
    EXPECT_FALSE(w.SysErrorMsg().isEmpty()) << ext;
    EXPECT_EQ(tmp.Read("small/" + name), "the previous copy") << ext;
    // Removed so that the next form starts with an empty device, and so that the last check sees
    // nothing but possible leftovers.
    QFile::remove(dst);
  }
  EXPECT_TRUE(QDir(tmp.File("small")).isEmpty());
}

TEST(FileCopyThread, CopyDamagedBeforeItsReReadFailsTheVerification)
{
  // Random data deflates to stored blocks: a changed byte still inflates,
  // and only the CRC of the re-read can find it.
  struct TCase {
    const char* Name;
    TCopyOptions Options;
    const char* Ext;
  } cases[] = {{"gz", With(kKeep, {O::coCompress}), ".gz"},
               {"zip stored", With(kKeep, {O::coZipCompress}), ".zip"},
               {"zip deflated", With(kKeep, {O::coZipCompress, O::coCompress}), ".zip"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir tmp;
    QByteArray data(300000, Qt::Uninitialized);
    // A fixed start value gives the same bytes in each run. The top 8 bits of each step are used,
    // as the low bits of such a generator repeat quickly.
    quint32 x = 12345;
    for (char& ch : data)
      ch = char((x = x * 1103515245u + 12345u) >> 24);
    const QString src = tmp.Write("a.bin", data);
    QDir().mkpath(tmp.File("out"));
    TFileCopyThread w(src, tmp.File(QString("out/a.bin") + c.Ext), nullptr, c.Options, 65536);
    bool damaged = false;
    w.SetOnProgress([&](TFileAction action, qint64 count, bool) {
      // A negative count in the verify phase comes before any byte is read back. Damage done then
      // falls between writing and re-reading, and the flag keeps it to one time.
      if (action != TFileAction::acVerify || count >= 0 || damaged)
        return;
      const QStringList files = QDir(tmp.File("out")).entryList(QDir::Files | QDir::Hidden);
      // There must be one file at this point, which is the copy about to be checked, whatever name
      // it has by then.
      ASSERT_EQ(files.size(), 1);
      const QString copy = tmp.File("out/" + files[0]);
      // The middle of the file lies far from the headers, so it is the content that changes and
      // not a size or a name.
      FlipByteInFile(copy, QFileInfo(copy).size() / 2, 0x01);
      damaged = true;
    });
    w.Start();
    const int code = w.WaitForResult();
    // Makes sure that the callback found its moment; otherwise the codes below would say nothing
    // about damage.
    EXPECT_TRUE(damaged);
    // Number and class are compared apart from the operation, which differs between the gz and zip
    // forms.
    EXPECT_EQ(TCopyResult::Number(code), TCopyResult::VerificationFailed) << std::hex << code;
    EXPECT_EQ(TCopyResult::Class(code), 1);
    // A copy that failed its check is not kept, under its final name or any other.
    EXPECT_TRUE(QDir(tmp.File("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}
