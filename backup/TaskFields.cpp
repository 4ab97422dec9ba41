/*
 * Moves a backup task's settings between memory and its task file through one ordered table of
 * rows. Reading walks the table from top to bottom and then applies the rules between fields;
 * writing first adjusts a few members and then walks the same table. Plain rows name a member with
 * its default and bounds, while custom rows call a pair of functions that handle a group of keys
 * or a whole section. The order of the rows is part of the behaviour, because several readers look
 * at members that earlier rows have filled. The short form, the new-task defaults and the lookups
 * by key or Boolean member use the same table.
 */
#include "backup/TaskFields.h"

#include "backup/FtpParamsFile.h"
#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "backup/TaskDates.h"
#include "backup/TaskEnums.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <climits>
#include <type_traits>

namespace {

const QString Global = QStringLiteral("Global");
const QString User = QStringLiteral("User");

// The largest speed limit in KiB/s the editor offers.
constexpr int MaxSpeed = 500000;

namespace R = SettingRows;

// Turns a plain settings row into a task row. The row's part is assigned through the base class,
// so the members that only a task row has keep their initial values until one of the With...
// helpers sets them.
TTaskField Field(TTaskRow row, TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  TTaskField field;
  static_cast<TTaskRow&>(field) = std::move(row);
  field.NewTask = newTask;
  return field;
}

// ---- the rows' makers

TTaskField Flag(const QString& key, bool TBackupTask::*member, bool def,
                TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  return Field(R::Flag<TTaskRow>(key, member, def), newTask);
}

// The member is a template argument of type auto, so the same maker serves members of different
// types.
template <auto Member>
TTaskField Clamped(const QString& key, int def, int min, int max, TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  return Field(R::Clamped<TTaskRow, Member>(key, def, min, max), newTask);
}

// A number in 0 ... last; another takes the default.
template <auto Member, typename T>
TTaskField Ranged(const QString& key, T def, T last)
{
  // Both limits are cast to int, so callers can pass enum members. For "SyncMode" the call gives 0
  // as default and 3 as last, so a stored 3 is kept and a stored 4 becomes 0.
  return Field(R::InRange<TTaskRow, Member>(key, int(def), 0, int(last)));
}

TTaskField Text(const QString& key, QString TBackupTask::*member, const QString& def = QString(),
                TNewTaskValue newTask = TNewTaskValue::RowDefault)
{
  return Field(R::Text<TTaskRow>(key, member, def), newTask);
}

TTaskField Password(const QString& key, QString TBackupTask::*member)
{
  return Field(R::Password<TTaskRow>(key, member));
}

// Wraps a reader and a writer of this file as a row. Both are template arguments, so the lambdas
// capture nothing; they drop the row's place because these functions name their sections and keys
// themselves. The row is marked OwnValue, so SetTaskFieldDefaults passes over it, and a new custom
// setting needs its new-task value from SetNewTaskDefaults.
template <void (*Read)(const TFieldReadContext&, TBackupTask&),
          void (*Write)(const TFieldWriteContext&, const TBackupTask&)>
TTaskField Custom(const QString& key)
{
  return Field(R::Custom<TTaskRow>(
                   key, [](const TFieldReadContext& c, const TRowPlace&, TBackupTask& task) { Read(c, task); },
                   [](const TFieldWriteContext& c, const TRowPlace&, const TBackupTask& task) { Write(c, task); }),
               TNewTaskValue::OwnValue);
}

// The function takes precedence over the row's fixed default in DefaultFor, which serves both
// reading and new tasks. A flag's function returns 1 or 0, as the row of "Compress" does.
TTaskField WithSettingsDefault(TTaskField field, int (*def)(const TTnSettings&))
{
  field.SettingsDefault = def;
  return field;
}

// The condition is evaluated on the task as filled so far, so the members it looks at must belong
// to rows higher in the table.
TTaskField ReadWhen(TTaskField field, bool (*when)(const TBackupTask&))
{
  field.ReadWhen = when;
  return field;
}

// Gives the row a second key beside its own. "EncryptFilenames" uses it for the spelling without
// the "t".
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
  // The row stays of kind Custom although it now names a Boolean member, so FindTaskFlag, which
  // asks for kind Flag, does not return it.
  field.Flag = member;
  return ShownBy(field, control);
}

