#include "services/mail/forms/MailStatus.h"

#include "foundation/MessageBoxes.h"
#include "ui/StatusWindow.h"

#include <QMetaObject>
#include <QThread>

namespace {
constexpr int MovingBarIntervalMs = 50;
}

// On the GUI thread the calls act at once; from the mail's thread they are
// queued, and dropped when the window has gone.

void TMailStatus::Show(const QString& caption, const QString& text, bool allowCancel, bool moving)
{
  // The mail's thread waits for it: a Cancel of an earlier status must not
  // stop this one.
  TStatusWindow* window = &FWindow;
  QMetaObject::invokeMethod(
      window,
      [window, caption, text, allowCancel, moving] {
        window->ShowStatus(MainFormCenter, caption, text, allowCancel, moving ? MovingBarIntervalMs : -1);
      },
      window->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
}

void TMailStatus::SetProgress(int percent)
{
  TStatusWindow* window = &FWindow;
  QMetaObject::invokeMethod(window, [window, percent] {
    if (window->isVisible())
      window->SetProgress(percent);
  });
}

bool TMailStatus::Cancelled() const
{
  return FWindow.Stopped();
}

void TMailStatus::Close()
{
  TStatusWindow* window = &FWindow;
  QMetaObject::invokeMethod(window, [window] { window->hide(); });
}
