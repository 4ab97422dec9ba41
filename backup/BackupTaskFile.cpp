#include "backup/BackupTaskFile.h"

#include "backup/DirFilters.h"
#include "backup/FtpParamsFile.h"

#include "backup/SecSuffix.h"
#include "backup/TaskDates.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/BuConsts.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/InputLimits.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "transfer/Crypt.h"

#include <QFile>
#include <QFileInfo>

// The marker of a DestMode 5 archive name: the name begins at the root
// directory, and the file keeps only the part from its first "-" on.
QString RootDirectoryText()
{
  return _("<root directory>");
}

namespace {

const QString Global = QStringLiteral("Global");
const QString Unicode = QStringLiteral("Unicode");
const QString User = QStringLiteral("User");

// The largest values of a task file the editor offers: a speed limit in KiB/s
// and the count of runs.
constexpr int MaxSpeed = 500000;
constexpr int MaxBackupCount = 999999999;

// The keys of section "Global" that more than one place names.
namespace Keys {
const QString Destination = QStringLiteral("Destination");
const QString Speed = QStringLiteral("Speed");
const QString Encrypt = QStringLiteral("Encrypt");
const QString Password = QStringLiteral("Password");
const QString ChangedEnc = QStringLiteral("ChangedEnc");
const QString BackupCount = QStringLiteral("BackupCount");
const QString LastBackup = QStringLiteral("LastBackup");
const QString Program = QStringLiteral("Program");
const QString Version = QStringLiteral("Version");
const QString Username = QStringLiteral("Username");
const QString NoCompTypes = QStringLiteral("NoCompTypes");
const QString ZipName = QStringLiteral("ZipName");
}  // namespace Keys


QString PasswordPlace(const QString& section, const QString& key)
{
  return section + u'/' + key;
}

void WritePassword(TMemIniFile& ini, const TTaskCipher& cipher, const QString& section, const QString& key,
                   const QString& password)
{
  ini.WriteString(section, key, cipher.EncryptPassword(PasswordPlace(section, key), password));
}

// Passwords stored whole that older versions cut at 64 bytes or force into
// 8-bit characters.
QStringList PasswordWarnings(const TBackupTask& task, const TTaskWriteOptions& options, const QString& fileName)
{
  const struct {
    const QString& section;
    const char* key;
    const QString& password;
  } places[] = {
      {Global, "TaskPwd", task.TaskPwd},
      {Global, "Password", task.FixPwd ? task.CryptPwd : QString()},
      {FtpSection, "Password", task.FtpPar.Password},
      {ProxySection, "Password", task.FtpPar.Proxy.Password},
      {MailSection, "Password", task.MailData.Password},
      {MailSection, "Encrypt", task.MailData.CryptKey},
      {User, "Password", options.CmdAltUser.Username.isEmpty() ? task.UserAccount.Password : QString()},
  };
  QStringList warnings;
  for (const auto& p : places)
    if (!FitsOldReaders(p.password))
      warnings << _("Task file \"%1\", section [%2], key %3: the password is longer than 64 bytes or holds "
                    "characters beyond ASCII; older versions cannot use it")
                      .arg(fileName, p.section, QString::fromLatin1(p.key));
  return warnings;
}

QString ReadCommand(const TTaskIniReader& in, const TTaskCipher& cipher, bool enciphered, const QString& key)
{
  const QString stored = in.String(Global, key);
  if (!enciphered)
    return UnescapeTaskText(stored);
  QString command;
  if (!cipher.TryDecryptCommand(PasswordPlace(Global, key), stored, &command))
    in.Warn(Global, key, _("the command cannot be deciphered and is left out"));
  return command;
}

QString CommandText(const TTaskCipher& cipher, bool enciphered, const QString& key, const QString& command)
{
  return enciphered ? cipher.EncryptCommand(PasswordPlace(Global, key), command) : EscapeTaskText(command);
}

QString NoCompText(const QStringList& types)
{
  return types.isEmpty() ? QStringLiteral("#") : ListToCommaText(types);
}

QStringList ReadNoComp(const TTaskIniReader& in, const TTnSettings& settings)
{
  const QString value = in.String(Global, Keys::NoCompTypes);
  if (value == QStringLiteral("#"))
    return {};
  if (value.isEmpty())
    return CommaTextToList(settings.CopySettings.NoCompress);
  return CommaTextToList(value);
}

QString StoredZipName(const TBackupTask& task)
{
  if (task.DestMode != DestModes::ZipPerRootDir)
    return task.ZipName;
  const qsizetype dash = task.ZipName.indexOf(u'-');
  return dash < 0 ? QString() : task.ZipName.mid(dash);
}

void ReadZipName(const TTaskIniReader& in, TBackupTask& task)
{
  if (task.DestMode == DestModes::ZipPerRootDir)
    task.ZipName = RootDirectoryText() + in.String(Global, Keys::ZipName);
  else
    task.ZipName = in.String(Global, Keys::ZipName, task.UserZipName);
  if (task.ZipName.isEmpty())
    task.ZipName = task.UserZipName;
}

QChar ReadReplChar(const TTaskIniReader& in)
{
  const int code = in.Bounded(Global, QStringLiteral("ReplChar"), 126, 0, 0xFFFF);
  const QChar c = (code > 0x1F && code <= 0xFFFF) ? QChar(char16_t(code)) : QChar();
  if (c.isNull() || c.isSurrogate() || !IsValidFileName(QString(c))) {
    in.Warn(Global, QStringLiteral("ReplChar"), _("%1 is no character for file names, \"~\" is taken").arg(code));
    return u'~';
  }
  return c;
}

// The log the task writes: the program's default log without a name,
// else the name with the destination's placeholders, in the log folder
// unless absolute.
QString DeriveLastLogFile(const TBackupTask& task, const QString& fileName, const TTaskFileEnv& env)
{
  if (task.TaskLogName.isEmpty())
    return env.DefaultLogFile;
  const QString volume = task.Entries.IsEmpty() ? QString() : task.Entries[0].VName;
  const QString dest = ExpandVolumePlaceholders(GetResolvedVolumePath(task.Destination, false), volume, task.BackupCount);
  return MakeLogFileName(task.TaskLogName, fileName, dest, true);
}

void ReadEncryption(const TTaskIniReader& in, TBackupTask& task, const TTaskCipher& cipher)
{
  const int value = in.Bounded(Global, Keys::Encrypt, 0, 0, 3);
  task.LastCrypt = value;
  task.Encrypt = value > 0;
  task.EncKey = value == 2 ? TEncKeyChoice::ek128 : value == 3 ? TEncKeyChoice::ek256 : TEncKeyChoice::ekAuto;
  const QString oldKey = QStringLiteral("EncrypFilenames");
  const bool names = in.ValueExists(Global, oldKey) ? in.Bool(Global, oldKey, false)
                                                      : in.Bool(Global, QStringLiteral("EncryptFilenames"), false);
  task.EncNames = names && task.Encrypt;
  task.EncChg = in.Bool(Global, Keys::ChangedEnc, false);
  task.FixPwd = in.Bool(Global, QStringLiteral("FixPassword"), false) && task.Encrypt;
  task.CryptPwd = in.Password(Global, Keys::Password, cipher);
  if (task.CryptPwd.isEmpty() && task.FixPwd)
    task.FixPwd = false;  // encryption stays on, the password is asked for
  else if (!task.Encrypt)
    task.CryptPwd.clear();
}

void ReadCompareMode(const TTaskIniReader& in, TBackupTask& task)
{
  const QString key = QStringLiteral("CompareMode");
  if (in.ValueExists(Global, key)) {
    task.CompareMode = in.Bounded(Global, key, 0, 0, 3);
    return;
  }
  const bool exact = in.Bool(Global, QStringLiteral("CompareExact"), false);
  const bool size = in.Bool(Global, QStringLiteral("CompareSize"), false);
  task.CompareMode = !exact ? 0 : size ? 2 : 1;
}

// A suffix or prefix that cannot stand in one file name (a task file from
// elsewhere could move copies out of the destination) takes the default.
void KeepSecNameInside(QString& part, const QString& fallback)
{
  if (!part.isEmpty() && !IsSecNameComponent(part))
    part = fallback;
}

void ReadSecSettings(const TTaskIniReader& in, TBackupTask& task, const TTnSettings& settings)
{
  const TTnSecCopySettings& sec = settings.SecCopySettings;
  task.BakSec.DirMode = in.Enum(Global, QStringLiteral("BakSecMode"), TSecDirMode::sdNone, TSecDirMode::sdRootDrive);
  task.BakSec.DirPrefix = in.String(Global, QStringLiteral("BakPrefix"), sec.BakPrefix);
  task.BakSec.FileSuffix = in.String(Global, QStringLiteral("BakSuffix"), sec.BakSuffix);
  SplitSecSuffix(task.BakSec.FileSuffix, task.BakSec.MaxHist, task.BakSec.MinHist, task.BakSec.AgeInWeeks);
  task.KeepSync = in.Bool(Global, QStringLiteral("SyncFiles"), false);
  task.SyncSec.DirMode = in.Enum(Global, QStringLiteral("SyncSecMode"), TSecDirMode::sdNone, TSecDirMode::sdRootDrive);
  task.SyncSec.DirPrefix = in.String(Global, QStringLiteral("SyncPrefix"), sec.SyncPrefix);
  task.SyncSec.DirSuffix = in.String(Global, QStringLiteral("DirSuffix"), sec.SyncPrefix);
  task.SyncSec.FileSuffix = in.String(Global, QStringLiteral("SyncSuffix"), sec.SyncSuffix);
  if (task.SyncSec.DirMode == TSecDirMode::sdNone && task.SyncSec.FileSuffix.isEmpty())
    task.SyncSec.FileSuffix = sec.SyncSuffix;
  KeepSecNameInside(task.BakSec.DirPrefix, sec.BakPrefix);
  KeepSecNameInside(task.BakSec.FileSuffix, sec.BakSuffix);
  KeepSecNameInside(task.SyncSec.DirPrefix, sec.SyncPrefix);
  KeepSecNameInside(task.SyncSec.DirSuffix, QString());
  KeepSecNameInside(task.SyncSec.FileSuffix, sec.SyncSuffix);
}

void ReadProgram(const TTaskIniReader& in, const TTaskCipher& cipher, bool enciphered, TExternalProg& prog,
                 const QString& commandKey, const QString& waitKey, const QString& levelKey)
{
  prog.Command = ReadCommand(in, cipher, enciphered, commandKey);
  prog.Wait = in.Bounded(Global, waitKey, 0, 0, 0xFFFF);
  prog.ErrorLevel = in.Bounded(Global, levelKey, 1, 0, INT_MAX);
}

// Section "Global" and what hangs on it, in the order the keys depend on
// each other.
void ReadGlobal(const TTaskIniReader& in, TBackupTask& task, const TTaskReadOptions& options,
                const TTaskFileEnv& env, const TTaskCipher& cipher)
{
  const TTnSettings& settings = PreferencesOf(env);
  task.BuFtp = in.Bool(Global, QStringLiteral("FtpBackup"), false);
  task.Destination = in.String(Global, Keys::Destination);
  if (!task.Destination.isEmpty()) {
    task.DestHistory.removeAll(task.Destination);
    task.DestHistory.prepend(task.Destination);
  }
  if (options.ProbeDestination)
    task.TargetType = GetFileSystem(task.Destination);
  task.TaskNote = UnescapeTaskText(in.String(Global, QStringLiteral("Note")));
  task.TaskPwd = in.Password(Global, QStringLiteral("TaskPwd"), cipher);
  task.DriveId = in.String(Global, QStringLiteral("DriveId"), settings.OtherSettings.DefDriveId);
  ReadFtpParams(in, FtpSection, task.FtpPar, cipher);
  const int oldSpeed = in.Bounded(FtpSection, Keys::Speed, 0, 0, MaxSpeed);
  task.MaxRate = in.Bounded(Global, Keys::Speed, oldSpeed, 0, MaxSpeed);
  if (task.MaxRate == 0 && oldSpeed > 0)
    task.MaxRate = oldSpeed;
  task.FullSpeed = in.Bool(Global, QStringLiteral("MaxLoad"), true);
  task.TaskPriority = in.Enum(Global, QStringLiteral("Priority"), TThreadPriority::tpNormal, TThreadPriority::tpTimeCritical);
  ReadMailData(in, MailSection, task.MailData, cipher);
  const TMailMode mode = in.Enum(Global, QStringLiteral("SendMail"), TMailMode::mmNone, TMailMode::mmError);
  task.MailMode = (task.MailData.SMTP.isEmpty() || task.MailData.Recipients.isEmpty()) ? TMailMode::mmNone : mode;
  task.SourceDelete = in.Bool(Global, QStringLiteral("DeleteFile"), false);
  task.DelSourceDelDir = in.Bounded(Global, QStringLiteral("DeleteDirs"), 0, 0, 3);
  task.Verify = in.Bool(Global, QStringLiteral("Verify"), false);
  task.UseVss = in.Bool(Global, QStringLiteral("UseVss"), false);
  task.Compress = in.Bool(Global, QStringLiteral("Compress"), settings.CopySettings.CompMode != 0);
  task.ZipCompress = in.Bool(Global, QStringLiteral("CompressAsZip"), false) && task.Compress;
  task.AktNoComp = ReadNoComp(in, settings);
  ReadEncryption(in, task, cipher);
  task.FnMode = in.Enum(Global, QStringLiteral("ChangeNames"), TTextChange::tcNone, TTextChange::tcUpper);
  // In bytes; 0 stands for the preferences' size.
  const QString bufferKey = QStringLiteral("BufferSize");
  const int bufferDefault = task.BuFtp ? settings.CopySettings.FTPBufferSize : settings.CopySettings.BufferSize;
  task.TaskBufferSize = in.String(Global, bufferKey).trimmed() == u'0'
                            ? bufferDefault
                            : in.Bounded(Global, bufferKey, bufferDefault, TaskBufferBounds::Min,
                                         task.BuFtp ? TaskBufferBounds::FtpMax : TaskBufferBounds::LocalMax);
  task.CopyTimeout = in.Bounded(Global, QStringLiteral("Timeout"), 60, 0, 3600);
  task.TimeOutMax = in.Bounded(Global, QStringLiteral("TimeoutMax"), 5, 0, 1000);
  task.TaskProtMode = in.Bounded(Global, QStringLiteral("LogFile"), settings.LogSettings.LogMode & TaskLogModeMask, 0,
                                 0xFFFF);
  task.ShowErrors = (task.TaskProtMode & ShowErrorsLogBit) != 0;
  task.TaskLogName = in.String(Global, QStringLiteral("LogName"));
  task.DeltaTime = in.Bounded(Global, QStringLiteral("Timespan"), 2, 0, 86400);
  task.DstIgnore = in.Bounded(Global, QStringLiteral("IgnoreDst"), 2, 0, 3);
  ReadCompareMode(in, task);
  task.IgnoreJunctions = in.Bool(Global, QStringLiteral("IgnoreJunctions"), true);
  task.UseJunctions = !task.IgnoreJunctions && in.Bool(Global, QStringLiteral("AllowJunctions"), false);
  task.FollowJunctions = !task.IgnoreJunctions && in.Bool(Global, QStringLiteral("FollowJunctions"), false);
  task.ScanDirs = in.Bool(Global, QStringLiteral("ScanDirectories"), false);
  task.NoWriteCache = in.Bool(Global, QStringLiteral("NoWriteCache"), false);
  task.WriteTsFile = in.Bool(Global, QStringLiteral("TimestampFile"), false);
  task.SkipDir = in.Bool(Global, QStringLiteral("SkipUnavailDir"), false);
  task.DisplayOff = in.Bool(Global, QStringLiteral("AllowDisplayOff"), false);
  task.NoVolCheck = in.Bool(Global, QStringLiteral("NoVolumeCheck"), false);
  task.ReplMode = in.Enum(Global, QStringLiteral("ReplMode"), TCharRepl::cpNot, TCharRepl::cpSimple);
  task.ReplChar = ReadReplChar(in);

  if (!options.CmdAltUser.Username.isEmpty()) {
    task.UserAccount = options.CmdAltUser;
  } else {
    const QString name = in.String(User, Keys::Username);
    if (!name.isEmpty())
      task.UserAccount = TUserAccount{name, in.Password(User, Keys::Password, cipher)};
  }

  task.DestMode = in.Ranged(Global, QStringLiteral("DestMode"), 0, DestModes::ZipPerSubDir);
  if (!DestModes::IsZipMode(task.DestMode))
    task.EncNames = false;
  task.UserZipName = in.String(Global, QStringLiteral("ZipDefault"), DefaultZipName);
  ReadZipName(in, task);
  task.MaxZipSize = in.Int64(Global, QStringLiteral("ZipSize"), 0);
  if (task.MaxZipSize < 0) {
    in.Warn(Global, QStringLiteral("ZipSize"), _("a negative size is taken as not split"));
    task.MaxZipSize = 0;
  } else if (task.MaxZipSize > 0 && task.MaxZipSize < MinZipSegmentSize) {
    in.Warn(Global, QStringLiteral("ZipSize"),
            _("a segment of %1 bytes is too small, %2 is taken").arg(task.MaxZipSize).arg(MinZipSegmentSize));
    task.MaxZipSize = MinZipSegmentSize;
  }
  task.SyncMode = in.Ranged(Global, QStringLiteral("SyncMode"), 0, 3);
  task.SyncBefore = in.Bool(Global, QStringLiteral("SyncBefore"), false);
  task.SyncRecycle = in.Bool(Global, QStringLiteral("UseRecycler"), false);
  task.KeepBak = in.Bool(Global, QStringLiteral("BakFiles"), false);
  ReadSecSettings(in, task, settings);
  task.CopySummary = in.Bool(Global, QStringLiteral("CopySummary"), false);
  task.AltStreams = in.Bool(Global, QStringLiteral("CopyAltStreams"), false);
  task.CopyPerms = in.Bool(Global, QStringLiteral("CopyPermissions"), false);
  task.CreationTime = in.Bool(Global, QStringLiteral("CreationTime"), true);
  task.NoAttributes = in.Bool(Global, QStringLiteral("CopyNoAttributes"), false);
  task.DelDir = in.Bool(Global, QStringLiteral("EmptyDirs"), false);
  task.CmdEnc = in.Bounded(Global, QStringLiteral("EncryptCommands"), 0, 0, 1);
  const bool enciphered = task.CmdEnc == 1;
  ReadProgram(in, cipher, enciphered, task.BuPreCmd, QStringLiteral("PreCommand"), QStringLiteral("PreWait"),
              QStringLiteral("PreErrorLevel"));
  ReadProgram(in, cipher, enciphered, task.BuPostCmd, QStringLiteral("PostCommand"), QStringLiteral("PostWait"),
              QStringLiteral("PostConditions"));
  task.ClearDest = in.Bool(Global, QStringLiteral("ClearDest"), false) && !DestModes::IsZipMode(task.DestMode);
  task.ResArchiv = in.Bool(Global, QStringLiteral("ArchBit"), false);
  task.UseArchiv = in.Bool(Global, QStringLiteral("UseArch"), false);
  task.ArchFile = in.Bool(Global, QStringLiteral("OnlyArch"), false);
  if (!task.ClearDest && !task.UseArchiv) {
    if (!DestModes::IsZipMode(task.DestMode))
      task.ResArchiv = false;
    task.ArchFile = false;
  }
  task.BackupCount = in.Bounded(Global, Keys::BackupCount, 1, 0, MaxBackupCount);
  task.LastBuTime = in.String(Global, Keys::LastBackup);
  TDateTime last = 0;
  task.LastBackupTime = TryParseTaskDateTime(task.LastBuTime, last) ? last : 0;
}

void WriteGlobal(TUnicodeIniFile& ini, TBackupTask& task, const TTaskWriteOptions& options, const TTaskCipher& cipher)
{
  ini.WriteBool(Global, QStringLiteral("FtpBackup"), task.BuFtp);
  ini.WriteString(Global, Keys::Destination, task.Destination);
  ini.WriteString(Global, QStringLiteral("Note"), EscapeTaskText(task.TaskNote));
  WritePassword(ini, cipher, Global, QStringLiteral("TaskPwd"), task.TaskPwd);
  ini.WriteString(Global, QStringLiteral("DriveId"), task.DriveId);
  WriteFtpParams(ini, FtpSection, task.FtpPar, cipher);
  ini.WriteInteger(Global, Keys::Speed, task.MaxRate);
  ini.WriteBool(Global, QStringLiteral("MaxLoad"), task.FullSpeed);
  ini.WriteInteger(Global, QStringLiteral("Priority"), int(task.TaskPriority));
  ini.WriteInteger(Global, QStringLiteral("SendMail"), int(task.MailMode));
  WriteMailData(ini, MailSection, task.MailData, cipher);
  ini.WriteBool(Global, QStringLiteral("DeleteFile"), task.SourceDelete);
  ini.WriteInteger(Global, QStringLiteral("DeleteDirs"), task.DelSourceDelDir);
  ini.WriteBool(Global, QStringLiteral("Verify"), task.Verify);
  ini.WriteBool(Global, QStringLiteral("UseVss"), task.UseVss);
  ini.WriteBool(Global, QStringLiteral("Compress"), task.Compress);
  ini.WriteBool(Global, QStringLiteral("CompressAsZip"), task.Compress && task.ZipCompress);
  ini.WriteString(Global, Keys::NoCompTypes, NoCompText(task.AktNoComp));
  ini.WriteInteger(Global, Keys::Encrypt, task.EncryptValue());
  ini.WriteBool(Global, QStringLiteral("EncryptFilenames"), task.Encrypt && task.EncNames);
  ini.WriteBool(Global, Keys::ChangedEnc, task.Encrypt != (task.LastCrypt != 0));
  ini.WriteBool(Global, QStringLiteral("FixPassword"), task.FixPwd);
  WritePassword(ini, cipher, Global, Keys::Password, task.FixPwd ? task.CryptPwd : QString());
  ini.WriteInteger(Global, QStringLiteral("ChangeNames"), int(task.FnMode));
  ini.WriteInteger(Global, QStringLiteral("BufferSize"), task.TaskBufferSize);
  ini.WriteInteger(Global, QStringLiteral("Timeout"), task.CopyTimeout);
  ini.WriteInteger(Global, QStringLiteral("TimeoutMax"), task.TimeOutMax);
  if (task.ShowErrors)
    task.TaskProtMode |= ShowErrorsLogBit;
  ini.WriteInteger(Global, QStringLiteral("LogFile"), task.TaskProtMode);
  ini.WriteString(Global, QStringLiteral("LogName"), task.TaskLogName);
  ini.WriteInteger(Global, QStringLiteral("Timespan"), task.DeltaTime);
  ini.WriteInteger(Global, QStringLiteral("IgnoreDst"), task.DstIgnore);
  ini.WriteInteger(Global, QStringLiteral("CompareMode"), task.CompareMode);
  ini.WriteBool(Global, QStringLiteral("IgnoreJunctions"), task.IgnoreJunctions);
  ini.WriteBool(Global, QStringLiteral("AllowJunctions"), task.UseJunctions);
  ini.WriteBool(Global, QStringLiteral("FollowJunctions"), task.FollowJunctions);
  ini.WriteBool(Global, QStringLiteral("ScanDirectories"), task.ScanDirs);
  ini.WriteBool(Global, QStringLiteral("NoWriteCache"), task.NoWriteCache);
  ini.WriteBool(Global, QStringLiteral("TimestampFile"), task.WriteTsFile);
  ini.WriteBool(Global, QStringLiteral("SkipUnavailDir"), task.SkipDir);
  ini.WriteBool(Global, QStringLiteral("AllowDisplayOff"), task.DisplayOff);
  ini.WriteBool(Global, QStringLiteral("NoVolumeCheck"), task.NoVolCheck);
  ini.WriteInteger(Global, QStringLiteral("ReplMode"), int(task.ReplMode));
  ini.WriteInteger(Global, QStringLiteral("ReplChar"), task.ReplChar.unicode());
  if (options.CmdAltUser.Username.isEmpty()) {
    ini.WriteString(User, Keys::Username, task.UserAccount.Username);
    WritePassword(ini, cipher, User, Keys::Password, task.UserAccount.Password);
  }
  ini.WriteInteger(Global, QStringLiteral("DestMode"), task.DestMode);
  ini.WriteString(Global, QStringLiteral("ZipDefault"), task.UserZipName);
  ini.WriteString(Global, Keys::ZipName, StoredZipName(task));
  ini.WriteInt64(Global, QStringLiteral("ZipSize"), task.MaxZipSize);
  if (task.ClearDest)
    task.SyncMode = 0;
  ini.WriteInteger(Global, QStringLiteral("SyncMode"), task.SyncMode);
  ini.WriteBool(Global, QStringLiteral("SyncBefore"), task.SyncBefore);
  ini.WriteBool(Global, QStringLiteral("UseRecycler"), task.SyncRecycle);
  ini.WriteBool(Global, QStringLiteral("BakFiles"), task.KeepBak);
  ini.WriteInteger(Global, QStringLiteral("BakSecMode"), int(task.BakSec.DirMode));
  ini.WriteString(Global, QStringLiteral("BakPrefix"), task.BakSec.DirPrefix);
  ini.WriteString(Global, QStringLiteral("BakSuffix"),
                  JoinSecSuffix(task.BakSec.FileSuffix, task.BakSec.MaxHist, task.BakSec.MinHist, task.BakSec.AgeInWeeks));
  ini.WriteBool(Global, QStringLiteral("SyncFiles"), task.KeepSync);
  ini.WriteInteger(Global, QStringLiteral("SyncSecMode"), int(task.SyncSec.DirMode));
  ini.WriteString(Global, QStringLiteral("SyncPrefix"), task.SyncSec.DirPrefix);
  ini.WriteString(Global, QStringLiteral("DirSuffix"), task.SyncSec.DirSuffix);
  ini.WriteString(Global, QStringLiteral("SyncSuffix"), task.SyncSec.FileSuffix);
  ini.WriteBool(Global, QStringLiteral("CopySummary"), task.CopySummary);
  ini.WriteBool(Global, QStringLiteral("CopyAltStreams"), task.AltStreams);
  ini.WriteBool(Global, QStringLiteral("CopyPermissions"), task.CopyPerms);
  ini.WriteBool(Global, QStringLiteral("CreationTime"), task.CreationTime);
  ini.WriteBool(Global, QStringLiteral("CopyNoAttributes"), task.NoAttributes);
  ini.WriteBool(Global, QStringLiteral("EmptyDirs"), task.DelDir);
  ini.WriteInteger(Global, QStringLiteral("EncryptCommands"), task.CmdEnc);
  const bool enciphered = task.CmdEnc == 1;
  ini.WriteString(Global, QStringLiteral("PreCommand"),
                  CommandText(cipher, enciphered, QStringLiteral("PreCommand"), task.BuPreCmd.Command));
  ini.WriteInteger(Global, QStringLiteral("PreWait"), task.BuPreCmd.Wait);
  ini.WriteInteger(Global, QStringLiteral("PreErrorLevel"), task.BuPreCmd.ErrorLevel);
  ini.WriteString(Global, QStringLiteral("PostCommand"),
                  CommandText(cipher, enciphered, QStringLiteral("PostCommand"), task.BuPostCmd.Command));
  ini.WriteInteger(Global, QStringLiteral("PostWait"), task.BuPostCmd.Wait);
  ini.WriteInteger(Global, QStringLiteral("PostConditions"), task.BuPostCmd.ErrorLevel);
  ini.WriteBool(Global, QStringLiteral("ClearDest"), task.ClearDest);
  ini.WriteBool(Global, QStringLiteral("ArchBit"), task.ResArchiv);
  ini.WriteBool(Global, QStringLiteral("UseArch"), task.UseArchiv);
  ini.WriteBool(Global, QStringLiteral("OnlyArch"), task.ArchFile);
  ini.WriteInteger(Global, Keys::BackupCount, task.BackupCount);
  ini.WriteString(Global, Keys::LastBackup, task.LastBackupTime != 0 ? TaskDateTimeText(task.LastBackupTime) : QString());
}

// A task without entries keeps only what a new task needs of its destination.
void WriteShortForm(TUnicodeIniFile& ini, const TBackupTask& task)
{
  ini.WriteString(Global, Keys::Destination, task.Destination);
  ini.WriteBool(Global, QStringLiteral("Compress"), task.Compress);
  ini.WriteBool(Global, QStringLiteral("CompressAsZip"), task.Compress && task.ZipCompress);
  ini.WriteString(Global, Keys::NoCompTypes, ListToCommaText(task.AktNoComp));
  ini.WriteInteger(Global, QStringLiteral("DestMode"), task.DestMode);
  ini.WriteString(Global, QStringLiteral("ZipDefault"), task.UserZipName);
  ini.WriteString(Global, Keys::ZipName, StoredZipName(task));
  ini.WriteString(Global, Keys::LastBackup, task.LastBackupTime != 0 ? TaskDateTimeText(task.LastBackupTime) : QString());
  ini.WriteInteger(Global, QStringLiteral("DirCount"), 0);
}

void WriteProgramInfo(TUnicodeIniFile& ini, const TTaskFileEnv& env)
{
  ini.WriteProgramInfo(Keys::Program, env.ProgramName);
  ini.WriteProgramInfo(Keys::Version, env.ProgramVersion);
}

bool HoldsPasswords(const TBackupTask& task)
{
  return !task.TaskPwd.isEmpty() || (task.FixPwd && !task.CryptPwd.isEmpty()) || !task.FtpPar.Password.isEmpty()
         || !task.FtpPar.Proxy.Password.isEmpty() || !task.MailData.Password.isEmpty()
         || !task.MailData.CryptKey.isEmpty() || !task.UserAccount.Password.isEmpty() || task.CmdEnc == 1;
}

QString CannotUpdateLine(const QString& fileName)
{
  return QStringLiteral("  *** ") + SafeFormat(_("Could not update task file: \"%s\""), {fileName});
}

}  // namespace

