#pragma once
// A second interactive start of the main program while an instance of the
// same user runs: what it asks of that instance.
//
// A backup task goes to the start dialog first (the chooser): "Edit" hands
// it to the running instance to be opened in its task editor, "Control
// Panel" to be shown in its task list, "Start backup" runs it in this
// process, "Cancel" ends. Restore, verification and cleanup tasks are
// handed over to be opened without a question. A start without a task only
// asks the instance to show its window. Whatever the instance could not
// take is said, with its reason.
//
// Main thread only; the hand-over waits at most a few seconds.

#include <QString>

#include <functional>

// The buttons of the start dialog, by their modal results.
enum class TStartChoice { Start = 1, Cancel = 2, Edit = 6, ControlPanel = 7 };
using TStartChooser = std::function<TStartChoice(const QString& taskFile)>;

struct TSecondStart {
  bool RunHere = false;  // "Start backup": this process runs the task itself
  int ExitCode = 0;
  QString Error;         // why the task was not handed over
  QString Note;          // what the instance said of a request it took
};

// taskFile: the first task file of the command line as this start finds it
// (empty: none); plainStart: the command line holds no start flag.
TSecondStart HandOverToInstance(const QString& socketPath, const QString& taskFile, bool plainStart,
                                const TStartChooser& choose);
