#pragma once
// The entries stage of a backup run: the loop over the task's source
// entries. Each selected entry is found (its volume, the snapshot it is
// read through), gets its destination folder by the layout, is cleared for
// a fresh full backup, synchronised and walked into a local folder, a zip
// layout or the FTP server; its status line follows, then the finishing of
// its folders and the removal of old dated folders. A worker counts the
// entries ahead for the total progress.
//
// Guarantees: an entry that is not there is an error of the run (exit
// code 3) and the next entry runs; the loop ends at the first stop (cancel,
// full destination, lost connection, an archive that cannot be made);
// clearing never goes through a link, nor over an earlier entry that lies
// inside this one; the task file gets the counts only of a run that went
// through.
//
// Run-thread only.

#include "backup/RunContext.h"
#include "foundation/FileSystems.h"

#include <QString>

#include <functional>
#include <memory>

class TCountAhead;
class TEncryption;
class TExtensionList;
class TRunDestinationStage;
class TRunZipStage;
struct TFileTimestamps;
struct TWalkCounters;
struct TWalkSetup;

class TRunEntriesStage {
public:
  TRunEntriesStage(TRunContext& run, TRunDestinationStage& destination, TRunZipStage& zip);
  ~TRunEntriesStage();

  // The total the progress view shows before the entries start.
  void ShowTotalAmount();
  // Backs up every entry; then the run's note when no file was selected and
  // the log's error summary.
  void Run();

private:
  void ProcessSourceEntries();
  // A run whose entries selected no file says so (its status too).
  void WriteNothingSelected();
  // The run's total (files, or bytes with SizeProgress) over the selected
  // entries that are available: the count ahead's once it is complete, the
  // larger of its count so far and the kept one before; -1 unknown.
  qint64 RunTotal() const;
  // The same from the counts kept in the task; -1 while one is unknown.
  qint64 KeptTotal() const;
  // The folder the run reads for the entry at index (the command line's
  // replacements applied, a volume name not yet resolved).
  QString EntryReadPath(const TExtensionList& entry, int index) const;
  bool ResolveEntrySource(TExtensionList& entry, int index, QString& dir, int& code);
  // Counts the selected entries on a worker beside the walk.
  void StartCountAhead();
  // Takes the counts over once they are complete; wait: until they are.
  void TakeCountAhead(bool wait);
  // The walk's files and bytes so far as the total percentage.
  void ReportTotal(int files, qint64 bytes);
  void BackupLocalEntry(TExtensionList& entry, int index, const QString& sourceDir);
  // The walk's settings for an entry with the given source and base folder.
  TWalkSetup MakeWalkSetup(const QString& source, const QString& base, TFileSystem sourceType, int dstIgnore);
  // Makes a file cipher of the run; empty when files are not enciphered.
  std::function<std::unique_ptr<TEncryption>()> RunCipherFactory() const;
  // The run's counts so far, which an entry's walk goes on from.
  TWalkCounters RunWalkCounters() const;
  // The counts of an entry's walk into the run's, and the entry's status line.
  void AddWalkCounters(const TWalkCounters& c, int copiedBefore, int errorsBefore);
  // True when a selected entry before index lies inside sourceDir: clearing
  // the destination shown would take its backup too (reported).
  bool OverlapsEarlierEntry(int index, const QString& sourceDir, const QString& shown, Qt::CaseSensitivity cs);
  void ClearEntryDestination(int index, const QString& sourceDir, const QString& dest, int total);
  void FinishLocalEntry(const QString& sourceDir, const QString& dest, quint32 srcAttr, const TFileTimestamps& times);
  void DeleteOldDatedDirs(const QString& entryRoot);
  // synchronisation of a local destination (RunEntriesStage_sync.cpp)
  void SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest);
  // an FTP destination (RunEntriesStage_ftp.cpp)
  void BackupFtpEntry(TExtensionList& entry, int index, const QString& sourceDir);
  void ClearFtpEntry(int index, const QString& sourceDir, const QString& dir, const QString& shown);
  // Synchronisation of an FTP destination (FtpSync.cpp); false after errors.
  bool SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir, const QString& shown);

  TRunContext& FRun;
  TRunDestinationStage& FDestination;
  TRunZipStage& FZip;
  int FTimeOutCount = 0;  // time-outs of copies still allowed in this run
  std::unique_ptr<TCountAhead> FCountAhead;
  bool FCountTaken = false;
};
