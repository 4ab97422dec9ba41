#pragma once
// The task file keys a page's settings end up in, as Python's configparser
// reads them, and the task read back from that file: the round trip of the
// page tables.

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

// "Section/Key" -> value of every key of the file.
inline QMap<QString, QString> TaskFileKeys(const QString& fileName)
{
  static const char* script = R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    p.read_string(f.read())
print(json.dumps({s + '/' + k: v for s in p.sections() for k, v in p.items(s)}))
)";
  const TToolResult r = RunPython(script, {fileName});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QMap<QString, QString> keys;
  const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
  for (auto it = o.begin(); it != o.end(); ++it)
    keys.insert(it.key(), it.value().toString());
  EXPECT_FALSE(keys.isEmpty()) << r.Out.left(400).toStdString() << r.Err.left(400).toStdString();
  return keys;
}

// Writes the task, returns the keys and reads the file into back.
inline QMap<QString, QString> WriteAndReadBack(const TTempDir& dir, TBackupTask& task, TBackupTask& back)
{
  const QString file = dir.File("page.buj");
  const TTaskFileResult w = WriteTaskFile(file, task, {}, TestEnv());
  EXPECT_TRUE(w.Ok) << w.Error.toStdString();
  const TTaskFileResult r = ReadTaskFile(file, back, NoProbe(), TestEnv());
  EXPECT_TRUE(r.Ok) << r.Error.toStdString();
  return TaskFileKeys(file);
}
