// Backup runs to an FTP destination against pyftpdlib, plain and FTPS: the
// server's folder (served from a temporary folder, so read directly) holds
// what a local run of the same task writes, a second run uploads nothing,
// replaced copies become old versions on the server, a server that dies
// half-way leaves no file truncated under its name, and synchronisation
// deletes exactly what is gone from the source, even with a hostile listing.

#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "backup/TimeStamp.h"
#include "services/ftp/FtpUtils.h"
#include "tests/backup/FtpRunFixture.h"
#include "transfer/AesLib.h"
#include "transfer/UnpackThreads.h"

#include <csignal>
#include <sys/types.h>
#include <thread>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

class FtpRunForms : public FtpRun, public testing::WithParamInterface<TFtpRunCase> {};

// The tree after the first run is the reference for both halves of the test: a local run must
// produce the same names, and the same bytes unless enciphered, and a second FTP run must leave it
// as it is.
TEST_P(FtpRunForms, ServerHoldsWhatALocalRunWritesAndASecondRunUploadsNothing)
{
  StartServer(GetParam().Kind, GetParam().SecureMode);
  if (IsSkipped())
    return;
  SetForm(GetParam().Form);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  const QMap<QString, QByteArray> server = Tree(ServerDir());

  // The same task to a local folder.
  TTestRun local(Dir);
  // Copying the whole task keeps the form and password equal. With the FTP switch off and a local
  // destination, a difference between the two trees comes from the way the copies were written.
  local.Task = Run.Task;
  local.Task.BuFtp = false;
  local.Task.Destination = Dir.File(QStringLiteral("dest"));
  ASSERT_EQ(local.Run(), TBuResult::brOK) << local.LogText.toStdString();
  const QMap<QString, QByteArray> disk = Tree(Dir.File(QStringLiteral("dest")));
  EXPECT_EQ(server.keys(), disk.keys());
  if (GetParam().Form != TForm::Enc) {
    EXPECT_TRUE(server == disk);
  } else {
    // Enciphered copies differ by their salt; each must decipher to its source.
    for (const QString& name : server.keys()) {
      QString source = Dir.File(QStringLiteral("src/") + name);
      // An enciphered copy has four more characters at the end of its name than its source, so
      // they are cut off to find the file to compare with.
      source.chop(4);
      TEncryption cipher(Pwd.toUtf8(), 0, 65536);
      TCompareThread compare(ServerDir() + u'/' + name, source, &cipher, false, false, 65536);
      compare.Start();
      EXPECT_EQ(compare.WaitForResult(), 0) << name.toStdString();
    }
  }

  // The fixture's tree has five files, a.txt, empty.dat, sub/b.bin, sub/deep/c.txt and the umlaut
  // name, so five STOR commands are the least a full run can send.
  const int stores = CountLines(Server->Commands(), "STOR");
  EXPECT_GE(stores, 5);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(Run.ExitCode, 0);
  // The command log runs on over both runs, so an equal total means that the second run sent no
  // STOR at all, not even for a file that would end up with the same bytes.
  EXPECT_EQ(CountLines(Server->Commands(), "STOR"), stores) << Run.LogText.toStdString();
  EXPECT_TRUE(Tree(ServerDir()) == server);
}

// The secure mode has to fit the server kind: 0 with the plain server, 2 with the explicit and 3
// with the implicit one. Name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Servers, FtpRunForms,
                         testing::Values(TFtpRunCase{"PlainFtpPlainFiles", TFtpServerKind::PyPlain, 0, TForm::Plain},
                                         TFtpRunCase{"PlainFtpGzip", TFtpServerKind::PyPlain, 0, TForm::Gzip},
                                         TFtpRunCase{"PlainFtpEnc", TFtpServerKind::PyPlain, 0, TForm::Enc},
                                         TFtpRunCase{"FtpsPlainFiles", TFtpServerKind::PyExplicit, 2, TForm::Plain},
                                         TFtpRunCase{"FtpsGzip", TFtpServerKind::PyExplicit, 2, TForm::Gzip},
                                         TFtpRunCase{"ImplicitFtpsEnc", TFtpServerKind::PyImplicit, 3, TForm::Enc}),
                         [](const testing::TestParamInfo<TFtpRunCase>& info) { return std::string(info.param.Name); });

