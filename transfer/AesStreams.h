#pragma once
// The AES stream of TEncryption as stacked streams, so that deflate, cipher
// and file run in one pass without staging:
//
//   TZCompressionStream zip(std::make_unique<TAesEncryptStream>(cipher, file), level, -15);
//   ... zip.Write(...) ...; zip.Finish();   // last deflate block, then the code
//
//   TZDecompressionStream unzip(std::make_unique<TAesDecryptStream>(cipher, file, length), 0, -15);
//   ... unzip.Read(...) ...; unzip.Finish(); // checks the code
//
// The cipher object is the caller's and serves one of these streams at a
// time. Failures raise and stay: a stream that failed takes no more calls.

#include "transfer/AesLib.h"

class TMacPipeline;

// Writes the header when created, enciphers every write, and writes the
// authentication code in Finish(). From the second block of data on, the
// code is computed on a second thread one block behind the cipher; the
// bytes are the same as computed on one thread.
class TAesEncryptStream : public TStream {
public:
  // Raises when the header cannot be made or written.
  TAesEncryptStream(TEncryption& cipher, TInnerStream dest);
  ~TAesEncryptStream() override;

  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  // Only Seek(0, soCurrent): the plain bytes taken in.
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  // Writes the code, then finishes an owned stream below.
  void Finish() override;

private:
  void RequireHealthy() const;

  TEncryption& FCipher;
  TInnerStream FDest;
  // Two blocks: one is authenticated while the next is enciphered.
  std::unique_ptr<char[]> FBuffers[2];
  int FNext = 0;
  std::unique_ptr<TMacPipeline> FMac;  // ends before the buffers go
  qint64 FCount = 0;
  bool FFinished = false;
  bool FFailed = false;
};

// Reads the header when created (a wrong password raises EAesPasswordError)
// and deciphers the data of an AES stream of `length` bytes (header, data,
// code). The code is checked as soon as the last data byte was read, and in
// Finish(): a mismatch, or data that ends early, raises EAesAuthError, so a
// reader that reads until Read() returns 0 or calls Finish() never takes
// damaged data for good.
class TAesDecryptStream : public TStream {
public:
  TAesDecryptStream(TEncryption& cipher, TInnerStream source, qint64 length);

  qint64 Read(void* buffer, qint64 count) override;
  // Only Seek(0, soCurrent): the plain bytes delivered.
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  // The number of plain bytes.
  qint64 Size() override { return FDataLength; }
  // Reads and authenticates what is left, checks the code, then finishes an
  // owned stream below.
  void Finish() override;

private:
  void RequireHealthy() const;
  void CheckCode();

  TEncryption& FCipher;
  TInnerStream FSource;
  qint64 FDataLength = 0;
  qint64 FRemaining = 0;
  bool FChecked = false;
  bool FFailed = false;
};
