#include "restore/VerifyTaskFile.h"

#include "backup/BackupTask.h"
#include "backup/SecSuffix.h"
#include "backup/FtpParamsFile.h"
#include "backup/MailData.h"
#include "backup/TaskDates.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/ListUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestorePrefill.h"
#include "restore/RestoreTaskFile.h"
#include "restore/SecCopySettings.h"
#include "restore/ToolJobs.h"
#include "restore/VerifyTask.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString V = VerifySection;
const QString UserSection = QStringLiteral("User");
const QString SourceHistorySection = QStringLiteral("VSource");
const QString DestHistorySection = QStringLiteral("VDestination");
// The log flags of verify jobs among the preferences' log mode.
constexpr int VerifyLogMask = 8;

namespace Keys {
const QString VerifyMode = QStringLiteral("VerifyMode");
const QString Source = QStringLiteral("Source");
const QString Directory = QStringLiteral("Directory");
const QString DestDir = QStringLiteral("DestDir");
const QString Origin = QStringLiteral("Origin");
const QString Mode = QStringLiteral("Mode");
const QString TimeCount = QStringLiteral("TimeCount");
const QString Date = QStringLiteral("Date");
const QString LogFile = QStringLiteral("LogFile");
const QString LogName = QStringLiteral("LogName");
const QString UnCompress = QStringLiteral("UnCompress");
const QString NoDecrypt = QStringLiteral("NoDecrypt");
const QString Password = QStringLiteral("Password");
const QString BakPrefix = QStringLiteral("BakPrefix");
const QString BakSuffix = QStringLiteral("BakSuffix");
const QString SyncPrefix = QStringLiteral("SyncPrefix");
const QString SyncSuffix = QStringLiteral("SyncSuffix");
const QString Regular = QStringLiteral("Regular");
const QString FilterMode = QStringLiteral("FilterMode");
const QString Filter = QStringLiteral("Filter");
const QString DriveId = QStringLiteral("DriveId");
const QString FtpBackup = QStringLiteral("FtpBackup");
const QString SendMail = QStringLiteral("SendMail");
const QString Username = QStringLiteral("Username");
}  // namespace Keys

TDateTime Today()
{
  return std::floor(NowDateTime());
}

// Layouts 1 and 2 name an archive.
int ReadLayout(const TTaskIniReader& in, const QString& source)
{
  const int mode = in.Ranged(V, Keys::VerifyMode, RestModes::SeparateFiles, RestModes::SingleZip);
  return source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? mode : RestModes::SeparateFiles;
}

// Both kinds of copies are always left out; only their names are stored.
void ReadSecNames(const TTaskIniReader& in, TVerifyTask& task, const TTnSettings& settings)
{
  TSecSettings bak;
  TSecSettings sync;
  SetDefaultBakSettings(bak, settings);
  SetDefaultSyncSettings(sync, settings);
  task.BakSec.DirPrefix = in.String(V, Keys::BakPrefix, bak.DirPrefix);
  task.BakSec.FileSuffix = in.String(V, Keys::BakSuffix, bak.FileSuffix);
  task.SyncSec.DirPrefix = in.String(V, Keys::SyncPrefix, sync.DirPrefix);
  task.SyncSec.FileSuffix = in.String(V, Keys::SyncSuffix, sync.FileSuffix);
  task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.SyncSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
}

void WriteSecNames(TMemIniFile& ini, const TVerifyTask& task)
{
  ini.WriteString(V, Keys::BakPrefix, task.BakSec.DirPrefix);
  ini.WriteString(V, Keys::BakSuffix, task.BakSec.FileSuffix);
  ini.WriteString(V, Keys::SyncPrefix, task.SyncSec.DirPrefix);
  ini.WriteString(V, Keys::SyncSuffix, task.SyncSec.FileSuffix);
}

void ReadVerifyKeys(const TTaskIniReader& in, TVerifyTask& task, const TTaskCipher& cipher, const TTnSettings& settings)
{
  const QString source = in.String(V, Keys::Source);
  if (!source.isEmpty())
    task.SetSource(source);
  task.Source = task.SourceHistory.value(0);
  task.ZipBase = in.String(V, Keys::Directory);
  const QString dest = in.String(V, Keys::DestDir);
  if (!dest.isEmpty())
    task.SetDest(dest);
  task.Origin = in.Bool(V, Keys::Origin, true);
  task.AgeMode = in.Ranged(V, Keys::Mode, 0, MaxAgeMode);
  task.TimeCount = ReadTimeCount(in, V);
  task.Date = std::min(ReadDate(in, V), Today());
  task.VerifyMode = ReadLayout(in, task.Source);
  task.ProtMode = in.Integer(V, Keys::LogFile, task.ProtMode & 7);
  task.TaskLogName = in.String(V, Keys::LogName);
  task.UnpackCB = in.Bool(V, Keys::UnCompress, true);
  task.NoDecrypt = in.Bool(V, Keys::NoDecrypt, false);
  task.DefPwd = in.Password(V, Keys::Password, cipher);
  ReadSecNames(in, task, settings);
  ReadFilter(in, V, task.RFilter);
  task.DriveIdent = in.String(V, Keys::DriveId, task.DriveIdent);
  task.VfFtp = in.Bool(V, Keys::FtpBackup, false);
  ReadFtpParams(in, FtpSection, task.FtpPar, cipher);
  ReadMailData(in, MailSection, task.MailData, cipher);
  const TMailMode mail = in.Enum(V, Keys::SendMail, TMailMode::mmNone, TMailMode::mmError);
  task.MailMode = task.MailData.SMTP.isEmpty() || task.MailData.Recipients.isEmpty() ? TMailMode::mmNone : mail;
  task.UserAccount.Username = in.String(UserSection, Keys::Username);
  task.UserAccount.Password =
      task.UserAccount.Username.isEmpty() ? QString() : in.Password(UserSection, Keys::Password, cipher);
}

