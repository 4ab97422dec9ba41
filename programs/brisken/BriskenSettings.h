#pragma once
// The starter's task groups and its settings file "Brisken.ini": section
// [Config] with the window's place, the current group and the group count,
// [Mail] with the error-mail settings, and one section "Task00", "Task01",
// ... per group with its options and task files ("TaskFile00" and on, "#"
// in front of an unchecked one). [Applications] belongs to the application
// dialog and is left as it stands.
//
// Reading never writes. Writing rewrites [Config], [Mail] and the sections
// of the groups that exist; sections of groups beyond the count stay and
// are not read again. Passwords are stored enciphered (transfer/Crypt.h)
// and a file that holds one is kept to its owner (0600). A password longer
// than the stored form holds is refused, never cut. Main thread only.

#include "foundation/Exceptions.h"
#include "services/mail/MailTypes.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

class TMemIniFile;
class TUnicodeIniFile;

namespace brisken {

TN_DECLARE_EXCEPTION(ESettingsError, Exception);

// The starter's own error-mail settings (not the main program's report mail).
struct TMailData {
  QString SMTP;
  QString Username;
  QString Password;  // plain while in memory
  QString Sender;
  QString ReplyTo;
  QString Recipients;  // comma text
  QString Subject;
  int Port = 25;
  TSecTransfer SecureMode = TSecTransfer::stNone;
  bool WriteLog = false;  // not stored: lives for one run of the program
  bool Enabled = false;

  bool operator==(const TMailData&) const = default;
};

// All texts empty, port 25, no TLS, no log, not enabled.
TMailData DefaultMailData();

// The status-window modes of the main program, by the group's Status.
inline constexpr int StatusModeCount = 5;
// "quiet", "delay", "wait", "error", "silent"; "delay" for any other value.
QString StatusOption(int status);

// One task group. Tasks holds one line per task file: its path, "|" and
// "1" (runs) or "0" (kept but skipped), in run order.
class TTaskProperties {
public:
  explicit TTaskProperties(const QString& desc = QString()) : Desc(desc) {}

  // Every field but Desc and Index back to its default; no tasks.
  void Reset() { *this = TTaskProperties(Desc, Index); }
  void ClearTasks() { Tasks.clear(); }
  int AddTask(const QString& fileName, bool enabled);
  void RemoveTask(int index) { Tasks.removeAt(index); }
  int TaskCount() const { return int(Tasks.size()); }
  QString TaskFile(int index) const;
  // A value part that is no number counts as unchecked.
  bool IsChecked(int index) const;

  QString Desc;
  QString User;       // the account that runs the main program; empty: this user
  QString Pwd;
  QString AltLogDir;  // the main program's log folder for this group; empty: its own
  bool PwdPrompt = true;
  bool NoSplash = false;
  bool PlaySound = true;
  bool ParProc = false;
  bool RunAs = false;
  int Index = 0;
  int Delay = 5;       // seconds the status window stays
  int StartDelay = 0;  // seconds between parallel starts, 0 to 3600
  int Status = 1;      // status-window mode, 0 to 4
  QStringList Tasks;

  bool operator==(const TTaskProperties&) const = default;

private:
  TTaskProperties(const QString& desc, int index) : Desc(desc), Index(index) {}
};

struct TBriskenSettings {
  int Top = 0;
  int Left = 0;
  bool Placed = false;  // Top and Left came from the file
  int Height = 0;  // client size; written, not read
  int Width = 0;
  QString LastTask;
  QString LastDir;
  TMailData Mail;
  std::vector<TTaskProperties> Groups;

  // The group of that name, without regard to case (names as they stand);
  // -1 when there is none.
  int FindGroup(const QString& name) const;
  // The group named LastTask, else the first, else -1.
  int CurrentGroup() const;

  bool operator==(const TBriskenSettings&) const = default;
};

struct TReadDefaults {
  QPoint Position;        // the window's place before the settings are read
  bool ReadLastTask = true;  // false when the command line named a group
  QString SubjectDefault; // the translated "Brisken error report"
};

// key: the stored-password key (StoredPasswordKey of the shared
// configuration file). Task files that do not exist are dropped.
TBriskenSettings ReadBriskenSettings(const TMemIniFile& ini, const TReadDefaults& defaults, const QByteArray& key);
// Raises ESettingsError before anything changes when a password is too long.
void WriteBriskenSettings(TUnicodeIniFile& ini, const TBriskenSettings& settings, const QByteArray& key);

// The longest password, in bytes of its UTF-8 form, that the file holds.
int MaxPasswordBytes();
bool PasswordFits(const QString& password);

// Reads the file (missing or unreadable: defaults); error gets the reason
// for an unreadable one.
TBriskenSettings LoadBriskenSettings(const QString& fileName, const TReadDefaults& defaults, const QByteArray& key,
                                     QString* error = nullptr);
// Writes it; raises ESettingsError or EWriteError with the reason.
void SaveBriskenSettings(const QString& fileName, const TBriskenSettings& settings, const QByteArray& key);

// Where the starter's files lie. appDataDir: the suite's default settings
// folder; settingsFolder: the stored one (already created, or appDataDir).
// iniOption: the value of "ini:" with its placeholders expanded, or empty.
// An absolute value names the settings file, or with a trailing "/" or
// without an extension the folder that holds "Brisken.ini"; that folder
// then replaces the settings folder and is handed to the main program. A
// relative value is a file name in appDataDir (".ini" added when it holds
// no "."), and the settings folder stays.
struct TSettingsFiles {
  QString Folder;       // with "/"
  QString IniName;      // "Brisken.ini" or the file "ini:" named
  QString IniPath;      // the folder "ini:" gave, with "/"; empty otherwise
  QString MainIniName;  // the main program's settings file in Folder
  QString LogName;      // "Brisken.log" beside IniName
};
TSettingsFiles LocateSettings(const QString& iniOption, const QString& appDataDir, const QString& settingsFolder);

}  // namespace brisken
