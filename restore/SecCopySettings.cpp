#include "restore/SecCopySettings.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "backup/TaskIniReader.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "restore/RestorePrefill.h"

namespace {

struct TSelectionKeys {
  const char* Dirs;
  const char* Files;
  const char* Prefix;
  const char* Suffix;
};
constexpr TSelectionKeys BakKeys{"BakDirs", "BakFiles", "BakPrefix", "BakSuffix"};
constexpr TSelectionKeys SyncKeys{"SyncDirs", "SyncFiles", "SyncPrefix", "SyncSuffix"};

QString Key(const char* name)
{
  return QString::fromLatin1(name);
}

// The stored Boolean of one kind of copy, and back: the one place where the
// two meanings of the keys meet.
bool StoredFlag(TSecKeyMeaning meaning, bool included)
{
  return meaning == TSecKeyMeaning::TrueIncludes ? included : !included;
}

bool IncludedByStored(const TTaskIniReader& in, const QString& section, const char* key, TSecKeyMeaning meaning)
{
  const bool missing = StoredFlag(meaning, false);
  const bool stored = in.Bool(section, Key(key), missing);
  return meaning == TSecKeyMeaning::TrueIncludes ? stored : !stored;
}

void ReadOne(const TTaskIniReader& in, const QString& section, TSecKeyMeaning meaning, const TSelectionKeys& keys,
             const QString& prefix, const QString& suffix, TSecSettings& sec)
{
  sec.DirMode = TSecDirMode::sdNone;
  sec.Selection = {};
  if (IncludedByStored(in, section, keys.Dirs, meaning))
    sec.Selection.Include(TSecSelection::ssDirs);
  if (IncludedByStored(in, section, keys.Files, meaning))
    sec.Selection.Include(TSecSelection::ssFiles);
  sec.DirPrefix = in.String(section, Key(keys.Prefix), prefix);
  sec.FileSuffix = in.String(section, Key(keys.Suffix), suffix);
}

void WriteOne(TMemIniFile& ini, const QString& section, TSecKeyMeaning meaning, const TSelectionKeys& keys,
              const TSecSettings& sec)
{
  ini.WriteBool(section, Key(keys.Dirs), StoredFlag(meaning, sec.Selection.Contains(TSecSelection::ssDirs)));
  ini.WriteBool(section, Key(keys.Files), StoredFlag(meaning, sec.Selection.Contains(TSecSelection::ssFiles)));
  ini.WriteString(section, Key(keys.Prefix), sec.DirPrefix);
  ini.WriteString(section, Key(keys.Suffix), sec.FileSuffix);
}

// One suffix pattern as file masks: a numbered pattern by its text before
// "#", a dated one with its dates as "?". A numbered pattern with nothing
// before "#" would give "*.*", which every file with an extension matches:
// its versions are told by their one- or two-digit number instead.
QStringList BakPatternMasks(const QString& pattern)
{
  const qsizetype hash = pattern.indexOf(u'#');
  if (hash == 0)
    return {QStringLiteral("*.[0-9].*"), QStringLiteral("*.[0-9][0-9].*")};
  const QString core = hash > 0 ? pattern.left(hash) : SuffixToMask(pattern);
  return {QStringLiteral("*.") + core + u'*'};
}

// A leading "+" puts a synchronisation suffix behind the whole name
// (MakeSyncCopyName); the mask matches both places.
QString SyncPatternMask(const QString& pattern, const TTnSettings& settings)
{
  const QString bare = pattern.startsWith(u'+') ? pattern.mid(1) : pattern;
  return QStringLiteral("*.") + SyncSuffixToMask(bare, settings.SecCopySettings) + u'*';
}

}  // namespace

void ReadSecSettings(const TTaskIniReader& in, const QString& section, TSecKeyMeaning meaning, TSecSettings& bakSec,
                     TSecSettings& syncSec, const TTnSettings& settings)
{
  const TTnSecCopySettings& prefs = settings.SecCopySettings;
  ReadOne(in, section, meaning, BakKeys, prefs.BakPrefix, prefs.BakSuffix, bakSec);
  ReadOne(in, section, meaning, SyncKeys, prefs.SyncPrefix, prefs.SyncSuffix, syncSec);
}