// The function gives the value to write in place of the bare member, so a flag that depends on
// another can be stored as off while the member in memory keeps its state.
TTaskField WithStored(TTaskField field, bool (*stored)(const TBackupTask&))
{
  field.Stored = stored;
  return field;
}

// ---- helpers of the custom rows

QString PasswordPlace(const QString& section, const QString& key)
{
  // Gives for example "Global/PreCommand". Reading and writing a command must hand the cipher the
  // same place, so a change of this form would affect commands in existing files.
  return section + u'/' + key;
}

void WritePassword(const TFieldWriteContext& c, const QString& section, const QString& key, const QString& password)
{
  c.Text(section, key, c.StoredPassword(section, key, password));
}

// Counterpart of CommandText: a plain command is unescaped, an enciphered one is deciphered under
// its place. A command that cannot be deciphered is reported as a warning, and reading the task
// goes on.
QString ReadCommand(const TFieldReadContext& c, bool enciphered, const QString& key)
{
  const QString stored = c.In.String(Global, key);
  if (!enciphered)
    return UnescapeTaskText(stored);
  QString command;
  if (!c.Cipher->TryDecryptCommand(PasswordPlace(Global, key), stored, &command))
    c.In.Warn(Global, key, _("the command cannot be deciphered and is left out"));
  return command;
}

// The choice between cipher and escaping must follow the same flag that ReadCommand gets. The
// cipher is used only for enciphered commands, but those need a context that has one.
QString CommandText(const TFieldWriteContext& c, bool enciphered, const QString& key, const QString& command)
{
  return enciphered ? c.Cipher->EncryptCommand(PasswordPlace(Global, key), command) : EscapeTaskText(command);
}

// The keys under which one external program is stored, so that the programs before and after the
// backup share ReadProgram and WriteProgram.
struct TProgramKeys {
  QString Command;
  QString Wait;
  QString Level;
};
const TProgramKeys PreKeys{QStringLiteral("PreCommand"), QStringLiteral("PreWait"), QStringLiteral("PreErrorLevel")};
// The level of the program after the backup has a key of another pattern, "PostConditions", though
// it fills the same member ErrorLevel as "PreErrorLevel" does.
const TProgramKeys PostKeys{QStringLiteral("PostCommand"), QStringLiteral("PostWait"), QStringLiteral("PostConditions")};

// Needs task.CmdEnc to be read already; the row "EncryptCommands" therefore stands above both
// program rows. With that row moved below them, an enciphered command would be taken as plain
// text, or the reverse.
void ReadProgram(const TFieldReadContext& c, const TBackupTask& task, TExternalProg& prog, const TProgramKeys& keys)
{
  prog.Command = ReadCommand(c, task.CmdEnc == 1, keys.Command);
  prog.Wait = c.In.Bounded(Global, keys.Wait, 0, 0, 0xFFFF);
  // The default level is 1, not 0, so a file without the key differs from one that stores 0.
  prog.ErrorLevel = c.In.Bounded(Global, keys.Level, 1, 0, INT_MAX);
}

void WriteProgram(const TFieldWriteContext& c, const TBackupTask& task, const TExternalProg& prog,
                  const TProgramKeys& keys)
{
  c.Text(Global, keys.Command, CommandText(c, task.CmdEnc == 1, keys.Command, prog.Command));
  c.Number(Global, keys.Wait, prog.Wait);
  c.Number(Global, keys.Level, prog.ErrorLevel);
}

// A suffix or prefix that cannot stand in one file name (a task file from
// elsewhere could move copies out of the destination) takes the default.
void KeepSecNameInside(QString& part, const QString& fallback)
{
  // An empty part is left empty; the fallback replaces only a non-empty part that fails the check.
  if (!part.isEmpty() && !IsSecNameComponent(part))
    part = fallback;
}

// ---- the custom rows, in the order of the table

