/*
 * Moves a cleanup task between memory and two stores: the task file and the cleanup section of the
 * settings file. Form() ties keys to fields, readers and writers; the task file functions hand the
 * whole table to the shared tool-task code, while the settings functions select the keys that
 * serve as the dialog's defaults. Prefilling starts from a backup task instead and sets where to
 * clean, the names, the account and the log mode. The check before a run looks at the raw keys,
 * because a task that has been read already has its gaps filled with defaults.
 */
#include "restore/CleanupTaskFile.h"

#include "backup/TaskEnums.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/CleanupTask.h"
#include "restore/RestorePrefill.h"
#include "restore/ToolTaskFields.h"

#include <QFileInfo>

#include <limits>

namespace {

const QString C = CleanupSection;
const QString DirHistorySection = QStringLiteral("CSource");
const QString SyncHistorySection = QStringLiteral("CSyncDir");
const QString ModeKey = QStringLiteral("Mode");
const QString TimeCountKey = QStringLiteral("TimeCount");
constexpr int kCleanupLogMask = 32;

void ReadDirectory(const TToolFieldRead& c, TCleanupTask& task)
{
  const QString dir = c.In.String(c.Section, c.Key);
  task.Directory = dir;
  // An empty text still replaces Directory, but it must not go through SetDirectory, which would
  // put it into the history.
  if (!dir.isEmpty())
    task.SetDirectory(dir);
}

void WriteDirectory(const TToolFieldWrite& c, const TCleanupTask& task)
{
  c.Text(c.Section, c.Key, task.Directory);
}

// A file without a count kept a fixed choice in "Mode". A mode or count
// outside its bounds is named with the value taken.
void ReadAge(const TToolFieldRead& c, TCleanupTask& task)
{
  const int mode = c.In.Ranged(c.Section, ModeKey, CleanAgeModes::Weeks, CleanAgeModes::Since);
  const int count = c.In.Integer(c.Section, TimeCountKey, 0);
  // A stored 0 counts like a missing key: both mean that "Mode" is one of the old fixed choices.
  if (count != 0) {
    task.AgeMode = mode;
    task.TimeCount = c.In.Bounded(c.Section, TimeCountKey, task.TimeCount, CleanMinCount, CleanMaxCount);
    return;
  }
  struct TOld {
    int Mode, Count;
  };
  // Indexed by the old mode less one: "Mode"=3 without a count takes the third entry and becomes
  // Months with count 6, not three of anything.
  static constexpr TOld kOld[] = {{CleanAgeModes::Weeks, 1}, {CleanAgeModes::Weeks, 4}, {CleanAgeModes::Months, 6},
                                  {CleanAgeModes::Years, 1}};
  if (mode >= 1 && mode <= 4) {
    task.AgeMode = kOld[mode - 1].Mode;
    task.TimeCount = kOld[mode - 1].Count;
  } else {
    // Modes 0, 5 and 6 mean the same with or without a count. The count is set to 1 only to keep
    // it within CleanMinCount and CleanMaxCount.
    task.AgeMode = mode;
    task.TimeCount = 1;
  }
}

void WriteAge(const TToolFieldWrite& c, const TCleanupTask& task)
{
  c.Number(c.Section, ModeKey, task.AgeMode);
  c.Number(c.Section, TimeCountKey, task.TimeCount);
}

void ReadVolSize(const TToolFieldRead& c, TCleanupTask& task)
{
  task.SetVolSize(c.In.Bounded(c.Section, c.Key, DefaultCleanVolSize, qint64(0), std::numeric_limits<qint64>::max()));
}

void WriteVolSize(const TToolFieldWrite& c, const TCleanupTask& task)
{
  // VolSizeText is free text. When it is no size, the default of 104857600 bytes is written, so
  // the file gets a number in either case.
  qint64 size = 0;
  c.Int64(c.Section, c.Key, task.VolSize(size) ? size : DefaultCleanVolSize);
}

void ReadSyncDir(const TToolFieldRead& c, TCleanupTask& task)
{
  task.SyncDir = c.In.String(c.Section, c.Key);
  if (!task.SyncDir.isEmpty())
    task.SetSyncDir(task.SyncDir);
}

void WriteSyncDir(const TToolFieldWrite& c, const TCleanupTask& task)
{
  c.Text(c.Section, c.Key, task.SyncDir);
}

void ReadSecCopies(const TToolFieldRead& c, TCleanupTask& task)
{
  // One row of the form, "BakDirs", stands for both sets of security-copy names, so selecting that
  // key for the settings file covers BakSec and SyncSec together.
  ReadSecSettings(c.In, c.Section, TSecKeyMeaning::TrueIncludes, task.BakSec, task.SyncSec, c.Settings);
  task.BakSec.GetBDateSeparator();
  task.SyncSec.GetBDateSeparator();
}

void WriteSecCopies(const TToolFieldWrite& c, const TCleanupTask& task)
{
  WriteSecSettings(c.Out, c.Section, TSecKeyMeaning::TrueIncludes, task.BakSec, task.SyncSec);
}

void ReadSecAge(const TToolFieldRead& c, TCleanupTask& task)
{
  const int value = c.In.Integer(c.Section, c.Key, DefaultSecOptions);
  // The age is packed again and compared with the number read, which finds every bit that did not
  // survive. 4102 is 4096 + 6, unit 1 and count 6, and comes back unchanged; 12294 has unit 3, is
  // read as weeks and packs to 6, so it is warned about. A negative number takes the default and
  // differs from it, so it is warned about too.
  task.SecAge = TSecCopyAge::FromValue(value < 0 ? DefaultSecOptions : value);
  // A count or unit outside its bounds, or bits that mean nothing.
  if (task.SecAge.Value() != value)
    c.In.Warn(c.Section, c.Key, _("%1 is no security-copy age, %2 is taken").arg(value).arg(task.SecAge.Value()));
}

void WriteSecAge(const TToolFieldWrite& c, const TCleanupTask& task)
{
  c.Number(c.Section, c.Key, task.SecAge.Value());
}

// A filter that cannot be used leaves the one the dialog had.
void ReadFilter(const TToolFieldRead& c, TCleanupTask& task)
{
  ReadFilterKeys(c.In, c.Section, task.DFilter, true);
}

void WriteFilter(const TToolFieldWrite& c, const TCleanupTask& task)
{
  WriteFilterKeys(c.Out, c.Section, task.DFilter);
}

const TToolTaskForm<TCleanupTask>& Form()
{
  using namespace ToolFields;
  using T = TCleanupTask;
  // Built on the first call and shared from then on. The settings functions pick rows by these key
  // texts, so a key renamed here must be renamed in their lists as well. "TimeCount" has no row of
  // its own: ReadAge and WriteAge handle it under "Mode".
  static const TToolTaskForm<T> form{
      .Section = C,
      .Fields =
          {
              Custom<T, ReadDirectory, WriteDirectory>("Directory"),
              Custom<T, ReadAge, WriteAge>(ModeKey),
              Custom<T, ReadDateRow<T>, WriteDateRow<T>>("Date"),
              Ranged<T, &T::TypeMode>("Types", 0, 2),
              Ranged<T, &T::Subject>("Subject", CleanSubjects::Files, CleanSubjects::SecCopies),
              Flag("Compressed", &T::Unpack, true),
              Flag("IgnoreEnc", &T::ConsiderEnc, true),
              Flag("FreeSpace", &T::DelVol, false),
              Custom<T, ReadVolSize, WriteVolSize>("SpaceSize"),
              Text("TypeList", &T::TypeListText),
              KeptText("DriveId", &T::DriveIdent),
              Ranged<T, &T::SyncMode>("Sync", CleanSyncModes::Off, CleanSyncModes::Select),
              Custom<T, ReadSyncDir, WriteSyncDir>("SyncDir"),
              Flag("UseRecycler", &T::Recycle, false),
              NotFlag("EmptyDirs", &T::RetainEmptyDirs, true),
              NotFlag("EmptyRoot", &T::RetainEmptyRoot, true),
              Custom<T, ReadSecCopies, WriteSecCopies>("BakDirs"),
              Custom<T, ReadSecAge, WriteSecAge>("SecOptions"),
              Custom<T, ReadFilter, WriteFilter>("Regular"),
              Custom<T, ReadLogFileRow<T>, WriteLogFileRow<T>>("LogFile"),
              Text("LogName", &T::TaskLogName),
              Flag("FtpBackup", &T::CuFtp, false),
          },
      .JobName = &T::CJobName,
      .Ftp = &T::CuFtp,
      .Loading = &T::Loading,
  };
  return form;
}

void ReadSettingsValues(const TTaskIniFile& ini, TCleanupTask& task, const TTnSettings& settings)
{
  const TTaskIniReader in(ini, ini.FileName());
  // Mode and count are read here and not through ReadAge, since in the settings file modes 1 to 4
  // are plain units. "Mode"=3 without a count stays Months with the task's present count; ReadAge
  // would make it 6 months.
  task.AgeMode = in.Ranged(C, ModeKey, CleanAgeModes::Weeks, CleanAgeModes::Since);
  // Clamped without a warning: 0 becomes 1 and 5000 becomes 999.
  task.TimeCount = qBound(CleanMinCount, in.Integer(C, TimeCountKey, task.TimeCount), CleanMaxCount);
  task.Date = ReadDateNotAhead(in, C);
  ReadToolFields(Form(), in, settings,
                 {"Subject", "Compressed", "IgnoreEnc", "TypeList", "Types", "UseRecycler", "EmptyDirs", "BakDirs",
                  "SecOptions", "Regular"},
                 task);
  // Including or excluding types needs a list to compare with. This has to follow ReadToolFields,
  // which fills both fields.
  if (task.TypeListText.isEmpty())
    task.TypeMode = 0;
  task.DirHistory = LoadToolHistory(ini, DirHistorySection, CleanHistoryCount);
  task.SyncDirHistory = LoadToolHistory(ini, SyncHistorySection, CleanHistoryCount);
  // SetDirectory puts the latest folder first, so entry 0 is the one last used; value() gives an
  // empty text when the history is empty.
  task.Directory = task.DirHistory.value(0);
  task.SyncDir = task.SyncDirHistory.value(0);
}

}  // namespace

