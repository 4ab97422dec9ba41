#pragma once
// The settings of section "Global" of a task file, each declared once: its
// key, its default, its bounds and the member of the task that holds it.
// The reader, the writer, the short form, the new-task state and the
// editor's bound check boxes all go through these rows, so no key is spelt
// twice. The rows are the suite's settings rows (foundation/SettingRows.h).
//
// The rows stand in the order the writer puts the keys, and the reader takes
// them in that order, so a row may rely on the rows above it (the buffer size
// on "FtpBackup", the zip name on "DestMode"). The rules between fields that
// hold once all are read (no file-name encryption without encryption, ...)
// follow the rows, in ApplyTaskReadRules. A row of kind Custom reads and
// writes its keys itself; such a row may stand for a group of keys that hang
// together (the security copies, a program before or after), or for a whole
// section that the writer puts at that place ("Ftp", "Mail", "User").

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/TaskRowSource.h"
#include "foundation/PreferencesFwd.h"

#include <QString>

#include <vector>

class TMemIniFile;
class TTaskCipher;
class TTaskIniReader;

// The keys that the counter update after a run and the short form name too.
namespace TaskGlobalKeys {
inline const QString Destination = QStringLiteral("Destination");
inline const QString NoCompTypes = QStringLiteral("NoCompTypes");
inline const QString ZipName = QStringLiteral("ZipName");
inline const QString ChangedEnc = QStringLiteral("ChangedEnc");
inline const QString BackupCount = QStringLiteral("BackupCount");
inline const QString LastBackup = QStringLiteral("LastBackup");
}  // namespace TaskGlobalKeys

// The largest count of runs the editor offers and a task file keeps.
constexpr int MaxBackupCount = 999999999;

using TFieldKind = TRowKind;

// When a new task is made: the row's default, or a value of its own that
// SetNewTaskDefaults gives (or keeps).
enum class TNewTaskValue { RowDefault, OwnValue };

// What the rows read through: the task file's reader and cipher, and the
// program's preferences and the options of the reading.
class TFieldReadContext : public TTaskRowSource {
public:
  TFieldReadContext(const TTaskIniReader& in, const TTaskCipher& cipher, const TTnSettings& settings,
                    const TTaskReadOptions& options)
      : TTaskRowSource(in, &cipher), Settings(settings), Options(options)
  {
  }

  const TTnSettings& Settings;
  const TTaskReadOptions& Options;
};

class TFieldWriteContext : public TTaskRowSink {
public:
  // cipher null for the short form, which holds no secrets.
  explicit TFieldWriteContext(TMemIniFile& out, const TTaskCipher* cipher = nullptr,
                              const TTaskWriteOptions* options = nullptr, bool shortForm = false)
      : TTaskRowSink(out, cipher), Options(options), ShortForm(shortForm)
  {
  }

  const TTaskWriteOptions* Options;
  bool ShortForm;
};

using TTaskRow = TSettingRow<TBackupTask, TFieldReadContext, TFieldWriteContext>;

// A row of the task, with what only a task's rows know: a default that the
// program's preferences give, and the value a new task takes.
struct TTaskField : TTaskRow {
  int (*SettingsDefault)(const TTnSettings&) = nullptr;  // instead of Default
  TNewTaskValue NewTask = TNewTaskValue::RowDefault;

  int DefaultFor(const TTnSettings& settings) const { return SettingsDefault ? SettingsDefault(settings) : Default; }
};

// The rows of section "Global" in the order they are written.
const std::vector<TTaskField>& TaskFields();
// The row of a key (compared without regard to case), or of a Boolean member; null when none.
const TTaskField* FindTaskField(const QString& key);
const TTaskField* FindTaskFlag(bool TBackupTask::*member);

// Section "Global" (and the sections written at their rows' places).
void ReadTaskFields(const TFieldReadContext& context, TBackupTask& task);
void WriteTaskFields(const TFieldWriteContext& context, TBackupTask& task);
// What a task without entries keeps: the destination and how it is written.
void WriteShortFormFields(TMemIniFile& ini, const TBackupTask& task);
// The rows whose new-task value is their default.
void SetTaskFieldDefaults(TBackupTask& task, const TTnSettings& settings);
