#pragma once
// A folder listed through one open descriptor: names as the kernel gives
// them (bytes, no conversion) and one statx per entry relative to the
// folder, never a path joined and resolved again. What a walk over many
// small files needs to stay fast: the listing is read in blocks straight
// from the kernel (getdents64), one open and one close per folder and no
// other calls around them.
//
// One thread at a time per object. The block buffer lives while the folder
// is open, so a closed scan holds no memory.

#include "platform/FileHandle.h"
#include "platform/FileSys.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TDirScan {
public:
  TDirScan() = default;
  ~TDirScan();
  TDirScan(const TDirScan&) = delete;
  TDirScan& operator=(const TDirScan&) = delete;

  // Opens the folder (a link at the path itself is followed, as a walk
  // that decided to enter it wants); 0 or the error.
  int Open(const QString& dir);
  // Opens the folder name of the open folder dirFd, as Open does by path.
  int OpenAt(int dirFd, const char* name);
  // Lists the folder open at dir (a descriptor of it, which the scan now
  // owns); 0, or InvalidHandle for a closed one.
  int Open(TFileHandle dir);
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  // The descriptor of the open folder, for StatAt of other names.
  int Handle() const;

  // The next entry other than "." and ".."; false at the end or on an
  // error (then Error() holds it, else 0). Type is what the directory
  // entry says (Unknown where the file system gives none).
  bool Next();
  const char* Name() const { return FName; }
  TEntryType Type() const { return FType; }
  int Error() const { return FError; }
  // statx of the current entry, without following a link; 0 or the error.
  int Stat(TStatInfo* info, bool followLink = false) const;
  // Starts the listing again. A listing read in one block so far (most
  // folders) is replayed from that block as it was read, without asking the
  // kernel again; a longer one is read anew, and so is every one with anew
  // (the folder may have changed since).
  void Rewind(bool anew = false);

private:
  // Reads the next block; false at the end or on an error.
  bool ReadBlock();

  int FFd = -1;
  std::unique_ptr<char[]> FBlock;
  int FBlockLen = 0;   // bytes of entries in FBlock
  int FBlockPos = 0;   // the next entry's offset in FBlock
  int FBlocksRead = 0; // since Open() or the last read anew
  bool FAtEnd = false; // the kernel said the listing ended
  const char* FName = nullptr;
  TEntryType FType = TEntryType::Unknown;
  int FError = 0;
};

// The folder's own (device, inode), following a link at the path.
int StatDirIdentity(const QString& dir, dev_t* device, ino_t* inode);
