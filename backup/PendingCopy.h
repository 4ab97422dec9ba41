#pragma once
// Where the directory walk hands a file to be copied: the pending copy of
// a directory and the copier that writes it.
//
// The walk fills a TPendingCopy and calls StartCopy, which need not wait;
// the next file that needs a copy, or the end of the directory, completes
// it with CopyWithVersions (wait, put in place: a status) and
// CopySourceFile (counters and log: 0 go on, 1 stop the walk, 2 a new
// medium, copy the same file again). A copier may keep several copies in
// flight (a bounded queue of jobs for a worker pool) as long as every one
// is completed before its directory ends.
//
// Status values: 1 up to date, 2 copied, 3 destination volume full, 4 too
// large for the destination, 5 only attributes differ, 256 and above a copy
// result code (transfer/FileErrors.h).
//
// Run-thread only, apart from what a copier runs on its own workers.

#include "foundation/FileUtils.h"

#include <QString>
#include <QStringList>

class TDirWalk;

namespace TFileStatus {
inline constexpr int UpToDate = 1;
inline constexpr int Copied = 2;
inline constexpr int VolumeFull = 3;
inline constexpr int TooLarge = 4;
inline constexpr int AttributesDiffer = 5;
}  // namespace TFileStatus

struct TPendingCopy {
  QString Source;       // full path of the source file
  QString ReadPath;     // where it is read (the snapshot path), else Source
  QString RelSource;    // Source relative to the entry's root, for the log
  QString DestName;     // destination path without the added ending
  QString Dest;         // final destination path (with ".zip", ".gz", ".gze", ".enc" or nothing)
  QString WriteTarget;  // the file written: Dest, or Dest + ".tmp" / ".~tmp" when Dest exists
  QString DestDir;      // destination folder of the file
  QString DstRoot;      // destination folder of the entry
  QString ErrText;      // the worker's error text
  // The file's other forms at the destination (plain, ".zip", ".gz",
  // ".gze", ".enc" but Dest): deleted once the new copy is in place.
  QStringList OtherForms;
  TFileInfo Info;
  TFileTimestamps Times;
  bool DestExisted = false;
  bool Filled = false;
  bool Compress = false;
  bool Encrypt = false;
  FILETIME DestTime = 0;
  int Ratio = -1;  // tenths of a percent; -1 none
};

class TFileCopier {
public:
  virtual ~TFileCopier() = default;
  // Starts the copy of pending (its worker); need not wait for it.
  virtual void StartCopy(TDirWalk& walk, TPendingCopy& pending) = 0;
  // A started copy still waits for its completion.
  virtual bool CopyPending() const = 0;
  // Waits for the copy and puts the new file in place: the status.
  virtual int CopyWithVersions(TDirWalk& walk, TPendingCopy& pending) = 0;
  // Counters, archive bit, move mode, log line: 0, 1 or 2 (see above).
  virtual int CopySourceFile(TDirWalk& walk, int status, TPendingCopy& pending) = 0;
  // A stopped walk: the running copy is cancelled and waited for, its
  // partial write target removed.
  virtual void AbandonCopy(TDirWalk& walk, TPendingCopy& pending) = 0;
  // The descriptor of a link that the walk does not follow, written for
  // dstDir; false when none was written.
  virtual bool WriteLinkInfo(TDirWalk& walk, const QString& dstDir, const QString& target)
  {
    (void)walk;
    (void)dstDir;
    (void)target;
    return false;
  }
};

// The copier a run uses until the full one with old versions exists: one
// copy worker at a time, completed at once (the copy runs inside
// StartCopy). The new file reaches its name by rename over the old copy,
// after which the file's other forms are deleted.
class TPlainFileCopier : public TFileCopier {
public:
  void StartCopy(TDirWalk& walk, TPendingCopy& pending) override;
  bool CopyPending() const override { return FPending; }
  int CopyWithVersions(TDirWalk& walk, TPendingCopy& pending) override;
  int CopySourceFile(TDirWalk& walk, int status, TPendingCopy& pending) override;
  void AbandonCopy(TDirWalk& walk, TPendingCopy& pending) override;

private:
  bool FPending = false;
  int FResult = 0;
};
