#pragma once
// Which log the viewer shows or deletes, and deleting one safely: a log
// that a running backup holds stays (the run keeps its lock on it while it
// writes), and the lock is taken before the name goes, so no run can open
// the log between the check and the removal. Links are removed, never
// followed.
//
// Any thread.

#include <QString>

// The log to delete: the last log when it exists, else the default log when
// that exists, else empty.
QString LogToDelete(const QString& lastLog, const QString& defaultLog);
// What the last log becomes after a delete: the default log when it exists, else empty.
QString LastLogAfterDelete(const QString& defaultLog);

enum class TLogDeleteResult { Deleted, Missing, InUse, Failed };
// Deletes one log file under its lock.
TLogDeleteResult DeleteLogFile(const QString& fileName, int* error = nullptr);

// The section marker of the program's logs: its name and " -", how every
// header line of a run begins.
QString LogSectionMarker(const QString& programName);
// The file filter of the log dialogs: "Log files|*.log|all|*.*".
QString LogFileFilter();
