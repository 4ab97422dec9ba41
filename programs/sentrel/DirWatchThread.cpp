/*
 * Keeps one system watch per folder of a tree and turns the system's events into changes for a
 * sink. The worker first walks the tree; then MainLoop waits and ReadBatch passes events to
 * HandleEvent, which updates FTree and collects names in FOut through Tell until Flush hands them
 * on. Where events were missed, a walk compares file times instead. Once the worker runs, the tree
 * and the lists belong to it alone, and other threads reach it through the stop flag and the
 * wake-up. FOut has to be flushed before an error or a caught-up moment is told, or the sink would
 * hear them out of order.
 */
#include "programs/sentrel/DirWatchThread.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFile>

#include <algorithm>

namespace {

// File systems keep times at a coarser grain than the clock (two seconds
// on FAT), so a look for changes starts a little before the moment it
// stands for: a file found twice is copied twice, one missed would be lost.
constexpr time_t kSlackSeconds = 2;
// Changes are handed on in batches of at most this many.
constexpr size_t kBatchChanges = 4096;

// An equal time counts as changed: against 5 s 200 ns, 5 s 200 ns passes and 5 s 100 ns does not.
// Nanoseconds matter only when the seconds are equal.
bool NotBefore(const timespec& t, const timespec& since)
{
  return t.tv_sec > since.tv_sec || (t.tv_sec == since.tv_sec && t.tv_nsec >= since.tv_nsec);
}

QString RootGoneText(const QString& dir)
{
  return SafeFormat(_("The monitored directory \"%s\" is no longer available"), {dir});
}

}  // namespace

