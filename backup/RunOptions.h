#pragma once
// What a command line or a schedule sets for one run of a task. It travels
// beside the task, never inside it: the task file keeps none of it.

#include "foundation/Interaction.h"
#include "foundation/NetConnections.h"
#include "foundation/ShutdownModes.h"
#include "foundation/TimePeriod.h"
#include "transfer/WorkerThread.h"

#include <QString>

// Placement of the status window. Stored by ordinal: append only.
enum class TStatusStyle { ssDefault, ssNormal, ssOnTop, ssBehind };

// Backup mode forced for one run ("/mode:").
enum class TSpecMode { smTask = 0, smFull = 1, smDifferential = 2, smIncremental = 3 };

struct TBackupRunOptions {
  // The task file to run.
  QString TaskFile;
  // Backup mode of this run instead of the task's.
  TSpecMode SpecMode = TSpecMode::smTask;
  // Time slot for every entry: tmOff none, tmError invalid, tmPrompt asks.
  TTimePeriod CmdTmPeriod{TTimeMode::tmOff};
  // Log mode of this run ("/logmode:"), -1 = the task's.
  int CmdProtMode = -1;
  // Priority of the copy threads ("/speed:").
  TThreadPriority Priority = TThreadPriority::tpNormal;
  // How the run prompts and ends.
  TInteraction Interaction = TInteraction::iaNone;
  // Started by a batch option, the scheduler or a timer, or without a
  // display: never shows a dialog.
  bool Unattended = false;
  // A replacement for the first entry's source directory (only that entry is
  // then read), and for the destination ("/directory:").
  QString ReplSourceDir;
  QString DestDir;
  // Subdirectory below the destination ("/backupdir:").
  QString BackupSubDir;
  // Drive replacement of the sources ("/repldrive:").
  QString ReplDrive;
  // Archive name of this run ("/zipname:").
  QString CmdZip;
  // Account for the destination ("/user:"); empty = the task's.
  TUserAccount CmdAltUser;
  // Temporary folder ("/tempdir:"); empty = the preferences'.
  QString TempDir;
  // The automatic slot that started the run (0-15), -1 for none.
  int AutoSlot = -1;
  // The program that started the run: 0 none, 1 scheduler, 2-5 companions.
  int StartApp = 0;
  // Number of a parallel instance ("/xinst:"), 0 = none.
  int Instance = 0;
  // End action after the run and when it is allowed.
  TDownMode DownMode = TDownMode::dmNone;
  TSuspendMode SuspendMode = TSuspendMode::smNone;
  bool AllowAction = true;
  // Bits of end actions not taken after errors ("/erractions:").
  int NoActionOnError = 0;
  // The end action asked for, as the status view's action index: 0 none,
  // 1 shut down, 2 log off, 3 standby, 4 hibernate. An unattended run takes it
  // as the preset of its status, so the caller can perform it after the run.
  int RequestedAction() const
  {
    if (!AllowAction)
      return 0;
    if (DownMode != TDownMode::dmNone)
      return DownMode == TDownMode::dmLogOff ? 2 : 1;
    if (SuspendMode == TSuspendMode::smStandby)
      return 3;
    return SuspendMode == TSuspendMode::smHibernate ? 4 : 0;
  }
  // Seconds the final status waits before it closes ("/wait:"), -1 = the preferences'.
  int WaitTime = -1;
  TStatusStyle StatusStyle = TStatusStyle::ssDefault;
  bool SoundOn = true;
};
