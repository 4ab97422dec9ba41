/*
 * Carries out a backup run's changes to its destination: folders, renames, attributes and
 * deletions. The free functions work out paths below the base folder; TFileOps uses them to fix
 * the case of a new folder's name and to refuse one that lies behind a symbolic link. Creating,
 * renaming and setting attributes go through bounded retry loops with Pause between attempts, then
 * report through the sink and return the outcome. The tree deletion calls itself for subfolders
 * before it touches a folder's own files, and checks Stopped along the way. Apart from the
 * settings and the sink, no state is kept between calls.
 */
#include "backup/FileOps.h"

#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/FolderMeta.h"
#include "platform/NativeNames.h"
#include "platform/SysErrors.h"
#include "transfer/FileErrors.h"

#include <QThread>

namespace {

constexpr int CreateAttempts = 6;
constexpr int RenameAttempts = 5;
constexpr int AttrAttempts = 6;
constexpr quint32 SettableAttrMask = 0x31A7;

QString SystemErrorDetail(int code, int attempts)
{
  return SafeFormat(_("System error: %s"), {SystemErrorText(code)}) + QStringLiteral(" (") +
         QString::number(attempts) + u')';
}

}  // namespace

QString ConvertCaseBelow(const QString& base, const QString& path, TTextChange mode)
{
  if (mode == TTextChange::tcNone)
    return path;
  // The delimiter makes the prefix test stop at a whole folder name: base "/mnt/b" does not match
  // "/mnt/backup/x". The base itself, given without a trailing delimiter, does not match either
  // and comes back unchanged.
  const QString b = AddPathDelimiter(base);
  if (b.isEmpty() || !path.startsWith(b))
    return path;
  return b + ConvertCase(path.mid(b.size()), int(mode));
}

QString EntryDestinationDir(int destMode, const QString& driveId, TTextChange fnMode, const QString& base,
                            const QString& source)
{
  // An empty driveId selects the default mask. The case change comes last, so it also covers the
  // folder names that the layout adds below base.
  const QString mask = driveId.isEmpty() ? GetDriveFolderMask() : driveId;
  return ConvertCaseBelow(base, GetDestinationDir(destMode, mask, base, source), fnMode);
}

QString LinkBelow(const QString& base, const QString& path)
{
  const QString b = AddPathDelimiter(base);
  const QString p = ExcludeTrailingPathDelimiter(path);
  // An empty base or the root folder leaves fewer than two characters, and no check is made.
  if (b.size() < 2 || !p.startsWith(b))
    return QString();
  // Stops at each delimiter and at the end of the path. With base "/mnt/b" and path "/mnt/b/x/y"
  // it tests "/mnt/b/x" at end 8 and "/mnt/b/x/y" at end 10, so the outermost link is returned.
  for (qsizetype end = b.size(); end <= p.size(); ++end) {
    if (end < p.size() && p.at(end) != PathDelim)
      continue;
    TStatInfo st;
    const QString component = p.left(end);
    if (StatPath(component, false, &st) != 0)
      return QString();  // what follows does not exist yet
    if (st.IsLink())
      return component;
  }
  return QString();
}

bool TFileOps::LeadsThroughLink(const QString& dir, const QString& group) const
{
  const QString link = LinkBelow(FSettings.BaseDir, dir);
  if (link.isEmpty())
    return false;
  // Code 0 is passed because no system call failed; the refusal is the run's own rule.
  Error(TLogLevel::Short, group,
        SafeFormat(_("The destination folder \"%s\" is a symbolic link: nothing is written through it"), {link}), 0);
  return true;
}

void TFileOps::Pause() const
{
  // A pause of 0 turns waiting off but leaves the number of attempts as it is.
  if (FSettings.RetryPauseMs > 0)
    QThread::msleep(FSettings.RetryPauseMs);
}

bool TFileOps::Stopped() const
{
  // Without a Control the operations cannot be cancelled.
  return FSettings.Control != nullptr && FSettings.Control->CancelRequested();
}

