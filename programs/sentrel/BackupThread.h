#pragma once
// The copy thread of one monitored entry at one backup time: it copies the
// entry's waiting files one after the other to the task's destination, in
// the task's layout (separate directories for drives or the full original
// structure, the same folders the task's own backup writes), each plain,
// gzipped or as a one-file zip, keeping numbered older versions
// ("report.bak-1.txt", 1 the newest) of a copy it replaces.
//
// Every copy at the destination and every older version holds a whole
// file at any moment, also when the program is killed: the new copy is
// written in full under a temporary name; then the older versions move up
// (each renamed over the next) and the replaced copy becomes version 1 as
// a second name of it, so it keeps its own name too; last the new copy is
// flushed and renamed over it. Nothing is deleted first. A run that ended
// between these steps leaves version 1 as a second name of the copy, and
// the next one does not move the versions again. Fresh copies are put in
// place in batches. Temporary files a killed run left are removed when a
// folder is written again.
//
// Each file gets one log line, handed to OnStringMsg on the owner thread
// while this thread waits. A file that could not be copied is kept for the
// next backup time (FailedFiles), unless its source is gone. A file of
// CompareFirst whose copy is current (the times the copy took from it, and
// its size) is left as it is: a run killed after its copy had taken its
// name would otherwise copy it again and push its real previous version
// out with a duplicate.
//
// Created on the owner thread, it starts at once and runs to the end of its
// list; Done() tells that it has finished. The destructor waits for the
// end without serving the owner's other events.

#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDurableBatch;
class TMonTask;

struct TBackupJob {
  int Id = 0;          // the entry's position, from 1
  QString Task;        // the task file's name without folder, for the log
  QString DestDir;     // the destination with "/", volume label resolved; may hold "%hour%"
  QString SourceDir;   // the watched folder
  int DestMode = 0;    // 0 separate directories for drives, 1 full original structure
  QString DrvId;       // the drive-folder mask of layout 0
  QString NoComp;      // comma list of types never compressed
  QStringList Files;   // relative to SourceDir
  QStringList CompareFirst;  // of Files: not copied when their copy is current
  int Compress = 0;    // 0 plain, 1 gzip, 2 zip
  int Retain = 0;      // older versions kept
  std::function<QTime()> Clock;  // the hour of "%hour%"; the local time when empty
};

// The job of an entry's waiting files, its destination resolved to destDir.
TBackupJob BackupJobOf(const TMonTask& entry, int id, const QString& destDir);

class TBackupThread final : public TWorkerThread {
public:
  using TStringMsgEvent = std::function<void(const QString& line)>;

  TBackupThread(TBackupJob job, TStringMsgEvent onStringMsg);
  ~TBackupThread() override;

  // The names to try again at the next backup time. Once Done().
  QStringList FailedFiles() const;
  // The names not yet in place. Any time.
  QStringList UnfinishedFiles() const;

protected:
  void Execute() override;

private:
  struct TCopied {
    QString Name;
    QString Target;
    QString Line;
  };
  // Copies one file; returns its log line (and, in pending, a fresh copy
  // whose batch has not put it in place yet).
  QString CopyFile(const QString& name, bool compareFirst, bool& pending, QString& target, int& code);
  // Puts the copies of the batch in place and sends their lines.
  void CommitPending();
  void Send(const QString& line);
  void Finished(const QString& name, bool failed);
  QString DestinationOf(const QString& source, QString& suffix, bool& compress, bool& zipped) const;
  bool CopyIsCurrent(const QString& source, const QString& target, bool compress, bool zipped) const;
  // The versions of target move up and the copy at target becomes version
  // 1: 0 or the error of keeping it; kept counts the versions moved.
  int KeepVersions(const QString& dest, const QString& target, const QString& suffix, int& kept) const;

  TBackupJob FJob;
  TStringMsgEvent FOnStringMsg;
  std::unique_ptr<TDurableBatch> FBatch;
  std::vector<TCopied> FPending;
  QStringList FSweptFolders;
  mutable std::mutex FMutex;
  QStringList FUnfinished;
  QStringList FFailed;
};

// The line of one copied file: "   => NN: source => root[ (+k)] (task)",
// and "\r\n  *** " with the error when there is one.
QString CopiedFileLine(int id, const QString& source, const QString& destRoot, int kept, const QString& task,
                       const QString& error);
