#pragma once
// Serving the event loop in a test until something has happened (a bus
// signal delivered, a timer fired). The time-out only ends a wait that
// would never end; no test measures it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

// Whether done() held before timeoutMs passed.
inline bool ServeEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}
