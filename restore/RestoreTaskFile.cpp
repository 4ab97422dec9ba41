#include "restore/RestoreTaskFile.h"

#include "backup/FtpParamsFile.h"
#include "backup/MailData.h"
#include "backup/TaskDates.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/ListUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "restore/RestoreTask.h"
#include "restore/SecCopySettings.h"
#include "restore/ToolJobs.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString R = RestoreSection;
const QString UserSection = QStringLiteral("User");
const QString SourceHistorySection = QStringLiteral("RSource");
const QString DestHistorySection = QStringLiteral("RDestination");

namespace Keys {
const QString Source = QStringLiteral("Source");
const QString DestDir = QStringLiteral("DestDir");
const QString Origin = QStringLiteral("Origin");
const QString Overwrite = QStringLiteral("Overwrite");
const QString Mode = QStringLiteral("Mode");
const QString TimeCount = QStringLiteral("TimeCount");
const QString Date = QStringLiteral("Date");
const QString RestoreMode = QStringLiteral("RestoreMode");
const QString UnCompress = QStringLiteral("UnCompress");
const QString NoDecrypt = QStringLiteral("NoDecrypt");
const QString Password = QStringLiteral("Password");
const QString SecurityCopies = QStringLiteral("SecurityCopies");
const QString Regular = QStringLiteral("Regular");
const QString FilterMode = QStringLiteral("FilterMode");
const QString Filter = QStringLiteral("Filter");
const QString DriveId = QStringLiteral("DriveId");
const QString Timespan = QStringLiteral("Timespan");
const QString IgnoreDst = QStringLiteral("IgnoreDst");
const QString Username = QStringLiteral("Username");
}  // namespace Keys

TDateTime Today()
{
  return std::floor(NowDateTime());
}

}  // namespace

TDateTime ReadDate(const TTaskIniReader& in, const QString& section)
{
  const QString text = in.String(section, Keys::Date);
  TDateTime date = 0;
  if (text.isEmpty())
    return Today();
  if (!TryParseTaskDate(text, date)) {
    in.Warn(section, Keys::Date, _("\"%1\" is no date; today is taken").arg(text));
    return Today();
  }
  return std::floor(date);
}

namespace {

// Layouts 1 and 2 name an archive.
int ReadRestMode(const TTaskIniReader& in, const QString& section, const QString& source)
{
  const int mode = in.Ranged(section, Keys::RestoreMode, RestModes::SeparateFiles, RestModes::SingleZip);
  return source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? mode : RestModes::SeparateFiles;
}

}  // namespace

int ReadTimeCount(const TTaskIniReader& in, const QString& section)
{
  return qBound(MinTimeCount, in.Integer(section, Keys::TimeCount, 0), MaxTimeCount);
}

namespace {

int ReadTimespan(const TTaskIniReader& in, const QString& section)
{
  const int value = in.Integer(section, Keys::Timespan, 2);
  return value < 1 ? 2 : value;
}

}  // namespace

void ReadFilter(const TTaskIniReader& in, const QString& section, TTextFilter& filter)
{
  const bool regular = in.Bool(section, Keys::Regular, false);
  const TFilterMode mode = in.Enum(section, Keys::FilterMode, TFilterMode::fmOff, TFilterMode::fmExclude);
  filter.SetRegular(regular);
  const QString text = in.String(section, Keys::Filter, filter.MatchAll());
  if (!SetRestoreFilter(filter, mode, regular, text))
    in.Warn(section, Keys::Filter, _("\"%1\" is no valid filter; every file passes").arg(text));
}

