#pragma once
// Restoring the listed files: works through a TFileTransferList that the
// scans filled (BackupScan.h) and the user confirmed, and restores every
// selected entry to its destination. Folders are made, stored files are
// copied, unpacked or decrypted by a worker thread, archive members are
// extracted, links are made again from their descriptors, and at the end
// the folders get their permissions, attributes and times.
//
// Guarantees:
//   - every restored file is written under a temporary name beside its
//     destination and takes the final name only when its data is complete
//     and checked (gzip trailer, zip CRC, AES authentication code): a wrong
//     password, damaged data or a cancel leaves an existing file as it was;
//   - nothing is written through a link that already exists in the
//     destination: every folder below the restore's destination folder is
//     opened without following links (platform/PathBeneath.h), and an
//     entry whose way leads through one is an error and goes nowhere else;
//   - links are made after all files, and only when they point inside the
//     restored tree, unless the user confirms one that does not (nobody is
//     asked in an unattended run: such a link is not made);
//   - every result that is not success, a cancel or a warning counts as an
//     error, and so does every error entry of the list (what a scan could
//     not read).
//
// Privileges are never raised: a restore writes what the user may write.
//
// Run-thread only. At most one worker exists at a time; the run's control
// pauses and cancels it, and a stop skips the remaining entries and the
// folder pass.

#include "restore/TnFileList.h"

#include <QSet>
#include <QString>

#include <memory>

class QDir;
class TCopyThread;
class TDirBeneath;
class TEncryption;
class TZipRead;
struct TRestoreContext;

struct TRestoreCounts {
  int Count = 0;     // files and links processed
  int Errors = 0;
  int Warnings = 0;
};

class TRestoreFiles {
public:
  TRestoreFiles(TRestoreContext& context, int restMode);
  ~TRestoreFiles();
  TRestoreFiles(const TRestoreFiles&) = delete;
  TRestoreFiles& operator=(const TRestoreFiles&) = delete;

  // Restores the selected entries of list; counts adds up what was done.
  // Raises Exception when an archive cannot be opened at its entry, or an
  // extraction fails otherwise than with an archive error.
  void RestoreFiles(TFileTransferList& list, TRestoreCounts& counts);

  // The restore of one listed file entry into its destination below the
  // destination folder root: 0 restored, 1 skipped, else the copy result
  // code. errText gets the system's text of a failure.
  int RestoreEntry(TFileTransferInfo& entry, const QString& root, QString& errText);
  // A copy of the file entry at index for viewing, restored into the folder
  // dir (which the caller made private): destPath gets its path. The result
  // as RestoreEntry's; an archive member opens its archive first.
  int RestoreCopy(const TFileTransferList& list, int index, const QString& dir, QString& destPath, QString& errText);
  // Makes linkPath a link as the descriptor says, below root; false after
  // an error line.
  bool RestoreLink(const QString& descriptor, const QString& linkPath, const QString& root);

private:
  struct TPending;
  int RunCopyThread(TCopyThread& worker, QString& errText);
  int ExtractMember(const TFileTransferInfo& entry, const QString& destPath, QString& errText);
  // The worker of a stored file of layout 0.
  std::unique_ptr<TCopyThread> MakeWorker(const TFileTransferInfo& entry, const QString& destPath);
  // Step b of one file: a password for an encrypted entry; false: not restored (result in result).
  bool PreparePassword(TFileTransferInfo& entry, QString& prompt, int& result, QString& errText);
  void OpenArchive(const TFileTransferInfo& entry);
  void MakeDir(const TFileTransferInfo& entry, const QString& root, TRestoreCounts& counts);
  void FinishDirs(const TFileTransferList& list);
  void FinishDir(const TFileTransferInfo& entry, const QString& root);
  void Report(const TFileTransferInfo& entry, int result, const QString& errText, TRestoreCounts& counts);
  void ShowCounts(const TRestoreCounts& counts, int total) const;
  void LogDetail(const TFileTransferInfo& entry) const;
  // The folder of path below root, held open without links; 0 or the error
  // (logged by the caller).
  int OpenParent(const QString& root, const QString& path, bool create, std::unique_ptr<TDirBeneath>& dir,
                 QString& name);

  TRestoreContext& FContext;
  int FRestMode;
  std::unique_ptr<TZipRead> FZip;
  QString FZipName;
  std::unique_ptr<TEncryption> FDecryption;
  QString FDecryptionPwd;
  QSet<QString> FSwept;  // folders whose leftover temporary files are gone
};

// The destination folder of the entries at index: the destination of the
// nearest header entry (ftRoot) before it.
QString RestoreRootOf(const TFileTransferList& list, int index);
