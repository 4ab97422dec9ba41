// The restoring and comparing workers on the suite's own packed copies:
// restore over an older file, the time the form carries, wrong passwords,
// damaged copies and comparisons.

#include "foundation/FileUtils.h"
#include "tests/support/FileDamage.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/FileErrors.h"
#include "transfer/UnpackThreads.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using O = TCopyOption;
namespace R = TCopyResult;

// RestoreWorker, Operation, CompareCopy and CompareOperation all branch on this value. Plain has
// no row in kForms, so the parameterised tests skip it and only the last test compares it.
enum class TForm { Gz, Gze, Enc, Zip, ZipDeflated, ZipAes, Plain };

// Name becomes the suffix of the test name, so it must be unique and hold only letters, digits and
// underscores. Options and Ext go to PackByWorker, while Form picks the worker that reads the copy
// back.
struct TFormCase {
  const char* Name;
  TForm Form;
  TCopyOptions Options;
  const char* Ext;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFormCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const TFormCase& c, std::ostream* os)
{
  *os << c.Name;
}

// Has to stand above kForms: With() copies it while kForms is being initialised, and objects of
// one source file are initialised in the order of their definition.
const TCopyOptions kPack{O::coTimeStamp, O::coAttributes};

// Adds to a copy, so kPack itself stays as it is for the next row.
TCopyOptions With(std::initializer_list<O> more)
{
  TCopyOptions set = kPack;
  for (O o : more)
    set.Include(o);
  return set;
}

// Decides whether a test hands over its cipher or nullptr, both for packing and for reading back.
bool Encrypted(TForm f)
{
  return f == TForm::Gze || f == TForm::Enc || f == TForm::ZipAes;
}
bool Gzip(TForm f)
{
  return f == TForm::Gz || f == TForm::Gze;
}
bool Zip(TForm f)
{
  return f == TForm::Zip || f == TForm::ZipDeflated || f == TForm::ZipAes;
}

// The rows "zip" and "zip_aes" have equal options, as do "gz" and "gze"; what sets the encrypted
// one apart is the cipher that the tests pass for it, and the extension in the case of gzip.
const TFormCase kForms[] = {
    {"gz", TForm::Gz, With({O::coCompress}), ".gz"},
    {"gze", TForm::Gze, With({O::coCompress}), ".gze"},
    {"enc", TForm::Enc, kPack, ".enc"},
    {"zip", TForm::Zip, With({O::coZipCompress}), ".zip"},
    {"zip_deflated", TForm::ZipDeflated, With({O::coZipCompress, O::coCompress}), ".zip"},
    {"zip_aes", TForm::ZipAes, With({O::coZipCompress}), ".zip"},
};

// Returns the worker before it is started; the caller calls Start and then WaitForResult. Enc and
// Plain both end in the last branch. The cipher is a plain pointer, so the caller's object has to
// outlive the worker. Overwriting is switched on because the tests put an older file at the
// destination.
std::unique_ptr<TCopyThread> RestoreWorker(TForm form, const QString& copy, const QString& dest, TEncryption* cipher)
{
  std::unique_ptr<TCopyThread> w;
  if (Gzip(form))
    w = std::make_unique<TGUnZipThread>(copy, dest, cipher, 65536);
  else if (Zip(form))
    w = std::make_unique<TUnZipThread>(copy, dest, cipher, 65536);
  else
    w = std::make_unique<TDecryptThread>(copy, dest, cipher, 65536);
  w->SetOverwrite(true);
  return w;
}

// Restoring a zip copy reports OpGunzip just like gzip does, whereas comparing one reports OpZip,
// hence the separate CompareOperation.
int Operation(TForm form)
{
  return Gzip(form) || Zip(form) ? R::OpGunzip : R::OpDecrypt;
}

int CompareCopy(TForm form, const QString& copy, const QString& ref, TEncryption* cipher)
{
  TCompareThread w(copy, ref, cipher, Gzip(form), Zip(form), 65536);
  w.Start();
  return w.WaitForResult();
}

// The order of the conditions counts: "gze" is both gzip and encrypted and must give OpGunzip, so
// Gzip is asked before Encrypted. That leaves OpDecrypt to ".enc", and a plain copy has no
// operation bits at all.
int CompareOperation(TForm form)
{
  return Zip(form) ? R::OpZip : Gzip(form) ? R::OpGunzip : Encrypted(form) ? R::OpDecrypt : 0;
}