namespace {

// The values the task file and the settings file share.
void ReadSharedValues(const TTaskIniReader& in, const QString& section, TRestoreTask& task, const TTnSettings& settings)
{
  task.SetUnpackBits(in.Integer(section, Keys::UnCompress, 1));
  task.NoDecrypt = in.Bool(section, Keys::NoDecrypt, false);
  task.SecurityCopies = in.Bool(section, Keys::SecurityCopies, false);
  ReadSecSettings(in, section, TSecKeyMeaning::TrueExcludes, task.BakSec, task.SyncSec, settings);
  ReadFilter(in, section, task.RFilter);
  task.DeltaTime = ReadTimespan(in, section);
  task.DstIgnore = in.Bool(section, Keys::IgnoreDst, false);
}

void ReadRestoreKeys(const TTaskIniReader& in, TRestoreTask& task, const TTaskCipher& cipher,
                     const TTnSettings& settings)
{
  QString source = in.String(R, Keys::Source);
  if (source.isEmpty())
    source = in.String(R, QStringLiteral("SourceDir"));
  // A backup on an FTP server has no source folder, but its destination counts.
  if (!source.isEmpty() || in.Bool(R, QStringLiteral("FtpBackup"), false)) {
    if (!source.isEmpty())
      task.SetSource(source);
    const QString dest = in.String(R, Keys::DestDir);
    if (!dest.isEmpty())
      task.SetDest(dest);
    task.Dest = task.DestHistory.value(0);
  }
  task.Source = task.SourceHistory.value(0);
  task.Origin = in.Bool(R, Keys::Origin, false);
  task.Overwrite = in.Ranged(R, Keys::Overwrite, OverwriteModes::None, OverwriteModes::None);
  task.AgeMode = in.Ranged(R, Keys::Mode, 0, MaxAgeMode);
  task.TimeCount = ReadTimeCount(in, R);
  task.Date = std::min(ReadDate(in, R), Today());
  task.RestMode = ReadRestMode(in, R, task.Source);
  task.ClearDest = in.Bool(R, QStringLiteral("ClearDest"), false);
  task.TaskLogName = in.String(R, QStringLiteral("LogName"));
  task.ProtMode = in.Integer(R, QStringLiteral("LogFile"), task.ProtMode & 7);
  task.CreationTime = in.Bool(R, QStringLiteral("CreationTime"), true);
  task.CopyPerms = in.Bool(R, QStringLiteral("CopyPermissions"), false);
  task.Junctions = in.Bool(R, QStringLiteral("AllowJunctions"), false);
  task.CopySummary = in.Bool(R, QStringLiteral("CopySummary"), false);
  task.AltStreams = in.Bool(R, QStringLiteral("CopyAltStreams"), false);
  task.EmptyDirs = in.Bool(R, QStringLiteral("EmptyDirs"), false);
  task.ResArchive = in.Bool(R, QStringLiteral("ArchBit"), false);
  task.SyncMode = in.Bool(R, QStringLiteral("SyncMode"), false);
  task.DefPwd = in.Password(R, Keys::Password, cipher);
  ReadSharedValues(in, R, task, settings);
  task.DriveIdent = in.String(R, Keys::DriveId, task.DriveIdent);
  task.RsFtp = in.Bool(R, QStringLiteral("FtpBackup"), false);
  ReadFtpParams(in, FtpSection, task.FtpPar, cipher);
  ReadMailData(in, MailSection, task.MailData, cipher);
  const TMailMode mail = in.Enum(R, QStringLiteral("SendMail"), TMailMode::mmNone, TMailMode::mmError);
  task.MailMode = task.MailData.SMTP.isEmpty() || task.MailData.Recipients.isEmpty() ? TMailMode::mmNone : mail;
  task.UserAccount.Username = in.String(UserSection, Keys::Username);
  task.UserAccount.Password =
      task.UserAccount.Username.isEmpty() ? QString() : in.Password(UserSection, Keys::Password, cipher);
}

void WriteSharedValues(TMemIniFile& ini, const TRestoreTask& task)
{
  ini.WriteInteger(R, Keys::UnCompress, task.UnpackBits());
  ini.WriteBool(R, Keys::NoDecrypt, task.NoDecrypt);
}

void WriteFilterValues(TMemIniFile& ini, const TRestoreTask& task)
{
  ini.WriteBool(R, Keys::Regular, task.RFilter.Regular());
  ini.WriteInteger(R, Keys::FilterMode, int(task.RFilter.Mode()));
  ini.WriteString(R, Keys::Filter, task.RFilter.Filter());
}

void WriteRestoreKeys(TMemIniFile& ini, const TRestoreTask& task, const TTaskCipher& cipher)
{
  ini.WriteString(R, Keys::Source, task.Source);
  ini.WriteString(R, Keys::DestDir, task.Dest);
  ini.WriteBool(R, Keys::Origin, task.Origin);
  ini.WriteInteger(R, Keys::Overwrite, task.Overwrite);
  ini.WriteInteger(R, Keys::Mode, task.AgeMode);
  ini.WriteInteger(R, Keys::TimeCount, task.TimeCount);
  ini.WriteString(R, Keys::Date, TaskDateText(task.Date));
  ini.WriteInteger(R, Keys::RestoreMode, task.RestMode);
  ini.WriteString(R, QStringLiteral("LogName"), task.TaskLogName);
  ini.WriteInteger(R, QStringLiteral("LogFile"), task.ProtMode);
  ini.WriteBool(R, QStringLiteral("CreationTime"), task.CreationTime);
  ini.WriteBool(R, QStringLiteral("CopyPermissions"), task.CopyPerms);
  ini.WriteBool(R, QStringLiteral("AllowJunctions"), task.Junctions);
  ini.WriteBool(R, QStringLiteral("CopySummary"), task.CopySummary);
  ini.WriteBool(R, QStringLiteral("CopyAltStreams"), task.AltStreams);
  ini.WriteBool(R, QStringLiteral("EmptyDirs"), task.EmptyDirs);
  ini.WriteBool(R, QStringLiteral("ArchBit"), task.ResArchive);
  ini.WriteBool(R, QStringLiteral("SyncMode"), task.SyncMode);
  WriteSharedValues(ini, task);
  if (!task.DefPwd.isEmpty())
    ini.WriteString(R, Keys::Password, cipher.EncryptPassword(R + u'/' + Keys::Password, task.DefPwd));
  ini.WriteBool(R, Keys::SecurityCopies, task.SecurityCopies);
  WriteSecSettings(ini, R, TSecKeyMeaning::TrueExcludes, task.BakSec, task.SyncSec);
  WriteFilterValues(ini, task);
  ini.WriteString(R, Keys::DriveId, task.DriveIdent);
  ini.WriteInteger(R, Keys::Timespan, task.DeltaTime);
  ini.WriteBool(R, Keys::IgnoreDst, task.DstIgnore);
  ini.WriteBool(R, QStringLiteral("FtpBackup"), task.RsFtp);
}

bool HoldsPasswords(const TRestoreTask& task)
{
  return !task.DefPwd.isEmpty() || SharedToolSectionsHoldPasswords(task.FtpPar, task.MailData, task.UserAccount);
}

// ---- settings file

void ReadSettingsValues(const TTaskIniFile& ini, TRestoreTask& task, const TTnSettings& settings)
{
  const TTaskIniReader in(ini, ini.FileName());
  TStringList history;
  LoadHistoryList(ini, SourceHistorySection, DefHistoryPrefix, history, RestoreHistoryCount, false);
  task.SourceHistory = history.Texts();
  history.Clear();
  LoadHistoryList(ini, DestHistorySection, DefHistoryPrefix, history, RestoreHistoryCount, false);
  task.DestHistory = history.Texts();
  task.LastSource = in.String(R, Keys::Source, task.LastSource);
  task.SetSource(task.LastSource);
  const QString dest = in.String(R, Keys::DestDir);
  if (!dest.isEmpty())
    task.SetDest(dest);
  task.TimeCount = ReadTimeCount(in, R);
  task.Date = ReadDate(in, R);
  task.RestMode = ReadRestMode(in, R, task.Source);
  task.Origin = in.Bool(R, Keys::Origin, false);
  ReadSharedValues(in, R, task, settings);
}

}  // namespace

