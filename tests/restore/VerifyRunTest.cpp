// The verification of hand-made backups: which reference each stored form
// is compared with, what a run reports, and the runs that must fail rather
// than end as an empty success.
#include "backup/HeadlessObserver.h"
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "foundation/Interaction.h"
#include "foundation/PathUtils.h"
#include "restore/VerifyStart.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/FileErrors.h"

#include <gtest/gtest.h>

namespace {

struct TVerifyOutcome {
  TJobResult Result;
  std::vector<TVerifyFailure> Failures;
  TVerifyCounts Counts;
  QString Log;
};

class VerifyRun : public testing::Test {
protected:
  VerifyRun() : Task(SharedTestSettings()) { Task.ProtMode = TLogLevel::Verbose; }

  TVerifyOutcome Verify()
  {
    Task.TaskLogName = Dir.File("log/verify.log");
    const QString vfj = Dir.File("t.vfj");
    EXPECT_TRUE(WriteVerifyTask(vfj, Task, DefaultTaskFileEnv()).Ok);
    TVerifyJobHooks hooks;
    TRunLogSettings log;
    log.LogDir = Dir.File("log/");
    hooks.LogSettings = log;
    TVerifyOutcome out;
    hooks.Finished = [&](const TVerifyRun& run) {
      out.Failures = run.Failures();
      out.Counts = run.Counts();
    };
    THeadlessObserver observer(nullptr);
    out.Result = StartVerifyTask(vfj, 0, 0, TInteraction::iaQuiet, observer, hooks);
    out.Log = QString::fromUtf8(ReadWholeFile(Dir.File("log/verify.log")));
    return out;
  }

  void Gzip(const QString& rel, bool keepName = true)
  {
    ASSERT_EQ(RunTool("gzip", {keepName ? "-N" : "-n", Dir.File(rel)}).ExitCode, 0);
  }

  TTempDir Dir;
  TVerifyTask Task;
};

TEST_F(VerifyRun, ComparesEachStoredFormWithItsReference)
{
  for (const char* rel : {"a.txt", "notes.tar", "plain.txt"}) {
    Dir.Write(QString("src/") + rel, QByteArray(rel).repeated(100));
    Dir.Write(QString("bak/") + rel, QByteArray(rel).repeated(100));
  }
  Gzip("bak/a.txt");
  // A gzip file the source held itself was backed up as it is.
  Gzip("bak/notes.tar");
  Dir.Write("src/notes.tar.gz", ReadWholeFile(Dir.File("bak/notes.tar.gz")));
  QFile::remove(Dir.File("src/notes.tar"));
  // Never examined: the time stamp file and a folder of old versions.
  Dir.Write("bak/$TimeStamp.tnu", "x");
  ASSERT_FALSE(Task.BakSec.DirPrefix.isEmpty());
  Dir.Write("bak/" + Task.BakSec.DirPrefix + "2024/plain.txt", "an old version");
  Task.SetSource(Dir.File("bak"));
  Task.Origin = false;
  Task.SetDest(Dir.File("src"));

  TVerifyOutcome out = Verify();
  EXPECT_EQ(out.Result.ExitCode, 0) << out.Log.toStdString();
  EXPECT_EQ(out.Counts.Verified, 3);
  EXPECT_EQ(out.Counts.Examined, 3);
  EXPECT_TRUE(out.Log.contains("Reference file: " + Dir.File("src/a.txt"))) << out.Log.toStdString();
  EXPECT_TRUE(out.Log.contains("Reference file: " + Dir.File("src/notes.tar.gz"))) << out.Log.toStdString();

  // Packed copies not examined: a.txt.gz wants a reference of its own name.
  Task.UnpackCB = false;
  out = Verify();
  EXPECT_EQ(out.Result.ExitCode, 4);
  ASSERT_EQ(out.Failures.size(), 1u);
  EXPECT_EQ(out.Failures[0].Path, "a.txt.gz");
  EXPECT_EQ(out.Failures[0].Code, TVerifyCode::PlainMissing);
}

TEST_F(VerifyRun, EncryptedCopiesLeftAsTheyAreWithoutDecryption)
{
  Dir.Write("src/x.doc.enc", "not really enciphered");
  Dir.Write("bak/x.doc.enc", "not really enciphered");
  Task.SetSource(Dir.File("bak"));
  Task.Origin = false;
  Task.SetDest(Dir.File("src"));
  Task.NoDecrypt = true;
  const TVerifyOutcome out = Verify();
  EXPECT_EQ(out.Result.ExitCode, 0) << out.Log.toStdString();
  EXPECT_EQ(out.Counts.Verified, 1);
}

// Runs that cannot compare anything fail: they never end as "OK".
TEST_F(VerifyRun, NothingToCompareWithIsAFailure)
{
  Dir.Write("bak/a.txt", "a");
  struct TCase {
    const char* Name;
    QString Source;
    bool Origin;
    QString Dest;
    int ExitCode;
  } cases[] = {
      {"empty location", QString(), false, Dir.File("bak"), 3},
      {"location missing", Dir.File("nowhere"), false, Dir.File("bak"), 3},
      {"compare folder missing", Dir.File("bak"), false, Dir.File("nowhere"), 3},
      {"no drive folder to tell the origin", Dir.File("bak"), true, QString(), 3},
  };
  for (const TCase& c : cases) {
    Task.Source = c.Source;
    Task.Origin = c.Origin;
    Task.Dest = c.Dest;
    const TVerifyOutcome out = Verify();
    EXPECT_EQ(out.Result.ExitCode, c.ExitCode) << c.Name;
    EXPECT_EQ(out.Result.Result, TBuResult::brError) << c.Name;
    EXPECT_FALSE(out.Log.contains("Status: OK")) << c.Name << "\n" << out.Log.toStdString();
  }
}

// An archive member of no packed bytes is compared by its size too: an
// empty member does not pass for a file that has content.
TEST_F(VerifyRun, EmptyArchiveMemberIsComparedWithItsReference)
{
  Dir.Write("src/empty.txt", "");
  Dir.Write("src/full.txt", "content");
  Dir.Write("zip/empty.txt", "");
  Dir.Write("zip/full.txt", "");
  const TToolResult r = RunTool("sh", {"-c", "cd \"$1\" && zip -q -0 ../t.zip empty.txt full.txt", "sh", Dir.File("zip")});
  if (r.ExitCode != 0)
    GTEST_SKIP() << "zip is not installed";
  Task.SetSource(Dir.File("t.zip"));
  Task.VerifyMode = RestModes::SingleZip;
  Task.Origin = false;
  Task.SetDest(Dir.File("src"));
  const TVerifyOutcome out = Verify();
  EXPECT_EQ(out.Result.ExitCode, 4) << out.Log.toStdString();
  ASSERT_EQ(out.Failures.size(), 1u);
  EXPECT_EQ(out.Failures[0].Path, "full.txt");
  EXPECT_EQ(out.Counts.Verified, 1);
  EXPECT_EQ(out.Counts.Examined, 2);
}

}  // namespace
