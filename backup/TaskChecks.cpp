#include "backup/TaskChecks.h"

#include "backup/BackupTask.h"
#include "backup/RunValidation.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"

namespace {

TTaskCheck Fail(TTaskCheckError error, const QString& message)
{
  return TTaskCheck{error, message};
}

bool IsLocalPath(const QString& path)
{
  return path.startsWith(PathDelim);
}

// The path as the run resolves it, for comparing: volume names resolved
// without asking, links resolved where they exist.
QString Resolved(const QString& path)
{
  return ComparablePath(GetResolvedVolumePath(path, false));
}

QList<const TExtensionList*> SelectedEntries(const TBackupTask& task)
{
  QList<const TExtensionList*> list;
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (task.Entries[i].Selected)
      list.append(&task.Entries[i]);
  return list;
}

bool RootNamesUnique(const QList<const TExtensionList*>& entries)
{
  QStringList names;
  for (const TExtensionList* e : entries) {
    const QString name = ExtractLastDirName(ExcludeTrailingPathDelimiter(e->SPath));
    if (name.isEmpty())
      continue;  // a drive root has no last name
    if (names.contains(name))
      return false;
    names.append(name);
  }
  return true;
}

bool OnOneDrive(const QList<const TExtensionList*>& entries)
{
  if (entries.size() < 2)
    return true;
  const TExtensionList* first = entries.first();
  const QString drive = ExtractFileDrive(Resolved(first->SPath));
  for (qsizetype i = 1; i < entries.size(); ++i) {
    const TExtensionList* e = entries[i];
    const bool sameVolume = !first->VName.isEmpty() && e->VName.compare(first->VName, Qt::CaseInsensitive) == 0;
    if (!sameVolume && ExtractFileDrive(Resolved(e->SPath)) != drive)
      return false;
  }
  return true;
}

}  // namespace

TMethodCaptions EditorMethodCaptions()
{
  return TMethodCaptions{_("Separate files"), _("Separate directories for drives"), _("Zip archive(s)"),
                         _("Separated by drive and subdirectory"), _("Separated by root directory")};
}

bool DestinationNameValid(const QString& path)
{
  QString rest = ExcludeTrailingPathDelimiter(path.trimmed());
  if (rest.isEmpty() || IsUrlPath(rest))
    return true;
  if (rest.startsWith(u':')) {
    const qsizetype end = rest.indexOf(u':', 1);
    if (end < 0 || !IsValidFileName(rest.mid(1, end - 1)))
      return false;
    rest = rest.mid(end + 1);
  }
  const QStringList parts = rest.split(PathDelim, Qt::SkipEmptyParts);
  for (const QString& part : parts)
    if (!IsValidFileName(part))
      return false;
  return true;
}

bool DestOnSourceRoot(const TBackupTask& task)
{
  if (task.BuFtp || task.DestMode == DestModes::SeparateDrives || task.DestMode == DestModes::ZipPerDriveAndSubDir)
    return false;
  const QString dest = Resolved(task.Destination);
  if (!IsLocalPath(dest) || !IsDriveRoot(dest))
    return false;
  const QString root = ExcludeTrailingPathDelimiter(ExtractFileDrive(dest));
  for (const TExtensionList* e : SelectedEntries(task))
    if (ExcludeTrailingPathDelimiter(ExtractFileDrive(Resolved(e->SPath))) == root)
      return true;
  return false;
}

TTaskCheck CheckMethodSources(const TBackupTask& task, const TMethodCaptions& captions)
{
  const QList<const TExtensionList*> entries = SelectedEntries(task);
  switch (task.DestMode) {
  case DestModes::ByRootDirectory:
  case DestModes::ZipPerRootDir:
    if (!RootNamesUnique(entries))
      return Fail(TTaskCheckError::RootNamesClash,
                  SafeFormat(_("The selected method \"%s\" requires\r\nunique names of the last subdirectory of "
                               "each selected path!"),
                             {captions.ByRootDirectory}));
    return {};
  case DestModes::FullPath:
  case DestModes::OneDirectory:
  case DestModes::OneZip:
  case DestModes::ZipPerSubDir:
    if (!OnOneDrive(entries))
      return Fail(TTaskCheckError::SeveralDrives,
                  SafeFormat(_("If a task contains more than one source drive, you must use\r\neither the method "
                               "\"%s\" and \"%s\"\r\nor \"%s\" and \"%s\"!"),
                             {captions.SeparateFiles, captions.SeparateDrives, captions.ZipArchives,
                              captions.DriveAndSubDir}));
    return {};
  default:
    return {};
  }
}

TTaskCheck CheckDestination(const TBackupTask& task)
{
  const QList<const TExtensionList*> entries = SelectedEntries(task);
  if (entries.isEmpty())
    return Fail(TTaskCheckError::NoSources, _("You must select at least one directory for backup!"));
  if (task.BuFtp) {
    if (task.FtpPar.Host.isEmpty() || task.FtpPar.Username.isEmpty())
      return Fail(TTaskCheckError::NoDestination, _("Please specify FTP server and username"));
    return {};
  }
  if (task.Destination.trimmed().isEmpty())
    return Fail(TTaskCheckError::NoDestination, _("Please select a destination directory for your backup!"));
  const QString dest = Resolved(task.Destination);
  if (!IsLocalPath(dest))
    return {};
  const TTaskCheck overlap =
      Fail(TTaskCheckError::Overlap, _("Overlapping of source and destination directories is not allowed!"));
  for (const TExtensionList* e : entries) {
    const QString source = Resolved(e->SPath);
    if (!IsLocalPath(source))
      continue;
    if (IsSubPath(dest, source))
      return overlap;
    // An entry of single files takes no subfolder: the destination may lie below it.
    if (e->SubDirMode != TSubDirMode::sdmFiles && IsSubPath(source, dest))
      return overlap;
  }
  return {};
}

TTaskCheck ValidateTask(const TBackupTask& task, const TMethodCaptions& captions)
{
  if (!task.BuFtp && !DestinationNameValid(task.Destination))
    return Fail(TTaskCheckError::IllegalDestName, _("Illegal character in destination directory!"));
  if (DestOnSourceRoot(task))
    return Fail(TTaskCheckError::DestOnSourceRoot,
                SafeFormat(_("Your destination is the root directory of the source drive!\r\nSelect another "
                             "destination path or the backup method \"%s\"!"),
                           {captions.SeparateDrives}));
  if (TTaskCheck c = CheckMethodSources(task, captions); !c.Ok())
    return c;
  if (TTaskCheck c = CheckDestination(task); !c.Ok())
    return c;
  const QString dest = task.BuFtp ? QString() : GetResolvedVolumePath(task.Destination, false);
  const TRunPathVerdict verdict = CheckRunPaths(TaskRunPathCheck(task, dest, false));
  if (!verdict.Ok())
    return Fail(TTaskCheckError::RunPaths, verdict.Message);
  return {};
}
