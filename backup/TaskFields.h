#pragma once
// The settings of section "Global" of a task file, each declared once: its
// key, its default, its bounds and the member of the task that holds it.
// The reader, the writer, the short form, the new-task state and the
// editor's bound check boxes all go through these rows, so no key is spelt
// twice.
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

enum class TFieldKind {
  Flag,      // a Boolean member
  Clamped,   // a number; one outside Min ... Max takes the nearer bound
  Ranged,    // a number in 0 ... Max; another takes the default
  Text,      // a string member
  Password,  // a string member, stored through the cipher
  Custom,    // read and written by the row's own functions
};

// When a new task is made: the row's default, or a value of its own that
// SetNewTaskDefaults gives (or keeps).
enum class TNewTaskValue { RowDefault, OwnValue };

struct TFieldReadContext {
  const TTaskIniReader& In;
  const TTaskCipher& Cipher;
  const TTnSettings& Settings;
  const TTaskReadOptions& Options;
};

struct TFieldWriteContext {
  TMemIniFile& Out;
  // Null for the short form, which holds no secrets.
  const TTaskCipher* Cipher = nullptr;
  const TTaskWriteOptions* Options = nullptr;
  bool ShortForm = false;
};

struct TTaskField {
  QString Key = {};
  TFieldKind Kind = TFieldKind::Custom;
  // Flag; also the Boolean that a custom row's check box shows.
  bool TBackupTask::*Flag = nullptr;
  QString TBackupTask::*Text = nullptr;  // Text, Password
  int (*Get)(const TBackupTask&) = nullptr;  // Clamped, Ranged
  void (*Set)(TBackupTask&, int) = nullptr;
  int Default = 0;  // Flag: 0 or 1
  int Min = 0;
  int Max = 0;
  QString TextDefault = {};  // Text
  // A Flag's key as older files spell it; where it stands it counts.
  QString OldKey = {};
  // A default the program's settings give, instead of Default.
  int (*SettingsDefault)(const TTnSettings&) = nullptr;
  // What a Flag stores when it is more than the member.
  bool (*Stored)(const TBackupTask&) = nullptr;
  // The key is read only when this holds; else the field takes its default.
  bool (*ReadWhen)(const TBackupTask&) = nullptr;
  TNewTaskValue NewTask = TNewTaskValue::RowDefault;
  // The object name of the editor's check box that shows Flag; empty: none.
  QString Control = {};
  // Custom
  void (*Read)(const TFieldReadContext&, TBackupTask&) = nullptr;
  void (*Write)(const TFieldWriteContext&, const TBackupTask&) = nullptr;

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