TTaskFileResult ReadRestoreTask(const QString& fileName, TRestoreTask& task, const TTaskFileEnv& env)
{
  const TRestoreTask before = task;
  task.SaveOptions();
  task.RsFtp = false;
  task.LoadingTask = true;
  task.RJobName = fileName;
  TTaskFileResult result =
      ReadToolTaskFile(fileName, env, &task.StoredSecrets, [&](const TTaskIniReader& in, const TTaskCipher& cipher) {
        ReadRestoreKeys(in, task, cipher, *env.Settings);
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

TTaskFileResult WriteRestoreTask(const QString& fileName, TRestoreTask& task, const TTaskFileEnv& env)
{
  TTaskFileResult result =
      WriteToolTaskFile(fileName, env, {R, FtpSection, ProxySection, MailSection, UserSection}, &task.StoredSecrets,
                        HoldsPasswords(task), [&](TMemIniFile& ini, const TTaskCipher& cipher) {
                          WriteRestoreKeys(ini, task, cipher);
                          WriteSharedToolSections(ini, R, task.FtpPar, task.MailMode, task.MailData, task.UserAccount, cipher);
                        });
  if (!result.Ok)
    return result;
  task.RJobName = fileName;
  task.EditStatus = TEditStatus::esSaved;
  task.LoadedTask = true;
  return result;
}

bool ReadToolSettings(QString& fIniName, const QString& iniName, const QString& fallbackIni,
                      const std::function<void(const TTaskIniFile& ini)>& readValues)
{
  if (!((fIniName.isEmpty() && !iniName.isEmpty()) || !fallbackIni.isEmpty()))
    return true;
  fIniName = iniName;
  const QString file = QFileInfo::exists(iniName) ? iniName : fallbackIni;
  try {
    if (!file.isEmpty() && QFileInfo(file).size() <= TInputLimits::MaxTaskFileBytes)
      readValues(TTaskIniFile(file));
  } catch (const Exception& e) {
    qWarning("The settings of \"%s\" were not read: %s", qUtf8Printable(file), qUtf8Printable(e.Message()));
    return false;
  }
  return true;
}

void LoadRestoreSettings(TRestoreTask& task, const QString& iniName, const QString& fallbackIni,
                         const TTaskFileEnv& env)
{
  const TRestoreTask before = task;
  if (!ReadToolSettings(task.FIniName, iniName, fallbackIni,
                        [&](const TTaskIniFile& ini) { ReadSettingsValues(ini, task, *env.Settings); })) {
    task = before;
    task.FIniName = iniName;
  }
  task.Overwrite = OverwriteModes::WhenOlder;
  task.AgeMode = 0;
  task.DriveIdent = env.Settings->OtherSettings.DefDriveId;
  task.ClearRestoreOptions();
  task.ResArchive = false;
}

TTaskFileResult SaveRestoreSettings(const TRestoreTask& task)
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
    ini.EraseSectionValues(R);
    ini.WriteString(R, Keys::Source, task.Source);
    ini.WriteString(R, Keys::DestDir, task.Dest);
    ini.WriteInteger(R, Keys::Overwrite, task.Overwrite);
    ini.WriteInteger(R, Keys::Mode, task.AgeMode);
    ini.WriteInteger(R, Keys::TimeCount, task.TimeCount);
    ini.WriteString(R, Keys::Date, TaskDateText(task.Date));
    ini.WriteInteger(R, Keys::RestoreMode, task.RestMode);
    ini.WriteBool(R, Keys::Origin, task.Origin);
    WriteSharedValues(ini, task);
    ini.WriteBool(R, Keys::SecurityCopies, task.SecurityCopies);
    WriteSecSettings(ini, R, TSecKeyMeaning::TrueExcludes, task.BakSec, task.SyncSec);
    WriteFilterValues(ini, task);
    ini.WriteInteger(R, Keys::Timespan, task.DeltaTime);
    ini.WriteBool(R, Keys::IgnoreDst, task.DstIgnore);
    ini.WriteString(R, Keys::DriveId, task.DriveIdent);
    ini.Save();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = e.Message();
  }
  return result;
}
