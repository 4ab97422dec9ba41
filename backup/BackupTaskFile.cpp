/*
 * Moves a backup task between its ini file and the task model: a full read, a full write, and a
 * small update of the run's rows in an existing file. Each of the three opens the file itself and
 * turns a thrown Exception into a text in its result, so callers test the result instead of
 * catching. Fields come before entries when reading, because the entries are resolved with values
 * of the task such as DestMode and NoVolCheck. The full read and write both hand the task's
 * StoredSecrets to the cipher, while the update after a run uses no cipher at all.
 */
#include "backup/BackupTaskFile.h"

#include "backup/DirFilters.h"
#include "backup/FtpParamsFile.h"

#include "backup/TaskDates.h"
#include "backup/TaskFields.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/InputLimits.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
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

// The keys of section "Unicode".
namespace Keys {
const QString Program = QStringLiteral("Program");
const QString Version = QStringLiteral("Version");
}  // namespace Keys

namespace R = SettingRows;

// What a run writes back into [Global]. The task file's rows of ChangedEnc
// and LastBackup write the task's values; after a run the encryption is no
// longer changed and the last backup is the run's start.
struct TRunStamp {
  int BackupCount = 0;
  QString LastBackup;
};
using TStampRow = TSettingRow<TRunStamp>;

const std::vector<TStampRow>& RunStampRows()
{
  static const std::vector<TStampRow> rows{
      R::FixedFlag<TStampRow>(TaskGlobalKeys::ChangedEnc, false),
      R::Number<TStampRow, &TRunStamp::BackupCount>(TaskGlobalKeys::BackupCount, 0),
      R::Text<TStampRow>(TaskGlobalKeys::LastBackup, &TRunStamp::LastBackup),
  };
  return rows;
}

const TStampRow& EncodingRow()
{
  static const TStampRow row = R::Fixed<TStampRow>(QStringLiteral("Encoding"), QStringLiteral("UTF-16LE"));
  return row;
}

// A task without entries says so.
const TStampRow& NoEntriesRow()
{
  static const TStampRow row = R::FixedNumber<TStampRow>(TaskKeys::DirCount, 0);
  return row;
}

// Passwords stored whole that older versions cut at 64 bytes or force into
// 8-bit characters.
QStringList PasswordWarnings(const TBackupTask& task, const TTaskWriteOptions& options, const QString& fileName)
{
  // Some passwords here are temporaries made by the conditional. Brace initialisation binds them
  // to the reference members and keeps them alive as long as the array, which assigning them later
  // would not do.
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
  // The three-argument arg() fills its markers in one pass, so a file name that itself holds "%2"
  // is not filled in again.
  QStringList warnings;
  for (const auto& p : places)
    if (!FitsOldReaders(p.password))
      warnings << _("Task file \"%1\", section [%2], key %3: the password is longer than 64 bytes or holds "
                    "characters beyond ASCII; older versions cannot use it")
                      .arg(fileName, p.section, QString::fromLatin1(p.key));
  return warnings;
}

// The log the task writes: the program's default log without a name,
// else the name with the destination's placeholders, in the log folder
// unless absolute.
QString DeriveLastLogFile(const TBackupTask& task, const QString& fileName, const TTaskFileEnv& env)
{
  // ReadTaskFile calls this after the entries are read, since the placeholders take the volume
  // name of the first entry. Without entries that name is empty.
  if (task.TaskLogName.isEmpty())
    return env.DefaultLogFile;
  const QString volume = task.Entries.IsEmpty() ? QString() : task.Entries[0].VName;
  const QString dest = ExpandVolumePlaceholders(GetResolvedVolumePath(task.Destination, false), volume, task.BackupCount);
  return MakeLogFileName(task.TaskLogName, fileName, dest, true);
}

void WriteProgramInfo(TUnicodeIniFile& ini, const TTaskFileEnv& env)
{
  ini.WriteProgramInfo(Keys::Program, env.ProgramName);
  ini.WriteProgramInfo(Keys::Version, env.ProgramVersion);
}

bool HoldsPasswords(const TBackupTask& task)
{
  // Decides whether WriteTaskFile narrows the file's mode. CryptPwd counts only together with
  // FixPwd, and a CmdEnc of 1 counts even when every password is empty.
  return !task.TaskPwd.isEmpty() || (task.FixPwd && !task.CryptPwd.isEmpty()) || !task.FtpPar.Password.isEmpty()
         || !task.FtpPar.Proxy.Password.isEmpty() || !task.MailData.Password.isEmpty()
         || !task.MailData.CryptKey.isEmpty() || !task.UserAccount.Password.isEmpty() || task.CmdEnc == 1;
}

QString CannotUpdateLine(const QString& fileName)
{
  return QStringLiteral("  *** ") + SafeFormat(_("Could not update task file: \"%s\""), {fileName});
}

}  // namespace

// The defaults are built once, on the first call, and live until the program ends. With
// env.Settings set, the reference is valid only as long as the object it points to.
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
  // A file that cannot be opened or has fewer than two bytes is not reported as cut off. The seek
  // below relies on there being two bytes.
  if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < 2)
    return false;
  // A UTF-16 file holds whole characters.
  if (file.read(2) == QByteArray("\xff\xfe", 2) && file.size() % 2 != 0)
    return true;
  // The last two bytes decide: 0A 00 is a whole UTF-16 line feed, while 0D 00 means that the line
  // feed is lacking and gives true.
  file.seek(file.size() - 2);
  const QByteArray last = file.read(2);
  // UTF-16 LE "\n", or an 8-bit "\n" of a file written by hand.
  return last != QByteArray("\n\0", 2) && !last.endsWith('\n');
}

