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
// Speed: stored files of the separate-files layout are restored by several
// workers at once (a bounded queue on a pool of threads), archive members
// one after the other; both hand their complete temporary files to a
// durable batch (foundation/DurableBatch.h), which flushes many files
// together and only then renames them. A file is reported (log line,
// count) once its batch has put it in place, in the order of the list.
// A file that needs a password not yet shown to be right goes alone, after
// everything before it is in place, so the questions come as they did.
//
// Run-thread only. The run's control pauses and cancels every worker; a
// stop drops the complete files not yet in place (their destinations keep
// what they held), skips the remaining entries and the folder pass.

#include "foundation/Result.h"
#include "restore/TnFileList.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class QDir;
class TCopyThread;
class TDurableBatch;
struct TBatchFailure;
class TDirBeneath;
class TEncryption;
class TZipRead;
struct TRestoreContext;

// How the restore of one entry ended when it did not fail.
enum class TEntryRestore { Restored, Skipped };

struct TRestoreCounts {
  int Count = 0;     // files and links processed
  int Restored = 0;  // of them in place, those with a warning too
  int Errors = 0;    // failed files and links, and what the scan could not read
  int Warnings = 0;
  int Skipped = 0;   // left out at a question (no password)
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
  // destination folder root: restored or skipped, else a failure with the
  // copy result code and the system's text.
  TResult<TEntryRestore> RestoreEntry(TFileTransferInfo& entry, const QString& root);
  // The stored write time (a FILETIME) of the file RestoreEntry restored
  // last, when it lay more than a day ahead and the file got the time of
  // the restore instead; 0 when it kept its time.
  qint64 ReplacedWriteTime() const { return FReplacedTime; }
  // A copy of the file entry at index for viewing, restored into the folder
  // dir (which the caller made private): its path, else a failure with the
  // copy result code (1 when it was skipped) and the system's text. An
  // archive member opens its archive first.
  TResult<QString> RestoreCopy(const TFileTransferList& list, int index, const QString& dir);
  // Makes linkPath a link as the descriptor says, below root; false after
  // an error line.
  bool RestoreLink(const QString& descriptor, const QString& linkPath, const QString& root);

private:
  struct TJob;
  struct TBatchRun;
  // RestoreEntry; with job the complete file goes to the batch and the
  // job keeps its folder open, its target and its detail lines.
  int RestoreOne(TFileTransferInfo& entry, const QString& root, QString& errText, TJob* job);
  // The steps before a file's data: the prompt, the detail lines (logged
  // now, or kept in job), the held destination folder with its leftovers
  // swept. 0, or a result with errText.
  // absent: nothing carries the destination's name (its folder was listed
  // when this run first came to it, and no file of the run went there).
  int PrepareDest(const TFileTransferInfo& entry, const QString& root, TJob* job, QString& destPath, bool& absent,
                  QString& errText);
  // Sweeps the leftovers of the folder the run comes to the first time and
  // keeps the names it holds.
  void ListFirstVisit(const TDirBeneath& dir);
  // The held folder of path below root, the last one again when it is the
  // same; 0 or the error.
  int HeldParent(const QString& root, const QString& path, std::shared_ptr<TDirBeneath>& dir, QString& name);
  // Restores the file entry at index, in the pool where it can go there.
  void RestoreListed(TFileTransferList& list, int index, const QString& root, TRestoreCounts& counts);
  // Starts the worker of a stored file of layout 0 on the pool.
  void StartPooled(TFileTransferList& list, int index, const QString& root, TRestoreCounts& counts);
  // Waits for the oldest worker; its file waits for the batch.
  void CompleteOldest(TFileTransferList& list, TRestoreCounts& counts);
  // Keeps a finished job for the batch; commits a full batch.
  void Park(std::unique_ptr<TJob> job, TFileTransferList& list, TRestoreCounts& counts);
  // The parked files make a batch to commit now.
  bool BatchDue() const;
  // Every worker done, every file in place and reported.
  void CompleteAll(TFileTransferList& list, TRestoreCounts& counts);
  // After a stop: the workers cancelled, the files not yet in place dropped.
  void AbandonAll(TFileTransferList& list, TRestoreCounts& counts);
  // Starts a commit of the parked files; reports those of the commit before.
  void StartBatchCommit(TFileTransferList& list, TRestoreCounts& counts);
  // Reports the jobs in order; failures: the batch's, by target.
  void ReportJobs(TFileTransferList& list, std::vector<std::unique_ptr<TJob>>& jobs,
                  const QVector<TBatchFailure>& failures, TRestoreCounts& counts);
  TResult<void> RunCopyThread(TCopyThread& worker);
  int ExtractMember(const TFileTransferInfo& entry, const QString& destPath, QString& errText, TDurableBatch* batch);
  // The worker of a stored file of layout 0; cipher for an encrypted one.
  std::unique_ptr<TCopyThread> MakeWorker(const TFileTransferInfo& entry, const QString& destPath,
                                          TEncryption* cipher);
  // The options of the task on a worker.
  void SetUpWorker(TCopyThread& worker) const;
  // Step b of one file: a password for an encrypted entry; false: not restored (result in result).
  bool PreparePassword(TFileTransferInfo& entry, QString& prompt, int& result, QString& errText);
  void OpenArchive(const TFileTransferInfo& entry);
  void MakeDir(const TFileTransferInfo& entry, const QString& root, TRestoreCounts& counts);
  void FinishDirs(const TFileTransferList& list);
  // modes: the destination keeps folder modes (not FAT).
  void FinishDir(const TFileTransferInfo& entry, const QString& root, bool modes);
  // What a folder entry of an archive keeps (mode, owner, time) onto the
  // restored folder at path, after its files.
  void ApplyFolderEntry(const TFileTransferInfo& entry, const QString& path, const TDirBeneath& dir);
  // replacedTime: the stored time more than a day ahead that the file did
  // not get (the warning line names it), or 0.
  void Report(const TFileTransferInfo& entry, int result, const QString& errText, TRestoreCounts& counts,
              qint64 replacedTime = 0);
  void ShowCounts(const TRestoreCounts& counts, int total) const;
  // The verbose lines before a file: what is restored, and what is there now.
  QStringList DetailLines(const TFileTransferInfo& entry) const;
  // The folder of path below root, held open without links; 0 or the error
  // (logged by the caller).
  int OpenParent(const QString& root, const QString& path, bool create, std::unique_ptr<TDirBeneath>& dir,
                 QString& name);
  // The folders that the Open of dir below root made.
  void NoteMade(const TDirBeneath& dir, const QString& root);

