// The steps the walk takes with its destination, seen by a destination that
// only notes them.

#include "backup/BackupTask.h"
#include "backup/DirWalk.h"
#include "backup/FileOps.h"
#include "backup/RunEnums.h"
#include "backup/WalkDestination.h"
#include "foundation/PathUtils.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Notes "step folder" for every step; refuses to enter the folder named
// refused (none when empty).
class TNotingDestination : public TWalkDestination {
public:
  explicit TNotingDestination(QString refused) : FRefused(std::move(refused)) {}

  // The step is noted before the answer is worked out, so a refused folder still appears with its
  // "enter" line. The isEmpty test keeps an empty FRefused from matching a folder whose SubPath is
  // empty too.
  bool EnterFolder(TWalkContext&, TWalkFolder& folder) override
  {
    Note("enter", folder.SubPath);
    return FRefused.isEmpty() || folder.SubPath != FRefused;
  }
  bool OpenFiles(TWalkContext&, TWalkFolder& folder) override { return Note("open", folder.SubPath); }
  bool BeginScan(TWalkContext&, TWalkFolder& folder) override { return Note("scan", folder.SubPath); }
  bool OneFile(TWalkContext&, TWalkFolder& folder, const TWalkFile& file) override
  {
    return Note("file", JoinPath(folder.SubPath, file.Name));
  }
  bool EndScan(TWalkContext&, TWalkFolder& folder) override { return Note("end", folder.SubPath); }
  void LeaveFolder(TWalkContext&, TWalkFolder& folder) override { Note("leave", folder.SubPath); }
  // This step gets a TWalkFolderEnd, so the name is worked out from DstDir instead of SubPath. For
  // the base folder itself relativeFilePath gives ".", which Note writes like an empty SubPath.
  void FinishFolder(TWalkContext& walk, const TWalkFolderEnd& folder) override
  {
    Note("finish", QDir(walk.Setup().BaseDir).relativeFilePath(folder.DstDir));
  }

  QStringList Steps;

private:
  // Returns true in every case, so the steps that pass its result on let the walk continue. An
  // empty folder and "." both become ".", as in "open .".
  bool Note(const char* step, const QString& folder)
  {
    Steps << QLatin1String(step) + u' ' + (folder.isEmpty() || folder == u'.' ? QStringLiteral(".") : folder);
    return true;
  }

  QString FRefused;
};

QStringList WalkSteps(const QString& refused)
{
  TTempDir dir;
  dir.Write("src/a.txt", "a");
  dir.Write("src/sub/b.txt", "b");
  dir.Write("src/sub/deep/c.txt", "c");
  const QString src = dir.File("src");
  const QString dst = dir.File("dst");
  TBackupTask task;
  task.DestMode = DestModes::OneDirectory;
  TExtensionList entry;
  entry.SPath = entry.VPath = src;
  TNotingDestination destination(refused);
  // The setup keeps plain pointers to task and destination, so both must outlive the walk that is
  // built from it.
  TWalkSetup setup;
  setup.Task = &task;
  setup.BaseDir = dst;
  setup.Destination = &destination;
  TFileOpsSettings settings;
  settings.BaseDir = dst;
  TFileOps ops(TRunSink{}, settings);
  TWalkCounters counters;
  TBuStatus status = TBuStatus::bsOK;
  TDirWalk walk(setup, ops, counters, status);
  walk.BackupEntry(entry, src, dst, TFileTimestamps(), faDirectory);
  // Holds for the refused folder as well: a refusal is not an error of the run.
  EXPECT_EQ(status, TBuStatus::bsOK);
  return destination.Steps;
}

}  // namespace

TEST(WalkDestination, EachFolderIsEnteredBeforeItsSubfoldersAndWrittenAfterThem)
{
  // Subfolders come before the folder's own files: "open ." follows only after "finish sub",
  // although "enter ." is the very first step.
  const QStringList expected = {
      "enter .",          "enter sub",      "enter sub/deep", "open sub/deep", "scan sub/deep",
      "file sub/deep/c.txt", "end sub/deep", "leave sub/deep", "finish sub/deep", "open sub",
      "scan sub",         "file sub/b.txt", "end sub",        "leave sub",     "finish sub",
      "open .",           "scan .",         "file a.txt",     "end .",         "leave .",
      "finish .",
  };
  EXPECT_EQ(WalkSteps(QString()), expected);
}

TEST(WalkDestination, AFolderTheDestinationRefusesIsLeftWithoutItsFilesAndSubfolders)
{
  // After the refusal "sub" gets no open, scan, file or end step and "sub/deep" none at all, yet
  // leave and finish still come. The parent then goes on with a.txt.
  const QStringList expected = {
      "enter .", "enter sub", "leave sub",  "finish sub", "open .",
      "scan .",  "file a.txt", "end .",     "leave .",    "finish .",
  };
  EXPECT_EQ(WalkSteps(QStringLiteral("sub")), expected);
}
