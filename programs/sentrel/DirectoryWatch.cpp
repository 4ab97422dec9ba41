/*
 * Runs a TDirWatchThread for its owner and brings what the worker finds over to the owner's
 * thread. The worker calls TSink, which posts each call to FReceiver; on the owner's thread
 * Deliver and DoNotify then filter by action and call the handlers. FReady and the handlers are
 * thus used on one thread and need no lock. The worker gets a copy of the settings, so changing
 * one that it uses means a restart.
 */
#include "programs/sentrel/DirectoryWatch.h"

#include "foundation/Exceptions.h"
#include "foundation/Translation.h"

#include <QObject>

namespace {

// Options overlap: woSize and woLastWrite ask for the same bits, and woCreation adds nothing to
// woFileName. woDirName has no bit here, as Start passes it on as FolderNames.
quint32 FileChangesOf(TWatchOptions options)
{
  using O = TWatchOption;
  quint32 changes = 0;
  if (options.Contains(O::woFileName))
    changes |= TDirChange::Created | TDirChange::Deleted | TDirChange::MovedFrom | TDirChange::MovedTo;
  if (options.Contains(O::woCreation))
    changes |= TDirChange::Created;
  if (options.Contains(O::woSize) || options.Contains(O::woLastWrite))
    changes |= TDirChange::Modified | TDirChange::ClosedWrite;
  if (options.Contains(O::woAttributes) || options.Contains(O::woSecurity))
    changes |= TDirChange::Attributes;
  if (options.Contains(O::woLastAccess))
    changes |= TDirChange::Accessed;
  return changes;
}

}  // namespace

quint32 MakeNotifyFilter(TWatchOptions options)
{
  // Indexed by the option's ordinal, so the order of TWatchOption must match. The last step is
  // uneven: ordinal 6 gives 0x40, ordinal 7 gives 0x100.
  constexpr quint32 kBits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x100};
  quint32 filter = 0;
  for (int i = 0; i < 8; ++i)
    if (options.Contains(static_cast<TWatchOption>(i)))
      filter |= kBits[i];
  return filter;
}

int WatchActionCode(TWatchAction action)
{
  return static_cast<int>(action) + 1;
}

// Hands what the worker finds to the owner thread.
class TDirectoryWatch::TSink : public TDirWatchSink {
public:
  TSink(TDirectoryWatch& watch, QObject* receiver) : FWatch(watch), FReceiver(receiver) {}

  void Changes(std::vector<TWatchChange>&& changes) override
  {
    // The list is moved into the call and out again, which is why the lambda is mutable. The plain
    // pointer holds because the watch destroys its receiver, and with it waiting calls, before it
    // goes.
    Post([w = &FWatch, c = std::move(changes)]() mutable { w->Deliver(std::move(c)); });
  }
  void Error(int code, const QString& text) override
  {
    Post([w = &FWatch, code, text] {
      // At the watch limit the tree is still followed, partly by rescans, so the watch stays
      // ready. Other errors clear the flag until the next Ready.
      if (code != TWatchError::WatchLimit)
        w->FReady = false;
      if (w->FOnError)
        w->FOnError(*w, code, text);
    });
  }
  void Ready() override
  {
    Post([w = &FWatch] {
      w->FReady = true;
      if (w->FOnReady)
        w->FOnReady(*w);
    });
  }
  void CaughtUp(const timespec& until) override
  {
    Post([w = &FWatch, until] {
      if (w->FOnCaughtUp)
        w->FOnCaughtUp(*w, until);
    });
  }

private:
  template <typename F>
  void Post(F&& call)
  {
    // Queued even if both threads were the same, so a handler does not run inside the worker's
    // call and the order is kept.
    QMetaObject::invokeMethod(FReceiver, std::forward<F>(call), Qt::QueuedConnection);
  }

  TDirectoryWatch& FWatch;
  QObject* FReceiver;
};

// The receiver belongs to the thread that creates the watch, so that thread needs a running event
// loop for handlers to be called.
TDirectoryWatch::TDirectoryWatch(int id) : FId(id), FReceiver(std::make_unique<QObject>())
{
  FSink = std::make_unique<TSink>(*this, FReceiver.get());
}

TDirectoryWatch::~TDirectoryWatch()
{
  // The worker is joined first, because until then it may still post to the receiver.
  FWatchThread.reset();
  FReceiver.reset();  // drops what the worker queued and nobody took yet
}

void TDirectoryWatch::Start()
{
  if (FDirectory.isEmpty())
    throw Exception(_("Please specify a directory to watch"));
  if (Running())
    return;
  TDirWatchSetup setup;
  setup.Directory = FDirectory;
  setup.SubTree = FWatchSubTree;
  setup.FileChanges = FileChangesOf(FWatchOptions);
  setup.FolderNames = FWatchOptions.Contains(TWatchOption::woDirName);
  setup.RetryMs = FRetryMs;
  setup.RescanMs = FRescanMs;
  setup.BeforeRead = FBeforeRead;
  setup.MaxWatches = FMaxWatches;
  setup.Since = FChangedSince;
  FReady = false;
  // If the constructor raises, FWatchThread stays null: the watch counts as stopped and OnChange
  // is not called.
  FWatchThread = std::make_unique<TDirWatchThread>(std::move(setup), *FSink);
  DoChange();
}

void TDirectoryWatch::Stop()
{
  if (!Running())
    return;
  FWatchThread.reset();
  DoChange();
}

// OnChange hears the stop and the start, and the setter that called this reports once more.
void TDirectoryWatch::Restart()
{
  Stop();
  Start();
}

void TDirectoryWatch::SetWatchSubTree(bool value)
{
  if (value == FWatchSubTree)
    return;
  FWatchSubTree = value;
  if (Running())
    Restart();
  DoChange();
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions value)
{
  if (value == FWatchOptions)
    return;
  FWatchOptions = value;
  if (Running())
    Restart();
  DoChange();
}

void TDirectoryWatch::SetWatchActions(TWatchActions value)
{
  if (value == FWatchActions)
    return;
  FWatchActions = value;
  // The actions are sorted out here, not by the worker.
  DoChange();
}

// The new value is stored before the restart. An empty directory set while running therefore stops
// the watch, and Start then raises.
void TDirectoryWatch::SetDirectory(const QString& value)
{
  const QString dir = value.trimmed();
  if (dir == FDirectory)
    return;
  FDirectory = dir;
  if (Running())
    Restart();
  DoChange();
}

void TDirectoryWatch::DoChange()
{
  if (FOnChange)
    FOnChange(*this);
}

// Takes codes from 1: code 5 becomes waRenamedNew, while 6 to 8 pass the first check and are
// dropped by the second.
void TDirectoryWatch::DoNotify(int action, const QString& fileName)
{
  if (!FOnNotify || action < 1 || action > 8)
    return;
  const auto a = static_cast<TWatchAction>(action - 1);
  if (action - 1 <= static_cast<int>(TWatchAction::waRenamedNew) && FWatchActions.Contains(a))
    FOnNotify(*this, FId, a, fileName);
}

// The handler must not destroy the watch, since the loop goes on using it.
void TDirectoryWatch::Deliver(std::vector<TWatchChange>&& changes)
{
  for (const TWatchChange& c : changes)
    DoNotify(WatchActionCode(c.Action), c.Name);
}
