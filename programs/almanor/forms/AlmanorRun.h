#pragma once
// The planner from its process arguments to its exit code: the settings,
// the translation, the schedule the command line names (run without a
// window) and otherwise the main window. Without a display, or in a batch
// session, every run is quiet: its outcome goes to the system log and
// standard error, and the exit code says whether the step succeeded.

namespace almanor {

int RunAlmanor(int argc, char** argv);

}  // namespace almanor
