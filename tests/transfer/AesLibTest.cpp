/*
 * Checks the AES stream format through the whole-stream calls of TEncryption and through the
 * chained encrypt and decrypt streams. Known answers cover the key derivation and the HMAC that
 * the format builds on. A stream is salt, 2-byte verifier, ciphertext and 10-byte code, and the
 * sizes and offsets used in the tests follow from that layout. Encrypt draws a random salt and
 * serves tests that only decrypt again, while MakeStream takes a fixed salt for tests that compare
 * bytes or need a certain verifier. The failure tests fix where an error shows: at the header, or
 * only at the code.
 */
#include "tests/support/TestStreams.h"
#include "transfer/AesLib.h"
#include "transfer/AesStreams.h"
#include "transfer/DeflateStreams.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* hex)
{
  return QByteArray::fromHex(hex);
}

// An AES stream with a chosen salt (the random one of WriteHeader cannot be
// chosen): ReadHeader on salt + verifier starts the same context.
QByteArray MakeStream(const QByteArray& password, int mode, const QByteArray& salt,
                      const QByteArray& data, const QVector<qint64>& splits = {})
{
  const int k = TCrypt::KeyLength(mode);
  // The derived block holds two keys of k bytes and then the verifier, so the verifier is its last
  // 2 bytes. Mode 1 has k = 16, which asks for 34 bytes.
  const QByteArray verifier = Pbkdf2HmacSha1(password, salt, 1000, 2 * k + 2).right(2);
  TEncryption c(password, mode, 4096);
  TMemoryStream header(salt + verifier);
  EXPECT_TRUE(c.ReadHeader(header));
  // EncryptBlock works in place, so it gets a copy and the caller's data stays as it was.
  QByteArray body = data;
  qint64 pos = 0;
  // The splits may not add up to more than the data, as nothing here checks the pointer. Whatever
  // they leave over goes into the last call.
  for (qint64 n : splits) {
    c.EncryptBlock(body.data() + pos, n);
    pos += n;
  }
  c.EncryptBlock(body.data() + pos, body.size() - pos);
  // The code covers all the ciphertext, so it can only be taken after the last EncryptBlock.
  return salt + verifier + body + c.FinishAuthCode();
}

// Gives different bytes on each call because of the random salt, so results must not be compared
// with each other. The check is an EXPECT because a fatal gtest assertion cannot be used in a
// function that returns a value.
QByteArray Encrypt(const QByteArray& password, int mode, const QByteArray& data, int bufSize = 4096)
{
  TEncryption c(password, mode, bufSize);
  TMemoryStream src(data), dest;
  EXPECT_EQ(c.EncryptStreamEx(src, dest, false, {}), TOpResult::orOk);
  return dest.Data();
}

}  // namespace

TEST(Pbkdf2HmacSha1, GivesTheKnownAnswersOfRfc6070)
{
  struct TCase {
    QByteArray Password, Salt;
    int Rounds;
    const char* Key;
  };
  // The last case has zero bytes inside password and salt. Its lengths are given explicitly
  // because a QByteArray made from a plain literal would end at the first zero.
  const TCase cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const TCase& c : cases) {
    // The expected value also sets the length asked for: 20 bytes is one SHA-1 output, 25 needs a
    // second block, and 16 cuts the first one short.
    const QByteArray want = Hex(c.Key);
    EXPECT_EQ(Pbkdf2HmacSha1(c.Password, c.Salt, c.Rounds, int(want.size())).toHex(), want.toHex())
        << c.Password.toStdString() << " / " << c.Rounds;
  }
}

