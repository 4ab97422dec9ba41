/*
 * Translates the status view's integer codes into job results, limits how often progress reports
 * pass, and builds the log lines for questions put to an unattended run. The throttle keeps its
 * own state, while the default clock is shared by all throttles.
 */
#include "backup/RunObserver.h"

#include "backup/RunEnums.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"

#include <QElapsedTimer>

TBuResult ModalResultToBuResult(int code)
{
  // The log flag is masked off first: 265 is 256 + 9 and gives brShutdown.
  switch (code & ~TStatusResult::ShowLogFlag) {
  case TStatusResult::Cancelled: return TBuResult::brError;
  case TStatusResult::Shutdown: return TBuResult::brShutdown;
  case TStatusResult::LogOff: return TBuResult::brLogOff;
  case TStatusResult::Standby: return TBuResult::brStandby;
  case TStatusResult::Hibernate: return TBuResult::brHibernate;
  case TStatusResult::Repeat: return TBuResult::brRepeat;
  default: return TBuResult::brOK;
  }
}

int ActionIndexToModalResult(int index)
{
  // Relies on the four end actions having consecutive codes: index 3 gives 9 + 3 - 1 = 11,
  // Standby.
  return index >= 1 && index <= 4 ? TStatusResult::Shutdown + index - 1 : TStatusResult::NoAction;
}

namespace {

qint64 MonotonicMs()
{
  static const QElapsedTimer start = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return start.elapsed();
}

}  // namespace

TProgressThrottle::TProgressThrottle(TClock clock) : FClock(clock ? std::move(clock) : TClock(MonotonicMs)) {}

bool TProgressThrottle::Due()
{
  const qint64 now = FClock();
  // With the last report at 1000, a call at 1049 is refused and one at 1050 passes. A refusal
  // changes nothing, so it does not push the next report back.
  if (!FForce && now - FLast < IntervalMs)
    return false;
  FForce = false;
  FLast = now;
  return true;
}

namespace {

QString AnswerName(TModalResult r)
{
  switch (r) {
  case TModalResult::mrOk: return QStringLiteral("OK");
  case TModalResult::mrYes: return QStringLiteral("Yes");
  case TModalResult::mrNo: return QStringLiteral("No");
  case TModalResult::mrRetry: return QStringLiteral("Retry");
  case TModalResult::mrIgnore: return QStringLiteral("Ignore");
  case TModalResult::mrAbort: return QStringLiteral("Abort");
  default: return QStringLiteral("Cancel");
  }
}

}  // namespace

QString UnattendedAnswerLine(const QString& question, TModalResult answer)
{
  QString text = SplitTitle(question).Message;
  // Line breaks become spaces to keep the question on one log line.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  return QStringLiteral("  ->  ") + text + QStringLiteral(" => ") + AnswerName(answer) + QStringLiteral(" (") +
         _("unattended") + u')';
}

QString UnattendedPasswordLine(const TPasswordQuestion& question)
{
  return QStringLiteral("  ->  ") + question.Title + QStringLiteral(": ") + _("no password (unattended)");
}
