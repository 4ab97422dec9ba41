#pragma once
// Restoring the listed files of a backup on an FTP server: works through
// the list the FTP scan made (BackupScan::ScanFtpDir; sources are absolute
// server paths) and downloads every selected file by the FTP download
// worker, unpacked or decrypted as its stored form needs, into its
// destination. The worker writes under a temporary name beside the
// destination and renames only a complete file; then the file gets the time
// the backup kept. Folders are made, link descriptors are downloaded and
// their links made after all files, as in a local restore (RestoreFiles.h).
//
// Nothing is written through a link in the destination: every folder below
// the destination folder is opened without following links
// (platform/PathBeneath.h); names that lead outside never get this far.
//
// The client goes to each file's server folder by its absolute path; a
// folder it cannot enter costs its files, never a file of another folder.
// A connection that is lost is rebuilt before and after every file; when
// that fails the run stops with ConnectionLost set.
//
// Run-thread only, one download at a time; the context's control pauses
// and cancels the worker.

#include <QString>

#include <memory>

class TEncryption;
class TExtFtp;
class TFileTransferList;
class TFileTransferInfo;
struct TRestoreContext;
struct TRestoreCounts;

class TFtpRestoreFiles {
public:
  TFtpRestoreFiles(TRestoreContext& context, TExtFtp& ftp);
  ~TFtpRestoreFiles();
  TFtpRestoreFiles(const TFtpRestoreFiles&) = delete;
  TFtpRestoreFiles& operator=(const TFtpRestoreFiles&) = delete;

  void RestoreFiles(TFileTransferList& list, TRestoreCounts& counts);
  // The connection went and could not be rebuilt: the run ended there.
  bool ConnectionLost() const { return FLost; }

private:
  // 0 restored, 1 skipped, else a copy result code with errText.
  int RestoreOne(TFileTransferInfo& entry, const QString& root, QString& errText);
  int Download(TFileTransferInfo& entry, const QString& root, QString& errText);
  bool EnterServerDir(const QString& dir);
  bool CheckConnection();
  // A descriptor makes its link again; a user's file of that name is
  // restored as a file. Counts either.
  void RestoreLink(const TFileTransferInfo& entry, const QString& root, TRestoreCounts& counts);
  void Report(const TFileTransferInfo& entry, int result, const QString& errText, TRestoreCounts& counts);
  void ShowCounts(const TRestoreCounts& counts) const;

  TRestoreContext& FContext;
  TExtFtp& FFtp;
  std::unique_ptr<TEncryption> FDecryption;
  QString FDecryptionPwd;
  QString FServerDir;  // the server folder the client is in, "" unknown
  int FTotal = 0;
  bool FLost = false;
  // The stored time of the file downloaded last that lay more than a day
  // ahead and was replaced by the time of the restore; 0 when none.
  qint64 FReplacedTime = 0;
};
