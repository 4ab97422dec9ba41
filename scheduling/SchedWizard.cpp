/*
 * Prepares the texts and fields of a scheduled task and describes an imported one. A task field is
 * a comma-separated text: TaskFieldText joins it, TaskFieldEntries takes it apart, and the default
 * name and the backup arguments are built from its entries. SetNewTaskFields then fills a
 * definition with the program and the finished argument list. SummarizeImportedTask works from the
 * other end and only reads.
 */
#include "scheduling/SchedWizard.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "scheduling/TaskDefinition.h"

namespace {

QString TaskFileName(const QString& taskFolder, const QString& file)
{
  return MakeRelativePath(taskFolder, file);
}

}  // namespace

QString DefaultScheduledTaskName(TTnAction kind, const QString& task)
{
  const QString word = TnActionUserWord(kind) + u'-';
  if (TnActionHasName(kind))
    return word + task;
  const QStringList files = TaskFieldEntries(task);
  // value(0) yields an empty string for a field without entries, where at(0) would be out of
  // range; the name is then just the word and its hyphen.
  const QString first = ExtractFileName(files.value(0));
  const QString ext = ExtractFileExt(first);
  return word + first.left(first.size() - ext.size());
}

QStringList InitialTaskArguments(TTnAction kind, const QString& taskFolder, const QString& task,
                                 const QString& options)
{
  QStringList args;
  switch (kind) {
  case TTnAction::paStarter:
  case TTnAction::paQuillon: break;
  // A schedule is passed by name, so it must not be turned into a relative path like the task
  // files of the other kinds.
  case TTnAction::paSchedule: args << task; break;
  case TTnAction::paBackup:
    for (const QString& file : TaskFieldEntries(task))
      args << TaskFileName(taskFolder, file);
    break;
  // The whole text is one file here; only backups are split at commas, each file becoming an
  // argument of its own.
  default: args << TaskFileName(taskFolder, task); break;
  }
  return args + SplitArguments(options);
}

QString TaskFieldText(const QStringList& entries)
{
  QStringList quoted;
  // Quoting keeps a comma or blank inside an entry from being taken for a separator: the entries
  // "a b" and "c" join to a text whose first part stands in quotes, and TaskFieldEntries returns
  // the same two.
  for (const QString& e : entries)
    quoted << QuoteIfContains(e, QStringLiteral(" ,"));
  return quoted.join(u',');
}

QStringList TaskFieldEntries(const QString& text)
{
  QStringList entries;
  QString rest = text;
  // Each call cuts one entry off the front of rest, which is what ends the loop. Empty entries are
  // skipped, so "a,,b" gives two.
  while (!rest.trimmed().isEmpty()) {
    const QString entry = CutNextQuotedToken(rest, u',', u'"').trimmed();
    if (!entry.isEmpty())
      entries << entry;
  }
  return entries;
}

QString CompletedTaskFile(TTnAction kind, const QString& taskFolder, const QString& entry)
{
  if (IsAbsolutePath(entry))
    return entry;
  return CompleteFileName(taskFolder, entry, TnActionExtension(kind));
}

// Existing actions are not cleared, so this belongs on a new definition.
void SetNewTaskFields(TScheduledTask& task, const QString& program, const QStringList& args)
{
  task.SetDescription(_("This task was created by Tarnwick"));
  task.SetAuthor(GetCurrentUserName());
  task.SetUserId(GetDomainUserName());
  task.SetDate(NowDateTime());
  TTaskAction* action = task.NewAction(TTaskActionType::taExec);
  action->SetPath(program);
  action->SetWorkingDirectory(QString());
  // Handed over as a list, so an argument with blanks needs no quoting here.
  action->SetArgumentList(args);
}

TImportSummary SummarizeImportedTask(TScheduledTask& task)
{
  TImportSummary s;
  QStringList lines;
  for (int i = 0; i < task.ActionCount(); ++i) {
    TTaskAction* a = task.Actions(i);
    // Other kinds of action are listed by type alone and skip the program test below.
    if (a->ActionType() != TTaskActionType::taExec) {
      lines << _("Action: ") + a->ActionTypeAsString();
      continue;
    }
    lines << _("Program: ") + a->Path();
    lines << _("Arguments: ") + a->Arguments();
    // One such program is enough: the flag is never reset by later actions, and its warning line
    // appears once, after the loop.
    if (!IsSuiteProgram(a->Path()))
      s.Foreign = true;
  }
  if (task.ActionCount() == 0)
    lines << _("The task runs no program.");
  // A definition that names no account is shown with the current user's.
  const QString user = task.UserId().isEmpty() ? GetDomainUserName() : task.UserId();
  lines << _("Account: ") + user;
  s.HighestRunLevel = task.HighestRunLevel();
  if (s.HighestRunLevel)
    lines << _("It asks to run with highest privileges.");
  if (s.Foreign)
    lines << _("It runs a program that is not part of Tarnwick.");
  s.Hidden = task.Settings().Hidden();
  if (s.Hidden)
    lines << _("It is a hidden task: the task lists show it with the mark \"hidden\".");
  s.Text = lines.join(QStringLiteral("\r\n"));
  return s;
}