void WriteFilterValues(TMemIniFile& ini, const TVerifyTask& task)
{
  ini.WriteBool(V, Keys::Regular, task.RFilter.Regular());
  ini.WriteInteger(V, Keys::FilterMode, int(task.RFilter.Mode()));
  ini.WriteString(V, Keys::Filter, task.RFilter.Filter());
}

void WriteVerifyKeys(TMemIniFile& ini, const TVerifyTask& task, const TTaskCipher& cipher)
{
  ini.WriteInteger(V, Keys::VerifyMode, task.VerifyMode);
  ini.WriteString(V, Keys::Source, task.Source);
  ini.WriteString(V, Keys::Directory, task.VerifyMode == RestModes::ZipPerDirectory ? task.ZipBase : QString());
  ini.WriteString(V, Keys::DestDir, task.Dest);
  ini.WriteBool(V, Keys::Origin, task.Origin);
  ini.WriteInteger(V, Keys::Mode, task.AgeMode);
  ini.WriteInteger(V, Keys::TimeCount, task.TimeCount);
  ini.WriteString(V, Keys::Date, TaskDateText(task.Date));
  ini.WriteInteger(V, Keys::LogFile, task.ProtMode);
  ini.WriteString(V, Keys::LogName, task.TaskLogName);
  ini.WriteBool(V, Keys::UnCompress, task.UnpackCB);
  ini.WriteBool(V, Keys::NoDecrypt, task.NoDecrypt);
  if (!task.DefPwd.isEmpty())
    ini.WriteString(V, Keys::Password, cipher.EncryptPassword(V + u'/' + Keys::Password, task.DefPwd));
  WriteSecNames(ini, task);
  WriteFilterValues(ini, task);
  ini.WriteString(V, Keys::DriveId, task.DriveIdent);
  ini.WriteBool(V, Keys::FtpBackup, task.VfFtp);
}

void ReadSettingsValues(const TTaskIniFile& ini, TVerifyTask& task, const TTnSettings& settings)
{
  const TTaskIniReader in(ini, ini.FileName());
  TStringList history;
  LoadHistoryList(ini, SourceHistorySection, DefHistoryPrefix, history, RestoreHistoryCount, false);
  task.SourceHistory = history.Texts();
  history.Clear();
  LoadHistoryList(ini, DestHistorySection, DefHistoryPrefix, history, RestoreHistoryCount, false);
  task.DestHistory = history.Texts();
  task.LastSource = in.String(V, Keys::Source, task.LastSource);
  task.SetSource(task.LastSource);
  const QString dest = in.String(V, Keys::DestDir);
  if (!dest.isEmpty())
    task.SetDest(dest);
  task.TimeCount = ReadTimeCount(in, V);
  task.Date = ReadDate(in, V);
  task.VerifyMode = ReadLayout(in, task.Source);
  task.UnpackCB = in.Bool(V, Keys::UnCompress, true);
  task.NoDecrypt = in.Bool(V, Keys::NoDecrypt, false);
  ReadSecNames(in, task, settings);
}

bool HoldsPasswords(const TVerifyTask& task)
{
  return !task.DefPwd.isEmpty() || SharedToolSectionsHoldPasswords(task.FtpPar, task.MailData, task.UserAccount);
}

}  // namespace

TTaskFileResult ReadVerifyTask(const QString& fileName, TVerifyTask& task, const TTaskFileEnv& env)
{
  const TVerifyTask before = task;
  task.SaveOptions();
  task.VfFtp = false;
  task.LoadingTask = true;
  task.VJobName = fileName;
  TTaskFileResult result =
      ReadToolTaskFile(fileName, env, &task.StoredSecrets, [&](const TTaskIniReader& in, const TTaskCipher& cipher) {
        ReadVerifyKeys(in, task, cipher, *env.Settings);
      });
  if (!result.Ok) {
    task = before;
    return result;
  }
  task.LoadedTask = true;
  task.EditStatus = TEditStatus::esSaved;
  task.LoadingTask = false;
  return result;
}

