#pragma once
// Durability for many new files at once.
//
// A file that replaces another is written under a temporary name, made
// durable and only then renamed over its final name (SafeFile.h). Flushing
// each file on its own, with a folder flush after each rename, makes a copy
// of many small files wait on the device once per file. A batch collects
// complete temporary files instead and puts them in place together:
//
//   TDurableBatch batch;                          // owner thread
//   ... workers: stream.CommitTo(batch) ...       // any thread, once per file
//   for (const TBatchFailure& f : batch.Commit()) // flush all, then rename all
//     report(f.Target, f.Code);
//   ... more files, more Commit() calls ...
//   batch.Finish();                               // Commit, then each folder once
//
// Add() starts writing the data to the device at once, without waiting.
// Commit() flushes the data of every pending file (one syncfs per file
// system for a large batch, else fdatasync on several threads), and only
// then renames each over its target; afterwards it
// remembers the folders it renamed in, and SyncFolders() (or Finish())
// flushes each of them once (many folders: one syncfs per file system). So after a crash or kill at any moment every
// target holds its old or its new complete contents: a rename that the
// folder flush did not reach yet only leaves the old file. A pending file
// whose flush or rename fails is removed (its target keeps the old file) and
// comes back as a failure; Discard() and the destructor remove every pending
// file. A full device surfaces in the file's own writes or in its flush.
//
// An unnamed file (AddUnnamed) is linked to its target instead: after a
// crash it is gone, and the target holds what it held.
//
// Add() and AddUnnamed() may be called from any thread; Commit(), StartCommit(),
// SyncFolders(), Finish() and Discard() from one thread at a time (they may overlap with Add();
// files added meanwhile wait for the next Commit()). The batch keeps the
// descriptors of its files open, those of a commit running included, up to
// its limit (MaxOpenFiles()); beyond that they are reopened for the flush.

#include <QString>
#include <QVector>

#include <memory>

struct TBatchFailure {
  QString Target;
  int Code = 0;  // suite error number of the failed flush or rename
};

class TDurableBatch {
public:
  // Half the process's limit of open files, at least 256 and at most 8192,
  // read once: what the process raises its limit to at its start counts.
  static int MaxOpenFiles();

  // flushThreads: how many threads flush at once; 0 follows the machine.
  // maxOpen: how many descriptors it holds at most; 0: MaxOpenFiles().
  explicit TDurableBatch(int flushThreads = 0, int maxOpen = 0);
  ~TDurableBatch();
  TDurableBatch(const TDurableBatch&) = delete;
  TDurableBatch& operator=(const TDurableBatch&) = delete;

  // Takes over a complete temporary file: fd (open, now owned by the batch;
  // -1 when closed already), its name tempPath and its final name target.
  // replace false refuses to replace an existing target at the rename.
  void Add(int fd, const QString& tempPath, const QString& target, bool replace);
  // Takes over a complete file without a name (TPendingFile::
  // CreateUnnamedHeld), open at fd, which the commit links to target. It
  // keeps its descriptor until then; beyond its limit it gets a
  // temporary name and waits as a named one.
  void AddUnnamed(int fd, const QString& target, bool replace);
  // Files added and not yet committed.
  qsizetype Pending() const;
  // Descriptors the batch holds now (pending files and a commit's), and
  // how many it holds at most.
  qsizetype Held() const;
  int OpenLimit() const;
  // A commit started by StartCommit() is still running.
  bool Committing() const;

  // Flushes every pending file, then renames each over its target. Returns
  // the files that could not be put in place (empty: all are), those of a
  // commit started before included.
  QVector<TBatchFailure> Commit();
  // Commits what is pending now on a thread of the batch, while the caller
  // goes on adding files; waits for a commit started before and returns the
  // failures known so far (those of that commit). The new commit's failures
  // come with the next StartCommit(), Commit() or Finish().
  QVector<TBatchFailure> StartCommit();
  // Flushes each folder that Commit() renamed in since the last call, once.
  void SyncFolders() noexcept;
  // Commit(), then SyncFolders().
  QVector<TBatchFailure> Finish();
  // Removes every pending file; the targets stay as they were.
  void Discard() noexcept;

private:
  QVector<TBatchFailure> CommitPending();

  struct TState;
  std::unique_ptr<TState> FState;
};
