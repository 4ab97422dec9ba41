/*
 * Runs the cycle from a reported change to a finished copy. StartMonitoring gives each usable
 * entry a watch, whose callbacks fill the entry's FileList; Tick counts FTimeCount down and calls
 * RunBackup, where StartCopy hands the list to a TBackupThread. FreeFinishedThreads later collects
 * the thread and puts its failed files back. A watch knows its entry by list position plus one, so
 * positions must not shift while monitoring. A non-null BuThread marks a copy as running until it
 * is collected, which has to happen before that entry can be copied again.
 */
#include "programs/sentrel/Monitor.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "programs/sentrel/BackupThread.h"
#include "programs/sentrel/DailyLog.h"
#include "programs/sentrel/DirectoryWatch.h"
#include "programs/sentrel/MonTask.h"
#include "programs/sentrel/SentrelSettings.h"

#include <QDate>
#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

QString VolumeLabelOf(const QString& path)
{
  // The search starts behind the leading colon: ":BACKUP:/daily" has its second colon at 7 and
  // gives "BACKUP". Without a second colon the label is empty.
  const qsizetype end = path.indexOf(u':', 1);
  return end < 0 ? QString() : path.mid(1, end - 1);
}

}  // namespace

// The smaller unit is dropped, not rounded: 7325 gives "2 h2 m" and 659 gives "10 m". Seconds
// appear below ten minutes.
QString RemainingTimeText(bool periodic, int t)
{
  if (!periodic)
    return _("on demand");
  if (t >= 3600)
    return QStringLiteral("%1 h%2 m").arg(t / 3600).arg((t % 3600) / 60);
  if (t >= 600)
    return QStringLiteral("%1 m").arg(t / 60);
  if (t >= 60)
    return QStringLiteral("%1 m %2 s").arg(t / 60).arg(t % 60);
  return QStringLiteral("%1 s").arg(t);
}

// FLog exists from here on, so the methods use it without a null test. The observer is held by
// reference and must outlive the monitor, whose destructor still calls it.
TSentrelMonitor::TSentrelMonitor(TMonitorObserver& observer) : FObs(observer), FLog(std::make_unique<TDailyLog>())
{
}

// Stopping may start last copies, so the wait comes after it. The wait is also needed when
// monitoring ended earlier and its copies still run.
TSentrelMonitor::~TSentrelMonitor()
{
  if (FMonitoring)
    StopMonitoring();
  WaitForCopies();
}

TMonTask* TSentrelMonitor::AddEntry(std::unique_ptr<TMonTask> entry)
{
  // The settings file holds no more: a further entry would be lost at the next start.
  if (Count() >= sentrel::MaxMonitorEntries) {
    FObs.ShowError(SafeFormat(_("No more than %d directories can be monitored!"), {sentrel::MaxMonitorEntries}));
    return nullptr;
  }
  FEntries.push_back(std::move(entry));
  FObs.EntriesChanged();
  // The list owns the entry; the pointer stays valid when the vector grows, until the entry is
  // removed.
  return FEntries.back().get();
}

bool TSentrelMonitor::RemoveEntry(int index)
{
  if (FMonitoring || index < 0 || index >= Count())
    return false;
  // Taken out of the list before it is destroyed, so the list no longer shows the entry while its
  // copy thread is waited for.
  std::unique_ptr<TMonTask> entry = std::move(FEntries[size_t(index)]);
  FEntries.erase(FEntries.begin() + index);
  entry.reset();
  FObs.EntriesChanged();
  return true;
}

// Files already handed to a copy thread are not counted, nor are those of entries that are not
// enabled.
int TSentrelMonitor::FileCount() const
{
  int count = 0;
  for (const auto& e : FEntries)
    if (e->MonStatus == TMonTaskStatus::mtEnabled)
      count += e->FileList.Count();
  return count;
}

bool TSentrelMonitor::CopiesRunning() const
{
  // A thread that has ended but was not yet collected by FreeFinishedThreads still counts as
  // running.
  return std::any_of(FEntries.begin(), FEntries.end(), [](const auto& e) { return e->BuThread != nullptr; });
}

QString TSentrelMonitor::EntryText(int index) const
{
  return IntToZeroPaddedStr(index + 1, 2) + QStringLiteral(": ") + FEntries[size_t(index)]->Dir;
}

QString TSentrelMonitor::Now() const
{
  const TDateTime now = NowDateTime();
  return DateToDisplayStr(now) + u' ' + LongTimeToDisplayStr(now);
}

