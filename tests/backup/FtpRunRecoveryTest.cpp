// What a backup run to an FTP server does after an interrupted run and when
// the server goes away during a run: the temporary names a killed run left
// are removed, a lost connection ends the run as lost (exit code 5, no
// further file tried), and a frozen server ends it within its time-outs.

#include "backup/RunEnums.h"
#include "tests/backup/FtpRunFixture.h"

#include "foundation/TempNames.h"
#include "services/ftp/FtpUtils.h"

#include <QElapsedTimer>

#include <csignal>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The names of the suite's temporary form in the server folder dir.
QStringList TempNames(const QString& dir)
{
  QStringList names;
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
    if (IsTempFileName(name))
      names << name;
  return names;
}

using FtpRunRecovery = FtpRun;

TEST_F(FtpRunRecovery, LeftoversOfAKilledRunGoWhileLookAlikeUserFilesStay)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  // A user's own files whose names look like temporary ones.
  const QString lookAlike = QStringLiteral(".mine.Ab3dE5gH.tmp");
  Dir.Write(QStringLiteral("src/") + lookAlike, "mine");
  Dir.Write(QStringLiteral("src/notes.tmp"), "notes");
  SetMTime(Dir.File(QStringLiteral("src/a.txt")), 5000);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();

  // What a run killed while replacing copies leaves: partial uploads and
  // a replaced copy put aside, in the top folder and below it.
  Dir.Write(QStringLiteral("part"), "partial");
  const QStringList planted = {ServerDir() + u'/' + FtpTempName(QStringLiteral("a.txt")),
                               ServerDir() + u'/' + FtpTempName(QStringLiteral("gone.txt")),
                               ServerDir() + QStringLiteral("/sub/") + FtpTempName(QStringLiteral("b.bin"))};
  for (const QString& path : planted)
    ASSERT_TRUE(QFile::copy(Dir.File(QStringLiteral("part")), path)) << path.toStdString();

  Dir.Write(QStringLiteral("src/a.txt"), "changed");
  SetMTime(Dir.File(QStringLiteral("src/a.txt")), 100);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  EXPECT_TRUE(TempNames(ServerDir()).isEmpty()) << Run.LogText.toStdString();
  EXPECT_TRUE(TempNames(ServerDir() + QStringLiteral("/sub")).isEmpty());
  EXPECT_EQ(ReadWholeFile(ServerDir() + u'/' + lookAlike), "mine");
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/notes.tmp")), "notes");
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/a.txt")), "changed");
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("Removed temporary file of an interrupted run"));
}

// How the server goes away on the third upload.
struct TGoneCase {
  const char* Name;
  const char* Option;
};

class FtpRunServerGone : public FtpRun, public testing::WithParamInterface<TGoneCase> {};

TEST_P(FtpRunServerGone, ALostConnectionEndsTheRunWithoutTryingAnotherFile)
{
  StartServer(TFtpServerKind::PyPlain, 0, QString::fromLatin1(GetParam().Option));
  if (IsSkipped())
    return;
  for (int i = 0; i < 6; ++i)
    Dir.Write(QStringLiteral("src/big/f%1.bin").arg(i), Bytes(300 * 1024, 40 + i));
  Run.Run();
  EXPECT_EQ(Run.ExitCode, 5) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("*** FTP connection lost!"));
  EXPECT_THAT(Run.LogText.toStdString(), Not(HasSubstr("Could not connect to FTP server")));
  // The upload the server died in was the last one tried.
  EXPECT_EQ(Run.LogText.count(QStringLiteral("Copy file: ")), 3) << Run.LogText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moments, FtpRunServerGone,
                         testing::Values(TGoneCase{"DuringTheUpload", "die-in-upload=3"},
                                         TGoneCase{"BetweenFiles", "die-at-stor=3"}),
                         [](const testing::TestParamInfo<TGoneCase>& info) { return std::string(info.param.Name); });

TEST_F(FtpRunRecovery, AFrozenServerEndsTheRunWithinItsTimeOuts)
{
  StartServer(TFtpServerKind::PyPlain, 0, QStringLiteral("freeze-in-upload=3"));
  if (IsSkipped())
    return;
  for (int i = 0; i < 6; ++i)
    Dir.Write(QStringLiteral("src/big/f%1.bin").arg(i), Bytes(300 * 1024, 40 + i));
  Run.Task.FtpPar.ResponseTimeOut = 2000;
  Run.Task.FtpPar.ConnTimeout = 1000;
  QElapsedTimer clock;
  clock.start();
  Run.Run();
  const qint64 seconds = clock.elapsed() / 1000;
  ::kill(pid_t(Server->ProcessId()), SIGKILL);
  // One wait for the reply (2 s) and one for a new connection's greeting
  // (1 s): far less than three rounds of both.
  EXPECT_LT(seconds, 3 * 3) << Run.LogText.toStdString();
  EXPECT_EQ(Run.ExitCode, 5) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("Timeout error on copying file via FTP"));
  EXPECT_THAT(Run.LogText.toStdString(), Not(HasSubstr("closed by server")));
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("*** FTP connection lost!"));
}

}  // namespace
