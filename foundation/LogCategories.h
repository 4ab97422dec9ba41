#pragma once
// Developer log categories of the libraries (QT_LOGGING_RULES switches them).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
