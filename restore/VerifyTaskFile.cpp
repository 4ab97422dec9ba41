/*
 * Maps a verify task to its task file and to its section of the settings file. One table, Form,
 * ties each key to a field; reading, writing, the check before a run and the settings all work
 * from it, so a key is described in one place. Task files go through the whole table, while the
 * settings name the keys they use and handle the histories beside it. PrefillVerifyTask is the
 * other way to fill a task, from a backup task instead of a verify file.
 */
#include "restore/VerifyTaskFile.h"

#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "backup/TaskEnums.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "restore/RestorePrefill.h"
#include "restore/ToolTaskFields.h"
#include "restore/VerifyTask.h"

namespace {

const QString V = VerifySection;
const QString SourceHistorySection = QStringLiteral("VSource");
const QString DestHistorySection = QStringLiteral("VDestination");
// The log flags of verify jobs among the preferences' log mode.
constexpr int VerifyLogMask = 8;

// A path from the file goes to the front of the history, and Source is then taken from that front.
// An empty key therefore gives the latest source of the history, or an empty Source when there is
// no history.
void ReadSource(const TToolFieldRead& c, TVerifyTask& task)
{
  const QString source = c.In.String(c.Section, c.Key);
  if (!source.isEmpty())
    task.SetSource(source);
  task.Source = task.SourceHistory.value(0);
}

void WriteSource(const TToolFieldWrite& c, const TVerifyTask& task)
{
  c.Text(c.Section, c.Key, task.Source);
}

// The root folder of the archives counts for layout 1 only.
void WriteZipBase(const TToolFieldWrite& c, const TVerifyTask& task)
{
  c.Text(c.Section, c.Key, task.VerifyMode == RestModes::ZipPerDirectory ? task.ZipBase : QString());
}

void ReadZipBase(const TToolFieldRead& c, TVerifyTask& task)
{
  task.ZipBase = c.In.String(c.Section, c.Key);
}

// Unlike the source, an empty key changes nothing: Dest and its history stay as they are.
void ReadDest(const TToolFieldRead& c, TVerifyTask& task)
{
  const QString dest = c.In.String(c.Section, c.Key);
  if (!dest.isEmpty())
    task.SetDest(dest);
}

void WriteDest(const TToolFieldWrite& c, const TVerifyTask& task)
{
  c.Text(c.Section, c.Key, task.Dest);
}

// Both kinds of copies are always left out; only their names are stored.
void ReadSecNames(const TToolFieldRead& c, TVerifyTask& task)
{
  // Local records that only supply the defaults: a missing prefix or suffix takes the one of the
  // preferences.
  TSecSettings bak;
  TSecSettings sync;
  SetDefaultBakSettings(bak, c.Settings);
  SetDefaultSyncSettings(sync, c.Settings);
  task.BakSec.DirPrefix = c.In.String(c.Section, QStringLiteral("BakPrefix"), bak.DirPrefix);
  task.BakSec.FileSuffix = c.In.String(c.Section, QStringLiteral("BakSuffix"), bak.FileSuffix);
  task.SyncSec.DirPrefix = c.In.String(c.Section, QStringLiteral("SyncPrefix"), sync.DirPrefix);
  task.SyncSec.FileSuffix = c.In.String(c.Section, QStringLiteral("SyncSuffix"), sync.FileSuffix);
  task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.SyncSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
}

// The table has a single row for these four keys, under "BakPrefix". Naming that key in a list of
// fields covers all four.
void WriteSecNames(const TToolFieldWrite& c, const TVerifyTask& task)
{
  c.Text(c.Section, QStringLiteral("BakPrefix"), task.BakSec.DirPrefix);
  c.Text(c.Section, QStringLiteral("BakSuffix"), task.BakSec.FileSuffix);
  c.Text(c.Section, QStringLiteral("SyncPrefix"), task.SyncSec.DirPrefix);
  c.Text(c.Section, QStringLiteral("SyncSuffix"), task.SyncSec.FileSuffix);
}

void ReadFilter(const TToolFieldRead& c, TVerifyTask& task)
{
  ReadFilterKeys(c.In, c.Section, task.RFilter, false);
}

void WriteFilter(const TToolFieldWrite& c, const TVerifyTask& task)
{
  WriteFilterKeys(c.Out, c.Section, task.RFilter);
}

// Layouts 1 and 2 name an archive.
void ApplyReadRules(TVerifyTask& task)
{
  // A source that is not a .zip resets the layout: "D:\Backup" stored with SingleZip is read as
  // SeparateFiles. Needs Source and VerifyMode to be read already.
  if (!task.Source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    task.VerifyMode = RestModes::SeparateFiles;
}

// Built at the first call and shared from then on. The rows hold no task data, only how to reach
// it, so one table serves every task.
const TToolTaskForm<TVerifyTask>& Form()
{
  using namespace ToolFields;
  using T = TVerifyTask;
  static const TToolTaskForm<T> form{
      .Section = V,
      .Fields =
          {
              Ranged<T, &T::VerifyMode>("VerifyMode", RestModes::SeparateFiles, RestModes::SingleZip),
              Custom<T, ReadSource, WriteSource>("Source"),
              Custom<T, ReadZipBase, WriteZipBase>("Directory"),
              Custom<T, ReadDest, WriteDest>("DestDir"),
              Flag("Origin", &T::Origin, true),
              Ranged<T, &T::AgeMode>("Mode", 0, MaxAgeMode),
              Clamped<T, &T::TimeCount>("TimeCount", 0, MinTimeCount, MaxTimeCount),
              Custom<T, ReadDateRow<T>, WriteDateRow<T>>("Date"),
              Custom<T, ReadLogFileRow<T>, WriteLogFileRow<T>>("LogFile"),
              Text("LogName", &T::TaskLogName),
              Flag("UnCompress", &T::UnpackCB, true),
              Flag("NoDecrypt", &T::NoDecrypt, false),
              Password("Password", &T::DefPwd),
              Custom<T, ReadSecNames, WriteSecNames>("BakPrefix"),
              Custom<T, ReadFilter, WriteFilter>("Regular"),
              KeptText("DriveId", &T::DriveIdent),
              Flag("FtpBackup", &T::VfFtp, false),
          },
      .Rules = ApplyReadRules,
      .JobName = &T::VJobName,
      .Ftp = &T::VfFtp,
      .Loading = &T::LoadingTask,
  };
  return form;
}

void ReadSettingsValues(const TTaskIniFile& ini, TVerifyTask& task, const TTnSettings& settings)
{
  const TTaskIniReader in(ini, ini.FileName());
  // The histories come first, because SetSource below puts the last source at the front of the
  // loaded list; loaded later, they would replace it.
  task.SourceHistory = LoadToolHistory(ini, SourceHistorySection, RestoreHistoryCount);
  task.DestHistory = LoadToolHistory(ini, DestHistorySection, RestoreHistoryCount);
  // Without a stored source the task's present LastSource is kept, which is the documents folder
  // in a new task.
  task.LastSource = in.String(V, QStringLiteral("Source"), task.LastSource);
  task.SetSource(task.LastSource);
  task.Date = ReadDate(in, V);
  // Source and Date are read by hand above. The age mode and the drive identifier are not read
  // here, as LoadVerifySettings sets both itself.
  ReadToolFields(Form(), in, settings, {"DestDir", "TimeCount", "VerifyMode", "UnCompress", "NoDecrypt", "BakPrefix"},
                 task);
  // Called here directly, once both the source and the layout are known.
  ApplyReadRules(task);
}

}  // namespace

TTaskFileResult ReadVerifyTask(const QString& fileName, TVerifyTask& task, const TTaskFileEnv& env)
{
  return ReadToolTask(Form(), fileName, task, env);
}

TTaskFileResult WriteVerifyTask(const QString& fileName, TVerifyTask& task, const TTaskFileEnv& env)
{
  return WriteToolTask(Form(), fileName, task, env);
}

void LoadVerifySettings(TVerifyTask& task, const QString& iniName, const QString& fallbackIni, const TTaskFileEnv& env)
{
  // Reading changes the task step by step, so a failure halfway would leave a mixture. The copy
  // brings back the state before it.
  const TVerifyTask before = task;
  if (!ReadToolSettings(task.FIniName, iniName, fallbackIni,
                        [&](const TTaskIniFile& ini) { ReadSettingsValues(ini, task, *env.Settings); })) {
    task = before;
    // The copy also brought back the old file name; a later SaveVerifySettings must write to
    // iniName.
    task.FIniName = iniName;
  }
  // These values hold after a failed read too, so the dialog starts the same way in both cases.
  task.AgeMode = 0;
  task.DriveIdent = env.Settings->OtherSettings.DefDriveId;
  task.ProtMode = 0;
  task.Origin = true;
  task.ZipBase.clear();
}

TTaskFileResult SaveVerifySettings(const TVerifyTask& task)
{
  return SaveToolSettings(task.FIniName, V, {SourceHistorySection, task.SourceHistory},
                          {DestHistorySection, task.DestHistory}, RestoreHistoryCount, [&](TMemIniFile& ini) {
                            WriteToolFields(Form(), ini,
                                            {"Source", "DestDir", "Mode", "TimeCount", "Date", "VerifyMode",
                                             "UnCompress", "NoDecrypt", "BakPrefix", "DriveId"},
                                            task);
                          });
}

TTaskFileResult PrefillVerifyTask(TVerifyTask& task, const QString& buTask, const TTaskFileEnv& env)
{
  const TTnSettings& settings = PreferencesOf(env);
  task.VJobName.clear();
  task.BuJobName.clear();
  const TPrefillSource prefill = ReadPrefillSource(buTask, env);
  const TBackupTask& backup = prefill.Backup;
  // The places used when the backup task is not known: no source, and the documents folder to
  // compare with.
  TRestorePlaces places{QString(), DocFolder, RestModes::SeparateFiles};
  task.VfFtp = false;
  task.UnpackCB = false;
  TakeBackupAccount(prefill, task, settings);
  if (prefill.Known) {
    task.BuJobName = buTask;
    const QString source = backup.Entries.IsEmpty() ? DocFolder : backup.Entries[0].SPath;
    places = RestorePlacesOf(backup, source);
    task.VfFtp = backup.BuFtp;
    if (task.VfFtp) {
      task.FtpPar = backup.FtpPar;
      // An FTP backup has no local source. With this left empty, SetSource is not called below and
      // the task keeps the Source it had; the layout becomes separate files.
      places.Source.clear();
      places.RestMode = RestModes::SeparateFiles;
    }
    task.UnpackCB = backup.Compress;
  }
  task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.SyncSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.DriveIdent = PrefillDriveIdent(prefill, settings);
  // A password asked for during an earlier run must not be carried into the new task.
  task.CryptPwd.clear();
  task.ProtMode = GetLogModeFlags(settings, VerifyLogMask);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.AgeMode = 0;
  task.VerifyMode = places.RestMode;
  // Only the layout with one archive per folder has a root folder for its archives; the others get
  // an empty one.
  task.ZipBase = places.RestMode == RestModes::ZipPerDirectory ? backup.Destination : QString();
  // A source with placeholders names no single folder, so only its fixed part is taken.
  if (!places.Source.isEmpty())
    task.SetSource(places.Source.contains(u'%') ? GetFixedPathPart(places.Source) : places.Source);
  // No folder to compare with means the drives of origin. After a failed read the documents folder
  // stands in places.Dest, so Origin becomes false.
  task.Origin = places.Dest.isEmpty();
  if (!task.Origin)
    task.SetDest(places.Dest);
  task.EditStatus = TEditStatus::esNew;
  // The task is filled in either case; the result tells whether the values came from the backup
  // task or are the defaults.
  return prefill.Result;
}

QString CheckVerifyTaskForRun(const QString& fileName, const TTaskFileEnv& env)
{
  // The keys are worked out from a new task with the preferences' defaults, not from the file
  // being checked.
  const auto written = [&env](const TTaskIniReader&) {
    return ToolTaskWrittenKeys(Form(), TVerifyTask(PreferencesOf(env)), env);
  };
  return CheckToolTaskForRun(fileName, V, written, [](const TTaskIniReader& in, TToolNeeds& n) {
    // The defaults given here match those of the table: a file without "FtpBackup" needs a source,
    // and one without "Origin" needs no "DestDir".
    if (in.Bool(V, QStringLiteral("FtpBackup"), false))
      n.FtpKeys();
    else
      n.Key(QStringLiteral("Source"));
    if (!in.Bool(V, QStringLiteral("Origin"), true))
      n.Key(QStringLiteral("DestDir"));
    AgeKeyOfToolModes(in, V, n);
    n.FilterKey();
  });
}
