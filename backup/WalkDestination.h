#pragma once
// Where the directory walk (backup/DirWalk.h) writes: a local folder
// (backup/LocalDestination.h), zip archives (backup/ZipLayouts.h) or an FTP
// server (backup/FtpDestination.h). The walk selects folders and files and
// calls these steps in its order; what a step writes, makes or logs is the
// destination's. Run-thread only.
//
// For each folder: EnterFolder (selected folders only, before their
// subfolders), then after the subfolders OpenFiles, BeginScan, OneFile for
// each selected file and EndScan, then LeaveFolder (every folder), and
// FinishFolder once the copies into it are complete.

#include "foundation/FileUtils.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"

#include <QString>

#include <memory>

class TWalkContext;

// What a destination keeps of one folder while the walk is in it.
class TWalkFolderState {
public:
  virtual ~TWalkFolderState() = default;
};

// One folder of the walk.
struct TWalkFolder {
  QString SrcRoot;
  QString DstRoot;
  QString SubPath;  // below SrcRoot, empty at the top
  QString DstSub;   // SubPath as named at the destination
  QString SrcDir;   // with a trailing "/"
  QString DstDir;   // without
  quint32 DirAttr = 0;
  TFileTimestamps DirTimes;
  TStatInfo DirStat;  // the source folder's, where the walk listed it (not at the top)
  bool SkipFiles = false;  // the destination cannot take the folder's files
  // The source folder's listing: kept from the look for subfolders to the
  // files' scan (read anew there where subfolders came between).
  TDirScan SrcScan;
  std::unique_ptr<TWalkFolderState> State;  // the destination's, ends with the folder

  bool Top() const { return SubPath.isEmpty(); }
};

// One selected file of a folder.
struct TWalkFile {
  const char* Raw = nullptr;  // the name as listed (valid while the listing stands)
  QString Name;
  TFileInfo Info;
  TStatInfo Stat;
};

// What a folder's finishing needs once the copies into it are complete.
struct TWalkFolderEnd {
  QString SrcDir;  // with a trailing "/"
  QString DstDir;
  bool Top = false;  // the entry's root: the run sets its times
  quint32 DirAttr = 0;
  TFileTimestamps DirTimes;
  TStatInfo DirStat;  // its source's mode and owner; unknown (no folder) at the top
  // The destination folder as the walk still holds it open (FolderHandle)
  // where the finishing runs at once; -1 once the walk has left it.
  int DstFd = -1;
};

class TWalkDestination {
public:
  virtual ~TWalkDestination() = default;

  // A selected folder, before its subfolders. False: the destination cannot
  // take it, and it counts as not selected (the walk ends when it stopped).
  virtual bool EnterFolder(TWalkContext& walk, TWalkFolder& folder) = 0;
  // After the subfolders, before the folder's files, also for the top of an
  // include list, whose files are not scanned. False: its files are skipped.
  virtual bool OpenFiles(TWalkContext& walk, TWalkFolder& folder);
  // The scan of the folder's files begins; false ends the walk.
  virtual bool BeginScan(TWalkContext& walk, TWalkFolder& folder);
  // One selected file; false ends the walk.
  virtual bool OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file) = 0;
  // The folder's files are scanned; false ends the walk.
  virtual bool EndScan(TWalkContext& walk, TWalkFolder& folder);
  // The end of every folder the walk came to, selected or not, while
  // copies into it may still run.
  virtual void LeaveFolder(TWalkContext& walk, TWalkFolder& folder);
  // The copies into the folder are complete.
  virtual void FinishFolder(TWalkContext& walk, const TWalkFolderEnd& folder);
  // The destination folder's descriptor while the walk is in the folder,
  // for its finishing; -1 for none.
  virtual int FolderHandle(const TWalkFolder& folder) const;
};
