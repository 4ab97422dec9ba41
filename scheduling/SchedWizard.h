#pragma once
// What the scheduled-task wizard decides without its window: the name and
// the first arguments of a new task of a job kind, the texts of its task
// field, the fields of a new definition, and what an imported task file
// would run, so that the user sees it before anything is registered.
//
// Stateless; any thread.

#include "scheduling/SchedJobKinds.h"

#include <QString>
#include <QStringList>

class TScheduledTask;

// "Backup-" + the first task file's name without path and extension,
// "Schedule-" / "Starter-" / "Quillon-" + the name, ...
QString DefaultScheduledTaskName(TTnAction kind, const QString& task);
// The arguments a new task starts with: the task files of task (a comma
// list for backups, made relative to taskFolder), or the schedule's name,
// then the caller's options; the caller's options alone for the starter
// and the mail-profile backup.
QStringList InitialTaskArguments(TTnAction kind, const QString& taskFolder, const QString& task,
                                 const QString& options);

// The task field's text of a list of entries (quoted where they hold a
// blank or a comma) and the entries of such a text.
QString TaskFieldText(const QStringList& entries);
QStringList TaskFieldEntries(const QString& text);
// The task file an entry names: an entry that is no absolute path gets the
// kind's extension when it has none and lies in taskFolder.
QString CompletedTaskFile(TTnAction kind, const QString& taskFolder, const QString& entry);

// A new definition's description, author, account, date and its program.
void SetNewTaskFields(TScheduledTask& task, const QString& program, const QStringList& args);

// What an imported definition runs: each action's program and arguments,
// the account, whether it asks for the highest privileges and whether it
// is hidden; foreign is set when a program is none of the suite's.
struct TImportSummary {
  QString Text;
  bool Foreign = false;
  bool HighestRunLevel = false;
  bool Hidden = false;
};
TImportSummary SummarizeImportedTask(TScheduledTask& task);
