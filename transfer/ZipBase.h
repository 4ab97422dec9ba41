#pragma once
// What the zip archive writer and reader share: the entry record TPkHeader,
// the exception EZipError, the archive file stream TZipStream and the base
// object TZip.
//
// A TZip owns the archive file (the current, that is last, segment of a
// split archive), its entries, the AES cipher object of an encrypted
// archive with the AES extra-field template, and the settings handed to the
// worker threads that move entry data (buffer size, priority, speed limit,
// staging folder, progress). It runs one worker at a time on the calling
// (owner) thread and waits for it there, keeping progress, pause and cancel
// alive; a worker given up on after OnTimeout is cancelled and joined, so it
// never outlives its use of the archive's streams. While it waits (for a
// worker, or in a progress handler) it refuses every other operation on the
// archive with EZipError (RequireIdle), so a handler cannot start a second
// writer on the one stream; only cancel, pause and resume get through.
//
// An archive created for writing is written under a temporary name beside
// its final name and put in place only by its writer's commit: an archive
// left unfinished (a failure, a cancel, a crash) never replaces an older
// one and never carries the final name.
//
// Everything here is for the owner thread, except what the class comments
// say otherwise.

#include "foundation/CBFunctions.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "transfer/AesLib.h"
#include "transfer/FileStreams.h"
#include "transfer/WorkerThread.h"
#include "transfer/ZipRecords.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// One archive entry in memory, made with named fields
// (TPkHeader{.FName = ..., .Offset = ...}, in the order below). Plain data;
// any thread.
struct TPkHeader {
  // A copy of every field but the enciphered-name block, at offset.
  TPkHeader AtOffset(qint64 offset) const;

  // The stored name as text ("/" between folders; see DecodeZipName).
  QString Name() const;
  // Name() as a path relative to the folder it is extracted into; raises
  // EUnsafeNameError for a name that would lead outside it.
  QString SafeName() const;
  // A folder entry (IsZipDirEntry). An empty file is not a folder.
  bool IsDir() const;
  // The Unix fields of the entry (mode, owner ids, exact write time).
  TZipUnixFields UnixFields() const { return {UnixMode, Uid, Gid, WriteTime}; }
  // Offset or a size needs a zip64 field (ZipNeeds64).
  bool Zip64() const;

  QByteArray FName{};    // the name bytes as stored (or deciphered)
  QByteArray EBuffer{};  // the enciphered-name block, when names are enciphered
  // Why the entry is listed but never extracted (a step value: an unsafe
  // name, an unsupported method, damage), 0 for a sound entry.
  quint32 ErrCode = 0;
  quint32 TimeStamp = 0;  // MS-DOS date and time, local
  quint32 CRC = 0;        // 0 for AE-2 entries
  quint16 PkVersion = 0;  // version needed; made by: the same with Host above it
  quint16 GpFlag = 0;
  quint16 Attr = 0;  // the classic attributes (low 16 bits)
  quint16 CompMethod = 0;
  quint16 Tag = 0;
  quint16 DirLength = 0;  // 46 + name + extra of a central entry read
  quint16 Segment = 0;    // segment of the local header
  quint16 EncMode = 0;    // AES key strength 1-3, 0 without AES field
  quint16 EncVers = 0;    // AE-1 or AE-2
  quint16 EncMeth = 0;    // the method inside the AES data
  qint64 Offset = 0;      // of the local header within its segment
  qint64 CSize = 0;
  qint64 USize = 0;
  // The exact last-write time (FILETIME, UTC) kept beside TimeStamp in an
  // extended-timestamp or NTFS field; 0 without one.
  qint64 WriteTime = 0;
  quint8 Host = TZipHost::Dos;  // the system it was made on ("version made by")
  quint16 UnixMode = 0;         // st_mode of an entry made on Unix; 0: none
  qint64 Uid = -1;              // owner ids of the Unix ids field; -1: none
  qint64 Gid = -1;
};

// The central directory entry of h; the AES field is aesTemplate with h's
// version and method, then the Unix fields of an entry made on Unix. Values that need zip64 (ZipNeeds64) go into its zip64
// field, written (maybe empty) also with withZip64Field.
TZipCentralHeader ZipCentralEntry(const TPkHeader& h, const TPKExtraEncField& aesTemplate,
                                  bool withZip64Field = false);