// Five contents pass through a.txt: "alpha" and then rounds 1 to 4. With MaxHist at 3 the server
// ends with round 4 as the current copy and rounds 3, 2 and 1 as versions 1, 2 and 3, while
// "alpha" has dropped off the end.
TEST_F(FtpRun, ChangedFilesKeepTheirOldVersionsOnTheServer)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  Run.Task.KeepBak = true;
  Run.Task.BakSec.DirMode = TSecDirMode::sdSubDir;
  Run.Task.BakSec.DirPrefix = QStringLiteral("$Old");
  Run.Task.BakSec.FileSuffix = QStringLiteral("old-#");
  Run.Task.BakSec.MaxHist = 3;
  const QString a = Dir.File(QStringLiteral("src/a.txt"));
  SetMTime(a, 5000);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  // A version of an earlier, larger setting goes.
  const QString verDir = ServerDir() + QStringLiteral("/$Old");
  Dir.Write(QStringLiteral("stale"), "stale");
  QDir().mkpath(verDir);
  // Number 7 lies above MaxHist, so no round would overwrite this file by counting up. It
  // disappears only if the run removes surplus versions.
  QFile::copy(Dir.File(QStringLiteral("stale")), verDir + QStringLiteral("/a.old-7.txt"));
  for (int round = 1; round <= 4; ++round) {
    Dir.Write(QStringLiteral("src/a.txt"), "round " + QByteArray::number(round));
    // Writing the file would leave it with the present time. The rounds set it to 4900, 4800, 4700
    // and 4600 seconds ago instead, so each source is clearly newer than the one before, however
    // fast the loop runs.
    SetMTime(a, 5000 - 100 * round);
    ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
    ASSERT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  }
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/a.txt")), "round 4");
  EXPECT_EQ(ReadWholeFile(verDir + QStringLiteral("/a.old-1.txt")), "round 3");
  EXPECT_EQ(ReadWholeFile(verDir + QStringLiteral("/a.old-2.txt")), "round 2") << Run.LogText.toStdString();
  EXPECT_EQ(ReadWholeFile(verDir + QStringLiteral("/a.old-3.txt")), "round 1");
  EXPECT_FALSE(QFile::exists(verDir + QStringLiteral("/a.old-7.txt")));
  // Nothing of the replacing stays beside the file.
  const QStringList names = QDir(ServerDir()).entryList(QDir::Files | QDir::Hidden);
  // The filter matches part of a name, so a hidden or temporary name that contains "a.txt" would
  // show up here as a second entry.
  EXPECT_EQ(names.filter(QStringLiteral("a.txt")), QStringList{QStringLiteral("a.txt")});
}

TEST_F(FtpRun, ReplacedCopyWithoutVersionsLeavesNothingBehind)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  SetForm(TForm::Gzip);
  const QString a = Dir.File(QStringLiteral("src/a.txt"));
  SetMTime(a, 5000);
  ASSERT_EQ(Run.Run(), TBuResult::brOK);
  Dir.Write(QStringLiteral("src/a.txt"), "changed");
  SetMTime(a, 100);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(QDir(ServerDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("a.txt")),
            QStringList{QStringLiteral("a.txt.gz")});
  // The plain form of an earlier run goes once the packed copy is in place.
  Run.Task.Compress = false;
  // This run goes from packed to plain with an unchanged source: a.txt has to appear and a.txt.gz
  // has to go, though only the task's setting differs.
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/a.txt")), "changed");
  EXPECT_FALSE(QFile::exists(ServerDir() + QStringLiteral("/a.txt.gz")));
}