const TTnSettings& PreferencesOf(const TTaskFileEnv& env)
{
  static const TTnSettings defaults = [] {
    TTnSettings s;
    DefaultSettings(s);
    return s;
  }();
  return env.Settings ? *env.Settings : defaults;
}

bool TaskFileCutOff(const QString& fileName)
{
  QFile file(fileName);
  if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < 2)
    return false;
  // A UTF-16 file holds whole characters.
  if (file.read(2) == QByteArray("\xff\xfe", 2) && file.size() % 2 != 0)
    return true;
  file.seek(file.size() - 2);
  const QByteArray last = file.read(2);
  // UTF-16 LE "\n", or an 8-bit "\n" of a file written by hand.
  return last != QByteArray("\n\0", 2) && !last.endsWith('\n');
}

TTaskFileResult ReadTaskFile(const QString& fileName, TBackupTask& task, const TTaskReadOptions& options,
                             const TTaskFileEnv& env)
{
  TTaskFileResult result;
  const QFileInfo info(fileName);
  if (!info.exists()) {
    result.Missing = true;
    result.Error = SafeFormat(_("Task file \"%s\" not found!"), {fileName});
    return result;
  }
  task.LoadedTaskName = fileName;
  if (options.LoadAll)
    task.SetNewTaskDefaults(*env.Settings, options.CmdAltUser);
  if (info.size() > TInputLimits::MaxTaskFileBytes) {
    result.Error = _("Task file \"%1\" is larger than %2 bytes and is not read")
                       .arg(fileName).arg(TInputLimits::MaxTaskFileBytes);
    return result;
  }
  try {
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    const TTaskCipher cipher(env.PasswordKey, &task.StoredSecrets);
    if (options.LoadAll) {
      ReadGlobal(in, task, options, env, cipher);
      task.MaskExprs = ReadDirFilter(in);
    }
    const int dirCount = in.Count(Global, TaskKeys::DirCount, TInputLimits::MaxTaskEntries);
    if (options.LoadAll && (DestModes::IsZipMode(task.DestMode) || (task.DestMode == DestModes::OneDirectory && dirCount > 1)))
      task.ClearDest = false;
    TEntryReadOptions entryOptions = options.Entries;
    entryOptions.NewPeriod = task.NewPeriod;
    entryOptions.DirOptions.NoVolCheck = task.NoVolCheck;
    entryOptions.DirOptions.SkipDir = task.SkipDir;
    entryOptions.DirOptions.DestMode = task.DestMode;
    entryOptions.DirOptions.UserName = task.UserAccount.Username;
    result.Ok = ReadSourceEntries(in, dirCount, entryOptions, task.Entries);
    result.Cancelled = !result.Ok;
    // The masks tag folders as the editor shows them, for the run too.
    if (result.Ok)
      ApplyTaskDirFilters(task);
    if (options.LoadAll)
      task.LastLogFile = DeriveLastLogFile(task, fileName, env);
    result.Warnings = in.Warnings();
  } catch (const Exception& e) {
    result.Ok = false;
    result.Error = e.Message();
  }
  return result;
}

