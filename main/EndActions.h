#pragma once
// The end actions of the main window: what the tray menu's Standby,
// Shutdown and Logoff items ask for, and the pending end action of the
// program (TDownMode, TSuspendMode in foundation/ShutdownModes.h), with the
// logind request that performs each. Stateless.

#include "foundation/ShutdownModes.h"

#include <QString>

enum class TPowerAction;

enum class TEndMenuItem {
  StandbyWithBackup,
  StandbyWithoutBackup,
  ShutdownWithBackup,
  ShutdownWithBackupThenHybrid,
  ShutdownWithBackupThenRestart,
  ShutdownWithoutBackup,
  ShutdownAllowHybrid,
  ShutdownAndRestart,
  LogoffWithBackup,
  LogoffWithoutBackup,
  QuitProgram,
};

// The request for a pending end action: power off for every kind of
// shutdown (a hybrid shutdown has no counterpart here), reboot for a
// restart, the end of this login session for a logoff and for no mode.
TPowerAction PowerActionOf(TDownMode mode);
TPowerAction PowerActionOf(TSuspendMode mode);
// Performs the action through logind without letting it ask for
// authorisation; other programs are asked to close, never forced. False,
// with the reason, when logind refused or cannot be asked.
bool PerformDownMode(TDownMode mode, QString* error);
bool PerformSuspendMode(TSuspendMode mode, QString* error);
// Locks this login session; false with the reason.
bool LockSession(QString* error);
// An idle power-off waits while other login sessions exist.
bool IdleOffWaits(TDownMode mode);

// What is ending when the program hears of it: its own login session
// (SIGTERM), or the system, with its kind where logind tells it.
enum class TSessionEndKind { Logoff, SystemEnd, PowerOff, Restart };

// The mode a session end goes on with: a logoff stays a logoff and a
// restart a restart; a system end of unknown kind takes the preferred mode
// (a hybrid shutdown becomes a shutdown while the computer is locked).
TDownMode SessionEndMode(TSessionEndKind kind, TDownMode preferred, bool lockComputer);
// "shutdown", "restart" or "logoff", translated.
QString EndWord(TDownMode mode);
// Why the end waits, as logind lists it for the program (one line).
QString SessionEndReason(TDownMode mode);
