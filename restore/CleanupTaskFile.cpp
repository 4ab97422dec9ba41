#include "restore/CleanupTaskFile.h"

#include "backup/BackupTask.h"
#include "backup/FtpParamsFile.h"
#include "backup/MailData.h"
#include "backup/TaskDates.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/ListUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/CleanupTask.h"
#include "restore/RestorePrefill.h"
#include "restore/RestoreTask.h"
#include "restore/SecCopySettings.h"
#include "restore/ToolJobs.h"
#include "services/ftp/FtpParams.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString C = CleanupSection;
const QString UserSection = QStringLiteral("User");
const QString DirHistorySection = QStringLiteral("CSource");
const QString SyncHistorySection = QStringLiteral("CSyncDir");
constexpr int kCleanupLogMask = 32;

QString K(const char* key)
{
  return QString::fromLatin1(key);
}

TDateTime Today()
{
  return std::floor(NowDateTime());
}

// The reference date without its time: today when missing or unreadable,
// and never later than today (the dialog's date cannot lie ahead).
TDateTime ReadDate(const TTaskIniReader& in)
{
  const QString text = in.String(C, K("Date"));
  TDateTime date = 0;
  if (text.isEmpty())
    return Today();
  if (!TryParseTaskDate(text, date)) {
    in.Warn(C, K("Date"), _("\"%1\" is no date; today is taken").arg(text));
    return Today();
  }
  return std::min(std::floor(date), Today());
}

// A file without a count kept a fixed choice in "Mode".
void ReadAge(const TTaskIniReader& in, TCleanupTask& task)
{
  const int mode = in.Integer(C, K("Mode"), CleanAgeModes::Weeks);
  const int count = in.Integer(C, K("TimeCount"), 0);
  if (count != 0) {
    task.AgeMode = mode >= CleanAgeModes::All && mode <= CleanAgeModes::Since ? mode : CleanAgeModes::All;
    task.TimeCount = qBound(CleanMinCount, count, CleanMaxCount);
    return;
  }
  struct TOld {
    int Mode, Count;
  };
  static constexpr TOld kOld[] = {{CleanAgeModes::Weeks, 1}, {CleanAgeModes::Weeks, 4}, {CleanAgeModes::Months, 6},
                                  {CleanAgeModes::Years, 1}};
  if (mode >= 1 && mode <= 4) {
    task.AgeMode = kOld[mode - 1].Mode;
    task.TimeCount = kOld[mode - 1].Count;
  } else {
    task.AgeMode = mode >= CleanAgeModes::All && mode <= CleanAgeModes::Since ? mode : CleanAgeModes::All;
    task.TimeCount = 1;
  }
}

void ReadFilter(const TTaskIniReader& in, TTextFilter& filter)
{
  const bool regular = in.Bool(C, K("Regular"), false);
  const TFilterMode mode = in.Enum(C, K("FilterMode"), TFilterMode::fmOff, TFilterMode::fmExclude);
  const TTextFilter before = filter;
  filter.SetRegular(regular);
  const QString text = in.String(C, K("Filter"), filter.MatchAll());
  if (!SetRestoreFilter(filter, mode, regular, text)) {
    filter = before;
    in.Warn(C, K("Filter"), _("\"%1\" is no valid filter; the filter stays as it was").arg(text));
  }
}

// The values the task file and the settings file share.
void ReadSharedValues(const TTaskIniReader& in, TCleanupTask& task, const TTnSettings& settings)
{
  task.Subject = in.Ranged(C, K("Subject"), CleanSubjects::Files, CleanSubjects::SecCopies);
  task.Unpack = in.Bool(C, K("Compressed"), true);
  task.ConsiderEnc = in.Bool(C, K("IgnoreEnc"), true);
  task.TypeListText = in.String(C, K("TypeList"));
  task.TypeMode = in.Ranged(C, K("Types"), 0, 2);
  task.Recycle = in.Bool(C, K("UseRecycler"), false);
  task.RetainEmptyDirs = !in.Bool(C, K("EmptyDirs"), true);
  ReadSecSettings(in, C, TSecKeyMeaning::TrueIncludes, task.BakSec, task.SyncSec, settings);
  task.BakSec.GetBDateSeparator();
  task.SyncSec.GetBDateSeparator();
  task.SecAge = TSecCopyAge::FromValue(in.Integer(C, K("SecOptions"), DefaultSecOptions));
  ReadFilter(in, task.DFilter);
}

