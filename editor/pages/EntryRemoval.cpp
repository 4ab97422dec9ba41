/*
 * Works out which destination folder holds the backups of one source entry, decides whether
 * deleting it may be offered, and carries the deletion out locally or over FTP. FindEntryBackup
 * fills a TEntryBackup and sets Offer as its last step, so an early return leaves the deletion
 * refused. DeleteEntryBackup checks that record again before it branches to the local or the FTP
 * routine. RemoveSourceEntry chains the two and only then drops the entry, because the folder is
 * computed from it.
 */
#include "editor/pages/EntryRemoval.h"

#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"

namespace {

// The volume name is taken from the first entry whichever entry is asked about, so all entries of
// a task share one root.
QString ExpandedRoot(const TBackupTask& task, const QString& text)
{
  const QString volume = task.Entries.IsEmpty() ? QString() : task.Entries[0].VName;
  return ExpandVolumePlaceholders(text, volume, task.BackupCount);
}

// Whether the folders lie inside one another (either way, or the same).
bool Overlap(const QString& a, const QString& b)
{
  return IsSubPath(AddPathDelimiter(a), AddPathDelimiter(b)) || IsSubPath(AddPathDelimiter(b), AddPathDelimiter(a));
}

// The entry's folder lies strictly below the root.
bool StrictlyBelowRoot(const QString& dir, const QString& root)
{
  const QString d = AddPathDelimiter(dir);
  const QString r = AddPathDelimiter(root);
  // Both sides end in a delimiter, so the root /bak/ does not match /bakery/x/. Equal paths fail
  // on the size.
  return d.size() > r.size() && d.startsWith(r);
}

QString DeletedMessage(const QString& dir, int files)
{
  return SafeFormat(_("Directory was deleted: \"%s\""), {dir}) + QStringLiteral("\r\n") + FilesDeletedText(files);
}

TEntryBackupDeletion DeleteLocal(const TEntryBackup& backup)
{
  TEntryBackupDeletion result;
  // A missing root is a failure. Only below an existing root does a missing entry folder count as
  // done with 0 files.
  if (!DirectoryExists(backup.Root, true)) {
    result.Message = SafeFormat(_("Directory \"%s\" not found!"), {backup.Root});
    return result;
  }
  TRemoveTally tally;
  const QString dir = ExcludeTrailingPathDelimiter(backup.Dir);
  if (!DirectoryExists(dir, false)) {
    // Nothing was backed up of the entry yet.
    result.Done = true;
    result.Message = DeletedMessage(dir, 0);
    return result;
  }
  result.Done = RemoveTreeNoFollow(dir, true, &tally);
  result.Files = tally.Files;
  result.Message = result.Done ? DeletedMessage(dir, tally.Files)
                               : SafeFormat(_("Error deleting directory: \"%s\""), {dir});
  return result;
}

TEntryBackupDeletion DeleteOnFtp(const TBackupTask& task, const TEntryBackup& backup,
                                 const TFtpPasswordPrompt& prompt, const TExtFtp::TConfirmPeerCert& confirm)
{
  TEntryBackupDeletion result;
  // The root already has its placeholders expanded, so it replaces the directory in a copy of the
  // settings, and the task keeps its own text.
  TFtpParams par = task.FtpPar;
  par.Directory = backup.Root;
  TResult<std::unique_ptr<TExtFtp>> opened = OpenFtpConnection(par, prompt, confirm);
  if (!opened) {
    result.Message = _("Connection to FTP server failed");
    return result;
  }
  const std::unique_ptr<TExtFtp> ftp = opened.Take();
  const QString dir = ExcludeTrailingPathDelimiter(backup.Dir);
  // Unlike in DeleteLocal, a folder that cannot be entered is reported as an error, not as done
  // with 0 files.
  if (!ftp->FtpChangeDir(dir)) {
    result.Message = SafeFormat(_("Could not change to directory: \"%s\""), {dir});
  } else {
    // The client deletes only a folder right below the current one.
    ftp->FtpChangeDir(ExtractFilePath(dir));
    result.Done = ftp->DeleteTree(ExtractFileName(dir), true, result.Files);
    result.Message = result.Done ? DeletedMessage(dir, result.Files)
                                 : SafeFormat(_("Error deleting directory: \"%s\""), {dir});
  }
  ftp->Disconnect();
  return result;
}

}  // namespace

