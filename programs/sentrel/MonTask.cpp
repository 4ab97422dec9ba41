/*
 * Decides which changed files a monitored task takes and keeps their names in sorted lists without
 * duplicates. AcceptsChangedFile splits a relative name into folder and file and applies the
 * extension, file and folder filters in turn. TMonTask joins a task with its directory watch and
 * backup thread, and reads its status from which of the two exist.
 */
#include "programs/sentrel/MonTask.h"

#include "backup/FileSelection.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "programs/sentrel/BackupThread.h"
#include "programs/sentrel/DirectoryWatch.h"

// Orders without case first and uses case only to break ties. "A.txt" and "a.txt" thus stand side
// by side in a case-sensitive list and are one entry in the other kind.
bool TMatchList::TLess::operator()(const QString& a, const QString& b) const
{
  const int c = a.compare(b, Qt::CaseInsensitive);
  if (c != 0 || Names == Qt::CaseInsensitive)
    return c < 0;
  return a.compare(b, Qt::CaseSensitive) < 0;
}

TMatchList::TMatchList(Qt::CaseSensitivity names) : FItems(TLess{names})
{
}

// False when the name is there already; the spelling added first is kept.
bool TMatchList::Add(const QString& name)
{
  return FItems.insert(name).second;
}

bool TMatchList::Remove(const QString& name)
{
  return FItems.erase(name) > 0;
}

bool TMatchList::Contains(const QString& name) const
{
  return FItems.count(name) > 0;
}

// Compares with case whatever the list's own mode. All items are visited because the order ignores
// case: "sub/b" can stand between "Sub/a" and "Sub/c".
int TMatchList::RemoveBelow(const QString& prefix)
{
  int removed = 0;
  for (auto it = FItems.begin(); it != FItems.end();) {
    if (it->startsWith(prefix)) {
      it = FItems.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

QStringList TMatchList::Items() const
{
  return QStringList(FItems.begin(), FItems.end());
}

void TMatchList::AddCommaText(const QString& commaText)
{
  for (const QString& item : CommaTextToList(commaText))
    if (!item.isEmpty())
      Add(item);
}

bool MatchesSubDirList(const TMonFilter& filter, const QString& d)
{
  // Whole folder names only: a listed "Sub" holds "Sub/x/", not "Subway/".
  for (const QString& sub : filter.SubDirList)
    if (d.startsWith(sub + u'/'))
      return true;
  return false;
}

bool MatchesDirFilter(const TMonFilter& filter, const QString& d)
{
  // One matching folder at any level is enough: "a/tmp/b/" is tried as "a", "tmp" and "b". A file
  // directly in the root has no folder and does not match.
  for (const QString& name : d.split(u'/', Qt::SkipEmptyParts))
    if (filter.SubDirFilter.MatchesFilter(name))
      return true;
  return false;
}

bool AcceptsChangedFile(const TMonFilter& filter, const QString& name)
{
  const qsizetype slash = name.lastIndexOf(u'/');
  // "Sub/x/a.txt" gives "Sub/x/" and "a.txt"; without a slash the folder is empty and the whole
  // name is the file.
  const QString d = slash < 0 ? QString() : name.left(slash + 1);
  const QString f = name.mid(slash + 1);
  // The list works both ways: with IncludeExts the type must be listed, without it the type must
  // not be. An empty list thus accepts every type only when IncludeExts is false.
  if (filter.ExtList.Contains(FileTypeName(f)) != filter.IncludeExts || !filter.FileFilter.MatchesFilter(f))
    return false;
  const bool byList = !filter.SubDirList.IsEmpty();
  const bool byFilter = filter.SubDirFilter.Mode() != TFilterMode::fmOff;
  if (!byList && !byFilter)
    return true;
  // A folder is tagged when it is listed or matches the filter, as for the
  // task's own backup: "only tagged folders" takes either.
  const bool tagged = (byList && MatchesSubDirList(filter, d)) || (byFilter && MatchesDirFilter(filter, d));
  // Files directly in the root are untagged, so "only tagged folders" leaves them out.
  return tagged == filter.IncludeSubDirs;
}

TMonTask::TMonTask(const QString& task, const QString& dir) : BuTask(task), Dir(dir)
{
}

TMonTask::~TMonTask()
{
  // The watch goes first, so no new change arrives while the backup thread is waited for.
  DirWatch.reset();
  BuThread.reset();  // waits for the thread to finish its list
}

TRunStatus TMonTask::RunStatus() const
{
  if (!DirWatch)
    return TRunStatus::rsOff;
  return BuThread ? TRunStatus::rsBackup : TRunStatus::rsWatch;
}

// Joins the waiting names with those the running backup has not finished; a name in both appears
// once.
QStringList TMonTask::PendingFiles() const
{
  TMatchList all(Qt::CaseSensitive);
  for (const QString& name : FileList)
    all.Add(name);
  if (BuThread)
    for (const QString& name : BuThread->UnfinishedFiles())
      all.Add(name);
  return all.Items();
}