void TSentrelMonitor::AddLog(const QString& text)
{
  // Each line is tried on the file, even after a failure; FLogFailed just keeps the message from
  // repeating. The message goes straight to the observer, since AddLog would try the file again.
  if (FLog->IsOpen() && !FLog->WriteLine(text) && !FLogFailed) {
    FLogFailed = true;  // told once; the lines still reach the panel
    FObs.LogLine(SafeFormat(_("  *** Error writing to \"%s\""), {FLog->FileName()}), TJobLevel::Error);
  }
  FObs.LogLine(text, TJobLevel::Short);
}

void TSentrelMonitor::OpenLog()
{
  // A log that is open already is kept, so overlapping backups write to one file. If opening
  // fails, the backup goes on without the file.
  if (!FSettings.WriteLog || FLog->IsOpen())
    return;
  FLogFailed = false;
  if (!FLog->Open(FSettings.LogDir, QDate::currentDate()))
    FObs.LogLine(SafeFormat(_("  *** Error writing to \"%s\""), {FLog->FileName()}), TJobLevel::Error);
}

void TSentrelMonitor::CloseLog()
{
  FLog->Close();
}

// ---------------------------------------------------------------- starting

void TSentrelMonitor::CheckEntries()
{
  const auto log = [this](const QString& line) { AddLog(line); };
  for (const auto& e : FEntries) {
    // An entry marked invalid is skipped as well, so it is not checked again until its status is
    // set back to enabled.
    if (e->MonStatus != TMonTaskStatus::mtEnabled)
      continue;
    // This check must come first: ReadTaskSettings would accept an encrypted or FTP task.
    if (CheckTaskFile(e->BuTask) != TTaskCheck::Usable) {
      e->MonStatus = TMonTaskStatus::mtInvalid;
      AddLog(SafeFormat(_("The backup task \"%s\" has invalid settings!"), {e->BuTask}));
    } else {
      e->MonStatus =
          ReadTaskSettings(*e, FSettings.Defaults, log) == 0 ? TMonTaskStatus::mtEnabled : TMonTaskStatus::mtInvalid;
    }
  }
  FObs.EntriesChanged();
}

bool TSentrelMonitor::WatchEntry(int index, TMonTask& e)
{
  // The watch stays local until Start succeeds; after an exception it is destroyed and the entry
  // has none.
  auto watch = std::make_unique<TDirectoryWatch>(index + 1);
  watch->SetDirectory(e.Dir);
  watch->SetWatchSubTree(true);
  watch->SetWatchActions(AllWatchActions);
  watch->SetWatchOptions(e.Watches);
  watch->SetOnNotify([this](TDirectoryWatch&, int id, TWatchAction action, const QString& name) {
    FileChangeNotify(id, action, name);
  });
  watch->SetOnError([this](TDirectoryWatch& w, int code, const QString& text) { WatchError(w.Id(), code, text); });
  watch->SetOnReady([this](TDirectoryWatch& w) { WatchReady(w.Id()); });
  watch->SetOnCaughtUp([this](TDirectoryWatch& w, const timespec& until) { WatchCaughtUp(w.Id(), until); });
  // A run that did not stop in order may not have listed every change
  // since then: the first look through the tree finds them by their times.
  const bool resume = e.ListedUntil.isValid();
  if (resume) {
    // Milliseconds are split for timespec: 1700000000250 gives 1700000000 seconds and 250000000
    // nanoseconds.
    const qint64 ms = e.ListedUntil.toMSecsSinceEpoch();
    watch->SetChangedSince(timespec{time_t(ms / 1000), long(ms % 1000) * 1000000});
  }
  // Taken before Start, so a change made while the watch is being set up is not older than
  // ListedUntil.
  const QDateTime started = QDateTime::currentDateTimeUtc();
  // Runs after the settings above, so it can override them.
  if (FWatchSetup)
    FWatchSetup(*watch);
  try {
    watch->Start();
  } catch (const Exception& ex) {
    WatchError(index + 1, ex.ErrorCode(), ex.Message());
    return false;
  }
  e.DirWatch = std::move(watch);
  // When resuming, the old moment stays until WatchCaughtUp moves it on: a kill during the first
  // look must not skip the changes not yet found.
  if (!resume)
    e.ListedUntil = started;
  return true;
}

