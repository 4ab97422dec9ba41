#pragma once
// The scheduler's exception. Every failure of the task store, the task
// definitions and the user's timers raises ETaskSchedulerError with a
// result code (SchedResult in platform/SysErrors.h, or a suite error number
// wrapped by SchedResult::FromSysError) as ErrorCode and a text for the user.
// The folder operations catch it and keep code and text (TTaskFolder),
// everything else lets it reach the caller.

#include "foundation/Exceptions.h"
#include "platform/SysErrors.h"

#include <QLoggingCategory>

TN_DECLARE_EXCEPTION(ETaskSchedulerError, Exception);

// Raises with the code's own text, or with detail followed by it.
[[noreturn]] void RaiseSchedError(qint32 code, const QString& detail = QString());
// The text of a result code without its number; detail in front when given.
QString SchedErrorText(qint32 code, const QString& detail = QString());

// Developer log of the scheduler ("tarnwick.scheduling").
Q_DECLARE_LOGGING_CATEGORY(lcScheduling)