void ReadDestination(const TFieldReadContext& c, TBackupTask& task)
{
  task.Destination = c.In.String(Global, TaskGlobalKeys::Destination);
  if (!task.Destination.isEmpty()) {
    // Removing before prepending keeps the destination in the history once, at the front: with a
    // history of B, A and the destination A, the result is A, B. An empty destination leaves the
    // history as it was.
    task.DestHistory.removeAll(task.Destination);
    task.DestHistory.prepend(task.Destination);
  }
  // The file system is looked up only when the caller asks for it; otherwise TargetType keeps the
  // value it had before reading.
  if (c.Options.ProbeDestination)
    task.TargetType = GetFileSystem(task.Destination);
}

void WriteDestination(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Text(Global, TaskGlobalKeys::Destination, task.Destination);
}

const QString NoteKey = QStringLiteral("Note");

void ReadNote(const TFieldReadContext& c, TBackupTask& task)
{
  task.TaskNote = UnescapeTaskText(c.In.String(Global, NoteKey));
}

void WriteNote(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Text(Global, NoteKey, EscapeTaskText(task.TaskNote));
}

const QString DriveIdKey = QStringLiteral("DriveId");

void ReadDriveId(const TFieldReadContext& c, TBackupTask& task)
{
  // The drive id of the preferences is the default here, so it is handed over at reading instead
  // of standing in the table as a fixed value.
  task.DriveId = c.In.String(Global, DriveIdKey, c.Settings.OtherSettings.DefDriveId);
}

void WriteDriveId(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Text(Global, DriveIdKey, task.DriveId);
}

void ReadFtpSection(const TFieldReadContext& c, TBackupTask& task)
{
  // The row has the name "[Ftp]", which stands for a section and not for a key in "Global". The
  // cipher is dereferenced, so this row needs a context with one; the same holds for its writer
  // and for the mail row.
  ReadFtpParams(c.In, FtpSection, task.FtpPar, *c.Cipher);
}

void WriteFtpSection(const TFieldWriteContext& c, const TBackupTask& task)
{
  WriteFtpParams(c.Out, FtpSection, task.FtpPar, *c.Cipher);
}

const QString SpeedKey = QStringLiteral("Speed");

// Older files keep the limit in section "Ftp".
void ReadSpeed(const TFieldReadContext& c, TBackupTask& task)
{
  // The old limit serves as default for the new key and also replaces a new value of 0. With 200
  // in "Ftp", a "Global" value of 500 gives 500, while a missing or zero value gives 200.
  // WriteSpeed puts the limit in "Global".
  const int oldSpeed = c.In.Bounded(FtpSection, SpeedKey, 0, 0, MaxSpeed);
  task.MaxRate = c.In.Bounded(Global, SpeedKey, oldSpeed, 0, MaxSpeed);
  if (task.MaxRate == 0 && oldSpeed > 0)
    task.MaxRate = oldSpeed;
}

void WriteSpeed(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Number(Global, SpeedKey, task.MaxRate);
}

const QString SendMailKey = QStringLiteral("SendMail");

// The mode needs the mail section read first; the writer puts the section after it.
void ReadMail(const TFieldReadContext& c, TBackupTask& task)
{
  ReadMailData(c.In, MailSection, task.MailData, *c.Cipher);
  const TMailMode mode = c.In.Enum(Global, SendMailKey, TMailMode::mmNone, TMailMode::mmError);
  // Without a server or without recipients no mail can be sent, so the mode falls back to mmNone
  // whatever the key says. Saving the task afterwards stores mmNone as well.
  task.MailMode = (task.MailData.SMTP.isEmpty() || task.MailData.Recipients.isEmpty()) ? TMailMode::mmNone : mode;
}

void WriteMail(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Number(Global, SendMailKey, int(task.MailMode));
  WriteMailData(c.Out, MailSection, task.MailData, *c.Cipher);
}

// "#": no types; empty: the program's list. The short form writes an empty
// list as empty, which reads back as the program's list.
void ReadNoComp(const TFieldReadContext& c, TBackupTask& task)
{
  // Three cases: "#" empties the list, an empty or missing value copies the list of the
  // preferences, and other text is the list itself. Since an empty value already means the
  // program's list, a deliberately empty list needs the "#" in the full form.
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
  c.Text(Global, TaskGlobalKeys::NoCompTypes, none ? QStringLiteral("#") : ListToCommaText(task.AktNoComp));
}

