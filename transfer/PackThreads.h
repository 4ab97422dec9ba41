#pragma once
// The packing workers. TGZipThread writes ".gz" and ".gze" copies and holds
// the steps of the other packed forms (single-entry ".zip", ".enc") and
// their checks; the archive and upload workers build on it. TFileCopyThread
// is the backup worker: per file it makes a plain copy, a system copy, a
// single-entry zip, a gzip or an encrypted copy, as its options say, and
// verifies it on request.
//
// Packed copies are made in one pass: each block is deflated, enciphered
// (AES-CTR) and authenticated (HMAC-SHA1) on its way to the destination;
// no plain or deflated data is staged anywhere. The frames are those of
// PackedFormats.h.
//
// The worker protocol, the destination rule (a temporary name, put in
// place only when the copy is complete and, when asked, verified) and the
// result codes are those of TCopyThread. Steps return 0 or a step value;
// the worker adds its operation: OpGzip, OpZip, OpEncrypt or OpCopy
// (TCopyResult in FileErrors.h).

#include "transfer/CopyThreads.h"
#include "transfer/PackedFormats.h"

#include <functional>

class TGZipThread : public TCopyThread {
public:
  // encryption (or nullptr) serves this worker and stays the caller's.
  TGZipThread(const QString& sourceName, const QString& destName, TEncryption* encryption, int bufSize,
              TThreadPriority priority = TThreadPriority::tpNormal);
  ~TGZipThread() override;

  // The name stored in the gzip header; the name part of the source at first.
  const QString& Filename() const { return FName; }
  void SetFilename(const QString& name) { FName = name; }
  TZCompressionLevel CompressionLevel() const { return FCompLevel; }
  void SetCompressionLevel(TZCompressionLevel level) { FCompLevel = level; }
  // The stored name becomes the record's name.
  void SetStreamSource(const TFileData& data) override;

protected:
  // GZipFile, then FinishThread.
  void Execute() override;

  // The whole ".gz" or ".gze" copy (opens and releases the streams).
  int GZipFile();
  // Re-reads the copy: inflates it and compares the CRC, or checks the
  // cipher's verifier and authentication code.
  int VerifyGzip();
  // The data of an entry at the destination's position: deflated when
  // compress and the source is not empty, inside the AES stream with a
  // cipher. CTotal becomes the bytes written. speedLimit goes with the
  // progress of the passes.
  int WriteStreamData(TStream& source, bool compress, bool speedLimit = true);
  // The whole ".zip" copy into the open streams; the caller finishes it.
  int ZipSingleFile(bool compress);
  int VerifyZipCopy();
  // The ".enc" copy (opens and releases the streams) and its check.
  int EncryptFile();
  int VerifyEncrypted();
  // Verification of a plain or system copy: its CRC against the source's.
  int VerifyPlainCopy();
  // The source's write time (Unix seconds) and attributes for the headers.
  quint32 SourceUnixTime() const;
  quint16 SourceAttr() const;

  QString FName;

private:
  // Runs body with the stream that takes the stored data: an AES stream
  // over the destination with a cipher (whose code is written after a
  // successful body), else the destination itself.
  int WithCipher(const std::function<int(TStream&)>& body);
  // source to its end into the AES stream dest, block by block.
  int EncryptData(TStream& source, TStream& dest, bool speedLimit);
  // The frame's parts before and after the data; a failed write is
  // frameError (a full device aside). EndFrame sets CTotal.
  int BeginFrame(TPackedWriter& writer, int frameError);
  int EndFrame(TPackedWriter& writer, int frameError);
  // The whole source packed into the open streams: writer's frame around
  // what data writes, which must be all of the source. Releases the streams
  // after a failure, else finishes the copy.
  int PackSource(TPackedWriter& writer, int frameError, const std::function<int()>& data);
  int SourceSizeChanged(qint64 expected);
  // Runs a verification pass, which sums what it reads into FCrc and UTotal
  // from zero; afterwards the CRC and the counts are those of the packing.
  int CheckPass(const std::function<int()>& pass);
  // Deciphers length bytes of copy without keeping them: the verifier and
  // the authentication code must hold.
  int CheckCipherData(TStream& copy, qint64 length);
};

// A source that changes while it is read (its size, times or identity
// moved between the open and the end of the copy) is copied again, up to
// CopyAttempts times in all; a copy that never saw it still is kept all the
// same, with the warning SourceChanged and a write time one day before the
// source's, so that the next run copies it again.
class TFileCopyThread : public TGZipThread {
public:
  static constexpr int CopyAttempts = 3;

  // The options set the worker's fields; the operation is zip with
  // coZipCompress, gzip with coCompress, encrypt with a cipher, else copy.
  TFileCopyThread(const QString& sourceName, const QString& destName, TEncryption* encryption,
                  TCopyOptions options, int bufSize, TThreadPriority priority = TThreadPriority::tpNormal);
  ~TFileCopyThread() override;

protected:
  void Execute() override;

  bool FZipCompress = false;

private:
  // One copy of the source in the form the options say: 0 or a step value.
  int CopyOnce();
  // The source is not as it was when this copy opened it.
  bool SourceMoved() const;
  // Drops the copy made, for another one.
  void DropCopy();
  // The kept copy of a moving source gets a time the next run does not take
  // for the source's own.
  void AgeCopy();
};
