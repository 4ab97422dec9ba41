#pragma once
// The restore runs of the restore program's directory page: the files
// selected in a backup folder, or a whole backup folder tree, restored into
// a destination folder with the program's own overwrite rule, security-copy
// choice, log "Ravelin.log" and result texts.
//
// Every file goes through the main program's restore of one stored file
// (restore/RestoreFiles.h): it is written under a temporary name and takes
// its final name only when complete and checked, so a wrong password, a
// damaged copy or a stop leaves an existing file as it was; nothing is
// written through a link in the destination; names read from gzip and zip
// headers are taken only when they are plain file names.
//
// The run never touches a widget: it asks and shows through a
// TRavelinObserver, and runs on the window's thread, calling Idle while a
// worker copies. Stop and pause may come from inside Idle.

#include "foundation/JobObserver.h"
#include "foundation/TextFilter.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class TFileTransferList;
class TRunControl;

namespace ravelin {

// "Always", "Only older", "Never".
enum class TOverwrite { All, Older, None };

// The options of the directory page that a run reads.
struct TRavelinOptions {
  TOverwrite Overwrite = TOverwrite::Older;
  int DeltaTime = 2;          // seconds of tolerance of "Only older"
  bool DstIgnore = false;     // one hour more or less counts as equal
  bool ReadProtected = true;  // "Overwrite write-protected files"
  bool ResetArchive = false;
  bool GzUnpack = false;      // "gz/gze"
  bool ZipUnpack = false;     // "zip files": single-file zip copies
  bool Decrypt = false;       // "enc files"
  bool CreationTime = false;
  bool SubDirs = true;
  bool EmptyDirs = false;     // keep the folders that stay empty
  int BakMode = 0;            // security copies: 0 ignored, 1 left out, 2 up to BakDate
  QString BakSuffix = QStringLiteral("bak-#");
  int BakDate = 0;            // day number (days since 1899-12-30), local
  TTextFilter Filter{true, true};
};

// What a run asks and shows: the job interface (questions with Yes the
// default and No, errors as ShowError, passwords with Skip where a file may
// be left out), the file being restored as the current item, the files
// restored as Progress (Files; total unknown for a whole folder), the share
// of the current file as ItemProgress; and the end of a run.
class TRavelinObserver : public TJobObserver {
public:
  // The end of a run that started: info is the result text; errors the
  // detail lines, empty when nothing failed.
  virtual void Finished(const QString& info, const QStringList& errors) = 0;
  // Called while a worker copies and while the run is paused.
  virtual void Idle() = 0;
};

// What a whole-directory run would take: a line "*./" + folder per folder
// (Count: its files) and " " + name + "|" + time + "|" + size per file.
struct TRavelinPreviewLine {
  QString Text;
  int Count = 0;
};
struct TRavelinPreview {
  QVector<TRavelinPreviewLine> Lines;
  int Files = 0;
  qint64 Size = 0;
  bool Cancelled = false;
};

struct TRavelinResult {
  bool Started = false;  // false: a check or a question ended it before
  int Processed = 0;     // files looked at (whole directory: files found)
  int Restored = 0;
  int Errors = 0;
  bool Stopped = false;
};

class TRavelinRestore {
public:
  // caption: the title of the password boxes; logName: where each run's
  // log goes (empty: nowhere).
  TRavelinRestore(TRavelinObserver& observer, const QString& caption, const QString& logName);
  ~TRavelinRestore();
  TRavelinRestore(const TRavelinRestore&) = delete;
  TRavelinRestore& operator=(const TRavelinRestore&) = delete;

  // The files names (without folder) of folder into target.
  TRavelinResult RestoreSelectedFiles(const QString& folder, const QStringList& names, const QString& target,
                                      const TRavelinOptions& options);
  // Every file of folder (and its subfolders with SubDirs) into target.
  TRavelinResult RestoreDirectory(const QString& folder, const QString& target, const TRavelinOptions& options);

  // The files RestoreDirectory would take from folder, listed.
  static TRavelinPreview PreviewDirectory(const QString& folder, const TRavelinOptions& options);

