/*
 * Sends log lines and errors to the sink of the file operations, answers whether the walk must
 * end, and turns source names into destination and read paths. The setup is copied in, while the
 * operations, counters and status are references to the caller's objects: they must outlive the
 * context, and a change made through it is seen by the caller at once.
 */
#include "backup/WalkContext.h"

#include "backup/BackupTask.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/TaskEnums.h"
#include "foundation/DriveUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

TWalkContext::TWalkContext(const TWalkSetup& setup, TFileOps& ops, TWalkCounters& counters, TBuStatus& status)
    : FSetup(setup), FOps(ops), FCounters(counters), FStatus(status)
{
}

void TWalkContext::Line(int level, const QString& text) const
{
  if (FOps.Sink().Line)
    FOps.Sink().Line(level, text);
}

void TWalkContext::Error(int level, const QString& group, const QString& text, int code) const
{
  if (FOps.Sink().Error)
    FOps.Sink().Error(level, group, text, code);
}

bool TWalkContext::Stopped() const
{
  // Two things end a walk: a status other than OK, set by the walk or a destination, and a cancel
  // request from the run's control.
  return FStatus != TBuStatus::bsOK || (FSetup.Control != nullptr && FSetup.Control->CancelRequested());
}

void TWalkContext::Stop()
{
  if (FSetup.Control != nullptr)
    FSetup.Control->RequestCancel(false);
  // A status set earlier is kept, so a failure is not turned into a cancel.
  if (FStatus == TBuStatus::bsOK)
    FStatus = TBuStatus::bsCanceled;
}

void TWalkContext::ShowTotalProgress()
{
  if (FSetup.TotalProgress)
    FSetup.TotalProgress(FCounters.FileCount, FCounters.ExaminedBytes);
}

void TWalkContext::SweepTempFiles(const QString& dir)
{
  // Noted before the sweep, so a folder where nothing was found is not searched again. Both
  // overloads share the set: the one called first for dir does the work.
  if (!FSwept.insert(dir).second)
    return;
  for (const QString& name : RemoveLeftoverTempFiles(dir))
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {name}));
}

void TWalkContext::SweepTempFiles(TDirScan& scan, const QString& dir)
{
  if (!FSwept.insert(dir).second)
    return;
  for (const QString& name : RemoveLeftoverTempFiles(scan, dir))
    Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {name}));
}

QString TWalkContext::DestFileName(const QString& name) const
{
  const TBackupTask& t = Task();
  QString n = t.FnMode == TTextChange::tcNone ? name : ConvertCase(name, int(t.FnMode));
  // Replacement works on the name after its case change, not on the source name.
  if (t.ReplMode == TCharRepl::cpSimple)
    n = ReplaceInvalidFileChars(n, t.ReplChar);
  return n;
}

QString TWalkContext::ReadPath(const QString& source) const
{
  return FSetup.ReplSourceDrv.isEmpty() ? source : ApplyDriveReplacement(source, FSetup.ReplSourceDrv);
}
