/*
 * Starts the program through RunMainProgram, handing it the main window, start dialog and tray
 * icon functions.
 */
#include "main/ProgramStart.h"
#include "main/forms/MainWindowRun.h"
#include "main/forms/StartDialog.h"
#include "main/forms/TrayIcons.h"

#include <QIcon>

int main(int argc, char** argv)
{
  const auto trayIcon = [](int style) {
    // The range check precedes the cast: -1 or TrayIconStyleCount gives White.
    return TrayStyleIcon(style >= 0 && style < TrayIconStyleCount ? TTrayIconStyle(style) : TTrayIconStyle::White);
  };
  return RunMainProgram(argc, argv, RunMainWindow, ExecuteStartDialog, trayIcon);
}