QString FilesDeletedText(int files)
{
  return FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), files, true);
}

// A failed check returns the record with Offer still false, though Ftp may be set by then, so
// callers must look at Offer first.
TEntryBackup FindEntryBackup(const TBackupTask& task, const TExtensionList& entry)
{
  TEntryBackup backup;
  if (DestModes::IsZipMode(task.DestMode) || task.ClearDest || entry.SPath.isEmpty())
    return backup;
  backup.Ftp = task.BuFtp;
  if (task.BuFtp) {
    // Without a folder on the server the backups lie in the account's home,
    // beside whatever else it holds: nothing is deleted there.
    const QString root = ExpandedRoot(task, task.FtpPar.Directory);
    if (root.isEmpty() || root == QStringLiteral("/"))
      return backup;
    backup.Root = AddPathDelimiter(root);
  } else {
    QString root = ExpandedRoot(task, task.Destination);
    QString label;
    // The resolved path replaces root in place, so the checks below see a real folder. Any result
    // other than 1 means no offer.
    if (IsVolumePath(root) && ResolveVolumePath(root, label, false) != 1)
      return backup;
    // A relative or missing root would make the deletion depend on the
    // current folder, or on whatever is mounted there later.
    if (root.isEmpty() || !IsAbsolutePath(root) || !DirectoryExists(root, true))
      return backup;
    // With the source /home/a and the root /home/a/bak, or the other way round, a deletion could
    // reach the source's own files.
    if (Overlap(root, entry.SPath))
      return backup;
    backup.Root = AddPathDelimiter(root);
  }
  backup.Dir = AddPathDelimiter(
      EntryDestinationDir(task.DestMode, task.DriveId, task.FnMode, backup.Root, ExcludeTrailingPathDelimiter(entry.SPath)));
  // Below the root /bak/ the folder /bak/docs/ is offered, but /bak/ itself is not.
  backup.Offer = StrictlyBelowRoot(backup.Dir, backup.Root);
  return backup;
}

TEntryBackupDeletion DeleteEntryBackup(const TBackupTask& task, const TEntryBackup& backup,
                                       const TFtpPasswordPrompt& prompt, const TExtFtp::TConfirmPeerCert& confirm)
{
  // The record has plain public fields that a caller may have filled or changed, so the position
  // is compared again right before deleting.
  if (!backup.Offer || !StrictlyBelowRoot(backup.Dir, backup.Root)) {
    TEntryBackupDeletion refused;
    refused.Message = SafeFormat(_("Error deleting directory: \"%s\""), {backup.Dir});
    return refused;
  }
  return backup.Ftp ? DeleteOnFtp(task, backup, prompt, confirm) : DeleteLocal(backup);
}

TEntryBackupDeletion RemoveSourceEntry(TBackupTask& task, int index, bool deleteFiles,
                                       const TFtpPasswordPrompt& prompt, const TExtFtp::TConfirmPeerCert& confirm)
{
  TEntryBackupDeletion result;
  if (index < 0 || index >= task.Entries.Count())
    return result;
  if (deleteFiles) {
    const TEntryBackup backup = FindEntryBackup(task, task.Entries[index]);
    if (backup.Offer)
      result = DeleteEntryBackup(task, backup, prompt, confirm);
  }
  // This comes last, since FindEntryBackup needs this entry's path and the first entry's volume
  // name, and removing entry 0 would change both.
  task.Entries.Delete(index);
  return result;
}

// Only the list shrinks here. The backup files of the removed entries stay at the destination.
int RemoveUnavailableEntries(TBackupTask& task)
{
  int removed = 0;
  // Going down keeps the indices still to be visited valid. Going up with entries 1 and 2
  // unavailable, deleting 1 would move 2 into its place and the loop would pass over it.
  for (int i = task.Entries.Count() - 1; i >= 0; --i) {
    if (!task.Entries[i].IsAvailable) {
      task.Entries.Delete(i);
      ++removed;
    }
  }
  return removed;
}