  // The files of an archive below inner that a whole-directory run would
  // take; error says why the archive could not be read.
  static TRavelinPreview PreviewZip(const QString& archive, const QString& inner, const TRavelinOptions& options,
                                    QString& error);
  // What RestoreFromSchedule would take, by folder; any thread. cancel,
  // when set, ends the search.
  static TRavelinPreview PreviewSchedule(const QString& root, const QString& setMask, const QString& driveMask, int day,
                                         const TRavelinOptions& options, const std::atomic_bool* cancel);

  // The newest stored version of every file name dated up to day (a day
  // number, local) in the backup-set folders below root that match
  // setMask (with driveMask: in their drive folders that match it), into
  // target. Asks before it starts.
  TRavelinResult RestoreFromSchedule(const QString& root, const QString& setMask, const QString& driveMask, int day,
                                     const QString& target, const TRavelinOptions& options);

  // The selected entries of the zip page's list (RavelinZipList.h) into
  // target; cryptPwd: the password of the load, kept for the next run.
  TRavelinResult RestoreFromZip(TFileTransferList& list, const QString& target, const TRavelinOptions& options,
                                QString& cryptPwd);

  bool Restoring() const { return FRestoring; }
  // From the observer's Idle: the run ends after the file in progress,
  // which is dropped; pause holds the worker.
  void Stop();
  void SetPaused(bool paused);
  bool Paused() const;

  // The lines of the last run's log, as saved.
  const QStringList& LogLines() const { return FLog; }

  // The overwrite rule for a backup file whose last write was sourceTime
  // (Unix seconds); clears the read-only bit of a file that may be
  // replaced when options say so.
  static bool CanOverwrite(const TRavelinOptions& options, const QString& destName, qint64 sourceTime);
  // The name a backup file gets back in a whole-directory run.
  static QString GetRestoredName(const TRavelinOptions& options, const QString& fileName);
  // The count line: "%u of %u files restored", or without a total.
  static QString CountText(int count, int total);

private:
  struct TRun;
  TRavelinResult Guarded(const std::function<TRavelinResult()>& body);
  TRavelinResult DoRestoreSelectedFiles(const QString& folder, const QStringList& names, const QString& target,
                                        const TRavelinOptions& options);
  TRavelinResult DoRestoreDirectory(const QString& folder, const QString& target, const TRavelinOptions& options);
  TRavelinResult DoRestoreFromSchedule(const QString& root, const QString& setMask, const QString& driveMask, int day,
                                       const QString& target, const TRavelinOptions& options);
  TRavelinResult DoRestoreFromZip(TFileTransferList& list, const QString& target, const TRavelinOptions& options,
                                  QString& cryptPwd);
  void BeginRun();
  void EndRun(const TRavelinResult& result, bool totalLine);
  void Log(const QString& line);
  // The folder, or the archive when the path leads into one, is there; else
  // the error is shown.
  bool SourceFound(const QString& folder, const QString& archive, bool inZip);
  // Asks whether the missing target may be made, and makes it; false when
  // the user declines or it cannot be made (the error is shown).
  bool CreateTarget(const QString& target);
  TRun& StartRun(const TRavelinOptions& options, const QString& target);
  // Shows the summary, saves the log and ends the run.
  TRavelinResult FinishRun(TRun& run, bool stopped);
  // Logs the result of one file (a copy result code, 0 or a Res... value
  // other than cancel); true when the file was restored, then counted.
  bool NoteResult(TRun& run, int res, const QString& errText, const QString& source);
  // The folders the run made that nothing gave a mode: the one mkdir
  // gives, the deepest first (not after a stop).
  void GiveDefaultModes(TRun& run);
  // The password of an encrypted file, asked with the program's caption.
  TJobAnswer AskPassword(const QString& prompt, bool skipAllowed, QString& password);

  TRavelinObserver& FObserver;
  QString FCaption;
  QString FLogName;
  QStringList FLog;
  bool FRestoring = false;
  std::unique_ptr<TRunControl> FControl;
  std::unique_ptr<TRun> FRun;
};

}  // namespace ravelin
