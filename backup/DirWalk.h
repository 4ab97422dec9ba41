#pragma once
// The walk over one source entry's directory tree (BackupDirTree): which
// directories are selected, links followed or noted, every file selected
// and handed to the destination, which compares it with its copy and
// writes it (backup/WalkDestination.h).
//
// A folder is listed through one open descriptor with one statx per entry;
// it stays open while its subfolders are walked, which open relative to
// it, so the walk holds a descriptor or two per level (its destination
// folder's too). Memory grows with the depth and the subfolders of one
// folder, never with the number of files. Link loops are caught by the set of folders
// (device, inode) entered in this entry and a depth cap.
//
// The destination (TWalkSetup::Destination) is a local folder, zip
// archives or an FTP server; the walk does not know which. Run-thread only.

#include "backup/RunEnumsFwd.h"
#include "backup/SourceFiles.h"
#include "backup/WalkContext.h"
#include "backup/WalkDecisions.h"

#include <QString>

#include <set>
#include <utility>

class TExtensionList;
class TDirScan;
struct TWalkFile;
struct TWalkFolder;
struct TWalkFolderEnd;

// Deepest folder level a walk enters (links can build any depth).
inline constexpr int MaxWalkDepth = 256;

class TDirWalk {
public:
  TDirWalk(const TWalkSetup& setup, TFileOps& ops, TWalkCounters& counters, TBuStatus& status);
  ~TDirWalk();
  TDirWalk(const TDirWalk&) = delete;
  TDirWalk& operator=(const TDirWalk&) = delete;

  // One entry: its source root, its destination folder and the root's
  // times and attributes (invalid times for a drive root).
  void BackupEntry(const TExtensionList& entry, const QString& srcRoot, const QString& dstRoot,
                   const TFileTimestamps& dirTimes, quint32 dirAttr);

  // What the destination and the copier share with the walk.
  TWalkContext& Context() { return FContext; }

private:
  struct TDirArgs;

  const TBackupTask& Task() const { return FContext.Task(); }
  const TWalkSetup& Setup() const { return FContext.Setup(); }
  TWalkDestination& Destination() const { return *FContext.Setup().Destination; }
  void Line(int level, const QString& text) const { FContext.Line(level, text); }
  void Error(int level, const QString& group, const QString& text, int code) const
  {
    FContext.Error(level, group, text, code);
  }
  int LogMode() const { return FContext.LogMode(); }
  bool Stopped() const { return FContext.Stopped(); }

  // false: the walk ends here (stopped, or a completion said so).
  bool BackupDirTree(const TDirArgs& args);
  // Links: false when the directory ends here; may redirect args.
  bool FollowLink(TDirArgs& args, bool selected);
  bool WalkSubDirs(TWalkFolder& folder, const TDirArgs& args, bool& filesSkipped);
  bool ScanFiles(TWalkFolder& folder);
  // The listed entry as a file of the folder to select, or false with a
  // line for what is skipped (devices, link loops, unreadable entries).
  bool TakeSourceFile(const TWalkFolder& folder, const TDirScan& scan, TWalkFile& file);
  void FinishDirectory(TWalkFolder& folder);
  // After the copies into the folder: the destination's finishing, then the
  // source folder's removal in move mode.
  void FinishDestDir(const TWalkFolderEnd& folder);
  // A pause completes the copies in flight first (their wait pauses them).
  void WaitWhilePaused();

  TWalkContext FContext;
  TWalkCounters& FCounters;
  const TExtensionList* FEntry = nullptr;
  TFileSelection* FSelection = nullptr;
  TSourceFileNeeds FNeeds;
  TArchiveRule FArchiveRule;
  std::set<std::pair<quint64, quint64>> FEntered;
};
