#pragma once
// The file manager's folder action "Backup this folder using Tarnwick ..":
// a service-menu desktop entry for folders (MimeType inode/directory) in
// $XDG_DATA_HOME/kio/servicemenus (~/.local/share), which starts the program
// with "/hide" and "/dir:<folder>". An entry of the same name in a system
// data folder ($XDG_DATA_DIRS, /usr/share) belongs to an installation for
// all users, which the user's settings leave alone.
//
// The command is an argument vector written by the desktop-entry quoting
// rules, so a program path with blanks or quotes stays one argument and a
// folder name can never become a further option.
//
// Main thread only.

#include <QString>
#include <QStringList>

inline const QString FolderActionFileName = QStringLiteral("tarnwick-backup-folder.desktop");

// The user's entry, and the entries of an installation for all users.
QString FolderActionPath();
QStringList SystemFolderActionPaths();

// The text of the entry that starts program for a folder.
QString FolderActionText(const QString& program, const QString& caption);

// Writes the user's entry (executable, as file managers ask of a user's
// service menu) or removes it; false, with the reason, when that failed.
bool SetFolderContextMenu(bool remove, const QString& program, QString* error = nullptr);
bool FolderMenuInstalled();
bool FolderMenuInstalledForAll();
