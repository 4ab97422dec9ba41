// The FTP client against pyftpdlib and vsftpd: the main paths over plain
// FTP and FTPS, with the bytes and times checked on the server's disk.

#include "foundation/Exceptions.h"
#include "tests/interop/ftp/FtpSupport.h"
#include "transfer/FileStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs one client through whole sessions against real servers on the loopback address and compares
// what it reports with the files in the served folder. The FtpServers fixture starts a server and
// a logged-in client for each row of this table, so its test bodies begin connected and share no
// state between rows. The FtpTrees and FtpLocalFiles tests start one plain server each and prepare
// its folder directly on disk. The encoding test talks to a recording peer instead, because it
// needs only the commands that were sent.
const TFtpCase Cases[] = {
    {"PyPlain", TFtpServerKind::PyPlain, 0},
    {"PyExplicit", TFtpServerKind::PyExplicit, 2},
    {"PyIfAvailable", TFtpServerKind::PyExplicit, 1},
    {"PyImplicit", TFtpServerKind::PyImplicit, 3},
    {"VsftpdPlain", TFtpServerKind::Vsftpd, 0},
    {"VsftpdExplicit", TFtpServerKind::Vsftpd, 2},
};

class FtpServers : public testing::TestWithParam<TFtpCase> {
protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the bodies may use
  // Server and Ftp without checking them.
  void SetUp() override
  {
    // The macro holds GTEST_SKIP, which returns from the function it stands in. It therefore has
    // to stand directly in SetUp or in a test body, not in a helper.
    TN_REQUIRE_FTP_SERVER(GetParam().Kind);
    Server = std::make_unique<TFtpTestServer>(GetParam().Kind);
    ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
    Ftp = MakeClient(*Server, GetParam().SecureMode);
    ASSERT_TRUE(Ftp->DoConnect(1, true)) << Ftp->IndyError().toStdString();
  }

  // Where the server keeps what the client sees in dir.
  QString OnDisk(const QString& path) const { return Server->Root() + u'/' + path; }

  // Members are destroyed in reverse order, so the client goes first while its server still
  // exists. Keep Server declared before Ftp.
  std::unique_ptr<TFtpTestServer> Server;
  std::unique_ptr<TExtFtp> Ftp;
};

