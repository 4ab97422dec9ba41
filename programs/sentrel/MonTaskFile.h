#pragma once
// What the watchdog reads of a backup task file of the main program: the
// check whether it can serve the task at all, and the settings of one
// monitored entry. The file is read through the main program's own task
// reader (backup/TaskIniReader.h, backup/SourceEntryFile.h), so an entry's
// filters mean what they mean to the task's own backup; nothing is written.
//
// The watchdog serves tasks that copy file by file to a folder: separate
// directories for drives or the full original structure, no FTP, no
// encryption, and no placeholder in the destination but "%hour%".
//
// Nothing raises. Any thread (the file system is read, no window shown).

#include <QString>
#include <QVector>

#include <functional>

class TMonTask;

// What the program supplies where a task file has no value of its own.
struct TTaskDefaults {
  QString DriveId;     // the drive-folder mask
  QString NoCompress;  // types never compressed (comma list)
};

namespace TTaskCheck {
inline constexpr int Usable = 0;
inline constexpr int NotServed = 1;   // the task does not meet the conditions
inline constexpr int Missing = 2;     // no such file
inline constexpr int Unreadable = 3;
}  // namespace TTaskCheck

struct TTaskSource {
  QString Dir;    // an existing source directory
  int Index = 0;  // of its section "Dir" + three digits
};

// One of TTaskCheck. With sources it also collects the task's source
// directories that exist; a task without source entries is then not served.
int CheckTaskFile(const QString& fileName, QVector<TTaskSource>* sources = nullptr);
// The message for TTaskCheck::NotServed: the four lines of the conditions.
QString InvalidTaskText(const QString& fileName);

// Reads the entry's settings from its task file: 0 done, 2 the entry is not
// usable (its MonStatus becomes mtInvalid), the reason given to log.
int ReadTaskSettings(TMonTask& task, const TTaskDefaults& defaults, const std::function<void(const QString&)>& log);

// The destination holds no placeholder but "%hour%", and is a folder path.
bool DestinationServed(const QString& destination);
