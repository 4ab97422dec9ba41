/*
 * Derives the starting values of a restore task from the backup task that wrote the files.
 * PrefillRestoreTask reads the backup through ReadPrefillSource, lets RestorePlacesOf translate
 * its layout into source, destination and restore layout, and writes these over the caller's task.
 * The small helpers rebuild folder and archive names from the layout, drive mask and name pattern.
 * A backup that cannot be read changes nothing in this path except that the defaults set at the
 * start remain.
 */
#include "restore/RestorePrefill.h"

#include "backup/FileOps.h"
#include "backup/SourceDirs.h"
#include "backup/TaskEnums.h"
#include "backup/ZipRun.h"
#include "foundation/DriveUtils.h"
#include "foundation/Interaction.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "restore/RestoreTask.h"
#include "services/ftp/FtpUtils.h"

#include <QFileInfo>

namespace {

// The log flags of restore jobs among the preferences' log mode.
constexpr int RestoreLogMask = 16;

QString DriveMaskOf(const TBackupTask& backup)
{
  return backup.DriveId.isEmpty() ? GetDriveFolderMask() : backup.DriveId;
}

QString ZipFileOf(const QString& pattern)
{
  return ApplyFileExt(pattern, QStringLiteral("zip"), 0);
}

// The folder the backup run writes the files of source into.
QString EntryFolder(const TBackupTask& backup, const QString& source)
{
  return ExcludeTrailingPathDelimiter(EntryDestinationDir(backup.DestMode, backup.DriveId, backup.FnMode,
                                                          ExcludeTrailingPathDelimiter(backup.Destination), source));
}

// The archive name is the root folder's name followed by the part of ZipName from its first dash
// on. "Set-%d" contributes "-%d", a pattern without a dash contributes nothing.
QString RootArchiveName(const TBackupTask& backup, const QString& source)
{
  const qsizetype dash = backup.ZipName.indexOf(u'-');
  const QString tail = dash < 0 ? QString() : backup.ZipName.mid(dash);
  return ZipFileOf(RootZipFolderName(source, DriveMaskOf(backup)) + tail);
}

// An FTP backup's entries lie below the server folder as the layout puts
// them; a restore reads one folder, which must be the entry's own where the
// layout keeps its path.
QString FtpEntryDirectory(const TBackupTask& backup, const QString& source)
{
  if (backup.DestMode != DestModes::FullPath)
    return backup.FtpPar.Directory;
  // The layout is applied to "/" as destination, and mid(1) drops that slash again, so the rest
  // can be joined below the server folder as a relative path.
  const QString below = GetDestinationDir(backup.DestMode, DriveMaskOf(backup), QStringLiteral("/"), source).mid(1);
  return IncludeTrailingSlash(JoinFtpPath(ExcludeTrailingSlash(backup.FtpPar.Directory), ExcludeTrailingSlash(below)));
}

// The part of a path before its first folder that holds a placeholder.
QString FixedPart(const QString& path)
{
  return path.contains(u'%') ? GetFixedPathPart(path) : path;
}

}  // namespace

TTaskFileResult ReadBackupTaskAsWritten(const QString& fileName, TBackupTask& task, const TTaskFileEnv& env)
{
  TTaskReadOptions options;
  options.Entries.Interaction = TInteraction::iaNone;
  // Accepts every source folder unseen and leaves its path as written, so a backup whose drives
  // are not mounted now can still be read.
  options.Entries.Resolver = [](QString&, const QString&, bool) { return TSourceDirResult::Success; };
  return ReadTaskFile(fileName, task, options, env);
}