TEST_P(FtpServers, NestedFoldersFilesTimesRenameAndDelete)
{
  // vsftpd runs without chroot here: its login directory is the served folder's path.
  ASSERT_TRUE(Ftp->ForceDir(QStringLiteral("backup/2026/week 51"))) << Ftp->IndyError().toStdString();
  EXPECT_TRUE(QFileInfo(OnDisk(QStringLiteral("backup/2026/week 51"))).isDir());
  EXPECT_TRUE(Ftp->CurrentDir().endsWith(QStringLiteral("/backup/2026/week 51"))) << Ftp->CurrentDir().toStdString();
  // One call goes back over all three levels that ForceDir entered, to the folder the session
  // started in.
  EXPECT_TRUE(Ftp->ForceDirUp());
  EXPECT_EQ(Ftp->CurrentDir(), Ftp->RemoteDir());
  // The uploads below use bare names, so they land in whatever folder is current. The disk paths
  // in the loop rely on this change of folder.
  ASSERT_TRUE(Ftp->SetRemoteDir(QStringLiteral("backup/2026/week 51")));

  // The sizes are 0, 1 and 1000 bytes. The empty file has to travel both ways without an error,
  // and the 1000 bytes of f2.bin are checked again through GetSize.
  const QList<QByteArray> contents = {QByteArray(), QByteArray("x"), RandomBytes(1000)};
  for (int i = 0; i < contents.size(); ++i) {
    TMemoryStream source(contents[i]);
    const QString name = QStringLiteral("f%1.bin").arg(i);
    ASSERT_EQ(Ftp->Flush(source, name), 0) << Ftp->IndyError().toStdString();
    QFile file(OnDisk(QStringLiteral("backup/2026/week 51/") + name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), contents[i]) << name.toStdString();
    TMemoryStream back;
    ASSERT_EQ(Ftp->Fill(name, back), 0) << Ftp->IndyError().toStdString();
    EXPECT_EQ(back.Data(), contents[i]);
    // Fill hands the stream back rewound, so a caller can read it from the start without seeking.
    EXPECT_EQ(back.Position(), 0);
  }
  // Without TLS there is no session to reuse, so the rows with mode 0 are left out.
  if (GetParam().SecureMode > 0)
    EXPECT_TRUE(Ftp->DataSessionReused());

  ASSERT_TRUE(Ftp->GetFileList());
  ASSERT_EQ(Ftp->FileList().Count(), 3);
  EXPECT_EQ(Ftp->GetSize(QStringLiteral("f2.bin")), 1000);
  EXPECT_TRUE(Ftp->FtpFileExists(QStringLiteral("f1.bin")));
  EXPECT_FALSE(Ftp->FtpFileExists(QStringLiteral("missing")));

  // A time in UTC set on the server comes back from MDTM and on disk.
  const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15), QTimeZone::utc());
  // The last argument marks the time as UTC, here and in GetModTime below. Mixing the two forms
  // would shift the result by the local offset from UTC.
  ASSERT_TRUE(Ftp->SetTimeStamp(QStringLiteral("f1.bin"), DateTimeFromQt(when), true)) << Ftp->IndyError().toStdString();
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(OnDisk(QStringLiteral("backup/2026/week 51/f1.bin"))).constData(), &st), 0);
  EXPECT_EQ(qint64(st.st_mtime), when.toSecsSinceEpoch());
  // A TDateTime counts days, so 1.0 / 86400 allows a difference of one second.
  EXPECT_NEAR(Ftp->GetModTime(QStringLiteral("f1.bin"), true), DateTimeFromQt(when), 1.0 / 86400);

  ASSERT_TRUE(Ftp->RenameFile(QStringLiteral("f1.bin"), QStringLiteral("renamed.bin"), true));
  EXPECT_TRUE(Ftp->FtpFileExists(QStringLiteral("renamed.bin")));
  EXPECT_FALSE(QFileInfo::exists(OnDisk(QStringLiteral("backup/2026/week 51/f1.bin"))));
  // The result tells a deletion, 1, from a file that was already gone, 0. DeleteFile below treats
  // the missing file as a failure instead.
  EXPECT_EQ(Ftp->DeleteExistingFile(QStringLiteral("renamed.bin")), 1);
  EXPECT_EQ(Ftp->DeleteExistingFile(QStringLiteral("renamed.bin")), 0);
  EXPECT_FALSE(Ftp->DeleteFile(QStringLiteral("renamed.bin"), true));

  // The whole tree goes, from its parent.
  ASSERT_TRUE(Ftp->ChangeToDir(Ftp->RemoteDir()));
  int files = 0;
  ASSERT_TRUE(Ftp->DeleteTree(QStringLiteral("backup"), true, files));
  // Only files are counted, not the three folders. Of f0, f1 and f2, f1 was renamed and deleted
  // above, which leaves two.
  EXPECT_EQ(files, 2);
  EXPECT_FALSE(QFileInfo::exists(OnDisk(QStringLiteral("backup"))));
}

TEST_P(FtpServers, FiftyMegabytesBothWays)
{
  const QByteArray data = RandomBytes(50 * 1000 * 1000, 51);
  TTempDir local;
  const QString source = local.Write(QStringLiteral("big.bin"), data);
  ASSERT_EQ(Ftp->CopyFile(source, QStringLiteral("big.bin")), 0) << Ftp->IndyError().toStdString();
  EXPECT_EQ(QFileInfo(OnDisk(QStringLiteral("big.bin"))).size(), data.size());
  TMemoryStream back;
  ASSERT_EQ(Ftp->Fill(QStringLiteral("big.bin"), back), 0) << Ftp->IndyError().toStdString();
  // EXPECT_EQ would print both 50 MB arrays on a mismatch, while this form reports only true or
  // false.
  EXPECT_TRUE(back.Data() == data);
}

TEST_P(FtpServers, PasswordNeverInTheLog)
{
  Ftp->Disconnect();
  const QByteArray log = ReadWholeFile(Ftp->Logname);
  // The masked line has to be there. An empty log would pass the next check without proving
  // anything.
  EXPECT_TRUE(log.contains("PASS ****"));
  EXPECT_FALSE(log.contains(Server->Password().toUtf8()));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(Ftp->Logname).constData(), &st), 0);
  // The mask keeps the permission bits and drops the file type. What remains must be read and
  // write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The row's Name ends the test's name, as in Servers/FtpServers.FiftyMegabytesBothWays/PyPlain.
// Names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, FtpServers, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TFtpCase>& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

