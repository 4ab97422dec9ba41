#pragma once
// Files written and read back by the restore program's tests, the
// options that unpack every stored form, and backups made by tarnwick.

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "programs/ravelin/RavelinRestore.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline void Put(const QString& path, const QByteArray& data)
{
  QDir().mkpath(ExtractFileDir(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// "<missing>" for a file that cannot be read.
inline QByteArray Get(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every stored form unpacked, every file replaced.
inline ravelin::TRavelinOptions UnpackAll()
{
  ravelin::TRavelinOptions o;
  o.GzUnpack = o.ZipUnpack = o.Decrypt = true;
  o.Overwrite = ravelin::TOverwrite::All;
  return o;
}

// source backed up by tarnwick into dest: plain, as gzip copies, or as one
// archive per folder.
inline void BackUp(const TProgramSandbox& box, const QString& source, const QString& dest, bool compress, int destMode)
{
  TTnSettings saved = TnSettings;
  TnSettings = TTnSettings();
  TBackupTask t = BackupTaskOf(source);
  t.Destination = dest;
  t.DestMode = destMode;
  t.ZipName = "Daily";
  SetStoredForm(t, compress, false, QString());
  const QString task = box.Path("backup.buj");
  ASSERT_TRUE(WriteTaskFile(task, t, {}, DefaultTaskFileEnv()).Ok);
  TnSettings = saved;
  const TProgramRun run = box.Run({"/force", task});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
}
