#pragma once
// The program's answer when its login session or the system ends while
// backups at logoff are due. The end waits: beside the hold the program
// keeps while logoff slots are pending (TLogoffHold), the reason is set as
// the "why" of a delay inhibitor of logind where logind still takes one
// (it refuses new ones once a shutdown runs). At the next idle moment the
// computer is locked when the preferences say so, the backups run, the
// preferred delay passes, and the inhibitors go.
//
// Nothing was refused: logind goes on with the very shutdown or restart
// it began once no inhibitor holds it (a restart stays a restart), and a
// logoff goes on by itself, so no end action of our own follows. A hard
// shutdown is held at most for logind's InhibitDelayMaxSec.
//
// The runs, the lock, the wait and the standing hold come in through
// hooks. GUI thread only.

#include "backup/RunEnumsFwd.h"
#include "foundation/ShutdownModes.h"
#include "main/EndActions.h"

#include <functional>
#include <memory>

class TLogindInhibitor;
struct TTnShutdownSettings;

struct TSessionEndHooks {
  // Some active slot runs at logoff.
  std::function<bool()> LogOffActive;
  // The backups due at logoff; their result.
  std::function<TBuResult()> RunLogoffTasks;
  // Locks the session; false with the reason.
  std::function<bool(QString* error)> LockSession;
  // Calls done when seconds have passed; returns at once.
  std::function<void(int seconds, std::function<void()> done)> Wait;
  // Lets go of the hold kept while logoff slots are pending.
  std::function<void()> ReleaseHold;
};

class TSessionEnd {
public:
  explicit TSessionEnd(TSessionEndHooks hooks);
  ~TSessionEnd();

  // The session or the system ends. True: it may end now (no logoff slot,
  // or their backups have run). False: the backups are due; Continue runs
  // them. A second query before the end only refines the mode by its kind.
  bool Query(TSessionEndKind kind, const TTnShutdownSettings& prefs);
  // Continue has work to do.
  bool IdleBackup() const { return FIdleBackup; }
  // The backups, then the wait; done gets the result of the backups (brOK
  // when nothing was pending) after the wait. From then on every query is
  // answered with true.
  void Continue(const TTnShutdownSettings& prefs, std::function<void(TBuResult)> done);

  bool CanEndSession() const { return FCanEndSession; }
  TDownMode LogOffMode() const { return FLogOffMode; }
  // The reason is listed by logind.
  bool BlockReasonSet() const;

private:
  TSessionEndHooks FHooks;
  std::unique_ptr<TLogindInhibitor> FBlock;
  TDownMode FLogOffMode = TDownMode::dmNone;
  bool FIdleBackup = false;
  bool FEnding = false;  // queried, not yet done
  bool FCanEndSession = false;
};
