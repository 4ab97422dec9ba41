#pragma once
// The workers of the zip archive objects (ZipBase.h): each add,
// verification, extraction and comparison of one entry runs in one of them
// while the archive waits on its owner thread.
//
//   TZipWriteThread    packs a file or a stream into the archive stream
//   TZipVerifyThread   checks the data of an entry in the archive stream
//   TZipReadThread     extracts an entry into a file or a stream
//   TZipCompareThread  compares an entry with a file or a stream
//
// They follow the protocol of TCopyThread; every result carries the
// operation "Zip" (OpZip). A worker touches only the archive stream it is
// given (positioned at the entry's data, or at its local header where the
// worker reads that itself), its own streams and the cipher object, and
// the archive uses none of them until the worker is done. After Done() the
// archive reads ErrorCode, SysErrorMsg, Crc, UncompressedTotal and
// CompressedTotal.
//
// Entry data moves in one pass through stacked streams: deflate and the AES
// stream on the way in, the AES stream and inflate on the way out. Nothing
// is staged, and AES entries are inflated only when the AES field's method
// is deflate.

#include "transfer/PackThreads.h"
#include "transfer/UnpackThreads.h"

#include <memory>

class TZipThread : public TGZipThread {
public:
  ~TZipThread() override;

protected:
  TZipThread(const QString& fileName, TEncryption* encryption, bool speedLimit, int bufSize,
             TThreadPriority priority, TFileProgressEvent onProgress);

  bool FSpeedLimit;
};

class TZipWriteThread : public TZipThread {
public:
  // Packs the file fileName into zStream at its position: deflated with
  // compress (a file that is not empty), inside the AES stream with a
  // cipher. Without zStream only the CRC and the size of the file are taken.
  TZipWriteThread(const QString& fileName, TEncryption* encryption, TStream* zStream, bool compress,
                  bool speedLimit, int bufSize, TThreadPriority priority = TThreadPriority::tpNormal,
                  TFileProgressEvent onProgress = {});
  // The same for the stream source from its position, which the worker
  // owns and frees (also when packing fails, or never starts).
  TZipWriteThread(std::unique_ptr<TStream> source, TEncryption* encryption, TStream* zStream, bool compress,
                  bool speedLimit, int bufSize, TThreadPriority priority = TThreadPriority::tpNormal,
                  TFileProgressEvent onProgress = {});
  ~TZipWriteThread() override;

protected:
  void Execute() override;
  // OpenFile the file cannot be opened, UndefinedStream no source; the
  // values of the packing loops (ReadFile the source changed meanwhile,
  // WriteFile, LowDiskSpace, EncryptionFailed, Cancelled).
  int PackEntry();

private:
  std::unique_ptr<TStream> FGivenSource;
  TStream* FZStream;
};

class TZipVerifyThread : public TZipThread {
public:
  // Checks length bytes of entry data at zStream's position: with a cipher
  // its password verifier and authentication code, else inflated (with
  // compress) or read, against crc.
  TZipVerifyThread(TEncryption* encryption, quint32 crc, TStream& zStream, qint64 length, qint64 uSize,
                   bool compress, bool speedLimit, int bufSize,
                   TThreadPriority priority = TThreadPriority::tpNormal, TFileProgressEvent onProgress = {});
  ~TZipVerifyThread() override;

protected:
  void Execute() override;
  // 0, Cancelled, VerificationFailed (another CRC, a wrong password or a
  // wrong code) or the read error.
  int VerifyData();

private:
  quint32 FExpectedCrc;
  TStream& FZStream;
  qint64 FLength;
  qint64 FSize;
};

class TZipReadThread : public TUnZipThread {
public:
  // Extracts the entry zipInfo, whose data starts at zStream's position,
  // into the new file fileName (written under a temporary name, put in
  // place only when the entry's data is complete and checked).
  TZipReadThread(TStream& zStream, const QString& fileName, TEncryption* encryption,
                 const TZipFileInfo& zipInfo, bool speedLimit, int bufSize,
                 TThreadPriority priority = TThreadPriority::tpNormal, TFileProgressEvent onProgress = {});
  // The same into dest, which the caller keeps: a caller that writes a file
  // drops it unless the worker succeeded.
  TZipReadThread(TStream& zStream, TStream& dest, TEncryption* encryption, const TZipFileInfo& zipInfo,
                 bool speedLimit, int bufSize, TThreadPriority priority = TThreadPriority::tpNormal,
                 TFileProgressEvent onProgress = {});
  // Reads the local header at zStream's position itself; no cipher.
  TZipReadThread(TStream& zStream, TStream& dest, bool speedLimit, int bufSize,
                 TThreadPriority priority = TThreadPriority::tpNormal, TFileProgressEvent onProgress = {});
  ~TZipReadThread() override;

  // The entry as the worker used it (with its own local header read).
  const TZipFileInfo& ZipInfo() const { return FZipInfo; }

protected:
  void Execute() override;
  // CreateFile the file cannot be created, UndefinedStream no destination, ReadFile no local
  // header; then the values of ReadEntryData.
  int ExtractToDest();
  // ReadZipEntry (CopyThreads.h) from the archive stream.
  int ReadEntryData(const TZipFileInfo& info, TStream* dest);
  // For a destination stream: UndefinedStream without one; reads the local header
  // when asked (ReadFile).
  int ReadLocalHeaderIfAsked();

  TStream& FZStream;
  TStream* FDestStream = nullptr;
  TZipFileInfo FZipInfo;
  bool FRdLocalHeader = false;
  bool FSpeedLimit;
};

// Compares an entry with the file (the constructors' name) or the stream
// that is its destination; writes nothing. 0 equal, SizeMismatch another size
// (before any data is read), DifferentContent other content, FileNotFound no such file, OpenFile
// it cannot be opened; a damaged entry reports the damage (ReadFile, DecryptionFailed).
class TZipCompareThread : public TZipReadThread {
public:
  using TZipReadThread::TZipReadThread;
  ~TZipCompareThread() override;

protected:
  void Execute() override;
  int CompareWithDest();
  int CompareData(TStream& dest);
};