  TRestoreContext& FContext;
  int FRestMode;
  std::unique_ptr<TZipRead> FZip;
  QString FZipName;
  std::unique_ptr<TEncryption> FDecryption;
  QString FDecryptionPwd;
  QSet<QString> FSwept;  // folders whose leftover temporary files are gone
  // The folders this run made (private) that still wait for their mode,
  // each with its destination root.
  QHash<QString, QString> FMadeDirs;
  std::shared_ptr<TDirBeneath> FLastDir;  // the folder the last file went to
  QString FLastDirRel;
  // The names in the folder FListedKey (a FLastDirRel) as listed at the
  // first visit, and those this run's files went to since.
  QString FListedKey;
  QSet<QByteArray> FListedNames;
  QString FProvenPwd;   // the password a file was deciphered with
  qint64 FReplacedTime = 0;  // a FILETIME, of the file restored last (ReplacedWriteTime)
  int FTotal = 0;       // files and links selected
  std::unique_ptr<TBatchRun> FRun;  // the pool and batch of RestoreFiles
};

// The destination folder of the entries at index: the destination of the
// nearest header entry (ftRoot) before it.
QString RestoreRootOf(const TFileTransferList& list, int index);

// "No files restored", "1 file restored", "%u files restored".
QString RestoredCountText(int count);
// What a restore did, in the words of its status lines: the files restored,
// then the errors (or else the warnings), the files skipped (those of
// counts and skipped more, e.g. by the overwrite rule) and deleted, each
// only when there are any.
QString RestoreCountsText(const TRestoreCounts& counts, int skipped = 0, int deleted = 0);

// The warning line of a restored file whose stored time lay more than a
// day ahead and was replaced by the time of the restore.
QString FutureTimeLine(const QString& dest, qint64 stored);

// path without its trailing "/"; the root "/" stays as it is.
QString WithoutSlash(const QString& path);
// path below root as a relative path (empty for root itself); false when it
// is not below it. Both are compared as given, not cleaned.
bool RelativeBelow(const QString& root, const QString& path, QString& rel);