// The exception of every archive operation. ErrorCode is a copy result code
// with the operation "Zip" (the code given OR OpZip); SysErrorMsg the
// system's or the failed step's text, maybe empty.
class EZipError : public Exception {
public:
  EZipError(const QString& errString, int errCode, const QString& sysErrMsg = {});
  const QString& SysErrorMsg() const noexcept { return FSysErrorMsg; }

private:
  QString FSysErrorMsg;
};

// The file under an archive: an existing one opened to read, a new one
// created to read and write under a temporary name, or a staging file
// without any name. Writes raise EWriteFileStreamError (full device:
// DiskFull), reads EReadError. One thread at a time.
class TZipStream : public THandleStream {
public:
  // Raises EFOpenError.
  static std::unique_ptr<TZipStream> OpenRead(const QString& fileName);
  // A new file beside fileName, which Commit() renames over fileName; a
  // stream destroyed without Commit() removes it. Raises EFCreateError.
  static std::unique_ptr<TZipStream> Create(const QString& fileName);
  // A file in dir that no name leads to, gone when the stream is; raises
  // EFCreateError.
  static std::unique_ptr<TZipStream> CreateUnnamed(const QString& dir);
  ~TZipStream() override;

  qint64 Read(void* buffer, qint64 count) override;
  bool CanSeek() const override { return true; }
  // Cuts the file back (or extends it with zeros).
  void SetSize(qint64 size);

  // Flushes to the device and renames the temporary file over the final
  // name, then flushes the folder; the stream stays open (a verification
  // reads it). Created streams only; once.
  void Commit();
  // Flushes and closes a created stream that was not committed, but keeps
  // its temporary file, whose name it returns: for a segment that is put in
  // place later with the others (RenamePath). keepInUse, when given, keeps
  // the file marked as in use until the segment is put in place (see
  // foundation/SafeFile.h). Raises EWriteFileStreamError.
  QString CloseKept(TTempFileLock* keepInUse = nullptr);
  // Closes; a created stream not committed removes its temporary file.
  void Close() noexcept;

  const QString& FileName() const { return FFileName; }
  // Where the data is now: the temporary file until committed.
  const QString& CurrentName() const { return FCurrentName; }

private:
  TZipStream(int fd, const QString& fileName, const QString& currentName, TPendingFile pending = {});

  QString FFileName;
  QString FCurrentName;
  TPendingFile FPending;  // of a created stream until it is committed
};

// A segment of a split archive held open for reading: the archive's own
// stream for the current segment, else a file opened for it.
struct TZipSegment {
  int Index = -1;
  TStream* Stream = nullptr;
  std::unique_ptr<TStream> Owned;
};

enum class TZipOpenMode { zmRead, zmCreate };

class TZip {
public:
  static constexpr int DefaultBufferSize = 524288;
  // Entries up to this size are staged in memory (CreateStagingStream).
  static constexpr qint64 MemoryStagingLimit = 0x3200000;

  // Opens zipName to read (zmRead) or creates it to write (zmCreate, see
  // TZipStream::Create); raises the stream's EFOpenError / EFCreateError.
  // password: the cipher's bytes (PasswordBytes); empty for no encryption.
  // bufSize below 1 takes DefaultBufferSize.
  TZip(const QString& zipName, const QByteArray& password, int keyMode, int bufSize, TZipOpenMode mode);
  virtual ~TZip();
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // A new cipher object for password (none when it is empty); the template's
  // key strength becomes the cipher's key mode.
  void InitEncryption(const QByteArray& password, int keyMode);
  // sLength bytes from this archive's stream position to zip's, without
  // speed limit; 0 or the stream copy's result number.
  int CopyToZip(TZip& zip, qint64 sLength);
  // The enciphered-name block of name: length, name and, below 32 bytes,
  // filler, in the archive's AES stream. False without a cipher or a name.
  bool EncryptName(const QByteArray& name, QByteArray& block);
  // name from an enciphered-name block; false (name unchanged) when the
  // block does not decipher or name is empty.
  bool DecryptName(const QByteArray& block, QByteArray& name);
  // Segment index of a split archive into seg: 0, or 36 when it is missing
  // or cannot be opened. The current segment is the archive's own stream.
  int OpenSegment(int index, TZipSegment& seg);
  // The segment after seg's, at position 0: 0 or 36.
  int OpenNextSegment(TZipSegment& seg);
  // length bytes from source's position to dest's through a stream-copy
  // worker; the result number of the worker (4 read, 5 write, 7 full
  // device), its text in sysErrMsg.
  int CopyStreamPart(TStream& source, TStream& dest, qint64 length, bool speedLimit, QString& sysErrMsg);
  // OnProgress, then the pending events of the owner thread.
  void DoProgress(TFileAction action, qint64 count, bool speedLimit);
  // Staging for size bytes: in memory up to MemoryStagingLimit, else a file
  // without a name in TempDir(). Raises EFCreateError.
  std::unique_ptr<TStream> CreateStagingStream(qint64 size);

