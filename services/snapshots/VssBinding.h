#pragma once
// The snapshot service as the requester sees it: whether a provider exists,
// the result check that logs and raises, and the service's exceptions.

#include "foundation/Exceptions.h"

#include <functional>

// The requester refuses to start without a provider.
TN_DECLARE_EXCEPTION(EVssError, Exception);
// A failed service call; ErrorCode is the service's result code.
TN_DECLARE_EXCEPTION(EComError, ECodedError);

using TOutputString = std::function<void(const QString&)>;

// True when a snapshot provider's tools are installed.
bool IsVssAvailable();

// Passes success codes (top bit clear); for a failure writes the three
// lines "ERROR : COM call ..." to output (when set) and raises EComError.
void CheckComResult(quint32 code, const TOutputString& output, const QString& label);
// Raises EComError: text + " (" + the code's text + ")".
[[noreturn]] void RaiseComError(quint32 code, const QString& text);
