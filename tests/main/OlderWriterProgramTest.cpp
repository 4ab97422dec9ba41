// Backups in the zip forms as the writer made them before its entries were
// marked as made on Unix (names in code page 437, "\" a folder separator,
// link descriptors with absolute targets; tests/restore/data/older-writer)
// still restore with `tarnwick /restore`, to what that build's restore gave
// back and more: a folder entry of the archive comes back as a folder, and
// a file whose "\" that writer stored as "/" (archive of one folder) or as
// itself (copy of one file) under its name, where that build lost it.
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"

#include "backup/RunLog.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "tests/support/ExternalTool.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString kData = QStringLiteral(TN_SOURCE_DIR "/tests/restore/data/older-writer");
const char kBackslashFile[] = "f b'back\\\\slash.txt' 7a704f65db8d5f1c1655d0eeecb4761664c0fd45";

struct TOlderBackup {
  const char* Name;
  const char* Source;  // below the unpacked backups
  int RestMode;
  bool Links;
  int ExitCode;            // as that build's restore ended
  const char* MoreLines;   // what the restore gives back now besides
};

std::ostream& operator<<(std::ostream& os, const TOlderBackup& b)
{
  return os << b.Name;
}

QByteArray ReadWhole(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Lines(const QByteArray& text)
{
  QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
  lines.sort();
  return lines;
}

class OlderWriter : public testing::TestWithParam<TOlderBackup> {
protected:
  // Names that are no UTF-8 are more than QTemporaryDir removes.
  void TearDown() override
  {
    RunTool("sh", {"-c", "rm -rf \"$0\"/older \"$0\"/restored", Box.Path("")});
  }

  TDefaultPreferences FPreferences;
  TProgramSandbox Box;
};

TEST_P(OlderWriter, RestoresAsBeforeAndGivesBackItsFolderEntries)
{
  TN_REQUIRE_TOOL("tar");
  const TOlderBackup& b = GetParam();
  const QString older = Box.Path("older"), dest = Box.Path("restored");
  ASSERT_EQ(RunTool("sh", {"-c", "mkdir -p \"$1\" && tar -xf \"$0\" -C \"$1\"", kData + "/backups.tar", older}).ExitCode,
            0);
  TRestoreTask r(TnSettings);
  r.Source = older + '/' + b.Source;
  r.RestMode = b.RestMode;
  r.Origin = false;
  r.Dest = dest;
  r.Overwrite = OverwriteModes::All;
  r.GzUnPack = r.ZipUnpack = true;
  r.EmptyDirs = true;
  r.Junctions = b.Links;
  r.ProtMode = TLogLevel::Long;
  r.TaskLogName = Box.Path("restore.log");
  const QString task = Box.Path("restore.rsj");
  ASSERT_TRUE(WriteRestoreTask(task, r, DefaultTaskFileEnv()).Ok);
  const TProgramRun run = Box.Run({"/restore", task});
  const QString log = QString::fromUtf8(ReadWhole(Box.Path("restore.log")));
  EXPECT_EQ(run.ExitCode, b.ExitCode) << log.toStdString();
  const TToolResult listing = RunPython(QString::fromUtf8(ReadWhole(kData + "/listing.py")), {dest});
  ASSERT_EQ(listing.ExitCode, 0) << listing.Err.toStdString();
  QStringList expected = Lines(ReadWhole(kData + QString("/restored-%1.txt").arg(b.Name)));
  expected << Lines(b.MoreLines);
  expected.sort();
  EXPECT_EQ(Lines(listing.Out), expected) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OlderWriter,
    testing::Values(TOlderBackup{"one-zip", "one-zip/Older.zip", RestModes::SingleZip, false, 0,
                                 "d b'tmp/tn-older-writer/src/empty'"},
                    TOlderBackup{"zip-per-folder", "zip-per-folder/tmp/tn-older-writer/src/Older.zip",
                                 RestModes::ZipPerDirectory, false, 0, kBackslashFile},
                    // Its descriptors name targets outside the restored tree.
                    TOlderBackup{"zip-copies", "zip-copies", RestModes::SeparateFiles, true, 4, kBackslashFile}),
    [](const testing::TestParamInfo<TOlderBackup>& info) {
      std::string name = info.param.Name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