// Hidden files are listed too, so that a temporary file with a leading dot left behind by a worker
// shows up.
QStringList FilesIn(const QString& dir)
{
  return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// The fixture holds no state. Each TEST_P body runs once per row of kForms and builds its own
// folder and cipher.
class UnpackForms : public ::testing::TestWithParam<TFormCase> {};

}  // namespace

TEST_P(UnpackForms, RestoresTheOriginalOverAnOlderFileWithTheTimeTheFormCarries)
{
  const TFormCase& c = GetParam();
  TEncryption cipher("secret", 3, 4096);
  TEncryption* key = Encrypted(c.Form) ? &cipher : nullptr;
  // Nothing, a few bytes, and more than one buffer: 300000 is 4 * 65536 + 37856, so uncompressed
  // data needs a fifth, partly filled round.
  for (qsizetype size : {qsizetype(0), qsizetype(19), qsizetype(300000)}) {
    TTempDir tmp;
    const QByteArray data = SampleData(size);
    // The source is dated 1600000000 and the copy gets 1650000000 below, so the time found on the
    // restored file tells which of the two the worker used.
    const QString copy = PackByWorker(tmp, "report.txt", data, c.Options, key, c.Ext, 1600000000);
    // The packed file itself got another time since.
    ASSERT_EQ(SetFileWriteTimeChecked(copy, UnixTimeToFileTime(1650000000), false), 0);
    const QString dest = tmp.Write("restored/report.txt", "an older version");
    auto w = RestoreWorker(c.Form, copy, dest, key);
    w->Start();
    EXPECT_EQ(w->WaitForResult(), 0) << c.Name << " " << size << ": " << w->SysErrorMsg().toStdString();
    EXPECT_EQ(w->ErrorType(), Operation(c.Form));
    EXPECT_EQ(ReadWholeFile(dest), data) << c.Name << " " << size;
    // Gzip and ".enc" carry the write time; a zip copy restores that of its file.
    EXPECT_EQ(FileTimeToUnixTime(GetFileWriteTime(dest)), Zip(c.Form) ? 1650000000u : 1600000000u) << c.Name;
    // The restored file must be alone in its folder, with no working file beside it.
    EXPECT_EQ(FilesIn(tmp.File("restored")), QStringList{"report.txt"}) << c.Name;
  }
}

TEST_P(UnpackForms, ComparisonFindsEqualDataAChangedByteAndAnotherLength)
{
  const TFormCase& c = GetParam();
  TTempDir tmp;
  TEncryption cipher("secret", 1, 4096);
  TEncryption* key = Encrypted(c.Form) ? &cipher : nullptr;
  const QByteArray data = SampleData(300000);
  const QString copy = PackByWorker(tmp, "data.bin", data, c.Options, key, c.Ext);
  const int op = CompareOperation(c.Form);
  // PackByWorker keeps its source under src/, which makes that file the matching reference.
  EXPECT_EQ(CompareCopy(c.Form, copy, tmp.File("src/data.bin"), key), 0) << c.Name;
  QByteArray changed = data;
  // Offset 200000 lies past 3 * 65536 = 196608, so the comparison has to reach the fourth buffer
  // to see this single changed bit.
  changed[200000] = char(changed[200000] ^ 1);
  EXPECT_EQ(CompareCopy(c.Form, copy, tmp.Write("changed.bin", changed), key), op | R::ClassError | R::DifferentContent)
      << c.Name;
  // The first 300000 bytes agree, so only the length can give the difference away.
  EXPECT_EQ(CompareCopy(c.Form, copy, tmp.Write("longer.bin", data + "x"), key), op | R::ClassError | R::SizeMismatch)
      << c.Name;
  EXPECT_EQ(CompareCopy(c.Form, copy, tmp.File("missing.bin"), key), op | R::ClassError | R::FileNotFound);
  // A reference that isn't there is an error, a copy that isn't there only a warning. The number
  // is FileNotFound in both cases, and the class tells the two sides apart.
  EXPECT_EQ(CompareCopy(c.Form, tmp.File("no copy"), tmp.File("src/data.bin"), key),
            op | R::ClassWarning | R::FileNotFound);
}