bool TFileOps::CreateDestDir(const QString& dir, const QString& group, bool sub)
{
  // The case is changed first, so that the link check, the existence test and the creation all use
  // the name that will stand on the disk.
  const QString destDir = ConvertCaseBelow(FSettings.BaseDir, ExcludeTrailingPathDelimiter(dir), FSettings.FnMode);
  if (LeadsThroughLink(destDir, group))
    return false;
  bool exists = DirectoryExists(destDir, true);
  // A remote folder gets a second look after 100 ms before it is taken as missing.
  if (!exists && FSettings.TargetType == TFileSystem::fsRemote) {
    QThread::msleep(100);
    exists = DirectoryExists(destDir, true);
  }
  if (exists)
    return true;
  int error = 0;
  for (int attempt = 1; attempt <= CreateAttempts; ++attempt) {
    // Private until the walk gives a folder its source's mode.
    error = MakeDirs(destDir, NewFolderMode);
    if (error == 0) {
      if (sub)
        Line(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Creating subdirectory: \"%s\""), {destDir}));
      else
        Line(TLogLevel::Long, QStringLiteral("  ") + SafeFormat(_("Creating directory: \"%s\""), {destDir}));
      return true;
    }
    // No pause follows the last attempt: six attempts wait five times, 2 seconds with the default
    // of 400 ms.
    if (attempt < CreateAttempts)
      Pause();
  }
  Error(TLogLevel::Short, group, SafeFormat(_("Could not create directory: \"%s\""), {destDir}), error);
  return false;
}

// Renames and, unless attr is -1, sets the attributes in the same step. The sign of the result
// tells the two failures apart: above 0 the file kept its old name, below 0 it has the new name
// without its attributes. Five failed attempts wait 5 x 200 ms plus 4 pauses, 2.6 seconds with the
// default pause.
int TFileOps::RenameWithRetry(const QString& dir, const QString& oldName, const QString& newName, QString& errText,
                              int mode, int attr)
{
  int result = 0;
  int attempts = 0;
  for (attempts = 1; attempts <= RenameAttempts; ++attempts) {
    result = attr == -1 ? RenamePath(oldName, newName) : RenameSetAttr(oldName, newName, quint32(attr));
    if (result == 0)
      break;
    // The rename itself is done, so another round would look for a file that is gone. Only the
    // attributes are tried again, once, on the new name.
    if (result < 0) {
      QThread::msleep(200);
      const int again = FileSetAttr(newName, quint32(attr), false);
      result = again == 0 ? 0 : -again;
      break;
    }
    QThread::msleep(200);
    // A rename can take effect although the call reported an error. If the old name is missing and
    // the new one is there, it counts as done.
    if (IsMissingPath(oldName) && !IsMissingPath(newName)) {
      result = 0;
      break;
    }
    if (attempts < RenameAttempts)
      Pause();
  }
  // A loop that runs out leaves the counter at 6, one more than the attempts made.
  attempts = qMin(attempts, RenameAttempts);
  errText = result == 0 ? QString() : SystemErrorDetail(qAbs(result), attempts);
  if (result > 0) {
    Error(mode, TLogGroup::Backup, SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), oldName, newName}),
          result);
    Line(mode, TLogMarker::ErrorDetail + errText);
  } else if (result < 0) {
    // The file is in place, so this is reported as a warning, with the code turned back to its
    // positive form.
    Error(mode + TLogLevel::Warning, TLogGroup::Backup, CopyErrorText(518, newName, AttrToString(quint32(attr))), -result);
    Line(mode + TLogLevel::Warning, TLogMarker::ErrorDetail + errText);
  } else {
    Line(TLogLevel::Verbose, QStringLiteral("      ") +
                                 SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                            {_("File"), MakeRelativePath(dir, oldName), MakeRelativePath(dir, newName)}));
  }
  return result;
}

int TFileOps::FileRename(const QString& dir, const QString& oldName, const QString& newName, int& errorCount,
                         int& warningCount)
{
  // Read before the rename, while the old name still exists. Unreadable attributes become -1,
  // which makes it a plain rename.
  const int attr = FSettings.NoAttributes ? -1 : int(FileGetAttr(oldName, false));
  QString text;
  const int r = RenameWithRetry(dir, oldName, newName, text, TLogLevel::Long, attr < 0 ? -1 : attr);
  if (r > 0)
    ++errorCount;
  else if (r < 0)
    ++warningCount;
  return r;
}