bool TSentrelMonitor::StartMonitoring()
{
  if (FMonitoring)
    return true;
  CheckEntries();
  const bool anyEnabled = std::any_of(FEntries.begin(), FEntries.end(), [](const auto& e) {
    return e->MonStatus == TMonTaskStatus::mtEnabled;
  });
  if (!anyEnabled) {
    FObs.ShowError(_("Please specify at least one directory to be monitored!"));
    return false;
  }
  // The interval is fixed for this run. Without periodic backups both values are -1, which Tick
  // neither counts down nor takes for due.
  FBuInterval = FIntervalSetting;
  FTimeCount = FBuInterval;
  FTroubledWatches.clear();
  int watched = 0;
  for (int i = 0; i < Count(); ++i) {
    TMonTask& e = *FEntries[size_t(i)];
    if (e.MonStatus == TMonTaskStatus::mtEnabled && DirectoryExists(e.Dir, true) && WatchEntry(i, e))
      ++watched;
  }
  // FMonitoring is still false here, so a later call can try again.
  if (watched == 0) {
    FObs.EntriesChanged();
    return false;
  }
  FMonitoring = true;
  if (FOwnTimer) {
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(1000);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
    FTimer->start();
  }
  FObs.EntriesChanged();
  // From now on a kill loses nothing: the file says since when to look.
  FObs.SaveSettings();
  return true;
}

void TSentrelMonitor::StopMonitoring()
{
  // The watches stop before the last backup, but the objects stay: below they tell which entries
  // were watched.
  for (const auto& e : FEntries)
    if (e->DirWatch)
      e->DirWatch->Stop();
  // The copies go on after the stop; their ends are taken as they come.
  if (FileCount() > 0)
    RunBackup(false);
  // Brings back failed files of threads that have ended, so the save at the end includes them.
  FreeFinishedThreads();
  // Stopped in order: the watched entries' lists are complete, and what
  // changes from now on is not watched.
  for (const auto& e : FEntries) {
    // An entry that was not watched keeps its moment, and its next watch still looks for changes
    // since then.
    if (e->DirWatch)
      e->ListedUntil = QDateTime();
    e->DirWatch.reset();
  }
  FTimer.reset();
  // Copies still running are polled until they end, and the log stays open for their lines.
  // Without an own timer the caller has to collect them, for example with WaitForCopies.
  if (FOwnTimer && CopiesRunning()) {
    FCopyTimer = std::make_unique<QTimer>();
    FCopyTimer->setInterval(100);
    QObject::connect(FCopyTimer.get(), &QTimer::timeout, [this] { CopiesEnding(); });
    FCopyTimer->start();
  } else if (!CopiesRunning())
    CloseLog();
  FMonitoring = false;
  FInstantBackup = false;
  FTbStatus = TTaskBarStatus::tbsOff;
  FObs.TrayStatusChanged(FTbStatus);
  FObs.EntriesChanged();
  // RunBackup saved while ListedUntil was still set; this save stores the cleared value, the mark
  // of an orderly stop.
  FObs.SaveSettings();
}

// ---------------------------------------------------------------- changes

void TSentrelMonitor::FileChangeNotify(int chgNotId, TWatchAction action, const QString& fileName)
{
  // Ids count from 1; one outside the list is ignored.
  if (chgNotId < 1 || chgNotId > Count())
    return;
  TMonTask& e = *FEntries[size_t(chgNotId - 1)];
  // The old name of a renamed file is treated like a deleted file.
  const bool gone = action == TWatchAction::waRemoved || action == TWatchAction::waRenamedOld;
  // A "/" at the end marks a folder. A new or changed folder is not listed itself.
  if (fileName.endsWith(u'/')) {
    // A folder left the tree: so did every waiting file below it.
    if (gone && e.FileList.RemoveBelow(fileName) > 0)
      FObs.EntriesChanged();
    return;
  }
  if (gone) {
    if (e.FileList.Remove(fileName))
      FObs.EntriesChanged();
    return;
  }
  // The list is asked first, which spares repeated changes of a waiting file the look at the disk.
  // A file whose copy is running is no longer in FileList, so a change during the copy lists it
  // again.
  if (e.FileList.Contains(fileName) || HasDirAttr(JoinPath(e.Dir, fileName)))
    return;
  if (AcceptsChangedFile(e.MonFilter, fileName) && e.FileList.Add(fileName)) {
    // Until the watch is ready, changes come from looks by time, which may
    // find files copied since their change.
    if (!e.DirWatch || !e.DirWatch->Ready())
      e.CompareFirst.Add(fileName);
    FObs.EntriesChanged();
  }
}

