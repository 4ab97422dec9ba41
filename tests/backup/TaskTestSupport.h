#pragma once
// Settings, environment and a fully set task shared by the task-file tests.

#include "backup/BackupTaskFile.h"
#include "transfer/Crypt.h"

inline TTnSettings TestSettings()
{
  TTnSettings s;
  DefaultSettings(s);
  s.CopySettings.NoCompress = QStringLiteral("zip,7z,jpg");
  s.CopySettings.CompMode = 1;
  s.CopySettings.BufferSize = 256;
  s.CopySettings.FTPBufferSize = 64;
  s.SecCopySettings = {QStringLiteral("$Bak"), QStringLiteral("$Sync"), QStringLiteral("bak"), QStringLiteral("del")};
  s.LogSettings.LogMode = 0x1F7;  // level 3, bits 2, 4-6, 7, 8: 0x47 of it go to a task
  s.OtherSettings.DefDriveId = QStringLiteral("Drv?");
  return s;
}

inline const TTnSettings& SharedTestSettings()
{
  static const TTnSettings s = TestSettings();
  return s;
}

inline TTaskFileEnv TestEnv()
{
  TTaskFileEnv env;
  env.Settings = &SharedTestSettings();
  env.PasswordKey = StoredPasswordKey(BuiltInKeySetting());
  env.ProgramVersion = QStringLiteral("6.3.0");
  env.DefaultLogFile = QStringLiteral("/logs/Tarnwick.log");
  return env;
}

inline TTaskReadOptions NoProbe()
{
  TTaskReadOptions o;
  o.ProbeDestination = false;
  return o;
}
