#pragma once
// The decisions of a walk over a source entry that say what a run backs
// up, apart from what the run then does with a file (compare, copy,
// archive): folders taken in, links followed, subfolders visited and the
// archive-bit rule. With the reading of files and folders in SourceFiles.h,
// the run's walk (DirWalk.h) and the walks that only look (the editor's
// selection preview) call these same functions, so what a preview lists is
// what a run takes in.
//
// Pure functions over an entry, its compiled selection and the current
// entry of a folder listing; any thread may call them.

#include "backup/FileSelection.h"
#include "foundation/FileUtils.h"

#include <QString>

class TExtensionList;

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
  Follow,
  InSource      // its target lies in the entry's own tree, which the walk reaches itself
};

// A subdirectory that is a link to a directory. entered: its target is a
// folder this walk entered already (by device and inode); linkTarget (the
// real path, LinkTargetDir), linkRoot and srcRoot (the entry's folder as a
// real path) with a trailing "/". Whatever the order of the listing, a
// folder of the tree is walked as itself, never through a link to it.
TWalkLinkChoice ChooseWalkLink(bool useJunctions, const TExtensionList& entry, bool selected, bool entered,
                               const QString& linkTarget, const QString& linkRoot, const QString& srcRoot);

// The real folder a link to a folder leads to (a relative target taken
// from the link's own folder, links on the way resolved), with a trailing
// "/"; empty when it leads nowhere.
QString LinkTargetDir(const QString& linkPath);

// The archive-bit rule of a task: with the archive bit in use, and either
// "only files with the archive bit", a cleared destination or a zip
// layout, a file without the bit is skipped.
struct TArchiveRule {
  bool UseChanged = false;
  bool ArchFile = false;
  bool ClearDest = false;
  int DestMode = 0;
  bool InForce() const { return UseChanged && (ArchFile || ClearDest || DestMode >= 4); }
  // A selected file of these attributes is skipped.
  bool Skips(quint32 attr) const { return InForce() && (attr & faArchive) == 0; }
};