void WriteSecSettings(TMemIniFile& ini, const QString& section, TSecKeyMeaning meaning, const TSecSettings& bakSec,
                      const TSecSettings& syncSec)
{
  WriteOne(ini, section, meaning, BakKeys, bakSec);
  WriteOne(ini, section, meaning, SyncKeys, syncSec);
}

void ImportSecSettings(const TBackupTask& backupTask, TSecSettings& bakSec, TSecSettings& syncSec,
                       const TTnSettings& settings)
{
  bakSec.DirMode = TSecDirMode::sdNone;
  bakSec.Selection = {};
  // The backup's folder of old versions is its prefix and DirSuffix, which
  // a new backup task takes from the preferences.
  bakSec.DirPrefix = backupTask.BakSec.DirPrefix + backupTask.BakSec.DirSuffix;
  bakSec.FileSuffix = backupTask.BakSec.FileSuffix;
  syncSec.DirMode = TSecDirMode::sdNone;
  syncSec.Selection = {};
  // Kept beside them, gone folders are renamed prefix + name; else they go
  // into the copy folder, prefix + the synchronisation suffix.
  syncSec.DirPrefix = backupTask.SyncSec.DirPrefix + (backupTask.SyncSec.DirMode == TSecDirMode::sdNone
                                                          ? QString()
                                                          : settings.SecCopySettings.SyncSuffix);
  syncSec.FileSuffix = backupTask.SyncSec.FileSuffix;
}

TTaskFileResult ImportSecSettings(const QString& backupTaskFile, TSecSettings& bakSec, TSecSettings& syncSec,
                                  const TTaskFileEnv& env)
{
  TBackupTask backup;
  TTaskFileResult result = ReadBackupTaskAsWritten(backupTaskFile, backup, env);
  if (result.Ok)
    ImportSecSettings(backup, bakSec, syncSec, *env.Settings);
  return result;
}

// -------------------------------------------------------- TSecCopyFilter

TSecCopyFilter::TSecCopyFilter(const TSecSettings& bakSec, const TSecSettings& syncSec, const TTnSettings& settings)
{
  QStringList masks;
  if (!bakSec.Selection.Contains(TSecSelection::ssFiles))
    for (const QString& pattern : bakSec.FileSuffix.split(u';', Qt::SkipEmptyParts))
      masks << BakPatternMasks(pattern);
  if (!syncSec.Selection.Contains(TSecSelection::ssFiles) && !syncSec.FileSuffix.isEmpty())
    masks << SyncPatternMask(syncSec.FileSuffix, settings);
  FFileMask = masks.join(u'|');
  if (!bakSec.Selection.Contains(TSecSelection::ssDirs) && !bakSec.DirPrefix.isEmpty())
    FBakDirMask = SuffixToMask(bakSec.DirPrefix) + u'*';
  if (!syncSec.Selection.Contains(TSecSelection::ssDirs) && !syncSec.DirPrefix.isEmpty())
    FSyncDirMask = syncSec.DirPrefix + u'*';
  if (FFileMask.isEmpty())
    return;
  // Holds the names of the copies: a name that matches is left out.
  try {
    FFilter.SetFilter(FFileMask);
    FFilter.SetMode(TFilterMode::fmInclude);
  } catch (const EFilterError&) {
    // A pattern with an open "[" set: such names are left to the run.
    FFileMask.clear();
  }
}

bool TSecCopyFilter::ExcludesFile(const QString& fileName) const
{
  return !FFileMask.isEmpty() && FFilter.MatchesFilter(fileName);
}

bool TSecCopyFilter::ExcludesDir(const QString& dirName) const
{
  return (!FBakDirMask.isEmpty() && FileMatchesMask(FBakDirMask, dirName)) ||
         (!FSyncDirMask.isEmpty() && FileMatchesMask(FSyncDirMask, dirName));
}