const QString EncryptKey = QStringLiteral("Encrypt");

void ReadEncrypt(const TFieldReadContext& c, TBackupTask& task)
{
  // One number holds both the switch and the key choice: 0 is off, 1 is on with ekAuto, 2 is on
  // with ek128 and 3 is on with ek256. LastCrypt keeps the number as read, so that the row
  // "ChangedEnc" can tell at writing whether encryption was switched since.
  const int value = c.In.Bounded(Global, EncryptKey, 0, 0, 3);
  task.LastCrypt = value;
  task.Encrypt = value > 0;
  task.EncKey = value == 2 ? TEncKeyChoice::ek128 : value == 3 ? TEncKeyChoice::ek256 : TEncKeyChoice::ekAuto;
}

void WriteEncrypt(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Number(Global, EncryptKey, task.EncryptValue());
}

const QString CryptPwdKey = QStringLiteral("Password");

void ReadCryptPwd(const TFieldReadContext& c, TBackupTask& task)
{
  // The password is taken whatever "FixPassword" says; ApplyTaskReadRules clears it later when the
  // task is not encrypted.
  task.CryptPwd = c.Password(Global, CryptPwdKey);
}

void WriteCryptPwd(const TFieldWriteContext& c, const TBackupTask& task)
{
  // The password goes to the file only when the task is set to keep it. Otherwise an empty one is
  // passed on, so a password held only in memory is not stored.
  WritePassword(c, Global, CryptPwdKey, task.FixPwd ? task.CryptPwd : QString());
}

const QString BufferKey = QStringLiteral("BufferSize");

// In bytes; 0 stands for the preferences' size.
void ReadBufferSize(const TFieldReadContext& c, TBackupTask& task)
{
  const TTnCopySettings& copy = c.Settings.CopySettings;
  // The default and the upper bound depend on BuFtp, which the first row of the table fills. If
  // that row stood further down, an ftp task would get the bounds of a local one.
  const int def = task.BuFtp ? copy.FTPBufferSize : copy.BufferSize;
  // The text is compared before the number is bounded, so a stored "0" selects the preferences'
  // size directly instead of being handled as a size outside the bounds.
  task.TaskBufferSize = c.In.String(Global, BufferKey).trimmed() == u'0'
                            ? def
                            : c.In.Bounded(Global, BufferKey, def, TaskBufferBounds::Min,
                                           task.BuFtp ? TaskBufferBounds::FtpMax : TaskBufferBounds::LocalMax);
}

void WriteBufferSize(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Number(Global, BufferKey, task.TaskBufferSize);
}

const QString CompareModeKey = QStringLiteral("CompareMode");

// Older files hold two flags instead of the mode.
void ReadCompareMode(const TFieldReadContext& c, TBackupTask& task)
{
  // The new key wins as soon as it exists, even with the value 0, and the old flags are then not
  // looked at.
  if (c.In.ValueExists(Global, CompareModeKey)) {
    task.CompareMode = c.In.Bounded(Global, CompareModeKey, 0, 0, 3);
    return;
  }
  const bool exact = c.In.Bool(Global, QStringLiteral("CompareExact"), false);
  const bool size = c.In.Bool(Global, QStringLiteral("CompareSize"), false);
  // "CompareSize" counts only together with "CompareExact": neither flag or size alone gives 0,
  // exact alone gives 1, both give 2. Mode 3 has no counterpart in the old flags.
  task.CompareMode = !exact ? 0 : size ? 2 : 1;
}

void WriteCompareMode(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Number(Global, CompareModeKey, task.CompareMode);
}

const QString ReplCharKey = QStringLiteral("ReplChar");

void ReadReplChar(const TFieldReadContext& c, TBackupTask& task)
{
  const int code = c.In.Bounded(Global, ReplCharKey, 126, 0, 0xFFFF);
  // Codes up to 31 are control characters and become a null QChar, which the next test rejects.
  // The default 126 is "~" itself.
  const QChar ch = (code > 0x1F && code <= 0xFFFF) ? QChar(char16_t(code)) : QChar();
  // A surrogate is half of a UTF-16 pair and no character by itself, so it is refused along with
  // characters that cannot form a file name. For a stored 10 the result is a warning and "~".
  if (ch.isNull() || ch.isSurrogate() || !IsValidFileName(QString(ch))) {
    c.In.Warn(Global, ReplCharKey, _("%1 is no character for file names, \"~\" is taken").arg(code));
    task.ReplChar = u'~';
  } else {
    task.ReplChar = ch;
  }
}

