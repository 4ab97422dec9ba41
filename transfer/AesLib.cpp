/*
 * Encrypts and decrypts streams with a password, using AES in counter mode and an HMAC-SHA1 code
 * over the enciphered bytes. A stream consists of a random salt, a password verifier, the data and
 * a shortened code. The header calls derive the keys from password and salt and start
 * TFCryptContext, which holds the key stream position and the running code; the block calls
 * advance both, and the trailer call ends the stream. Block calls outside that span throw. The
 * stream functions run the whole sequence and turn exceptions into results.
 */
#include "transfer/AesLib.h"

#include "foundation/Translation.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

// Part of the format: another count yields other keys and another verifier, and streams written
// before could not be read.
constexpr int Pbkdf2Rounds = 1000;
// Key stream made per refill: 1024 counter blocks enciphered in one call,
// small enough to stay in the cache while the same bytes are authenticated.
constexpr int KeyStreamBlocks = 1024;
// 1024 * 16 = 16384 bytes.
constexpr int KeyStreamSize = KeyStreamBlocks * 16;

[[noreturn]] void RaiseLibraryError(const char* what)
{
  throw EAesError(_("The cryptographic library failed: %1").arg(QString::fromLatin1(what)));
}

// ECB enciphers the counter blocks, not the data; the XOR with the result is what makes it counter
// mode. Mode 3 falls under default.
const EVP_CIPHER* EcbCipher(int mode)
{
  switch (mode) {
  case 1: return EVP_aes_128_ecb();
  case 2: return EVP_aes_192_ecb();
  default: return EVP_aes_256_ecb();
  }
}

// Works in steps of eight bytes and finishes singly: for n = 20 two words, then bytes 16 to 19.
// The memcpy calls allow buffers of any alignment.
void XorBytes(unsigned char* data, const unsigned char* key, qint64 n)
{
  qint64 i = 0;
  for (; i + 8 <= n; i += 8) {
    quint64 a, b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, key + i, 8);
    a ^= b;
    std::memcpy(data + i, &a, 8);
  }
  for (; i < n; ++i)
    data[i] ^= key[i];
}

}  // namespace

QString WrongPasswordText()
{
  return _("Wrong password: the password verifier does not match");
}

// Limits on the password length count these UTF-8 bytes, not characters; "ä" takes two.
QByteArray PasswordBytes(const QString& password)
{
  return password.toUtf8();
}

QByteArray Pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int iterations,
                          int length)
{
  QByteArray out(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                        iterations, EVP_sha1(), length,
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    RaiseLibraryError("PBKDF2");
  return out;
}

// ---------------------------------------------------------------------------

struct THmacSha1::TImpl {
  EVP_MAC* Mac = nullptr;
  EVP_MAC_CTX* Ctx = nullptr;
};

THmacSha1::THmacSha1() : FImpl(std::make_unique<TImpl>())
{
  FImpl->Mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
  if (FImpl->Mac)
    FImpl->Ctx = EVP_MAC_CTX_new(FImpl->Mac);
  // A constructor that throws gets no destructor call, so the fetched algorithm has to be released
  // here. EVP_MAC_free accepts null.
  if (!FImpl->Ctx) {
    EVP_MAC_free(FImpl->Mac);
    RaiseLibraryError("HMAC");
  }
}

THmacSha1::~THmacSha1()
{
  EVP_MAC_CTX_free(FImpl->Ctx);
  EVP_MAC_free(FImpl->Mac);
}

// Starts a new code and drops what an unfinished one had gathered, so one object serves many
// streams.
void THmacSha1::Init(const void* key, int length)
{
  // A writable array, because the OpenSSL parameter takes a non-const pointer; length 0 makes it
  // measure the string itself.
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end()};
  // A zero-length key still needs a valid pointer.
  static const unsigned char empty = 0;
  const auto* k = length > 0 ? static_cast<const unsigned char*>(key) : &empty;
  if (EVP_MAC_init(FImpl->Ctx, k, size_t(length), params) != 1)
    RaiseLibraryError("HMAC init");
}

void THmacSha1::Update(const void* data, qint64 length)
{
  // Empty pieces are skipped, so the null or unused pointer of an empty block does not reach the
  // library.
  if (length > 0 && EVP_MAC_update(FImpl->Ctx, static_cast<const unsigned char*>(data),
                                   size_t(length)) != 1)
    RaiseLibraryError("HMAC update");
}

