// The run's synchronisation step for one entry of a local destination.

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/RunOptions.h"
#include "backup/FtpSync.h"
#include "backup/SyncDest.h"

// Synchronises one source entry with its destination, local or FTP, by filling a setup from the
// run's task, options, control and observer and handing it to a sync object made for that single
// call. Both variants pass the run's deletion and error counters along. They differ in how failure
// travels: the local one records it in the counters, the FTP one returns it.
void TBackupRun::SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest)
{
  TSyncSetup setup;
  setup.Task = &FTask;
  setup.BaseDir = FBaseDir;
  setup.Selection.CmdTmPeriod = FOptions.CmdTmPeriod;
  setup.Selection.Heute = TodayFromClock();
  setup.Selection.LastBackupTime = FTask.LastBackupTime;
  setup.Control = &FControl;
  setup.Observer = &FObs;
  setup.StartTime = FStartTime;
  setup.Mail = [this](const QString& line) { AddToMail(line); };
  setup.MovedSources = &FMovedSources;
  setup.SecCopy = FEnv.Settings.SecCopySettings;
  // The error box needs a prompting mode and a task that does not skip directories; in other cases
  // no callback is set here.
  if ((FInterAct == TInteraction::iaPrompt || FInterAct == TInteraction::iaErrorPrompt) && !FTask.SkipDir)
    setup.ErrorBox = [this](const QString& text) { Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK}); };
  TFileOps ops = MakeFileOps();
  TSyncDest sync(setup, ops);
  if (!sync.SyncEntryLocal(entry, source, dest, FCounters.SyncDeleted, FCounters.Errors))
    FCounters.SyncErrors = true;
}

bool TBackupRun::SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir, const QString& shown)
{
  TFtpSyncSetup setup;
  setup.Task = &FTask;
  setup.Ftp = FFtp.get();
  setup.Selection.CmdTmPeriod = FOptions.CmdTmPeriod;
  setup.Selection.Heute = TodayFromClock();
  setup.Selection.LastBackupTime = FTask.LastBackupTime;
  setup.Control = &FControl;
  setup.Observer = &FObs;
  setup.Mail = [this](const QString& line) { AddToMail(line); };
  // Marks the run broken besides cancelling it, because EndDestination writes no FTP time stamp
  // while the status is bsBroken.
  setup.Stop = [this] {
    FControl.RequestCancel(false);
    FBuStatus = TBuStatus::bsBroken;
  };
  setup.SecCopy = FEnv.Settings.SecCopySettings;
  TFileOps ops = MakeFileOps();
  TFtpSync sync(setup, ops);
  return sync.SyncEntryFtp(entry, source, ftpDir, shown, FCounters.SyncDeleted, FCounters.Errors);
}
