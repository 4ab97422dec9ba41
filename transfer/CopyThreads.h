#pragma once
// The copy workers: TCopyThread, the base of every worker that copies,
// packs, unpacks, encrypts, decrypts or compares one file, and
// TCopyStreamThread, which copies a range between two open streams.
//
// Both follow the protocol of TWorkerThread (WorkerThread.h): created
// without running, set up, started, waited for, read and destroyed by the
// owner thread. Progress reaches the owner through TFileProgressEvent
// (CBFunctions.h), always on the owner thread and with the worker waiting
// until the handler has returned, so a handler may delay the worker to keep
// a transfer rate. A negative count announces a step and its byte count, a
// positive count is the running count of that step.
//
// Results are copy result codes (FileErrors.h): ErrorType (the operation)
// OR-ed with a step value (class and number); 0 is success, Cancelled
// cancelled. Step values named below carry the class Error unless the
// comment says otherwise.
// A step never raises out of the worker: every failure becomes a step value
// and a message in SysErrorMsg.
//
// Destination rule: a worker writes its destination through
// TWriteFileStream under a temporary name in the destination's folder and
// renames it over the final name only in FinishThread, when the data is
// complete (success, or a secondary error of a finishing step). A failure or
// a cancel removes the temporary file: the final name keeps the older copy,
// and a partial file never carries it. A worker given a durable batch
// (SetDurableBatch) hands its complete temporary file to the batch instead,
// which flushes and renames many files together (DurableBatch.h); the
// worker's result then says that the copy is complete, the batch's Commit()
// whether it is in place.
//
// Metadata is read once from the open source and set on the open
// destination before it is flushed. A plain copy that nothing verifies
// keeps the source's holes (only data extents are copied).

#include "foundation/CBFunctions.h"
#include "foundation/EnumSet.h"
#include "foundation/FileUtils.h"
#include "foundation/Streams.h"
#include "platform/FileSys.h"
#include "transfer/DeflateStreams.h"
#include "transfer/FileData.h"
#include "transfer/FileErrors.h"
#include "transfer/FileStreams.h"
#include "transfer/PackedFormats.h"
#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class TDurableBatch;
class TEncryption;

// Copy through the shell (the desktop's plain copy here), and quietly.
enum class TShellCopyMode { scmCopy, scmQuiet };
using TShellCopyModes = TEnumSet<TShellCopyMode>;

// The per-file options of the backup worker, in their stored order.
enum class TCopyOption {
  coCompress, coZipCompress, coVerify, coOverwrite, coStorage, coXattrs, coPermissions,
  coAttributes, coTimeStamp, coCreationTime, coCheckTime, coNoCache, coResetArchive
};
using TCopyOptions = TEnumSet<TCopyOption>;

// "System error: " with the system's text of code and " (0x%.8x)".
QString FormatSystemError(int code);
// FormatSystemError of the calling thread's last system error.
QString FormatLastError();
// packed * 1000 / plain (plain above 0), rounded to the nearest, halves to
// even: the ratio in per mille that the workers and the archive writer report.
int PerMille(qint64 packed, qint64 plain);

class TCopyThread : public TWorkerThread {
public:
  // bufSize: the block size of every loop (progress, pause and cancel act
  // per block); 0 or less takes 256 KiB.
  TCopyThread(const QString& sourceName, const QString& destName, int bufSize,
              TThreadPriority priority = TThreadPriority::tpNormal);
  ~TCopyThread() override;

