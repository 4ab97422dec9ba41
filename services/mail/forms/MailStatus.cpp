#include "services/mail/forms/MailStatus.h"

#include "foundation/MessageBoxes.h"
#include "ui/StatusWindow.h"

#include <QApplication>

namespace {
constexpr int MovingBarIntervalMs = 50;
}

void TMailStatus::Show(const QString& caption, const QString& text, bool allowCancel, bool moving)
{
  FWindow.ShowStatus(MainFormCenter, caption, text, allowCancel, moving ? MovingBarIntervalMs : -1);
  QApplication::processEvents();
}

void TMailStatus::SetProgress(int percent)
{
  if (FWindow.isVisible())
    FWindow.SetProgress(percent);
  QApplication::processEvents();
}

bool TMailStatus::Cancelled() const
{
  return FWindow.Stopped();
}

void TMailStatus::Close()
{
  FWindow.hide();
}