TTaskFileResult ReadCleanupTask(const QString& fileName, TCleanupTask& task, const TTaskFileEnv& env)
{
  return ReadToolTask(Form(), fileName, task, env);
}

TTaskFileResult WriteCleanupTask(const QString& fileName, TCleanupTask& task, const TTaskFileEnv& env)
{
  return WriteToolTask(Form(), fileName, task, env);
}

void LoadCleanupSettings(TCleanupTask& task, const QString& iniName, const QString& fallbackIni,
                         const TTaskFileEnv& env)
{
  // FIniName doubles as the mark that the settings were loaded, so a later call does not overwrite
  // what the user has changed since. With both names empty nothing is read and the task keeps its
  // values.
  if (task.FIniName.isEmpty() && (!iniName.isEmpty() || !fallbackIni.isEmpty())) {
    task.FIniName = iniName;
    // Copied after FIniName is set, so that going back to it after a failed read drops half-read
    // values but keeps the name that SaveCleanupSettings writes to.
    const TCleanupTask before = task;
    if (!ReadToolSettingsFile(QFileInfo::exists(iniName) ? iniName : fallbackIni,
                              [&](const TTaskIniFile& ini) { ReadSettingsValues(ini, task, *env.Settings); }))
      task = before;
    // The free-space target and the choice about empty root folders do not carry over from one
    // session to the next; they are set here whether or not the read succeeded.
    task.DelVol = false;
    task.SetVolSize(DefaultCleanVolSize);
    task.RetainEmptyRoot = false;
    if (!env.Settings->OtherSettings.DefDriveId.isEmpty())
      task.DriveIdent = env.Settings->OtherSettings.DefDriveId;
  }
  // Outside the condition, so each call turns synchronisation off, even when the settings were
  // loaded before.
  task.SyncMode = CleanSyncModes::Off;
}

