/*
 * Turns result codes of the snapshot service into log lines and exceptions: CheckComResult lets
 * success pass and reports a failure before RaiseComError throws it.
 */
#include "services/snapshots/VssBinding.h"

#include "foundation/ExtSysUtils.h"
#include "platform/SnapshotCodes.h"
#include "platform/Snapshots.h"

bool IsVssAvailable()
{
  return SnapshotToolsPresent();
}

void CheckComResult(quint32 code, const TOutputString& output, const QString& label)
{
  if (!VssFailed(code))
    return;
  const QString name = label.isEmpty() ? QStringLiteral("<unknown>") : label;
  if (output) {
    output(SafeFormat(QStringLiteral("ERROR : COM call \"%s\" failed."), {name}));
    output(QStringLiteral("- Returned HRESULT = $") + QString::number(code, 16).rightJustified(8, u'0').toUpper());
    output(SafeFormat(QStringLiteral("- Error text: %s"), {GetVssErrorText(code)}));
  }
  RaiseComError(code, name);
}

void RaiseComError(quint32 code, const QString& text)
{
  // The cast keeps the bits, so a failure code becomes a negative ErrorCode: 0x80070057 turns into
  // -2147024809.
  throw EComError(text + QStringLiteral(" (") + GetVssErrorText(code) + u')', int(code));
}
