/*
 * Moves a restore task between memory, its task file and the program settings, with one table,
 * Form(), tying keys to members or to a pair of read and write functions. Task files go through
 * the whole table, the settings through rows picked by key. The settings read loads histories,
 * source, destination and date by hand before the rows, then applies the rules that depend on
 * several fields. The run check looks at the keys of a file without filling the caller's task.
 */
#include "restore/RestoreTaskFile.h"

#include "foundation/ListUtils.h"
#include "foundation/Preferences.h"
#include "foundation/Translation.h"
#include "restore/RestoreTask.h"
#include "restore/SecCopySettings.h"
#include "restore/ToolTaskFields.h"

#include <algorithm>

namespace {

const QString R = RestoreSection;
const QString SourceHistorySection = QStringLiteral("RSource");
const QString DestHistorySection = QStringLiteral("RDestination");
const QString SourceKey = QStringLiteral("Source");
const QString DestKey = QStringLiteral("DestDir");
constexpr int DefaultTimespan = 2;
constexpr int MaxTimespan = 86400;

// A backup on an FTP server has no source folder, but its destination counts.
void ReadSource(const TToolFieldRead& c, TRestoreTask& task)
{
  // "Source" wins over "SourceDir", which is only looked at when the first is empty.
  QString source = c.In.String(c.Section, SourceKey);
  if (source.isEmpty())
    source = c.In.String(c.Section, QStringLiteral("SourceDir"));
  // Without a source and without the FTP flag, "DestDir" is not looked at and Dest stays as it
  // was.
  if (!source.isEmpty() || c.In.Bool(c.Section, QStringLiteral("FtpBackup"), false)) {
    if (!source.isEmpty())
      task.SetSource(source);
    const QString dest = c.In.String(c.Section, DestKey);
    if (!dest.isEmpty())
      task.SetDest(dest);
    // SetDest has just put a stored destination first, so this gives it back; with an empty
    // "DestDir" the newest history entry is taken instead.
    task.Dest = task.DestHistory.value(0);
  }
  // This works as for the destination: a file that names no source gets the newest one of the
  // history, or an empty text when the history is empty.
  task.Source = task.SourceHistory.value(0);
}

void WriteSource(const TToolFieldWrite& c, const TRestoreTask& task)
{
  c.Text(c.Section, SourceKey, task.Source);
  c.Text(c.Section, DestKey, task.Dest);
}

void ReadUnpack(const TToolFieldRead& c, TRestoreTask& task)
{
  // The value is the bit pair of UnpackBits: a missing key gives 1, gzip only, and 3 unpacks both
  // kinds.
  task.SetUnpackBits(c.In.Bounded(c.Section, c.Key, 1, 0, 3));
}

void WriteUnpack(const TToolFieldWrite& c, const TRestoreTask& task)
{
  c.Number(c.Section, c.Key, task.UnpackBits());
}

void ReadSecCopies(const TToolFieldRead& c, TRestoreTask& task)
{
  // With TrueExcludes a stored true leaves that kind of copy out, and so does a missing key. The
  // single row "BakDirs" stands for the whole group, the Dirs, Files, Prefix and Suffix keys of
  // both "Bak" and "Sync", so naming it in a key list moves all eight.
  ReadSecSettings(c.In, c.Section, TSecKeyMeaning::TrueExcludes, task.BakSec, task.SyncSec, c.Settings);
}

void WriteSecCopies(const TToolFieldWrite& c, const TRestoreTask& task)
{
  WriteSecSettings(c.Out, c.Section, TSecKeyMeaning::TrueExcludes, task.BakSec, task.SyncSec);
}

void ReadFilter(const TToolFieldRead& c, TRestoreTask& task)
{
  ReadFilterKeys(c.In, c.Section, task.RFilter, false);
}

void WriteFilter(const TToolFieldWrite& c, const TRestoreTask& task)
{
  WriteFilterKeys(c.Out, c.Section, task.RFilter);
}

// Below a second reads as the default; more than a day is taken as a day.
void ReadTimespan(const TToolFieldRead& c, TRestoreTask& task)
{
  const int value = c.In.Integer(c.Section, c.Key, DefaultTimespan);
  // 0 or -5 becomes 2, 100000 becomes 86400, and 5 stays 5 without a warning.
  task.DeltaTime = value < 1 ? DefaultTimespan : std::min(value, MaxTimespan);
  if (task.DeltaTime != value)
    c.In.Warn(c.Section, c.Key,
              _("%1 is outside %2 to %3, %4 is taken").arg(value).arg(1).arg(MaxTimespan).arg(task.DeltaTime));
}

void WriteTimespan(const TToolFieldWrite& c, const TRestoreTask& task)
{
  c.Number(c.Section, c.Key, task.DeltaTime);
}

// Layouts 1 and 2 name an archive.
void ApplyReadRules(TRestoreTask& task)
{
  // Needs both Source and RestMode in place, so it runs after the fields are read. A folder with a
  // stored layout 2 falls back to separate files, while "Set.ZIP" keeps its layout.
  if (!task.Source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    task.RestMode = RestModes::SeparateFiles;
}

const TToolTaskForm<TRestoreTask>& Form()
{
  using namespace ToolFields;
  using T = TRestoreTask;
  // Built on first use and shared by reading, writing and checking. The key texts also serve as
  // row names in the lists of ReadSettingsValues and SaveRestoreSettings, so a renamed key has to
  // change there too.
  static const TToolTaskForm<T> form{
      .Section = R,
      .Fields =
          {
              Custom<T, ReadSource, WriteSource>(SourceKey),
              Flag("Origin", &T::Origin, false),
              Ranged<T, &T::Overwrite>("Overwrite", OverwriteModes::None, OverwriteModes::None),
              Ranged<T, &T::AgeMode>("Mode", 0, MaxAgeMode),
              Clamped<T, &T::TimeCount>("TimeCount", 0, MinTimeCount, MaxTimeCount),
              Custom<T, ReadDateRow<T>, WriteDateRow<T>>("Date"),
              Ranged<T, &T::RestMode>("RestoreMode", RestModes::SeparateFiles, RestModes::SingleZip),
              OnlyRead(Flag("ClearDest", &T::ClearDest, false)),
              Text("LogName", &T::TaskLogName),
              Custom<T, ReadLogFileRow<T>, WriteLogFileRow<T>>("LogFile"),
              Flag("CreationTime", &T::CreationTime, true),
              Flag("CopyPermissions", &T::CopyPerms, false),
              Flag("AllowJunctions", &T::Junctions, false),
              Flag("CopySummary", &T::CopySummary, false),
              Flag("CopyAltStreams", &T::Xattrs, false),
              Flag("EmptyDirs", &T::EmptyDirs, false),
              Flag("ArchBit", &T::ResetChanged, false),
              Flag("SyncMode", &T::SyncMode, false),
              Custom<T, ReadUnpack, WriteUnpack>("UnCompress"),
              Flag("NoDecrypt", &T::NoDecrypt, false),
              Password("Password", &T::DefPwd),
              Flag("SecurityCopies", &T::SecurityCopies, false),
              Custom<T, ReadSecCopies, WriteSecCopies>("BakDirs"),
              Custom<T, ReadFilter, WriteFilter>("Regular"),
              KeptText("DriveId", &T::DriveIdent),
              Custom<T, ReadTimespan, WriteTimespan>("Timespan"),
              Flag("IgnoreDst", &T::DstIgnore, false),
              Flag("FtpBackup", &T::RsFtp, false),
          },
      .Rules = ApplyReadRules,
      .JobName = &T::RJobName,
      .Ftp = &T::RsFtp,
      .Loading = &T::LoadingTask,
  };
  return form;
}

// ---- settings file

void ReadSettingsValues(const TTaskIniFile& ini, TRestoreTask& task, const TTnSettings& settings)
{
  const TTaskIniReader in(ini, ini.FileName());
  // The histories come first: SetSource and SetDest below put their entry in front, and loading
  // afterwards would overwrite that.
  task.SourceHistory = LoadToolHistory(ini, SourceHistorySection, RestoreHistoryCount);
  task.DestHistory = LoadToolHistory(ini, DestHistorySection, RestoreHistoryCount);
  // The present LastSource is the default, so a settings file without the key keeps it.
  task.LastSource = in.String(R, SourceKey, task.LastSource);
  task.SetSource(task.LastSource);
  const QString dest = in.String(R, DestKey);
  // A missing destination leaves Dest as it is; unlike in ReadSource, the history does not fill
  // it.
  if (!dest.isEmpty())
    task.SetDest(dest);
  task.Date = ReadDate(in, R);
  // "Source" and "Date" were handled above. "Overwrite", "Mode" and "DriveId" are saved but left
  // out here, as LoadRestoreSettings gives them start values anyway.
  ReadToolFields(Form(), in, settings,
                 {"TimeCount", "RestoreMode", "Origin", "UnCompress", "NoDecrypt", "SecurityCopies", "BakDirs",
                  "Regular", "Timespan", "IgnoreDst"},
                 task);
  // Reading picked rows does not replace this call: the stored layout may belong to an archive
  // while the source is now a folder.
  ApplyReadRules(task);
}

}  // namespace

TTaskFileResult ReadRestoreTask(const QString& fileName, TRestoreTask& task, const TTaskFileEnv& env)
{
  return ReadToolTask(Form(), fileName, task, env);
}

TTaskFileResult WriteRestoreTask(const QString& fileName, TRestoreTask& task, const TTaskFileEnv& env)
{
  return WriteToolTask(Form(), fileName, task, env);
}

void LoadRestoreSettings(TRestoreTask& task, const QString& iniName, const QString& fallbackIni,
                         const TTaskFileEnv& env)
{
  // A read that fails midway may already have changed histories and fields, so the whole task is
  // copied beforehand.
  const TRestoreTask before = task;
  if (!ReadToolSettings(task.FIniName, iniName, fallbackIni,
                        [&](const TTaskIniFile& ini) { ReadSettingsValues(ini, task, *env.Settings); })) {
    task = before;
    // The copy brought the earlier name back; SaveRestoreSettings writes to FIniName and needs the
    // new one.
    task.FIniName = iniName;
  }
  // From here on the values apply after a successful and a failed read alike.
  task.Overwrite = OverwriteModes::WhenOlder;
  task.AgeMode = 0;
  task.DriveIdent = env.Settings->OtherSettings.DefDriveId;
  task.ClearRestoreOptions();
  // ClearRestoreOptions does not touch this box, so it is cleared on its own.
  task.ResetChanged = false;
}

TTaskFileResult SaveRestoreSettings(const TRestoreTask& task)
{
  // The histories are passed as whole sections beside the rows, each limited to
  // RestoreHistoryCount.
  return SaveToolSettings(task.FIniName, R, {SourceHistorySection, task.SourceHistory},
                          {DestHistorySection, task.DestHistory}, RestoreHistoryCount, [&](TMemIniFile& ini) {
                            WriteToolFields(Form(), ini,
                                            {SourceKey, "Overwrite", "Mode", "TimeCount", "Date", "RestoreMode",
                                             "Origin", "UnCompress", "NoDecrypt", "SecurityCopies", "BakDirs",
                                             "Regular", "Timespan", "IgnoreDst", "DriveId"},
                                            task);
                          });
}

QString CheckRestoreTaskForRun(const QString& fileName, const TTaskFileEnv& env)
{
  // Tells which keys a completely written file must have. "BakSecMode" marks the other writer,
  // whose files need only "FtpBackup"; for the rest, a fresh task with the preferences' defaults
  // supplies the list.
  const auto written = [&env](const TTaskIniReader& in) {
    if (in.ValueExists(R, QStringLiteral("BakSecMode")))
      return std::vector<TIniKey>{{R, QStringLiteral("FtpBackup")}};
    return ToolTaskWrittenKeys(Form(), TRestoreTask(PreferencesOf(env)), env);
  };
  return CheckToolTaskForRun(fileName, R, written, [](const TTaskIniReader& in, TToolNeeds& n) {
    // Follows the order of ReadSource: the FTP flag makes a source unnecessary, and "SourceDir" is
    // accepted in place of "Source".
    if (in.Bool(R, QStringLiteral("FtpBackup"), false))
      n.FtpKeys();
    else if (!in.ValueExists(R, QStringLiteral("SourceDir")))
      n.Key(SourceKey);
    // A restore into the original folders needs no destination, so "DestDir" is asked for only
    // when "Origin" is off or missing.
    if (!in.Bool(R, QStringLiteral("Origin"), false))
      n.Key(DestKey);
    AgeKeyOfToolModes(in, R, n);
    n.FilterKey();
  });
}
