#pragma once
// The command line of a scheduled job as the program page of the
// scheduled-task wizard holds it (TSchedProgramOptions): the task files,
// the options in their fixed order, and the user's own options; composed
// into the action's argument list and read back from it.
//
// Everything is an argument list: a task file whose name holds blanks,
// quotes or "%" is one argument and can never turn into an option; an
// option with a blank in its value ("/ini:/my dir/x.ini") is one argument
// too. Only the user's own options are a text, split once into arguments
// (SplitArguments, TaskTriggers.h), since the user types them as one.
//
// Arguments are read by the suite's rule (foundation/ProgUtils.h): an
// absolute path is a file, not an option, though it begins with "/".
//
// Stateless; any thread.

#include "scheduling/SchedJobKinds.h"

#include <QString>
#include <QStringList>

// The entries of the wizard's lists, by index.
enum class TPromptMode { WaitForPrompt, CloseAutomatically, NotVisible, WaitOnErrors, NotVisibleExceptErrors };
enum class TSchedEndAction { None, Standby, Hibernate, Logoff, Shutdown, Restart };
enum class TSchedPriority { Normal, Low, High };

struct TSchedProgramOptions {
  TTnAction Kind = TTnAction::paBackup;
  QStringList Tasks;        // task files (relative to the task folder where below it), or the schedule's name
  QString UserOptions;      // further options as the user typed them
  bool Hide = true;         // "No splash screen"
  bool Parallel = false;
  TPromptMode Prompt = TPromptMode::CloseAutomatically;
  int Wait = 3;             // seconds
  int ActErr = 0;           // errors that skip the end action (bit mask)
  TSchedPriority Priority = TSchedPriority::Normal;
  QString IniFile;
  int LogMode = 0;          // 0 as in the task, 1 short, 2 long, 3 verbose
  TSchedEndAction EndAction = TSchedEndAction::None;
};

// The wait time counts for "Close automatically" and "Wait only on errors".
bool PromptUsesWait(TPromptMode prompt);

// The options in their order; the settings file only withIni.
QStringList ComposeOptions(const TSchedProgramOptions& options, bool withIni);
// Reads arguments into options, which the caller set to its defaults first:
// options change the page (the splash and parallel switches are on exactly
// when their options are there), every other argument is a task file (made
// relative to taskFolder), except in a line laid out as BuildArguments lays
// it out (task files first): there every word after the page's last option
// is one of the user's. The kind words set the kind (a mail-profile job
// keeps its own), so an edited task keeps its kind.
void ParseOptions(TSchedProgramOptions& options, const QStringList& args, const QString& taskFolder);
// The action's arguments for every kind but the starter's and the
// mail-profile backup's: the task files (absolute against taskFolder), or
// the schedule's name, then the options with the settings file, then the
// user's options.
QStringList BuildArguments(const TSchedProgramOptions& options, const QString& taskFolder);
