#include "backup/TaskFields.h"

#include "backup/FtpParamsFile.h"
#include "backup/SecSuffix.h"
#include "backup/TaskDates.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <climits>
#include <type_traits>

namespace {

const QString Global = QStringLiteral("Global");
const QString User = QStringLiteral("User");

// The largest speed limit in KiB/s the editor offers.
constexpr int MaxSpeed = 500000;

template <auto Member>
int GetNumber(const TBackupTask& task)
{
  return int(task.*Member);
}

template <auto Member>
void SetNumber(TBackupTask& task, int value)
{
  using T = std::remove_cvref_t<decltype(task.*Member)>;
  task.*Member = static_cast<T>(value);
}

// ---- the rows' makers

TTaskField Flag(const QString& key, bool TBackupTask::*member, bool def,
                TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  return {.Key = key, .Kind = TFieldKind::Flag, .Flag = member, .Default = def ? 1 : 0, .NewTask = newTask};
}

template <auto Member>
TTaskField Clamped(const QString& key, int def, int min, int max, TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  return {.Key = key, .Kind = TFieldKind::Clamped, .Get = GetNumber<Member>, .Set = SetNumber<Member>,
          .Default = def, .Min = min, .Max = max, .NewTask = newTask};
}

template <auto Member, typename T>
TTaskField Ranged(const QString& key, T def, T last)
{
  return {.Key = key, .Kind = TFieldKind::Ranged, .Get = GetNumber<Member>, .Set = SetNumber<Member>,
          .Default = int(def), .Max = int(last)};
}

TTaskField Text(const QString& key, QString TBackupTask::*member, const QString& def = QString(),
                TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  return {.Key = key, .Kind = TFieldKind::Text, .Text = member, .TextDefault = def, .NewTask = newTask};
}

TTaskField Password(const QString& key, QString TBackupTask::*member)
{
  return {.Key = key, .Kind = TFieldKind::Password, .Text = member};
}

TTaskField Custom(const QString& key, void (*read)(const TFieldReadContext&, TBackupTask&),
                  void (*write)(const TFieldWriteContext&, const TBackupTask&))
{
  return {.Key = key, .Kind = TFieldKind::Custom, .NewTask = TNewTaskValue::OwnValue, .Read = read, .Write = write};
}

TTaskField WithSettingsDefault(TTaskField field, int (*def)(const TTnSettings&))
{
  field.SettingsDefault = def;
  return field;
}

TTaskField ReadWhen(TTaskField field, bool (*when)(const TBackupTask&))
{
  field.ReadWhen = when;
  return field;
}

TTaskField WithOldKey(TTaskField field, const QString& oldKey)
{
  field.OldKey = oldKey;
  return field;
}

// The row's Boolean is shown by the editor's check box of that object name.
TTaskField ShownBy(TTaskField field, const QString& control)
{
  field.Control = control;
  return field;
}

// A custom row whose Boolean member a check box shows.
TTaskField ShownBy(TTaskField field, bool TBackupTask::*member, const QString& control)
{
  field.Flag = member;
  return ShownBy(field, control);
}

TTaskField WithStored(TTaskField field, bool (*stored)(const TBackupTask&))
{
  field.Stored = stored;
  return field;
}

// ---- helpers of the custom rows

QString PasswordPlace(const QString& section, const QString& key)
{
  return section + u'/' + key;
}

void WritePassword(const TFieldWriteContext& c, const QString& section, const QString& key, const QString& password)
{
  c.Out.WriteString(section, key, c.Cipher->EncryptPassword(PasswordPlace(section, key), password));
}

QString ReadCommand(const TFieldReadContext& c, bool enciphered, const QString& key)
{
  const QString stored = c.In.String(Global, key);
  if (!enciphered)
    return UnescapeTaskText(stored);
  QString command;
  if (!c.Cipher.TryDecryptCommand(PasswordPlace(Global, key), stored, &command))
    c.In.Warn(Global, key, _("the command cannot be deciphered and is left out"));
  return command;
}

QString CommandText(const TFieldWriteContext& c, bool enciphered, const QString& key, const QString& command)
{
  return enciphered ? c.Cipher->EncryptCommand(PasswordPlace(Global, key), command) : EscapeTaskText(command);
}

struct TProgramKeys {
  QString Command;
  QString Wait;
  QString Level;
};
const TProgramKeys PreKeys{QStringLiteral("PreCommand"), QStringLiteral("PreWait"), QStringLiteral("PreErrorLevel")};
const TProgramKeys PostKeys{QStringLiteral("PostCommand"), QStringLiteral("PostWait"), QStringLiteral("PostConditions")};

void ReadProgram(const TFieldReadContext& c, const TBackupTask& task, TExternalProg& prog, const TProgramKeys& keys)
{
  prog.Command = ReadCommand(c, task.CmdEnc == 1, keys.Command);
  prog.Wait = c.In.Bounded(Global, keys.Wait, 0, 0, 0xFFFF);
  prog.ErrorLevel = c.In.Bounded(Global, keys.Level, 1, 0, INT_MAX);
}

void WriteProgram(const TFieldWriteContext& c, const TBackupTask& task, const TExternalProg& prog,
                  const TProgramKeys& keys)
{
  c.Out.WriteString(Global, keys.Command, CommandText(c, task.CmdEnc == 1, keys.Command, prog.Command));
  c.Out.WriteInteger(Global, keys.Wait, prog.Wait);
  c.Out.WriteInteger(Global, keys.Level, prog.ErrorLevel);
}

// A suffix or prefix that cannot stand in one file name (a task file from
// elsewhere could move copies out of the destination) takes the default.
void KeepSecNameInside(QString& part, const QString& fallback)
{
  if (!part.isEmpty() && !IsSecNameComponent(part))
    part = fallback;
}

// ---- the custom rows, in the order of the table

void ReadDestination(const TFieldReadContext& c, TBackupTask& task)
{
  task.Destination = c.In.String(Global, TaskGlobalKeys::Destination);
  if (!task.Destination.isEmpty()) {
    task.DestHistory.removeAll(task.Destination);
    task.DestHistory.prepend(task.Destination);
  }
  if (c.Options.ProbeDestination)
    task.TargetType = GetFileSystem(task.Destination);
}

void WriteDestination(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteString(Global, TaskGlobalKeys::Destination, task.Destination);
}

const QString NoteKey = QStringLiteral("Note");

void ReadNote(const TFieldReadContext& c, TBackupTask& task)
{
  task.TaskNote = UnescapeTaskText(c.In.String(Global, NoteKey));
}

void WriteNote(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteString(Global, NoteKey, EscapeTaskText(task.TaskNote));
}

const QString DriveIdKey = QStringLiteral("DriveId");

void ReadDriveId(const TFieldReadContext& c, TBackupTask& task)
{
  task.DriveId = c.In.String(Global, DriveIdKey, c.Settings.OtherSettings.DefDriveId);
}

void WriteDriveId(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteString(Global, DriveIdKey, task.DriveId);
}

void ReadFtpSection(const TFieldReadContext& c, TBackupTask& task)
{
  ReadFtpParams(c.In, FtpSection, task.FtpPar, c.Cipher);
}

void WriteFtpSection(const TFieldWriteContext& c, const TBackupTask& task)
{
  WriteFtpParams(c.Out, FtpSection, task.FtpPar, *c.Cipher);
}

const QString SpeedKey = QStringLiteral("Speed");

// Older files keep the limit in section "Ftp".
void ReadSpeed(const TFieldReadContext& c, TBackupTask& task)
{
  const int oldSpeed = c.In.Bounded(FtpSection, SpeedKey, 0, 0, MaxSpeed);
  task.MaxRate = c.In.Bounded(Global, SpeedKey, oldSpeed, 0, MaxSpeed);
  if (task.MaxRate == 0 && oldSpeed > 0)
    task.MaxRate = oldSpeed;
}

void WriteSpeed(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInteger(Global, SpeedKey, task.MaxRate);
}

const QString SendMailKey = QStringLiteral("SendMail");

// The mode needs the mail section read first; the writer puts the section after it.
void ReadMail(const TFieldReadContext& c, TBackupTask& task)
{
  ReadMailData(c.In, MailSection, task.MailData, c.Cipher);
  const TMailMode mode = c.In.Enum(Global, SendMailKey, TMailMode::mmNone, TMailMode::mmError);
  task.MailMode = (task.MailData.SMTP.isEmpty() || task.MailData.Recipients.isEmpty()) ? TMailMode::mmNone : mode;
}

void WriteMail(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInteger(Global, SendMailKey, int(task.MailMode));
  WriteMailData(c.Out, MailSection, task.MailData, *c.Cipher);
}

// "#": no types; empty: the program's list. The short form writes an empty
// list as empty, which reads back as the program's list.
void ReadNoComp(const TFieldReadContext& c, TBackupTask& task)
{
  const QString value = c.In.String(Global, TaskGlobalKeys::NoCompTypes);
  if (value == QStringLiteral("#"))
    task.AktNoComp.clear();
  else if (value.isEmpty())
    task.AktNoComp = CommaTextToList(c.Settings.CopySettings.NoCompress);
  else
    task.AktNoComp = CommaTextToList(value);
}

void WriteNoComp(const TFieldWriteContext& c, const TBackupTask& task)
{
  const bool none = task.AktNoComp.isEmpty() && !c.ShortForm;
  c.Out.WriteString(Global, TaskGlobalKeys::NoCompTypes, none ? QStringLiteral("#") : ListToCommaText(task.AktNoComp));
}

const QString EncryptKey = QStringLiteral("Encrypt");

void ReadEncrypt(const TFieldReadContext& c, TBackupTask& task)
{
  const int value = c.In.Bounded(Global, EncryptKey, 0, 0, 3);
  task.LastCrypt = value;
  task.Encrypt = value > 0;
  task.EncKey = value == 2 ? TEncKeyChoice::ek128 : value == 3 ? TEncKeyChoice::ek256 : TEncKeyChoice::ekAuto;
}

void WriteEncrypt(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInteger(Global, EncryptKey, task.EncryptValue());
}

const QString CryptPwdKey = QStringLiteral("Password");

void ReadCryptPwd(const TFieldReadContext& c, TBackupTask& task)
{
  task.CryptPwd = c.In.Password(Global, CryptPwdKey, c.Cipher);
}

void WriteCryptPwd(const TFieldWriteContext& c, const TBackupTask& task)
{
  WritePassword(c, Global, CryptPwdKey, task.FixPwd ? task.CryptPwd : QString());
}

const QString BufferKey = QStringLiteral("BufferSize");

// In bytes; 0 stands for the preferences' size.
void ReadBufferSize(const TFieldReadContext& c, TBackupTask& task)
{
  const TTnCopySettings& copy = c.Settings.CopySettings;
  const int def = task.BuFtp ? copy.FTPBufferSize : copy.BufferSize;
  task.TaskBufferSize = c.In.String(Global, BufferKey).trimmed() == u'0'
                            ? def
                            : c.In.Bounded(Global, BufferKey, def, TaskBufferBounds::Min,
                                           task.BuFtp ? TaskBufferBounds::FtpMax : TaskBufferBounds::LocalMax);
}

void WriteBufferSize(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInteger(Global, BufferKey, task.TaskBufferSize);
}

const QString CompareModeKey = QStringLiteral("CompareMode");

// Older files hold two flags instead of the mode.
void ReadCompareMode(const TFieldReadContext& c, TBackupTask& task)
{
  if (c.In.ValueExists(Global, CompareModeKey)) {
    task.CompareMode = c.In.Bounded(Global, CompareModeKey, 0, 0, 3);
    return;
  }
  const bool exact = c.In.Bool(Global, QStringLiteral("CompareExact"), false);
  const bool size = c.In.Bool(Global, QStringLiteral("CompareSize"), false);
  task.CompareMode = !exact ? 0 : size ? 2 : 1;
}

void WriteCompareMode(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInteger(Global, CompareModeKey, task.CompareMode);
}

const QString ReplCharKey = QStringLiteral("ReplChar");

void ReadReplChar(const TFieldReadContext& c, TBackupTask& task)
{
  const int code = c.In.Bounded(Global, ReplCharKey, 126, 0, 0xFFFF);
  const QChar ch = (code > 0x1F && code <= 0xFFFF) ? QChar(char16_t(code)) : QChar();
  if (ch.isNull() || ch.isSurrogate() || !IsValidFileName(QString(ch))) {
    c.In.Warn(Global, ReplCharKey, _("%1 is no character for file names, \"~\" is taken").arg(code));
    task.ReplChar = u'~';
  } else {
    task.ReplChar = ch;
  }
}

void WriteReplChar(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInteger(Global, ReplCharKey, task.ReplChar.unicode());
}

const QString UsernameKey = QStringLiteral("Username");
const QString UserPwdKey = QStringLiteral("Password");

// An account given on the command line replaces the section, and is not written.
void ReadUserSection(const TFieldReadContext& c, TBackupTask& task)
{
  if (!c.Options.CmdAltUser.Username.isEmpty()) {
    task.UserAccount = c.Options.CmdAltUser;
    return;
  }
  const QString name = c.In.String(User, UsernameKey);
  if (!name.isEmpty())
    task.UserAccount = TUserAccount{name, c.In.Password(User, UserPwdKey, c.Cipher)};
}

void WriteUserSection(const TFieldWriteContext& c, const TBackupTask& task)
{
  if (!c.Options->CmdAltUser.Username.isEmpty())
    return;
  c.Out.WriteString(User, UsernameKey, task.UserAccount.Username);
  WritePassword(c, User, UserPwdKey, task.UserAccount.Password);
}

// Method 5 stores the name from its first "-" on; the root directory stands before it.
void ReadZipName(const TFieldReadContext& c, TBackupTask& task)
{
  if (task.DestMode == DestModes::ZipPerRootDir)
    task.ZipName = RootDirectoryText() + c.In.String(Global, TaskGlobalKeys::ZipName);
  else
    task.ZipName = c.In.String(Global, TaskGlobalKeys::ZipName, task.UserZipName);
  if (task.ZipName.isEmpty())
    task.ZipName = task.UserZipName;
}

void WriteZipName(const TFieldWriteContext& c, const TBackupTask& task)
{
  QString stored = task.ZipName;
  if (task.DestMode == DestModes::ZipPerRootDir) {
    const qsizetype dash = task.ZipName.indexOf(u'-');
    stored = dash < 0 ? QString() : task.ZipName.mid(dash);
  }
  c.Out.WriteString(Global, TaskGlobalKeys::ZipName, stored);
}

const QString ZipSizeKey = QStringLiteral("ZipSize");

void ReadZipSize(const TFieldReadContext& c, TBackupTask& task)
{
  task.MaxZipSize = c.In.Int64(Global, ZipSizeKey, 0);
  if (task.MaxZipSize < 0) {
    c.In.Warn(Global, ZipSizeKey, _("a negative size is taken as not split"));
    task.MaxZipSize = 0;
  } else if (task.MaxZipSize > 0 && task.MaxZipSize < MinZipSegmentSize) {
    c.In.Warn(Global, ZipSizeKey,
              _("a segment of %1 bytes is too small, %2 is taken").arg(task.MaxZipSize).arg(MinZipSegmentSize));
    task.MaxZipSize = MinZipSegmentSize;
  }
}

void WriteZipSize(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteInt64(Global, ZipSizeKey, task.MaxZipSize);
}

const QString BakSecModeKey = QStringLiteral("BakSecMode");
const QString BakPrefixKey = QStringLiteral("BakPrefix");
const QString BakSuffixKey = QStringLiteral("BakSuffix");

// The copies of replaced files: mode, folder prefix, and the file suffix
// that also holds the counts of versions.
void ReadBakCopies(const TFieldReadContext& c, TBackupTask& task)
{
  const TTnSecCopySettings& sec = c.Settings.SecCopySettings;
  TSecSettings& bak = task.BakSec;
  bak.DirMode = c.In.Enum(Global, BakSecModeKey, TSecDirMode::sdNone, TSecDirMode::sdRootDrive);
  bak.DirPrefix = c.In.String(Global, BakPrefixKey, sec.BakPrefix);
  bak.FileSuffix = c.In.String(Global, BakSuffixKey, sec.BakSuffix);
  SplitSecSuffix(bak.FileSuffix, bak.MaxHist, bak.MinHist, bak.AgeInWeeks);
  KeepSecNameInside(bak.DirPrefix, sec.BakPrefix);
  KeepSecNameInside(bak.FileSuffix, sec.BakSuffix);
}

void WriteBakCopies(const TFieldWriteContext& c, const TBackupTask& task)
{
  const TSecSettings& bak = task.BakSec;
  c.Out.WriteInteger(Global, BakSecModeKey, int(bak.DirMode));
  c.Out.WriteString(Global, BakPrefixKey, bak.DirPrefix);
  c.Out.WriteString(Global, BakSuffixKey, JoinSecSuffix(bak.FileSuffix, bak.MaxHist, bak.MinHist, bak.AgeInWeeks));
}

const QString SyncSecModeKey = QStringLiteral("SyncSecMode");
const QString SyncPrefixKey = QStringLiteral("SyncPrefix");
const QString DirSuffixKey = QStringLiteral("DirSuffix");
const QString SyncSuffixKey = QStringLiteral("SyncSuffix");

// The copies of files the synchronisation removes.
void ReadSyncCopies(const TFieldReadContext& c, TBackupTask& task)
{
  const TTnSecCopySettings& sec = c.Settings.SecCopySettings;
  TSecSettings& sync = task.SyncSec;
  sync.DirMode = c.In.Enum(Global, SyncSecModeKey, TSecDirMode::sdNone, TSecDirMode::sdRootDrive);
  sync.DirPrefix = c.In.String(Global, SyncPrefixKey, sec.SyncPrefix);
  sync.DirSuffix = c.In.String(Global, DirSuffixKey, sec.SyncPrefix);
  sync.FileSuffix = c.In.String(Global, SyncSuffixKey, sec.SyncSuffix);
  if (sync.DirMode == TSecDirMode::sdNone && sync.FileSuffix.isEmpty())
    sync.FileSuffix = sec.SyncSuffix;
  KeepSecNameInside(sync.DirPrefix, sec.SyncPrefix);
  KeepSecNameInside(sync.DirSuffix, QString());
  KeepSecNameInside(sync.FileSuffix, sec.SyncSuffix);
}

void WriteSyncCopies(const TFieldWriteContext& c, const TBackupTask& task)
{
  const TSecSettings& sync = task.SyncSec;
  c.Out.WriteInteger(Global, SyncSecModeKey, int(sync.DirMode));
  c.Out.WriteString(Global, SyncPrefixKey, sync.DirPrefix);
  c.Out.WriteString(Global, DirSuffixKey, sync.DirSuffix);
  c.Out.WriteString(Global, SyncSuffixKey, sync.FileSuffix);
}

void ReadPreProgram(const TFieldReadContext& c, TBackupTask& task)
{
  ReadProgram(c, task, task.BuPreCmd, PreKeys);
}

void WritePreProgram(const TFieldWriteContext& c, const TBackupTask& task)
{
  WriteProgram(c, task, task.BuPreCmd, PreKeys);
}

void ReadPostProgram(const TFieldReadContext& c, TBackupTask& task)
{
  ReadProgram(c, task, task.BuPostCmd, PostKeys);
}

void WritePostProgram(const TFieldWriteContext& c, const TBackupTask& task)
{
  WriteProgram(c, task, task.BuPostCmd, PostKeys);
}

void ReadLastBackup(const TFieldReadContext& c, TBackupTask& task)
{
  task.LastBuTime = c.In.String(Global, TaskGlobalKeys::LastBackup);
  TDateTime last = 0;
  task.LastBackupTime = TryParseTaskDateTime(task.LastBuTime, last) ? last : 0;
}

void WriteLastBackup(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Out.WriteString(Global, TaskGlobalKeys::LastBackup,
                    task.LastBackupTime != 0 ? TaskDateTimeText(task.LastBackupTime) : QString());
}

bool FollowsLinks(const TBackupTask& task)
{
  return !task.IgnoreJunctions;
}

std::vector<TTaskField> MakeTaskFields()
{
  using T = TBackupTask;
  constexpr TNewTaskValue Own = TNewTaskValue::OwnValue;
  return {
      Flag("FtpBackup", &T::BuFtp, false),
      Custom(TaskGlobalKeys::Destination, ReadDestination, WriteDestination),
      Custom(NoteKey, ReadNote, WriteNote),
      Password("TaskPwd", &T::TaskPwd),
      Custom(DriveIdKey, ReadDriveId, WriteDriveId),
      Custom(QStringLiteral("[Ftp]"), ReadFtpSection, WriteFtpSection),
      Custom(SpeedKey, ReadSpeed, WriteSpeed),
      Flag("MaxLoad", &T::FullSpeed, true),
      Ranged<&T::TaskPriority>("Priority", TThreadPriority::tpNormal, TThreadPriority::tpTimeCritical),
      Custom(SendMailKey, ReadMail, WriteMail),
      ShownBy(Flag("DeleteFile", &T::SourceDelete, false), "cbSourceDelete"),
      Clamped<&T::DelSourceDelDir>("DeleteDirs", 0, 0, 3),
      ShownBy(Flag("Verify", &T::Verify, false), "cbVerify"),
      ShownBy(Flag("UseVss", &T::UseVss, false), "cbUseVss"),
      ShownBy(WithSettingsDefault(Flag("Compress", &T::Compress, false),
                                  [](const TTnSettings& s) { return s.CopySettings.CompMode != 0 ? 1 : 0; }),
              "cbCompress"),
      ShownBy(WithStored(Flag("CompressAsZip", &T::ZipCompress, false, Own),
                         [](const TBackupTask& t) { return t.Compress && t.ZipCompress; }),
              "cbZipCompress"),
      Custom(TaskGlobalKeys::NoCompTypes, ReadNoComp, WriteNoComp),
      ShownBy(Custom(EncryptKey, ReadEncrypt, WriteEncrypt), &T::Encrypt, "cbEncrypt"),
      ShownBy(WithStored(WithOldKey(Flag("EncryptFilenames", &T::EncNames, false), "EncrypFilenames"),
                         [](const TBackupTask& t) { return t.Encrypt && t.EncNames; }),
              "cbEncNames"),
      WithStored(Flag(TaskGlobalKeys::ChangedEnc, &T::EncChg, false, Own),
                 [](const TBackupTask& t) { return t.Encrypt != (t.LastCrypt != 0); }),
      ShownBy(Flag("FixPassword", &T::FixPwd, false), "cbFixPwd"),
      Custom(CryptPwdKey, ReadCryptPwd, WriteCryptPwd),
      Ranged<&T::FnMode>("ChangeNames", TTextChange::tcNone, TTextChange::tcUpper),
      Custom(BufferKey, ReadBufferSize, WriteBufferSize),
      Clamped<&T::CopyTimeout>("Timeout", 60, 0, 3600),
      Clamped<&T::TimeOutMax>("TimeoutMax", 5, 0, 1000, Own),
      WithSettingsDefault(Clamped<&T::TaskProtMode>("LogFile", 0, 0, 0xFFFF),
                          [](const TTnSettings& s) { return s.LogSettings.LogMode & TaskLogModeMask; }),
      Text("LogName", &T::TaskLogName, QString(), Own),
      Clamped<&T::DeltaTime>("Timespan", 2, 0, 86400),
      Clamped<&T::DstIgnore>("IgnoreDst", 2, 0, 3),
      Custom(CompareModeKey, ReadCompareMode, WriteCompareMode),
      Flag("IgnoreJunctions", &T::IgnoreJunctions, true),
      ReadWhen(Flag("AllowJunctions", &T::UseJunctions, false), FollowsLinks),
      ShownBy(ReadWhen(Flag("FollowJunctions", &T::FollowJunctions, false), FollowsLinks), "cbFollowJunction"),
      Flag("ScanDirectories", &T::ScanDirs, false),
      Flag("NoWriteCache", &T::NoWriteCache, false),
      Flag("TimestampFile", &T::WriteTsFile, false),
      Flag("SkipUnavailDir", &T::SkipDir, false),
      Flag("AllowDisplayOff", &T::DisplayOff, false),
      Flag("NoVolumeCheck", &T::NoVolCheck, false),
      Ranged<&T::ReplMode>("ReplMode", TCharRepl::cpNot, TCharRepl::cpSimple),
      Custom(ReplCharKey, ReadReplChar, WriteReplChar),
      Custom(QStringLiteral("[User]"), ReadUserSection, WriteUserSection),
      Ranged<&T::DestMode>("DestMode", DestModes::SeparateDrives, DestModes::ZipPerSubDir),
      Text("ZipDefault", &T::UserZipName, DefaultZipName, Own),
      Custom(TaskGlobalKeys::ZipName, ReadZipName, WriteZipName),
      Custom(ZipSizeKey, ReadZipSize, WriteZipSize),
      Ranged<&T::SyncMode>("SyncMode", 0, 3),
      Flag("SyncBefore", &T::SyncBefore, false),
      Flag("UseRecycler", &T::SyncRecycle, false),
      ShownBy(Flag("BakFiles", &T::KeepBak, false), "KeepBakCB"),
      Custom(BakSecModeKey, ReadBakCopies, WriteBakCopies),
      ShownBy(Flag("SyncFiles", &T::KeepSync, false), "KeepSyncCB"),
      Custom(SyncSecModeKey, ReadSyncCopies, WriteSyncCopies),
      ShownBy(Flag("CopySummary", &T::CopySummary, false), "cbCopySummary"),
      ShownBy(Flag("CopyAltStreams", &T::Xattrs, false), "cbXattrs"),
      ShownBy(Flag("CopyPermissions", &T::CopyPerms, false), "cbCopyPerms"),
      ShownBy(Flag("CreationTime", &T::CreationTime, true), "cbCreationTime"),
      ShownBy(Flag("CopyNoAttributes", &T::NoAttributes, false), "cbNoAttributes"),
      ShownBy(Flag("EmptyDirs", &T::DelDir, false), "cbDelDir"),
      Clamped<&T::CmdEnc>("EncryptCommands", 0, 0, 1),
      Custom(PreKeys.Command, ReadPreProgram, WritePreProgram),
      Custom(PostKeys.Command, ReadPostProgram, WritePostProgram),
      Flag("ClearDest", &T::ClearDest, false),
      ShownBy(Flag("ArchBit", &T::ResetChanged, false), "ResetChangedCB"),
      ShownBy(Flag("UseArch", &T::UseChanged, false), "UseChangedCB"),
      ShownBy(Flag("OnlyArch", &T::ArchFile, false, Own), "cbArchFile"),
      Clamped<&T::BackupCount>(TaskGlobalKeys::BackupCount, 1, 0, MaxBackupCount),
      Custom(TaskGlobalKeys::LastBackup, ReadLastBackup, WriteLastBackup),
  };
}

void SetDefault(const TTaskField& f, const TTnSettings& settings, TBackupTask& task)
{
  switch (f.Kind) {
  case TFieldKind::Flag:
    task.*f.Flag = f.DefaultFor(settings) != 0;
    break;
  case TFieldKind::Clamped:
  case TFieldKind::Ranged:
    f.Set(task, f.DefaultFor(settings));
    break;
  case TFieldKind::Text:
  case TFieldKind::Password:
    task.*f.Text = f.TextDefault;
    break;
  case TFieldKind::Custom:
    break;
  }
}

void ReadField(const TTaskField& f, const TFieldReadContext& c, TBackupTask& task)
{
  if (f.ReadWhen && !f.ReadWhen(task)) {
    SetDefault(f, c.Settings, task);
    return;
  }
  switch (f.Kind) {
  case TFieldKind::Flag: {
    const bool old = !f.OldKey.isEmpty() && c.In.ValueExists(Global, f.OldKey);
    task.*f.Flag = c.In.Bool(Global, old ? f.OldKey : f.Key, f.DefaultFor(c.Settings) != 0);
    break;
  }
  case TFieldKind::Clamped:
    f.Set(task, c.In.Bounded(Global, f.Key, f.DefaultFor(c.Settings), f.Min, f.Max));
    break;
  case TFieldKind::Ranged:
    f.Set(task, c.In.Ranged(Global, f.Key, f.DefaultFor(c.Settings), f.Max));
    break;
  case TFieldKind::Text:
    task.*f.Text = c.In.String(Global, f.Key, f.TextDefault);
    break;
  case TFieldKind::Password:
    task.*f.Text = c.In.Password(Global, f.Key, c.Cipher);
    break;
  case TFieldKind::Custom:
    f.Read(c, task);
    break;
  }
}

void WriteField(const TTaskField& f, const TFieldWriteContext& c, const TBackupTask& task)
{
  switch (f.Kind) {
  case TFieldKind::Flag:
    c.Out.WriteBool(Global, f.Key, f.Stored ? f.Stored(task) : task.*f.Flag);
    break;
  case TFieldKind::Clamped:
  case TFieldKind::Ranged:
    c.Out.WriteInteger(Global, f.Key, f.Get(task));
    break;
  case TFieldKind::Text:
    c.Out.WriteString(Global, f.Key, task.*f.Text);
    break;
  case TFieldKind::Password:
    WritePassword(c, Global, f.Key, task.*f.Text);
    break;
  case TFieldKind::Custom:
    f.Write(c, task);
    break;
  }
}

// The rules between fields, in the order they build on each other.
void ApplyTaskReadRules(TBackupTask& task)
{
  task.ZipCompress = task.ZipCompress && task.Compress;
  const bool zip = DestModes::IsZipMode(task.DestMode);
  task.EncNames = task.EncNames && task.Encrypt && zip;
  task.FixPwd = task.FixPwd && task.Encrypt;
  if (task.CryptPwd.isEmpty() && task.FixPwd)
    task.FixPwd = false;  // encryption stays on, the password is asked for
  else if (!task.Encrypt)
    task.CryptPwd.clear();
  task.ShowErrors = (task.TaskProtMode & ShowErrorsLogBit) != 0;
  task.ClearDest = task.ClearDest && !zip;
  if (!task.ClearDest && !task.UseChanged) {
    if (!zip)
      task.ResetChanged = false;
    task.ArchFile = false;
  }
}

}  // namespace