TEST(HmacSha1, GivesTheKnownAnswersOfRfc2202)
{
  struct TCase {
    QByteArray Key, Data;
    const char* Digest;
  };
  // The 80-byte keys are longer than SHA-1's 64-byte block, so HMAC has to hash them first. The
  // last message is longer than one block as well.
  const TCase cases[] = {
      {QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), QByteArray(50, '\xcd'),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {QByteArray(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {QByteArray(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const TCase& c : cases) {
    THmacSha1 mac(c.Key);
    // Fed in two pieces: the pieces must not matter.
    mac.Update(c.Data.constData(), 3);
    // Needs data of at least 3 bytes; the shortest message here has 8.
    mac.Update(c.Data.constData() + 3, c.Data.size() - 3);
    EXPECT_EQ(mac.Final().toHex(), QByteArray(c.Digest)) << c.Data.toStdString();
  }
}

TEST(Encryption, EmptySourceGivesSaltVerifierAndCodeAndDecryptsToNothing)
{
  for (int mode = 1; mode <= 3; ++mode) {
    const QByteArray s = Encrypt("secret", mode, {});
    // The 12 bytes are verifier (2) and code (10). With salts of 8, 12 and 16 bytes the three
    // modes give 20, 24 and 28.
    EXPECT_EQ(s.size(), TCrypt::SaltLength(mode) + 12) << mode;
    TEncryption c("secret", mode, 4096);
    TMemoryStream src(s), dest;
    EXPECT_EQ(c.DecryptStreamEx(src, &dest, s.size(), false, {}), TOpResult::orOk);
    EXPECT_TRUE(dest.Data().isEmpty());
  }
}

TEST(Encryption, OutputDoesNotDependOnHowTheDataIsSplit)
{
  const QByteArray data = RandomData(70000);
  const QByteArray salt = Hex("000102030405060708090a0b0c0d0e0f");
  const QByteArray whole = MakeStream("pw", 3, salt, data);
  // The cuts fall at 1, 16, 32, 49, 4144, 20528 and 20531, so calls start both on and off the
  // 16-byte AES block. Key stream left over from one call must carry into the next, or the bytes
  // after an uneven cut would differ.
  EXPECT_EQ(MakeStream("pw", 3, salt, data, {1, 15, 16, 17, 4095, 16384, 3}), whole);
  EXPECT_EQ(MakeStream("pw", 3, salt, data, {16384, 16384, 1}), whole);
  // Only the last of 70000 bytes is replaced, which shows that the equalities above do depend on
  // the data.
  EXPECT_NE(MakeStream("pw", 3, salt, data.left(69999) + 'x'), whole);
}

TEST(Encryption, SourceOfExactlyOneBufferIsReadTwiceAndDecryptsLikeAnyOther)
{
  const QByteArray data = RandomData(4096);
  TEncryption c("pw", 1, 4096);
  // The chunk limit is far above 4096, so the first read fills the buffer completely.
  TTrickleStream src(data, 1 << 20);
  TMemoryStream dest;
  QVector<qint64> progress;
  c.SetOnProgress([&](TFileAction a, qint64 n, bool speedLimit) {
    EXPECT_EQ(a, TFileAction::acEncrypt);
    EXPECT_TRUE(speedLimit);
    progress.append(n);
  });
  ASSERT_EQ(c.EncryptStreamEx(src, dest, true, {}), TOpResult::orOk);
  // A full buffer does not tell that the source has ended, so a second, empty read follows and
  // progress is reported again. The value is a running total, therefore 4096 twice and not 4096
  // and 0.
  EXPECT_EQ(progress, (QVector<qint64>{4096, 4096}));
  EXPECT_EQ(dest.Size(), 4096 + 8 + 12);
  // The buffer size is no part of the format: what was written with 4096 must read back with a
  // smaller or larger one, even byte by byte.
  for (int bufSize : {1, 100, 4096, 100000}) {
    TEncryption d("pw", 1, bufSize);
    TMemoryStream in(dest.Data()), out;
    EXPECT_EQ(d.DecryptStreamEx(in, &out, dest.Size(), false, {}), TOpResult::orOk) << bufSize;
    EXPECT_EQ(out.Data(), data);
  }
}

TEST(Encryption, AutomaticKeyModeFollowsThePasswordLengthAndLongPasswordsAreCut)
{
  // The edges are 32 and 48 bytes: 31 still gives mode 1 and 47 still mode 2. The header is the
  // salt of 8, 12 or 16 bytes plus the 2-byte verifier.
  const struct {
    int Length, Mode, Header;
  } cases[] = {{0, 1, 10}, {20, 1, 10}, {31, 1, 10}, {32, 2, 14}, {40, 2, 14},
               {47, 2, 14}, {48, 3, 18}, {50, 3, 18}, {200, 3, 18}};
  for (const auto& t : cases) {
    TEncryption c(QByteArray(t.Length, 'p'), 0, 64);
    EXPECT_EQ(c.KeyMode(), t.Mode) << t.Length;
    EXPECT_EQ(c.GetHeaderSize(), t.Header) << t.Length;
  }
  TEncryption c("p", 2, 64);
  EXPECT_EQ(c.KeyMode(), 2);
  EXPECT_TRUE(c.FixedKey());
  // Mode 0 returns to the automatic choice and looks at the password again; one character gives
  // mode 1.
  c.SetKeyMode(0);
  EXPECT_EQ(c.KeyMode(), 1);
  EXPECT_FALSE(c.FixedKey());

  const QByteArray longPw = RandomData(200, 3);
  const QByteArray s = Encrypt(longPw, 3, "data");
  // The first 128 bytes open what all 200 encrypted, so the rest is ignored. The 127-byte password
  // must fail, which rules out an earlier cut.
  TEncryption first128(longPw.left(128), 3, 64), first127(longPw.left(127), 3, 64);
  TMemoryStream a(s), b(s);
  EXPECT_TRUE(first128.DecryptStream(a, nullptr, s.size(), false));
  EXPECT_FALSE(first127.DecryptStream(b, nullptr, s.size(), false));
}

TEST(Encryption, WrongPasswordFailsAtTheVerifierAfterReadingOnlyTheHeader)
{
  const QByteArray salt = Hex("0001020304050607");
  // The fixed salt keeps both verifiers the same on every run. With Encrypt, a random salt could
  // now and then let the wrong password through.
  const QByteArray s = MakeStream("right", 1, salt, RandomData(5000));
  // Chosen so that the two verifiers differ (one wrong password in 65,536
  // would pass the verifier and fail at the code).
  ASSERT_NE(Pbkdf2HmacSha1("wrong", salt, 1000, 34).right(2),
            Pbkdf2HmacSha1("right", salt, 1000, 34).right(2));
  TEncryption c("wrong", 1, 4096);
  TMemoryStream src(s), dest;
  EXPECT_EQ(c.DecryptStreamEx(src, &dest, s.size(), false, {}), TOpResult::orError);
  // Salt (8) and verifier (2) are read, and no ciphertext.
  EXPECT_EQ(src.Position(), 10);
  EXPECT_TRUE(dest.Data().isEmpty());
  TMemoryStream again(s);
  EXPECT_FALSE(c.ReadHeader(again));
}

TEST(Encryption, AnyFlippedByteBehindTheHeaderFailsTheCodeAfterTheWholeStream)
{
  const QByteArray data = RandomData(10000);
  const QByteArray s = Encrypt("pw", 2, data, 1000);
  // The stream has 14 + 10000 + 10 bytes. The offsets are the first ciphertext byte, one in the
  // middle, the last one, and the first and last byte of the code.
  for (qsizetype at : {qsizetype(14), qsizetype(5000), s.size() - 11, s.size() - 10, s.size() - 1}) {
    QByteArray bad = s;
    bad[at] = char(bad[at] ^ 0x01);
    TEncryption c("pw", 2, 1000);
    TMemoryStream src(bad), dest;
    EXPECT_EQ(c.DecryptStreamEx(src, &dest, bad.size(), false, {}), TOpResult::orError) << at;
    EXPECT_EQ(src.Position(), bad.size()) << at;
    // The plain text has already been written in full when the code fails, so a caller must throw
    // the output away on orError.
    EXPECT_EQ(dest.Size(), data.size()) << at;
  }
  TEncryption c("pw", 2, 1000);
  TMemoryStream src(s);
  // Without a destination the call only checks the stream. Here it shows that the undamaged bytes
  // pass.
  EXPECT_EQ(c.DecryptStreamEx(src, nullptr, s.size(), false, {}), TOpResult::orOk);
}

TEST(Encryption, SourceEndingBeforeTheAnnouncedLengthFailsInsteadOfWaiting)
{
  const QByteArray s = Encrypt("pw", 1, RandomData(3000));
  TEncryption c("pw", 1, 1000);
  TTrickleStream src(s, 300);
  // Reads of at most 300 bytes are no sign of the end, but the missing 5000 are an error.
  EXPECT_EQ(c.DecryptStreamEx(src, nullptr, s.size() + 5000, false, {}), TOpResult::orError);
  TEncryption d("pw", 1, 1000);
  TMemoryStream tooShort(s);
  // Mode 1 needs 20 bytes for header and code alone, so an announced length of 15 fails although
  // the stream holds more.
  EXPECT_EQ(d.DecryptStreamEx(tooShort, nullptr, 15, false, {}), TOpResult::orError);
}

TEST(Encryption, CancelAfterABlockEndsWithUserBreakAndNoTrailer)
{
  const QByteArray data = RandomData(5000);
  int calls = 0;
  const TStatusEvent cancelSecond = [&] { return ++calls == 2; };
  TEncryption c("pw", 1, 1000);
  TMemoryStream src(data), dest;
  EXPECT_EQ(c.EncryptStreamEx(src, dest, false, cancelSecond), TOpResult::orUserBreak);
  // The callback is asked after each block. The second 1000 bytes are already written when it says
  // stop, and the code is left out.
  EXPECT_EQ(dest.Size(), 10 + 2000);

  const QByteArray s = Encrypt("pw", 1, data);
  // The lambda counts in this variable, so it must start at 0 again to stop at the second block
  // here too.
  calls = 0;
  TMemoryStream in(s), out;
  EXPECT_EQ(c.DecryptStreamEx(in, &out, s.size(), false, cancelSecond), TOpResult::orUserBreak);
  EXPECT_EQ(out.Data(), data.left(2000));
}

TEST(Encryption, DestinationThatRefusesBytesGivesError)
{
  TEncryption c("pw", 1, 1000);
  TMemoryStream src(RandomData(5000));
  TFullStream<EWriteFileStreamError> full(3000, 112);
  // Header and two blocks take 2010 bytes; the third would need 3010 and does not fit in 3000.
  EXPECT_EQ(c.EncryptStreamEx(src, full, false, {}), TOpResult::orError);
  TFullStream<EWriteFileStreamError> none(0, 112);
  EXPECT_FALSE(c.WriteHeader(none));
}

// ---------------------------------------------------------------------------

TEST(AesStreams, DeflateThenEncryptInOnePassReadsBackThroughDecryptThenInflate)
{
  const QByteArray data = SampleData(300000);
  TEncryption cipher("pässwörd", 3, 65536);
  TRecordingStream file;
  {
    // The deflate stream owns the encrypting one, which works on cipher and file by reference, so
    // both must outlive this block.
    TZCompressionStream zip(std::make_unique<TAesEncryptStream>(cipher, file),
                            TZCompressionLevel::zcDefault, -15);
    for (qsizetype i = 0; i < data.size(); i += 7777)
      zip.Write(data.constData() + i, std::min<qsizetype>(7777, data.size() - i));
    // Finish flushes the deflater and then lets the cipher append its code; the decryption below
    // fails without it.
    zip.Finish();
  }
  // The end of the encryption is not passed on to the file, whose finish stays with its owner.
  EXPECT_EQ(file.FFinishCalls, 0);
  // Shows that the data was deflated before it was encrypted, since ciphertext hardly shrinks.
  EXPECT_LT(file.FData.size(), data.size() / 2);
  // The same bytes as the whole-stream operation reads.
  TMemoryStream check(file.FData);
  EXPECT_TRUE(cipher.DecryptStream(check, nullptr, file.FData.size(), false));

  TMemoryStream in(file.FData);
  TZDecompressionStream unzip(
      std::make_unique<TAesDecryptStream>(cipher, in, file.FData.size()), 0, -15);
  EXPECT_EQ(ReadAll(unzip, 5000), data);
  EXPECT_NO_THROW(unzip.Finish());
}

TEST(AesStreams, WrongPasswordRaisesPasswordErrorWhenTheReaderIsMade)
{
  const QByteArray salt = Hex("0001020304050607");
  const QByteArray s = MakeStream("right", 1, salt, "data");
  TEncryption wrong("wrong", 1, 4096);
  TMemoryStream in(s);
  // The constructor reads the header, so the caller learns of a wrong password before asking for
  // data.
  EXPECT_THROW(TAesDecryptStream(wrong, in, s.size()), EAesPasswordError);
}

TEST(AesStreams, DamagedDataRaisesAuthErrorBeforeTheReaderSeesTheEnd)
{
  const QByteArray data = RandomData(20000);
  QByteArray s = Encrypt("pw", 1, data);
  s[15000] = char(s[15000] ^ 0x80);
  TEncryption c("pw", 1, 4096);
  {
    TMemoryStream in(s);
    TAesDecryptStream r(c, in, s.size());
    EXPECT_THROW(ReadAll(r, 1000), EAesAuthError);
    char x;
    // A read after the failure throws again. Returning 0 would look like a normal end.
    EXPECT_THROW(r.Read(&x, 1), EAesError);
  }
  {
    // A reader that stops early: Finish() reads the rest and checks the code.
    TMemoryStream in(s);
    TAesDecryptStream r(c, in, s.size());
    QByteArray head(100, '\0');
    r.ReadBuffer(head.data(), 100);
    // The damage is at data offset 14990, so these bytes are right, and they are handed out before
    // the code has been checked.
    EXPECT_EQ(head, data.left(100));
    EXPECT_THROW(r.Finish(), EAesAuthError);
  }
  {
    const QByteArray good = Encrypt("pw", 1, data);
    TMemoryStream in(good);
    TAesDecryptStream r(c, in, good.size());
    QByteArray head(100, '\0');
    r.ReadBuffer(head.data(), 100);
    EXPECT_NO_THROW(r.Finish());
    // Finish has read the rest, and Position counts plain bytes without header and code.
    EXPECT_EQ(r.Position(), data.size());
  }
}

TEST(AesStreams, StreamThatEndsEarlyRaisesAuthError)
{
  const QByteArray s = Encrypt("pw", 1, RandomData(5000));
  TEncryption c("pw", 1, 4096);
  // The cut takes the 10-byte code and the last 10 ciphertext bytes, while the reader is told the
  // full length.
  TMemoryStream cut(s.left(s.size() - 20));
  TAesDecryptStream r(c, cut, s.size());
  EXPECT_THROW(ReadAll(r), EAesAuthError);
  TMemoryStream tiny(s.left(5));
  // Five bytes do not even hold the salt. This counts as a damaged stream, not as a wrong
  // password.
  EXPECT_THROW(TAesDecryptStream(c, tiny, 5), EAesAuthError);
}
