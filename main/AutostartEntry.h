#pragma once
// The user's autostart entry through which the desktop starts the program
// after logon to run the automatic backups ("/auto"): a desktop entry in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart), written while some slot
// is active and removed when none is.
//
// Main thread only.

#include <QString>
#include <QStringList>

inline const QString AutostartFileName = QStringLiteral("tarnwick-autobackup.desktop");

// The folder and the file of the entry.
QString AutostartFolder();
QString AutostartEntryPath();

// One argument of an Exec line: quoted where the desktop entry rules ask
// for it, with "%" doubled.
QString DesktopExecArgument(const QString& arg);

// The text of the entry that starts program with arguments.
QString AutostartEntryText(const QString& program, const QStringList& arguments);

// The arguments of the logon start: "/auto", "/stay" when only "keep
// running in background" asks for the start, and "/ini:" with the settings
// file when it is not the default one.
QStringList AutostartArguments(const QString& iniName, bool iniFromCommandLine, bool stay = false);

// Writes (wanted) or removes the entry; false, with the reason, when that failed.
bool UpdateAutostartEntry(bool wanted, const QString& program, const QStringList& arguments, QString* error);
