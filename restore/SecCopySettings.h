#pragma once
// The security copies a restore, verification or cleanup task takes into
// account: the two records BakSec (old versions a backup kept) and SyncSec
// (copies a synchronisation kept), how they are stored in job files and the
// program settings file, how they are taken over from a backup task, and
// how a run tells security copies from the backed-up files by their names.
//
// The copies are recognised only by name: folders by their prefix, files by
// the suffix pattern the backup put before their extension. The taken-over
// prefixes and suffixes are the ones the backup task's own reader gives the
// backup run, so that the names judged here are the names the run wrote.
//
// Plain functions and a value class; any thread, one object per thread.

#include "backup/SecurityCopies.h"
#include "foundation/PreferencesFwd.h"
#include "foundation/TextFilter.h"

#include <QString>

class TBackupTask;
class TMemIniFile;
class TTaskIniReader;
struct TTaskFileEnv;
struct TTaskFileResult;

// What the stored keys "BakDirs", "BakFiles", "SyncDirs" and "SyncFiles"
// say. Restore task files store true for copies that are NOT taken (and
// the restore section of the settings file follows them); cleanup task
// files store true for copies that are taken. Both forms are in use by
// files in the field, so each stays as it is. A missing key means "not
// taken" in both.
enum class TSecKeyMeaning { TrueExcludes, TrueIncludes };

// The eight keys of section: the four Booleans by meaning, then
// "BakPrefix", "BakSuffix", "SyncPrefix", "SyncSuffix" (defaults: the
// preferences' prefixes and suffixes). DirMode becomes sdNone; the other
// fields of the records stay.
void ReadSecSettings(const TTaskIniReader& in, const QString& section, TSecKeyMeaning meaning, TSecSettings& bakSec,
                     TSecSettings& syncSec, const TTnSettings& settings);
// In the order "BakDirs", "BakFiles", "BakPrefix", "BakSuffix", "SyncDirs",
// "SyncFiles", "SyncPrefix", "SyncSuffix".
void WriteSecSettings(TMemIniFile& ini, const QString& section, TSecKeyMeaning meaning, const TSecSettings& bakSec,
                      const TSecSettings& syncSec);

// Takes over how the backup task names its security copies: DirMode
// sdNone, Selection empty (callers choose), the folder prefix as the
// backup's folder of old versions begins (the task's prefix and the
// preferences' suffix) and the suffix pattern without its history numbers;
// for synchronisation copies the prefix with the preferences' suffix and
// the pattern whole. DirSuffix, the history limits and the date separator
// stay as they are.
void ImportSecSettings(const TBackupTask& backupTask, TSecSettings& bakSec, TSecSettings& syncSec,
                       const TTnSettings& settings);
// The same from a backup task file, read by the backup task's reader. On a
// failure (a missing or damaged file) the records stay as they were and
// the result says why.
TTaskFileResult ImportSecSettings(const QString& backupTaskFile, TSecSettings& bakSec, TSecSettings& syncSec,
                                  const TTaskFileEnv& env);

// Tells security copies that a run leaves out from the rest. A copy kind
// that is not in its record's Selection is left out: files whose names
// carry one of BakSec's suffix patterns (";"-separated; "#" stands for the
// history number) or SyncSec's pattern, folders whose names begin with
// BakSec's or SyncSec's prefix. The default object leaves nothing out (the
// task does not take security copies into account).
class TSecCopyFilter {
public:
  TSecCopyFilter() = default;
  TSecCopyFilter(const TSecSettings& bakSec, const TSecSettings& syncSec, const TTnSettings& settings);

  // Whether anything is left out at all.
  bool Active() const { return !FFileMask.isEmpty() || !FBakDirMask.isEmpty() || !FSyncDirMask.isEmpty(); }
  // The masks as built: the file masks joined by "|", and the folder masks.
  const QString& FileMask() const { return FFileMask; }
  const QString& BakDirMask() const { return FBakDirMask; }
  const QString& SyncDirMask() const { return FSyncDirMask; }

  bool ExcludesFile(const QString& fileName) const;
  bool ExcludesDir(const QString& dirName) const;

private:
  QString FFileMask;
  QString FBakDirMask;
  QString FSyncDirMask;
  TTextFilter FFilter{true, true};
};
