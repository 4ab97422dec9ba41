#include "restore/SecCopySettings.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskRowSource.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/SettingRows.h"
#include "restore/RestorePrefill.h"

namespace {

using TSecRow = TSettingRow<TSecSettings>;
namespace R = SettingRows;

// The stored Boolean of one kind of copy, and back: the one place where the
// two meanings of the keys meet. A missing key means "not included".
template <TSecSelection Kind, bool TrueIncludes>
void ReadIncluded(const TSettingSource& in, const TRowPlace& at, TSecSettings& sec)
{
  if (in.Flag(at.Section, at.Key, !TrueIncludes) == TrueIncludes)
    sec.Selection.Include(Kind);
}

template <TSecSelection Kind, bool TrueIncludes>
void WriteIncluded(const TSettingSink& out, const TRowPlace& at, const TSecSettings& sec)
{
  out.Flag(at.Section, at.Key, sec.Selection.Contains(Kind) == TrueIncludes);
}

// The keys of one kind of copy ("Bak" or "Sync"); the names take the
// preferences' when missing (the records hold them before reading).
template <bool TrueIncludes>
std::vector<TSecRow> SecRows(const QString& kind)
{
  return {
      R::Custom<TSecRow>(kind + QStringLiteral("Dirs"), ReadIncluded<TSecSelection::ssDirs, TrueIncludes>,
                         WriteIncluded<TSecSelection::ssDirs, TrueIncludes>),
      R::Custom<TSecRow>(kind + QStringLiteral("Files"), ReadIncluded<TSecSelection::ssFiles, TrueIncludes>,
                         WriteIncluded<TSecSelection::ssFiles, TrueIncludes>),
      R::Kept(R::Text<TSecRow>(kind + QStringLiteral("Prefix"), &TSecSettings::DirPrefix)),
      R::Kept(R::Text<TSecRow>(kind + QStringLiteral("Suffix"), &TSecSettings::FileSuffix)),
  };
}

struct TSecTables {
  std::vector<TSecRow> Bak;
  std::vector<TSecRow> Sync;
};

const TSecTables& SecTables(TSecKeyMeaning meaning)
{
  static const TSecTables trueIncludes{SecRows<true>(QStringLiteral("Bak")), SecRows<true>(QStringLiteral("Sync"))};
  static const TSecTables trueExcludes{SecRows<false>(QStringLiteral("Bak")), SecRows<false>(QStringLiteral("Sync"))};
  return meaning == TSecKeyMeaning::TrueIncludes ? trueIncludes : trueExcludes;
}

void ReadOne(const std::vector<TSecRow>& rows, const TTaskIniReader& in, const QString& section,
             const QString& prefix, const QString& suffix, TSecSettings& sec)
{
  sec.DirMode = TSecDirMode::sdNone;
  sec.Selection = {};
  sec.DirPrefix = prefix;
  sec.FileSuffix = suffix;
  ReadSettingRows(rows, TTaskRowSource(in, nullptr), section, sec);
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
  const TSecTables& tables = SecTables(meaning);
  ReadOne(tables.Bak, in, section, prefs.BakPrefix, prefs.BakSuffix, bakSec);
  ReadOne(tables.Sync, in, section, prefs.SyncPrefix, prefs.SyncSuffix, syncSec);
}

void WriteSecSettings(TMemIniFile& ini, const QString& section, TSecKeyMeaning meaning, const TSecSettings& bakSec,
                      const TSecSettings& syncSec)
{
  const TSecTables& tables = SecTables(meaning);
  const TSettingSink out(ini);
  WriteSettingRows(tables.Bak, out, section, bakSec);
  WriteSettingRows(tables.Sync, out, section, syncSec);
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
