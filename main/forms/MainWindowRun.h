#pragma once
// The interactive start without a task: the main window is created, its
// settings read, the splash shown, and the event loop runs until it is
// closed. A second start's request (show the window, a task file to list)
// arrives through the single-instance channel. With /edit only the task
// editor opens, and the program ends when it closes.
//
// GUI thread only.

class TInstanceServer;
struct TCmdLineState;
struct TJobEnvironment;
struct TMainSettings;

int RunMainWindow(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                  TInstanceServer* instance);
