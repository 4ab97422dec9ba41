#pragma once
// What every companion program of the suite needs at start and in its about
// box: the suite's settings and documents folders, its own settings folder,
// where the main program is, a settings file brought over from the default
// settings folder, and the program information text.
//
// The main program is looked for beside the calling program, then under the
// value "Program" of the suite's machine-wide registry key
// (/etc/xdg/Tarnwick/registry.ini), which an installer may write. The
// current folder is never searched: a file named like the main program
// there would be started in its place.
//
// Nothing here raises; each helper reports through its result. Main thread.

#include <QString>

// The main program's executable, and its settings file in a settings folder
// (read by the companion programs, never written).
inline const QString MainProgramName = QStringLiteral("tarnwick");
QString MainProgramIniName(const QString& settingsFolder);
// The shared configuration file of all programs.
inline const QString SuiteCfgName = QStringLiteral("Tarnwick.cfg");

// Whether windows can be shown: an X or Wayland display, or a Qt platform
// chosen outright (offscreen in tests). Without one a program runs headless.
bool DisplayAvailable();

// iniDir: the suite's default settings folder (not created); documentsDir:
// the user's documents folder. Both end in "/".
void GetIniAndDocumentsDirs(QString& iniDir, QString& documentsDir);

// The settings folder of a program that may run from a removable drive:
// the stored folder ("IniPath", else appPath) unless appPath is empty or the
// program's own folder lies on a USB drive, then the program's own folder;
// appPath when the chosen folder cannot be created. Ends in "/".
QString GetProgramSettingsFolder(const QString& appPath);

// The full path of the main program, or empty when it is not found.
QString GetMainProgramPath();
// The rule behind it: the main program in programFolder, else storedPath
// (the registry value); only a program file that exists counts.
QString FindMainProgram(const QString& programFolder, const QString& storedPath);

// When fileName does not exist and a file of its name lies in the default
// settings folder, that file is copied to fileName (a failed copy is
// ignored) and the result is true; true as well when fileName is that very
// file. False otherwise: the caller may then look for an older version's.
bool MigrateIniFile(const QString& fileName);

// The about text: the program's name, bitness and version, extra, the
// copyright lines and, when mainPath names the main program, the package the
// program belongs to with its version cut to parts numbers (parts 0: none).
QString GetProgramInfoText(const QString& mainPath, const QString& extra, int parts);

// s without count characters from the 1-based index; s unchanged for an
// index outside 1 to its length; a count beyond the end removes the rest.
QString StrDelete(const QString& s, int index, int count);
