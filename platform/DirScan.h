#pragma once
// A folder listed through one open descriptor: names as the kernel gives
// them (bytes, no conversion) and one statx per entry relative to the
// folder, never a path joined and resolved again. What a walk over many
// small files needs to stay fast.
//
// One thread at a time per object.

#include "platform/FileSys.h"

#include <QByteArray>
#include <QString>

#include <dirent.h>

class TDirScan {
public:
  TDirScan() = default;
  ~TDirScan();
  TDirScan(const TDirScan&) = delete;
  TDirScan& operator=(const TDirScan&) = delete;

  // Opens the folder (a link at the path itself is followed, as a walk
  // that decided to enter it wants); 0 or the error.
  int Open(const QString& dir);
  void Close();
  bool IsOpen() const { return FDir != nullptr; }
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
  // Starts the listing again.
  void Rewind();

private:
  DIR* FDir = nullptr;
  const char* FName = nullptr;
  TEntryType FType = TEntryType::Unknown;
  int FError = 0;
};

// The folder's own (device, inode), following a link at the path.
int StatDirIdentity(const QString& dir, dev_t* device, ino_t* inode);
