#pragma once
// Names and short texts of task files: the log file a task asks for, the
// kind of a task by its extension, the summary the main window shows for a
// backup task (sources with their last counts, layout, mode, log mode), and
// the names of files the runs treat as their own.
//
// The task files belong to the task engines; this unit only reads the few
// keys listed below, through the ini files, and never writes them. Main
// thread only (it reads the program-wide preferences and folders).



#include <QString>

class TMemIniFile;
struct TTnSettings;

// ---- keys read from task files

namespace TaskKeys {
// Backup task (".buj"), section "Global".
inline const QString Global = QStringLiteral("Global");
inline const QString LogName = QStringLiteral("LogName");
inline const QString Destination = QStringLiteral("Destination");
inline const QString BackupCount = QStringLiteral("BackupCount");  // default 1
inline const QString DirCount = QStringLiteral("DirCount");        // default 0
inline const QString ClearDest = QStringLiteral("ClearDest");
inline const QString ArchBit = QStringLiteral("ArchBit");
inline const QString UseArch = QStringLiteral("UseArch");
inline const QString SyncMode = QStringLiteral("SyncMode");  // 0 off, 1 all, 2 retain, 3 delete
// Source sections "Dir000", "Dir001", ...
inline const QString DirSectionPrefix = QStringLiteral("Dir");
inline const QString Enabled = QStringLiteral("Enabled");
inline const QString Source = QStringLiteral("Source");
inline const QString Volume = QStringLiteral("Volume");
inline const QString FileCount = QStringLiteral("FileCount");
inline const QString ByteCountH = QStringLiteral("ByteCountH");
inline const QString ByteCountL = QStringLiteral("ByteCountL");
}  // namespace TaskKeys

// "Dir" and the index as three digits.
QString DirSectionName(int index);

// Extensions of the task kinds, and the files the runs treat as their own.
inline const QString BackupTaskExt = QStringLiteral("buj");
inline const QString RestoreTaskExt = QStringLiteral("rsj");
inline const QString VerifyTaskExt = QStringLiteral("vfj");
inline const QString CleanupTaskExt = QStringLiteral("cuj");
inline const QString TimeStampFileName = QStringLiteral("$TimeStamp.tnu");
inline const QString VssDocFileName = QStringLiteral("VssBackupDoc.xml");
inline const QString LinkFileExt = QStringLiteral("tnlink");
// A restore, verification or cleanup task by its extension (any case).
bool IsToolTaskFile(const QString& fileName);

// ---- log names

// The log file of a backup task: its "LogName" with the task name, the
// destination and the log-name placeholders expanded, in the log folder
// unless absolute; the default log when the task gives none.
QString GetBackupLogFileName(const QString& taskFile);
// The task's "LogName" with its placeholders expanded, relative as written;
// empty when the task gives none or cannot be read.
QString ExpandBackupLogName(const QString& taskFile);
// The log file of a restore, verification or cleanup task, whose "LogName"
// is in section.
QString GetTaskLogFileName(const QString& section, const QString& taskFile);
// A log file name from a pattern: empty for an empty logName, and for one
// with "%taskname%" but no taskFile; a pattern that begins with "%dest%"
// goes into dest (resolved), or is the default log when dest names an absent
// volume. With inLogDir a relative result is put in the log folder.
QString MakeLogFileName(const QString& logName, const QString& taskFile, const QString& dest, bool inLogDir);
QString MakeJobLogFileName(const QString& logName, const QString& taskFile);
QString MakeBackupLogFileName(const QString& logName, const QString& taskFile, const QString& dest);
QString MakeLogFilePath(const QString& logName, const QString& taskFile, bool inLogDir);
// The file name of a task without folder and extension.
QString TaskNameOf(const QString& taskFile);

// ---- texts

// "Verify task", "Restore task", "Cleanup task" or "Backup task" for the
// first file of a comma-separated list, by its extension.
QString GetTaskTypeName(const QString& taskList);
// The item of a comma-separated list that holds offset givenPos (0 = first
// character; a comma belongs to the item before it).
QString GetCommaItemAt(const QString& list, int givenPos);
// The destination layout 0-7; for a zip layout (4 and up) with splitSize > 0
// followed by " (<= size)". Empty for other numbers.
QString GetDestModeText(int destMode, qint64 splitSize);
// Two blanks and each enabled source (in volume-name form where it names a
// volume on a local drive), then a line with the file and byte totals of
// the last run; lines end with CR LF.
QString GetSourceDirsText(const TMemIniFile& taskIni);
QString GetBackupModeText(const TMemIniFile& taskIni);
// The log level (flags and 3) with the letters of its flags: 0x40 "P",
// 0x80 "E", 4 "S" (long) or "W" (short).
QString GetLogModeText(int flags);
// The preferences' LogMode and 0x47 when LogMode and mask share a bit, else 0.
int GetLogModeFlags(const TTnSettings& settings, int mask);
// "     -> " for kind 3, else six blanks.
QString GetLogIndent(int kind);
// check set and fileName is "$TimeStamp.tnu" or "VssBackupDoc.xml" (any case).
bool IsInternalFile(bool check, const QString& fileName);
bool IsLinkFile(const QString& fileName);
// The key mode of the AES classes: 0 no password, 1 up to 15 characters, 3 longer.
int GetCryptMode(const QString& password);
