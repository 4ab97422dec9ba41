#pragma once
// The start of the main program, from the process arguments to its exit
// code: start flags, the restart with administrator rights, the one
// interactive instance per user, the command line, the settings file and
// the job of the start.
//
// An interactive start without a task opens the main window, which the
// program entry hands in (the window lives above this library); a second
// interactive start hands its task file to the running instance after the
// start dialog, which the entry hands in as well (main/SecondStart.h).
// "--help" and "--version" print and end before anything else happens.

#include "main/SecondStart.h"

#include <functional>

class QIcon;
class TInstanceServer;
struct TCmdLineState;
struct TJobEnvironment;
struct TMainSettings;

// Runs the main window until it closes; its exit code. instance is the
// listening single-instance channel (nullptr when there is none).
using TMainWindowRunner = std::function<int(TCmdLineState& cmd, const TMainSettings& settings,
                                            const TJobEnvironment& env, TInstanceServer* instance)>;

// The start dialog of a second start with a backup task.
using TStartDialogRunner = std::function<TStartChoice(const QString& taskFile, const TMainSettings& settings)>;

// The picture of the tray icon in a style (main/TrayState.h), for the icon
// of a start at logon while no main window shows its own.
using TTrayIconPainter = std::function<QIcon(int style)>;

// The exit code of the program.
int RunMainProgram(int argc, char** argv, const TMainWindowRunner& mainWindow = {},
                   const TStartDialogRunner& startDialog = {}, const TTrayIconPainter& trayIcon = {});
