#pragma once
// Task definitions as task files: the XML schema of the system task
// scheduler (namespace TaskXmlNamespace), so that exported files open
// elsewhere and files made elsewhere import here.
//
// Reading checks the document and every date-time and duration it holds;
// a value that is not one raises ETaskSchedulerError (SchedResult::InvalidValue,
// naming the element), a document that is no task SchedResult::MalformedXml.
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

// What an imported task file may hold. A task definition is a few
// kilobytes; the texts fit the wizard's one-line fields, which hold no more
// (a longer text would be cut when the task is saved again).
namespace TaskLimits {
inline constexpr qint64 MaxFileBytes = 1 << 20;
inline constexpr int MaxTextLength = 32767;
inline constexpr int MaxTriggers = 48;
inline constexpr int MaxActions = 32;
}  // namespace TaskLimits

// A task file from outside: refused (SchedResult::InvalidValue, with the file's
// name and the limit) before it is parsed when it is larger than
// MaxFileBytes, and after parsing when a text or a list passes its limit.
TTaskDefinitionData ReadImportedTaskFile(const QString& file);
// Raises InvalidValue naming the first field over its limit.
void CheckTaskLimits(const TTaskDefinitionData& definition);

// True for a valid ISO 8601 duration text ("PT1H30M", "P2W", "P1DT12H").
bool IsIsoDuration(const QString& text);
