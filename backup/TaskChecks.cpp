/*
 * Decides whether a backup task's destination, method and source folders fit together, and words
 * the message when they do not. ValidateTask runs the checks in a fixed order and returns the
 * first failure as a code with translated text. The path questions come down to two comparisons,
 * LiesIn for containment and DriveOf for the mount point. Helpers that take newPath and skipIndex
 * serve two cases: the whole list when newPath is empty, or one candidate folder held against the
 * other entries. Nothing is kept between calls.
 */
#include "backup/TaskChecks.h"

#include "backup/BackupTask.h"
#include "backup/RunValidation.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"

namespace {

// a is b or lies below it.
bool LiesIn(const QString& a, const QString& b)
{
  return IsSubPath(b, a);
}

// The trailing delimiter goes first, because the name is what follows the last one: "/home/ann/"
// gives "ann".
QString LastName(const QString& path)
{
  return ExtractFileName(ExcludeTrailingPathDelimiter(path));
}

// The drive of an entry's folder: its mount point, or the volume label of a
// volume-name path whose volume is not there.
QString DriveOf(const QString& path)
{
  return GetPathRoot(GetResolvedVolumePath(path, false));
}

// An equal volume label counts as the same drive even when the mount points differ. An empty
// reference label matches nothing; otherwise two entries without labels would pass as one drive.
bool SameDrive(const QString& path, const QString& refDrive, const QString& refVolume, const QString& volume)
{
  return DriveOf(path) == refDrive || (!refVolume.isEmpty() && refVolume.compare(volume, Qt::CaseInsensitive) == 0);
}

// Names are compared with case, and entries without a last name are passed over, so two of them do
// not clash.
bool HasDuplicateRootNames(const TSourceEntryList& entries)
{
  for (int i = 0; i < entries.Count(); ++i)
    for (int j = i + 1; j < entries.Count(); ++j)
      if (!LastName(entries[i].SPath).isEmpty()
          && LastName(entries[i].SPath) == LastName(entries[j].SPath))
        return true;
  return false;
}

// With a newPath only that folder is compared, so a clash between two entries already in the list
// is not reported here.
bool RootNamesUnique(const TBackupTask& task, const QString& newPath, int skipIndex)
{
  const TSourceEntryList& entries = task.Entries;
  if (newPath.isEmpty()) {
    const bool tested = task.DestMode == DestModes::ByRootDirectory || entries.Count() >= 2;
    return !tested || !HasDuplicateRootNames(entries);
  }
  const QString name = LastName(newPath);
  if (name.isEmpty())
    return true;
  for (int i = 0; i < entries.Count(); ++i)
    if (i != skipIndex && LastName(entries[i].SPath) == name)
      return false;
  return true;
}

// Entries are held against one reference, not against each other: newPath when given, else entry
// 0, and then the loop starts at 1. An empty list has nothing to differ from, so any newPath
// passes.
bool OneDrive(const TSourceEntryList& entries, const QString& newPath, const QString& newVolume, int skipIndex)
{
  if (entries.IsEmpty())
    return true;
  QString refPath = newPath;
  QString refVolume = newVolume;
  int first = 0;
  if (newPath.isEmpty()) {
    refPath = entries[0].SPath;
    refVolume = entries[0].VName;
    first = 1;
  }
  const QString refDrive = DriveOf(refPath);
  for (int i = first; i < entries.Count(); ++i)
    if (i != skipIndex && !SameDrive(entries[i].SPath, refDrive, refVolume, entries[i].VName))
      return false;
  return true;
}

}  // namespace

// The search for a holder covers the whole list before the search for entries below path, so a
// holder at index 5 wins over a contained entry at index 0. An entry that is not sdmNormal is no
// holder; on the very same folder it is found by the second pass alone. Paths are compared as
// given, without the resolving that SourceOverlapsDestination does.
int FindOverlappingEntry(const TSourceEntryList& entries, const QString& path, bool both, int skipIndex)
{
  for (int i = 0; i < entries.Count(); ++i)
    if (i != skipIndex && entries[i].SubDirMode == TSubDirMode::sdmNormal && LiesIn(path, entries[i].SPath))
      return i;
  if (both)
    for (int i = 0; i < entries.Count(); ++i)
      if (i != skipIndex && LiesIn(entries[i].SPath, path))
        return i;
  return -1;
}

