#pragma once
// The mail-profile program's command line and its settings file
// "Quillon.ini" (UTF-16 ini file in the suite's settings folder).
//
// Command line: options in this order, by any leading part without regard
// to case: "force", "ini:", "taskdir:", "backupdir:", "logmode:", "logdir:",
// "dark", "exclude:", "end:", "suspend:", "wait:", "prompt:". An empty
// option word ("/" alone) is ignored and starts nothing. The first plain
// word names the profile; further ones are ignored. Arguments follow the
// suite's rule (foundation/ProgUtils.h).

#include "foundation/ShutdownModes.h"

#include <QString>
#include <QStringList>

namespace quillon {

struct TQuillonOptions {
  bool Force = false;
  QString IniOption;   // as given with "ini:"
  QString JobDir;      // "taskdir:"
  QString BuDir;       // "backupdir:"
  int LogMode = -1;    // "logmode:", -1 not given
  QString LogDir;      // "logdir:", with a trailing "/"
  bool UseDarkMode = false;
  QString ExcludedDirs;
  TDownMode LogOffMode = TDownMode::dmNone;
  TSuspendMode SuspendMode = TSuspendMode::smNone;
  int WaitDelay = 5;
  int StatusPrompt = 1;
  QString MailProfile;
  bool operator==(const TQuillonOptions&) const = default;
};

TQuillonOptions ReadQuillonCommandLine(const QStringList& args);

// The settings file: without iniOption "Quillon.ini" in iniDir; an absolute
// iniOption ending in "/" or without extension names the folder that holds
// "Quillon.ini"; a name without "/" is a file in iniDir (".ini" added when
// it has no extension); any other gets ".ini" when it lacks it and is made
// absolute against the current folder.
QString QuillonIniName(const QString& iniOption, const QString& iniDir);

// The client's lock files of Windows and of Linux, and its search index.
inline const QString DefaultExcludedFiles = QStringLiteral("parent.lock,.parentlock,global-messages-db.sqlite");
inline const QString DefaultExcludedTypes = QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");

struct TQuillonSettings {
  int Top = -1;
  int Left = -1;
  QString BackupDirectory;
  QString MailProfile;
  bool BackupCalendar = true;
  int WaitTime = 5;
  int StatusWindow = 1;
  QString ExcludedFiles = DefaultExcludedFiles;
  QString ExcludedTypes = DefaultExcludedTypes;
  bool operator==(const TQuillonSettings&) const = default;
};

// A missing or unreadable file gives the defaults.
TQuillonSettings LoadQuillonSettings(const QString& fileName);
// False with error on a write failure (the old file stays).
bool SaveQuillonSettings(const QString& fileName, const TQuillonSettings& settings, const QString& version,
                         QString* error);

}  // namespace quillon
