// The run's synchronisation step for one entry of a local destination.

#include "backup/RunEntriesStage.h"
#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/RunEnums.h"
#include "backup/RunOptions.h"
#include "backup/FtpSync.h"
#include "backup/SyncDest.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"

// Packs the run's task, options, control and callbacks into a TSyncSetup and leaves the work to
// TSyncDest, which is handed the run's counters for deletions and errors. A false result only sets
// SyncErrors; nothing is returned to the caller.
void TRunEntriesStage::SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest)
{
  TSyncSetup setup;
  setup.Task = &FRun.Task;
  setup.BaseDir = FRun.BaseDir;
  setup.Selection.CmdTmPeriod = FRun.Options.CmdTmPeriod;
  setup.Selection.Heute = TodayFromClock();
  setup.Selection.LastBackupTime = FRun.Task.LastBackupTime;
  setup.Control = &FRun.Control;
  setup.Observer = &FRun.Obs;
  setup.StartTime = FRun.StartTime;
  setup.Mail = [this](const QString& line) { FRun.AddToMail(line); };
  setup.MovedSources = &FRun.MovedSources;
  setup.SecCopy = FRun.Env.Settings.SecCopySettings;
  // An error box is offered only in the two prompting modes and when the task does not set
  // SkipDir; otherwise ErrorBox keeps its default.
  if ((FRun.InterAct == TInteraction::iaPrompt || FRun.InterAct == TInteraction::iaErrorPrompt) && !FRun.Task.SkipDir)
    setup.ErrorBox = [this](const QString& text) { FRun.Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK}); };
  TFileOps ops = FRun.MakeFileOps();
  TSyncDest sync(setup, ops);
  if (!sync.SyncEntryLocal(entry, source, dest, FRun.Counters.SyncDeleted, FRun.Counters.Errors))
    FRun.Counters.SyncErrors = true;
}

// Unlike SyncEntryLocal, this returns the result and leaves SyncErrors alone, so the caller has to
// act on a false.
bool TRunEntriesStage::SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir,
                                    const QString& shown)
{
  TFtpSyncSetup setup;
  setup.Task = &FRun.Task;
  // A borrowed pointer: FRun stays the owner of the connection.
  setup.Ftp = FRun.Ftp.get();
  setup.Selection.CmdTmPeriod = FRun.Options.CmdTmPeriod;
  setup.Selection.Heute = TodayFromClock();
  setup.Selection.LastBackupTime = FRun.Task.LastBackupTime;
  setup.Control = &FRun.Control;
  setup.Observer = &FRun.Obs;
  setup.Mail = [this](const QString& line) { FRun.AddToMail(line); };
  // Stopping does both: it requests the cancel through FRun.Control and marks the run bsBroken.
  setup.Stop = [this] {
    FRun.Control.RequestCancel(false);
    FRun.BuStatus = TBuStatus::bsBroken;
  };
  setup.SecCopy = FRun.Env.Settings.SecCopySettings;
  TFileOps ops = FRun.MakeFileOps();
  TFtpSync sync(setup, ops);
  return sync.SyncEntryFtp(entry, source, ftpDir, shown, FRun.Counters.SyncDeleted, FRun.Counters.Errors);
}