TTaskFileResult SaveCleanupSettings(const TCleanupTask& task)
{
  return SaveToolSettings(task.FIniName, C, {DirHistorySection, task.DirHistory},
                          {SyncHistorySection, task.SyncDirHistory}, CleanHistoryCount, [&](TMemIniFile& ini) {
                            // "Mode" brings "TimeCount" with it, because WriteAge writes both. The
                            // free-space and synchronisation keys are left out, matching the fixed
                            // start values in LoadCleanupSettings.
                            WriteToolFields(Form(), ini,
                                            {"Subject", ModeKey, "Date", "Types", "UseRecycler", "EmptyDirs",
                                             "Compressed", "IgnoreEnc", "TypeList", "BakDirs", "SecOptions",
                                             "Regular"},
                                            task);
                          });
}

TTaskFileResult PrefillCleanupTask(TCleanupTask& task, const QString& buTask, const TTaskFileEnv& env)
{
  const TTnSettings& settings = PreferencesOf(env);
  const TPrefillSource prefill = ReadPrefillSource(buTask, env);
  const TBackupTask& backup = prefill.Backup;
  task.BuJobName = buTask;
  task.CJobName.clear();
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.CuFtp = prefill.Known && backup.BuFtp;
  TakeBackupAccount(prefill, task, settings);
  // Stands when the backup task is not known. A known backup with an empty destination leaves the
  // task's present folder alone, as the test further down skips empty texts.
  QString dir = DocFolder;
  if (prefill.Known) {
    dir = backup.Destination;
    if (task.CuFtp) {
      task.FtpPar = backup.FtpPar;
      // The backup's change of letter case is not taken over into the cleanup.
      task.FtpPar.CaseMode = TTextChange::tcNone;
      if (task.FtpPar.Directory.contains(u'%'))
        task.FtpPar.Directory = GetFixedPathPart(task.FtpPar.Directory);
    }
  }
  if (!task.CuFtp) {
    // Clears server data left from an earlier prefill, so that a local cleanup does not carry
    // another backup's FTP settings.
    ResetFtpParams(task.FtpPar);
    if (!dir.isEmpty())
      task.SetDirectory(dir.contains(u'%') ? GetFixedPathPart(dir) : dir);
  }
  task.DriveIdent = PrefillDriveIdent(prefill, settings);
  task.Subject = CleanSubjects::Files;
  task.ProtMode = GetLogModeFlags(settings, kCleanupLogMask);
  task.EditStatus = TEditStatus::esNew;
  return prefill.Result;
}