const std::vector<TTaskField>& TaskFields()
{
  static const std::vector<TTaskField> fields = MakeTaskFields();
  return fields;
}

const TTaskField* FindTaskField(const QString& key)
{
  for (const TTaskField& f : TaskFields())
    if (f.Key.compare(key, Qt::CaseInsensitive) == 0)
      return &f;
  return nullptr;
}

const TTaskField* FindTaskFlag(bool TBackupTask::*member)
{
  for (const TTaskField& f : TaskFields())
    if (f.Kind == TFieldKind::Flag && f.Flag == member)
      return &f;
  return nullptr;
}

void ReadTaskFields(const TFieldReadContext& context, TBackupTask& task)
{
  for (const TTaskField& f : TaskFields())
    ReadField(f, context, task);
  ApplyTaskReadRules(task);
}

void WriteTaskFields(const TFieldWriteContext& context, TBackupTask& task)
{
  // What the file holds is also what the task holds afterwards.
  if (task.ShowErrors)
    task.TaskProtMode |= ShowErrorsLogBit;
  if (task.ClearDest)
    task.SyncMode = 0;
  for (const TTaskField& f : TaskFields())
    WriteField(f, context, task);
}

void WriteShortFormFields(TMemIniFile& ini, const TBackupTask& task)
{
  static const QString keys[] = {TaskGlobalKeys::Destination, QStringLiteral("Compress"), QStringLiteral("CompressAsZip"),
                                 TaskGlobalKeys::NoCompTypes, QStringLiteral("DestMode"), QStringLiteral("ZipDefault"),
                                 TaskGlobalKeys::ZipName,     TaskGlobalKeys::LastBackup};
  const TFieldWriteContext context{.Out = ini, .ShortForm = true};
  for (const QString& key : keys)
    WriteField(*FindTaskField(key), context, task);
}

void SetTaskFieldDefaults(TBackupTask& task, const TTnSettings& settings)
{
  for (const TTaskField& f : TaskFields())
    if (f.NewTask == TNewTaskValue::RowDefault)
      SetDefault(f, settings, task);
}
