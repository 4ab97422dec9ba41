#pragma once
// The device copier from its process arguments to its exit code. With a
// display the window runs (a task with "force" is copied in it, and with
// "close" the program ends after the run); without one, a task with
// "force" is copied headless with its progress on standard error. The log
// of such a run goes to "db-<task>.log" in the settings folder. Exit codes:
// 0 done, 1 some files failed, 2 nothing copied (task unreadable, device
// not ready, no display for the window).

namespace gantry {

int RunGantry(int argc, char** argv);

}  // namespace gantry
