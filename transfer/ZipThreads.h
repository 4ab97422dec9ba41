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
  TZipThread(const QString& AFileName, TEncryption* AEncryption, bool ASpeedLimit, int ABufSize,
             TThreadPriority APriority, TFileProgressEvent AOnProgress);

  bool FSpeedLimit;
};

class TZipWriteThread : public TZipThread {
public:
  // Packs the file AFileName into ZStream at its position: deflated with
  // ACompress (a file that is not empty), inside the AES stream with a
  // cipher. Without ZStream only the CRC and the size of the file are taken.
  TZipWriteThread(const QString& AFileName, TEncryption* AEncryption, TStream* ZStream, bool ACompress,
                  bool ASpeedLimit, int ABufSize, TThreadPriority APriority = TThreadPriority::tpNormal,
                  TFileProgressEvent AOnProgress = {});
  // The same for the stream ASource from its position, which the worker
  // owns and frees (also when packing fails, or never starts).
  TZipWriteThread(std::unique_ptr<TStream> ASource, TEncryption* AEncryption, TStream* ZStream, bool ACompress,
                  bool ASpeedLimit, int ABufSize, TThreadPriority APriority = TThreadPriority::tpNormal,
                  TFileProgressEvent AOnProgress = {});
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
  // Checks ALength bytes of entry data at ZStream's position: with a cipher
  // its password verifier and authentication code, else inflated (with
  // ACompress) or read, against ACrc.
  TZipVerifyThread(TEncryption* AEncryption, quint32 ACrc, TStream& ZStream, qint64 ALength, qint64 USize,
                   bool ACompress, bool ASpeedLimit, int ABufSize,
                   TThreadPriority APriority = TThreadPriority::tpNormal, TFileProgressEvent AOnProgress = {});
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
  // Extracts the entry AZipInfo, whose data starts at ZStream's position,
  // into the new file AFileName (written under a temporary name, put in
  // place only when the entry's data is complete and checked).
  TZipReadThread(TStream& ZStream, const QString& AFileName, TEncryption* AEncryption,
                 const TZipFileInfo& AZipInfo, bool ASpeedLimit, int ABufSize,
                 TThreadPriority APriority = TThreadPriority::tpNormal, TFileProgressEvent AOnProgress = {});
  // The same into ADest, which the caller keeps: a caller that writes a file
  // drops it unless the worker succeeded.
  TZipReadThread(TStream& ZStream, TStream& ADest, TEncryption* AEncryption, const TZipFileInfo& AZipInfo,
                 bool ASpeedLimit, int ABufSize, TThreadPriority APriority = TThreadPriority::tpNormal,
                 TFileProgressEvent AOnProgress = {});
  // Reads the local header at ZStream's position itself; no cipher.
  TZipReadThread(TStream& ZStream, TStream& ADest, bool ASpeedLimit, int ABufSize,
                 TThreadPriority APriority = TThreadPriority::tpNormal, TFileProgressEvent AOnProgress = {});
  ~TZipReadThread() override;

  // The entry as the worker used it (with its own local header read).
  const TZipFileInfo& ZipInfo() const { return FZipInfo; }

protected:
  void Execute() override;
  // CreateFile the file cannot be created, UndefinedStream no destination, ReadFile no local
  // header; then the values of ReadEntryData.
  int ExtractToDest();
  // ReadZipEntry (CopyThreads.h) from the archive stream.
  int ReadEntryData(const TZipFileInfo& Info, TStream* Dest);
  // For a destination stream: UndefinedStream without one; reads the local header
  // when asked (ReadFile).
  int ReadLocalHeaderIfAsked();

  TStream& FZStream;
  TStream* FDestStream = nullptr;
  TZipFileInfo FZipInfo;
  bool RdLocalHeader = false;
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
  int CompareData(TStream& Dest);
};
