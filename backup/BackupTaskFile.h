#pragma once
// The backup task file (".buj"): reading a task into the task model, writing
// the model back, and updating the run counters after a run.
//
// Sections in order: "Unicode", "Global", "Ftp", "Proxy", "Mail", "User",
// "DirFilter", "Dir000" .... UTF-16 LE with a byte-order mark, CR LF. A task
// written again without changes gives the same bytes.
//
// Task files come from outside: a value that is not of its kind reads as its
// default with a warning, and what no default can mend (a file too large, a
// count beyond its bound) fails the read with an error that names the file,
// the section and the key. The model is then left as the defaults and the
// part read before the fault.

#include "backup/BackupTask.h"
#include "backup/SourceEntryFile.h"
#include "foundation/PreferencesFwd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// What the program supplies to the task file operations.
struct TTaskFileEnv {
  const TTnSettings* Settings = nullptr;  // null: the built-in defaults
  // The stored-password key (transfer/Crypt.h StoredPasswordKey).
  QByteArray PasswordKey;
  QString ProgramName = QStringLiteral("Tarnwick");
  QString ProgramVersion;
  // The program's default log file, for a task without a log name.
  QString DefaultLogFile;
};
// The program's values: its preferences, the key of the shared
// configuration file, the program's version and default log
// (backup/ProgramValues.cpp).
TTaskFileEnv DefaultTaskFileEnv();
// The preferences of env, or the built-in defaults when it names none.
const TTnSettings& PreferencesOf(const TTaskFileEnv& env);

// The archive name that method 5 (one archive per root directory) shows:
// the name begins with the root directory's name.
QString RootDirectoryText();

struct TTaskReadOptions {
  // False: only "DirCount" and the entries are read and appended (import).
  bool LoadAll = true;
  // Entries, the replacement source, the resolver (SourceEntryFile.h).
  TEntryReadOptions Entries;
  // An account given on the command line replaces section "User".
  TUserAccount CmdAltUser;
  // Find the file system of the destination as written (TargetType). The
  // text may hold placeholders and volume labels that only the run resolves,
  // so the run finds it again for the destination it uses; the editor asks.
  bool ProbeDestination = false;
};

struct TTaskFileResult {
  bool Ok = false;          // read or written to the end
  bool Missing = false;     // the file does not exist
  bool Cancelled = false;   // a prompt was cancelled while resolving a source
  QString Error;            // why not, naming file, section and key
  QStringList Warnings;     // values that were not of their kind, passwords old readers cannot take
};

TTaskFileResult ReadTaskFile(const QString& fileName, TBackupTask& task, const TTaskReadOptions& options,
                             const TTaskFileEnv& env);
// The task file does not end with a line end, as a file cut off in the
// middle does (the suite writes every line with CR LF).
bool TaskFileCutOff(const QString& fileName);
// "The task file "..." ends in the middle of a line: it may be cut off".
QString TaskFileCutOffText(const QString& fileName);
// Why something at fileName is no task file: a folder, or a fifo, socket or
// device (reading one would wait for a writer); empty for a regular file
// and where nothing is.
QString NotATaskFileReason(const QString& fileName);

struct TTaskWriteOptions {
  // Indexes of the entries in the order they are written; empty = list order.
  QVector<int> Order;
  // With a command-line account section "User" is not written.
  TUserAccount CmdAltUser;
};

// Replaces the file with the whole model. Sets LoadedTaskName, then
// ActTaskName on success; sets bit 10 of TaskProtMode for ShowErrors and
// clears SyncMode with ClearDest. A file with passwords gets mode 0600.
TTaskFileResult WriteTaskFile(const QString& fileName, TBackupTask& task, const TTaskWriteOptions& options,
                              const TTaskFileEnv& env);

// After a run: raises BackupCount, writes LastBackup (startTime), ChangedEnc
// and the counters of every entry, keeping the rest of the file and its
// permissions. logLine is the run-log line for a failure ("  *** ..."),
// empty when there is none (a missing file with an empty name logs nothing).
struct TCounterUpdate {
  bool Ok = false;
  QString LogLine;
};
TCounterUpdate UpdateTaskCounters(const QString& fileName, TBackupTask& task, const QDateTime& startTime,
                                  const TTaskFileEnv& env);
