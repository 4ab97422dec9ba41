/*
 * Turns the program's end and suspend modes into logind requests, and supplies the mode and the
 * wording for a session that is ending. PerformDownMode and PerformSuspendMode pick the action
 * through a PowerActionOf overload and hand it to LogindPowerAction, whose result and error text
 * they return unchanged. SessionEndReason builds its sentence from EndWord.
 */
#include "main/EndActions.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ShutdownModes.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/LoginSessions.h"

TPowerAction PowerActionOf(TDownMode mode)
{
  switch (mode) {
    case TDownMode::dmPowerOff:
    case TDownMode::dmShutdown:
    case TDownMode::dmIdleOff:
    case TDownMode::dmHybrid: return TPowerAction::PowerOff;
    case TDownMode::dmRestart: return TPowerAction::Reboot;
    case TDownMode::dmLogOff:
    case TDownMode::dmNone: break;
  }
  return TPowerAction::LogOff;
}

TPowerAction PowerActionOf(TSuspendMode mode)
{
  return mode == TSuspendMode::smHibernate ? TPowerAction::Hibernate : TPowerAction::Suspend;
}

// With dmNone this still sends a request, namely LogOff, so a caller has to rule out "nothing
// pending" first.
bool PerformDownMode(TDownMode mode, QString* error)
{
  return LogindPowerAction(PowerActionOf(mode), false, error);
}

bool PerformSuspendMode(TSuspendMode mode, QString* error)
{
  return LogindPowerAction(PowerActionOf(mode), false, error);
}

bool LockSession(QString* error)
{
  return LogindPowerAction(TPowerAction::LockSession, false, error);
}

bool IdleOffWaits(TDownMode mode)
{
  // Sessions are counted only for dmIdleOff, as && stops at the first false operand.
  return mode == TDownMode::dmIdleOff && GetSessionCount() > 0;
}

TDownMode SessionEndMode(TSessionEndKind kind, TDownMode preferred, bool lockComputer)
{
  switch (kind) {
    case TSessionEndKind::Logoff: return TDownMode::dmLogOff;
    case TSessionEndKind::PowerOff: return TDownMode::dmShutdown;
    case TSessionEndKind::Restart: return TDownMode::dmRestart;
    case TSessionEndKind::SystemEnd: break;
  }
  // Only dmHybrid together with lockComputer becomes dmShutdown; every other preferred mode,
  // dmNone included, passes through.
  return preferred == TDownMode::dmHybrid && lockComputer ? TDownMode::dmShutdown : preferred;
}

QString EndWord(TDownMode mode)
{
  switch (mode) {
    case TDownMode::dmPowerOff:
    case TDownMode::dmShutdown:
    case TDownMode::dmHybrid: return _("shutdown");
    case TDownMode::dmRestart: return _("restart");
    default: break;
  }
  return _("logoff");
}

QString SessionEndReason(TDownMode mode)
{
  const QString word = EndWord(mode);
  // The replacement comes after translation and formatting, so a translation that keeps the line
  // break still yields one line.
  return SafeFormat(_("is interrupting %s process to perform backups!\r\nThe %s will be continued automatically "
                      "afterwards!"),
                    {word, word})
      .replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}
