// The archives of the zip layouts: their names, their old versions and
// their placing under the final name (see ZipRun.h).
#include "backup/ZipRun.h"

#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/FtpArchive.h"
#include "backup/OldVersions.h"
#include "backup/PendingCopy.h"
#include "backup/RunLog.h"
#include "backup/SecurityCopies.h"
#include "backup/ZipLayouts.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileActions.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/SafeFile.h"
#include "foundation/StagingDir.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"
#include "transfer/ZipWrite.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

// Defined here, where the included headers complete the types the header only forward-declares;
// the unique_ptr members need them to delete what they own. Members are destroyed in reverse
// order, so Archive is freed before the staging folders its files may lie in.
TRunZip::TRunZip() = default;
TRunZip::~TRunZip() = default;

// ------------------------------------------------------------------ names

QString RootZipName(const QString& source, const QString& pattern, const QString& driveMask,
                    const QString& volumeName, int backupCount)
{
  // Only the pattern's tail counts: "/home/docs" with "all-daily.zip" gives "docs-daily.zip", and
  // a pattern without "-" gives plain "docs.zip".
  QString name = RootZipFolderName(source, driveMask);
  const qsizetype dash = pattern.indexOf(u'-');
  if (dash >= 0)
    name += ExpandVolumePlaceholders(pattern.mid(dash), volumeName, backupCount);
  if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    name += QStringLiteral(".zip");
  return name;
}

QString RootZipFolderName(const QString& source, const QString& driveMask)
{
  const QString dir = ExcludeTrailingPathDelimiter(source);
  return IsDriveRoot(dir) ? ExcludeTrailingPathDelimiter(GetDriveFolderName(driveMask, ExtractFileDrive(dir)))
                          : ExtractLastDirName(dir);
}

// The archive's own name is the last element, even when no such file exists. KeepArchiveAsVersion
// relies on that to pair old and new names by index.
QStringList ZipArchiveFiles(const QString& path)
{
  QStringList files;
  const int segments = FileExists(path, false) ? GetZipSegmentCount(path) : 0;
  for (int i = 0; i < segments; ++i)
    files << ZipSegmentName(path, i);
  files << path;
  return files;
}