QString CheckCleanupTaskForRun(const QString& fileName, const TTaskFileEnv& env)
{
  const auto written = [&env](const TTaskIniReader&) {
    return ToolTaskWrittenKeys(Form(), TCleanupTask(PreferencesOf(env)), env);
  };
  return CheckToolTaskForRun(fileName, C, written, [](const TTaskIniReader& in, TToolNeeds& n) {
    if (in.Bool(C, QStringLiteral("FtpBackup"), false))
      n.FtpKeys();
    else
      n.Key(QStringLiteral("Directory"));
    n.Key(QStringLiteral("Subject"));
    n.Key(ModeKey);
    // A missing "Mode" is already asked for above. Without this test the default, Weeks, would
    // also demand a count for an age nobody chose.
    if (in.ValueExists(C, ModeKey)) {
      const int mode = in.Integer(C, ModeKey, CleanAgeModes::Weeks);
      // The two flags ask for a count with modes 1 to 4 and for a date with 5 and 6. Mode 0
      // deletes regardless of age and needs neither.
      n.AgeKey(mode >= CleanAgeModes::Days && mode <= CleanAgeModes::Years,
               mode == CleanAgeModes::Before || mode == CleanAgeModes::Since);
    }
    if (in.Integer(C, QStringLiteral("Sync"), CleanSyncModes::Off) == CleanSyncModes::Select)
      n.Key(QStringLiteral("SyncDir"));
    if (in.Bool(C, QStringLiteral("FreeSpace"), false))
      n.Key(QStringLiteral("SpaceSize"));
    const int types = in.Integer(C, QStringLiteral("Types"), 0);
    if (types == 1 || types == 2)
      n.Key(QStringLiteral("TypeList"));
    n.FilterKey();
  });
}
