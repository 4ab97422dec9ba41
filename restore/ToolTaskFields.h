#pragma once
// The keys of a tool task's own section ("Restore", "Verify", "Cleanup"),
// each declared once: its key, its default and the member of the task that
// holds it. The task file's reader and writer and the writer of the
// settings section go through these rows, so no key is spelt twice.
//
// The rows stand in the order the writer puts the keys, and the reader
// takes them in that order; the rules between values that hold once all
// are read (an archive layout needs an archive) follow the rows, in the
// form's Rules. A row of kind Custom reads and writes its keys itself; such
// a row may stand for keys that hang together (the security copies, the
// filter). The frame around the rows (the task's state before and after,
// the sections below the job's) is ReadToolTask and WriteToolTask.
//
// Run-thread or GUI thread, one task at a time.

#include "backup/BackupTaskFile.h"
#include "backup/FtpParamsFile.h"
#include "backup/MailData.h"
#include "backup/TaskDates.h"
#include "backup/TaskEnums.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskRowSource.h"
#include "backup/TaskSecrets.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PreferencesFwd.h"
#include "restore/ToolJobs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TTaskIniFile;
class TTextFilter;

// What a row reads through: the task file (or settings file) with the
// place of the row, its cipher and the program's preferences.
class TToolFieldRead : public TTaskRowSource {
public:
  // cipher null for the settings file, which holds no password.
  TToolFieldRead(const TTaskIniReader& in, const QString& section, const QString& key, const TTaskCipher* cipher,
                 const TTnSettings& settings)
      : TTaskRowSource(in, cipher), Section(section), Key(key), Settings(settings)
  {
  }

  const QString& Section;
  const QString& Key;
  const TTnSettings& Settings;
};

class TToolFieldWrite : public TTaskRowSink {
public:
  // cipher null for the settings file.
  TToolFieldWrite(TMemIniFile& out, const QString& section, const QString& key, const TTaskCipher* cipher)
      : TTaskRowSink(out, cipher), Section(section), Key(key)
  {
  }

  const QString& Section;
  const QString& Key;
};

using TToolFieldKind = TRowKind;

template <class Task>
using TToolField = TSettingRow<Task, TToolFieldRead, TToolFieldWrite>;

// How a tool names its file's parts in its task.
template <class Task>
struct TToolTaskForm {
  QString Section;
  std::vector<TToolField<Task>> Fields;
  void (*Rules)(Task&) = nullptr;
  QString Task::*JobName = nullptr;  // the task file read or written last
  bool Task::*Ftp = nullptr;         // the backup lies on an FTP server
  bool Task::*Loading = nullptr;     // while a task file is read
};

// ---- the rows' makers
namespace ToolFields {

template <class Task>
TToolField<Task> Flag(const QString& key, bool Task::*member, bool def)
{
  return SettingRows::Flag<TToolField<Task>>(key, member, def);
}

template <class Task>
TToolField<Task> NotFlag(const QString& key, bool Task::*member, bool def)
{
  return SettingRows::NotFlag<TToolField<Task>>(key, member, def);
}

// A number in 0 ... max; another takes the default.
template <class Task, auto Member>
TToolField<Task> Ranged(const QString& key, int def, int max)
{
  return SettingRows::InRange<TToolField<Task>, Member>(key, def, 0, max);
}

// A number; one outside min ... max takes the nearer bound, with a warning.
template <class Task, auto Member>
TToolField<Task> Clamped(const QString& key, int def, int min, int max)
{
  return SettingRows::Clamped<TToolField<Task>, Member>(key, def, min, max);
}

// Missing: empty.
template <class Task>
TToolField<Task> Text(const QString& key, QString Task::*member)
{
  return SettingRows::Text<TToolField<Task>>(key, member);
}

// Missing: it keeps its value.
template <class Task>
TToolField<Task> KeptText(const QString& key, QString Task::*member)
{
  return SettingRows::Kept(Text(key, member));
}

// Through the cipher, written only when set.
template <class Task>
TToolField<Task> Password(const QString& key, QString Task::*member)
{
  TToolField<Task> row = SettingRows::Password<TToolField<Task>>(key, member);
  row.EmptyWritten = false;
  return row;
}

// Read and written by its own functions, which find the row's place in
// their context.
template <class Task, void (*Read)(const TToolFieldRead&, Task&), void (*Write)(const TToolFieldWrite&, const Task&)>
TToolField<Task> Custom(const QString& key)
{
  return SettingRows::Custom<TToolField<Task>>(
      key, [](const TToolFieldRead& c, const TRowPlace&, Task& task) { Read(c, task); },
      [](const TToolFieldWrite& c, const TRowPlace&, const Task& task) { Write(c, task); });
}

// A key older files hold and the writer leaves out.
template <class Task>
TToolField<Task> OnlyRead(TToolField<Task> field)
{
  return SettingRows::OnlyRead(field);
}

}  // namespace ToolFields

// ---- what the three files read and write alike