void WriteReplChar(const TFieldWriteContext& c, const TBackupTask& task)
{
  c.Number(Global, ReplCharKey, task.ReplChar.unicode());
}

const QString UsernameKey = QStringLiteral("Username");
const QString UserPwdKey = QStringLiteral("Password");

// An account given on the command line replaces the section, and is not written.
void ReadUserSection(const TFieldReadContext& c, TBackupTask& task)
{
  // The account of the command line is taken whole, name and password, and the section is not
  // looked at. The test on the name must match the one in WriteUserSection; otherwise an account
  // meant for one run could end up in the file.
  if (!c.Options.CmdAltUser.Username.isEmpty()) {
    task.UserAccount = c.Options.CmdAltUser;
    return;
  }
  const QString name = c.In.String(User, UsernameKey);
  // The password is read only when there is a name; without one the task keeps the account it had.
  if (!name.isEmpty())
    task.UserAccount = TUserAccount{name, c.Password(User, UserPwdKey)};
}

void WriteUserSection(const TFieldWriteContext& c, const TBackupTask& task)
{
  // Dereferences the options, so this row cannot be written with a context that has none, such as
  // that of the short form.
  if (!c.Options->CmdAltUser.Username.isEmpty())
    return;
  c.Text(User, UsernameKey, task.UserAccount.Username);
  WritePassword(c, User, UserPwdKey, task.UserAccount.Password);
}

// Method 5 stores the name from its first "-" on; the root directory stands before it.
void ReadZipName(const TFieldReadContext& c, TBackupTask& task)
{
  // Relies on the rows "DestMode" and "ZipDefault" above it: the first decides how the stored text
  // is read, the second gives the name used when the key is missing or the result is empty.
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
    // In this mode "Root-data.zip" is stored as "-data.zip", and the reader puts the current root
    // directory's text in front again. A name without "-" is stored as empty.
    const qsizetype dash = task.ZipName.indexOf(u'-');
    stored = dash < 0 ? QString() : task.ZipName.mid(dash);
  }
  c.Text(Global, TaskGlobalKeys::ZipName, stored);
}

const QString ZipSizeKey = QStringLiteral("ZipSize");

void ReadZipSize(const TFieldReadContext& c, TBackupTask& task)
{
  // 0 means that the archive is not split, so it passes without a warning. A negative size becomes
  // 0, and a size from 1 to just below MinZipSegmentSize is raised to that minimum, both with a
  // warning.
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
  c.Int64(Global, ZipSizeKey, task.MaxZipSize);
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
  // The counts must be split off before the suffix is checked as a file name part, so that the
  // check sees the suffix without them. WriteBakCopies joins suffix and counts again under the one
  // key, so both calls must handle the same three counts in the same order.
  SplitSecSuffix(bak.FileSuffix, bak.MaxHist, bak.MinHist, bak.AgeInWeeks);
  KeepSecNameInside(bak.DirPrefix, sec.BakPrefix);
  KeepSecNameInside(bak.FileSuffix, sec.BakSuffix);
}

void WriteBakCopies(const TFieldWriteContext& c, const TBackupTask& task)
{
  const TSecSettings& bak = task.BakSec;
  c.Number(Global, BakSecModeKey, int(bak.DirMode));
  c.Text(Global, BakPrefixKey, bak.DirPrefix);
  c.Text(Global, BakSuffixKey, JoinSecSuffix(bak.FileSuffix, bak.MaxHist, bak.MinHist, bak.AgeInWeeks));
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
  // With sdNone an empty file suffix is not accepted and takes that of the preferences; in the
  // other modes an empty suffix stays.
  if (sync.DirMode == TSecDirMode::sdNone && sync.FileSuffix.isEmpty())
    sync.FileSuffix = sec.SyncSuffix;
  KeepSecNameInside(sync.DirPrefix, sec.SyncPrefix);
  KeepSecNameInside(sync.DirSuffix, QString());
  KeepSecNameInside(sync.FileSuffix, sec.SyncSuffix);
}

