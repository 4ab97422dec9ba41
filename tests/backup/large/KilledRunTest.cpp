// A run killed with SIGKILL at random moments leaves every destination file
// with its old or its new complete contents, never a partial file under a
// final name, and the next run finishes the work.
#include "backup/RunEnums.h"
#include "tests/backup/CopyRunFixture.h"

#include <QRandomGenerator>


namespace {

QByteArray Content(const char* version, int i, int size)
{
  QByteArray line = QByteArray(version) + " file " + QByteArray::number(i) + "\n";
  return line.repeated(size / int(line.size()) + 1).left(size);
}

}  // namespace

class KilledRunTest : public TCopyRunFixture {};

TEST_F(KilledRunTest, EveryFileIsOldOrNewCompleteAfterEachKillAndTheNextRunFinishes)
{
  TN_REQUIRE_TOOL("rsync");
  struct TFile {
    QString Name;
    QByteArray Old, New;
  };
  std::vector<TFile> files;
  for (int i = 0; i < 300; ++i) {
    const int size = i < 4 ? (12 << 20) + i : 100 + (i * 997) % 60000;
    files.push_back({QString("d%1/f%2.dat").arg(i % 9).arg(i), Content("old", i, size), Content("new", i, size + 7)});
  }
  for (const TFile& f : files)
    Dir.Write("src/" + f.Name, f.Old);
  Task.Compress = false;
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  for (const TFile& f : files) {
    Dir.Write("src/" + f.Name, f.New);
    ASSERT_EQ(RunTool("touch", {"-d", "+1 hour", Dir.File("src/" + f.Name)}).ExitCode, 0);
  }

  const quint32 seed = QRandomGenerator::system()->generate();
  QRandomGenerator random(seed);
  SCOPED_TRACE(seed);
  int killedMidway = 0;
  for (int kill = 0; kill < 20; ++kill) {
    killedMidway += RunKilledAfter(useconds_t(random.bounded(5000, 120000))) ? 1 : 0;
    int newer = 0;  // files already new
    for (const TFile& f : files) {
      const QString path = Dir.File("dst/" + f.Name);
      const QByteArray now = ReadWholeFile(path);
      ASSERT_TRUE(now == f.Old || now == f.New) << f.Name.toStdString() << " after kill " << kill << ": "
                                                << now.size() << " bytes";
      newer += now == f.New ? 1 : 0;
    }
    // Every name in the destination is a file of the tree or a hidden
    // temporary file, never a partial file under another final name.
    for (const QString& name : FilesBelow(Dir.File("dst"))) {
      const QString leaf = QFileInfo(name).fileName();
      EXPECT_TRUE(leaf.startsWith('.') || name.endsWith(".dat") || name == "Tarnwick.lock")
          << name.toStdString();
    }
    (void)newer;
  }
  EXPECT_GT(killedMidway, 0);
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  const TToolResult r = RunTool("rsync", {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"});
  EXPECT_EQ(r.Out.toStdString(), "");
}

TEST_F(KilledRunTest, AWholeDocTreeRunsInPlainForm)
{
  TN_REQUIRE_TOOL("rsync");
  ASSERT_EQ(RunTool("cp", {"-a", "/usr/share/doc", Dir.File("src/doc")}).ExitCode, 0);
  RunTool("find", {Dir.File("src"), "-type", "l", "-delete"});
  MakeTree(0, 64 << 20);
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  EXPECT_EQ(Counters.Errors, 0);
  const TToolResult r = RunTool("rsync", {"-rcn", "--itemize-changes", Dir.File("src") + "/", Dir.File("dst") + "/"});
  EXPECT_EQ(r.Out.toStdString(), "");
}