// "Date" without its time; today when missing or unreadable (with a warning).
TDateTime ReadDate(const TTaskIniReader& in, const QString& section);
// The same, never later than today: a task's date cannot lie ahead.
TDateTime ReadDateNotAhead(const TTaskIniReader& in, const QString& section);
// "Regular", "FilterMode" and "Filter" into filter. A filter that cannot be
// used lets every name pass, or (keepOnFailure) stays as it was; with a
// warning either way.
void ReadFilterKeys(const TTaskIniReader& in, const QString& section, TTextFilter& filter, bool keepOnFailure);
void WriteFilterKeys(TMemIniFile& ini, const QString& section, const TTextFilter& filter);

// The rows every tool task has, by the members the three tasks share.
template <class Task>
void ReadDateRow(const TToolFieldRead& c, Task& task)
{
  task.Date = ReadDateNotAhead(c.In, c.Section);
}

template <class Task>
void WriteDateRow(const TToolFieldWrite& c, const Task& task)
{
  c.Text(c.Section, c.Key, TaskDateText(task.Date));
}

// The log mode flags a task file may hold, as the backup task's.
inline constexpr int MaxToolLogMode = 0xFFFF;

// "LogFile": a file without one keeps the level bits the task has.
template <class Task>
void ReadLogFileRow(const TToolFieldRead& c, Task& task)
{
  task.ProtMode = c.In.Bounded(c.Section, c.Key, task.ProtMode & 7, 0, MaxToolLogMode);
}

template <class Task>
void WriteLogFileRow(const TToolFieldWrite& c, const Task& task)
{
  c.Number(c.Section, c.Key, task.ProtMode);
}

// ---- reading and writing the rows

template <class Task>
void ReadToolField(const TToolField<Task>& f, const TToolFieldRead& c, Task& task)
{
  ReadSettingRow(f, c, c.Section, task);
}

template <class Task>
void WriteToolField(const TToolField<Task>& f, const TToolFieldWrite& c, const Task& task)
{
  WriteSettingRow(f, c, c.Section, task);
}

template <class Task>
const TToolField<Task>& FindToolField(const TToolTaskForm<Task>& form, const QString& key)
{
  for (const TToolField<Task>& f : form.Fields)
    if (f.Key == key)
      return f;
  qFatal("No row for key \"%s\" of section \"%s\"", qUtf8Printable(key), qUtf8Printable(form.Section));
}

// The rows named by keys, in that order (the settings section's subset).
template <class Task>
void ReadToolFields(const TToolTaskForm<Task>& form, const TTaskIniReader& in, const TTnSettings& settings,
                    const QStringList& keys, Task& task)
{
  for (const QString& key : keys) {
    const TToolField<Task>& f = FindToolField(form, key);
    ReadToolField(f, {in, form.Section, f.Key, nullptr, settings}, task);
  }
}

template <class Task>
void WriteToolFields(const TToolTaskForm<Task>& form, TMemIniFile& ini, const QStringList& keys, const Task& task)
{
  for (const QString& key : keys) {
    const TToolField<Task>& f = FindToolField(form, key);
    WriteToolField(f, {ini, form.Section, f.Key, nullptr}, task);
  }
}

// Reads fileName into task as a dialog shows a loaded task: the dialog's
// options are kept in the task's snapshot first, the task counts as saved.
// On failure the task is left as it was before.
template <class Task>
TTaskFileResult ReadToolTask(const TToolTaskForm<Task>& form, const QString& fileName, Task& task,
                             const TTaskFileEnv& env)
{
  const Task before = task;
  task.SaveOptions();
  task.*form.Ftp = false;
  task.*form.Loading = true;
  task.*form.JobName = fileName;
  TTaskFileResult result =
      ReadToolTaskFile(fileName, env, &task.StoredSecrets, [&](const TTaskIniReader& in, const TTaskCipher& cipher) {
        for (const TToolField<Task>& f : form.Fields)
          ReadToolField(f, {in, form.Section, f.Key, &cipher, *env.Settings}, task);
        if (form.Rules)
          form.Rules(task);
        ReadSharedToolSections(in, form.Section, task.FtpPar, task.MailMode, task.MailData, task.UserAccount, cipher);
      });
  if (!result.Ok) {
    task = before;
    return result;
  }
  task.LoadedTask = true;
  task.EditStatus = TEditStatus::esSaved;
  task.*form.Loading = false;
  return result;
}

template <class Task>
bool ToolTaskHoldsPasswords(const TToolTaskForm<Task>& form, const Task& task)
{
  for (const TToolField<Task>& f : form.Fields)
    if (f.Kind == TToolFieldKind::Password && !(task.*f.Text).isEmpty())
      return true;
  return SharedToolSectionsHoldPasswords(task.FtpPar, task.MailData, task.UserAccount);
}