QByteArray THmacSha1::Final()
{
  QByteArray out(DigestSize, '\0');
  size_t len = 0;
  if (EVP_MAC_final(FImpl->Ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                    size_t(out.size())) != 1 ||
      len != size_t(DigestSize))
    RaiseLibraryError("HMAC final");
  return out;
}

// ---------------------------------------------------------------------------

struct TFCryptContext {
  TFCryptContext()
  {
    Aes = EVP_CIPHER_CTX_new();
    if (!Aes)
      RaiseLibraryError("AES");
  }
  // The key stream would reveal the data to anyone holding the enciphered bytes, so it is wiped; a
  // plain memset before the end of the lifetime might be optimised away.
  ~TFCryptContext()
  {
    EVP_CIPHER_CTX_free(Aes);
    OPENSSL_cleanse(KeyStream, sizeof KeyStream);
    OPENSSL_cleanse(Counter, sizeof Counter);
  }

  // Active goes off first and on last, so a failure in between leaves the context unusable rather
  // than half set up.
  void Start(int mode, const unsigned char* aesKey, const QByteArray& macKey)
  {
    Active = false;
    if (EVP_EncryptInit_ex(Aes, EcbCipher(mode), nullptr, aesKey, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(Aes, 0) != 1)
      RaiseLibraryError("AES init");
    Mac.Init(macKey);
    std::memset(Counter, 0, sizeof Counter);
    CounterValue = 0;
    // Marks the key stream as used up, which makes the first block call refill it.
    KeyPos = KeyStreamSize;
    Mode = mode;
    Active = true;
  }

  // The next blocks of key stream: the counter incremented as a
  // little-endian number over the first 8 bytes, each value enciphered.
  void Refill()
  {
    // The counter goes up before it is stored, so the first block of a stream carries 1, not 0.
    // The second refill begins at 1025.
    for (int i = 0; i < KeyStreamBlocks; ++i) {
      ++CounterValue;
      qToLittleEndian<quint64>(CounterValue, Counter + 16 * i);
    }
    int outLen = 0;
    if (EVP_EncryptUpdate(Aes, KeyStream, &outLen, Counter, KeyStreamSize) != 1 ||
        outLen != KeyStreamSize)
      RaiseLibraryError("AES");
    KeyPos = 0;
  }

  // Enciphers or deciphers in place; authenticates the enciphered bytes
  // after (enciphering) or before (deciphering) the XOR, piece by piece.
  void Apply(unsigned char* data, qint64 length, bool encrypt)
  {
    // The position outlives the call, so blocks may have any length. After Start, 20000 bytes take
    // 16384 from the first refill and 3616 from the second; the next call goes on at 3616.
    while (length > 0) {
      if (KeyPos == KeyStreamSize)
        Refill();
      const qint64 n = std::min<qint64>(length, KeyStreamSize - KeyPos);
      if (!encrypt)
        Mac.Update(data, n);
      XorBytes(data, KeyStream + KeyPos, n);
      if (encrypt)
        Mac.Update(data, n);
      KeyPos += int(n);
      data += n;
      length -= n;
    }
  }

  // The cipher alone, without the code.
  void Xor(unsigned char* data, qint64 length)
  {
    // Shares the key stream position with Apply. A caller who uses this must pass the enciphered
    // bytes to the code separately, as AuthenticateBlock does.
    while (length > 0) {
      if (KeyPos == KeyStreamSize)
        Refill();
      const qint64 n = std::min<qint64>(length, KeyStreamSize - KeyPos);
      XorBytes(data, KeyStream + KeyPos, n);
      KeyPos += int(n);
      data += n;
      length -= n;
    }
  }

  EVP_CIPHER_CTX* Aes = nullptr;
  THmacSha1 Mac;
  // Counter blocks of one refill; bytes 8 to 15 of each stay zero.
  unsigned char Counter[KeyStreamSize] = {};
  unsigned char KeyStream[KeyStreamSize] = {};
  quint64 CounterValue = 0;
  int KeyPos = KeyStreamSize;
  int Mode = 1;
  int PwdLength = 0;
  // True from a successful Start until the code is taken or a new header begins.
  bool Active = false;
};

// ---------------------------------------------------------------------------

TCrypt::TCrypt(const QByteArray& password, int mode, int bufSize)
    : FCryptCtx(std::make_unique<TFCryptContext>()),
      FPwd(password.constData(), std::min<qsizetype>(password.size(), MaxPasswordLength)),
      FCBufSize(bufSize)
{
  // With a size of 0 the loops of the stream functions would read nothing and run forever.
  if (bufSize < 1)
    throw std::invalid_argument("TCrypt: the work buffer needs at least one byte");
  FCBuffer.reset(new char[size_t(bufSize)]);
  SetKeyMode(mode);
  FFixedKey = true;
  FCryptCtx->PwdLength = int(FPwd.size());
}

TCrypt::~TCrypt()
{
  OPENSSL_cleanse(FPwd.data(), size_t(FPwd.size()));
  OPENSSL_cleanse(FCBuffer.get(), size_t(FCBufSize));
}

// Values 1 to 3 set the key size directly. Anything else chooses it by the password's length in
// bytes, after the cut to the maximum: 31 gives mode 1, 32 gives 2, 48 gives 3.
void TCrypt::SetKeyMode(int value)
{
  if (value >= 1 && value <= 3) {
    FMode = value;
    return;
  }
  const qsizetype n = FPwd.size();
  FMode = n < 32 ? 1 : n < 48 ? 2 : 3;
  FFixedKey = false;
}

// ---------------------------------------------------------------------------

TEncryption::TEncryption(const QByteArray& password, int mode, int bufSize)
    : TCrypt(password, mode, bufSize)
{
}

TEncryption::~TEncryption() = default;

// One derivation supplies everything in a fixed order: k bytes of AES key, k bytes of HMAC key,
// then the verifier. Both sides must split it alike.
void TEncryption::DeriveKeys(const QByteArray& salt, QByteArray* verifier)
{
  const int k = KeyLength(FMode);
  QByteArray keys = Pbkdf2HmacSha1(FPwd, salt, Pbkdf2Rounds, 2 * k + VerifierSize);
  const QByteArray macKey(keys.constData() + k, k);
  *verifier = QByteArray(keys.constData() + 2 * k, VerifierSize);
  // The derived keys are wiped on both ways out, and the exception goes on to the caller.
  try {
    FCryptCtx->Start(FMode, reinterpret_cast<const unsigned char*>(keys.constData()), macKey);
  } catch (...) {
    OPENSSL_cleanse(keys.data(), size_t(keys.size()));
    throw;
  }
  OPENSSL_cleanse(keys.data(), size_t(keys.size()));
}

void TEncryption::RequireStream() const
{
  if (!FCryptCtx->Active)
    throw std::logic_error("TEncryption: no stream started (WriteHeader or ReadHeader first)");
}

void TEncryption::BeginEncryption(TStream& dest)
{
  FCryptCtx->Active = false;
  // A new salt per stream matters because the counter restarts at 1: the same password and salt
  // would repeat the key stream, and two texts could be compared through it.
  QByteArray salt(SaltLength(FMode), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
    RaiseLibraryError("RAND_bytes");
  QByteArray verifier;
  DeriveKeys(salt, &verifier);
  dest.Write(salt + verifier);
}

// False means that the verifier differs; a failed read throws instead. The context is already
// started by then, so the caller has to heed the result. A match is no proof of the right
// password, which the trailer has to confirm.
bool TEncryption::BeginDecryption(TStream& source)
{
  FCryptCtx->Active = false;
  QByteArray salt(SaltLength(FMode), '\0');
  source.ReadBuffer(salt.data(), salt.size());
  QByteArray verifier;
  DeriveKeys(salt, &verifier);
  char stored[VerifierSize];
  source.ReadBuffer(stored, VerifierSize);
  return std::memcmp(stored, verifier.constData(), VerifierSize) == 0;
}

// Keeps the first TrailerSize bytes of the digest and closes the stream; further block calls throw
// until the next header.
QByteArray TEncryption::FinishAuthCode()
{
  RequireStream();
  FCryptCtx->Active = false;
  return FCryptCtx->Mac.Final().left(TrailerSize);
}

bool TEncryption::WriteHeader(TStream& dest)
{
  try {
    BeginEncryption(dest);
    return true;
  } catch (...) {
    return false;
  }
}

// A wrong password and a failed read both give false here; BeginDecryption tells them apart.
bool TEncryption::ReadHeader(TStream& source)
{
  try {
    return BeginDecryption(source);
  } catch (...) {
    return false;
  }
}

void TEncryption::EncryptBlock(void* buffer, qint64 length)
{
  RequireStream();
  FCryptCtx->Apply(static_cast<unsigned char*>(buffer), length, true);
}

void TEncryption::DecryptBlock(void* buffer, qint64 length)
{
  RequireStream();
  FCryptCtx->Apply(static_cast<unsigned char*>(buffer), length, false);
}

void TEncryption::CipherBlock(void* buffer, qint64 length)
{
  RequireStream();
  FCryptCtx->Xor(static_cast<unsigned char*>(buffer), length);
}

void TEncryption::AuthenticateBlock(const void* buffer, qint64 length)
{
  RequireStream();
  FCryptCtx->Mac.Update(buffer, length);
}

bool TEncryption::WriteTrailer(TStream& dest)
{
  try {
    dest.Write(FinishAuthCode());
    return true;
  } catch (...) {
    return false;
  }
}

bool TEncryption::ReadTrailer(TStream& source)
{
  try {
    // The code is taken before the stored one is read, so the stream counts as ended even if the
    // trailer is cut short.
    const QByteArray code = FinishAuthCode();
    char stored[TrailerSize];
    if (source.ReadFull(stored, TrailerSize) != TrailerSize)
      return false;
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    return CRYPTO_memcmp(stored, code.constData(), TrailerSize) == 0;
  } catch (...) {
    return false;
  }
}

TOpResult TEncryption::EncryptStreamEx(TStream& source, TStream& dest, bool speedLimit,
                                       const TStatusEvent& cancel)
{
  if (!WriteHeader(dest))
    return TOpResult::orError;
  // An empty source still yields a header and a trailer. If the length is an exact multiple of the
  // buffer, one more read of 0 bytes ends the loop.
  try {
    qint64 total = 0;
    for (;;) {
      if (FEvent)
        FEvent->Wait();
      // Filling the whole buffer makes a short block mean the end, also for
      // sources that deliver less than asked.
      const qint64 n = source.ReadFull(FCBuffer.get(), FCBufSize);
      total += n;
      if (FOnProgress)
        FOnProgress(TFileAction::acEncrypt, total, speedLimit);
      EncryptBlock(FCBuffer.get(), n);
      if (n > 0)
        dest.Write(FCBuffer.get(), n);
      // Asked after the block is written; a break leaves dest without a trailer.
      if (cancel && cancel())
        return TOpResult::orUserBreak;
      if (n < FCBufSize)
        break;
    }
  } catch (...) {
    return TOpResult::orError;
  }
  return WriteTrailer(dest) ? TOpResult::orOk : TOpResult::orError;
}

bool TEncryption::EncryptStream(TStream& source, TStream& dest, bool speedLimit)
{
  return EncryptStreamEx(source, dest, speedLimit, {}) == TOpResult::orOk;
}

TOpResult TEncryption::DecryptStreamEx(TStream& source, TStream* dest, qint64 sLength,
                                       bool speedLimit, const TStatusEvent& cancel)
{
  if (!ReadHeader(source))
    return TOpResult::orError;
  // sLength covers header and trailer too. If nothing lies between them, remaining is 0 and the
  // code is checked at once.
  qint64 remaining = sLength - GetHeaderSize() - TrailerSize;
  if (remaining < 0)
    return TOpResult::orError;
  try {
    qint64 total = 0;
    while (remaining > 0) {
      if (FEvent)
        FEvent->Wait();
      // The limit keeps the last read from running into the trailer.
      const qint64 want = std::min<qint64>(FCBufSize, remaining);
      const qint64 n = source.ReadFull(FCBuffer.get(), want);
      total += n;
      if (FOnProgress)
        FOnProgress(TFileAction::acDecrypt, total, speedLimit);
      DecryptBlock(FCBuffer.get(), n);
      // Without dest the data is just checked. With it, plain text is written before the code is
      // known to match, so after any result but orOk the output must not be used.
      if (n > 0 && dest)
        dest->Write(FCBuffer.get(), n);
      remaining -= n;
      if (cancel && cancel())
        return TOpResult::orUserBreak;
      // The source ended before the announced length: no code can match.
      if (n < want)
        return TOpResult::orError;
    }
  } catch (...) {
    return TOpResult::orError;
  }
  return ReadTrailer(source) ? TOpResult::orOk : TOpResult::orError;
}

bool TEncryption::DecryptStream(TStream& source, TStream* dest, qint64 sLength, bool speedLimit)
{
  return DecryptStreamEx(source, dest, sLength, speedLimit, {}) == TOpResult::orOk;
}
