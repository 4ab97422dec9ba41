#pragma once
// The walk's destination of separate files in a local folder (layouts
// 0-3): destination folders made once, each selected file compared with
// its copy by the task's compare modes (backup/LocalFile.h) and, when it
// needs one, handed to the walk's copier (backup/PendingCopy.h).
//
// A destination copy is looked up relative to its open folder, and the
// decision reads no file when size and time decide. Run-thread only.

#include "backup/DestLookAhead.h"
#include "backup/WalkDestination.h"
#include "platform/PathBeneath.h"

struct TStatInfo;

class TLocalDestination : public TWalkDestination {
public:
  // Makes the folder (unless empty ones are to go, then at its first copy);
  // what killed runs left there is swept at its first look-up, or when the
  // walk leaves it.
  bool EnterFolder(TWalkContext& walk, TWalkFolder& folder) override;
  bool OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file) override;
  void LeaveFolder(TWalkContext& walk, TWalkFolder& folder) override;
  void FinishFolder(TWalkContext& walk, const TWalkFolderEnd& folder) override;
  int FolderHandle(const TWalkFolder& folder) const override;

private:
  // Opens the folder that is there below the base folder, with no link on
  // the way, as its files' listing: false when it is not (missing, a link
  // on the way, not below the base), and the caller looks by path.
  bool OpenBelowBase(TWalkContext& walk, TWalkFolder& folder);
  // Opens the destination folder for its files' look-ups and sweeps what
  // killed runs left there through the same listing; forFiles: its files
  // come next, and their copies are looked at ahead.
  void LookAtDestFolder(TWalkContext& walk, TWalkFolder& folder, bool forFiles);
  void UpToDateFile(TWalkContext& walk, const TWalkFolder& folder, const TWalkFile& file, int mark,
                    const TStatInfo& dst);
  // The folder of the file's copy, made with its sources' times; false
  // when it cannot be made, and the folder's files are skipped.
  bool MakeFileDir(TWalkContext& walk, TWalkFolder& folder);
  // The destination folder, made or found once: false when it cannot be made.
  bool MakeDestDir(TWalkContext& walk, TWalkFolder& folder);

  // The base folder, opened at the first look below it.
  TDirBeneath FBase;
  bool FBaseTried = false;
  TDestLookAhead FLookAhead;
};

// A local destination folder once the copies into it are complete: its
// times, attributes, mode and (as the task asks) owner, access lists and
// named streams, or its removal when it is empty and empty folders are to
// go. Shared by the per-folder archives (backup/ZipLayouts.h).
void FinishLocalFolder(TWalkContext& walk, const TWalkFolderEnd& folder);
// The mode of the source folder src (its statx; nothing when unknown) and
// what the task copies of it onto the destination folder dstDir (open at
// dstFd, or -1; dst its statx); a failure is logged.
void FinishFolderFromSource(TWalkContext& walk, const QString& dstDir, int dstFd, const TStatInfo& dst,
                            const QString& srcDir, const TStatInfo& src);
