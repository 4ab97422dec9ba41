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
QString DirSectionName(int Index);

// Extensions of the task kinds, and the files the runs treat as their own.
inline const QString BackupTaskExt = QStringLiteral("buj");
inline const QString RestoreTaskExt = QStringLiteral("rsj");
inline const QString VerifyTaskExt = QStringLiteral("vfj");
inline const QString CleanupTaskExt = QStringLiteral("cuj");
inline const QString TimeStampFileName = QStringLiteral("$TimeStamp.tnu");
inline const QString VssDocFileName = QStringLiteral("VssBackupDoc.xml");
inline const QString LinkFileExt = QStringLiteral("tnlink");

// ---- log names

// The log file of a backup task: its "LogName" with the task name, the
// destination and the log-name placeholders expanded, in the log folder
// unless absolute; the default log when the task gives none.
QString GetBackupLogFileName(const QString& TaskFile);
// The log file of a restore, verification or cleanup task, whose "LogName"
// is in Section.
QString GetTaskLogFileName(const QString& Section, const QString& TaskFile);
// A log file name from a pattern: empty for an empty LogName, and for one
// with "%taskname%" but no TaskFile; a pattern that begins with "%dest%"
// goes into Dest (resolved), or is the default log when Dest names an absent
// volume. With InLogDir a relative result is put in the log folder.
QString MakeLogFileName(const QString& LogName, const QString& TaskFile, const QString& Dest, bool InLogDir);
QString MakeJobLogFileName(const QString& LogName, const QString& TaskFile);
QString MakeBackupLogFileName(const QString& LogName, const QString& TaskFile, const QString& Dest);
QString MakeLogFilePath(const QString& LogName, const QString& TaskFile, bool InLogDir);
// The file name of a task without folder and extension.
QString TaskNameOf(const QString& TaskFile);

// ---- texts

// "Verify task", "Restore task", "Cleanup task" or "Backup task" for the
// first file of a comma-separated list, by its extension.
QString GetTaskTypeName(const QString& TaskList);
// The item of a comma-separated list that holds offset Pos (0 = first
// character; a comma belongs to the item before it).
QString GetCommaItemAt(const QString& List, int Pos);
// The destination layout 0-7; for a zip layout (4 and up) with SplitSize > 0
// followed by " (<= size)". Empty for other numbers.
QString GetDestModeText(int DestMode, qint64 SplitSize);
// Two blanks and each enabled source (in volume-name form where it names a
// volume on a local drive), then a line with the file and byte totals of
// the last run; lines end with CR LF.
QString GetSourceDirsText(const TMemIniFile& TaskIni);
QString GetBackupModeText(const TMemIniFile& TaskIni);
// The log level (Flags and 3) with the letters of its flags: 0x40 "P",
// 0x80 "E", 4 "S" (long) or "W" (short).
QString GetLogModeText(int Flags);
// The preferences' LogMode and 0x47 when LogMode and Mask share a bit, else 0.
int GetLogModeFlags(int Mask);
// "     -> " for Kind 3, else six blanks.
QString GetLogIndent(int Kind);
// Check set and FileName is "$TimeStamp.tnu" or "VssBackupDoc.xml" (any case).
bool IsInternalFile(bool Check, const QString& FileName);
bool IsLinkFile(const QString& FileName);
// The key mode of the AES classes: 0 no password, 1 up to 15 characters, 3 longer.
int GetCryptMode(const QString& Password);
