/*
 * Fills the settings structures of runs, logs and task files from the program's global state. Each
 * function reads the globals at the time of the call, so they must be loaded before it.
 */
#include "backup/ProgramValues.h"

#include "backup/BackupRun.h"
#include "backup/BackupTaskFile.h"
#include "backup/RunLog.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/SystemInfo.h"
#include "foundation/SystemUtils.h"
#include "transfer/Crypt.h"

const TTnSettings& ProgramPreferences()
{
  return TnSettings;
}

void TakeSettings(const TTnSettings& settings)
{
  TnSettings = settings;
}

const TTnSettings& PreferencesOr(const TTnSettings* given)
{
  // The result refers to the caller's object or to the global one, so a given object must live as
  // long as the reference is used.
  return given ? *given : TnSettings;
}

TRunEnvironment TRunEnvironment::FromProgram()
{
  TRunEnvironment env;
  env.LockDir = IniFolder.isEmpty() ? GetAppDataSubDir(SettingsSubDir, true) : IniFolder;
  // The leading colons are needed: inside this member function the plain name would mean the
  // structure's own field.
  env.TaskFolder = ::TaskFolder;
  env.ComputerName = GetLocalComputerName();
  env.Settings = TnSettings;
  return env;
}

TRunLogSettings TRunLogSettings::FromProgram()
{
  TRunLogSettings s;
  s.LogDir = GetLogDir();
  s.DefaultLogFile = DefLogName;
  s.TempDir = GetProgramTempDir();
  s.LogSize = TnSettings.LogSettings.LogSize;
  s.DecimalSizes = TnSettings.LogSettings.DecimalSizes;
  s.MailLogPrefix = TnSettings.LogSettings.MailLogPrefix;
  s.ProgramName = ProgInfo.InternalName.isEmpty() ? ProgName() : ProgInfo.InternalName;
  s.BitnessText = GetBitnessText();
  s.VersionText = GetVersionText(4, QStringLiteral("0.0.0.0"));
  s.SystemText = GetSystemVersionText();
  return s;
}

TTaskFileEnv DefaultTaskFileEnv()
{
  TTaskFileEnv env;
  // A pointer to the global, so a later TakeSettings shows through it.
  env.Settings = &TnSettings;
  env.PasswordKey = StoredPasswordKey(IniFolder.isEmpty() ? QString() : IniFolder + QStringLiteral("Tarnwick.cfg"));
  env.ProgramVersion = ProgInfo.Version;
  env.DefaultLogFile = DefLogName;
  return env;
}