QString ZipVersionName(const TSecSettings& sec, const QString& verDir, const QString& path, int k)
{
  QString suffix = u'.' + SafePathComponent(sec.FileSuffix);
  // The number is padded to two digits: FileSuffix "old#" with k = 3 turns "data.zip" into
  // "data.old03.zip".
  suffix.replace(u'#', QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')));
  return AddPathDelimiter(verDir) + InsertBeforeExt(ExtractFileName(path), suffix);
}

int MoveArchiveVersion(const QString& from, const QString& to)
{
  // The count is read from the archive's last file, which therefore has to move after its
  // segments: a move taken up again can still learn how many there are.
  const int segments = GetZipSegmentCount(from);
  // Counted before anything moves, because the last rename replaces the file this number is read
  // from.
  const int stale = FileExists(to, false) ? GetZipSegmentCount(to) : 0;
  for (int i = 0; i < segments; ++i) {
    const QString segment = ZipSegmentName(from, i);
    if (FileExists(segment, false)) {
      if (const int code = RenamePath(segment, ZipSegmentName(to, i)))
        return code;
    } else if (!FileExists(ZipSegmentName(to, i), false)) {
      return SysErr::FileNotFound;  // neither here nor moved before: the version is damaged
    }
  }
  if (const int code = RenamePath(from, to))
    return code;
  // The replaced version may have been split into more segments. With 3 moved over 5, segments 3
  // and 4 would otherwise stay behind without an archive they belong to.
  for (int i = segments; i < stale; ++i)
    DeleteFileIfExists(ZipSegmentName(to, i), false);
  return 0;
}

// ---------------------------------------------------------------- versions

namespace {

// An age of zero or less switches expiry off. The limit is midnight at the start of the day that
// many weeks back: with 2 weeks on the 20th, a version written late on the 5th is too old and one
// from the morning of the 6th is not. A file time of zero never counts as old.
bool VersionTooOld(const QString& path, int ageInWeeks)
{
  if (ageInWeeks <= 0)
    return false;
  const TDateTime written = FileAgeOrZero(path, false);
  const TDateTime limit = DateTimeFromQt(QDateTime(QDate::currentDate().addDays(-7 * ageInWeeks), QTime()));
  return written > 0 && written <= limit;
}

// Version 1 becomes a second name of every file of the archive: the archive
// keeps its own names until the new one replaces them.
bool KeepArchiveAsVersion(const QString& path, const QString& version, const TZipVersionOps& ops)
{
  // An older version 1 goes with all its segments first, so none of them is left beside the new
  // version if that has fewer.
  if (FileExists(version, false) && ops.DeleteArchive(version) != 0)
    return false;
  const QStringList from = ZipArchiveFiles(path);
  QStringList to;
  for (int i = 0; i + 1 < from.size(); ++i)
    to << ZipSegmentName(version, i);
  to << version;
  const TVersionOps plain = PlainVersionOps();
  // The version's main name comes last. A stop midway leaves no file under it, and the FileExists
  // tests on version names do not take the loose segments for a version.
  for (int i = 0; i < from.size(); ++i)
    if (KeepReplacedCopy(from[i], to[i], plain) != 0)
      return false;
  return true;
}

}  // namespace

bool RotateZipVersions(const TSecSettings& sec, const QString& path, const TZipVersionOps& ops)
{
  QString verDir = ExtractFilePath(path);
  if (sec.DirMode != TSecDirMode::sdNone) {
    verDir = AddPathDelimiter(verDir + SafePathComponent(sec.DirPrefix + sec.DirSuffix));
    if (!ops.CreateDir(verDir))
      return false;
  }
  const auto version = [&](int k) { return ZipVersionName(sec, verDir, path, k); };
  // A run stopped after it kept the archive and before the new one took
  // its name left version 1 as a second name of it: it is kept already.
  if (IsKeptAlready(path, version(1)))
    return true;
  // Below two versions there is nothing to shift: version 1 is simply replaced at the end.
  if (sec.MaxHist >= 2) {
    // Age removes versions only from MinHist up to MaxHist - 1: with 3 and 6, versions 3, 4 and 5
    // are tested, while 1 and 2 stay however old they are. A deletion that fails here does not
    // stop the rotation.
    for (int k = qMax(1, sec.MinHist); k < sec.MaxHist; ++k)
      if (FileExists(version(k), false) && VersionTooOld(version(k), sec.AgeInWeeks))
        ops.DeleteArchive(version(k));
    const auto present = [&](int k) { return FileExists(version(k), false) ? version(k) : QString(); };
    // This has to succeed before version 1 is written, since KeepArchiveAsVersion deletes whatever
    // still holds that name.
    if (!ShiftVersionsUp(sec.MaxHist, present, version, ops.RenameArchive))
      return false;
    // Numbers above the limit can remain from a larger MaxHist: with 5, versions 6 to 99 are
    // removed.
    for (int k = sec.MaxHist + 1; k <= 99; ++k)
      if (FileExists(version(k), false))
        ops.DeleteArchive(version(k));
  }
  // Without an older archive there is nothing to keep, and that counts as success, so the new
  // archive can still be placed.
  return !FileExists(path, false) || KeepArchiveAsVersion(path, version(1), ops);
}

namespace {

bool SameEntryName(const QString& a, const QString& b)
{
  const auto bare = [](const QString& n) { return n.endsWith(u'/') ? QStringView(n).chopped(1) : QStringView(n); };
  return bare(a) == bare(b);
}

}  // namespace

bool SameArchiveContent(const TZip& zip, const QString& older, const QByteArray& password, int keyMode)
{
  if (!FileExists(older, false))
    return false;
  try {
    TZipRead old(older, password, keyMode, 0);
    old.ReadDirectory();
    // Entries are compared by position, so the same files stored in another order count as a
    // change.
    if (old.Count() != zip.Count())
      return false;
    bool passwordChecked = false;
    for (int i = 0; i < zip.Count(); ++i) {
      const TPkHeader& a = *zip.Entry(i).Header;
      const TPkHeader& b = *old.Entry(i).Header;
      const bool encrypted = (b.GpFlag & TZipFlag::Encrypted) != 0;
      // A folder's entry is read back with the "/" that marks it.
      if (!SameEntryName(zip.Entry(i).Name, old.Entry(i).Name) || a.USize != b.USize || a.TimeStamp != b.TimeStamp ||
          a.WriteTime != b.WriteTime || a.UnixMode != b.UnixMode || a.Uid != b.Uid || a.Gid != b.Gid ||
          a.CRC != b.CRC || a.Attr != b.Attr || a.CompMethod != b.CompMethod ||
          a.EncMode != b.EncMode || ((a.GpFlag ^ b.GpFlag) & TZipFlag::Encrypted) != 0)
        return false;
      // The same files under another password are a change too.
      if (encrypted && !passwordChecked) {
        // One check is enough for the archive: the first encrypted entry decides, and the later
        // ones are compared by their headers only.
        if (!old.PasswordFits(i))
          return false;
        passwordChecked = true;
      }
    }
    return true;
  } catch (const Exception&) {
    return false;  // an older archive that cannot be read is replaced
  }
}

TArchivePlacing PlaceArchive(TZipWrite& zip, const QString& finalName, const TSecSettings* versions,
                             const TZipVersionOps& ops, const QByteArray& password, int keyMode)
{
  // Compared before the rotation; otherwise a run without changes would push the older versions up
  // and keep a duplicate as version 1.
  if (SameArchiveContent(zip, finalName, password, keyMode))
    return TArchivePlacing::Unchanged;
  // Must come before the rename, which takes the name from the older archive. Without version
  // settings the older archive is replaced and not kept.
  if (versions != nullptr && !RotateZipVersions(*versions, finalName, ops))
    return TArchivePlacing::NotKept;
  zip.RenameZipFile(finalName);
  return TArchivePlacing::Placed;
}

TZipVersionOps ZipVersionOps(TFileOps& ops)
{
  TZipVersionOps v;
  // The lambda holds a reference, so the returned operations must not outlive ops.
  v.CreateDir = [&ops](const QString& dir) { return ops.CreateBackupDir(dir, true); };
  v.DeleteArchive = [](const QString& path) { return DeleteZipArchive(path, -1); };
  v.RenameArchive = MoveArchiveVersion;
  return v;
}

// Layout 4 names members below the first entry's drive, or below "/" when
// another entry lies on another file system; layout 5 below the entry.
QString RunArchiveBase(const TBackupTask& task, const QString& source)
{
  if (task.DestMode == DestModes::ZipPerRootDir)
    return source;
  const QString drive = ExtractFileDrive(source);
  // Both paths get a trailing delimiter so that whole folder names are compared: "/mnt/ab" does
  // not pass as lying below "/mnt/a". One selected entry outside the drive is enough to make "/"
  // the base, as member names need a folder common to all of them.
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (task.Entries[i].Selected &&
        !IsSubPath(AddPathDelimiter(drive), AddPathDelimiter(GetResolvedVolumePath(task.Entries[i].SPath, false))))
      return QStringLiteral("/");
  return drive.isEmpty() ? QStringLiteral("/") : drive;
}