bool DestinationNameValid(const QString& path)
{
  QString rest = ExcludeTrailingPathDelimiter(path);
  if (IsUrlPath(rest))
    rest = rest.mid(rest.indexOf(QStringLiteral("://")) + 3);
  else if (IsVolumePath(rest)) {
    // The search starts at 1 to pass the opening colon: in ":Data:/x" it finds 5, the label is the
    // 4 characters from 1, and "/x" is left for the loop below.
    const qsizetype end = rest.indexOf(u':', 1);
    if (end < 0 || !IsValidFileName(rest.mid(1, end - 1)))
      return false;
    rest = rest.mid(end + 1);
  }
  // Empty parts are skipped, so a leading or doubled "/" is no error here; NormalizeDestPath is
  // what rewrites those.
  for (const QString& part : rest.split(PathDelim, Qt::SkipEmptyParts))
    if (!IsValidFileName(part))
      return false;
  return true;
}

// "/a //b/" splits into "", "a ", "", "b", "" and comes back as "/a/NewDir/b". Blanks are cut
// before the test for emptiness, so a component of blanks alone counts as empty too.
QString NormalizeDestPath(const QString& text)
{
  if (text.isEmpty())
    return text;
  QStringList parts = text.split(PathDelim);
  const bool absolute = text.startsWith(PathDelim);
  // The first component (empty before a leading "/", a scheme, a volume
  // name) stays as it is.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    QString& part = parts[i];
    while (part.endsWith(u' '))
      part.chop(1);
    // The last component is exempt because it only stands for a trailing "/", which the loop below
    // drops. In an address, part 1 is the gap between the two slashes of "://" and has to stay
    // empty.
    if (part.isEmpty() && i + 1 < parts.size() && !(IsUrlPath(text) && i == 1))
      part = QStringLiteral("NewDir");
  }
  while (parts.size() > 1 && parts.last().isEmpty())
    parts.removeLast();
  QString result = parts.join(PathDelim);
  // For "/" both parts are empty and one is left, which joins to an empty text; the root is put
  // back here.
  if (absolute && result.isEmpty())
    result = QString(PathDelim);
  return result;
}

QString ResolvedDestination(const QString& destination)
{
  return GetResolvedVolumePath(destination, false);
}

bool DestOnSourceRoot(const TBackupTask& task)
{
  if (task.BuFtp || task.DestMode == DestModes::SeparateDrives || task.DestMode == DestModes::ZipPerDriveAndSubDir)
    return false;
  const QString dest = ResolvedDestination(task.Destination);
  if (dest.isEmpty() || !IsDriveRoot(dest))
    return false;
  // The roots are compared as text, so the delimiter is added to give both sides the same ending.
  const QString root = AddPathDelimiter(ExtractFileDrive(dest));
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (DriveOf(task.Entries[i].SPath) == root)
      return true;
  return false;
}

TMethodCheck CheckMethodSources(const TBackupTask& task, const QString& newPath, const QString& newVolume,
                                int skipIndex)
{
  switch (task.DestMode) {
    case DestModes::ByRootDirectory:
    case DestModes::ZipPerRootDir:
      return RootNamesUnique(task, newPath, skipIndex) ? TMethodCheck::Ok : TMethodCheck::RootNamesNotUnique;
    case DestModes::FullPath:
    case DestModes::OneDirectory:
    case DestModes::OneZip:
    case DestModes::ZipPerSubDir:
      return OneDrive(task.Entries, newPath, newVolume, skipIndex) ? TMethodCheck::Ok : TMethodCheck::SeveralDrives;
    // Methods without a rule about their sources end here, among them SeparateDrives and
    // ZipPerDriveAndSubDir, the two that DestOnSourceRoot lets through as well.
    default:
      return TMethodCheck::Ok;
  }
}

TMethodCaptions EditorMethodCaptions()
{
  return {_("Separate files"), _("Separate directories for drives"), _("Zip archive(s)"),
          _("Separated by drive and subdirectory"), _("Separated by root directory")};
}

// The captions fill the placeholders in order, so a translation has to keep that order in its
// text. Ok yields an empty string.
QString MethodCheckMessage(TMethodCheck check, const TMethodCaptions& captions)
{
  switch (check) {
    case TMethodCheck::RootNamesNotUnique:
      return SafeFormat(_("The selected method \"%s\" requires\r\nunique names of the last subdirectory of each "
                          "selected path!"),
                        {captions.ByRootDirectory});
    case TMethodCheck::SeveralDrives:
      return SafeFormat(_("If a task contains more than one source drive, you must use\r\neither the method \"%s\" "
                          "and \"%s\"\r\nor \"%s\" and \"%s\"!"),
                        {captions.SeparateFiles, captions.SeparateDrives, captions.ZipArchives,
                         captions.DriveAndSubDir});
    case TMethodCheck::Ok:
      break;
  }
  return QString();
}