TTaskFileResult WriteTaskFile(const QString& fileName, TBackupTask& task, const TTaskWriteOptions& options,
                              const TTaskFileEnv& env)
{
  TTaskFileResult result;
  task.LoadedTaskName = fileName;
  if (!task.Destination.isEmpty()) {
    task.DestHistory.removeAll(task.Destination);
    task.DestHistory.prepend(task.Destination);
  }
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWriteCleared);
    ini.WriteString(Unicode, QStringLiteral("Encoding"), QStringLiteral("UTF-16LE"));
    WriteProgramInfo(ini, env);
    if (task.Entries.IsEmpty()) {
      WriteShortForm(ini, task);
    } else {
      const TTaskCipher cipher(env.PasswordKey, &task.StoredSecrets);
      WriteGlobal(ini, task, options, cipher);
      result.Warnings = PasswordWarnings(task, options, fileName);
      WriteDirFilter(ini, task.MaskExprs);
      WriteSourceEntries(ini, task.Entries, options.Order);
    }
    ini.Save();
    if (HoldsPasswords(task))
      QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    task.ActTaskName = fileName;
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = SafeFormat(_("Error saving task \"%s\"!"), {fileName}) + QStringLiteral("\n") + e.Message();
  }
  return result;
}

TCounterUpdate UpdateTaskCounters(const QString& fileName, TBackupTask& task, const QDateTime& startTime,
                                  const TTaskFileEnv& env)
{
  TCounterUpdate result;
  if (!QFileInfo::exists(fileName)) {
    if (!fileName.isEmpty())
      result.LogLine = CannotUpdateLine(fileName);
    return result;
  }
  // Only the mode bits: the "user" flags say what this process may do.
  const QFileDevice::Permissions permissions =
      QFile::permissions(fileName) & QFileDevice::Permissions::fromInt(0x7077);
  QFile::setPermissions(fileName, permissions | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    WriteProgramInfo(ini, env);
    ini.DeleteKey(Global, Keys::Program);
    ini.DeleteKey(Global, Keys::Version);
    task.EncChg = false;
    task.LastCrypt = task.Encrypt ? 1 : 0;
    ini.WriteBool(Global, Keys::ChangedEnc, false);
    ++task.BackupCount;
    ini.WriteInteger(Global, Keys::BackupCount, task.BackupCount);
    ini.WriteString(Global, Keys::LastBackup, TaskDateTimeText(DateTimeFromQt(startTime)));
    for (int i = 0; i < task.Entries.Count(); ++i) {
      const TExtensionList& e = task.Entries[i];
      const QString section = EntrySectionName(i);
      ini.WriteInteger(section, TaskKeys::FileCount, e.ICount);
      ini.WriteInteger(section, TaskKeys::ByteCountH, int(e.IBytes >> 32));
      ini.WriteInteger(section, TaskKeys::ByteCountL, int(quint32(quint64(e.IBytes) & 0xFFFFFFFFu)));
      ini.WriteInteger(section, QStringLiteral("SyncCount"), int(e.SyncCount));
    }
    try {
      ini.Save();
      result.Ok = true;
    } catch (const EWriteError&) {
      result.LogLine = CannotUpdateLine(fileName);
    }
  } catch (const Exception& e) {
    result.LogLine = QStringLiteral("  *** ") + e.Message();
  }
  QFile::setPermissions(fileName, permissions);
  return result;
}