void WriteSyncCopies(const TFieldWriteContext& c, const TBackupTask& task)
{
  const TSecSettings& sync = task.SyncSec;
  c.Number(Global, SyncSecModeKey, int(sync.DirMode));
  c.Text(Global, SyncPrefixKey, sync.DirPrefix);
  c.Text(Global, DirSuffixKey, sync.DirSuffix);
  c.Text(Global, SyncSuffixKey, sync.FileSuffix);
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
  // The stored text is kept beside the parsed time. When it cannot be parsed, the time becomes 0,
  // which stands for no last backup.
  task.LastBuTime = c.In.String(Global, TaskGlobalKeys::LastBackup);
  TDateTime last = 0;
  task.LastBackupTime = TryParseTaskDateTime(task.LastBuTime, last) ? last : 0;
}

void WriteLastBackup(const TFieldWriteContext& c, const TBackupTask& task)
{
  // The text is made from the parsed time and not from LastBuTime, so an entry that could not be
  // parsed is written back as empty.
  c.Text(Global, TaskGlobalKeys::LastBackup,
                    task.LastBackupTime != 0 ? TaskDateTimeText(task.LastBackupTime) : QString());
}

// Condition for reading "AllowJunctions" and "FollowJunctions". It depends on "IgnoreJunctions",
// whose row stands directly above them.
bool FollowsLinks(const TBackupTask& task)
{
  return !task.IgnoreJunctions;
}