  bool CheckTime() const { return FCheckTime; }
  void SetCheckTime(bool v) { FCheckTime = v; }
  // The write time that CheckTime replaced by the time of the copy (one
  // more than a day ahead), once Done(); 0 when none was.
  FILETIME ReplacedWriteTime() const { return FReplacedWriteTime; }
  bool CopyAttr() const { return FCopyAttr; }
  void SetCopyAttr(bool v) { FCopyAttr = v; }
  bool CopyCreationTime() const { return FCopyCrTm; }
  void SetCopyCreationTime(bool v) { FCopyCrTm = v; }
  bool CopyPermissions() const { return FCopyAcl; }
  void SetCopyPermissions(bool v) { FCopyAcl = v; }
  bool CopyStorage() const { return FCopyStorage; }
  void SetCopyStorage(bool v) { FCopyStorage = v; }
  bool CopyXattrs() const { return FCopyXattrs; }
  void SetCopyXattrs(bool v) { FCopyXattrs = v; }
  bool CopyTimeStamp() const { return FCopyTimeStamp; }
  void SetCopyTimeStamp(bool v) { FCopyTimeStamp = v; }
  bool Overwrite() const { return FOverwrite; }
  void SetOverwrite(bool v) { FOverwrite = v; }
  // The caller knows that nothing carries the destination's name (a folder
  // it made or listed): the copy is made without a name and linked to it
  // (TWriteFileStream's targetAbsent).
  bool DestAbsent() const { return FDestAbsent; }
  void SetDestAbsent(bool v) { FDestAbsent = v; }
  bool ResetChangedMark() const { return FResetChanged; }
  void SetResetChangedMark(bool v) { FResetChanged = v; }
  bool Verify() const { return FVerify; }
  void SetVerify(bool v) { FVerify = v; }
  TShellCopyModes ShellCopy() const { return FShellCopy; }
  void SetShellCopy(TShellCopyModes v) { FShellCopy = v; }
  // Seconds over which the re-open for verification is retried.
  quint32 VerifyDelay() const { return FMaxWait; }
  void SetVerifyDelay(quint32 v) { FMaxWait = v; }
  // Write-through: the destination reaches the device before it counts as
  // written, and its cached pages are dropped so that a verification reads
  // the device.
  void SetNoWriteCache(bool v);
  // An existing folder (with "/" added), else the system's temporary folder.
  QString TempDir() const;
  void SetTempDir(const QString& dir);
  // The handler also serves the cipher object, when there is one.
  void SetOnProgress(TFileProgressEvent handler);
  // 0 (the default): progress after every block. Above 0: at most every ms
  // milliseconds, an announcement only together with the first count after
  // it, so a file done within that time sends none (for runs of many files).
  void SetProgressInterval(int ms) { FProgressMs = ms; }
  // The batch (not owned) that takes the complete copy; nullptr: the worker
  // flushes and renames it itself. A verified copy is flushed by the worker
  // either way.
  void SetDurableBatch(TDurableBatch* batch) { FBatch = batch; }
  // A complete copy is flushed and kept under its temporary name, marked
  // as in use, for the owner to put in place once it has moved the copy it
  // replaces (TakeKeptDest), instead of the worker renaming it.
  void SetKeepDest(bool v) { FKeepDest = v; }
  // The kept copy, once Done(); not pending when the copy failed.
  TPendingFile TakeKeptDest() { return std::move(FKeptDest); }

  // A plain copy computes the CRC of its data (and gives up the kernel's
  // copy for it) only when asked or verifying.
  void SetWantCrc(bool v) { FWantCrc = v; }
  // Read once Done(). The CRC is that of the data that passed through the
  // worker where something needs it (verification, packed forms, WantCrc);
  // CrcKnown() is false where none was computed, and Crc() then says nothing.
  int Ratio() const { return FRatio; }
  quint32 Crc() const { return FCrc; }
  bool CrcKnown() const { return FCrcKnown; }
  qint64 UncompressedTotal() const { return UTotal; }
  qint64 CompressedTotal() const { return CTotal; }

  // Closes both streams and drops an unfinished destination, swallowing
  // errors. For a caller that gave up on the worker, once it has ended.
  void ReleaseStreams() noexcept;

  // Reads the source from data's open stream (a device object) instead of a
  // file: its name, size, times and attributes are data's, its block size
  // the stream's BufferSize (0 takes the default). Such a copy reads to the
  // end of the stream (short blocks are no end), has no source metadata to
  // copy, is never verified, and its plain data go through the same loops
  // and writers as a file's. Before Start().
  virtual void SetStreamSource(const TFileData& data);
  bool IsStreamSource() const { return FIStreamSource; }

protected:
  // For the workers built on this one: the cipher object serves this worker
  // (its pause gate becomes the worker's; not owned); errFlag the operation.
  TCopyThread(const QString& sourceName, const QString& destName, TEncryption* encryption,
              int errFlag, int bufSize, TThreadPriority priority);

  // The system copy when ShellCopy has scmCopy, else the plain copy; then
  // FinishThread. No verification pass.
  void Execute() override;
  // Waits while paused, puts the destination in place (or drops it), sets
  // Ratio, SysErrorMsg and ErrorCode. Overrides that write a destination
  // through FDestFile call it, or CompleteDest themselves.
  virtual void FinishThread(int error);
  // Reports to the handler on the owner thread. Worker thread.
  virtual void DoProgress(TFileAction action, qint64 count, bool speedLimit);
  // Stores a non-zero code as the system error of the failing step; true when not 0.
  bool SetSysError(int code);
  // The cancel query handed to the cipher's loops.
  bool IsCancelled() const { return UserBreak(); }
  // The value of a failed read, its message kept: a cipher stream that meets
  // a wrong password or damaged data gives DecryptionFailed, anything else ReadFile.
  int ReadFailure(const Exception& e);
  // The value of a failed write, its message kept: a full device gives
  // LowDiskSpace, anything else writeError.
  int WriteFailure(const Exception& e, int writeError);