TRestorePlaces RestorePlacesOf(const TBackupTask& backup, const QString& source)
{
  const QString& d = backup.Destination;
  switch (backup.DestMode) {
  case DestModes::SeparateDrives: return {d, QString(), RestModes::SeparateFiles};
  case DestModes::FullPath: return {EntryFolder(backup, source), source, RestModes::SeparateFiles};
  case DestModes::OneDirectory: return {d, source, RestModes::SeparateFiles};
  // This layout keeps the source folder's own name below the destination, so the restore must
  // start one level higher: "/srv/data/docs/" gives "/srv/data".
  case DestModes::ByRootDirectory:
    return {d, ExtractFileDir(ExcludeTrailingPathDelimiter(source)), RestModes::SeparateFiles};
  case DestModes::OneZip:
    return {JoinPath(ExcludeTrailingPathDelimiter(d), ZipFileOf(backup.ZipName)),
            AddPathDelimiter(RunArchiveBase(backup, source)), RestModes::SingleZip};
  case DestModes::ZipPerRootDir:
    return {JoinPath(ExcludeTrailingPathDelimiter(d), RootArchiveName(backup, source)), source, RestModes::SingleZip};
  case DestModes::ZipPerDriveAndSubDir:
    return {JoinPath(EntryFolder(backup, source), ZipFileOf(backup.ZipName)), QString(), RestModes::ZipPerDirectory};
  case DestModes::ZipPerSubDir:
    return {JoinPath(EntryFolder(backup, source), ZipFileOf(backup.ZipName)), source, RestModes::ZipPerDirectory};
  default: break;
  }
  return {d, QString(), RestModes::SeparateFiles};
}

TPrefillSource ReadPrefillSource(const QString& buTask, const TTaskFileEnv& env)
{
  TPrefillSource source;
  source.Known = !buTask.isEmpty() && QFileInfo::exists(buTask);
  if (source.Known) {
    source.Result = ReadBackupTaskAsWritten(buTask, source.Backup, env);
    // A file that exists but fails in the reader counts as unknown, so callers never take values
    // from a half-filled Backup.
    source.Known = source.Result.Ok;
  } else {
    source.Result.Ok = true;
    source.Result.Missing = true;
  }
  return source;
}

QString PrefillDriveIdent(const TPrefillSource& source, const TTnSettings& settings)
{
  // The "?" is added when none is there: "Disk" becomes "Disk?", and an empty identifier becomes
  // "?".
  const QString ident = source.Known ? source.Backup.DriveId : settings.OtherSettings.DefDriveId;
  return ident.contains(u'?') ? ident : ident + u'?';
}

TTaskFileResult PrefillRestoreTask(TRestoreTask& task, const QString& buTask, const TTaskFileEnv& env)
{
  const TTnSettings& settings = PreferencesOf(env);
  task.RJobName.clear();
  task.BuJobName.clear();
  const TPrefillSource prefill = ReadPrefillSource(buTask, env);
  const TBackupTask& backup = prefill.Backup;
  int unpackKind = 2;
  TRestorePlaces places{QString(), DocFolder, RestModes::SeparateFiles};
  task.RsFtp = false;
  // Must come before the FTP block below: without a known backup it resets FtpPar, with one it
  // leaves FtpPar for that block to fill.
  TakeBackupAccount(prefill, task, settings);
  if (prefill.Known) {
    task.BuJobName = buTask;
    // One restore task has one source, so the first entry decides; the further entries of the
    // backup are not looked at.
    const QString source = backup.Entries.IsEmpty() ? DocFolder : backup.Entries[0].SPath;
    places = RestorePlacesOf(backup, source);
    task.RsFtp = backup.BuFtp;
    if (task.RsFtp) {
      task.FtpPar = backup.FtpPar;
      task.FtpPar.Directory = FtpEntryDirectory(backup, source);
      // The empty source keeps the local branch below from being needed; the server folder in
      // FtpPar takes its place.
      places.Source.clear();
      places.RestMode = RestModes::SeparateFiles;
    }
    unpackKind = !backup.Compress ? 0 : backup.ZipCompress ? 2 : 1;
  }

  task.AgeMode = 0;
  task.DriveIdent = PrefillDriveIdent(prefill, settings);
  task.CryptPwd.clear();
  task.ProtMode = GetLogModeFlags(settings, RestoreLogMask);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.SetUnpackMode(unpackKind);
  task.RestMode = places.RestMode;
  if (task.RsFtp) {
    if (!task.FtpPar.Directory.isEmpty())
      task.FtpPar.Directory = FixedPart(task.FtpPar.Directory);
  } else if (!places.Source.isEmpty()) {
    task.SetSource(FixedPart(places.Source));
  }
  // An empty destination from RestorePlacesOf, as for separate drives, becomes a restore to the
  // folders of origin.
  task.Origin = places.Dest.isEmpty();
  if (!task.Origin)
    task.SetDest(places.Dest);
  task.EditStatus = TEditStatus::esNew;
  return prefill.Result;
}
