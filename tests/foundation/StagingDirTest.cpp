// The staging folder of large files: private, on disk below the user's cache
// folder or the temporary folder the user chose, never in the runtime
// folder; gone with its object, and folders of ended processes swept.

#include "foundation/ProgramState.h"
#include "foundation/StagingDir.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class StagingDirTest : public testing::Test {
protected:
  // Must stay the first member: the two variables below build their values from it, and members
  // are initialised in the order they are declared.
  TTempDir Dir;
  TEnvVar Cache{"XDG_CACHE_HOME", Dir.File("cache").toUtf8()};
  TEnvVar Runtime{"XDG_RUNTIME_DIR", Dir.File("run").toUtf8()};
  // Taken before the test body runs, so it holds the value from before any change.
  QString SavedTempFolder = TempFolder;
  // TearDown runs even when an ASSERT leaves the test early, so the global folder does not leak
  // into later tests.
  void TearDown() override { TempFolder = SavedTempFolder; }
};

TEST_F(StagingDirTest, IsAPrivateFolderBelowTheCacheFolderThatGoesWithItsObject)
{
  // With no chosen folder the cache folder is used.
  TempFolder.clear();
  QString path;
  {
    TStagingDir stage(QStringLiteral("ftp"));
    ASSERT_TRUE(stage.IsValid());
    path = stage.Path();
    EXPECT_TRUE(path.startsWith(Dir.File("cache/Tarnwick/staging/"))) << path.toStdString();
    EXPECT_FALSE(path.startsWith(Dir.File("run")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Content in the folder, so removing it with the object has to be recursive.
    Dir.Write(QStringLiteral("cache/Tarnwick/staging/") + QFileInfo(path).fileName() + QStringLiteral("/upload"), "x");
  }
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(StagingDirTest, TheTemporaryFolderTheUserChoseIsUsed)
{
  QDir().mkpath(Dir.File("chosen"));
  // The slash at the end is deliberate: it must not show up in the resulting path.
  TempFolder = Dir.File("chosen/");
  TStagingDir stage(QStringLiteral("zip"));
  ASSERT_TRUE(stage.IsValid());
  EXPECT_EQ(QFileInfo(stage.Path()).absolutePath(), Dir.File("chosen"));
}

TEST_F(StagingDirTest, FoldersOfEndedProcessesGoOthersStay)
{
  TempFolder.clear();
  QProcess ended;
  ended.start(QStringLiteral("true"), {});
  ASSERT_TRUE(ended.waitForStarted());
  // Read while the process object still has it, as QProcess reports 0 once the process has
  // finished.
  const qint64 endedPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished());
  const QString base = StagingBase();
  const QString gone = base + QStringLiteral("Tn-stage-%1-ftp-abcdef").arg(endedPid);
  // The parent of this test is a process that is still running, and not the test itself.
  const QString running = base + QStringLiteral("Tn-stage-%1-ftp-abcdef").arg(::getppid());
  const QString other = base + QStringLiteral("notours");
  // Inner folders make each one non-empty, so the sweep has to remove a whole tree.
  for (const QString& path : {gone, running, other})
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
  // Creating a staging folder is what triggers the sweep; nothing else here asks for it.
  TStagingDir stage(QStringLiteral("ftp"));
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_TRUE(QFileInfo::exists(running));
  EXPECT_TRUE(QFileInfo::exists(other));
}

}  // namespace