  // --- Steps (0 = success, else a step value) ---------------------------------
  // OpenSource, then CreateDest.
  int OpenStreams();
  // Reads the source's data (SourceFileData) and opens it: FileNotFound, CreateFile
  // without a destination name, OpenFile.
  int OpenSource();
  // The destination under its temporary name (FDestFile, sDest): CreateFile.
  int CreateDest();
  int PlainCopy();
  int SystemCopy();
  int FinishCopy(bool copyStorage, bool copyXattrs, bool copyAcl);
  int FinishCopyEx(bool copyStorage, bool copyXattrs, bool copyAcl, const TFileTimestamps& times,
                   quint16 attr);
  int CopySummaryInfo();
  // Commits the destination when error is 0 or a secondary error, else
  // removes it; a failed commit replaces error.
  void CompleteDest(int& error);
  // Where the destination's data is now: its temporary name until it is put
  // in place. Verification and finishing steps use it.
  QString DestWorkName() const;

  // --- Unpacking (UnpackThreads.cpp) ------------------------------------------
  // Runs body with the plain data of an AES stream of length bytes at
  // source's position, then checks its authentication code. A wrong
  // password or damaged data is DecryptionFailed, with the cipher's text.
  int WithDecipher(TStream& source, qint64 length, const std::function<int(TStream&)>& body);
  // The data of the zip entry info, whose data starts at source's position,
  // into dest (only checked without dest): inflated, deciphered or copied,
  // as the entry's method and, for AES entries, the AES field's method say.
  // DecryptionFailed encrypted without cipher, UnsupportedFormat an unknown method, ReadFile a wrong CRC.
  int ReadZipEntry(TStream& source, const TZipFileInfo& info, TStream* dest, bool speedLimit);
  // 0, or ReadFile when the sizes of a stored entry disagree.
  int CheckZipEntrySizes(const TZipFileInfo& info);
  // The entry of a single-file zip copy whose local header is at source's
  // position, checked against the end record and its central entry, with
  // source left at its data: 0 or the damage (ReadFile, IllegalZipSignature, InvalidZipFormat, IllegalHeader).
  int OpenSingleZipEntry(TStream& source, TZipFileInfo& info);
  // One entry at source's position, with its local header: 8 without one.
  int UnzipStreamEx(TStream& source, TStream& dest, quint32& unixTime);
  int UnzipStream(TStream& source, TStream& dest);
  // Runs unpack into a sink that compares with reference (TCompareStream);
  // a failure of the unpacking (damage first) comes before the comparison's
  // result.
  int CompareUnpacked(TStream& reference, const std::function<int(TStream& sink)>& unpack);

  // --- Block loops -------------------------------------------------------------
  // count bytes from source to dest (only counted and summed without dest).
  // The progress action is action, by default acCopy (acPrepare without dest).
  int CopyData(TStream& source, TStream* dest, qint64 count, bool speedLimit,
               TFileAction givenAction = TFileAction::acNone);
  // After the pause gate, up to want bytes of source into the buffer; a
  // failed read keeps its text and gives failValue.
  int ReadBlock(TStream& source, qint64 want, int failValue, qint64& got);
  // source to its end into dest, block by block (a block shorter than the
  // buffer is the last); action names the progress, writeError a failed
  // write (a full device aside).
  // sumCrc false leaves FCrc to a dest that sums it itself.
  int CopyToEnd(TStream& source, TStream& dest, TFileAction action, int writeError, bool speedLimit,
                bool sumCrc = true);
  // source to its end, raw deflate into dest: a large source on several
  // threads as the priority allows (ParallelDeflate.h).
  int CompressData(TStream& source, TStream& dest, bool speedLimit);
  // Raw deflate data of at most length bytes of source, inflated into dest
  // (only summed without dest). With uSize not negative the data must
  // inflate to exactly that many bytes: more is refused before anything
  // beyond them is written, fewer after the end; both are ReadFile.
  int DecompressDataEx(TStream& source, TStream* dest, qint64 length, bool speedLimit, qint64 uSize = -1);
  // The same up to the 8-byte gzip trailer.
  int DecompressData(TStream& source, TStream* dest, bool speedLimit);
  int CompareStreams(TStream& a, TStream& b, bool speedLimit);
  // Opens name for the verification pass, retried over VerifyDelay seconds.
  int OpenVerifyStream(const QString& name, std::unique_ptr<TStream>& stream);
  // Reads stream to its end; its CRC must equal FCrc. Releases the stream.
  int VerifyCopy(std::unique_ptr<TStream>& stream);
  // Adds the data of stream from its position to its end to crc and total,
  // with the verification's progress; a failed read is VerificationFailed.
  int SumStream(TStream& stream, quint32& crc, qint64& total);

