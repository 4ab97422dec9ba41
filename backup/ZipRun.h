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

#include "foundation/BuConsts.h"

#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;
class TZipWrite;

// The run's archive of layouts 4 and 5.
struct TRunZip {
  TRunZip();
  ~TRunZip();
  std::unique_ptr<QTemporaryDir> Staging;
  std::unique_ptr<TZipWrite> Archive;
  QString FinalName;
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

// Rotates the numbered versions of the archive at path for one more and
// keeps the archive itself as version 1 (by hard links: it stays under its
// name for the new archive to replace). False when nothing could be kept
// (the version folder cannot be made, version 1 cannot be replaced).
bool RotateZipVersions(const TSecSettings& sec, const QString& path, const TZipVersionOps& ops);

// The segments and the last file of the archive at path, in order.
QStringList ZipArchiveFiles(const QString& path);
