// Our AES streams against the independent reference of AesReference.h.

#include "tests/interop/AesReference.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/AesLib.h"
#include "transfer/AesStreams.h"
#include "transfer/DeflateStreams.h"

#include <gtest/gtest.h>

namespace {

// Arguments are a folder, then one "name:mode:password in hex:deflated" per case. The script
// decrypts our file, compares it with the plain one, and writes its own encryption for the second
// half of the test. That reply is never deflated, even for stacked cases. The password is cut to
// 128 bytes, so the 200-byte one agrees only if our side ignores the rest too.
const QString ReferenceScript = QString(AesReferenceFunctions) + R"(
d = sys.argv[1]
bad = []
for case in sys.argv[2:]:
    name, mode, pwhex, deflated = case.split(':')
    mode, pw = int(mode), bytes.fromhex(pwhex)[:128]
    path = lambda ext: os.path.join(d, name + ext)
    plain = open(path('.plain'), 'rb').read()
    try:
        got = decrypt(pw, mode, open(path('.ours'), 'rb').read())
        if deflated == '1':
            got = zlib.decompress(got, -15)
        if got != plain:
            bad.append(name + ' differs')
    except Exception as e:
        bad.append(name + ': ' + str(e))
    open(path('.theirs'), 'wb').write(encrypt(pw, mode, plain))
print('\n'.join(bad) if bad else 'all decrypted')
)";

struct TCase {
  int Mode;
  QByteArray Password;
  QByteArray Plain;
  bool Stacked;  // through deflate and the cipher stream
};

// Each mode has its own password: ASCII for 1, UTF-8 for 2, overlong binary for 3. Lengths 0, 1,
// 16 and 17 lie around the 16-byte AES block; 1300000 is a multiple of 16, so adding the mode
// leaves a partial last block.
QVector<TCase> Cases()
{
  QVector<TCase> cases;
  const QByteArray passwords[] = {"secret", QByteArray("pässwörd €"), RandomData(200, 5)};
  for (int mode = 1; mode <= 3; ++mode) {
    for (const QByteArray& data : {QByteArray(), QByteArray("x"), RandomData(16, 2),
                                   RandomData(17, 3), SampleData(100000, 4)})
      cases.append({mode, passwords[mode - 1], data, false});
    cases.append({mode, passwords[mode - 1], SampleData(200000, 6), true});
    // Many blocks: the code is computed on a second thread behind the cipher.
    cases.append({mode, passwords[mode - 1], RandomData(1300000 + mode, 7), true});
  }
  return cases;
}

QByteArray EncryptOurs(const TCase& c)
{
  TEncryption cipher(c.Password, c.Mode, 4096);
  TMemoryStream out;
  if (c.Stacked) {
    TZCompressionStream z(std::make_unique<TAesEncryptStream>(cipher, out),
                          TZCompressionLevel::zcDefault, -15);
    // Finish has to run before the output is read, as deflate holds back data until then. Window
    // bits of -15 mean raw deflate, which the script expects.
    z.Write(c.Plain);
    z.Finish();
  } else {
    TMemoryStream in(c.Plain);
    EXPECT_EQ(cipher.EncryptStreamEx(in, out, false, {}), TOpResult::orOk);
  }
  return out.Data();
}

}  // namespace

TEST(AesInterop, ReferenceDecryptsOurStreamsAndWeDecryptItsForAes128To256)
{
  if (RunPython("import cryptography").ExitCode != 0)
    GTEST_SKIP() << "python3-cryptography not installed";
  TTempDir tmp;
  const QVector<TCase> cases = Cases();
  QStringList args{tmp.Path()};
  for (int i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const QString name = QString::number(i);
    tmp.Write(name + ".plain", c.Plain);
    tmp.Write(name + ".ours", EncryptOurs(c));
    // Hex keeps a colon or a non-text byte in a password from breaking the fields.
    args << QStringList{name, QString::number(c.Mode), QString::fromLatin1(c.Password.toHex()),
                        c.Stacked ? "1" : "0"}
                .join(':');
  }
  const TToolResult r = RunPython(ReferenceScript, args);
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(r.Out.trimmed(), "all decrypted");

  for (int i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    // Even an empty plain text gives a stream: for mode 1, 8 bytes of salt, 2 of verifier and 10
    // of code.
    const QByteArray theirs = tmp.Read(QString::number(i) + ".theirs");
    TEncryption cipher(c.Password, c.Mode, 1000);
    TMemoryStream in(theirs), out;
    EXPECT_EQ(cipher.DecryptStreamEx(in, &out, theirs.size(), false, {}), TOpResult::orOk) << i;
    EXPECT_EQ(out.Data(), c.Plain) << i;
    TMemoryStream again(theirs);
    // Reads the same bytes again by pulling, with the cipher object already used once. Pieces of
    // 777 bytes end inside an AES block (48 blocks and 9 bytes).
    TAesDecryptStream reader(cipher, again, theirs.size());
    EXPECT_EQ(ReadAll(reader, 777), c.Plain) << i;
  }
}
