#pragma once
// The end actions of the main window: what the tray menu's Standby,
// Shutdown and Logoff items ask for, and the pending end action of the
// program (TDownMode, TSuspendMode in foundation/BuConsts.h).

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
