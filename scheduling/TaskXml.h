#pragma once
// Task definitions as task files: the XML schema of the system task
// scheduler (namespace TaskXmlNamespace), so that exported files open
// elsewhere and files made elsewhere import here.
//
// Reading checks the document and every date-time and duration it holds;
// a value that is not one raises ETaskSchedulerError (HResult::InvalidValue,
// naming the element), a document that is no task HResult::MalformedXml.
// Writing raises InvalidValue for a text that XML cannot hold (a control
// character), so a stored file can always be read again.
//
// Stateless; any thread.

#include "scheduling/TaskDefinitionData.h"

#include <QByteArray>
#include <QString>

inline const QString TaskXmlNamespace = QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task");

// The document with the declaration for UTF-8 (the form the store writes).
QString TaskDefinitionToXml(const TTaskDefinitionData& definition);
TTaskDefinitionData TaskDefinitionFromXml(const QString& text);
// A file's bytes in any encoding its byte-order mark or declaration names.
TTaskDefinitionData TaskDefinitionFromXmlBytes(const QByteArray& bytes);

// True for a valid ISO 8601 duration text ("PT1H30M", "P2W", "P1DT12H").
bool IsIsoDuration(const QString& text);