std::vector<TTaskField> MakeTaskFields()
{
  using T = TBackupTask;
  // Marks rows that SetTaskFieldDefaults must leave alone although they have a default for
  // reading.
  constexpr TNewTaskValue Own = TNewTaskValue::OwnValue;
  // Place a new row below those its reader depends on. A group is listed under one key, such as
  // "BakSecMode", and its other keys appear only in its functions. The Stored conditions write
  // derived values: "CompressAsZip" is on only if compression is on too, and "ChangedEnc" is on
  // when encryption differs from the state last read, for example with LastCrypt 2 and Encrypt now
  // off.
  return {
      Flag("FtpBackup", &T::BuFtp, false),
      Custom<ReadDestination, WriteDestination>(TaskGlobalKeys::Destination),
      Custom<ReadNote, WriteNote>(NoteKey),
      Password("TaskPwd", &T::TaskPwd),
      Custom<ReadDriveId, WriteDriveId>(DriveIdKey),
      Custom<ReadFtpSection, WriteFtpSection>(QStringLiteral("[Ftp]")),
      Custom<ReadSpeed, WriteSpeed>(SpeedKey),
      Flag("MaxLoad", &T::FullSpeed, true),
      Ranged<&T::TaskPriority>("Priority", TThreadPriority::tpNormal, TThreadPriority::tpTimeCritical),
      Custom<ReadMail, WriteMail>(SendMailKey),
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
      Custom<ReadNoComp, WriteNoComp>(TaskGlobalKeys::NoCompTypes),
      ShownBy(Custom<ReadEncrypt, WriteEncrypt>(EncryptKey), &T::Encrypt, "cbEncrypt"),
      ShownBy(WithStored(WithOldKey(Flag("EncryptFilenames", &T::EncNames, false), "EncrypFilenames"),
                         [](const TBackupTask& t) { return t.Encrypt && t.EncNames; }),
              "cbEncNames"),
      WithStored(Flag(TaskGlobalKeys::ChangedEnc, &T::EncChg, false, Own),
                 [](const TBackupTask& t) { return t.Encrypt != (t.LastCrypt != 0); }),
      ShownBy(Flag("FixPassword", &T::FixPwd, false), "cbFixPwd"),
      Custom<ReadCryptPwd, WriteCryptPwd>(CryptPwdKey),
      Ranged<&T::FnMode>("ChangeNames", TTextChange::tcNone, TTextChange::tcUpper),
      Custom<ReadBufferSize, WriteBufferSize>(BufferKey),
      Clamped<&T::CopyTimeout>("Timeout", 60, 0, 3600),
      Clamped<&T::TimeOutMax>("TimeoutMax", 5, 0, 1000, Own),
      WithSettingsDefault(Clamped<&T::TaskProtMode>("LogFile", 0, 0, 0xFFFF),
                          [](const TTnSettings& s) { return s.LogSettings.LogMode & TaskLogModeMask; }),
      Text("LogName", &T::TaskLogName, QString(), Own),
      Clamped<&T::DeltaTime>("Timespan", 2, 0, 86400),
      Clamped<&T::DstIgnore>("IgnoreDst", 2, 0, 3),
      Custom<ReadCompareMode, WriteCompareMode>(CompareModeKey),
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
      Custom<ReadReplChar, WriteReplChar>(ReplCharKey),
      Custom<ReadUserSection, WriteUserSection>(QStringLiteral("[User]")),
      Ranged<&T::DestMode>("DestMode", DestModes::SeparateDrives, DestModes::ZipPerSubDir),
      Text("ZipDefault", &T::UserZipName, DefaultZipName, Own),
      Custom<ReadZipName, WriteZipName>(TaskGlobalKeys::ZipName),
      Custom<ReadZipSize, WriteZipSize>(ZipSizeKey),
      Ranged<&T::SyncMode>("SyncMode", 0, 3),
      Flag("SyncBefore", &T::SyncBefore, false),
      Flag("UseRecycler", &T::SyncRecycle, false),
      ShownBy(Flag("BakFiles", &T::KeepBak, false), "KeepBakCB"),
      Custom<ReadBakCopies, WriteBakCopies>(BakSecModeKey),
      ShownBy(Flag("SyncFiles", &T::KeepSync, false), "KeepSyncCB"),
      Custom<ReadSyncCopies, WriteSyncCopies>(SyncSecModeKey),
      ShownBy(Flag("CopySummary", &T::CopySummary, false), "cbCopySummary"),
      ShownBy(Flag("CopyAltStreams", &T::Xattrs, false), "cbXattrs"),
      ShownBy(Flag("CopyPermissions", &T::CopyPerms, false), "cbCopyPerms"),
      ShownBy(Flag("CreationTime", &T::CreationTime, true), "cbCreationTime"),
      ShownBy(Flag("CopyNoAttributes", &T::NoAttributes, false), "cbNoAttributes"),
      ShownBy(Flag("EmptyDirs", &T::DelDir, false), "cbDelDir"),
      Clamped<&T::CmdEnc>("EncryptCommands", 0, 0, 1),
      Custom<ReadPreProgram, WritePreProgram>(PreKeys.Command),
      Custom<ReadPostProgram, WritePostProgram>(PostKeys.Command),
      Flag("ClearDest", &T::ClearDest, false),
      ShownBy(Flag("ArchBit", &T::ResetChanged, false), "ResetChangedCB"),
      ShownBy(Flag("UseArch", &T::UseChanged, false), "UseChangedCB"),
      ShownBy(Flag("OnlyArch", &T::ArchFile, false, Own), "cbArchFile"),
      Clamped<&T::BackupCount>(TaskGlobalKeys::BackupCount, 1, 0, MaxBackupCount),
      Custom<ReadLastBackup, WriteLastBackup>(TaskGlobalKeys::LastBackup),
  };
}

void SetDefault(const TTaskField& f, const TTnSettings& settings, TBackupTask& task)
{
  // Uses the same DefaultFor as ReadField, so a new task and a file that lacks the key start from
  // the same value.
  SetRowDefault(f, task, f.DefaultFor(settings));
}

void ReadField(const TTaskField& f, const TFieldReadContext& c, TBackupTask& task)
{
  ReadSettingRow(f, c, Global, task, f.DefaultFor(c.Settings));
}

void WriteField(const TTaskField& f, const TFieldWriteContext& c, const TBackupTask& task)
{
  WriteSettingRow(f, c, Global, task);
}

