/*
 * Copies files one at a time for a directory walk and turns each outcome into counters, log lines
 * and, in move mode, a trip of the source to the trash. StartCopy runs a worker to its end and
 * hands the status to ReportCopiedFile, whose return value decides whether the walk goes on. For
 * archives the outcome is not final at that point: log lines can wait in a hold list and sources
 * in ArchivedSources. ReleaseHeldCopies and MoveArchivedSources settle those lists once it is
 * known whether the archive took its name.
 */
#include "backup/PendingCopy.h"

#include "backup/BackupTask.h"
#include "backup/CopyWithVersions.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/WalkContext.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "transfer/CopyThreads.h"
#include "transfer/FileErrors.h"
#include "transfer/PackThreads.h"

#include <utility>



// An ordinary copy error still returns true: ReportCopiedFile counts and logs it, and the walk
// goes on to the next file. A full volume returns false.
bool TPlainFileCopier::StartCopy(TWalkContext& walk, TPendingCopy&& pending)
{
  const TBackupTask& t = walk.Task();
  // The new copy goes straight to its name: the worker writes a temporary
  // file and renames it over the old copy, so the old one stays until the
  // new one is complete.
  for (;;) {
    // Each pass builds a new worker from the same pending, so a result of 2 copies the same file
    // again from the start.
    TFileCopyThread worker(pending.ReadPath, pending.Dest, nullptr, CopyOptionsForFile(t, pending.Compress),
                          t.TaskBufferBytes());
    worker.SetCopyAttr(!t.NoAttributes);
    worker.SetCopyTimeStamp(true);
    worker.SetOverwrite(true);
    worker.Start();
    int status = worker.WaitForResult();
    pending.ErrText = worker.SysErrorMsg();
    // -1 keeps the percentage out of the log line for a copy that was not compressed.
    pending.Ratio = pending.Compress ? worker.Ratio() : -1;
    if (status == 0) {
      // The worker's 0 must become Copied, because ReportCopiedFile returns early on 0 and the
      // file would be neither counted nor logged.
      status = TFileStatus::Copied;
      // The file's other forms go only now that the new copy is in place.
      for (const QString& other : pending.OtherForms)
        if (!IsMissingPath(other))
          walk.Ops().FileDelete(pending.DestDir, other);
    } else if (TCopyResult::Number(status) == TCopyResult::LowDiskSpace) {
      // As VolumeFull it ends the walk; left as a copy result code it would be logged as the error
      // of this one file.
      status = TFileStatus::VolumeFull;
    }
    const int result = ReportCopiedFile(walk, status, pending);
    if (result != 2)
      return result == 0;
  }
}

// StartCopy returns only when its copy is finished, so nothing can be pending here and step runs
// inside this call.
void TPlainFileCopier::AfterCopies(TWalkContext& walk, std::function<void()> step)
{
  if (!walk.Stopped())
    step();
}

bool TPlainFileCopier::CompleteCopies(TWalkContext& walk)
{
  return !walk.Stopped();
}

int MoveSourceToTrash(const QString& source, QSet<QString>* moved)
{
  // Into the user's trash, or nowhere: a source that cannot go there stays.
  const int error = ShellDeleteFile(nullptr, source, true, true);
  // Only a source that really went is entered, so moved never names a file that is still in its
  // place.
  if (error == 0 && moved != nullptr)
    moved->insert(source);
  return error;
}

void MoveArchivedSources(TWalkContext& walk, bool placed)
{
  QStringList* sources = walk.Setup().ArchivedSources;
  if (sources == nullptr)
    return;
  // The list is emptied before placed is looked at, so the sources of an archive that failed
  // cannot be moved along with a later one.
  const QStringList waiting = std::exchange(*sources, {});
  if (!placed)
    return;
  for (const QString& source : waiting) {
    const int error = MoveSourceToTrash(source, walk.Setup().MovedSources);
    // One source that cannot go does not hold up the rest: it is logged and counted, and the loop
    // continues.
    if (error != 0) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, _("Could not delete source file: ") + source, error);
      ++walk.Counters().ErrorCount;
    } else if (walk.LogMode() >= 3) {
      walk.Line(TLogLevel::Verbose,
                QStringLiteral("      ") + SafeFormat(_("File was moved to the trash: \"%s\""), {source}));
    }
  }
}

