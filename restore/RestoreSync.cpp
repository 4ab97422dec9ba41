/*
 * Finds the files below a destination folder that have no counterpart in the backup, and removes
 * folders left without content. The scan walks both trees along one shared relative path and only
 * appends to the caller's list; it deletes nothing. Folder removal is a separate pass from the
 * bottom up. Below the starting folder, neither pass follows a symbolic link to a folder.
 */
#include "restore/RestoreSync.h"

#include "backup/LinkDescriptor.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TextFilter.h"
#include "platform/FileSys.h"
#include "restore/TnFileList.h"
#include "transfer/ExtFileTools.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr int kShortRoot = 50;

bool IsRealDir(const QString& path)
{
  struct stat st {};
  return ::lstat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One match is enough: for "a.txt" that is a.txt, a.txt.enc, a.txt.gz or a.txt.gze, and otherwise
// IsZipCopy decides.
bool HasStoredCopy(const QString& backupPath)
{
  for (const char* ext : {"", ".enc", ".gz", ".gze"})
    if (QFileInfo::exists(backupPath + QLatin1String(ext)))
      return true;
  return IsZipCopy(backupPath);
}

QString Below(const QString& dir, const QString& subDir)
{
  return subDir.isEmpty() ? ExcludeTrailingPathDelimiter(dir) : JoinPath(dir, subDir);
}

}  // namespace

// Returns the number of files added; folder rows are not counted. After a stop, the entries
// already found stay in the list.
int ScanForSync(const TSyncScan& scan, const QString& backupDir, const QString& destDir, const QString& subDir,
                TFileTransferList& list)
{
  if (scan.Stopped && scan.Stopped())
    return 0;
  const QString dir = Below(destDir, subDir);
  if (scan.ShowPrompt)
    scan.ShowPrompt(dir);
  const QFileInfo dirInfo(dir);
  const TDateTime dirTime = DateTimeFromQt(dirInfo.lastModified());
  if (subDir.isEmpty()) {
    list.AddItem(ShortenPath(destDir, kShortRoot), TFileType::ftRoot, destDir, QString(), dirTime, 0);
    list.AddAndSelectItem(ExcludeTrailingPathDelimiter(destDir), TFileType::ftDir, destDir, QString(), dirTime, 0);
  } else {
    list.AddAndSelectItem(QStringLiteral("./") + subDir, TFileType::ftDir, dir, QString(), dirTime, 0);
  }
  int count = 0;
  const QString backupSub = Below(backupDir, subDir);
  const QDir d(dir);
  for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    if (scan.Stopped && scan.Stopped())
      return count;
    const QString name = f.fileName();
    // Any one of these keeps the file off the list. Keep is searched by cleaned absolute or
    // relative path as built from destDir, so its entries must have the same form.
    if (IsLinkDescriptor(name) || !scan.Filter.MatchesFilter(name) || (scan.Keep && scan.Keep->contains(QDir::cleanPath(f.filePath()))) ||
        HasStoredCopy(JoinPath(backupSub, name)))
      continue;
    TFileTransferItem item;
    item.Type = TFileType::ftFile;
    item.Source = JoinPath(backupSub, name);
    item.Dest = f.filePath();
    item.TimeStamp = DateTimeFromQt(f.lastModified());
    item.FSize = f.size();
    item.USize = f.size();
    item.Selected = true;
    list.AddItem(name, item);
    ++count;
    if (scan.ShowPrompt)
      scan.ShowPrompt(subDir.isEmpty() ? name : subDir + u'/' + name);
  }
  for (const QString& sub : d.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString next = subDir.isEmpty() ? sub : subDir + u'/' + sub;
    // QDir::Dirs also returns links to folders; they are skipped here.
    if (IsRealDir(JoinPath(dir, sub)))
      count += ScanForSync(scan, backupDir, destDir, next, list);
  }
  return count;
}

// True means dir was removed or was no real folder; false means content, a stop or a failed rmdir.
// With only a/b inside root, b goes first, then a, then root itself.
bool DeleteEmptyDirs(const QString& root, const QString& subDir, const std::function<bool()>& stopped)
{
  const QString dir = Below(root, subDir);
  if (!IsRealDir(dir))
    return true;
  bool content = false;
  const QDir d(dir);
  for (const QFileInfo& f : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (stopped && stopped())
      return false;
    if (!IsRealDir(f.filePath())) {
      // No early return, so that empty sibling folders are still removed.
      content = true;
      continue;
    }
    const QString next = subDir.isEmpty() ? f.fileName() : subDir + u'/' + f.fileName();
    if (!DeleteEmptyDirs(root, next, stopped))
      content = true;
  }
  return !content && QDir().rmdir(dir);
}