void TSentrelMonitor::WatchCaughtUp(int chgNotId, const timespec& until)
{
  if (chgNotId < 1 || chgNotId > Count())
    return;
  TMonTask& e = *FEntries[size_t(chgNotId - 1)];
  // Nanoseconds are cut to milliseconds, so the moment is at most slightly early: 250999999 gives
  // 250.
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(until.tv_sec) * 1000 + until.tv_nsec / 1000000, Qt::UTC);
  // The moment only moves forward. After a stop there is no watch, and a late call must not set
  // again what StopMonitoring cleared.
  if (e.DirWatch && (!e.ListedUntil.isValid() || t > e.ListedUntil))
    e.ListedUntil = t;
}

void TSentrelMonitor::WatchError(int chgNotId, int code, const QString& text)
{
  (void)code;
  // An id is kept once however many errors follow; each error is still logged and shown.
  if (std::find(FTroubledWatches.begin(), FTroubledWatches.end(), chgNotId) == FTroubledWatches.end())
    FTroubledWatches.push_back(chgNotId);
  const QString where = IntToZeroPaddedStr(chgNotId, 2) + QStringLiteral(": ");
  AddLog(QStringLiteral(" *** ") + Now() + QStringLiteral(" - ") + where + text);
  FObs.WatchProblem(where + text);
}

void TSentrelMonitor::WatchReady(int chgNotId)
{
  // The message follows a reported error; a watch that becomes ready without one stays silent.
  // Erasing the id below ends the trouble until the next error.
  const auto it = std::find(FTroubledWatches.begin(), FTroubledWatches.end(), chgNotId);
  if (it == FTroubledWatches.end() || chgNotId < 1 || chgNotId > Count())
    return;
  FTroubledWatches.erase(it);
  AddLog(QStringLiteral("  ->  ") + Now() + QStringLiteral(" - ") + IntToZeroPaddedStr(chgNotId, 2) +
         QStringLiteral(": ") +
         SafeFormat(_("Monitoring \"%s\" again; files changed meanwhile were looked for"),
                    {FEntries[size_t(chgNotId - 1)]->Dir}));
}

// ---------------------------------------------------------------- backups

bool TSentrelMonitor::StartCopy(int index, TMonTask& e)
{
  // A copy is resolved, so DestDir keeps its label and the volume is looked up anew at each backup
  // time.
  QString dest = e.DestDir;
  QString label;
  if (ResolveVolumePath(dest, label, false) == 2 || GetDriveKind(dest) == TDriveKind::Unavailable) {
    // The volume or mount point the destination needs, as the main program names it.
    const QString shown = IsVolumePath(e.DestDir) ? VolumeLabelOf(e.DestDir) : DriveToInsert(dest);
    AddLog(QStringLiteral(" *** ") + Now() + QStringLiteral(" - ") + IntToZeroPaddedStr(index + 1, 2) +
           QStringLiteral(": ") + SafeFormat(_("Drive \"%s\" not ready!"), {shown}));
    // FileList stays as it is, so the files wait for the next try. The count feeds
    // WarnDestinationUnavailable and returns to 0 once a copy starts.
    ++e.ErrCount;
    return false;
  }
  // The job must be built before the lists are cleared below, as it is made from the entry.
  TBackupJob job = BackupJobOf(e, index + 1, dest);
  job.Clock = FHourClock;
  e.BuThread = std::make_unique<TBackupThread>(std::move(job), [this](const QString& line) { AddLog(line); });
  e.FileList.Clear();
  e.CompareFirst.Clear();
  e.ErrCount = 0;
  return true;
}

void TSentrelMonitor::RunBackup(bool wait)
{
  const bool anyWaiting =
      std::any_of(FEntries.begin(), FEntries.end(), [](const auto& e) { return !e->FileList.IsEmpty(); });
  if (anyWaiting) {
    // Opened before the first line, which would otherwise reach just the observer.
    OpenLog();
    AddLog(Now() + QStringLiteral("  ==> ") +
           SafeFormat(_("%s need to be backed up"), {FileCountText(FileCount(), false)}));
    for (int i = 0; i < Count(); ++i) {
      TMonTask& e = *FEntries[size_t(i)];
      // An entry whose copy from an earlier backup time still runs keeps
      // its files for the next one: two threads never write one destination.
      if (e.MonStatus == TMonTaskStatus::mtEnabled && !e.FileList.IsEmpty() && !e.BuThread)
        StartCopy(i, e);
    }
    FObs.EntriesChanged();
  }
  if (wait)
    WaitForCopies();
  // Saved even when nothing was waiting, which also stores a ListedUntil that has moved on.
  FObs.SaveSettings();
}

