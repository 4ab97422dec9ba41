#pragma once
// The command line of the starter's group shortcuts and scheduled tasks, as
// its shortcut dialog holds it (TShortcutOptions): the chosen groups, then
// /force, the settings folder, the log, the lock screen, the end action and
// the errors that skip it. The starter's dialog and the scheduled-task
// wizard both read and write it through SetCmdLine and GetCmdLine.
//
// An argument list throughout: a group name with blanks or quotes stays one
// argument.
//
// Stateless; any thread.

#include <QString>
#include <QStringList>

// rgAction's entries, by index.
enum class TStarterAction { None, Prompt, Standby, Hibernate, Logoff, Shutdown, Restart };

struct TShortcutOptions {
  QStringList Groups;          // the chosen groups, in the order of the dialog's list
  TStarterAction Action = TStarterAction::None;
  bool Term = false;           // end all programs first (with logoff, shutdown, restart)
  bool LockScreen = false;
  bool LockScreenShown = false;  // the dialog offers the lock screen
  bool WriteLog = false;
  int ActErr = 0;              // errors that skip the end action (bit mask)
  QString IniPath;             // the starter's settings folder; empty: the default one
};

// The options in their order, "/force" first.
QStringList GetCmdLine(const TShortcutOptions& options);
// Reads arguments into options: options by their table; every other
// argument chooses the entry of configList equal to it (without regard to
// case), and one with no entry is dropped. Groups come out in list order.
void SetCmdLine(TShortcutOptions& options, const QStringList& args, const QStringList& configList);
// What the dialog returns on OK: the chosen groups, then GetCmdLine.
QStringList ShortcutCommandLine(const TShortcutOptions& options);