// Statuses 1, 4 and 5 match no branch below, so they return 0 without touching a counter or the
// log. The copied branch builds its marks step by step, and the order of those steps shapes the
// text.
int ReportCopiedFile(TWalkContext& walk, int status, TPendingCopy& pending, QVector<THeldCopy>* hold)
{
  const TBackupTask& t = walk.Task();
  TWalkCounters& c = walk.Counters();
  if (status == TFileStatus::VolumeFull) {
    walk.Line(TLogLevel::Short, TLogMarker::Error + _("Canceled because of full destination volume"));
    walk.BuStatus() = TBuStatus::bsFull;
    walk.Stop();
    return 1;
  }
  if (status <= 0)
    return 0;
  if (status == TFileStatus::Copied) {
    c.CopiedBytes += pending.Info.Size;
    ++c.CopiedCount;
    QString marks;
    if (walk.Setup().ResetChanged) {
      // A failure here does not undo the copy: the file still counts as copied, the error count
      // rises, and the "A" is absent from the marks.
      const int error = ChangeFileAttr(pending.Source, faArchive, true, true);
      if (error == 0) {
        marks = QStringLiteral("(A");
      } else {
        walk.Error(TLogLevel::Short, TLogGroup::Backup,
                   SafeFormat(_("Error setting attributes of \"%s\""), {pending.Source}) + QStringLiteral(" (") +
                       AttrToString(pending.Info.Attr & ~faArchive) + u')',
                   error);
        ++c.ErrorCount;
      }
    }
    if (pending.DestExisted)
      marks += marks.isEmpty() ? QStringLiteral("(U") : QStringLiteral(",U");
    // Closes the bracket that the marks opened. With the archive bit reset, an existing
    // destination and a ratio of 453 the result is "(A,U - 45.3%)"; with the ratio alone it is
    // "(45.3%)".
    if (pending.Ratio >= 0 && pending.Compress)
      marks += (marks.isEmpty() ? QStringLiteral("(") : QStringLiteral(" - ")) +
               QString::number(pending.Ratio / 10.0, 'f', 1) + QStringLiteral("%)");
    else if (!marks.isEmpty())
      marks += u')';
    if (t.SourceDelete && walk.Setup().ArchivedSources != nullptr) {
      // An entry is a copy only once its archive is complete and in place.
      walk.Setup().ArchivedSources->append(pending.Source);
    } else if (t.SourceDelete) {
      // Runs after the bracket is closed, so the note follows it, as in "(U) - Source deleted". If
      // the move fails, the copy keeps its count and an error is added.
      const int error = MoveSourceToTrash(pending.Source, walk.Setup().MovedSources);
      if (error == 0) {
        marks += QStringLiteral(" - Source deleted");
        if (walk.LogMode() >= 3)
          walk.Line(TLogLevel::Verbose, QStringLiteral("      ") +
                                            SafeFormat(_("File was moved to the trash: \"%s\""), {pending.Source}));
      } else {
        walk.Error(TLogLevel::Short, TLogGroup::Backup, _("Could not delete source file: ") + pending.Source, error);
        ++c.ErrorCount;
      }
    }
    // Comes after the attribute and trash steps so that the text already includes the errors they
    // counted.
    if (walk.Ops().Sink().Status) {
      QString text = FormatCountText(_("No files copied"), _("1 file copied"), _("%u files copied"), c.CopiedCount, true);
      if (c.ErrorCount != 0)
        text += QStringLiteral(" - ") + FormatCountText(QString(), _("1 error"), _("%u errors"), c.ErrorCount, true);
      walk.Ops().Sink().Status(1, text);
    }
    const QString indent = walk.LogMode() >= 3 ? QStringLiteral("     -> ") : QStringLiteral("      ");
    const QString fmt = t.Verify ? _("Copied and verified: \"%s\" %s") : _("Copied: \"%s\" %s");
    const QString line = indent + SafeFormat(fmt, {pending.RelSource, marks});
    if (hold != nullptr)
      hold->append({line, pending.RelSource, pending.Info.Size});
    else
      walk.Line(TLogLevel::Long, line);
    return 0;
  }
  // AttributesDiffer is the highest plain status, so whatever lies above it is a copy result code.
  if (status > TFileStatus::AttributesDiffer) {
    const bool warning = TCopyResult::Class(status) * 0x100 == TCopyResult::ClassWarning;
    if (!warning) {
      c.ErrorBytes += pending.Info.Size;
      ++c.ErrorCount;
      walk.Error(TLogLevel::Short, TLogGroup::Backup, CopyErrorTextFor(pending.RelSource, pending.Dest, status), 0);
      if (!pending.ErrText.isEmpty())
        walk.Line(TLogLevel::Short, TLogMarker::ErrorDetail + pending.ErrText);
    } else {
      // A copy that ended with a warning counts as copied, but it does not pass through the branch
      // above: its archive bit is left alone and its source is not moved.
      c.CopiedBytes += pending.Info.Size;
      ++c.WarningCount;
      ++c.CopiedCount;
      walk.Error(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorTextFor(pending.RelSource, pending.Dest, status),
                 0);
    }
    if (TCopyResult::Number(status) == TCopyResult::Cancelled)
      walk.Stop();
  }
  return 0;
}

THeldOutcome ReleaseHeldCopies(QVector<THeldCopy>& held, bool placed,
                               const std::function<void(const QString&)>& line,
                               const std::function<void(const QString&)>& error)
{
  // Taking the list first leaves held empty on both paths, so no member can be released twice.
  const QVector<THeldCopy> due = std::exchange(held, {});
  THeldOutcome outcome;
  for (const THeldCopy& h : due) {
    if (placed) {
      line(h.Line);
      continue;
    }
    if (error)
      error(CopyErrorText(TCopyResult::ClassError | TCopyResult::OpZip | TCopyResult::WriteFile, h.RelSource,
                          QString()));
    // Counted even when error is empty, because the caller needs the numbers to correct its
    // totals. Three members of 100, 200 and 300 bytes whose archive was not placed give Failed 3
    // and FailedBytes 600.
    ++outcome.Failed;
    outcome.FailedBytes += h.Size;
  }
  return outcome;
}
