/*
 * Defines the log categories and shortens long texts for log lines.
 */
#include "foundation/LogCategories.h"

Q_LOGGING_CATEGORY(lcFoundation, "tarnwick.foundation")
Q_LOGGING_CATEGORY(lcTransfer, "tarnwick.transfer")
Q_LOGGING_CATEGORY(lcMessages, "tarnwick.messages")

#include <QString>

QString LogExcerpt(const QString& text, qsizetype maxChars)
{
  if (text.size() <= maxChars)
    return text;
  // With maxChars 200, a text of 1000 keeps 100 at each end; an odd limit gives the tail the extra
  // one.
  qsizetype head = maxChars / 2;
  qsizetype tail = maxChars - head;
  // Never half a surrogate pair at a cut.
  if (head > 0 && text[head - 1].isHighSurrogate())
    --head;
  if (tail > 0 && text[text.size() - tail].isLowSurrogate())
    --tail;
  return text.left(head) + QStringLiteral("...(%1 characters)...").arg(text.size()) + text.right(tail);
}
