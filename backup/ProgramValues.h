#pragma once
// The bridge from the program's state (foundation/ProgramState.h) to what
// the engines take. Windows and program entries call these to fill a run's
// environment, a log's settings and a task file's values; the engines never
// read the program's state themselves, so a test hands them its own.
//
// Also defined here: TRunEnvironment::FromProgram (BackupRun.h),
// TRunLogSettings::FromProgram (RunLog.h) and DefaultTaskFileEnv
// (BackupTaskFile.h).


struct TTnSettings;

// The program's preferences, as loaded from its settings file.
const TTnSettings& ProgramPreferences();
// Makes settings the program's preferences (after loading or the
// preferences dialog).
void TakeSettings(const TTnSettings& settings);
// given, or the program's preferences when it is null.
const TTnSettings& PreferencesOr(const TTnSettings* given);
