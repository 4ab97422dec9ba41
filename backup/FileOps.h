#pragma once
// The operations through which a run changes its destination: make a
// folder, rename, set attributes, delete a file, delete files older than a
// date, empty a folder tree. Each retries where a destination may be busy
// for a moment (network drives, scanners), writes its own success or error
// line and returns the system's result, so callers only count.
//
// Case changes of FnMode apply to the components below the run's base
// folder only: the base folder itself is taken as the user typed it.
//
// Run-thread only; stateless apart from the settings given.

#include "foundation/FileSystems.h"
#include "services/ftp/FtpParams.h"
#include "foundation/DateTimeUtils.h"

#include <QString>

#include <functional>

class TRunControl;

// Where the operations (and the walk) write their lines.
struct TRunSink {
  // A log line at its level (TLogLevel).
  std::function<void(int level, const QString& text)> Line;
  // A numbered error line: level, group letter, text, system code (0: none).
  std::function<void(int level, const QString& group, const QString& text, int code)> Error;
  // The progress window's status line (index 0-2).
  std::function<void(int index, const QString& text)> Status;
  int LogMode = 1;       // the log's level (0 off, 1 short, 2 long, 3 verbose)
  bool Warnings = false; // the log asks for warning lines (and, when long, skipped files)
};

struct TFileOpsSettings {
  QString BaseDir;  // FnMode applies below it
  TTextChange FnMode = TTextChange::tcNone;
  TFileSystem TargetType = TFileSystem::fsNotAvail;
  bool NoAttributes = false;
  int RetryPauseMs = 400;  // MaxWaitTime x 200 ms
  const TRunControl* Control = nullptr;  // Stopped for the tree deletion
};

// Path with FnMode applied to its components below base (path unchanged
// when it is not below base).
QString ConvertCaseBelow(const QString& base, const QString& path, TTextChange mode);
// The folder below base that the file layouts (0-3) give the entry whose
// directory is source: driveId names drive folders (empty: the default
// mask), fnMode the case of the names below base. With a trailing "/".
QString EntryDestinationDir(int destMode, const QString& driveId, TTextChange fnMode, const QString& base,
                            const QString& source);

// The first folder of path below base (base itself not counted) that is a
// symbolic link; empty when there is none. A run writes nothing through a
// link inside its destination: the link is not the backup's.
QString LinkBelow(const QString& base, const QString& path);

class TFileOps {
public:
  TFileOps(TRunSink sink, TFileOpsSettings settings) : FSink(std::move(sink)), FSettings(std::move(settings)) {}

  const TFileOpsSettings& Settings() const { return FSettings; }
  const TRunSink& Sink() const { return FSink; }

  // True, with an error line, when dir lies at or below a symbolic link
  // inside the base folder.
  bool LeadsThroughLink(const QString& dir, const QString& group) const;
  // True when the folder exists afterwards; never through a link inside
  // the base folder. sub: a subfolder of a backup (verbose line) rather
  // than a top folder (long line).
  bool CreateDestDir(const QString& dir, const QString& group, bool sub);
  bool CreateBackupDir(const QString& dir, bool sub) { return CreateDestDir(dir, QStringLiteral("B"), sub); }
  // 0, > 0 the rename's error, < 0 the negated error of setting attr
  // afterwards (attr -1: none). mode is the level of the error line.
  int RenameWithRetry(const QString& dir, const QString& oldName, const QString& newName, QString& errText, int mode,
                      int attr);
  int FileRename(const QString& dir, const QString& oldName, const QString& newName, int& errorCount,
                 int& warningCount);
  // 0, the error, or 2 when the current attributes cannot be read.
  int SetDestAttributes(const QString& fileName, int attr, bool known, const QString& group);
  // The same where the current attributes were read already: current as
  // FileGetAttr gives them (-1: not there).
  int UpdateDestAttributes(const QString& fileName, int attr, qint64 current, const QString& group);
  // True when deleted or not there.
  bool FileDelete(const QString& dir, const QString& fileName);
  // Deletes the files of path matching mask last written before date.
  void DeleteOldFiles(const QString& path, const QString& mask, TDateTime date);
  // Empties root/subDir bottom up (files only with deleteFiles); true
  // when nothing failed. root itself is removed only with removeRoot.
  bool DeleteDirFiles(const QString& root, const QString& subDir, const QString& group, bool removeRoot,
                      bool deleteFiles, bool verbose, int total, int offset, int& deleted, int& errors);
  bool DeleteDirFilesPlain(const QString& root, const QString& subDir, const QString& group, bool removeRoot,
                           bool deleteFiles, bool verbose, int& deleted);

private:
  // Sets attr with retries and writes the line; known as for SetDestAttributes.
  int WriteDestAttributes(const QString& fileName, int attr, bool known, const QString& group);
  void Pause() const;
  bool Stopped() const;
  void Line(int level, const QString& text) const
  {
    if (FSink.Line)
      FSink.Line(level, text);
  }
  void Error(int level, const QString& group, const QString& text, int code) const
  {
    if (FSink.Error)
      FSink.Error(level, group, text, code);
  }

  TRunSink FSink;
  TFileOpsSettings FSettings;
};
