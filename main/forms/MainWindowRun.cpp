/*
 * Creates the main window, runs the event loop and returns the exit code; with DoEdit set it opens
 * only the editor for one task and skips the loop.
 */
#include "main/forms/MainWindowRun.h"

#include "foundation/InitProg.h"
#include "main/CommandLine.h"
#include "main/CommandLineJobs.h"
#include "main/InstanceChannel.h"
#include "main/ProgramSettings.h"
#include "main/StartFlags.h"
#include "main/forms/BuMainForm.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>

int RunMainWindow(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                  TInstanceServer* instance)
{
  UseWindowMessages(true);
  TBuMainForm form(cmd, settings);
  form.SetStartFlags(ReadStartOptions(ProgramArguments(), settings.SettingsFolder).Flags);
  if (cmd.DoEdit) {
    const QString first = cmd.TaskList().value(0);
    const int code = form.EditTaskAlone(first.isEmpty() ? QString() : ResolveTaskFile(first, settings.TaskFolder));
    UseWindowMessages(false);
    return code;
  }
  // The exchange leaves an empty message behind, so the same hand-over is not taken twice.
  if (env.PendingHandOver)
    form.SetPendingHandOver(std::exchange(*env.PendingHandOver, TInstanceMessage()));
  if (instance)
    instance->SetHandler([&form](const TInstanceMessage& message) { return form.ReceiveTaskFile(message); });
  form.InitProgram();
  const int code = QApplication::exec();
  // The handler refers to form, which ends with this function, so it must be taken off first.
  if (instance)
    instance->SetHandler({});
  UseWindowMessages(false);
  // Quitting ends the loop with 0; the program ends with its last run's code.
  return code != 0 ? code : form.ExitCode();
}
