#pragma once
// Tasks for the program tests of backups and what reads them: a backup task
// of one source folder in a stored form, the account of a test FTP server,
// the preferences the tasks take their defaults from, and data to back up.

#include "backup/BackupTask.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "services/ftp/FtpParams.h"
#include "tests/support/FtpTestServer.h"

#include <QByteArray>

// size bytes that do not pack, the same for the same seed.
inline QByteArray Random(qsizetype size, quint32 seed)
{
  QByteArray data(size, '\0');
  for (char& c : data)
    c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  return data;
}

// The preferences from their defaults while it lives (other tests of the
// program change them), then as they were.
class TDefaultPreferences {
public:
  TDefaultPreferences() : FSaved(TnSettings) { TnSettings = TTnSettings(); }
  ~TDefaultPreferences() { TnSettings = FSaved; }
  TDefaultPreferences(const TDefaultPreferences&) = delete;
  TDefaultPreferences& operator=(const TDefaultPreferences&) = delete;

private:
  TTnSettings FSaved;
};

// A new backup task (the preferences' defaults) of the folder source.
inline TBackupTask BackupTaskOf(const QString& source)
{
  TBackupTask t;
  t.SetNewTaskDefaults(TnSettings);
  TExtensionList e(t.NewPeriod, TSubDirMode::sdmNormal);
  e.VPath = e.SPath = source;
  e.IsAvailable = true;
  e.Selected = true;
  t.Entries.Add(e);
  return t;
}

// The stored form of t's copies: gzip or single-file zip, enciphered with
// a fixed password when one is given.
inline void SetStoredForm(TBackupTask& t, bool compress, bool zipCompress, const QString& password)
{
  t.Compress = compress || zipCompress;
  t.ZipCompress = zipCompress;
  if (!password.isEmpty()) {
    t.Encrypt = t.FixPwd = true;
    t.CryptPwd = password;
  }
}

// The account of server in its folder "/backup", without TLS.
inline TFtpParams ServerParams(const TFtpTestServer& server)
{
  TFtpParams par;
  ResetFtpParams(par);
  par.Host = "127.0.0.1";
  par.Port = server.Port();
  par.Username = server.User();
  par.Password = server.Password();
  par.Directory = "/backup";
  par.ConnTimeout = 5000;
  par.ResponseTimeOut = 10000;
  return par;
}
