/*
 * Builds the user's text for a scheduler result code, throws it together with that code, and
 * defines the scheduler's log category.
 */
#include "scheduling/SchedErrors.h"

#include "foundation/ExtSysUtils.h"

Q_LOGGING_CATEGORY(lcScheduling, "tarnwick.scheduling")

QString SchedErrorText(qint32 code, const QString& detail)
{
  const QString text = SystemErrorText(code);
  return detail.isEmpty() ? text : detail + QStringLiteral(": ") + text;
}

void RaiseSchedError(qint32 code, const QString& detail)
{
  throw ETaskSchedulerError(SchedErrorText(code, detail), code);
}
