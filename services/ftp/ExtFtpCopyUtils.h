#pragma once
// The FTP transfer threads: TWriteFtpThread uploads one local file into the
// client's current server directory, plain or as the engine's ".gz", ".gze",
// ".enc" or single-entry ".zip" copy, and verifies it on request by
// downloading it again; TReadFtpThread downloads a server file into a local
// file, unpacking ".gz", ".gze", ".enc" and ".zip" copies; TCompareFtpThread
// compares a server file, unpacked the same way, with a local file. They follow the protocol of the local copy
// workers (TCopyThread): create, SetOnProgress, Start, wait for Done, read
// ErrorCode (operation bits | result) and the client's IndyError.
//
// ".enc" uploads stream through the cipher to the server. ".gz", ".gze" and
// ".zip" uploads are built first in a private staging folder on disk (0700,
// removed with the thread; StagingDir.h): their headers carry sizes written
// after the data, which a server stream cannot take back; so is an ".enc"
// upload that is verified. Plain uploads and downloads stream. One thread uses a client at a time; it owns the client's OnWork
// from creation to destruction.

#include "transfer/PackThreads.h"
#include "transfer/UnpackThreads.h"


#include <memory>

class TExtFtp;
class TStagingDir;

// One upload, field by field (TFtpUpload{.Ftp = ..., .SourceName = ...}, in
// the order below).
struct TFtpUpload {
  TExtFtp* Ftp = nullptr;
  QString SourceName;                 // the local file
  QString DestDir;                    // the server directory it goes into
  QString DestName;                   // its name there
  TEncryption* Encryption = nullptr;  // not owned; nullptr: no cipher
  // coCompress, coZipCompress and coVerify; the others do nothing here.
  TCopyOptions Options{};
  int BufSize = 0;                    // the block size; 0 or less takes 256 KiB
  TThreadPriority Priority = TThreadPriority::tpNormal;
};

// One download or comparison, field by field.
struct TFtpDownload {
  TExtFtp* Ftp = nullptr;
  QString SourceName;                 // the server file in the current directory
  QString DestName;                   // the local file
  qint64 FileSize = 0;                // the server file's size, 0 when unknown
  // With Compress a ".gz" or ".gze" copy, with ZipCompress a ".zip" copy;
  // else with Encryption (not owned) an ".enc" copy, without it a plain file.
  // The downloaded data's header decides (ProbeCopyContent): a file of
  // another kind that only carries the ending is kept as it is stored,
  // under StoredDestName; a damaged copy fails as it unpacks.
  TEncryption* Encryption = nullptr;
  QString StoredDestName{};
  bool Compress = false;
  bool ZipCompress = false;
  int BufSize = 0;                    // the block size; 0 or less takes 256 KiB
  TThreadPriority Priority = TThreadPriority::tpNormal;
};

class TWriteFtpThread : public TGZipThread {
public:
  explicit TWriteFtpThread(const TFtpUpload& upload);
  ~TWriteFtpThread() override;
  // Bytes uploaded (for a ".zip" copy the source's size).
  qint64 DestSize() const { return FFileSize; }
  // Stops after the current transfer attempt; the result is then Cancelled
  // (TCopyResult in FileErrors.h).
  void CancelThread() override;

protected:
  void Execute() override;

private:
  int Upload();
  int UploadStaged();
  int UploadEncrypted();
  int Send(TStream& data);
  int VerifyUpload(TStream& uploaded);

  TExtFtp* FFtp;
  QString FRemoteName;
  QString FDestDir;
  bool FZipCompress = false;
  bool FVerifyUpload = false;
  qint64 FFileSize = 0;
  std::unique_ptr<TStagingDir> FStage;
};

class TReadFtpThread : public TGUnZipThread {
public:
  explicit TReadFtpThread(const TFtpDownload& download);
  ~TReadFtpThread() override;
  quint32 ModTime() const { return FModTime; }
  // The data was no copy of the suite's: it went to StoredDestName as it is.
  bool KeptAsStored() const { return FAsStored; }
  void CancelThread() override;

protected:
  void Execute() override;
  // The server file into the private folder; its path, empty on failure (value set).
  QString Stage(int& value);
  // A local worker over the staged copy, run to its end: its result without
  // its operation bits.
  int RunLocal(TCopyThread& worker);

  TExtFtp* FFtp;
  QString FRemoteName;
  qint64 FFileSize = 0;
  quint32 FModTime = 0;
  bool FZipCompress = false;
  bool FAsStored = false;
  QString FStoredDestName;
  std::unique_ptr<TStagingDir> FStage;

private:
  int Download();
};

class TCompareFtpThread : public TReadFtpThread {
public:
  // ASourceName: the server file; ADestName: the local file it is compared with.
  using TReadFtpThread::TReadFtpThread;
  qint64 DestSize() const { return FFileSize; }

protected:
  void Execute() override;

private:
  int Compare();
};
