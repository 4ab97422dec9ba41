/*
 * Holds back a session end until the logoff backups have run, as a small state machine. The first
 * Query with active logoff slots sets FEnding and FIdleBackup and answers false; Continue consumes
 * FIdleBackup, runs the backups and, after the delay, sets FCanEndSession, which makes later
 * queries answer true.
 */
#include "main/SessionEnd.h"

#include "backup/RunEnums.h"
#include "foundation/Preferences.h"
#include "foundation/ShutdownModes.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/LoginSessions.h"

#include <QtGlobal>

#include <cstdio>

namespace {

constexpr int MaxShutdownDelay = 600;

void LogHeldEnd(TDownMode mode)
{
  const QString source = QStringLiteral("Tarnwick");
  if (IsEventSourceRegistered(source))
    WriteEventLogEntry(source, TnEvent::InformationType, 1, TnEvent::SessionEndHeld, {EndWord(mode)});
}

}  // namespace

TSessionEnd::TSessionEnd(TSessionEndHooks hooks) : FHooks(std::move(hooks)) {}

TSessionEnd::~TSessionEnd() = default;

bool TSessionEnd::BlockReasonSet() const
{
  return FBlock && FBlock->Held();
}

bool TSessionEnd::Query(TSessionEndKind kind, const TTnShutdownSettings& prefs)
{
  // A missing LogOffActive hook counts as no logoff slot, so the end is not held.
  if (FCanEndSession || !FHooks.LogOffActive || !FHooks.LogOffActive())
    return true;
  if (FEnding) {
    // A later SystemEnd query leaves the mode of the earlier one in place.
    if (kind != TSessionEndKind::SystemEnd)
      FLogOffMode = SessionEndMode(kind, prefs.DownMode, prefs.LockComputer);
    return false;
  }
  FEnding = true;
  FIdleBackup = true;
  FLogOffMode = SessionEndMode(kind, prefs.DownMode, prefs.LockComputer);
  FBlock = std::make_unique<TLogindInhibitor>(QStringLiteral("shutdown"), QStringLiteral("Tarnwick"),
                                              SessionEndReason(FLogOffMode), QStringLiteral("delay"));
  LogHeldEnd(FLogOffMode);
  return false;
}

void TSessionEnd::Continue(const TTnShutdownSettings& prefs, std::function<void(TBuResult)> done)
{
  if (!FIdleBackup) {
    done(TBuResult::brOK);
    return;
  }
  // Cleared before the backups run, so another call of Continue reports brOK at once and does not
  // start them twice.
  FIdleBackup = false;
  if (prefs.LockComputer && FHooks.LockSession) {
    QString error;
    if (!FHooks.LockSession(&error))
      std::fprintf(stderr, "%s\n", qPrintable(_("The session could not be locked: %1").arg(error)));
  }
  const TBuResult result = FHooks.RunLogoffTasks ? FHooks.RunLogoffTasks() : TBuResult::brOK;
  // The closure keeps a pointer to this object, which must therefore outlive the wait.
  auto end = [this, result, done = std::move(done)] {
    FBlock.reset();
    if (FHooks.ReleaseHold)
      FHooks.ReleaseHold();
    // Set before done is called, so a query made from done is already answered with true.
    FCanEndSession = true;
    FEnding = false;
    done(result);
  };
  // A stored delay of 900 waits 600 seconds, and a negative one does not wait.
  const int delay = qBound(0, prefs.ShutdownDelay, MaxShutdownDelay);
  if (delay > 0 && FHooks.Wait)
    FHooks.Wait(delay, std::move(end));
  else
    end();
}