bool DestinationOverlapsSources(const TBackupTask& task)
{
  if (task.BuFtp || task.Destination.isEmpty())
    return false;
  const QString dest = task.Destination;
  for (int i = 0; i < task.Entries.Count(); ++i)
    if (SourceOverlapsDestination(task.Entries[i], dest))
      return true;
  return false;
}

bool SourceOverlapsDestination(const TExtensionList& entry, const QString& destination)
{
  const QString dest = ComparablePath(ResolvedDestination(destination));
  // A destination that is still not absolute after resolving, such as a volume name whose volume
  // is absent, cannot be compared with the sources and counts as no overlap.
  if (!dest.startsWith(PathDelim))
    return false;
  const QString source = ComparablePath(GetResolvedVolumePath(entry.SPath, false));
  // With the source /home/ann and the destination /home/ann/bak only the second test can hit, and
  // it is left out for sdmFiles. When both are the same folder, the first test reports the overlap
  // in every mode.
  return LiesIn(source, dest) || (entry.SubDirMode != TSubDirMode::sdmFiles && LiesIn(dest, source));
}

// The whole-list case of OneDrive, but independent of the task's method.
bool SourcesOnOneVolume(const TBackupTask& task)
{
  const TSourceEntryList& entries = task.Entries;
  if (entries.Count() < 2)
    return true;
  const QString refDrive = DriveOf(entries[0].SPath);
  for (int i = 1; i < entries.Count(); ++i)
    if (!SameDrive(entries[i].SPath, refDrive, entries[0].VName, entries[i].VName))
      return false;
  return true;
}

// Checks the list as a whole: the empty newPath selects that case and -1 matches no index, so no
// entry is left out.
TTaskCheck CheckMethodSources(const TBackupTask& task, const TMethodCaptions& captions)
{
  const TMethodCheck check = CheckMethodSources(task, QString(), QString(), -1);
  switch (check) {
    case TMethodCheck::RootNamesNotUnique:
      return {TTaskCheckError::RootNamesClash, MethodCheckMessage(check, captions)};
    case TMethodCheck::SeveralDrives:
      return {TTaskCheckError::SeveralDrives, MethodCheckMessage(check, captions)};
    case TMethodCheck::Ok:
      break;
  }
  return {};
}

TTaskCheck CheckSourceDeletion(const TBackupTask& task)
{
  if (task.SourceDelete && task.SyncMode != 0)
    return {TTaskCheckError::MoveWithSync,
            _("Deleting of files at source and synchronization are incompatible!") + QStringLiteral("\r\n") +
                _("Switch off \"Delete source files after backup\" or the synchronization.")};
  return {};
}

TTaskCheck CheckDestination(const TBackupTask& task)
{
  if (task.Entries.IsEmpty())
    return {TTaskCheckError::NoSources, _("You must select at least one directory for backup!")};
  // An FTP task returns within this block, so its local Destination is neither required nor
  // compared with the sources.
  if (task.BuFtp) {
    if (task.FtpPar.Host.isEmpty() || task.FtpPar.Username.isEmpty())
      return {TTaskCheckError::NoDestination, _("Please specify FTP server and username")};
    return {};
  }
  if (task.Destination.trimmed().isEmpty())
    return {TTaskCheckError::NoDestination, _("Please select a destination directory for your backup!")};
  if (DestinationOverlapsSources(task))
    return {TTaskCheckError::Overlap, _("Overlapping of source and destination directories is not allowed!")};
  return {};
}

// An empty destination or source list passes the earlier checks and is reported by
// CheckDestination at the end. A new check placed in between changes which message the user sees
// first when several things are wrong.
TTaskCheck ValidateTask(const TBackupTask& task, const TMethodCaptions& captions)
{
  if (!task.BuFtp && !DestinationNameValid(task.Destination))
    return {TTaskCheckError::IllegalDestName, _("Illegal character in destination directory!")};
  if (DestOnSourceRoot(task))
    return {TTaskCheckError::DestOnSourceRoot,
            SafeFormat(_("Your destination is the root directory of the source drive!\r\nSelect another "
                         "destination path or the backup method \"%s\"!"),
                       {captions.SeparateDrives})};
  if (TTaskCheck c = CheckMethodSources(task, captions); !c.Ok())
    return c;
  if (TTaskCheck c = CheckSourceDeletion(task); !c.Ok())
    return c;
  return CheckDestination(task);
}