// Writes the task into fileName (other sections of an existing file stay).
// On success the task counts as saved under that name; on failure it stays
// changed and the result holds why. A file with passwords gets mode 0600.
template <class Task>
TTaskFileResult WriteToolTask(const TToolTaskForm<Task>& form, const QString& fileName, Task& task,
                              const TTaskFileEnv& env)
{
  const QStringList sections{form.Section, FtpSection, ProxySection, MailSection, ToolUserSection};
  TTaskFileResult result = WriteToolTaskFile(
      fileName, env, sections, &task.StoredSecrets, ToolTaskHoldsPasswords(form, task),
      [&](TMemIniFile& ini, const TTaskCipher& cipher) {
        for (const TToolField<Task>& f : form.Fields)
          if (f.Written)
            WriteToolField(f, {ini, form.Section, f.Key, &cipher}, task);
        WriteSharedToolSections(ini, form.Section, task.FtpPar, task.MailMode, task.MailData, task.UserAccount, cipher);
      });
  if (!result.Ok)
    return result;
  task.*form.JobName = fileName;
  task.EditStatus = TEditStatus::esSaved;
  task.LoadedTask = true;
  return result;
}

// ---- a task file before its run

// A key of a task file.
struct TIniKey {
  QString Section;
  QString Key;
};

// The keys a job needs to run, gathered over a task file: those missing.
class TToolNeeds {
public:
  TToolNeeds(const TTaskIniReader& in, QString section) : FIn(in), FSection(std::move(section)) {}

  // The key must be there (in the job's section, or in section).
  void Key(const QString& key) { Key(FSection, key); }
  void Key(const QString& section, const QString& key);
  // The key of the chosen age mode: the count or the date.
  void AgeKey(bool countModes, bool dateModes);
  // A backup on an FTP server needs its server and directory.
  void FtpKeys();
  // A name filter that is on needs its text.
  void FilterKey();
  const QStringList& Missing() const { return FMissing; }

private:
  const TTaskIniReader& FIn;
  QString FSection;
  QStringList FMissing;  // "[Section] Key"
};

// Why the job task file cannot run as it stands; empty when it can. It is
// refused when it ends in the middle of a line, has no section of the
// job, lacks a key that its writer always writes (a file the suite wrote
// names the program in section "Unicode"; writtenKeys gives what that
// writer put there), or lacks a key the job cannot run without (needs).
// A file cut off at any line lacks what its writer wrote after that line.
QString CheckToolTaskForRun(const QString& fileName, const QString& section,
                            const std::function<std::vector<TIniKey>(const TTaskIniReader& in)>& writtenKeys,
                            const std::function<void(const TTaskIniReader& in, TToolNeeds& needs)>& needs);

// The key of the age mode of a restore or verify task (modes 3-10 count
// units, 1, 2 and 11 take the date).
void AgeKeyOfToolModes(const TTaskIniReader& in, const QString& section, TToolNeeds& needs);

// The keys the form's writer puts into the file of task, in their order in
// the file: the program information, the rows (without the passwords of
// rows, written only when set), "SendMail", the FTP, mail and account
// sections (without the mail's attachments, written only when there).
template <class Task>
std::vector<TIniKey> ToolTaskWrittenKeys(const TToolTaskForm<Task>& form, const Task& task, const TTaskFileEnv& env)
{
  TMemIniFile ini{QString()};
  const TTaskCipher cipher(env.PasswordKey);
  for (const TToolField<Task>& f : form.Fields)
    if (f.Written && f.Kind != TToolFieldKind::Password)
      WriteToolField(f, {ini, form.Section, f.Key, &cipher}, task);
  WriteSharedToolSections(ini, form.Section, task.FtpPar, task.MailMode, task.MailData, task.UserAccount, cipher);
  std::vector<TIniKey> keys{{QStringLiteral("Unicode"), QStringLiteral("Program")},
                            {QStringLiteral("Unicode"), QStringLiteral("Version")}};
  for (const QString& section : ini.ReadSections())
    for (const QString& key : ini.ReadSection(section))
      keys.push_back({section, key});
  return keys;
}

// ---- the settings file

// The history list kept in section ("History0" ...), at most count entries.
QStringList LoadToolHistory(const TMemIniFile& ini, const QString& section, int count);

// A history the settings section keeps beside its values.
struct TToolHistory {
  QString Section;
  QStringList Entries;
};

// Writes the histories and then, through writeValues, the values of
// section (emptied first) into iniName, keeping the file's other content;
// nothing without a name. Result.Error holds the failure.
TTaskFileResult SaveToolSettings(const QString& iniName, const QString& section, const TToolHistory& first,
                                 const TToolHistory& second, int historyCount,
                                 const std::function<void(TMemIniFile& ini)>& writeValues);

// Reads the settings file file (when it is given, exists and is not larger
// than the input limit) through readValues; false when it could not be
// read (readValues may have stopped half way).
bool ReadToolSettingsFile(const QString& file, const std::function<void(const TTaskIniFile& ini)>& readValues);

// The settings file of a dialog's start: iniName, or fallbackIni when
// iniName does not exist, read by readValues when fIniName is still empty
// and iniName is not, or when a fallback is given; fIniName becomes
// iniName. False when it could not be read (the caller puts its values
// back).
bool ReadToolSettings(QString& fIniName, const QString& iniName, const QString& fallbackIni,
                      const std::function<void(const TTaskIniFile& ini)>& readValues);
