#pragma once
// Where the restore program keeps its files, found once at start: its
// settings file "Ravelin.ini" in the suite's settings folder (or beside the
// program when that runs from a USB drive), its log "Ravelin.log" beside it,
// the main program and its settings file, and a private folder for files
// unpacked to be viewed.
//
// The private folder lies in the program's own temporary folder (mode
// 0700, removed when the program ends), never under a fixed name in a
// shared one. Main thread only.

#include <QString>

namespace ravelin {

inline const QString RavelinIniName = QStringLiteral("Ravelin.ini");
inline const QString RavelinLogName = QStringLiteral("Ravelin.log");

struct TRavelinFiles {
  QString AppPath;         // the suite's default settings folder, with "/"
  QString UserPath;        // the documents folder, with "/"
  QString SettingsFolder;  // with "/"
  QString IniName;
  QString LogName;
  QString MainIniName;     // the main program's settings file, only read
  QString TnPath;          // the main program; empty when not found
  QString TempDir;         // with "/"; empty when no private folder could be made
};

// Chooses the folders and names, brings an earlier settings file over when
// this one is missing, and makes the temporary folder.
TRavelinFiles LocateRavelinFiles();

// "BufferSize" of the main program's settings, in its range; 4 MiB when the
// file or the key is missing.
int ReadCopyBufferSize(const QString& mainIniName);

// Empties the temporary folder, which stays.
void ClearTempDir(const TRavelinFiles& files);

}  // namespace ravelin
