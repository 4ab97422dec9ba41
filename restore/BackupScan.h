#pragma once
// Finding backed-up files: the scans that walk a backup in each of its three
// layouts and fill the run's TFileTransferList with what is to be restored
// (header entries, archives, folders, files and links, each with its source
// in the backup, its destination, time, attributes and sizes).
//
//   ScanBackupDir    layout 0: separate files (plain, ".gz", ".gze", ".enc",
//                    single-file ".zip"), link descriptors, security copies
//   ScanZipFolders   layout 1: a folder tree with one archive per folder
//   ScanZipArchive   layout 2: one archive with the whole tree
//
// The scans take the task's name filter, age selection, overwrite rule,
// security copies and unpacking choices; several stored forms or versions
// of one file are reduced to the newest that passes the age test.
//
// Names from outside (gzip headers, zip entries) never lead outside the
// destination: a name with a folder part where a file name belongs, a ".."
// or an absolute name becomes an error entry of the list and nothing of it
// is restored. Destinations are compared with case.
//
// The counters Selected and Skipped belong to the scan object and add up
// over all its calls, so that one object serves a whole run (several
// drive folders of one backup). Run-thread only; the observer's Idle runs
// after every stored file, and a stop ends the scan at the next entry with
// what was listed so far.

#include "backup/SecurityCopies.h"
#include "restore/AgeSelection.h"
#include "restore/SecCopySettings.h"

#include <QHash>
#include <QSet>
#include <QString>

class TExtFtp;
class TFileTransferList;
struct TRestoreContext;

// Which archive of each folder a zip layout reads. Normally the one of the
// chosen name. As of a moment (old versions taken into account and an age
// selection that ends there, or an old version chosen itself): per folder
// the archive that was current then, among the archive of the base name
// and its kept old versions (beside it or in a version folder), by their
// write times; a folder without one then gives nothing.
struct TArchiveChoice {
  QString Base;        // the archive name without an old version's suffix
  bool AsOf = false;
  qint64 RefNs = 0;    // the moment, in nanoseconds since 1970 (UTC)
  bool Inclusive = false;  // an archive written at the moment itself counts
};

// Results of CheckZipPassword.
namespace TZipCheck {
inline constexpr int GoOn = 1;
inline constexpr int Cancelled = 2;
inline constexpr int NotFound = 3;
}  // namespace TZipCheck

class TBackupScan {
public:
  // The age selection is the task's (GetAgeSelection of its age mode).
  TBackupScan(TRestoreContext& context, TFileTransferList& list);
  TBackupScan(TRestoreContext& context, TFileTransferList& list, const TAgeSelection& age);

  const TAgeSelection& Age() const { return FAge; }
  const TSecCopyFilter& SecFilter() const { return FSec; }
  int Selected() const { return FSelected; }
  int Skipped() const { return FSkipped; }

  // Layout 0: the tree below backupDir restored into destDir; link
  // descriptors are listed only withLinks.
  void ScanBackupDir(const QString& backupDir, const QString& destDir, bool withLinks);
  // The same for a backup of separate files on an FTP server: the tree
  // below the absolute server path top (FtpFolderReader.h). The sources of
  // the entries are absolute server paths. False when top cannot be entered.
  bool ScanFtpDir(TExtFtp& ftp, const QString& top, const QString& destDir, bool withLinks);
  // The archives the zip scans read for the chosen archive dir/zipName.
  TArchiveChoice ChooseArchives(const QString& dir, const QString& zipName) const;
  // Layouts 1 and 2: whether the archive dir/zipName exists and, when its
  // names are enciphered, a password is at hand (the task's, the fixed one,
  // or one asked). Sets the context's key mode. An unattended run without a
  // password gives Cancelled and an error entry.
  int CheckZipPassword(const QString& dir, const QString& zipName);
  // Layout 1: the archives named zipName in backupDir and its subfolders.
  void ScanZipFolders(const QString& backupDir, const QString& zipName, const QString& destDir);
  // Layout 2: the members of dir/zipName.
  void ScanZipArchive(const QString& dir, const QString& zipName, const QString& destDir);

  // Internal to the scans: one stored file taken or left, and the list's
  // destinations.
  TRestoreContext& Context() { return FContext; }
  TFileTransferList& List() { return FList; }
  // Name filter, age and overwrite rule for a file that would go to dest:
  // true when it is to be listed; a refusal by the overwrite rule counts as
  // skipped. ageOk tells whether the age test held.
  bool Considered(const QString& restoredName, qint64 unixTime, const QString& dest, bool ignoreAge, bool& ageOk);
  void CountSelected() { ++FSelected; }
  int IndexOfDest(const QString& dest) const { return FDestIndex.value(dest, -1); }
  void NoteDest(const QString& dest, int index);
  // Every destination a stored file of the backup maps to, taken or not
  // (the names a synchronisation after the restore keeps).
  void NoteMapped(const QString& dest);
  const QSet<QString>& Mapped() const { return FMapped; }
  // The header entries of a folder the scan enters: at the top the root
  // and "./", below it the sub-root (while nothing is selected yet) and
  // "./" + its path; shows the folder. Returns the folder's ftDir entry.
  int AddFolderEntries(const struct TStoredFolder& folder, const QString& dest);
  // The status window's lines.
  void ShowStatus(const QString& text) const;
  void ShowFound() const;

private:
  void IndexList();

  TRestoreContext& FContext;
  TFileTransferList& FList;
  TAgeSelection FAge;
  TOverwriteRule FOverwrite;
  TSecCopyFilter FSec;
  QHash<QString, int> FDestIndex;
  QSet<QString> FMapped;
  int FSelected = 0;
  int FSkipped = 0;
};

// The run's list after ScanZipFolders: within each folder (an ftDir entry
// and what follows it up to the next one) only the newest file or link of
// each name stays selected (the first of equal times).
void SelectNewestVersions(TFileTransferList& list);

// SubDir without the components that name security-copy folders, for the
// kinds whose folders the task takes into account: the contents of a kept
// version folder go back into the folder it was made from.
QString RemoveSecDirs(const QString& subDir, const TSecSettings& bakSec, const TSecSettings& syncSec);
// fileName without its security-copy suffix (of the kinds the task takes
// into account), or as it is.
QString RemoveSecSuffix(const QString& fileName, const TSecSettings& bakSec, const TSecSettings& syncSec);
// zipName without the suffix of an old version (bak's file suffix), or as
// it is when it names none.
QString ArchiveBaseName(const QString& zipName, const TSecSettings& bak);
// The archive of folder dir that choice takes (its full path), empty when
// none: with AsOf the newest of the base archive and its old versions that
// was written before the moment, else dir/Base.
QString ChosenArchive(const QString& dir, const TArchiveChoice& choice, const TSecSettings& bak);
// Whether a name from outside (a header, an entry) can stand as one file
// name in a folder.
bool IsSafeFileName(const QString& name);