TEST_P(UnpackForms, DamagedCopyIsReportedAsDamageAndLeavesTheDestinationAlone)
{
  const TFormCase& c = GetParam();
  TEncryption cipher("secret", 2, 4096);
  TEncryption* key = Encrypted(c.Form) ? &cipher : nullptr;
  const QByteArray data = SampleData(300000);
  // Early in the data inflating fails first; there the authentication code
  // of an encrypted copy still gives the verdict (not a read error).
  for (const int at : {100, -1}) {
  SCOPED_TRACE(at);
  TTempDir tmp;
  const QString copy = PackByWorker(tmp, "data.bin", data, c.Options, key, c.Ext);
  // For -1 the middle of the packed file is hit, otherwise the given offset itself. The last
  // argument is the mask of bits to turn over.
  FlipByteInFile(copy, at > 0 ? at : QFileInfo(copy).size() / 2, 0x10);
  const QString dest = tmp.Write("restored/data.bin", "the last good file");
  auto w = RestoreWorker(c.Form, copy, dest, key);
  w->Start();
  const int code = w->WaitForResult();
  const int number = R::Number(code);
  if (Encrypted(c.Form)) {
    EXPECT_EQ(code, Operation(c.Form) | R::ClassError | R::DecryptionFailed) << c.Name;
    // Damage and a wrong password share the number DecryptionFailed; only the message separates
    // them, as the "Wrong password" check further down shows.
    EXPECT_TRUE(w->SysErrorMsg().contains("damaged")) << w->SysErrorMsg().toStdString();
  } else {
    EXPECT_TRUE(number == R::ReadFile || number == R::CorruptFile) << c.Name << " " << std::hex << code;
  }
  EXPECT_EQ(ReadWholeFile(dest), "the last good file") << c.Name;
  EXPECT_EQ(FilesIn(tmp.File("restored")), QStringList{"data.bin"}) << c.Name;
  // The comparison blames the copy, not the reference.
  const int compared = CompareCopy(c.Form, copy, tmp.File("src/data.bin"), key);
  EXPECT_NE(compared, 0) << c.Name;
  // DifferentContent would say that the reference had changed, although it is the copy that can't
  // be read.
  EXPECT_NE(R::Number(compared), R::DifferentContent) << c.Name;
  if (Encrypted(c.Form)) {
    EXPECT_EQ(R::Number(compared), R::DecryptionFailed) << c.Name;
  }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, UnpackForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UnpackThreads, WrongPasswordLeavesAnExistingFileUnchangedAndSaysSo)
{
  TTempDir tmp;
  // Both ciphers agree in everything but the password, so nothing else can cause the refusal.
  TEncryption right("right", 3, 4096), wrong("wrong", 3, 4096);
  for (const TFormCase& c : kForms) {
    if (!Encrypted(c.Form))
      continue;
    const QByteArray data = SampleData(100000);
    const QString copy = PackByWorker(tmp, QString("f-") + c.Name, data, c.Options, &right, c.Ext);
    const QString dest = tmp.Write(QString("restored/f-") + c.Name, "keep me");
    auto w = RestoreWorker(c.Form, copy, dest, &wrong);
    w->Start();
    EXPECT_EQ(w->WaitForResult(), Operation(c.Form) | R::ClassError | R::DecryptionFailed) << c.Name;
    EXPECT_TRUE(w->SysErrorMsg().contains("Wrong password")) << w->SysErrorMsg().toStdString();
    EXPECT_EQ(ReadWholeFile(dest), "keep me") << c.Name;
    EXPECT_EQ(CompareCopy(c.Form, copy, tmp.File("src/f-") + c.Name, &wrong),
              CompareOperation(c.Form) | R::ClassError | R::DecryptionFailed);
  }
  // Three rows are encrypted, "gze", "enc" and "zip_aes", each with its own file here; a fourth
  // name would be a leftover.
  EXPECT_EQ(FilesIn(tmp.File("restored")).size(), 3);
}

TEST(UnpackThreads, GzeWithoutCipherFailsBeforeAnyDestinationExists)
{
  TTempDir tmp;
  TEncryption cipher("pw", 1, 4096);
  const QString copy = PackByWorker(tmp, "a.txt", SampleData(5000), With({O::coCompress}), &cipher, ".gze");
  TGUnZipThread w(copy, tmp.File("restored/a.txt"), nullptr, 65536);
  // The folder is made beforehand because listing a folder that doesn't exist also gives an empty
  // result, which would prove nothing.
  QDir().mkpath(tmp.File("restored"));
  w.Start();
  EXPECT_EQ(w.WaitForResult(), R::OpGunzip | R::ClassError | R::DecryptionFailed);
  EXPECT_TRUE(FilesIn(tmp.File("restored")).isEmpty());
}

TEST(UnpackThreads, GzCutByItsLastByteFails)
{
  TTempDir tmp;
  const QString copy = PackByWorker(tmp, "a.txt", SampleData(100000), With({O::coCompress}), nullptr, ".gz");
  // Gzip ends with a CRC and a length after the deflated data. Losing one byte leaves the data
  // whole, so the worker must insist on a complete trailer.
  ASSERT_TRUE(QFile::resize(copy, QFileInfo(copy).size() - 1));
  TGUnZipThread w(copy, tmp.File("a.txt"), nullptr, 65536);
  w.Start();
  const int number = R::Number(w.WaitForResult());
  EXPECT_TRUE(number == R::ReadFile || number == R::CorruptFile || number == R::IllegalHeader) << number;
  EXPECT_FALSE(QFile::exists(tmp.File("a.txt")));
}

TEST(UnpackThreads, EncWithoutHeaderIsDecipheredFromTheStartWithTheCiphersKeyMode)
{
  TTempDir tmp;
  const QByteArray data = SampleData(70000);
  TEncryption cipher("pw", 2, 4096);
  TMemoryStream plain(data), stream;
  // The last argument false leaves the header out, so the worker finds no key mode in the file and
  // has to take it from the cipher.
  ASSERT_TRUE(cipher.EncryptStream(plain, stream, false));
  const QString copy = tmp.Write("bare.enc", stream.Data());
  TDecryptThread w(copy, tmp.File("bare"), &cipher, 65536);
  w.Start();
  EXPECT_EQ(w.WaitForResult(), 0) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(tmp.Read("bare"), data);
}

TEST(UnpackThreads, CancelledRestoreKeepsTheOlderFile)
{
  TTempDir tmp;
  TEncryption cipher("pw", 1, 4096);
  const QString copy = PackByWorker(tmp, "a.txt", SampleData(400000), With({O::coCompress}), &cipher, ".gze");
  const QString dest = tmp.Write("restored/a.txt", "older");
  TGUnZipThread w(copy, dest, &cipher, 16384);
  w.SetOverwrite(true);
  // The handler is set before Start and cancels at the first progress call with a positive count,
  // while the output is still unfinished.
  w.SetOnProgress([&w](TFileAction, qint64 count, bool) {
    if (count > 0)
      w.CancelThread();
  });
  w.Start();
  // Cancelling carries no class bits: the code is just the operation and Cancelled.
  EXPECT_EQ(w.WaitForResult(), R::OpGunzip | R::Cancelled);
  EXPECT_EQ(ReadWholeFile(dest), "older");
  EXPECT_EQ(FilesIn(tmp.File("restored")), QStringList{"a.txt"});
}

TEST(UnpackThreads, PlainCopiesAreComparedAndRestoredWithoutCipher)
{
  TTempDir tmp;
  const QByteArray data = SampleData(100000);
  const QString ref = tmp.Write("ref.bin", data);
  const QString copy = tmp.Write("copy.bin", data);
  EXPECT_EQ(CompareCopy(TForm::Plain, copy, ref, nullptr), 0);
  FlipByteInFile(copy, 5, 0x10);
  EXPECT_EQ(CompareCopy(TForm::Plain, copy, ref, nullptr), R::ClassError | R::DifferentContent);
  // Reads ref, since copy was damaged above. Without a cipher this worker reports OpCopy instead
  // of OpDecrypt.
  TDecryptThread w(ref, tmp.File("plain.bin"), nullptr, 65536);
  w.Start();
  EXPECT_EQ(w.WaitForResult(), 0);
  EXPECT_EQ(w.ErrorType(), R::OpCopy);
  EXPECT_EQ(tmp.Read("plain.bin"), data);
}
