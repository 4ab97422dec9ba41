#include "backup/RunObserver.h"

#include <QElapsedTimer>

TBuResult ModalResultToBuResult(int code)
{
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
  if (!FForce && now - FLast < IntervalMs)
    return false;
  FForce = false;
  FLast = now;
  return true;
}
