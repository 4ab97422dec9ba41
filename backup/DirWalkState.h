#pragma once
// The state of one directory of the walk, shared by its parts
// (DirWalk.cpp, LocalFile.cpp). Internal to the walk.

#include "backup/DirWalk.h"
#include "backup/FtpDestination.h"
#include "backup/SourceFiles.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"

struct TDirWalk::TDirArgs {
  QString SrcRoot;
  QString DstRoot;
  QString SubPath;  // below SrcRoot, empty at the top
  QString DstSub;   // SubPath as named at the destination
  QString LinkRoot;
  QString LinkTarget;  // the target of this directory when it is a link
  TFileTimestamps DirTimes;
  quint32 DirAttr = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
  bool IsLink = false;
  bool ParentSel = false;
  int Depth = 0;
};

struct TDirWalk::TDirCall {
  QString SrcRoot;
  QString DstRoot;
  QString SubPath;
  QString SrcDir;  // with a trailing "/"
  QString DstDir;  // without
  quint32 DirAttr = 0;
  TFileTimestamps DirTimes;
  // The source folder's listing: kept from the look for subfolders to
  // the files' scan where the folder has no subfolders.
  TDirScan SrcScan;
  TDirScan DstScan;  // the destination folder, opened at the first look-up
  bool DstLooked = false;
  // The destination folder was missing or empty when first looked at: no
  // file of this run has a copy or another form there yet.
  bool DstEmpty = false;
  bool DstMade = false;    // the destination folder exists (made or found once)
  bool DstNew = false;     // this run made it
  bool SkipFiles = false;  // the destination folder could not be made
  TFtpDirState Ftp;        // the server directory of an FTP destination
};

// What a folder's finishing needs once the copies into it are complete.
struct TDirWalk::TDirDone {
  QString SrcDir;  // with a trailing "/"
  QString DstDir;
  bool Top = false;  // the entry's root: the run sets its times
  quint32 DirAttr = 0;
  TFileTimestamps DirTimes;
};

struct TDirWalk::TFileCall {
  const char* Raw = nullptr;  // the name as listed (valid while the listing stands)
  QString Name;
  TFileInfo Info;
  TStatInfo Stat;
};


