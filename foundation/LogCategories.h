#pragma once
// Developer log categories of the libraries (QT_LOGGING_RULES switches them).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
// What message boxes and dialogs answered without a window.
Q_DECLARE_LOGGING_CATEGORY(lcMessages)

class QString;

// Text from outside as a log line quotes it: one of more than maxChars
// characters keeps its beginning and end around "...(N characters)...", so
// that one hostile name cannot flood the log.
QString LogExcerpt(const QString& text, qsizetype maxChars = 200);
