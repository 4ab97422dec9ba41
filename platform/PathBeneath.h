#pragma once
// Folders reached below a root folder without following a symbolic link on
// the way: how a run writes into a destination in which someone may have
// planted links (a restore into a folder others can write, a backup
// destination on a shared drive). The root itself is taken as given, links
// in its own path included: the user chose it. Below it every component
// must be a real folder: a symbolic link there is refused, never followed,
// and so are "..", "." and absolute names.
//
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has
// it, else the same walk one component at a time (openat with O_NOFOLLOW).
// Missing folders are made on the way (mkdirat) when asked.
//
// A held folder keeps its descriptor. A path made by PathOf reaches that
// very folder through the descriptor (/proc/self/fd), so a folder above it
// that is swapped for a link afterwards changes nothing for it; code that
// works by path (the copy workers) writes through PathOf. Where /proc is
// not mounted PathOf falls back to the path that was checked.
//
// Results are 0 or the suite error number (platform/SysErrors.h); a link
// on the way is LinkBeneath. One thread at a time per object.

#include "platform/FileHandle.h"

#include <QString>

#include <sys/types.h>

// The error of a path below the root that leads through a symbolic link
// (the suite number of ELOOP).
int LinkBeneathError();

// The folder rel ("a/b", or empty for the folder itself) below the open
// folder rootFd, by the rules and results of TDirBeneath::Open, nothing
// made: for walks that hold their root open and look up many folders below it.
int OpenDirBeneath(int rootFd, const QString& rel, TFileHandle& opened);

class TDirBeneath {
public:
  TDirBeneath() = default;
  TDirBeneath(TDirBeneath&&) noexcept = default;
  TDirBeneath& operator=(TDirBeneath&&) noexcept = default;

  // Opens the folder rel ("a/b", or empty for root itself) below root;
  // with create the missing folders are made (dirMode less the umask).
  // A component that is a link gives LinkBeneathError(), one that is a
  // file AlreadyExists, a missing one without create PathNotFound, an
  // unsafe rel InvalidName. The object is closed on failure.
  int Open(const QString& root, const QString& rel, bool create, mode_t dirMode = 0777);
  // The number of trailing levels of rel that the last Open made.
  int MadeLevels() const { return FMadeLevels; }
  void Close();
  bool IsOpen() const { return FHandle.IsOpen(); }
  int Handle() const { return FHandle.Get(); }

  // root + "/" + rel as opened, for messages.
  const QString& Path() const { return FPath; }
  // A path to name inside the held folder (the folder itself for an empty
  // name) that the kernel resolves through the descriptor.
  QString PathOf(const QString& name) const;
  // Makes name in the held folder a symbolic link to target (stored as it
  // is). An older link of that name, or an empty folder, is replaced; a
  // file or a folder with contents gives AlreadyExists or DirNotEmpty.
  int MakeLink(const QString& name, const QString& target) const;
  // text with every PathOf prefix written as Path() again, so that messages
  // of code that worked through PathOf name the folder the user knows.
  QString Shown(const QString& text) const;

private:
  TFileHandle FHandle;
  QString FPath;
  QString FFdPath;  // "/proc/self/fd/N", empty where /proc is not there
  int FMadeLevels = 0;
};
