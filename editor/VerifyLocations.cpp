/*
 * Works out which folder or archive holds a task's backup and which original folder belongs to it.
 * The first source entry supplies the path, drive and volume name; the archive name is made from
 * the task's name pattern, and the destination mode then decides how these parts are joined.
 */
#include "editor/VerifyLocations.h"

#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "foundation/DriveUtils.h"
#include "foundation/PathUtils.h"

#include <QDir>

namespace {

QString Join(const QString& dir, const QString& name)
{
  return QDir::cleanPath(AddPathDelimiter(dir) + name);
}

// The path of dir below its drive (mount point), without leading "/".
QString BelowDrive(const QString& dir)
{
  // With "/mnt/data" as the drive, "/mnt/data/docs" gives "docs".
  QString rest = dir.mid(ExtractFileDrive(dir).size());
  while (rest.startsWith(u'/'))
    rest.remove(0, 1);
  return rest;
}

}  // namespace

TVerifyLocations BackupVerifyLocations(const TBackupTask& task, const QString& documentsDir)
{
  TVerifyLocations v;
  v.TaskFile = task.ActTaskName;
  v.DriveId = task.DriveId;
  v.DestMode = task.DestMode;
  v.Compress = task.Compress;
  v.Ftp = task.BuFtp;
  if (v.Ftp)
    v.FtpPar = task.FtpPar;
  const QString p = task.Entries.IsEmpty() ? QString() : QDir::cleanPath(task.Entries[0].SPath);
  const QString d = task.Destination;
  const QString drive = p.isEmpty() ? QString() : AddPathDelimiter(ExtractFileDrive(p));
  const QString volume = p.isEmpty() ? QString() : GetVolumeName(p);
  const QString zipName = MakeZipName(task.ZipName, volume, task.BackupCount);
  // Layouts without an archive keep the destination folder itself; the archive layouts below
  // replace it.
  v.Source = d;
  switch (task.DestMode) {
    case DestModes::SeparateDrives: break;
    case DestModes::FullPath: v.Origin = drive; break;
    case DestModes::OneDirectory: v.Origin = p; break;
    case DestModes::ByRootDirectory: v.Origin = ExtractFilePath(p); break;
    case DestModes::OneZip:
      v.Source = Join(d, zipName);
      v.Origin = drive;
      break;
    case DestModes::ZipPerRootDir: {
      // The last folder's name and the name pattern from its first "-" on.
      const qsizetype dash = task.ZipName.indexOf(u'-');
      // For the folder "docs", a pattern without "-" gives "docs.zip".
      QString name = ExtractFileName(p) + (dash >= 0 ? MakeZipName(task.ZipName.mid(dash), volume, task.BackupCount)
                                                     : QStringLiteral(".zip"));
      if (!name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        name += QStringLiteral(".zip");
      v.Source = Join(d, name);
      v.Origin = p;
      break;
    }
    case DestModes::ZipPerDriveAndSubDir:
      v.Source = Join(d, GetDriveFolderName(task.DriveId, drive) + BelowDrive(p) + u'/' + zipName);
      v.ZipBase = d;
      break;
    default:
      // With destination "/bak", "docs" below the drive and the archive "b.zip", this is
      // "/bak/docs/b.zip".
      v.Source = Join(d, BelowDrive(p) + u'/' + zipName);
      v.ZipBase = d;
      v.Origin = drive;
      break;
  }
  // Comes after the switch so that it overrides the origin of every layout.
  if (p.isEmpty())
    v.Origin = documentsDir;
  return v;
}