void ReadCleanupKeys(const TTaskIniReader& in, TCleanupTask& task, const TTaskCipher& cipher,
                     const TTnSettings& settings)
{
  const QString dir = in.String(C, K("Directory"));
  task.Directory = dir;
  if (!dir.isEmpty())
    task.SetDirectory(dir);
  ReadAge(in, task);
  task.Date = ReadDate(in);
  task.DriveIdent = in.String(C, K("DriveId"), task.DriveIdent);
  task.SyncMode = in.Ranged(C, K("Sync"), CleanSyncModes::Off, CleanSyncModes::Select);
  task.SyncDir = in.String(C, K("SyncDir"));
  if (!task.SyncDir.isEmpty())
    task.SetSyncDir(task.SyncDir);
  ReadSharedValues(in, task, settings);
  task.ProtMode = in.Integer(C, K("LogFile"), task.ProtMode & 7);
  task.TaskLogName = in.String(C, K("LogName"));
  task.RetainEmptyRoot = !in.Bool(C, K("EmptyRoot"), true);
  task.DelVol = in.Bool(C, K("FreeSpace"), false);
  task.SetVolSize(std::max<qint64>(0, in.Int64(C, K("SpaceSize"), DefaultCleanVolSize)));
  task.CuFtp = in.Bool(C, K("FtpBackup"), false);
  ReadFtpParams(in, FtpSection, task.FtpPar, cipher);
  ReadMailData(in, MailSection, task.MailData, cipher);
  const TMailMode mail = in.Enum(C, K("SendMail"), TMailMode::mmNone, TMailMode::mmError);
  task.MailMode = task.MailData.SMTP.isEmpty() || task.MailData.Recipients.isEmpty() ? TMailMode::mmNone : mail;
  task.UserAccount.Username = in.String(UserSection, K("Username"));
  task.UserAccount.Password =
      task.UserAccount.Username.isEmpty() ? QString() : in.Password(UserSection, K("Password"), cipher);
}

void WriteFilter(TMemIniFile& ini, const TTextFilter& filter)
{
  ini.WriteBool(C, K("Regular"), filter.Regular());
  ini.WriteInteger(C, K("FilterMode"), int(filter.Mode()));
  ini.WriteString(C, K("Filter"), filter.Filter());
}

qint64 VolSizeOf(const TCleanupTask& task)
{
  qint64 size = 0;
  return task.VolSize(size) ? size : DefaultCleanVolSize;
}

void WriteCleanupKeys(TMemIniFile& ini, const TCleanupTask& task)
{
  ini.WriteString(C, K("Directory"), task.Directory);
  ini.WriteInteger(C, K("Mode"), task.AgeMode);
  ini.WriteInteger(C, K("TimeCount"), task.TimeCount);
  ini.WriteString(C, K("Date"), TaskDateText(task.Date));
  ini.WriteInteger(C, K("Types"), task.TypeMode);
  ini.WriteInteger(C, K("Subject"), task.Subject);
  ini.WriteBool(C, K("Compressed"), task.Unpack);
  ini.WriteBool(C, K("IgnoreEnc"), task.ConsiderEnc);
  ini.WriteBool(C, K("FreeSpace"), task.DelVol);
  ini.WriteInt64(C, K("SpaceSize"), VolSizeOf(task));
  ini.WriteString(C, K("TypeList"), task.TypeListText);
  ini.WriteString(C, K("DriveId"), task.DriveIdent);
  ini.WriteInteger(C, K("Sync"), task.SyncMode);
  ini.WriteString(C, K("SyncDir"), task.SyncDir);
  ini.WriteBool(C, K("UseRecycler"), task.Recycle);
  ini.WriteBool(C, K("EmptyDirs"), !task.RetainEmptyDirs);
  ini.WriteBool(C, K("EmptyRoot"), !task.RetainEmptyRoot);
  WriteSecSettings(ini, C, TSecKeyMeaning::TrueIncludes, task.BakSec, task.SyncSec);
  ini.WriteInteger(C, K("SecOptions"), task.SecAge.Value());
  WriteFilter(ini, task.DFilter);
  ini.WriteInteger(C, K("LogFile"), task.ProtMode);
  ini.WriteString(C, K("LogName"), task.TaskLogName);
  ini.WriteBool(C, K("FtpBackup"), task.CuFtp);
}

