#pragma once
// The AES file cipher in the layout of AES-encrypted zip entries (AE-1, AE-2).
//
// An AES stream is: a random salt (8, 12 or 16 bytes for AES-128, -192,
// -256), a two-byte password verifier, the data enciphered with AES in
// counter mode (a little-endian counter over the first 8 bytes of the block,
// starting at 1), and the first 10 bytes of an HMAC-SHA1 over the enciphered
// data. Keys and verifier come from PBKDF2-HMAC-SHA1 with 1000 rounds over
// password and salt. The key mode (1 to 3) is not part of the stream; every
// container stores it beside it. The same bytes are the payload of an
// AES-encrypted zip entry, the body of ".enc" and ".gze" files and the
// stored form of passwords.
//
// Enciphering and authenticating are one pass over each block, in the
// caller's buffer or the object's work buffer; no plain text goes anywhere
// else. Salts come from the system's random source (RAND_bytes).
//
// A TEncryption object belongs to its caller and serves one stream at a time
// (WriteHeader or ReadHeader starts a fresh one and drops an unfinished one);
// one thread uses it at a time. The only cross-thread touch is the pause
// gate, which the user-interface thread opens and closes. The stream
// operations never raise: failures are false or orError.

#include "foundation/CBFunctions.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "transfer/PauseGate.h"

#include <QByteArray>
#include <QString>
#include <memory>

enum class TOpResult { orOk = 0, orError = 1, orUserBreak = 2 };

// Failures of the cipher streams (AesStreams.h) and of the random source.
TN_DECLARE_EXCEPTION(EAesError, EStreamError);
// The password verifier does not match: a wrong password.
TN_DECLARE_EXCEPTION(EAesPasswordError, EAesError);
// The authentication code does not match, or the data ends early.
TN_DECLARE_EXCEPTION(EAesAuthError, EAesError);
// The message of EAesPasswordError, by which a caller tells a wrong
// password from damaged data under the same result code.
QString WrongPasswordText();

// The bytes that the ciphers take for a password typed as text: its UTF-8 form.
QByteArray PasswordBytes(const QString& password);

// PBKDF2 with HMAC-SHA1 (RFC 2898); raises EAesError when the library fails.
QByteArray Pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int iterations,
                          int length);

// HMAC-SHA1 (RFC 2104), fed in pieces.
class THmacSha1 {
public:
  static constexpr int DigestSize = 20;
  THmacSha1();
  explicit THmacSha1(const QByteArray& key) : THmacSha1() { Init(key); }
  ~THmacSha1();
  THmacSha1(const THmacSha1&) = delete;
  THmacSha1& operator=(const THmacSha1&) = delete;

  // Starts a new code under key; raises EAesError when the library fails.
  void Init(const void* key, int length);
  void Init(const QByteArray& key) { Init(key.constData(), int(key.size())); }
  void Update(const void* data, qint64 length);
  // The 20-byte code; Init starts the next one.
  QByteArray Final();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The cipher state of one stream: counter, key stream, AES key schedule and
// the HMAC-SHA1 state under the authentication key.
struct TFCryptContext;

class TCrypt {
public:
  static constexpr int MaxPasswordLength = 128;
  static constexpr int TrailerSize = 10;
  static constexpr int VerifierSize = 2;

  // password: the first 128 bytes are used. mode: 1 AES-128, 2 AES-192,
  // 3 AES-256, anything else chooses by the password length. bufSize: the
  // work buffer of the stream operations (at least 1).
  TCrypt(const QByteArray& password, int mode, int bufSize);
  virtual ~TCrypt();
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;

  int KeyMode() const { return FMode; }
  // 1 to 3 as they are; any other value: below 32 password bytes AES-128,
  // 32 to 47 AES-192, 48 or more AES-256 (FixedKey becomes false).
  void SetKeyMode(int value);
  bool FixedKey() const { return FFixedKey; }

  static int KeyLength(int mode) { return 8 + 8 * mode; }
  static int SaltLength(int mode) { return 4 + 4 * mode; }
  // Salt and verifier.
  int GetHeaderSize() const { return SaltLength(FMode) + VerifierSize; }
  int GetTrailerSize() const { return TrailerSize; }

protected:
  int FMode = 1;
  bool FFixedKey = true;
  std::unique_ptr<TFCryptContext> FCryptCtx;
  QByteArray FPwd;
  int FCBufSize;
  std::unique_ptr<char[]> FCBuffer;
  TPauseGate* FEvent = nullptr;
};

class TEncryption : public TCrypt {
public:
  TEncryption(const QByteArray& password, int mode, int bufSize);
  ~TEncryption() override;

  // The pause gate of the worker this object serves, or nullptr; not owned.
  void SetEvent(TPauseGate* gate) { FEvent = gate; }
  // Called once per block with (acEncrypt or acDecrypt, running total, speedLimit).
  void SetOnProgress(TFileProgressEvent handler) { FOnProgress = std::move(handler); }

  // A fresh salt, keys and verifier; writes salt and verifier. False on any failure.
  bool WriteHeader(TStream& dest);
  // Reads salt and verifier and derives the keys; true when the verifier
  // matches. False on any failure.
  bool ReadHeader(TStream& source);
  // Enciphers in place, then adds the enciphered bytes to the code.
  void EncryptBlock(void* buffer, qint64 length);
  // Adds the enciphered bytes to the code, then deciphers in place.
  void DecryptBlock(void* buffer, qint64 length);
  // The two halves of EncryptBlock, for a caller that authenticates on a
  // second thread: CipherBlock enciphers in place; AuthenticateBlock adds
  // enciphered bytes to the code, in the order they were enciphered. One
  // thread at a time calls each.
  void CipherBlock(void* buffer, qint64 length);
  void AuthenticateBlock(const void* buffer, qint64 length);
  // Writes the 10-byte authentication code. False on any failure.
  bool WriteTrailer(TStream& dest);
  // Reads 10 bytes; true when they equal the code. False on any failure.
  bool ReadTrailer(TStream& source);

  // Enciphers source from its position to its end into dest: header, data,
  // trailer. A cancel (cancel() true after a block) writes no trailer.
  TOpResult EncryptStreamEx(TStream& source, TStream& dest, bool speedLimit,
                            const TStatusEvent& cancel);
  bool EncryptStream(TStream& source, TStream& dest, bool speedLimit);
  // Deciphers an AES stream of sLength bytes (header, data and trailer) from
  // the position of source into dest, or only checks it when dest is
  // nullptr. A wrong password fails after the header; damaged data after
  // the whole stream, with what was deciphered already in dest.
  TOpResult DecryptStreamEx(TStream& source, TStream* dest, qint64 sLength, bool speedLimit,
                            const TStatusEvent& cancel);
  bool DecryptStream(TStream& source, TStream* dest, qint64 sLength, bool speedLimit);

  // The raising forms under the cipher streams.
  // WriteHeader that raises (EAesError, or the write error of dest).
  void BeginEncryption(TStream& dest);
  // ReadHeader that raises on a failed read; false for a wrong password.
  bool BeginDecryption(TStream& source);
  // The 10-byte code of the stream; ends it.
  QByteArray FinishAuthCode();

private:
  void DeriveKeys(const QByteArray& salt, QByteArray* verifier);
  void RequireStream() const;

  TFileProgressEvent FOnProgress;
};
