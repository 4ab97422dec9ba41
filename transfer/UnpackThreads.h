#pragma once
// The restore side of the packed single-file copies, and their comparison:
//
//   TDecryptThread   ".enc" copies (a plain copy without a cipher)
//   TGUnZipThread    ".gz" and ".gze" copies, also gzip files of other tools
//   TUnZipThread     single-entry ".zip" copies
//   TCompareThread   a copy in any of the forms against its reference file
//
// The worker protocol, the result codes and the destination rule are those
// of TCopyThread (CopyThreads.h): a restored file is written under a
// temporary name beside the destination and put in place only when its data
// is complete and checked (gzip trailer, zip CRC, AES authentication code).
// A wrong password, damaged data or a cancel removes the temporary file, so
// an existing destination stays byte for byte as it was.
//
// Unpacking is one pass over stacked streams: the cipher stream, inflate
// and the destination (or, for a comparison, the reference file) take each
// block in turn; no plain text is staged anywhere, in memory or on disk.
//
// Restored files get, with CopyTimeStamp and CopyAttr (the defaults), the
// write time the packed form carries (gzip MTIME, ".enc" header; the
// packed file's own, exact to the nanosecond, where it is of that second)
// or else the packed file's, and the attributes of the ".enc" header or of
// the packed file. With CopyXattrs every form takes the named streams
// (extended attributes) of the packed file, which the backup gave it. Steps return 0 or a step value; the worker adds its
// operation (ErrorType).

#include "transfer/CopyThreads.h"

#include <memory>

// ".enc" copies: OpDecrypt with a cipher, else a plain copy (OpCopy).
class TDecryptThread : public TCopyThread {
public:
  TDecryptThread(const QString& sourceName, const QString& destName, TEncryption* encryption, int bufSize,
                 TThreadPriority priority = TThreadPriority::tpNormal);
  ~TDecryptThread() override;

protected:
  void Execute() override;
  int DecryptFile();
};

// The constructors of the unpacking workers (OpGunzip unless a subclass
// names its own operation bits, as the comparing and zip workers do). Each
// worker still stops itself in its own destructor, before its state goes.
class TUnpackThread : public TCopyThread {
public:
  TUnpackThread(const QString& sourceName, const QString& destName, TEncryption* encryption, int bufSize,
                TThreadPriority priority = TThreadPriority::tpNormal)
      : TUnpackThread(sourceName, destName, encryption, TCopyResult::OpGunzip, bufSize, priority)
  {
  }

protected:
  TUnpackThread(const QString& sourceName, const QString& destName, TEncryption* encryption, int errFlag,
                int bufSize, TThreadPriority priority)
      : TCopyThread(sourceName, destName, encryption, errFlag, bufSize, priority)
  {
  }
};

// ".gz" and ".gze" copies (OpGunzip). The file name stored in the header is
// not used: the caller names the destination.
class TGUnZipThread : public TUnpackThread {
public:
  using TUnpackThread::TUnpackThread;
  ~TGUnZipThread() override;

protected:
  void Execute() override;
  int GUnzipFile();
  // ReadGzHeader: 0, 4 (a read failed) or 8 (no gzip header).
  int GetGzHeaderEx(TStream& stream, QString& fileName, quint32& unixTime, int& keyMode, qint64& cSize,
                    qint64& uSize);
  int GetGzHeader(TStream& stream, int& keyMode, qint64& cSize, qint64& uSize);
  // The 8-byte trailer at stream's position against the inflated data:
  // ReadFile unreadable, CorruptFile another CRC or size.
  int CheckTrailer(TStream& stream, qint64 uSize);
  // The same for a member of memberSize bytes; uSize -1 is not checked.
  int CheckTrailer(TStream& stream, qint64 uSize, qint64 memberSize);
  // The deflate data at source's position and every member after it, to
  // the end of the file, into dest; each trailer checked, then uSize
  // (the header's) where it stands for the whole. Crc becomes the CRC of
  // all of it. ReadFile, CorruptFile (damage), or a write error.
  int InflateMembers(TStream& source, TStream& dest, qint64 uSize);
  // Whether source holds only zero bytes from from to end; else it is put
  // back at from. 0 or the read error.
  int OnlyZerosFollow(TStream& source, qint64 from, qint64 end, bool& zeros);

  // What the last header read found.
  TGzHeaderNotes FGzNotes;
};

// Single-entry ".zip" copies (OpGunzip); the restored file gets the times and
// attributes of the ".zip" file.
class TUnZipThread : public TUnpackThread {
public:
  using TUnpackThread::TUnpackThread;
  ~TUnZipThread() override;

protected:
  void Execute() override;
  int UnzipFile();
};

// Compares a copy (verifyName: plain, ".gz", ".gze", ".enc" or ".zip")
// with its reference file (refName), unpacking the copy on the fly; writes
// nothing. Operation: OpZip with zipCompress, else OpGunzip with
// compress, else OpDecrypt with a cipher, else 0. Results: 0 equal,
// SizeMismatch other size (found from the headers before any data is
// read), DifferentContent other content, FileNotFound no reference, warning
// FileNotFound no copy, OpenFile / warning OpenFile not openable; a damaged
// copy reports the damage (ReadFile, DecryptionFailed) rather than
// a difference.
class TCompareThread : public TGUnZipThread {
public:
  TCompareThread(const QString& verifyName, const QString& refName, TEncryption* encryption, bool compress,
                 bool zipCompress, int bufSize, TThreadPriority priority = TThreadPriority::tpNormal);
  ~TCompareThread() override;

protected:
  void Execute() override;
  int CompareEncrypted(TStream& reference, TStream& copy);
  int CompareGzip(TStream& reference, TStream& copy);
  int CompareZip(TStream& reference, TStream& copy);

  bool FZipCompress = false;

private:
  int CompareFiles();
  // The size of stream: 0, or ReadFile with the message when it cannot be read.
  int ReadSize(TStream& stream, qint64& size);
};

// A destination that compares what is written to it with a reference
// stream, from the reference's start, instead of keeping it. It never
// raises: after the first difference it takes the rest unchecked, so the
// unpacking in front of it still runs to its end and reports damage first.
class TCompareStream : public TStream {
public:
  TCompareStream(TStream& reference, qint64 bufSize);

  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;

  // 0 when all written equals the whole reference; else SizeMismatch (shorter or
  // longer), DifferentContent (other content) or ReadFile (the reference unreadable).
  int Result();
  const QString& Message() const { return FMessage; }

private:
  TStream& FReference;
  std::unique_ptr<char[]> FBuffer;
  qint64 FBufSize;
  qint64 FCompared = 0;
  qint64 FWritten = 0;
  int FResult = 0;
  QString FMessage;
};