TEST(FtpTrees, EmptyFoldersCountsMasksAndSubfolderDeletes)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  const QString root = server.Root();
  for (const char* dir : {"/t/empty/deeper", "/t/full/sub", "/t/other"})
    ASSERT_TRUE(QDir().mkpath(root + QString::fromLatin1(dir)));
  for (const char* file : {"/t/full/sub/a.log", "/t/full/b.txt", "/t/x.log", "/t/y.log", "/t/z.txt"}) {
    QFile f(root + QString::fromLatin1(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  // The count goes through all levels: a.log in full/sub, b.txt in full, and x.log, y.log and
  // z.txt in t itself.
  EXPECT_EQ(ftp->DirFiles(QStringLiteral("t")), 5);
  EXPECT_EQ(ftp->ChangeToNewDir(QStringLiteral("t")), 0);
  // The result is 0 for a folder that was there and 1 for one that had to be made. The new folder
  // stays empty and is counted by DeleteEmptyDirs below.
  EXPECT_EQ(ftp->ChangeToNewDir(QStringLiteral("new")), 1);
  EXPECT_TRUE(ftp->ChangeOneDirUp());
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/t"));
  EXPECT_EQ(ftp->DeleteSubDirFile(QStringLiteral("full"), QStringLiteral("b.txt")), 1);
  // Here 2 means that the file was already gone, unlike the 0 of DeleteExistingFile. Either way
  // the client is back in /t afterwards.
  EXPECT_EQ(ftp->DeleteSubDirFile(QStringLiteral("full"), QStringLiteral("b.txt")), 2);
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/t"));
  ASSERT_TRUE(ftp->GetFileList());
  // The mask ignores case and applies to the current folder only: x.log and y.log go, while a.log
  // in full/sub is still there at the end.
  EXPECT_EQ(ftp->DeleteMatchingFiles(QStringLiteral("*.LOG")), 2);
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/t/z.txt")));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/t/x.log")));
  EXPECT_TRUE(ftp->ChangeOneDirUp());
  int removed = 0;
  // Folders go from the bottom up, because empty can be removed only once deeper is gone. The
  // folder full stays for the a.log below it, and t stays because it still holds z.txt and full.
  EXPECT_TRUE(ftp->DeleteEmptyDirs(QStringLiteral("t"), true, removed));
  EXPECT_EQ(removed, 4);  // empty/deeper, empty, other, new
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/t/full/sub/a.log")));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/t/empty")));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/t/other")));
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/t")));
}

// The text a stream raised, or empty when it raised none.
template <typename TUse>
QString RaisedText(TUse use)
{
  try {
    use();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

TEST(FtpLocalFiles, AFailedLocalReadOrWriteReportsItsReason)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  // Written straight into the served folder, so the download below has a source that owes nothing
  // to the client.
  QFile served(server.Root() + QStringLiteral("/there.bin"));
  ASSERT_TRUE(served.open(QIODevice::WriteOnly));
  served.write(RandomBytes(1000));
  served.close();

  // An upload of a file that opens but cannot be read: the process's own
  // memory at offset 0, which is never mapped.
  const QString unreadable = QStringLiteral("/proc/self/mem");
  TFileStream source(unreadable, fmOpenRead);
  char byte;
  // A second stream on the same path fails in the same way and supplies the expected text, so no
  // system message is written into the test.
  const QString readReason = RaisedText([&] { TFileStream(unreadable, fmOpenRead).Read(&byte, 1); });
  // Every string contains the empty string, so an empty reason would make the check of IndyError
  // pass for any text.
  ASSERT_FALSE(readReason.isEmpty());
  EXPECT_NE(ftp->Flush(source, QStringLiteral("up.bin")), 0);
  EXPECT_TRUE(ftp->IndyError().contains(readReason)) << readReason.toStdString();

  // A download into a full device: the local write fails.
  TFileStream full(QStringLiteral("/dev/full"), fmOpenReadWrite);
  const QString writeReason =
      RaisedText([&] { TFileStream(QStringLiteral("/dev/full"), fmOpenReadWrite).Write(&byte, 1); });
  ASSERT_FALSE(writeReason.isEmpty());
  EXPECT_NE(ftp->Fill(QStringLiteral("there.bin"), full), 0);
  EXPECT_TRUE(ftp->IndyError().contains(writeReason)) << writeReason.toStdString();
  // Both failures were local, so the session with the server has to survive them.
  EXPECT_TRUE(ftp->Connected());
}

TEST(FtpEncoding, OptsOnlyWhenAsked)
{
  for (const bool useOpts : {false, true}) {
    TLoginRecorder peer;
    ASSERT_NE(peer.Port(), 0);
    TExtFtp ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = peer.Port();
    ftp.Username = QStringLiteral("u");
    ftp.Password = QStringLiteral("p");
    // UTF-8 is forced in both rounds, so the encoding is the same at the end. UseOpts decides only
    // whether the OPTS command is sent.
    ftp.ForceUtf8 = true;
    ftp.UseOpts = useOpts;
    ASSERT_TRUE(ftp.DoConnect(1, true)) << ftp.IndyError().toStdString();
    ftp.Disconnect();
    EXPECT_EQ(peer.Lines().contains("OPTS UTF8 ON"), useOpts);
    EXPECT_EQ(ftp.Encoding(), TFtpEncoding::feUtf8);
  }
}

}  // namespace
