/*
 * Runs the scheduled task named on the command line, prints its message if there is one, and
 * returns its exit code.
 */
#include "main/ScheduledTaskJob.h"

#include "foundation/ProgUtils.h"
#include "main/CommandLine.h"
#include "main/CommandLineJobs.h"
#include "main/ProgramSettings.h"
#include "scheduling/SchedRun.h"

#include <QCoreApplication>

#include <cstdio>

TSchedulerPaths ProgramSchedulerPaths(const TCmdLineState& cmd, const TMainSettings& settings)
{
  TSchedulerPaths paths = DefaultSchedulerPaths();
  paths.RunnerProgram = QCoreApplication::applicationFilePath();
  // The option is added only when the command line named a settings file, but its value is the
  // name held in the settings.
  if (!cmd.IniName.isEmpty())
    paths.RunnerOptions << CmdOptionValue(QStringLiteral("ini"), settings.IniName);
  return paths;
}

int RunScheduledTaskJob(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env)
{
  const TSchedRunOutcome outcome =
      RunScheduledTask(ProgramSchedulerPaths(cmd, settings), cmd.SchedRunTask, cmd.SchedRunTrigger);
  if (!outcome.Message.isEmpty()) {
    // An environment without an error stream falls back to stderr.
    FILE* err = env.Err ? env.Err : stderr;
    std::fputs((outcome.Message + u'\n').toLocal8Bit().constData(), err);
    std::fflush(err);
  }
  return outcome.ExitCode;
}
