#pragma once
// What the backup page of the main window shows and does, without widgets:
// the user's list of backup tasks with comment lines (section "MyBackup"
// of the settings file), its sorting and moving, the summary of one task
// file, and the argument lists with which several tasks start.
//
// Main thread only (task names are relative to the program's task folder).

#include "foundation/DriveUtils.h"
#include "main/AutoTasks.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TMemIniFile;

// A line of the list: a task file name (relative to the task folder when it
// lies below it) or a comment.
struct TTaskListEntry {
  QString Text;
  bool Comment = false;
  bool operator==(const TTaskListEntry&) const = default;
};
using TTaskList = QVector<TTaskListEntry>;

inline const QString BackupListSection = QStringLiteral("MyBackup");
// The prefix of a new comment line.
inline const QString CommentPrefix = QStringLiteral("==> ");

// A list section: Count and Task0.. ("&" in front of comments). Task
// entries whose file is gone are dropped; comments stay.
TTaskList LoadTaskList(const TMemIniFile& ini, const QString& section);
void SaveTaskList(TMemIniFile& ini, const QString& section, const TTaskList& list);

// The task file of a line: placeholders expanded, made absolute against the
// task folder, ".buj" added when it has no extension.
QString TaskFileOfEntry(const QString& text);
// The text a task file gets in the list.
QString EntryOfTaskFile(const QString& taskFile);
// Adds a task file at line at (the top by default) unless it is listed; its index.
int AddTaskToList(TTaskList& list, const QString& taskFile, int at = 0);
// The line of taskFile; else the first task line; -1 when there is none.
int FindCurrentTask(const TTaskList& list, const QString& taskFile);

// Sorts each run of task lines between comments on its own, without case.
void SortTaskList(TTaskList& list);
// Moves the selected lines one up (down); a block touching the top (bottom)
// stays. Returns the new positions of the moved lines.
QVector<int> MoveTaskLines(TTaskList& list, QVector<int> selected, bool up);

// ---- the summary of a task

enum class TModeIcon { None, Encrypt, Compress, EncryptCompress };

struct TTaskSummary {
  bool Shown = false;      // a task was read
  bool ReadError = false;  // the file exists but cannot be read
  QString TaskFile;        // absolute
  QString Title;           // the file name without folder and extension
  QStringList Description; // the task's note, one line per field
  QString Destination;     // with the archive name for the zip layouts
  int DestTag = 0;         // 0 folder, 1 folder with archive name, 2 FTP
  QString DestInfo;        // the destination line ("Backup destination on ...")
  TDestState DestState = TDestState::Local;
  QString SourcesHint;     // "Directories to be backed up:" and the sources
  QString Method;          // "Method: ..."
  QString Sync;            // the backup mode
  int LogMode = -1;
  QString LogText;         // "Log: ..."
  QString LogFile;
  QString LogHint;         // hint of "Show log"
  QString LastBackup;      // "Last backed up: ..." or empty
  TModeIcon ModeIcon = TModeIcon::None;
  bool HasUser = false, HasPrograms = false, HasMail = false, HasSafety = false;
  bool FtpBackup = false;
  // "1: At 08:00 on Mon,Fri (3)": the slots that run the task, with their numbers.
  QStringList Schedules;
  QVector<int> ScheduleSlots;
};

// The summary of taskFile (a list line or a path) with the slots of slots.
TTaskSummary ReadTaskSummary(const QString& taskFile, const TAutoTaskList& autoTasks);

// The keys of a backup task file the main window shows or edits, as stored
// (no checks, no defaults of the preferences).
struct TTaskGlance {
  QString Note;  // escaped as stored
  int Encrypt = 0;
  bool Compress = false;
  QString Username;
  int PreWait = 0;
  int PostWait = 0;
  int SendMail = 0;
  bool SyncFiles = false;
  bool BakFiles = false;
  bool FtpBackup = false;
  QString Destination;
  int DestMode = 0;
  QString ZipName;
  QString FtpHost;
  int FtpPort = 21;
  QString FtpDir;
  int LogMode = 1;
  qint64 ZipSize = 0;
  QString LastBackup;
  QString LogName;
};
// Raises EFOpenError when the file cannot be read.
TTaskGlance ReadTaskGlance(const QString& taskFile);
TTaskGlance ReadTaskGlance(const TMemIniFile& ini);
// Writes the keys named (as stored) into the file, keeping its other keys;
// raises EWriteError.
void WriteTaskGlanceKeys(const QString& taskFile, const TTaskGlance& glance, const QStringList& keys);
// The option marks of a summary in one line ("Encrypt files · Send mail").
QString TaskOptionsText(const TTaskSummary& summary);

// ---- starting several tasks

// The options with which tasks of the list start in further instances:
// "/force", "/noaction", "/prompt:delay" (closeAutomatically) or
// "/prompt:wait", "/ini:" with the settings file, "/hide", and
// "/showprogress": each instance shows its runs in the progress window.
QStringList TaskStartOptions(const QString& iniName, bool closeAutomatically);
// The arguments of one further instance that runs taskFiles in sequence:
// the options above, "--", the files. In parallel, the launcher
// (main/RunTasks.h) starts one instance per task with the options.
QStringList SequenceArguments(const QString& iniName, bool closeAutomatically, const QStringList& taskFiles);
