#pragma once
// The decisions of a walk over a source entry that say what a run backs
// up, apart from what the run then does with a file (compare, copy,
// archive). The run's walk (DirWalk.h) and the walks that only look (the
// editor's selection preview) call these same functions, so what a preview
// lists is what a run takes in.
//
// Pure functions over an entry, its compiled selection and the current
// entry of a folder listing; any thread may call them.

#include "backup/FileSelection.h"
#include "foundation/FileUtils.h"

#include <QString>

class TDirScan;
class TExtensionList;
struct TStatInfo;

// The lock file of a run is never backed up.
inline const QString LockFileName = QStringLiteral("Tarnwick.lock");

// How a directory of an entry is taken.
struct TWalkDirChoice {
  bool Selected = false;   // taken in: it is made at the destination
  bool ScanFiles = false;  // its files are candidates (not the top of a "tagged only" entry)
  bool Descend = false;    // its subdirectories are visited
};

// srcDir with a trailing "/"; top for the entry's own directory. In mode
// "tagged only" (IncludeDirs) a tagged directory takes everything below it
// in: parentSel carries that down to the children.
TWalkDirChoice ChooseWalkDir(const TExtensionList& entry, const QString& srcDir, bool top, bool& parentSel);

enum class TWalkLinkChoice {
  NotSelected,  // the link's directory is not taken in and nothing below it is
  NotFollowed,  // links are not followed (the run may note them in a link file)
  Recursive,    // it leads back into a folder the walk entered already
  Follow
};

// A subdirectory that is a link to a directory. entered: its target is a
// folder this walk entered already (by device and inode); linkTarget and
// linkRoot with a trailing "/".
TWalkLinkChoice ChooseWalkLink(bool useJunctions, const TExtensionList& entry, bool selected, bool entered,
                               const QString& linkTarget, const QString& linkRoot);

// What a file record must carry for an entry's tests: attributes beyond
// the mode bits cost extended-attribute reads, local times a conversion.
struct TWalkFileNeeds {
  bool Attrs = false;
  bool LocalTimes = false;
};
TWalkFileNeeds WalkFileNeeds(const TExtensionList& entry, const TSelectionContext& context, bool useArchiv,
                             bool resArchiv);

// The current entry of scan as a file the walk considers: a regular file
// or a link to one, never the lock file. False for anything else (folders,
// devices, dangling links, entries that cannot be read). srcDir with a
// trailing "/".
bool ReadWalkFile(const TDirScan& scan, const QString& srcDir, const TWalkFileNeeds& needs, TStatInfo& stat,
                  TFileInfo& info);

// The current entry of scan as a subdirectory the walk may visit: a
// folder, or a link to one (stat then describes the target, link is set).
// False for files, dangling links and entries that cannot be read.
bool ReadWalkSubDir(const TDirScan& scan, TStatInfo& stat, bool& link);

// The archive-bit rule of a task: with the archive bit in use, and either
// "only files with the archive bit", a cleared destination or a zip
// layout, a file without the bit is skipped.
struct TArchiveRule {
  bool UseArchiv = false;
  bool ArchFile = false;
  bool ClearDest = false;
  int DestMode = 0;
  bool InForce() const { return UseArchiv && (ArchFile || ClearDest || DestMode >= 4); }
};

enum class TWalkFileChoice { NotSelected, ArchiveBitNotSet, BackedUp };

TWalkFileChoice ChooseWalkFile(const TFileSelection& selection, const TFileInfo& info, const TArchiveRule& rule);