  const TFileProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TFileProgressEvent handler) { FOnProgress = std::move(handler); }
  void SetOnTimeout(TTimeOutEvent handler) { FOnTimeout = std::move(handler); }
  bool ErrorFlag() const { return FErrorFlag; }
  bool IsEmpty() const { return FFileList.empty(); }
  // A temporary local archive: its workers run without speed limit.
  bool IsTemp() const { return FIsTemp; }
  void SetIsTemp(bool v) { FIsTemp = v; }
  qint64 FilePosition() { return FStream->Position(); }
  void SetFilePosition(qint64 pos) { FStream->SetPosition(pos); }
  int NumberOfSegments() const { return FNumSeg; }
  TThreadPriority ThreadPriority() const { return FPriority; }
  void SetThreadPriority(TThreadPriority p) { FPriority = p; }
  // The staging folder, with "/"; by default the program's private
  // temporary folder. An existing folder is taken, anything else restores
  // the default.
  const QString& TempDir() const { return FZipTmpDir; }
  void SetTempDir(const QString& dir);
  bool Encrypted() const { return FEncrypt; }
  TEncryption* Encryption() const { return FEncryption.get(); }
  int BufferSize() const { return FBufferSize; }
  const QString& FileName() const { return FZName; }

  // The entries in archive order: display name and record.
  struct TEntry {
    QString Name;
    std::unique_ptr<TPkHeader> Header;
  };
  int Count() const { return int(FFileList.size()); }
  const TEntry& Entry(int index) const { return FFileList.at(size_t(index)); }

protected:
  // Raises EZipError(text) while the archive waits for a worker or runs a
  // progress handler: an operation started from there would share the
  // archive's stream with the one that is running.
  void RequireIdle(const QString& text) const;
  // Starts worker and waits for it on the owner thread, running its
  // progress calls and the owner's events, polling every 10 ms. With
  // askTimeout, OnTimeout is asked at each poll: true cancels the worker and
  // waits until it has ended after its current block; its result is then
  // the time-out code (17). Returns the worker's ErrorCode().
  int RunWorker(TWorkerThread& worker, bool askTimeout = true);
  // The worker RunWorker waits for, when there is one: cancel (a paused one
  // is resumed to end), pause and resume. For progress and time-out handlers.
  void CancelWorker();
  void SetWorkerPaused(bool paused);
  // The speed-limit flag of the workers.
  bool SpeedLimit() const { return !FIsTemp; }

  int FBufferSize;
  bool FIsTemp = false;
  bool FEncrypt = false;
  bool FEncNames = false;
  bool FErrorFlag = false;
  std::unique_ptr<TEncryption> FEncryption;
  TPKExtraEncField FPkExtraCrypt;
  TFileProgressEvent FOnProgress;
  TTimeOutEvent FOnTimeout;
  std::unique_ptr<TZipStream> FStream;
  TThreadPriority FPriority = TThreadPriority::tpNormal;
  QString FZipTmpDir;
  QString FBaseDir;
  QString FZName;
  int FNumSeg = 1;
  int FCurSeg = 0;
  std::vector<TEntry> FFileList;

private:
  TWorkerThread* FWorker = nullptr;
  // DoProgress runs the handler and the owner's events.
  bool FInProgress = false;
};