int TFileOps::SetDestAttributes(const QString& fileName, int attr, bool known, const QString& group)
{
  // With known set, nothing is read or compared and the attributes are written in any case.
  if (!known)
    return UpdateDestAttributes(fileName, attr, FileGetAttr(fileName, false), group);
  return WriteDestAttributes(fileName, attr, true, group);
}

int TFileOps::UpdateDestAttributes(const QString& fileName, int attr, qint64 current, const QString& group)
{
  if (current < 0)
    return SysErr::FileNotFound;
  // A folder that is read-only already keeps that bit, even if attr does not ask for it.
  if ((current & faDirectory) != 0 && (current & faReadOnly) != 0)
    attr |= faReadOnly;
  // Only the bits that can be set are compared. A difference in 0x10 alone, which lies outside the
  // mask, needs no write and gives no line.
  if ((quint32(current) & SettableAttrMask) == (quint32(attr) & SettableAttrMask))
    return 0;
  return WriteDestAttributes(fileName, attr, false, group);
}

int TFileOps::WriteDestAttributes(const QString& fileName, int attr, bool known, const QString& group)
{
  int error = 0;
  int attempts = 0;
  for (attempts = 1; attempts <= AttrAttempts; ++attempts) {
    error = FileSetAttr(fileName, quint32(attr) & SettableAttrMask, false);
    // A refusal for lack of rights is not retried, since waiting does not change it.
    if (error == 0 || error == SysErr::AccessDenied)
      break;
    if (attempts < AttrAttempts)
      Pause();
  }
  attempts = qMin(attempts, AttrAttempts);
  const QString text = SafeFormat(_("Attributes of \"%s\" were changed to %s"), {fileName, AttrToString(quint32(attr))});
  if (error != 0) {
    Error(TLogLevel::LongOrWarning, group, CopyErrorText(518, fileName, AttrToString(quint32(attr))), error);
    Line(TLogLevel::LongOrWarning, TLogMarker::ErrorDetail + SystemErrorDetail(error, attempts));
  } else if (FSink.LogMode >= 3) {
    // With a verbose log the line is written at the Short level, whether known is set or not. With
    // a lower log mode a known write succeeds silently.
    Line(TLogLevel::Short, QStringLiteral("     -> ") + text);
  } else if (!known) {
    Line(TLogLevel::Long, QStringLiteral("      ") + text);
  }
  return error;
}

bool TFileOps::FileDelete(const QString& dir, const QString& fileName)
{
  const int error = DeleteFileClearing(fileName, true);
  // A file that is already gone is what the caller wanted, so it counts as deleted, but no line is
  // written.
  if (error == SysErr::FileNotFound || error == SysErr::PathNotFound)
    return true;
  if (error == 0) {
    Line(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {fileName}));
    return true;
  }
  const QString name = dir.isEmpty() ? fileName : MakeRelativePath(dir, fileName);
  Error(TLogLevel::Long, TLogGroup::Backup, SafeFormat(_("Error deleting file: \"%s\""), {name}), error);
  return false;
}

void TFileOps::DeleteOldFiles(const QString& path, const QString& mask, TDateTime date)
{
  TSearchRec sr;
  const QString dir = AddPathDelimiter(path);
  for (int r = FindFirst(dir + mask, faFilesOnly, sr); r == 0; r = FindNext(sr)) {
    // A file stamped exactly at date is kept; only older ones go. A file that cannot be deleted
    // gets an error line and the loop goes on.
    if ((sr.Attr & faDirectory) != 0 || sr.TimeStamp >= date)
      continue;
    const QString name = dir + sr.Name;
    const int error = DeleteFileClearing(name, true);
    if (error == 0)
      Line(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {name}));
    else
      Error(TLogLevel::Long, TLogGroup::Backup, SafeFormat(_("Error deleting file: \"%s\""), {name}), error);
  }
  FindClose(sr);
}