// A first run puts small old copies on the server, a second one replaces them and loses its server
// on the way, and a third one finishes the work on a new server that starts from the files the
// first server was left with.
TEST_F(FtpRun, ServerStoppedHalfWayLeavesNoTruncatedFileAndTheNextRunCompletes)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  // Older copies on the server: the uploads replace them.
  for (int i = 0; i < 12; ++i) {
    // The number is padded to two digits, giving f00.bin to f11.bin. The loop that writes the new
    // contents has to build the same names.
    const QString name = QStringLiteral("src/big/f%1.bin").arg(i, 2, 10, QChar(u'0'));
    Dir.Write(name, "old");
    SetMTime(Dir.File(name), 5000);
  }
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  QMap<QString, QByteArray> sources;
  for (int i = 0; i < 12; ++i) {
    const QString name = QStringLiteral("big/f%1.bin").arg(i, 2, 10, QChar(u'0'));
    // Every file gets 3 MiB from a seed of its own, 100 to 111, so neither a partial upload nor
    // the content of a neighbouring file can pass for the right one.
    sources.insert(name, Bytes(3 << 20, 100 + i));
    Dir.Write(QStringLiteral("src/") + name, sources[name]);
  }
  const pid_t pid = pid_t(Server->ProcessId());
  const QString log = Server->CommandLog();
  // The log already holds the first run's uploads, so the kill is counted from here. If that run
  // sent 17 STOR commands, the server is killed once the log shows 22, at the fifth upload of the
  // second run.
  const int before = CountLines(ReadWholeFile(log), "STOR");
  std::thread killer([pid, log, before] {
    // The limit of 3000 rounds with a pause of 2 ms each, at least 6 seconds in all, lets the
    // thread end and be joined even if the fifth upload never comes.
    for (int i = 0; i < 3000; ++i) {
      if (CountLines(ReadWholeFile(log), "STOR") >= before + 5) {
        ::kill(pid, SIGKILL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The result is not asserted here, because an ASSERT that returned before join() would destroy a
  // running thread object and so terminate the whole test program.
  Run.Run();
  killer.join();
  EXPECT_EQ(Run.ExitCode, 5) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("FTP connection lost!"));
  // Whatever carries a final name is complete: the older copy or the new one.
  const QMap<QString, QByteArray> left = Tree(ServerDir());
  // Names that are not in sources, such as temporary ones, are passed over: a partial file may
  // remain, as long as it does not carry a final name.
  for (auto it = left.begin(); it != left.end(); ++it)
    if (sources.contains(it.key()))
      EXPECT_TRUE(it.value() == sources[it.key()] || it.value() == "old") << it.key().toStdString();

  // A new server over what the first one left, times kept.
  TFtpTestServer next(TFtpServerKind::PyPlain);
  ASSERT_TRUE(next.Ok());
  for (auto it = left.begin(); it != left.end(); ++it) {
    QDir().mkpath(QFileInfo(next.Root() + "/backup/" + it.key()).path());
    QFile f(next.Root() + "/backup/" + it.key());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(it.value());
    // Data still in the buffer would be written at close and set the time to now again, so it has
    // to be out before the time is set.
    f.flush();
    f.setFileTime(QFileInfo(ServerDir() + u'/' + it.key()).lastModified(), QFileDevice::FileModificationTime);
  }
  // The task now points at the new server, but Server and ServerDir() still mean the killed one,
  // so the checks below go through next.Root().
  UseServer(next, 0);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  for (auto it = sources.begin(); it != sources.end(); ++it)
    EXPECT_TRUE(ReadWholeFile(next.Root() + "/backup/" + it.key()) == it.value()) << it.key().toStdString();
  // The leftovers of the interrupted upload are gone too.
  EXPECT_TRUE(QDir(next.Root() + "/backup/big").entryList({QStringLiteral("*tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FtpRun, SynchronisationDeletesExactlyWhatIsGoneFromTheSource)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  Dir.Write(QStringLiteral("src/gone/x.txt"), "x");
  Dir.Write(QStringLiteral("src/gone/inner/y.txt"), "y");
  Dir.Write(QStringLiteral("src/sub/gone.txt"), "g");
  SetForm(TForm::Gzip);
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  // Files beside and above the destination folder, which nothing may touch.
  Dir.Write(QStringLiteral("outside.txt"), "keep");
  QFile::copy(Dir.File(QStringLiteral("outside.txt")), Server->Root() + QStringLiteral("/outside.txt"));
  QDir().mkpath(Server->Root() + QStringLiteral("/up"));
  QFile::copy(Dir.File(QStringLiteral("outside.txt")), Server->Root() + QStringLiteral("/up/outside.txt"));

  QDir(Dir.File(QStringLiteral("src/gone"))).removeRecursively();
  QFile::remove(Dir.File(QStringLiteral("src/sub/gone.txt")));
  QFile::remove(Dir.File(QStringLiteral("src/a.txt")));
  // Taken after the sources are deleted but before synchronisation is on, so the four copies that
  // have to go are still in it.
  const QMap<QString, QByteArray> before = Tree(ServerDir());
  Run.Task.SyncMode = 1;
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  QStringList expected = before.keys();
  for (const char* gone : {"gone/x.txt.gz", "gone/inner/y.txt.gz", "sub/gone.txt.gz", "a.txt.gz"})
    expected.removeAll(QString::fromLatin1(gone));
  EXPECT_EQ(Tree(ServerDir()).keys(), expected);
  // Tree() lists files only, so an empty folder left behind would not show in the comparison
  // above.
  EXPECT_FALSE(QFileInfo::exists(ServerDir() + QStringLiteral("/gone")));
  EXPECT_TRUE(QFile::exists(Server->Root() + QStringLiteral("/outside.txt")));
  EXPECT_TRUE(QFile::exists(Server->Root() + QStringLiteral("/up/outside.txt")));
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("4 files deleted"));
}

TEST_F(FtpRun, SynchronisationWorksAtTheServersRootToo)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  Run.Task.FtpPar.Directory = QStringLiteral("/");
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(ReadWholeFile(Server->Root() + QStringLiteral("/sub/deep/c.txt")), QByteArray(5000, 'c'));
  QFile::remove(Dir.File(QStringLiteral("src/sub/deep/c.txt")));
  Run.Task.SyncMode = 1;
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  // c.txt was the only file in sub/deep, so the folder has to go with it, while sub stays because
  // b.bin is still in the source.
  EXPECT_FALSE(QFileInfo::exists(Server->Root() + QStringLiteral("/sub/deep")));
  EXPECT_TRUE(QFile::exists(Server->Root() + QStringLiteral("/sub/b.bin")));
}

TEST_F(FtpRun, HostileListingNeverLeadsOutsideTheDestination)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  // The destination folder lists names that point outside it
  // ("../outside.txt", "a/b", "..", "../up") and a file "inside.txt" that
  // is not there (see ftp_server.py).
  Run.Task.FtpPar.Directory = QStringLiteral("/hostile");
  Dir.Write(QStringLiteral("keep"), "keep");
  const QString root = Server->Root();
  // These files really exist, so a deletion that followed one of the listed names would succeed
  // and be noticed at the end. inside.txt is not created, which makes its deletion fail.
  for (const QString& path : {root + QStringLiteral("/outside.txt"), root + QStringLiteral("/up/x.txt"),
                              root + QStringLiteral("/hostile/a/b")}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy(Dir.File(QStringLiteral("keep")), path);
  }
  Run.Task.SyncMode = 1;
  Run.Run();
  // The one listed file that cannot be deleted counts as an error.
  EXPECT_EQ(Run.ExitCode, 4) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("Warning: There were errors during synchronization!"));
  EXPECT_EQ(ReadWholeFile(root + QStringLiteral("/hostile/a.txt")), "alpha\n");
  const QByteArray commands = Server->Commands();
  EXPECT_TRUE(commands.contains("DELE inside.txt")) << commands.toStdString();
  // The whole log is searched, not just the deletions, so no command of any kind may have carried
  // such a path.
  EXPECT_FALSE(commands.contains("..")) << commands.toStdString();
  EXPECT_FALSE(commands.contains("a/b")) << commands.toStdString();
  for (const QString& path : {root + QStringLiteral("/outside.txt"), root + QStringLiteral("/up/x.txt"),
                              root + QStringLiteral("/hostile/a/b")})
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

TEST_F(FtpRun, PartlyFailedTreeDeletionCountsInTheSynchronisation)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  // A server folder gone from the source whose listing names a file that
  // cannot be deleted.
  Dir.Write(QStringLiteral("keep"), "keep");
  // The folder is made directly on the server after the first run, so it has no counterpart in the
  // source and the synchronisation tries to delete it as a tree.
  QDir().mkpath(ServerDir() + QStringLiteral("/hostile"));
  QFile::copy(Dir.File(QStringLiteral("keep")), Server->Root() + QStringLiteral("/outside.txt"));
  Run.Task.SyncMode = 1;
  Run.Run();
  EXPECT_EQ(Run.ExitCode, 4) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("Error deleting directory"));
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("Warning: There were errors during synchronization!"));
  EXPECT_FALSE(Server->Commands().contains("..")) << Server->Commands().toStdString();
  EXPECT_TRUE(QFile::exists(Server->Root() + QStringLiteral("/outside.txt")));
  // The rest of the destination is untouched.
  EXPECT_EQ(ReadWholeFile(ServerDir() + QStringLiteral("/sub/b.bin")).size(), 300 * 1024);
}

// In lower case both A.txt and a.txt become a.txt. Which of them is copied first is left open: the
// content on the server, "upper" or "lower", tells which one won, and the expected message is
// built from that. The source needs a file system that tells upper from lower case.
TEST_F(FtpRun, TwoSourceNamesThatFoldIntoOneServerNameAreAnErrorForTheSecond)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  Run.Task.FtpPar.CaseMode = TTextChange::tcLower;
  Dir.Write(QStringLiteral("src/sub/A.txt"), "upper");
  Dir.Write(QStringLiteral("src/sub/a.txt"), "lower");
  // The second round starts with a.txt already on the server, and the clash must still be reported
  // instead of passing as an unchanged file.
  for (int round = 0; round < 2; ++round) {
    Run.Run();
    EXPECT_NE(Run.ExitCode, 0) << Run.LogText.toStdString();
    const QString onServer = QString::fromUtf8(ReadWholeFile(ServerDir() + QStringLiteral("/sub/a.txt")));
    ASSERT_TRUE(onServer == u"upper" || onServer == u"lower") << onServer.toStdString();
    // The file that lost is named, beside the one that holds the name.
    const QString kept = onServer == u"upper" ? QStringLiteral("sub/A.txt") : QStringLiteral("sub/a.txt");
    const QString lost = onServer == u"upper" ? QStringLiteral("sub/a.txt") : QStringLiteral("sub/A.txt");
    const QString line = QStringLiteral("\"%1\" was not copied: \"%2\" has the same name on the FTP server").arg(lost, kept);
    EXPECT_THAT(Run.LogText.toStdString(), HasSubstr(line.toStdString()));
  }
}