bool HoldsPasswords(const TCleanupTask& task)
{
  return SharedToolSectionsHoldPasswords(task.FtpPar, task.MailData, task.UserAccount);
}

void ReadSettingsValues(const TTaskIniFile& ini, TCleanupTask& task, const TTnSettings& settings)
{
  const TTaskIniReader in(ini, ini.FileName());
  task.AgeMode = in.Ranged(C, K("Mode"), CleanAgeModes::Weeks, CleanAgeModes::Since);
  task.TimeCount = qBound(CleanMinCount, in.Integer(C, K("TimeCount"), task.TimeCount), CleanMaxCount);
  task.Date = ReadDate(in);
  ReadSharedValues(in, task, settings);
  if (task.TypeListText.isEmpty())
    task.TypeMode = 0;
  TStringList history;
  LoadHistoryList(ini, DirHistorySection, DefHistoryPrefix, history, CleanHistoryCount, false);
  task.DirHistory = history.Texts();
  history.Clear();
  LoadHistoryList(ini, SyncHistorySection, DefHistoryPrefix, history, CleanHistoryCount, false);
  task.SyncDirHistory = history.Texts();
  task.Directory = task.DirHistory.value(0);
  task.SyncDir = task.SyncDirHistory.value(0);
}

}  // namespace

TTaskFileResult ReadCleanupTask(const QString& fileName, TCleanupTask& task, const TTaskFileEnv& env)
{
  const TCleanupTask before = task;
  task.SaveOptions();
  task.CJobName = fileName;
  task.CuFtp = false;
  task.Loading = true;
  TTaskFileResult result =
      ReadToolTaskFile(fileName, env, &task.StoredSecrets, [&](const TTaskIniReader& in, const TTaskCipher& cipher) {
        ReadCleanupKeys(in, task, cipher, *env.Settings);
      });
  if (!result.Ok) {
    task = before;
    return result;
  }
  task.LoadedTask = true;
  task.EditStatus = TEditStatus::esSaved;
  task.Loading = false;
  return result;
}

TTaskFileResult WriteCleanupTask(const QString& fileName, TCleanupTask& task, const TTaskFileEnv& env)
{
  TTaskFileResult result =
      WriteToolTaskFile(fileName, env, {C, FtpSection, ProxySection, MailSection, UserSection}, &task.StoredSecrets,
                        HoldsPasswords(task), [&](TMemIniFile& ini, const TTaskCipher& cipher) {
                          WriteCleanupKeys(ini, task);
                          WriteSharedToolSections(ini, C, task.FtpPar, task.MailMode, task.MailData, task.UserAccount, cipher);
                        });
  if (!result.Ok)
    return result;
  task.CJobName = fileName;
  task.EditStatus = TEditStatus::esSaved;
  task.LoadedTask = true;
  return result;
}

void LoadCleanupSettings(TCleanupTask& task, const QString& iniName, const QString& fallbackIni,
                         const TTaskFileEnv& env)
{
  if (task.FIniName.isEmpty() && (!iniName.isEmpty() || !fallbackIni.isEmpty())) {
    task.FIniName = iniName;
    const QString file = QFileInfo::exists(iniName) ? iniName : fallbackIni;
    const TCleanupTask before = task;
    try {
      if (!file.isEmpty() && QFileInfo(file).size() <= TInputLimits::MaxTaskFileBytes) {
        const TTaskIniFile ini(file);
        ReadSettingsValues(ini, task, *env.Settings);
      }
    } catch (const Exception& e) {
      qWarning("The cleanup settings of \"%s\" were not read: %s", qUtf8Printable(file), qUtf8Printable(e.Message()));
      task = before;
    }
    task.DelVol = false;
    task.SetVolSize(DefaultCleanVolSize);
    task.RetainEmptyRoot = false;
    if (!env.Settings->OtherSettings.DefDriveId.isEmpty())
      task.DriveIdent = env.Settings->OtherSettings.DefDriveId;
  }
  task.SyncMode = CleanSyncModes::Off;
}