TTaskFileResult WriteVerifyTask(const QString& fileName, TVerifyTask& task, const TTaskFileEnv& env)
{
  TTaskFileResult result =
      WriteToolTaskFile(fileName, env, {V, FtpSection, ProxySection, MailSection, UserSection}, &task.StoredSecrets,
                        HoldsPasswords(task), [&](TMemIniFile& ini, const TTaskCipher& cipher) {
                          WriteVerifyKeys(ini, task, cipher);
                          WriteSharedToolSections(ini, V, task.FtpPar, task.MailMode, task.MailData, task.UserAccount, cipher);
                        });
  if (!result.Ok)
    return result;
  task.VJobName = fileName;
  task.EditStatus = TEditStatus::esSaved;
  task.LoadedTask = true;
  return result;
}

void LoadVerifySettings(TVerifyTask& task, const QString& iniName, const QString& fallbackIni, const TTaskFileEnv& env)
{
  const TVerifyTask before = task;
  if (!ReadToolSettings(task.FIniName, iniName, fallbackIni,
                        [&](const TTaskIniFile& ini) { ReadSettingsValues(ini, task, *env.Settings); })) {
    task = before;
    task.FIniName = iniName;
  }
  task.AgeMode = 0;
  task.DriveIdent = env.Settings->OtherSettings.DefDriveId;
  task.ProtMode = 0;
  task.Origin = true;
  task.ZipBase.clear();
}

TTaskFileResult SaveVerifySettings(const TVerifyTask& task)
{
  TTaskFileResult result;
  if (task.FIniName.isEmpty()) {
    result.Ok = true;
    return result;
  }
  try {
    TUnicodeIniFile ini(task.FIniName, TIniOpen::ForWrite);
    SaveHistoryList(ini, SourceHistorySection, DefHistoryPrefix, true, TStringList(task.SourceHistory),
                    RestoreHistoryCount, false);
    SaveHistoryList(ini, DestHistorySection, DefHistoryPrefix, true, TStringList(task.DestHistory),
                    RestoreHistoryCount, false);
    ini.EraseSectionValues(V);
    ini.WriteString(V, Keys::Source, task.Source);
    ini.WriteString(V, Keys::DestDir, task.Dest);
    ini.WriteInteger(V, Keys::Mode, task.AgeMode);
    ini.WriteInteger(V, Keys::TimeCount, task.TimeCount);
    ini.WriteString(V, Keys::Date, TaskDateText(task.Date));
    ini.WriteInteger(V, Keys::VerifyMode, task.VerifyMode);
    ini.WriteBool(V, Keys::UnCompress, task.UnpackCB);
    ini.WriteBool(V, Keys::NoDecrypt, task.NoDecrypt);
    WriteSecNames(ini, task);
    ini.WriteString(V, Keys::DriveId, task.DriveIdent);
    ini.Save();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = e.Message();
  }
  return result;
}

TTaskFileResult PrefillVerifyTask(TVerifyTask& task, const QString& buTask, const TTaskFileEnv& env)
{
  const TTnSettings& settings = PreferencesOf(env);
  task.VJobName.clear();
  task.BuJobName.clear();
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
  TRestorePlaces places{QString(), DocFolder, RestModes::SeparateFiles};
  QString driveIdent = settings.OtherSettings.DefDriveId;
  task.VfFtp = false;
  task.UnpackCB = false;
  task.UserAccount = TUserAccount();
  if (known) {
    task.BuJobName = buTask;
    const QString source = backup.Entries.IsEmpty() ? DocFolder : backup.Entries[0].SPath;
    places = RestorePlacesOf(backup, source);
    task.VfFtp = backup.BuFtp;
    if (task.VfFtp) {
      task.FtpPar = backup.FtpPar;
      places.Source.clear();
      places.RestMode = RestModes::SeparateFiles;
    }
    task.UnpackCB = backup.Compress;
    driveIdent = backup.DriveId;
    ImportSecSettings(backup, task.BakSec, task.SyncSec, settings);
    if (!backup.UserAccount.Username.isEmpty())
      task.UserAccount = backup.UserAccount;
  } else {
    ResetFtpParams(task.FtpPar);
  }
  task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.SyncSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.DriveIdent = driveIdent.contains(u'?') ? driveIdent : driveIdent + u'?';
  task.CryptPwd.clear();
  task.ProtMode = GetLogModeFlags(settings, VerifyLogMask);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.AgeMode = 0;
  task.VerifyMode = places.RestMode;
  task.ZipBase = places.RestMode == RestModes::ZipPerDirectory ? backup.Destination : QString();
  if (!places.Source.isEmpty())
    task.SetSource(places.Source.contains(u'%') ? GetFixedPathPart(places.Source) : places.Source);
  task.Origin = places.Dest.isEmpty();
  if (!task.Origin)
    task.SetDest(places.Dest);
  task.EditStatus = TEditStatus::esNew;
  return result;
}
