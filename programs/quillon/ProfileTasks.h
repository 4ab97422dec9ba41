#pragma once
// The task files that back up and restore one mail profile through the
// main program: the backup task "tb-<profile>.buj" and the restore task
// ".rsj" beside it in the task folder, and "bu-profiles.ini" in the backup
// folder, which records where each profile's folder was at its backup.
// Files are opened without being cleared, so keys this program does not
// write (the main program's counters) survive; each is replaced whole on
// disk (foundation/SafeFile.h), so a failed write leaves the old file.
//
// Also the main program's command lines for a backup and a restore, and
// its start and wait. Nothing raises; errors come back as text. Main thread.

#include "services/mail/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMemIniFile;

namespace quillon {

// The fixed directory masks of every profile backup.
inline const QString ProfileDirMasks = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting");
inline const QString ProfileInfoName = QStringLiteral("bu-profiles.ini");

// The options of the window that a backup task holds.
struct TTaskOptions {
  QString TaskNote;
  QString DriveId;
  int BackupCount = 0;
  int SyncMode = 0;           // 0 or 1
  bool UseRecycler = false;
  bool Encrypt = false;       // "Encrypt files"
  int CryptMode = 0;
  bool FixPwd = false;
  QString CryptPwd;
  TMailMode MailMode = TMailMode::mmNone;
  TMailData MailData;
  bool NoCompression = false;
  int LogChoice = 0;          // 0 short, 1 long
  bool Calendar = true;       // "Include calendar data"
  bool operator==(const TTaskOptions&) const = default;
};

// What the program adds to a backup task beside the window's options.
struct TTaskContext {
  QString MailDir;            // the profile's folder
  QString DestDir;            // the backup folder as entered
  QString BuDir;              // "/backupdir:" of an unattended run
  QString LogDir;             // "/logdir:", with "/" or empty
  int LogMode = -1;           // "/logmode:", -1 not given
  QString ExcludedFiles;      // comma lists
  QString ExcludedTypes;
  QString ExcludedDirs;
  QString Version;            // this program's version
  QByteArray Key;             // the stored-password key
};

// jobDir + "tb-" + the profile's name with characters no file name may
// hold replaced by "_", + ".buj". The name keeps its dots, so "mail.old"
// and "mail.new" never share a task.
QString GetTaskFileName(const QString& jobDir, const QString& profile);
// The restore task beside a backup task.
QString RestoreTaskName(const QString& backupTask);

// The masks of the backup: the fixed list and the extra ones.
QStringList DirectoryMasks(const QString& excludedDirs);

// Writes the backup task; false with error ("Error saving task ...").
// An empty note becomes "#Thunderbird mail backup#" (into options too).
bool WriteBackupTask(const QString& fileName, TTaskOptions& options, const TTaskContext& context, bool batch,
                     QString* error);
// Fills options from an existing task; false when it does not exist or
// cannot be read. The note is taken as stored.
bool LoadTaskSettings(const QString& fileName, TTaskOptions& options, const QByteArray& key);

struct TRestoreTaskValues {
  QString Source;             // the profile's backup folder
  QString DestDir;            // the folder restored into
  int UnCompress = 3;         // bit 0 gzip, bit 1 zip
  bool ClearDest = false;
  int LogChoice = 0;
  QString LogDir;
  QString DriveId;
  QString Version;
  QString Password;           // of encrypted copies; empty for none
  QByteArray Key;             // the stored-password key
};
// A password goes in enciphered, and the file is then kept to its owner.
bool WriteRestoreTask(const QString& fileName, const TRestoreTaskValues& values, QString* error);
// Empties the restore task's password (one asked for a single restore).
bool ForgetRestorePassword(const QString& fileName, QString* error);

// Whether the copies in a backup folder are encrypted, by its "prefs.js":
// ".gze" or ".enc", or a zip whose entry is encrypted.
bool BackupIsEncrypted(const QString& dir);

// "bu-profiles.ini" in dir: section profile, key "Path" = mailDir.
bool WriteProfileInfo(const QString& dir, const QString& profile, const QString& mailDir, QString* error);
// The recorded folder of profile; empty when missing or unreadable.
QString ReadProfileInfo(const QString& fileName, const QString& profile);
// The recorded folder of profile in the loaded file; empty when missing.
QString ProfileInfoPath(const TMemIniFile& ini, const QString& profile);

// The form of the copies in a backup folder by its "prefs.js": 3 zipped,
// 1 gzipped (".gz", ".gze"), 0 plain, -1 none found.
int GetBackupKind(const QString& dir);
// The restore task's "UnCompress" for a kind: unknown kinds unpack both.
int UnCompressOfKind(int kind);

// The profile's folder in a backup below base (the main program's layout of
// separate drive folders).
QString ExpectedBackupFolder(const QString& base, const QString& driveId, const QString& mailDir);

// The words of the status choice 0 to 4.
QString PromptWord(int statusChoice);
// "/prompt:<word>", "/wait:<n>" for choices 1 and 3, "/status:<ontop|normal>",
// "/hide", "/force".
QStringList GetPromptOptions(int statusChoice, int waitSeconds, bool onTop);
// The main program's arguments of a backup and of a restore.
QStringList BackupArguments(const QString& taskFile, const QStringList& promptOptions);
QStringList RestoreArguments(const QString& restoreTask);

// A profile name that can go into a stored command line as one word: not
// empty, no control character, not beginning with "/" or "-".
bool IsSafeProfileName(const QString& name);

// What the main program is run for: its exit codes are told in its words.
enum class TMainRun { Backup, Restore };

// Runs the main program and waits, processing events. 0 on success; the
// main program's exit code (1 to 255), 7 for a failed start, 8 for a
// failed wait, with error holding the message.
int RunMainProgram(const QString& tnPath, const QStringList& arguments, QString* error,
                   TMainRun run = TMainRun::Backup);

}  // namespace quillon
