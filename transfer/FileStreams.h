#pragma once
// The file streams of the copy workers.
//
// THandleStream writes, seeks and sizes through a file descriptor; the
// destination below and the archive's file (ZipBase.h) build on it.
// TFileStream reads an existing file (the source of a copy, a copy that is
// verified) through the foundation's TExtFileStream. TWriteFileStream is the
// destination of every worker: it writes a new file under a temporary name
// in the destination's folder, and only Commit() renames it over the final
// name. Until then the final name keeps what it had (an older copy, or
// nothing); a stream destroyed without Commit() removes its temporary file,
// so a failed or cancelled copy never leaves a partial file under the final
// name and never destroys the last good copy.
//
// A stream belongs to one thread at a time. Failures raise: EFOpenError
// (open), EReadError (read), EWriteFileStreamError (create, write, flush,
// close, rename), each with the suite error number as ErrorCode.

#include "foundation/FileUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Streams.h"
#include "transfer/DeflateStreams.h"

#include <QString>
#include <memory>
#include <sys/types.h>

class TDurableBatch;

// Flags of a destination's write mode, with the classic values.
inline constexpr quint32 wmSequentialScan = 0x08000000;
// The data goes to the device before the file counts as written, and the
// cached pages are dropped, so that a verification re-reads the device.
inline constexpr quint32 wmWriteThrough = 0x80000000;

// A stream over a file descriptor that its descendant opens and closes;
// -1 is closed, and every call then raises InvalidHandle. A write takes all
// bytes or raises EWriteFileStreamError (DiskFull for a device that takes no
// more); seek and size raise EStreamError.
class THandleStream : public TStream {
public:
  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override;

protected:
  explicit THandleStream(int fd = -1) : FFd(fd) {}
  void RequireOpen() const;

  int FFd;
};

class TFileStream : public TStream {
public:
  // Opens fileName for reading (fmOpenRead) or reading and writing
  // (fmOpenReadWrite); sharing bits are accepted and ignored. Raises
  // EFOpenError "Cannot open file ...". With sequential set the kernel reads
  // ahead for a front-to-back pass.
  TFileStream(const QString& fileName, quint32 mode, bool sequential = false);
  // Takes over fd, which the caller opened as fileName.
  TFileStream(int fd, const QString& fileName);
  ~TFileStream() override;

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  bool CanSeek() const override { return true; }
  qint64 Size() override;

  int Handle() const { return FFile->Handle(); }
  const QString& FileName() const { return FFile->FileName(); }

private:
  std::unique_ptr<TExtFileStream> FFile;
};

class TWriteFileStream : public THandleStream {
public:
  // Prepares the destination fileName: a temporary file beside it, created
  // new with the permission bits mode (less the umask; the owner may always
  // write it). Without overwrite an existing fileName refuses the copy here
  // (AlreadyExists) and again at Commit; a folder under that name always
  // does (AccessDenied). With targetAbsent the caller knows that nothing
  // carries fileName (a folder it made or listed): the file is made
  // without a name and linked to it at the end (TPendingFile::
  // CreateUnnamedHeld), with no look-up before. Raises EWriteFileStreamError.
  TWriteFileStream(const QString& fileName, bool overwrite, quint32 writeMode = wmSequentialScan,
                   mode_t mode = 0666, bool targetAbsent = false);
  // Removes the temporary file unless Commit() succeeded. Never raises.
  ~TWriteFileStream() override;

  // All bytes, or raises (DiskFull for a device that takes no more). Whole
  // blocks of zeros beyond all that the file holds are not written but
  // passed over: the file keeps them as holes, as sparse files have them.
  qint64 Write(const void* buffer, qint64 count) override;
  using TStream::Write;
  bool CanSeek() const override { return FFd >= 0; }
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override;
  // Gives a file that ends in passed-over zeros its length; before the
  // open file's size or times are set or read. Flush, Close and the
  // commits do it themselves.
  void FinishData();

  // Flushes the data to the device (and, in write-through mode, drops the
  // cached pages).
  void Flush();
  // Closes the file; the temporary file stays for the finishing steps
  // (metadata, verification) until Commit() or Discard(), and stays locked
  // as in use (foundation/SafeFile.h) until then.
  void Close();
  // Flushes and closes when still open, then renames the temporary file
  // over the final name and flushes the folder. Once only.
  void Commit();
  // Hands the complete file, still open or closed, to batch, which
  // flushes and renames it with others (DurableBatch.h). Once only, instead
  // of Commit(); the stream lets go of the file.
  void CommitTo(TDurableBatch& batch);
  // Flushes and closes when still open and hands over the complete
  // temporary file, still marked as in use, for the caller to put in place
  // (TPendingFile::PutInPlace). Once only, instead of Commit().
  TPendingFile TakePending();
  // Closes and removes the temporary file; the final name stays as it was.
  void Discard() noexcept;

  bool IsOpen() const { return FFd >= 0; }
  bool Committed() const { return FCommitted; }
  int Handle() const { return FFd; }
  const QString& FileName() const { return FFileName; }
  // What the temporary file got when it was made (owner, group, mode).
  const TCreatedFile& Created() const { return FPending.Created(); }
  // Where the data is now: the temporary file until committed (an unnamed
  // one through its descriptor).
  QString CurrentName() const;

private:
  QString FFileName;
  TPendingFile FPending;  // stays in use after Close()
  bool FOverwrite = false;
  quint32 FWriteMode = 0;
  bool FCommitted = false;
  bool FFlushed = false;
  qint64 FUnsubmitted = 0;  // written since the last writeback started
  qint64 FPos = 0;          // the position, zeros passed over included
  qint64 FDataEnd = 0;      // the length of the file as written or sized
};
