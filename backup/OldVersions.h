#pragma once
// Old versions of a destination file: when a backup replaces a copy, the
// replaced copy is kept under a dated or numbered name, in the file's folder
// or in a version folder, and older versions move up or are dropped.
//
// Numbered versions ("#" in the suffix; one digit while MaxHist is below
// 10, else two): version 1 is the copy replaced last, version MaxHist the
// oldest; each replacement moves every version up by one and drops those
// above MaxHist; with an age limit, versions older than AgeInWeeks weeks are
// dropped instead of moved up while at least MinHist are kept. Dated
// versions (MaxHist below 2) carry the replaced copy's time in their name.
//
// Versions move up by renames from the oldest down, each over a name that
// is free or holds the version to drop, never by deleting first; the
// versions below the first missing number move up and those above it stay,
// so a gap that a killed run left is filled instead of shifted along. A
// crash at any moment leaves every version complete under one name, and the
// next replacement loses none of them. Run thread; the file operations come
// from the caller, who logs.

#include "backup/SecurityCopies.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/PreferencesFwd.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDate;

// The destination operations the versions need (the run's file operations).
struct TVersionOps {
  // True when the folder exists afterwards.
  std::function<bool(const QString& dir)> CreateDir;
  // True when the file is gone (or was not there).
  std::function<bool(const QString& dir, const QString& file)> Delete;
  // 0, or the error of the rename (which replaces an existing target).
  std::function<int(const QString& dir, const QString& from, const QString& to)> Rename;
  // Deletes the files in dir matching mask last written before date.
  std::function<void(const QString& dir, const QString& mask, TDateTime date)> DeleteOlder;
};
// The operations on the files alone, without retries or log lines.
TVersionOps PlainVersionOps();

// The folder (with "/") that holds the old versions of the files of destDir;
// dstRoot: the source entry's destination folder, baseDir the run's.
QString OldVersionDir(const TSecSettings& sec, const QString& destDir, const QString& dstRoot,
                      const QString& baseDir, const QDate& today);

// The version folders that now hold old versions of the files of destDir:
// the one OldVersionDir names, or with sdRootDate every dated one; none
// with sdNone, for a folder name that is no single name, or one that is a link.
QStringList VersionDirsOf(const TSecSettings& sec, const QString& destDir, const QString& dstRoot,
                          const QString& baseDir);
// The masks of the old versions of the file destName (+ ext, the packed
// form's ending) in a version folder, in every spelling of their numbers;
// none where numbered versions have no suffix to tell them from other files.
QStringList VersionMasks(const TSecSettings& sec, const QString& destName, const QString& ext);

struct TVersionName {
  QString VerDir;    // with "/"
  QString Name;      // file name without the added ending
  QString Ext;       // the added ending (".gz", ...), may be empty
  QString Suffix;    // "." + the expanded file suffix, "#" not yet replaced
  QString Mask;      // the suffix as a mask, for the dated versions
  // Version n's path in its one- or two-digit spelling.
  QString Numbered(int n, int digits) const;
  QString Dated() const;
};

// The names of destName's versions, with the replaced copy's time for %fdate%;
// an empty file suffix takes the preferences' one (defaults).
TVersionName MakeVersionName(const TSecSettings& sec, const QString& verDir, const QString& destName,
                             const QString& dest, const QDateTime& replacedTime,
                             const TTnSecCopySettings& defaults);

// Numbered versions 1 to maxHist moved up by one so that version 1 is
// free: present(n) is version n's path or empty, name(n) its name to take.
// Those below the first missing number move, from the oldest down; a full
// set drops version maxHist by the rename over it. False when a rename
// failed: the versions below it stay where they are.
bool ShiftVersionsUp(int maxHist, const std::function<QString(int n)>& present,
                     const std::function<QString(int n)>& name,
                     const std::function<int(const QString& from, const QString& to)>& rename);

// Rotates the versions for one more and returns the path the replaced copy
// takes (version 1, or the dated name); empty when version 1 could not be
// made free.
QString RotateOldVersions(const TSecSettings& sec, const TVersionName& names, TDateTime now,
                          const TVersionOps& ops);

// dest and oldPath name the same file.
bool IsKeptAlready(const QString& dest, const QString& oldPath);
// Rotates the versions and keeps the copy at dest as the newest one
// (KeepReplacedCopy); a copy kept already by a run that was stopped before
// its new copy took the name is not kept twice. The path it is kept at, or
// empty when it could not be kept.
QString KeepAsOldVersion(const TSecSettings& sec, const TVersionName& names, const QString& dest, TDateTime now,
                         const TVersionOps& ops);

// Keeps the copy at dest as old version oldPath, by a hard link renamed
// over oldPath so that dest stays in place until the new copy replaces it;
// where links do not work, dest itself is renamed. 0 or the error.
int KeepReplacedCopy(const QString& dest, const QString& oldPath, const TVersionOps& ops);