timespec WatchClockNow()
{
  // The real-time clock, not a monotonic one, because its values are compared with file times.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

TDirWatchThread::TDirWatchThread(TDirWatchSetup setup, TDirWatchSink& sink)
    : FSetup(std::move(setup)), FRootPath(NativePath(ExcludeTrailingPathDelimiter(FSetup.Directory))), FSink(sink)
{
  // Taken before the first watch exists, so that a file changed while the watches are being set up
  // is found by the first walk.
  const timespec start = WatchClockNow();
  FPrevReadStart = start;
  int error = FNotify.Open();
  if (error == SysErr::Success)
    error = WatchRoot();
  if (error != SysErr::Success)
    throw Exception(SafeFormat(_("Error trying to create file handle for \"%s\". Error code: %d"),
                               {FSetup.Directory, error}),
                    error);
  const timespec since = FSetup.Since.tv_sec != 0 || FSetup.Since.tv_nsec != 0 ? FSetup.Since : start;
  // Started last, when nothing in the constructor can fail any more and the members the worker
  // uses are ready. The first walk runs on the worker, so a large tree does not hold up the
  // caller.
  FThread = std::thread([this, since] {
    WalkWatched(FTree.Root(), ChangedSince(since));
    ReportLimit();
    Flush();
    if (!Stopping()) {
      FSink.Ready();
      TellCaughtUp();
    }
    MainLoop();
  });
}

TDirWatchThread::~TDirWatchThread()
{
  // The flag is set before the wake-up: a worker woken first could find it still false and go back
  // to waiting, and the join would not end.
  FStop = true;
  FNotify.Wake();
  if (FThread.joinable())
    FThread.join();
}

int TDirWatchThread::WatchRoot()
{
  int watch = -1;
  const int error = FNotify.AddWatch(FRootPath, FolderMask(), &watch);
  if (error == SysErr::Success)
    FTree.SetRoot(watch, FRootPath);
  return error;
}

// The four name changes are asked for even when FileChanges lacks them, since the tree must follow
// folders that come and go. HandleEvent masks them out again for files.
quint32 TDirWatchThread::FolderMask() const
{
  return FSetup.FileChanges | TDirChange::Created | TDirChange::Deleted | TDirChange::MovedFrom |
         TDirChange::MovedTo;
}

TDirWatchThread::TWalk TDirWatchThread::ChangedSince(const timespec& since) const
{
  TWalk walk;
  walk.Report = TWalk::TReport::ChangedSince;
  walk.Since = since;
  // A start of 100 s makes the walk look from 98 s on.
  walk.Since.tv_sec -= kSlackSeconds;
  return walk;
}

// Takes the earlier of the last complete read and the last rescan. With a read begun at 500 s and
// a rescan at 460 s the sink is told 460 s, as a change at 480 s in an unwatched folder may still
// be unknown.
void TDirWatchThread::TellCaughtUp()
{
  // Folders without a watch are only as current as their last look.
  timespec until = FPrevReadStart;
  if (!FUnwatched.empty() && !NotBefore(FLastRescan, until))
    until = FLastRescan;
  FSink.CaughtUp(until);
}

// False means that the root could not be watched, and the caller has to go on trying. A walk cut
// short by a stop still returns true, but then neither Ready nor CaughtUp is told.
bool TDirWatchThread::Rebuild(const TWalk& walk)
{
  const timespec start = WatchClockNow();
  // The tree and both lists refer to folders by watch numbers of the old instance, which mean
  // nothing in the new one.
  FTree.Clear();
  FDetached.clear();
  FUnwatched.clear();
  if (FNotify.Open() != SysErr::Success || WatchRoot() != SysErr::Success)
    return false;
  WalkWatched(FTree.Root(), walk);
  ReportLimit();
  Flush();
  // Set to the moment before the new watches were made: what changed after it is either in the new
  // queue or was within reach of the walk.
  FPrevReadStart = start;
  if (!Stopping()) {
    FSink.Ready();
    TellCaughtUp();
  }
  return true;
}

void TDirWatchThread::MainLoop()
{
  while (!Stopping()) {
    int timeoutMs = -1;
    if (!FUnwatched.empty()) {
      const timespec now = WatchClockNow();
      // In milliseconds: a rescan at 100.5 s with an interval of 60000 is due at 160500, so at
      // 130.5 s the wait is 30000. The clamp gives 0 when the rescan is overdue and keeps a clock
      // that was set back from stretching the wait beyond one interval.
      const qint64 due = qint64(FLastRescan.tv_sec) * 1000 + FLastRescan.tv_nsec / 1000000 + FSetup.RescanMs;
      timeoutMs = int(std::clamp<qint64>(due - (qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000), 0, FSetup.RescanMs));
    }
    switch (FNotify.Wait(timeoutMs)) {
    case TDirNotify::TWait::Woken: break;
    case TDirNotify::TWait::TimedOut: RescanUnwatched(); break;
    case TDirNotify::TWait::Failed: {
      const int error = LastSysError();
      Failed(error, SysErrorMessage(error));
      break;
    }
    case TDirNotify::TWait::Events: ReadBatch(); break;
    }
  }
}

bool TDirWatchThread::ReadBatch()
{
  // Even when the hook asks for a drop, the events are read first, so they are really gone when
  // Overflowed looks for the files.
  const bool drop = FSetup.BeforeRead && FSetup.BeforeRead();
  if (Stopping())
    return false;
  // Taken before the read: a change made during it may miss this batch, and a later moment would
  // claim it as told.
  const timespec readStart = WatchClockNow();
  std::vector<TDirEvent> events;
  bool drained = false;
  const int error = FNotify.ReadEvents(events, &drained);
  if (error != SysErr::Success) {
    Failed(error, SysErrorMessage(error));
    return false;
  }
  if (drop) {
    Overflowed();
    return false;
  }
  // After a false the tree has been set up afresh or the thread is stopping, so the rest of the
  // batch carries watch numbers that no longer apply.
  for (const TDirEvent& e : events)
    if (!HandleEvent(e))
      return false;
  // Only after the whole batch, so that a folder's departure and its arrival elsewhere in the tree
  // can meet within it.
  DropDetached();
  Flush();
  // Events queued before the read and left for the next one are not told yet.
  if (drained) {
    FPrevReadStart = readStart;
    TellCaughtUp();
  }
  return true;
}

bool TDirWatchThread::HandleEvent(const TDirEvent& e)
{
  using namespace TDirChange;
  // Tested before the watch number, because an overflow belongs to the queue and not to any
  // folder.
  if (e.Change & Overflow) {
    Overflowed();
    return false;
  }
  // Events of a folder may still be queued after its watch was removed.
  if (!FTree.Has(e.Watch))
    return true;
  const bool root = e.Watch == FTree.Root();
  // The system sends Ignored when a watch has ended. For the root this or its own removal, move or
  // unmounting is a failure; for another folder only Ignored drops the tree entry.
  if ((e.Change & Ignored) || (e.Name.isEmpty() && root && (e.Change & (SelfDeleted | SelfMoved | Unmounted)))) {
    if (root) {
      Failed(SysErr::PathNotFound, RootGoneText(FSetup.Directory));
      return false;
    }
    if (e.Change & Ignored)
      FTree.Remove(e.Watch);
    return true;
  }
  // A detached folder has no place in the tree, so a name in it has no path to tell.
  if (e.Name.isEmpty() || !FTree.Attached(e.Watch))
    return true;
  if (e.Change & IsDir) {
    if (e.Change & (Created | MovedTo))
      FolderEntered(e.Watch, e.Name, (e.Change & MovedTo) != 0);
    else if (e.Change & (Deleted | MovedFrom)) {
      // A deleted folder keeps its tree entry until its Ignored event arrives; a moved one is
      // detached below.
      FolderLeft(e.Watch, e.Name, (e.Change & MovedFrom) != 0);
      if (e.Change & MovedFrom) {
        const int child = FTree.Child(e.Watch, e.Name);
        if (child >= 0) {
          // The watch follows the folder to its new place. It stays in the tree, detached, until
          // FolderEntered finds it again or DropDetached removes it.
          FTree.Detach(child);
          FDetached.emplace_back(e.Cookie, child);
        }
      }
    }
    return true;
  }
  // Only the selected bits count, and the first match in the chain decides, so a file event gives
  // at most one change. Modified and ClosedWrite are both told as waModified, so one save can name
  // a file more than once.
  const quint32 told = e.Change & FSetup.FileChanges;
  const QByteArray rel = FTree.RelPath(e.Watch) + e.Name;
  if (told & Created)
    Tell(TWatchAction::waAdded, rel);
  else if (told & Deleted)
    Tell(TWatchAction::waRemoved, rel);
  else if (told & MovedFrom)
    Tell(TWatchAction::waRenamedOld, rel);
  else if (told & MovedTo)
    Tell(TWatchAction::waRenamedNew, rel);
  else if (told & (Modified | ClosedWrite | Attributes | Accessed))
    Tell(TWatchAction::waModified, rel);
  return true;
}

// Files may have been put into the folder before it had a watch, so every file found in it is
// told. The watch comes first and the listing second: a file created in between is told twice at
// worst, not missed.
void TDirWatchThread::FolderEntered(int parent, const QByteArray& name, bool moved)
{
  if (!FSetup.SubTree)
    return;
  const QByteArray path = FTree.Path(parent) + '/' + name;
  const QByteArray rel = FTree.RelPath(parent) + name + '/';
  TWalk all;
  all.Report = TWalk::TReport::All;
  all.Action = moved ? TWatchAction::waRenamedNew : TWatchAction::waAdded;
  int watch = -1;
  const int error = AddFolderWatch(path, &watch);
  if (error == TDirNotify::WatchLimit) {
    NoteUnwatched(parent, name);
    ScanUnwatched(path, rel, all);
    ReportLimit();
    return;
  }
  if (error != SysErr::Success)
    return;  // gone again already
  // The system returns the same watch number for a folder it already watches. A known number
  // therefore means a rename, and moving the entry also makes a detached folder attached again.
  if (FTree.Has(watch))
    FTree.Move(watch, parent, name);  // renamed within the tree
  else
    FTree.Add(watch, parent, name);
  WalkWatched(watch, all);
  ReportLimit();
}

// The folder is told as one name with a slash at its end, such as "Sub/x/", and the files below it
// are not told singly. Its entry among the unwatched folders goes too, or the rescan would keep
// looking for it.
void TDirWatchThread::FolderLeft(int parent, const QByteArray& name, bool moved)
{
  if (FSetup.FolderNames)
    Tell(moved ? TWatchAction::waRenamedOld : TWatchAction::waRemoved, FTree.RelPath(parent) + name + '/');
  const auto gone = [&](const TUnwatched& u) { return u.Parent == parent && u.Name == name; };
  FUnwatched.erase(std::remove_if(FUnwatched.begin(), FUnwatched.end(), gone), FUnwatched.end());
}

void TDirWatchThread::DropDetached()
{
  // A folder renamed out of the tree keeps its watches: they go now. One
  // whose arrival is still on its way comes back as a new folder.
  for (const auto& [cookie, watch] : FDetached) {
    // Attached again: its arrival came in the same batch.
    if (FTree.Attached(watch))
      continue;
    for (int sub : FTree.Subtree(watch)) {
      FNotify.RemoveWatch(sub);
      FTree.Remove(sub);
    }
  }
  FDetached.clear();
}

// Changes read so far go out before the error. The walk's starting time is copied from
// FPrevReadStart before Rebuild overwrites it.
void TDirWatchThread::Overflowed()
{
  Flush();
  FSink.Error(TWatchError::Overflow,
              SafeFormat(_("Too many changes at once in \"%s\": looking for changed files"), {FSetup.Directory}));
  if (!Rebuild(ChangedSince(FPrevReadStart)))
    Failed(SysErr::PathNotFound, RootGoneText(FSetup.Directory));
}

// Holds the worker here until the root can be watched again or a stop comes; each round waits
// RetryMs first. Callers must leave their batch afterwards, since the tree is a new one.
void TDirWatchThread::Failed(int code, const QString& text)
{
  Flush();
  FSink.Error(code, text);
  const timespec failedAt = WatchClockNow();
  while (!Stopping()) {
    FTree.Clear();
    FNotify.Open();  // a fresh instance without watches: only the wake-up ends the wait
    FNotify.Wait(FSetup.RetryMs);
    if (Stopping() || Rebuild(ChangedSince(failedAt)))
      return;
  }
}

// Tries each folder for a watch again, as some may have become free, and otherwise scans it. A
// folder that fails for another reason than the limit is dropped from the list.
void TDirWatchThread::RescanUnwatched()
{
  const timespec start = WatchClockNow();
  // Built before the loop, because NoteUnwatched sets FLastRescan anew when it adds to an empty
  // list.
  const TWalk walk = ChangedSince(FLastRescan);
  std::vector<TUnwatched> folders;
  // The list is emptied first, since the walks below add to FUnwatched while this loop runs.
  folders.swap(FUnwatched);
  for (const TUnwatched& u : folders) {
    if (Stopping())
      break;
    if (!FTree.Attached(u.Parent))
      continue;
    const QByteArray path = FTree.Path(u.Parent) + '/' + u.Name;
    int watch = -1;
    const int error = AddFolderWatch(path, &watch);
    if (error == SysErr::Success) {
      FTree.Add(watch, u.Parent, u.Name);
      WalkWatched(watch, walk);
    } else if (error == TDirNotify::WatchLimit) {
      FUnwatched.push_back(u);
      ScanUnwatched(path, FTree.RelPath(u.Parent) + u.Name + '/', walk);
    }
  }
  FNewlyUnwatched = 0;  // told once already
  // The start of this look, not its end: a file changed behind the scan is then found by the next
  // one.
  FLastRescan = start;
  Flush();
  if (!Stopping())
    TellCaughtUp();
}

// Goes through the tree with a stack instead of recursion, so depth does not use up the call
// stack. Each subfolder gets its watch before it is listed, which leaves no gap between the two.
void TDirWatchThread::WalkWatched(int watch, const TWalk& walk)
{
  std::vector<int> pending{watch};
  std::vector<QByteArray> subDirs;
  while (!pending.empty() && !Stopping()) {
    const int dir = pending.back();
    pending.pop_back();
    const QByteArray path = FTree.Path(dir);
    if (path.isEmpty())
      continue;
    const QByteArray rel = FTree.RelPath(dir);
    subDirs.clear();
    ListFolder(path, rel, walk, subDirs);
    // Without SubTree only the first folder is listed, and its subfolders get no watch.
    if (!FSetup.SubTree)
      break;
    for (const QByteArray& name : subDirs) {
      const QByteArray subPath = path + '/' + name;
      int sub = -1;
      const int error = AddFolderWatch(subPath, &sub);
      if (error == TDirNotify::WatchLimit) {
        NoteUnwatched(dir, name);
        ScanUnwatched(subPath, rel + name + '/', walk);
        continue;
      }
      if (error != SysErr::Success)
        continue;
      // A known number is right when the tree has it at this very place, as after a rename, and
      // the walk then goes on below it.
      if (!FTree.Has(sub))
        FTree.Add(sub, dir, name);
      else if (FTree.Child(dir, name) != sub)
        continue;  // a folder met before (a bind mount of an ancestor): never twice
      pending.push_back(sub);
    }
  }
}

void TDirWatchThread::ScanUnwatched(const QByteArray& path, const QByteArray& rel, const TWalk& walk)
{
  std::vector<std::pair<QByteArray, QByteArray>> pending{{path, rel}};
  std::vector<QByteArray> subDirs;
  while (!pending.empty() && !Stopping()) {
    // Copied, not referenced, because the next line destroys the element.
    const auto [dir, dirRel] = pending.back();
    pending.pop_back();
    subDirs.clear();
    ListFolder(dir, dirRel, walk, subDirs);
    for (const QByteArray& name : subDirs)
      pending.emplace_back(dir + '/' + name, dirRel + name + '/');
  }
}

// Tells files in the way walk asks and only collects folders. Links are told like files and not
// followed, which also keeps the walks from running in circles through them.
void TDirWatchThread::ListFolder(const QByteArray& path, const QByteArray& rel, const TWalk& walk,
                                 std::vector<QByteArray>& subDirs)
{
  TDirScan scan;
  if (scan.Open(QFile::decodeName(path)) != SysErr::Success)
    return;  // gone or unreadable: nothing of it can be copied either
  while (scan.Next()) {
    TEntryType type = scan.Type();
    TStatInfo st;
    bool haveStat = false;
    // Some file systems leave the type out of the listing; then it takes a stat, which the time
    // check below uses again.
    if (type == TEntryType::Unknown && scan.Stat(&st) == SysErr::Success) {
      haveStat = true;
      type = st.IsDir() ? TEntryType::Dir : st.IsLink() ? TEntryType::Link : TEntryType::File;
    }
    if (type == TEntryType::Dir) {
      subDirs.emplace_back(scan.Name());
      continue;
    }
    if (walk.Report == TWalk::TReport::None)
      continue;
    if (walk.Report == TWalk::TReport::ChangedSince) {
      if (!haveStat && scan.Stat(&st) != SysErr::Success)
        continue;
      // The change time counts as well, since a file moved in or copied with its old modification
      // time shows only there that it is new.
      if (!NotBefore(st.WriteTime, walk.Since) && !NotBefore(st.ChangeTime, walk.Since))
        continue;
    }
    Tell(walk.Action, rel + scan.Name());
  }
}

int TDirWatchThread::AddFolderWatch(const QByteArray& path, int* watch)
{
  if (FSetup.MaxWatches > 0 && FTree.Count() >= FSetup.MaxWatches) {
    // The tree may know the folder already (a rename): that costs no watch.
    const int error = FNotify.AddWatch(path, FolderMask(), watch);
    if (error != SysErr::Success || FTree.Has(*watch))
      return error;
    // The system granted the watch but the set limit does not, so it is given back and reported
    // like the system's own limit.
    FNotify.RemoveWatch(*watch);
    return TDirNotify::WatchLimit;
  }
  return FNotify.AddWatch(path, FolderMask(), watch);
}

// Only the topmost folder without a watch is noted; ScanUnwatched covers what lies below it. The
// first entry starts the rescan interval, which MainLoop counts from FLastRescan.
void TDirWatchThread::NoteUnwatched(int parent, const QByteArray& name)
{
  if (FUnwatched.empty())
    FLastRescan = WatchClockNow();
  FUnwatched.push_back({parent, name});
  ++FNewlyUnwatched;
}

// Tells the folders noted since the last report as one error, so a walk that meets thousands of
// them does not raise thousands.
void TDirWatchThread::ReportLimit()
{
  if (FNewlyUnwatched == 0)
    return;
  Flush();
  FSink.Error(TWatchError::WatchLimit,
              SafeFormat(_("%d folders of \"%s\" cannot be watched: the system's limit of watches "
                           "(fs.inotify.max_user_watches) is reached. They are looked through for "
                           "changed files every %d seconds."),
                         {FNewlyUnwatched, FSetup.Directory, FSetup.RescanMs / 1000}));
  FNewlyUnwatched = 0;
}

// Names stay raw bytes up to here, as the file system gives them, and become text only for the
// sink.
void TDirWatchThread::Tell(TWatchAction action, const QByteArray& rel)
{
  FOut.push_back({action, QFile::decodeName(rel)});
  if (FOut.size() >= kBatchChanges)
    Flush();
}

void TDirWatchThread::Flush()
{
  if (FOut.empty())
    return;
  std::vector<TWatchChange> out;
  // The swap leaves FOut empty for the next batch and gives the sink a list of its own.
  out.swap(FOut);
  FSink.Changes(std::move(out));
}