// Works through one folder per call, with subDir as the path below root. deleted and errors are
// only added to, so the caller must set them first. With verbose off, failures show only in the
// counts and the result.
bool TFileOps::DeleteDirFiles(const QString& root, const QString& subDir, const QString& group, bool removeRoot,
                              bool deleteFiles, bool verbose, int total, int offset, int& deleted, int& errors)
{
  const QString dir = ExcludeTrailingPathDelimiter(subDir.isEmpty() ? root : JoinPath(root, subDir));
  TDirScan scan;
  if (scan.Open(dir) != 0)
    return true;
  bool ok = true;
  // Subfolders first; a link is a file here (removed as the link, never followed).
  QStringList subDirs;
  while (scan.Next()) {
    TStatInfo st;
    // Some file systems do not give the entry type in a listing; only then is the extra stat made.
    const bool isDir = scan.Type() == TEntryType::Dir ||
                       (scan.Type() == TEntryType::Unknown && scan.Stat(&st) == 0 && st.IsDir());
    if (isDir)
      subDirs.append(PathFromNative(scan.Name()));
  }
  const bool listed = scan.Error() == 0;
  // Closed before the recursion, so a deep tree does not hold one open folder per level.
  scan.Close();
  for (const QString& name : subDirs) {
    if (Stopped())
      return false;
    // removeRoot is passed as false because a non-empty subDir already allows the folder's
    // removal. The first subfolder that reports a failure ends the loop, and this folder's own
    // files are then left alone.
    if (!DeleteDirFiles(root, subDir.isEmpty() ? name : JoinPath(subDir, name), group, false, deleteFiles, verbose,
                        total, offset, deleted, errors)) {
      ok = false;
      break;
    }
  }
  // An incomplete listing may have missed subfolders, so nothing of this folder is deleted after
  // one.
  if (!ok || !listed || Stopped())
    return false;
  // Cleared by a file that stays, either because deleteFiles is off or because its deletion
  // failed; the folder is then not removed.
  bool allGone = true;
  if (scan.Open(dir) == 0) {
    while (scan.Next()) {
      TStatInfo st;
      if (scan.Stat(&st) != 0 || st.IsDir())
        continue;
      if (!deleteFiles) {
        allGone = false;
        continue;
      }
      const QString name = JoinPath(dir, PathFromNative(scan.Name()));
      const int error = DeleteFileClearing(name, true);
      if (error == 0) {
        ++deleted;
        // offset is the count the caller had reached before: with offset 10 and 3 deleted here,
        // the status line tells of 13 files.
        if (FSink.Status)
          FSink.Status(2, FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"),
                                          offset + deleted, true));
        if (verbose)
          Line(TLogLevel::Verbose,
               QStringLiteral("     -> ") + SafeFormat(_("File was deleted: \"%s\""), {MakeRelativePath(root, name)}));
      } else {
        ++errors;
        // One failed file does not stop the others in the same folder, but it makes the result
        // false, which stops the levels above.
        ok = allGone = false;
        if (verbose)
          Error(TLogLevel::Short, group, SafeFormat(_("Error deleting file: \"%s\""), {name}), error);
      }
      if (Stopped())
        return false;
    }
    (void)total;
  }
  // An empty subDir marks the root itself, which needs removeRoot to go.
  if (allGone && (!subDir.isEmpty() || removeRoot)) {
    const int error = RemoveFolderClearing(dir, true);
    if (error != 0) {
      ok = false;
      if (verbose)
        Error(TLogLevel::Short, group, SafeFormat(_("Error deleting directory: \"%s\""), {dir}), error);
    } else if (verbose) {
      Line(TLogLevel::Verbose, QStringLiteral("     -> ") + SafeFormat(_("Empty directory was deleted: \"%s\""), {dir}));
    }
  }
  return ok;
}

bool TFileOps::DeleteDirFilesPlain(const QString& root, const QString& subDir, const QString& group, bool removeRoot,
                                   bool deleteFiles, bool verbose, int& deleted)
{
  // The number of errors is dropped here; the caller learns of a failure from the result alone.
  int errors = 0;
  return DeleteDirFiles(root, subDir, group, removeRoot, deleteFiles, verbose, 0, 0, deleted, errors);
}