TTaskFileResult SaveCleanupSettings(const TCleanupTask& task)
{
  TTaskFileResult result;
  if (task.FIniName.isEmpty()) {
    result.Ok = true;
    return result;
  }
  try {
    TUnicodeIniFile ini(task.FIniName, TIniOpen::ForWrite);
    SaveHistoryList(ini, DirHistorySection, DefHistoryPrefix, true, TStringList(task.DirHistory), CleanHistoryCount,
                    false);
    SaveHistoryList(ini, SyncHistorySection, DefHistoryPrefix, true, TStringList(task.SyncDirHistory),
                    CleanHistoryCount, false);
    ini.EraseSectionValues(C);
    ini.WriteInteger(C, K("Subject"), task.Subject);
    ini.WriteInteger(C, K("Mode"), task.AgeMode);
    ini.WriteInteger(C, K("TimeCount"), task.TimeCount);
    ini.WriteString(C, K("Date"), TaskDateText(task.Date));
    ini.WriteInteger(C, K("Types"), task.TypeMode);
    ini.WriteBool(C, K("UseRecycler"), task.Recycle);
    ini.WriteBool(C, K("EmptyDirs"), !task.RetainEmptyDirs);
    ini.WriteBool(C, K("Compressed"), task.Unpack);
    ini.WriteBool(C, K("IgnoreEnc"), task.ConsiderEnc);
    ini.WriteString(C, K("TypeList"), task.TypeListText);
    WriteSecSettings(ini, C, TSecKeyMeaning::TrueIncludes, task.BakSec, task.SyncSec);
    ini.WriteInteger(C, K("SecOptions"), task.SecAge.Value());
    WriteFilter(ini, task.DFilter);
    ini.Save();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = e.Message();
  }
  return result;
}

TTaskFileResult PrefillCleanupTask(TCleanupTask& task, const QString& buTask, const TTaskFileEnv& env)
{
  const TTnSettings& settings = PreferencesOf(env);
  TTaskFileResult result;
  TBackupTask backup;
  bool known = !buTask.isEmpty() && QFileInfo::exists(buTask);
  if (known) {
    result = ReadBackupTaskAsWritten(buTask, backup, env);
    known = result.Ok;
  } else {
    result.Ok = true;
    result.Missing = true;
  }
  task.BuJobName = buTask;
  task.CJobName.clear();
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.UserAccount = TUserAccount();
  task.CuFtp = known && backup.BuFtp;
  QString driveIdent = settings.OtherSettings.DefDriveId;
  QString dir = DocFolder;
  if (known) {
    driveIdent = backup.DriveId;
    ImportSecSettings(backup, task.BakSec, task.SyncSec, settings);
    if (!backup.UserAccount.Username.isEmpty())
      task.UserAccount = backup.UserAccount;
    dir = backup.Destination;
    if (task.CuFtp) {
      task.FtpPar = backup.FtpPar;
      task.FtpPar.CaseMode = TTextChange::tcNone;
      if (task.FtpPar.Directory.contains(u'%'))
        task.FtpPar.Directory = GetFixedPathPart(task.FtpPar.Directory);
    }
  } else {
    ResetFtpParams(task.FtpPar);
  }
  if (!task.CuFtp) {
    ResetFtpParams(task.FtpPar);
    if (!dir.isEmpty())
      task.SetDirectory(dir.contains(u'%') ? GetFixedPathPart(dir) : dir);
  }
  task.DriveIdent = driveIdent.contains(u'?') ? driveIdent : driveIdent + u'?';
  task.Subject = CleanSubjects::Files;
  task.ProtMode = GetLogModeFlags(settings, kCleanupLogMask);
  task.EditStatus = TEditStatus::esNew;
  return result;
}
