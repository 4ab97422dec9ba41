#pragma once
// The archives the run owns in the zip layouts 4 ("All files into one zip
// archive") and 5 ("Separated by root directory"): made before an entry's
// walk, finished after the entry (layout 5) or after the last entry
// (layout 4), verified, kept as numbered old versions (layout 4) and put
// in place under their final names.
//
// An archive reaches its final name by a rename over the older archive,
// only once it is complete and verified; the older archive and all its
// segments stay untouched until then, and a numbered old version of it is
// made by hard links, so that a run killed at any moment leaves the older
// archive whole under its name. Staging files go to a private folder of
// the run (mode 0700), removed when the run ends.
//
// Run-thread only.

#include "backup/SecurityCopies.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;
class TFileOps;
class TStagingDir;
class TZip;
class TZipWrite;

// The run's archive of layouts 4 and 5.
struct TRunZip {
  TRunZip();
  ~TRunZip();
  std::unique_ptr<QTemporaryDir> Staging;
  // To an FTP server: the archive is made in a private folder on disk, the
  // runtime folder is small; FinalName lies there.
  std::unique_ptr<TStagingDir> DiskStaging;
  std::unique_ptr<TZipWrite> Archive;
  QString FinalName;
  QString ServerName;  // its name on the FTP server; empty for a local one
  QString Shown;       // as the log names it
  bool CreateFailed = false;  // the archive could not be made: the entries end
};

// The archive name of layout 5 for the entry at source: its last folder
// name (the drive folder for a drive root) and the part of pattern from its
// first "-" on, placeholders expanded, with ".zip".
QString RootZipName(const QString& source, const QString& pattern, const QString& driveMask,
                    const QString& volumeName, int backupCount);
// That name's first part: the last folder name, or the drive folder.
QString RootZipFolderName(const QString& source, const QString& driveMask);

class TBackupTask;
// The folder the member names of the run's archive are relative to: the
// entry itself in layout 5; in layout 4 the drive of source, or "/" when a
// selected entry lies on another drive.
QString RunArchiveBase(const TBackupTask& task, const QString& source);

// The files a rotation of old archive versions works on.
struct TZipVersionOps {
  std::function<bool(const QString& dir)> CreateDir;
  // 0 or the error; path with all its segments.
  std::function<int(const QString& path)> DeleteArchive;
  std::function<int(const QString& from, const QString& to)> RenameArchive;
};

// The name of old version k of the archive at path in folder verDir.
QString ZipVersionName(const TSecSettings& sec, const QString& verDir, const QString& path, int k);

// Moves old version from to the name to (free, or the oldest version to
// drop): its segments first and the archive last, each by one rename, so a
// move that was stopped goes on where it stopped. 0 or the error.
int MoveArchiveVersion(const QString& from, const QString& to);
// The run's operations on archive versions, through its file operations.
TZipVersionOps ZipVersionOps(TFileOps& ops);

// Rotates the numbered versions of the archive at path for one more, as the
// old versions of files do (backup/OldVersions.h: a gap that a killed run
// left is filled, nothing moves over a version that could not move), and
// keeps the archive itself as version 1 (by hard links: it stays under its
// name for the new archive to replace); an archive kept already by a run
// stopped before its new archive took the name is not kept twice. False
// when nothing could be kept (the version folder cannot be made, a version
// cannot move up or version 1 cannot be replaced).
bool RotateZipVersions(const TSecSettings& sec, const QString& path, const TZipVersionOps& ops);

// The archive at older holds what zip holds: the same entries (names,
// sizes, times, CRCs, attributes, methods, encryption), and opens with
// password. False when it cannot be read.
bool SameArchiveContent(const TZip& zip, const QString& older, const QByteArray& password, int keyMode);

enum class TArchivePlacing { Placed, Unchanged, NotKept, Failed };
// The complete archive zip (made to be placed by rename) takes the name
// finalName. When the older archive there holds the same (SameArchiveContent)
// nothing is replaced: the older archive and its versions stay (Unchanged).
// With versions the older archive becomes version 1 first, and when it
// cannot, nothing is replaced (NotKept). Raises EZipError when the rename
// fails. zip is the caller's to free: one not placed leaves nothing.
TArchivePlacing PlaceArchive(TZipWrite& zip, const QString& finalName, const TSecSettings* versions,
                             const TZipVersionOps& ops, const QByteArray& password, int keyMode);

// The segments and the last file of the archive at path, in order.
QStringList ZipArchiveFiles(const QString& path);