void TSentrelMonitor::FreeFinishedThreads()
{
  bool freed = false;
  for (const auto& e : FEntries) {
    if (!e->BuThread || !e->BuThread->Done())
      continue;
    // Read before the thread is destroyed. A file that changed again during the copy may be
    // waiting already; Add then leaves the one name.
    for (const QString& name : e->BuThread->FailedFiles())
      e->FileList.Add(name);
    e->BuThread.reset();
    freed = true;
  }
  // Tick calls this every second, so the settings are saved only when a thread was collected.
  if (freed) {
    FObs.EntriesChanged();
    FObs.SaveSettings();
  }
}

void TSentrelMonitor::WaitForCopies()
{
  // Collecting is done here from now on, so the poll after a stop is no longer needed.
  FCopyTimer.reset();
  // Done() runs a thread's log line while it waits for it.
  for (const auto& e : FEntries)
    while (e->BuThread && !e->BuThread->Done())
      QThread::msleep(1);
  FreeFinishedThreads();
  CloseLog();
}

// Called every 100 ms after a stop; the log is closed once the last thread has been collected.
void TSentrelMonitor::CopiesEnding()
{
  FreeFinishedThreads();
  if (CopiesRunning())
    return;
  CloseLog();
  // This call comes from the timer's own signal: it goes after it.
  QTimer* timer = FCopyTimer.release();
  if (timer)
    timer->deleteLater();
}

// Warns when the longest row of failures exceeds limit: with 3, the fourth failure is the first to
// warn, and each further one warns again. With 0 a single failure is enough.
void TSentrelMonitor::WarnDestinationUnavailable(int limit)
{
  int max = 0;
  int worst = -1;
  for (int i = 0; i < Count(); ++i) {
    const TMonTask& e = *FEntries[size_t(i)];
    // With counts 2, 5 and 5 the second entry is named: an equal count does not replace the first.
    if (e.MonStatus == TMonTaskStatus::mtEnabled && e.ErrCount > max) {
      max = e.ErrCount;
      worst = i;
    }
  }
  if (worst < 0 || limit >= max)
    return;
  QStringList lines{SafeFormat(_("Backup destination \"%s\" not available!"), {FEntries[size_t(worst)]->DestDir}),
                    SafeFormat(_("Monitored directory \"%s\""), {EntryText(worst)})};
  if (limit > 0)
    lines << SafeFormat(_("This was the case with the last %u backups."), {max});
  lines << _("Please check that the backup medium is connected correctly!");
  FObs.DestinationWarning(lines.join(QStringLiteral("\r\n")));
}

// One snapshot for the observer; the files are counted once, so number, text and CanBackupNow
// agree.
TMonitorTick TSentrelMonitor::MakeTick() const
{
  TMonitorTick t;
  t.FileCount = FileCount();
  t.TimeCount = FTimeCount;
  t.BuInterval = FBuInterval;
  t.CanBackupNow = t.FileCount > 0;
  t.RemainingText = RemainingTimeText(FBuInterval > 0, FTimeCount);
  t.CountText = FileCountText(t.FileCount, false);
  return t;
}

void TSentrelMonitor::Tick()
{
  if (!FMonitoring)
    return;
  // Taken before a backup empties the lists. With three files waiting at a backup, state is tbsRun
  // while the backup sets FTbStatus to tbsWait; they differ, so tbsRun is reported. The next tick
  // reports tbsWait if nothing waits by then.
  const TTaskBarStatus state = FileCount() > 0 ? TTaskBarStatus::tbsRun : TTaskBarStatus::tbsWait;
  if (FTimeCount > 0)
    --FTimeCount;
  // Must precede the backup: an entry whose thread has just ended can then be copied in this same
  // tick, its failed files included.
  FreeFinishedThreads();
  if (FLog->IsOpen() && !CopiesRunning())
    CloseLog();
  // A periodic backup also settles a pending request, so the same tick does not run two.
  if (FTimeCount == 0) {
    FTimeCount = FBuInterval;
    RunBackup(false);
    FTbStatus = TTaskBarStatus::tbsWait;
    FInstantBackup = false;
    WarnDestinationUnavailable(3);
  } else if (FInstantBackup) {
    // A requested backup leaves the countdown alone. The user asked for it, so the first failure
    // warns at once.
    RunBackup(false);
    FTbStatus = TTaskBarStatus::tbsWait;
    FInstantBackup = false;
    WarnDestinationUnavailable(0);
  }
  if (state != FTbStatus) {
    FTbStatus = state;
    FObs.TrayStatusChanged(FTbStatus);
  }
  FObs.Ticked(MakeTick());
}
