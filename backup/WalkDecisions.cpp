/*
 * Judges folders and links of a source entry without touching the walk's state. LinkTargetDir
 * resolves a link, and ChooseWalkLink compares that path with the entry's own tree; its tests run
 * in order and the first that fits decides.
 */
#include "backup/WalkDecisions.h"

#include "backup/SourceEntries.h"
#include "backup/SourceFiles.h"
#include "foundation/PathUtils.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"

TWalkDirChoice ChooseWalkDir(const TExtensionList& entry, const QString& srcDir, bool top, bool& parentSel)
{
  TWalkDirChoice c;
  // The top of a "tagged only" entry is always entered, its own files never taken.
  const bool topOfTagged = top && entry.IncludeDirs;
  // At the top of a tagged entry SelectSourceDir is not called, so parentSel stays as the caller
  // passed it.
  c.Selected = topOfTagged || SelectSourceDir(entry, srcDir, parentSel);
  c.ScanFiles = c.Selected && !topOfTagged;
  // An unselected folder of a tagged entry is still visited, since a tagged one may lie deeper.
  c.Descend = c.Selected || entry.IncludeDirs;
  return c;
}

TWalkLinkChoice ChooseWalkLink(bool useJunctions, const TExtensionList& entry, bool selected, bool entered,
                               const QString& linkTarget, const QString& linkRoot, const QString& srcRoot)
{
  if (!selected && !entry.IncludeDirs)
    return TWalkLinkChoice::NotSelected;
  if (!useJunctions)
    return TWalkLinkChoice::NotFollowed;
  // Tested before the recursion: a link to an entered folder of the tree gives InSource too,
  // whatever was listed first.
  if (IsSubPath(srcRoot, linkTarget))
    return TWalkLinkChoice::InSource;
  if (entered || IsSubPath(linkTarget, linkRoot))
    return TWalkLinkChoice::Recursive;
  return TWalkLinkChoice::Follow;
}


QString LinkTargetDir(const QString& linkPath)
{
  const QString real = RealPath(ExcludeTrailingPathDelimiter(linkPath));
  return real.isEmpty() ? QString() : AddPathDelimiter(real);
}
