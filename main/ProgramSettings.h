#pragma once
// The settings file of the main program, as far as start-up and the
// command-line jobs use it: which file it is, the folders it names (task,
// log and temporary folder, each overridden by the command line) and the
// one key the jobs write back, "LastError".
//
// A folder given on the command line is used for this start only: the
// folder stored in the file stays as it was.
//
// Main thread only.

#include "foundation/Preferences.h"

#include <QString>

struct TCmdLineState;

// The settings file that "/ini:" or "/portable" names (option, placeholders
// not yet expanded); the program's name with ".ini" in settingsFolder when
// option is empty. A bare name goes into settingsFolder (".ini" added when it
// has no "."), a relative path is taken against the current directory and
// an absolute one as it is (".ini" added unless it ends so); a name ending
// in "/" is a folder that gets the program's file.
QString ChooseSettingsFileName(const QString& option, const QString& settingsFolder, const QString& progName);

struct TMainSettings {
  QString SettingsFolder;  // with "/"
  QString IniName;         // the file written back
  QString ReadName;        // the file read (a stand-by in the program folder when IniName is missing)
  TIniLoc IniLoc = TIniLoc::ilNormal;
  bool Existed = false;
  QString TaskFolder;      // with "/"
  QString LogFolder;       // with "/"; empty: beside the settings file
  QString DefLogName;      // the program's own log file
  QString TempFolder;      // with "/"
  int LastError = 0;       // slot * 100 + exit code of the last failed automatic run
  int ErrorCount = 0;
  QString LastExportDir;   // folder of the last settings export; the documents folder at first
};

// Chooses the file for the command line, creates its folder, reads it and
// sets the program-wide names (IniName, TaskFolder, DefLogName, TempFolder,
// TnSettings). settingsFolder: the per-user settings folder (the stored one
// when set). Raises EFOpenError when the file exists but cannot be read.
TMainSettings LoadMainSettings(const TCmdLineState& cmd, const QString& settingsFolder, TIniLoc folderLoc);

// The settings moved into newFolder (the user chose it, or the default
// folder again): the settings file and the shared configuration file are
// copied there (errors ignored, as the program goes on with the new names),
// and the program-wide names (IniFolder, IniName, DefLogName, CfgFileName)
// follow. The settings for the new place are returned.
TMainSettings MoveSettingsFolder(const TMainSettings& settings, const QString& newFolder, TIniLoc loc);

class TMemIniFile;
// Section "Config" as the program writes it: the preferences, the error
// count and the export folder. A folder that the command line gave is not
// written, so the stored one stays as it was.
void WriteMainConfig(TMemIniFile& ini, const TMainSettings& settings, const TTnSettings& prefs);

// Writes "Config"/"LastError", keeping the rest of the file. Raises
// EWriteError; the old file then stays as it was.
void SaveLastError(const QString& iniName, int lastError);
// The same for "Config"/"DefaultTask", the task of one-click backups.
void SaveDefaultTask(const QString& iniName, const QString& taskFile);