// The rules between fields, in the order they build on each other.
void ApplyTaskReadRules(TBackupTask& task)
{
  // These rules run after the whole table, because some of them need members of rows further down:
  // file-name encryption, for example, depends on "DestMode", which is read later than
  // "EncryptFilenames".
  task.ZipCompress = task.ZipCompress && task.Compress;
  const bool zip = DestModes::IsZipMode(task.DestMode);
  task.EncNames = task.EncNames && task.Encrypt && zip;
  // Must come before the test of the password. An unencrypted task then has FixPwd off, reaches
  // the second branch and loses its password; an encrypted task with FixPwd but an empty password
  // only loses FixPwd.
  task.FixPwd = task.FixPwd && task.Encrypt;
  if (task.CryptPwd.isEmpty() && task.FixPwd)
    task.FixPwd = false;  // encryption stays on, the password is asked for
  else if (!task.Encrypt)
    task.CryptPwd.clear();
  // ShowErrors has no row of its own; it is one bit of the number stored as "LogFile", and
  // WriteTaskFields puts it back there.
  task.ShowErrors = (task.TaskProtMode & ShowErrorsLogBit) != 0;
  // Must precede the next test, which looks at the corrected ClearDest. In a zip mode with
  // ClearDest on and UseChanged off, ClearDest is switched off, ResetChanged is kept and ArchFile
  // is cleared.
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
  // Built at the first call and kept until the program ends, so pointers from the two lookups stay
  // valid. The table copies string constants of this file, so the first call must not come from a
  // static initialiser that may run before them.
  static const std::vector<TTaskField> fields = MakeTaskFields();
  return fields;
}

const TTaskField* FindTaskField(const QString& key)
{
  // Returns null for an unknown key. The other keys of a group are not rows, so ask for the key
  // the row carries.
  return FindSettingRow(TaskFields(), key);
}

const TTaskField* FindTaskFlag(bool TBackupTask::*member)
{
  // Asks for the kind as well as the member, so a custom row with a check box, such as "Encrypt",
  // is not found here and the result is null.
  for (const TTaskField& f : TaskFields())
    if (f.Kind == TFieldKind::Flag && f.Flag == member)
      return &f;
  return nullptr;
}

void ReadTaskFields(const TFieldReadContext& context, TBackupTask& task)
{
  // The task is filled row by row and not reset first, so a reader that leaves a member alone
  // keeps what the caller's task held.
  for (const TTaskField& f : TaskFields())
    ReadField(f, context, task);
  ApplyTaskReadRules(task);
}

void WriteTaskFields(const TFieldWriteContext& context, TBackupTask& task)
{
  // What the file holds is also what the task holds afterwards.
  if (task.ShowErrors)
    task.TaskProtMode |= ShowErrorsLogBit;
  // Changed before the loop because the row "SyncMode" is written earlier than "ClearDest". This
  // adjustment and the one above are why the task is not const here.
  if (task.ClearDest)
    task.SyncMode = 0;
  for (const TTaskField& f : TaskFields())
    WriteField(f, context, task);
}

void WriteShortFormFields(TMemIniFile& ini, const TBackupTask& task)
{
  // Each key must have a row, since the result of FindTaskField is dereferenced without a test.
  // The rows must also do without cipher and options, because both are null in this context; a
  // password or the user section could not be added here.
  static const QString keys[] = {TaskGlobalKeys::Destination, QStringLiteral("Compress"), QStringLiteral("CompressAsZip"),
                                 TaskGlobalKeys::NoCompTypes, QStringLiteral("DestMode"), QStringLiteral("ZipDefault"),
                                 TaskGlobalKeys::ZipName,     TaskGlobalKeys::LastBackup};
  // The last argument marks the short form, which makes WriteNoComp store an empty list as empty
  // instead of "#".
  const TFieldWriteContext context(ini, nullptr, nullptr, true);
  for (const QString& key : keys)
    WriteField(*FindTaskField(key), context, task);
}

void SetTaskFieldDefaults(TBackupTask& task, const TTnSettings& settings)
{
  // Rows marked OwnValue, including the custom ones, keep what the task holds, so this alone does
  // not make a complete new task.
  for (const TTaskField& f : TaskFields())
    if (f.NewTask == TNewTaskValue::RowDefault)
      SetDefault(f, settings, task);
}