TEST_F(FtpRun, TheTimeStampFileDecidesWhetherADifferentialStepEmptiesTheServerFolder)
{
  StartServer(TFtpServerKind::PyPlain, 0);
  if (IsSkipped())
    return;
  Run.Task.ClearDest = true;
  Run.Task.UseChanged = true;
  const QString stamp = ServerDir() + u'/' + TimeStampFileName();
  const QString marker = ServerDir() + QStringLiteral("/marker.txt");
  // Two seconds of slack keep a stamp that was rounded down from seeming older than the start of
  // the run.
  const TDateTime before = DateTimeFromQt(QDateTime::currentDateTime().addSecs(-2));
  Run.Run();
  ASSERT_EQ(ReadWholeFile(stamp).size(), 8) << Run.LogText.toStdString();
  const TDateTime written = TimeStampFromBytes(ReadWholeFile(stamp));
  EXPECT_GE(written, before);
  EXPECT_LE(written, DateTimeFromQt(QDateTime::currentDateTime()));
  // The same day: the step finds the stamp and keeps what is there.
  Dir.Write(QStringLiteral("m"), "m");
  // The marker has no source file and SyncMode is not set here, so whether it survives shows
  // whether the folder was emptied.
  ASSERT_TRUE(QFile::copy(Dir.File(QStringLiteral("m")), marker));
  Run.Run();
  EXPECT_TRUE(QFile::exists(marker)) << Run.LogText.toStdString();
  // A stamp of yesterday: the folder is emptied again.
  QFile file(stamp);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A TDateTime counts in days, so subtracting 1 moves the stamp back by exactly one day.
  file.write(TimeStampBytes(written - 1));
  file.close();
  Run.Run();
  EXPECT_FALSE(QFile::exists(marker)) << Run.LogText.toStdString();
  // The run that emptied the folder must also write a new stamp, later than the first one and not
  // just later than the stamp set back above.
  EXPECT_GT(TimeStampFromBytes(ReadWholeFile(stamp)), written);
  // No temporary name of the stamp's replacing stays.
  for (const QString& name : QDir(ServerDir()).entryList(QDir::Files | QDir::Hidden))
    EXPECT_FALSE(IsFtpTempName(name)) << name.toStdString();
}

}  // namespace