QString TaskFileCutOffText(const QString& fileName)
{
  return SafeFormat(_("The task file \"%s\" ends in the middle of a line: it may be cut off"), {fileName});
}

QString NotATaskFileReason(const QString& fileName)
{
  const QFileInfo info(fileName);
  // QFileInfo follows symbolic links, so a link to a regular file passes, and a link whose target
  // is gone counts as nothing there.
  if (!info.exists() || info.isFile())
    return QString();
  return SafeFormat(info.isDir() ? _("\"%s\" is a folder, not a task file")
                                 : _("\"%s\" is not a regular file (fifo, socket or device), not a task file"),
                    {fileName});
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
  // Set before the size check, so a refused or faulty file still leaves its name in the task. A
  // missing file has returned above and leaves the task untouched.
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
      ReadTaskFields({in, cipher, PreferencesOf(env), options}, task);
      task.MaskExprs = ReadDirFilter(in);
    }
    // Read for an import too, and bounded, because the count comes from the file and drives the
    // reading of the entries.
    const int dirCount = in.Count(Global, TaskKeys::DirCount, TInputLimits::MaxTaskEntries);
    // A OneDirectory task with a DirCount of 2 loses ClearDest here, while one with a DirCount of
    // 1 keeps what was read. The test needs both DestMode and the count, hence its place after the
    // two reads.
    if (options.LoadAll && (DestModes::IsZipMode(task.DestMode) || (task.DestMode == DestModes::OneDirectory && dirCount > 1)))
      task.ClearDest = false;
    // These values replace whatever the caller put into options.Entries. In an import they come
    // from the task that receives the entries, not from the file being read.
    TEntryReadOptions entryOptions = options.Entries;
    entryOptions.NewPeriod = task.NewPeriod;
    entryOptions.DirOptions.NoVolCheck = task.NoVolCheck;
    entryOptions.DirOptions.SkipDir = task.SkipDir;
    entryOptions.DirOptions.DestMode = task.DestMode;
    entryOptions.DirOptions.UserName = task.UserAccount.Username;
    // False means a cancelled prompt; faults in the file arrive as exceptions. After a cancel the
    // folder filters are not applied, but the log name and the warnings are still filled in.
    result.Ok = ReadSourceEntries(in, dirCount, entryOptions, task.Entries);
    result.Cancelled = !result.Ok;
    // The masks tag folders as the editor shows them, for the run too.
    if (result.Ok)
      ApplyTaskDirFilters(task);
    if (options.LoadAll)
      task.LastLogFile = DeriveLastLogFile(task, fileName, env);
    result.Warnings = in.Warnings();
  } catch (const Exception& e) {
    // Ok may already be true when a later step throws, such as applying the filters, so it has to
    // be taken back. Warnings gathered up to the fault are not passed on.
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
  // Moves the destination to the front without a duplicate: the history A, B with destination B
  // becomes B, A. This stays in the model even if the write fails.
  if (!task.Destination.isEmpty()) {
    task.DestHistory.removeAll(task.Destination);
    task.DestHistory.prepend(task.Destination);
  }
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWriteCleared);
    const TSettingSink out(ini);
    WriteSettingRow(EncodingRow(), out, Unicode, TRunStamp());
    WriteProgramInfo(ini, env);
    // A task without entries gets the short form: no cipher is made, no password warnings are
    // gathered, and DirCount is written as 0.
    if (task.Entries.IsEmpty()) {
      WriteShortFormFields(ini, task);
      WriteSettingRow(NoEntriesRow(), out, Global, TRunStamp());
    } else {
      const TTaskCipher cipher(env.PasswordKey, &task.StoredSecrets);
      WriteTaskFields(TFieldWriteContext(ini, &cipher, &options), task);
      // Filled before Save, so a failed write can return warnings beside its error.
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
  // Lets a read-only file be updated: mode 0444 becomes 0644 for the time of the update, and the
  // saved bits go back at the end.
  QFile::setPermissions(fileName, permissions | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    WriteProgramInfo(ini, env);
    ini.DeleteKey(Global, Keys::Program);
    ini.DeleteKey(Global, Keys::Version);
    // The model changes before the file does. If Save fails, a BackupCount raised from 7 to 8
    // stays 8 in memory while the file was not updated. LastCrypt is set in the model only, as the
    // stamp rows do not hold it.
    task.EncChg = false;
    task.LastCrypt = task.Encrypt ? 1 : 0;
    ++task.BackupCount;
    const TSettingSink out(ini);
    WriteSettingRows(RunStampRows(), out, Global,
                     TRunStamp{task.BackupCount, TaskDateTimeText(DateTimeFromQt(startTime))});
    // Section i takes the counters of list entry i, so the list must still be in the order of the
    // file's sections; otherwise entries would get each other's counters.
    for (int i = 0; i < task.Entries.Count(); ++i)
      WriteEntryCounts(out, EntrySectionName(i), task.Entries[i]);
    // A failed write gets the general line with the file name. Other exceptions, such as one from
    // opening the file, reach the outer handler and log their own message.
    try {
      ini.Save();
      result.Ok = true;
    } catch (const EWriteError&) {
      result.LogLine = CannotUpdateLine(fileName);
    }
  } catch (const Exception& e) {
    result.LogLine = QStringLiteral("  *** ") + e.Message();
  }
  // Reached after success and after a caught failure alike, so the file does not keep the widened
  // mode.
  QFile::setPermissions(fileName, permissions);
  return result;
}