  TFileProgressEvent FOnProgress;
  bool FIStreamSource = false;
  TFileData FStreamRecord;  // the record given to SetStreamSource
  bool FCheckTime = true;
  FILETIME FReplacedWriteTime = 0;
  TShellCopyModes FShellCopy;
  bool FCompress = false;
  int FSysError = 0;
  bool FEnableSpLimit = false;
  QString SourceName, DestName;
  QString SourceNameXL, DestNameXL;
  QString FTmpDir;  // empty: the system's, looked up when asked for (a lookup per worker costs)
  TFileData SourceFileData;
  // The block buffer, made when a loop first needs it: a small file that
  // the system copies whole never does.
  char* Buffer()
  {
    if (!FBuffer)
      FBuffer.reset(new char[size_t(FBufSize)]);
    return FBuffer.get();
  }
  std::unique_ptr<char[]> FBuffer;
  std::unique_ptr<TStream> sSource;
  // The destination file, pending until CompleteDest; sDest is the stream
  // the loops write (the file itself for a plain copy).
  std::unique_ptr<TWriteFileStream> FDestFile;
  TStream* sDest = nullptr;
  TStatInfo FSourceStat;  // of the opened source
  QStringList FSourceXAttrs;  // its extended attribute names
  quint32 FMaxWait = 5;
  quint32 FWriteMode = wmSequentialScan;
  qint64 FBufSize;
  bool FCopyTimeStamp = true, FCopyAttr = true;
  bool FResetChanged = false;
  bool FCopyCrTm = false;
  bool FCopyStorage = false, FCopyXattrs = false, FCopyAcl = false;
  bool FOverwrite = false;
  bool FDestAbsent = false;
  bool FVerify = false;
  TZCompressionLevel FCompLevel = TZCompressionLevel::zcDefault;
  quint32 FCrc = 0;
  bool FCrcKnown = true;
  bool FWantCrc = false;
  qint64 UTotal = 0;
  qint64 CTotal = 0;
  int FRatio = -1;
  TEncryption* FCrypting = nullptr;
  TFileAction FAction = TFileAction::acNone;
  qint64 FCount = 0;

private:
  // CopyData from the open source file to the destination file in the
  // kernel, without the CRC and keeping holes: for a plain copy that
  // nothing verifies.
  int CopyFileData(qint64 count, bool speedLimit);
  int WriteBlock(TStream& dest, const char* data, qint64 count, int writeError);
  // The metadata steps of FinishCopyEx on the open files source and dest.
  int CopyMetadata(int source, int dest, bool copyStorage, bool copyXattrs, bool copyAcl,
                   const TFileTimestamps& times, quint16 attr);
  // Copies the named attributes of source that take(name) selects.
  int CopyXAttrs(int source, int dest, const std::function<bool(const QString&)>& take);
  // Flushes (unless a batch does) and closes the destination: 0, WriteFile or LowDiskSpace.
  int FlushDest();
  void SendProgress(TFileAction action, qint64 count, bool speedLimit);

  TDurableBatch* FBatch = nullptr;
  bool FKeepDest = false;
  TPendingFile FKeptDest;
  int FProgressMs = 0;
  std::chrono::steady_clock::time_point FLastProgress{};
  bool FHeldAnnouncement = false;
  TFileAction FHeldAction = TFileAction::acNone;
  qint64 FHeldCount = 0;
};

// Copies Length bytes between two streams that the caller opened,
// positioned and keeps (the archive code's stream copy). Step values, without
// a class: ReadFile, WriteFile, LowDiskSpace (a full device), Cancelled
// (only a time-out cancels it); ErrorCode is the value OR OpCopy.
class TCopyStreamThread : public TWorkerThread {
public:
  TCopyStreamThread(TStream& source, TStream& dest, qint64 length, bool speedLimit, int bufSize,
                    TThreadPriority priority = TThreadPriority::tpNormal);
  ~TCopyStreamThread() override;

  void SetOnProgress(TFileProgressEvent handler) { FOnSProgress = std::move(handler); }
  qint64 Total() const { return FTotal; }

protected:
  void Execute() override;

private:
  TFileProgressEvent FOnSProgress;
  qint64 FLength;
  qint64 FTotal = 0;
  bool FSpeedLimit;
  qint64 FBufSize;
  std::unique_ptr<char[]> FBuffer;
  TStream& FSource;
  TStream& FDest;
};
