#pragma once
// Where the directory walk hands a file to be copied, and the copier that
// writes it.
//
// The walk fills a TPendingCopy and gives it to StartCopy, which need not
// wait: a copier may keep several copies in flight (a bounded queue of
// workers on a pool, backup/PendingCopyQueue.h) while the walk goes on. A
// copy is completed later, in the order the copies were started: wait, put
// in place (a status), then counters and log line (0 go on, 1 stop the
// walk, 2 a new medium, copy the same file again). What must come after
// the copies of a folder (its times and attributes) is handed over with
// AfterCopies and runs once every copy started before it is complete.
//
// Status values: 1 up to date, 2 copied, 3 destination volume full, 4 too
// large for the destination, 5 only attributes differ, 256 and above a copy
// result code (transfer/FileErrors.h).
//
// Run-thread only, apart from what a copier runs on its own workers.

#include "foundation/FileUtils.h"
#include "foundation/SafeFile.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TWalkContext;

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
  QString WriteTarget;  // an upload's temporary name on an FTP server
  // A local copy that replaces one to keep as an old version: the worker
  // leaves the complete new copy under its temporary name (Kept), and the
  // copier puts it in place once the old copy is kept.
  bool KeepVersion = false;
  TPendingFile Kept;
  QString DestDir;      // destination folder of the file
  QString DstRoot;      // destination folder of the entry
  QString ErrText;      // the worker's error text
  // The file's other forms at the destination (plain, ".zip", ".gz",
  // ".gze", ".enc" but Dest): deleted once the new copy is in place.
  QStringList OtherForms;
  TFileInfo Info;
  TFileTimestamps Times;
  bool DestExisted = false;
  bool DestAbsent = false;  // nothing had the destination's name when the walk looked
  bool Compress = false;
  bool Encrypt = false;
  FILETIME DestTime = 0;
  int Ratio = -1;  // tenths of a percent; -1 none
  int Status = TFileStatus::Copied;  // of a complete copy that waits for its batch, or a warning
};

class TFileCopier {
public:
  virtual ~TFileCopier() = default;
  // Takes over the copy of pending; it may still run when this returns. A
  // full queue first completes its oldest copies. false: a completion
  // stopped the walk (the copy was not started).
  virtual bool StartCopy(TWalkContext& walk, TPendingCopy&& pending) = 0;
  // Runs step once every copy started before is complete and in place, at
  // once when none is pending. A step due after the walk stopped is dropped.
  virtual void AfterCopies(TWalkContext& walk, std::function<void()> step) = 0;
  // Completes every copy started and runs the steps behind them. false: a
  // completion stopped the walk; the copies still running were cancelled
  // and waited for, those that ended complete are in place and reported.
  virtual bool CompleteCopies(TWalkContext& walk) = 0;
  // The descriptor of a link that the walk does not follow, written for
  // dstDir; false when none was written.
  virtual bool WriteLinkInfo(TWalkContext& walk, const QString& dstDir, const QString& target)
  {
    (void)walk;
    (void)dstDir;
    (void)target;
    return false;
  }
};

// The "Copied" line of an archive's member, held until the archive takes
// its name: only then is the file a copy.
struct THeldCopy {
  QString Line;
  QString RelSource;
  qint64 Size = 0;
};

// What releasing held lines changed: the members that turned out not
// copied, and their bytes.
struct THeldOutcome {
  int Failed = 0;
  qint64 FailedBytes = 0;
};

// Counters, archive bit, move mode and log line of a completed copy with
// status: 0, 1 or 2 (see above). With hold, the "Copied" line of a copy
// waits there (ReleaseHeldCopies).
int ReportCopiedFile(TWalkContext& walk, int status, TPendingCopy& pending, QVector<THeldCopy>* hold = nullptr);

// The held lines once their archive took its name (placed: each line goes
// to line) or did not (each member is an error through error); the list is
// emptied. Without error, nothing is logged for them (a stopped run). The
// caller moves the failed ones out of its copied counts.
THeldOutcome ReleaseHeldCopies(QVector<THeldCopy>& held, bool placed,
                               const std::function<void(const QString&)>& line,
                               const std::function<void(const QString&)>& error);

// Move mode: a source whose copy is in place goes into the user's trash,
// or nowhere (it stays). 0, or the error code; moved (when given) learns
// each source that went.
int MoveSourceToTrash(const QString& source, QSet<QString>* moved);
// The sources of an archive's entries once the archive took its name
// (placed), or left where they are when it did not; the list is emptied.
// Each source that cannot go is an error of the walk.
void MoveArchivedSources(TWalkContext& walk, bool placed);

// The simplest copier: one copy worker at a time, completed inside
// StartCopy. The new file reaches its name by rename over the old copy,
// after which the file's other forms are deleted. For tools and tests that
// need no old versions.
class TPlainFileCopier : public TFileCopier {
public:
  bool StartCopy(TWalkContext& walk, TPendingCopy&& pending) override;
  void AfterCopies(TWalkContext& walk, std::function<void()> step) override;
  bool CompleteCopies(TWalkContext& walk) override;
};
