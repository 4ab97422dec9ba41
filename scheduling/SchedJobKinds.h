#pragma once
// The kinds of jobs the suite schedules (TTnAction) and the texts that mark
// their tasks: the extension of their task files, the word of their user
// data, the title of the wizard and the program that carries them out.
//
// Stateless; any thread.

#include <QString>

// Order = number (stored in no file, but the Parts count on it).
enum class TTnAction { paBackup, paRestore, paCleanup, paSchedule, paVerify, paStarter, paQuillon };

// ".buj", ".rsj", ".cuj", "" (schedule), ".vfj", "" (starter), ".buj".
QString TnActionExtension(TTnAction kind);
// "Backup", "Restore", "Cleanup", "Schedule", "Verify", "Starter", "Quillon".
QString TnActionUserWord(TTnAction kind);
// The user data of a task of the kind: the word, followed by "-" and the
// name for schedules, starter groups and mail profiles.
QString TnActionUserData(TTnAction kind, const QString& name);
// The kind's part of the wizard's title ("Backup", "Alternating schedule", ...).
QString TnActionText(TTnAction kind);
// The program named in "not found" messages ("Tarnwick", "Almanor", ...).
QString TnActionProgram(TTnAction kind);
// The kinds whose user data carry a name.
bool TnActionHasName(TTnAction kind);

// The action's program is one of the suite's seven (by its file name).
bool IsSuiteProgram(const QString& programPath);
// Where an edited task's program is to point: a program of the suite moves
// to the folder of the running program under its own file name; any other
// program stays as it is, so a task that runs something else is never
// turned into one that runs the suite.
QString SuiteProgramPath(const QString& programPath, const QString& runningProgram);
