/*
 * Decides which scheduled tasks a program's list shows and how their names, last results and a
 * timer notice read. A task counts as foreign when no program action of it starts the given
 * program or one of the suite's; that answer drives both the listing and the "runs ..." mark. The
 * result functions share one split of the code: 0, exit codes up to LargestExitCode, and the
 * scheduler's own values.
 */
#include "scheduling/forms/TaskListMarks.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "scheduling/SchedJobKinds.h"
#include "scheduling/SchedTaskLookup.h"
#include "scheduling/TaskScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTreeWidgetItem>

namespace {

// Exit codes of programs are small; the scheduler's own notes and failures
// are HRESULTs.
constexpr qint32 LargestExitCode = 0xFFFF;

TTaskAction* FirstProgramAction(TScheduledTask& def)
{
  for (int i = 0; i < def.ActionCount(); ++i)
    if (def.Actions(i)->ActionType() == TTaskActionType::taExec)
      return def.Actions(i);
  return nullptr;
}

}  // namespace

// A task without a program action falls through the loop and so counts as foreign; TaskListName
// then says that it runs no program.
bool IsForeignTask(TRegisteredTask& task, const QString& program)
{
  TScheduledTask& def = *task.Definition();
  for (int i = 0; i < def.ActionCount(); ++i) {
    const TTaskAction* action = def.Actions(i);
    if (action->ActionType() == TTaskActionType::taExec &&
        (IsSuiteProgram(action->Path()) || ExtractFileName(action->Path()) == program))
      return false;
  }
  return true;
}

TTaskAction* ShownAction(TRegisteredTask& task, const QString& program)
{
  TScheduledTask& def = *task.Definition();
  const int own = task.IndexOfApp(program);
  return own >= 0 ? def.Actions(own) : FirstProgramAction(def);
}

bool IsListedTask(TRegisteredTask& task, const QString& program)
{
  const bool foreign = IsForeignTask(task, program);
  // IndexOfApp stands first so that it is called for a foreign task as well, since it also selects
  // the action.
  return task.IndexOfApp(program) >= 0 || foreign;
}

QString TaskListName(TRegisteredTask& task, const QString& program)
{
  QStringList marks;
  TScheduledTask& def = *task.Definition();
  if (def.Settings().Hidden())
    marks << _("hidden");
  if (IsForeignTask(task, program)) {
    const TTaskAction* action = FirstProgramAction(def);
    const QString program = action ? ExtractFileName(action->Path()) : QString();
    marks << (program.isEmpty() ? _("runs no program") : SafeFormat(_("runs %s"), {program}));
  }
  if (marks.isEmpty())
    return task.TaskName();
  return task.TaskName() + QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + u')';
}

// 65535 is still a failed exit code, 65536 already a note; negative codes are failures as well.
bool IsFailedResult(qint32 result)
{
  return result < 0 || (result > 0 && result <= LargestExitCode);
}

QString LastResultText(qint32 result)
{
  if (result == 0)
    return QString();
  if (result > 0 && result <= LargestExitCode)
    return SafeFormat(_("The program ended with exit code %d."), {result});
  return SystemErrorText(result);
}

void ShowLastResult(QTreeWidgetItem* item, int column, qint32 result)
{
  // An item that is not in a tree takes the application's style.
  QStyle* style = item->treeWidget() ? item->treeWidget()->style() : QApplication::style();
  item->setIcon(column, style->standardIcon(IsFailedResult(result) ? QStyle::SP_MessageBoxCritical
                                                                   : QStyle::SP_DialogApplyButton));
  item->setToolTip(column, LastResultText(result));
}

void ShowTimerNotice(QLabel* label)
{
  QString text = SchedulerTimerNotice();
  // A command is never broken across lines: no break at its blanks (no-break
  // spaces) nor after its hyphens (word joiners).
  for (const char* command : {"systemd --user", "loginctl enable-linger"}) {
    // The characters are swapped within each command only, so blanks and hyphens elsewhere in the
    // notice still allow a line break.
    const QString plain = QString::fromLatin1(command);
    QString kept = plain;
    kept.replace(u' ', QChar(0x00A0)).replace(QStringLiteral("-"), QStringLiteral("-\u2060"));
    text.replace(plain, kept);
  }
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setVisible(!text.isEmpty());
}
