// Restore, verification and cleanup of backups on a real FTP server
// (pyftpdlib on 127.0.0.1, plain and FTPS): each backup is made by
// `tarnwick /force`, restored by `tarnwick /restore` and checked against its
// source with rsync, verified by `tarnwick /verify`, cut off half-way, and
// cleaned up by `tarnwick /clean` exactly as a local copy of it is.
#include "backup/JobResult.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunLog.h"
#include "foundation/PathUtils.h"
#include "restore/CleanupTask.h"
#include "restore/CleanupTaskFile.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/VerifyStart.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "tests/support/ExternalTool.h"
#include "tests/main/ToolTaskSupport.h"
#include "tests/support/FtpTestServer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr char kPassword[] = "ftp file secret";

QStringList RsyncDifferences(const QString& source, const QString& dest)
{
  const TToolResult r = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", source + '/', dest + '/'});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  lines.removeAll("./");
  return lines;
}

QSet<QString> FilesBelow(const QString& dir)
{
  QSet<QString> files;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files.insert(it.next().mid(dir.size() + 1));
  return files;
}

QByteArray ReadFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TStoredForm {
  const char* Name;
  TFtpServerKind Kind;
  bool Compress = false;
  bool Encrypt = false;
  bool ZipCompress = false;
  int DestMode = DestModes::OneDirectory;
};

// Per file below dir: its mode and write time in whole seconds.
QStringList ModesAndTimes(const QString& dir)
{
  QStringList lines;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    const QFileInfo fi(path);
    lines << path.mid(dir.size() + 1) + QString(" %1 %2")
                                            .arg(int(QFile::permissions(path)), 0, 16)
                                            .arg(fi.lastModified().toSecsSinceEpoch());
  }
  lines.sort();
  return lines;
}

std::ostream& operator<<(std::ostream& os, const TStoredForm& f)
{
  return os << f.Name;
}

class FtpToolsProgram : public testing::Test {
protected:
  void SetUp() override
  {
    if (!HavePyftpdlib())
      GTEST_SKIP() << "pyftpdlib not installed";
    Put("src/a.txt", "alpha\n");
    Put("src/empty.dat", "");
    Put("src/Mixed Case ä.txt", "umlaut\n");
    Put("src/sub/b.bin", Random(300 * 1024, 3));
    Put("src/sub/deep/c.txt", QByteArray(5000, 'c'));
  }
  void Put(const QString& rel, const QByteArray& data, int daysAgo = 0) const
  {
    const QString path = Box.Path(rel);
    QDir().mkpath(ExtractFileDir(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (daysAgo > 0) {
      const QString stamp = QDateTime::currentDateTime().addDays(-daysAgo).toString("yyyy-MM-dd HH:mm:ss");
      ASSERT_EQ(RunTool("touch", {"-d", stamp, path}).ExitCode, 0);
    }
  }

  QString Src() const { return Box.Path("src"); }
  // The backup folder as the server keeps it on disk.
  QString ServerBackup() const { return Server->Root() + "/backup"; }

  void StartServer(TFtpServerKind kind, const QString& options = {})
  {
    Server = std::make_unique<TFtpTestServer>(kind, "127.0.0.1", "127.0.0.1", options);
    ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
    Kind = kind;
  }

  TFtpParams Params() const
  {
    TFtpParams par = ServerParams(*Server);
    if (Kind != TFtpServerKind::PyPlain) {
      par.SecureMode = Kind == TFtpServerKind::PyImplicit ? 3 : 2;
      par.CertVerify = 2;
      par.Fingerprint = Server->CertSha256().toLower();
    }
    return par;
  }

  QString WriteBackupTask(const TStoredForm& form, const QString& name = "backup", int maxHist = 0)
  {
    TBackupTask t = BackupTaskOf(Src());
    t.BuFtp = true;
    t.FtpPar = Params();
    t.DestMode = form.DestMode;
    SetStoredForm(t, form.Compress, form.ZipCompress, form.Encrypt ? kPassword : "");
    if (maxHist > 0) {
      t.KeepBak = true;
      t.BakSec.FileSuffix = "bak#";
      t.BakSec.MaxHist = maxHist;
    }
    const QString path = Box.Path(name + ".buj");
    EXPECT_TRUE(WriteTaskFile(path, t, {}, DefaultTaskFileEnv()).Ok);
    return path;
  }

  void Backup(const QString& buj)
  {
    const TProgramRun run = Box.Run({"/force", buj});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << ReadFile(Box.DefaultLog()).toStdString();
  }

  QString WriteRestoreTask(const QString& dest, const QString& name = "restore")
  {
    TRestoreTask r(TnSettings);
    r.RsFtp = true;
    r.FtpPar = Params();
    r.Origin = false;
    r.Dest = dest;
    r.Overwrite = OverwriteModes::All;
    r.GzUnPack = r.ZipUnpack = true;
    r.DefPwd = kPassword;
    r.ProtMode = TLogLevel::Long;
    r.TaskLogName = Box.Path(name + ".log");
    const QString path = Box.Path(name + ".rsj");
    EXPECT_TRUE(::WriteRestoreTask(path, r, DefaultTaskFileEnv()).Ok);
    return path;
  }

  QString WriteVerifyTask()
  {
    TVerifyTask v(TnSettings);
    v.VfFtp = true;
    v.FtpPar = Params();
    v.Origin = false;
    v.Dest = Src();
    v.BakSec.FileSuffix = "bak#";  // as the backup names its old versions
    v.DefPwd = kPassword;
    v.ProtMode = TLogLevel::Long;
    v.TaskLogName = Box.Path("verify.log");
    const QString path = Box.Path("check.vfj");
    EXPECT_TRUE(::WriteVerifyTask(path, v, DefaultTaskFileEnv()).Ok);
    return path;
  }

  TProgramSandbox Box;
  std::unique_ptr<TFtpTestServer> Server;
  TFtpServerKind Kind = TFtpServerKind::PyPlain;
  // Tasks take their defaults from the preferences.
  TDefaultPreferences Preferences;
};

class FtpRestoreForms : public FtpToolsProgram, public testing::WithParamInterface<TStoredForm> {};

TEST_P(FtpRestoreForms, RestoresTheBackupIntoANewFolderAsTheSourceWas)
{
  const TStoredForm& form = GetParam();
  StartServer(form.Kind);
  Backup(WriteBackupTask(form));
  const QString dest = Box.Path("restored/here");
  const TProgramRun run = Box.Run({"/restore", WriteRestoreTask(dest)});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << ReadFile(Box.Path("restore.log")).toStdString();
  EXPECT_EQ(RsyncDifferences(Src(), dest), QStringList());
  EXPECT_FALSE(QFileInfo::exists(dest + "/$TimeStamp.tnu"));
  // The restored files keep the time the backup kept (whole seconds: a
  // gzip header rounds).
  EXPECT_LE(std::abs(QFileInfo(dest + "/sub/b.bin").lastModified().toSecsSinceEpoch() -
                     QFileInfo(Src() + "/sub/b.bin").lastModified().toSecsSinceEpoch()),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FtpRestoreForms,
    testing::Values(TStoredForm{"Plain", TFtpServerKind::PyPlain}, TStoredForm{"PlainOverTls", TFtpServerKind::PyExplicit},
                    TStoredForm{"Gzip", TFtpServerKind::PyPlain, true},
                    TStoredForm{"GzipOverTls", TFtpServerKind::PyExplicit, true},
                    TStoredForm{"GzipEncrypted", TFtpServerKind::PyPlain, true, true},
                    TStoredForm{"GzipEncryptedOverImplicitTls", TFtpServerKind::PyImplicit, true, true},
                    TStoredForm{"Encrypted", TFtpServerKind::PyPlain, false, true},
                    TStoredForm{"EncryptedOverTls", TFtpServerKind::PyExplicit, false, true}),
    [](const testing::TestParamInfo<TStoredForm>& info) { return std::string(info.param.Name); });

// A time more than a day ahead becomes the time of the restore, and the
// log names the file and its stored time, as in every restore; a sparse
// file comes back with its holes.
TEST_F(FtpToolsProgram, ATimeAheadBecomesTheTimeOfTheRestoreAndHolesStayHoles)
{
  StartServer(TFtpServerKind::PyPlain);
  constexpr qint64 kLength = 8 * 1024 * 1024;
  for (const TStoredForm& form : {TStoredForm{"Plain", TFtpServerKind::PyPlain},
                                  TStoredForm{"Gzip", TFtpServerKind::PyPlain, true}}) {
    SCOPED_TRACE(form.Name);
    ASSERT_TRUE(QDir(Server->Root()).removeRecursively() && QDir().mkpath(Server->Root()));
    const QString holes = Src() + "/sub/holes.img";
    {
      QFile f(holes);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_TRUE(f.seek(kLength / 2));
      f.write(QByteArray(4096, 'h'));
      ASSERT_TRUE(f.resize(kLength));
    }
    ASSERT_EQ(RunTool("touch", {"-d", "@4102444800", Src() + "/a.txt"}).ExitCode, 0);
    Backup(WriteBackupTask(form));
    // The listing's time too, whether or not the server took the one sent.
    for (QDirIterator it(ServerBackup(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      if (const QString path = it.next(); ExtractFileName(path).startsWith("a.txt"))
        ASSERT_EQ(RunTool("touch", {"-d", "@4102444800", path}).ExitCode, 0);
    const QString dest = Box.Path(QString("restored-%1").arg(form.Name));
    QFile::remove(Box.Path("restore.log"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const TProgramRun run = Box.Run({"/restore", WriteRestoreTask(dest)});
    const QString log = QString::fromUtf8(ReadFile(Box.Path("restore.log")));
    ASSERT_EQ(run.ExitCode, 0) << log.toStdString();
    EXPECT_EQ(RsyncDifferences(Src(), dest), QStringList());
    const qint64 got = QFileInfo(dest + "/a.txt").lastModified().toSecsSinceEpoch();
    EXPECT_GE(got, before - 1);
    EXPECT_LE(got, QDateTime::currentSecsSinceEpoch() + 1);
    EXPECT_EQ(log.count("lay more than a day ahead"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(dest + "/a.txt\" lay more than a day ahead (1 Jan 2100")) << log.toStdString();
    const TToolResult used = RunTool("du", {"-B1", dest + "/sub/holes.img"});
    EXPECT_LE(QString::fromUtf8(used.Out).section('\t', 0, 0).toLongLong(), 256 * 1024) << used.Out.toStdString();
  }
}

// The same backup restored from the server and from a local copy of the
// server's folder gives the same tree, with the same modes and times, in
// every layout of separate files; a plain file comes back readable and
// writable by its owner.
class FtpAgainstLocal : public FtpToolsProgram, public testing::WithParamInterface<TStoredForm> {};

TEST_P(FtpAgainstLocal, EachLayoutComesBackAsFromALocalFolder)
{
  StartServer(TFtpServerKind::PyPlain);
  for (const int destMode :
       {DestModes::SeparateDrives, DestModes::FullPath, DestModes::OneDirectory, DestModes::ByRootDirectory}) {
    SCOPED_TRACE(destMode);
    ASSERT_TRUE(QDir(ServerBackup()).removeRecursively());
    TStoredForm form = GetParam();
    form.DestMode = destMode;
    Backup(WriteBackupTask(form));
    const QString local = Box.Path(QString("local-%1").arg(destMode));
    ASSERT_EQ(RunTool("cp", {"-a", ServerBackup(), local}).ExitCode, 0);
    const QString fromFtp = Box.Path(QString("from-ftp-%1").arg(destMode));
    const QString fromLocal = Box.Path(QString("from-local-%1").arg(destMode));
    const TProgramRun ftp = Box.Run({"/restore", WriteRestoreTask(fromFtp)});
    ASSERT_EQ(ftp.ExitCode, 0) << ReadFile(Box.Path("restore.log")).toStdString();
    TRestoreTask r(TnSettings);
    ASSERT_TRUE(ReadRestoreTask(WriteRestoreTask(fromLocal, "local"), r, DefaultTaskFileEnv()).Ok);
    r.RsFtp = false;
    r.Source = local;
    ASSERT_TRUE(::WriteRestoreTask(Box.Path("local.rsj"), r, DefaultTaskFileEnv()).Ok);
    const TProgramRun fromDisk = Box.Run({"/restore", Box.Path("local.rsj")});
    ASSERT_EQ(fromDisk.ExitCode, 0) << ReadFile(Box.Path("local.log")).toStdString();
    EXPECT_EQ(RsyncDifferences(fromLocal, fromFtp), QStringList());
    EXPECT_EQ(ModesAndTimes(fromFtp), ModesAndTimes(fromLocal));
    EXPECT_EQ(FilesBelow(fromFtp).size(), FilesBelow(Src()).size());
    for (const QString& rel : FilesBelow(fromFtp))
      EXPECT_EQ(QFile::permissions(fromFtp + '/' + rel) & (QFile::ReadOwner | QFile::WriteOwner),
                QFile::ReadOwner | QFile::WriteOwner)
          << rel.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FtpAgainstLocal,
    testing::Values(TStoredForm{"Plain", TFtpServerKind::PyPlain}, TStoredForm{"Gzip", TFtpServerKind::PyPlain, true},
                    TStoredForm{"GzipEncrypted", TFtpServerKind::PyPlain, true, true},
                    TStoredForm{"Encrypted", TFtpServerKind::PyPlain, false, true},
                    TStoredForm{"ZipCopy", TFtpServerKind::PyPlain, false, false, true}),
    [](const testing::TestParamInfo<TStoredForm>& info) { return std::string(info.param.Name); });

// The server ends in the middle of a download: the run says so and ends
// with code 3, no file carries its final name half-written, and a run
// against the server back again restores everything.
TEST_F(FtpToolsProgram, AConnectionCutDuringARestoreLeavesNoPartialFileAndARerunCompletes)
{
  Put("src/sub/big.bin", Random(4 * 1024 * 1024, 9));
  StartServer(TFtpServerKind::PyPlain);
  Backup(WriteBackupTask({"Plain", TFtpServerKind::PyPlain}));
  const QString root = Box.Path("served");
  ASSERT_EQ(RunTool("cp", {"-a", Server->Root(), root}).ExitCode, 0);
  Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyPlain, "127.0.0.1", "127.0.0.1", "die-in-download");
  ASSERT_TRUE(Server->Ok());
  ASSERT_TRUE(QDir(Server->Root()).removeRecursively());
  ASSERT_EQ(RunTool("cp", {"-a", root, Server->Root()}).ExitCode, 0);

  const QString dest = Box.Path("restored");
  const TProgramRun cut = Box.Run({"/restore", WriteRestoreTask(dest)});
  const QByteArray log = ReadFile(Box.Path("restore.log"));
  EXPECT_TRUE(cut.ExitCode == 3 || cut.ExitCode == 5) << cut.ExitCode << log.toStdString();
  EXPECT_TRUE(log.contains("FTP connection lost!")) << log.toStdString();
  // Every file there is whole; the one cut off is not there at all.
  for (const QString& rel : FilesBelow(dest))
    EXPECT_EQ(ReadFile(dest + '/' + rel), ReadFile(Src() + '/' + rel)) << rel.toStdString();
  EXPECT_LT(FilesBelow(dest).size(), FilesBelow(Src()).size());

  Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyPlain);
  ASSERT_TRUE(Server->Ok());
  ASSERT_TRUE(QDir(Server->Root()).removeRecursively());
  ASSERT_EQ(RunTool("cp", {"-a", root, Server->Root()}).ExitCode, 0);
  const TProgramRun rerun = Box.Run({"/restore", WriteRestoreTask(dest)});
  ASSERT_EQ(rerun.ExitCode, 0) << ReadFile(Box.Path("restore.log")).toStdString();
  EXPECT_EQ(RsyncDifferences(Src(), dest), QStringList());
  QStringList leftovers;
  for (QDirIterator it(dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    if (it.next().endsWith(".tmp"))
      leftovers << it.filePath();
  EXPECT_EQ(leftovers, QStringList());
}

// A verification of a good backup over FTPS finds every file whole (the
// backup's time-stamp file and the old versions are no stored files);
// after one stored copy changed on the server exactly that file is named.
TEST_F(FtpToolsProgram, AVerificationOverFtpPassesAGoodBackupAndNamesExactlyTheChangedFile)
{
  Put("src/a.txt", "alpha, version one\n", 10);
  StartServer(TFtpServerKind::PyExplicit);
  const QString buj = WriteBackupTask({"Gzip", TFtpServerKind::PyExplicit, true}, "backup", 2);
  Backup(buj);
  Put("src/a.txt", "alpha, version two\n");
  Backup(buj);
  // What a differential backup keeps beside its files.
  {
    QFile stamp(ServerBackup() + "/$TimeStamp.tnu");
    ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
    stamp.write("20261217");
  }
  ASSERT_TRUE(QFileInfo::exists(ServerBackup() + "/a.bak1.txt.gz")) << FilesBelow(ServerBackup()).values().join(' ').toStdString();
  const QString vfj = WriteVerifyTask();
  const TProgramRun good = Box.Run({"/verify", vfj});
  EXPECT_EQ(good.ExitCode, 0) << ReadFile(Box.Path("verify.log")).toStdString();

  // Another valid gzip copy with other contents.
  const QString changed = ServerBackup() + "/sub/deep/c.txt.gz";
  const TToolResult gz = RunTool("sh", {"-c", "printf 'not c' | gzip -c > \"$0\"", changed});
  ASSERT_EQ(gz.ExitCode, 0) << gz.Err.toStdString();
  const TProgramRun bad = Box.Run({"/verify", vfj});
  EXPECT_EQ(bad.ExitCode, 4) << ReadFile(Box.Path("verify.log")).toStdString();

  TVerifyJobHooks hooks;
  TRunLogSettings log;
  log.LogDir = Box.Path("log/");
  hooks.LogSettings = log;
  QStringList failed;
  hooks.Finished = [&](const TVerifyRun& run) {
    for (const TVerifyFailure& f : run.Failures())
      failed << f.Path;
  };
  THeadlessObserver observer(nullptr);
  const TJobResult here = StartVerifyTask(vfj, 0, 0, TInteraction::iaQuiet, observer, hooks);
  EXPECT_EQ(here.ExitCode, 4);
  EXPECT_EQ(failed, QStringList{"sub/deep/c.txt.gz"});
}

// Orphans on the server judged against a local folder that is gone, or
// against the drive folder of a disk that is not plugged in: every file
// would count as orphaned, so nothing goes and the run ends with code 3.
TEST_F(FtpToolsProgram, OrphansAgainstAMissingFolderDeleteNothingOnTheServer)
{
  StartServer(TFtpServerKind::PyPlain);
  for (const char* rel : {"a.txt", "sub/b.txt", "Drv_mnt_tn-unplugged-disk/c.txt"}) {
    const QString path = ServerBackup() + "/" + rel;
    QDir().mkpath(ExtractFileDir(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rel);
  }
  const QSet<QString> before = FilesBelow(ServerBackup());
  struct TCase {
    int Sync;
    QString SyncDir;
  } cases[] = {{CleanSyncModes::Select, Box.Path("gone")}, {CleanSyncModes::Origin, QString()}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sync);
    TCleanupTask task(TnSettings);
    task.CuFtp = true;
    task.FtpPar = Params();
    task.Subject = CleanSubjects::Files;
    task.AgeMode = CleanAgeModes::All;
    task.SyncMode = c.Sync;
    task.SyncDir = c.SyncDir;
    task.DriveIdent = "Drv?";
    const QString file = Box.Path("orphans.cuj");
    ASSERT_TRUE(WriteCleanupTask(file, task, DefaultTaskFileEnv()).Ok);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const TProgramRun run = Box.Run({"/clean", file});
    EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(": the folder to compare with is not available"))
        << run.Err.toStdString();
    EXPECT_EQ(FilesBelow(ServerBackup()), before);
  }
}

// Cleanup: three backups of a changing source with numbered old versions,
// then each selection once on the server and once on a local copy of the
// same backup; both leave the same files.
struct TCleanupCase {
  const char* Name;
  const char* Keys;  // of section [Cleanup]
};

std::ostream& operator<<(std::ostream& os, const TCleanupCase& c)
{
  return os << c.Name;
}

class FtpCleanupSelection : public FtpToolsProgram, public testing::WithParamInterface<TCleanupCase> {
protected:
  // The local task of the keys; the FTP one is the same task read back and
  // pointed at the server.
  void WriteTasks(const QString& localDir, const QString& keys, QString& local, QString& ftp)
  {
    local = Box.Path("local.cuj");
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("[Cleanup]\r\nDirectory=" + localDir + "\r\nLogFile=3\r\n" + keys).toUtf8());
    f.close();
    QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
    TCleanupTask task(TnSettings);
    ASSERT_TRUE(ReadCleanupTask(local, task, DefaultTaskFileEnv()).Ok);
    task.CuFtp = true;
    task.FtpPar = Params();
    task.Directory.clear();
    ftp = Box.Path("ftp.cuj");
    ASSERT_TRUE(WriteCleanupTask(ftp, task, DefaultTaskFileEnv()).Ok);
  }
};

TEST_P(FtpCleanupSelection, RemovesOnTheServerExactlyWhatItRemovesFromALocalCopy)
{
  Put("src/a.txt", "a first", 400);
  Put("src/keep.dat", "keep first", 400);
  Put("src/sub/b.txt", "b first", 400);
  Put("src/sub/c.log", "c only", 400);
  Put("src/gone.txt", "its source goes later", 400);
  Put("src/old/x.txt", "a folder nothing changed in", 400);
  StartServer(TFtpServerKind::PyPlain);
  const QString buj = WriteBackupTask({"Plain", TFtpServerKind::PyPlain}, "backup", 3);
  Backup(buj);
  Put("src/a.txt", "a second", 100);
  Put("src/keep.dat", "keep second", 100);
  Put("src/sub/b.txt", "b second", 100);
  Backup(buj);
  Put("src/a.txt", "a third", 1);
  Backup(buj);
  QFile::remove(Src() + "/gone.txt");
  const QString local = Box.Path("local-copy");
  ASSERT_EQ(RunTool("cp", {"-a", ServerBackup(), local}).ExitCode, 0);
  const QSet<QString> before = FilesBelow(local);

  QString localTask, ftpTask;
  WriteTasks(local, QString(GetParam().Keys).replace("$SRC", Src()), localTask, ftpTask);
  const TProgramRun onCopy = Box.Run({"/clean", localTask});
  ASSERT_EQ(onCopy.ExitCode, 0) << onCopy.Err.toStdString();
  const TProgramRun onServer = Box.Run({"/clean", ftpTask});
  ASSERT_EQ(onServer.ExitCode, 0) << onServer.Err.toStdString() << ReadFile(Box.DefaultLog()).toStdString();
  EXPECT_NE(FilesBelow(local), before) << "the selection removes something";
  QStringList left = FilesBelow(ServerBackup()).values(), expected = FilesBelow(local).values();
  left.sort();
  expected.sort();
  EXPECT_EQ(left, expected);
  // Folders too: those emptied went on both sides.
  const TToolResult dirs = RunTool("diff", {"-r", "-q", local, ServerBackup()});
  EXPECT_EQ(dirs.ExitCode, 0) << dirs.Out.toStdString();
}

// Ages: the first versions are 400 days old, the second ones 100 days.
INSTANTIATE_TEST_SUITE_P(
    Modes, FtpCleanupSelection,
    testing::Values(TCleanupCase{"OldVersionsOlderThan200Days",
                                 "Subject=2\r\nMode=1\r\nTimeCount=200\r\nBakFiles=1\r\nBakSuffix=bak#\r\n"},
                    TCleanupCase{"EveryOldVersion", "Subject=2\r\nMode=0\r\nTimeCount=1\r\nBakFiles=1\r\nBakSuffix=bak#\r\n"},
                    TCleanupCase{"FilesOlderThan200DaysKeepTheirOldVersions",
                                 "Subject=0\r\nMode=1\r\nTimeCount=200\r\nBakFiles=1\r\nBakSuffix=bak#\r\n"},
                    TCleanupCase{"FilesOfOneType", "Subject=0\r\nMode=0\r\nTimeCount=1\r\nTypes=1\r\nTypeList=log\r\n"
                                                   "BakFiles=1\r\nBakSuffix=bak#\r\n"},
                    TCleanupCase{"OrphansOfTheSource",
                                 "Subject=0\r\nMode=0\r\nTimeCount=1\r\nSync=2\r\nSyncDir=$SRC\r\nBakFiles=1\r\nBakSuffix=bak#\r\n"},
                    TCleanupCase{"RootDirectoriesOlderThan50Days", "Subject=1\r\nMode=1\r\nTimeCount=50\r\n"}),
    [](const testing::TestParamInfo<TCleanupCase>& info) { return std::string(info.param.Name); });

// The server's listing of the folder "hostile" names "../outside.txt",
// "a/b", "..", "../up" and "inside.txt": a cleanup of every file and a
// restore touch nothing outside the backup's directory and the restore's
// destination.
TEST_F(FtpToolsProgram, AHostileListingNeverLeadsACleanupOrARestoreOutside)
{
  StartServer(TFtpServerKind::PyPlain);
  const QString root = Server->Root();
  for (const char* rel : {"outside.txt", "up/x.txt", "backup/a.txt", "backup/hostile/inside.txt",
                             "backup/hostile/unlisted.txt"}) {
    QDir().mkpath(ExtractFileDir(root + '/' + QString(rel)));
    QFile f(root + '/' + QString(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const QString dest = Box.Path("restored/dest");
  const TProgramRun restore = Box.Run({"/restore", WriteRestoreTask(dest)});
  EXPECT_EQ(restore.ExitCode, 0) << ReadFile(Box.Path("restore.log")).toStdString();
  EXPECT_EQ(FilesBelow(Box.Path("restored")), (QSet<QString>{"dest/a.txt", "dest/hostile/inside.txt"}));

  QString ftpTask;
  {
    TCleanupTask task(TnSettings);
    task.CuFtp = true;
    task.FtpPar = Params();
    task.Subject = CleanSubjects::Files;
    task.AgeMode = CleanAgeModes::All;
    ftpTask = Box.Path("hostile.cuj");
    ASSERT_TRUE(WriteCleanupTask(ftpTask, task, DefaultTaskFileEnv()).Ok);
  }
  const TProgramRun clean = Box.Run({"/clean", ftpTask});
  EXPECT_EQ(clean.ExitCode, 0) << ReadFile(Box.DefaultLog()).toStdString();
  EXPECT_EQ(FilesBelow(root), (QSet<QString>{"outside.txt", "up/x.txt", "backup/hostile/unlisted.txt"}));
}

// "a.txt" and "a.txt.gz" in one folder of the server go to one destination:
// the newer of the two is restored, whichever it is.
TEST_F(FtpToolsProgram, OfTwoStoredFormsOfOneFileTheNewerIsRestored)
{
  StartServer(TFtpServerKind::PyPlain);
  const QString backup = ServerBackup();
  // The suite's own gzip copy: a backup run's, with nothing else beside it.
  QDir(Src()).removeRecursively();
  Put("src/a.txt", "gzip copy\n");
  Backup(WriteBackupTask({"gzip", TFtpServerKind::PyPlain, true}));
  for (const QString& rel : FilesBelow(backup)) {
    if (rel != "a.txt.gz") {
      ASSERT_TRUE(QFile::remove(backup + "/" + rel)) << rel.toStdString();
    }
  }
  for (const bool gzNewer : {true, false}) {
    SCOPED_TRACE(gzNewer ? "the gzip copy is newer" : "the plain copy is newer");
    {
      QFile plain(backup + "/a.txt");
      ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
      plain.write("plain copy\n");
    }
    ASSERT_EQ(RunTool("touch", {"-d", "2020-01-01 10:00", backup + (gzNewer ? "/a.txt" : "/a.txt.gz")}).ExitCode, 0);
    ASSERT_EQ(RunTool("touch", {"-d", "2024-06-01 10:00", backup + (gzNewer ? "/a.txt.gz" : "/a.txt")}).ExitCode, 0);
    const QString dest = Box.Path(gzNewer ? "gz-newer" : "plain-newer");
    const TProgramRun run = Box.Run({"/restore", WriteRestoreTask(dest)});
    ASSERT_EQ(run.ExitCode, 0) << ReadFile(Box.Path("restore.log")).toStdString();
    EXPECT_EQ(FilesBelow(dest), QSet<QString>{"a.txt"});
    EXPECT_EQ(ReadFile(dest + "/a.txt"), gzNewer ? QByteArray("gzip copy\n") : QByteArray("plain copy\n"));
  }
}

// Files of the user that only look like the suite's own (a ".gz" made by
// gzip, an ".enc" and a ".tnlink" that are plain text) come back from the
// server as they are stored; the header of the downloaded data decides.
TEST_F(FtpToolsProgram, LookAlikesOfTheSuitesOwnFilesComeBackAsTheyAre)
{
  StartServer(TFtpServerKind::PyPlain);
  const QString backup = ServerBackup();
  QDir(Src()).removeRecursively();
  Put("src/plain.txt", "plain\n");
  Backup(WriteBackupTask({"plain", TFtpServerKind::PyPlain}));
  ASSERT_EQ(RunTool("sh", {"-c", "printf 'made by gzip\\n' | gzip -c > \"$0\"", backup + "/user.gz"}).ExitCode, 0);
  const QByteArray gz = ReadFile(backup + "/user.gz");
  {
    QFile f(backup + "/z.enc");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a user file, not encrypted\n");
  }
  {
    QFile f(backup + "/a.tnlink");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a user file, not a descriptor\n");
  }
  const QString dest = Box.Path("restored");
  const QString task = WriteRestoreTask(dest);
  TRestoreTask r(TnSettings);
  ASSERT_TRUE(ReadRestoreTask(task, r, DefaultTaskFileEnv()).Ok);
  r.Junctions = true;
  ASSERT_TRUE(::WriteRestoreTask(task, r, DefaultTaskFileEnv()).Ok);
  const TProgramRun run = Box.Run({"/restore", task});
  const QString log = QString::fromUtf8(ReadFile(Box.Path("restore.log")));
  ASSERT_EQ(run.ExitCode, 0) << log.toStdString();
  EXPECT_EQ(FilesBelow(dest), (QSet<QString>{"plain.txt", "user.gz", "z.enc", "a.tnlink"})) << log.toStdString();
  EXPECT_EQ(ReadFile(dest + "/user.gz"), gz);
  EXPECT_EQ(ReadFile(dest + "/z.enc"), "a user file, not encrypted\n");
  EXPECT_EQ(ReadFile(dest + "/a.tnlink"), "a user file, not a descriptor\n");
}

// TLS asked for ("if available") from a server without it: the password is
// never sent, nothing is restored, and the run says why with code 3.
TEST_F(FtpToolsProgram, WithoutTheTlsTheTaskAsksForThereIsNoConnection)
{
  StartServer(TFtpServerKind::PyPlain);
  Backup(WriteBackupTask({"Plain", TFtpServerKind::PyPlain}));
  TRestoreTask r(TnSettings);
  ASSERT_TRUE(ReadRestoreTask(WriteRestoreTask(Box.Path("dest")), r, DefaultTaskFileEnv()).Ok);
  r.FtpPar.SecureMode = 1;
  const QString task = Box.Path("tls.rsj");
  ASSERT_TRUE(::WriteRestoreTask(task, r, DefaultTaskFileEnv()).Ok);
  const int passes = Server->Commands().count("PASS ");
  const TProgramRun run = Box.Run({"/restore", task});
  EXPECT_EQ(run.ExitCode, 3);
  EXPECT_EQ(Server->Commands().count("PASS "), passes) << Server->Commands().toStdString();
  EXPECT_FALSE(QFileInfo::exists(Box.Path("dest")));
  EXPECT_TRUE(ReadFile(Box.Path("restore.log")).contains("Connection to FTP server failed"))
      << ReadFile(Box.Path("restore.log")).toStdString();
}

// The server ends in the middle of a comparison: the verification says so
// and ends with code 3, not with a list of files it could not look at.
TEST_F(FtpToolsProgram, AConnectionCutDuringAVerificationEndsItWithCodeThree)
{
  StartServer(TFtpServerKind::PyPlain);
  Backup(WriteBackupTask({"Plain", TFtpServerKind::PyPlain}));
  const QString root = Box.Path("served");
  ASSERT_EQ(RunTool("cp", {"-a", Server->Root(), root}).ExitCode, 0);
  Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyPlain, "127.0.0.1", "127.0.0.1", "die-in-download");
  ASSERT_TRUE(Server->Ok());
  ASSERT_TRUE(QDir(Server->Root()).removeRecursively());
  ASSERT_EQ(RunTool("cp", {"-a", root, Server->Root()}).ExitCode, 0);
  const TProgramRun run = Box.Run({"/verify", WriteVerifyTask()});
  const QByteArray log = ReadFile(Box.Path("verify.log"));
  EXPECT_EQ(run.ExitCode, 3) << log.toStdString();
  EXPECT_TRUE(log.contains("FTP connection lost!")) << log.toStdString();
}

// Link descriptors on the server become links again after all files, only
// inside the restored tree: a link pointing elsewhere is not made (nobody
// is there to allow it), which the run counts as an error.
TEST_F(FtpToolsProgram, LinkDescriptorsOnTheServerBecomeLinksInsideTheRestoredTreeOnly)
{
  StartServer(TFtpServerKind::PyPlain);
  const QString backup = ServerBackup();
  ASSERT_TRUE(QDir().mkpath(backup + "/sub"));
  const auto write = [](const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  };
  write(backup + "/sub/real.txt", "real\n");
  write(backup + "/inside.tnlink", "\xEF\xBB\xBF# Junction\r\nsub\r\n2\r\n");
  write(backup + "/outside.tnlink", "\xEF\xBB\xBF# Junction\r\n/etc\r\n2\r\n");
  TRestoreTask r(TnSettings);
  const QString dest = Box.Path("dest");
  ASSERT_TRUE(ReadRestoreTask(WriteRestoreTask(dest), r, DefaultTaskFileEnv()).Ok);
  r.Junctions = true;
  const QString task = Box.Path("links.rsj");
  ASSERT_TRUE(::WriteRestoreTask(task, r, DefaultTaskFileEnv()).Ok);
  const TProgramRun run = Box.Run({"/restore", task});
  EXPECT_EQ(run.ExitCode, 4) << ReadFile(Box.Path("restore.log")).toStdString();
  EXPECT_EQ(QFileInfo(dest + "/inside").symLinkTarget(), dest + "/sub");
  EXPECT_EQ(ReadFile(dest + "/inside/real.txt"), "real\n");
  EXPECT_FALSE(QFileInfo(dest + "/outside").isSymLink());
  EXPECT_FALSE(QFileInfo::exists(dest + "/inside.tnlink"));
}

// A free-space target (from a task file edited by hand) over FTP: the run
// refuses the task rather than delete everything the age selects.
TEST_F(FtpToolsProgram, AFreeSpaceTargetOverFtpIsRefusedAndNothingIsDeleted)
{
  StartServer(TFtpServerKind::PyPlain);
  Backup(WriteBackupTask({"Plain", TFtpServerKind::PyPlain}));
  const QSet<QString> before = FilesBelow(ServerBackup());
  TCleanupTask task(TnSettings);
  task.CuFtp = true;
  task.FtpPar = Params();
  task.Subject = CleanSubjects::Files;
  task.AgeMode = CleanAgeModes::All;
  task.DelVol = true;
  const QString cuj = Box.Path("space.cuj");
  ASSERT_TRUE(WriteCleanupTask(cuj, task, DefaultTaskFileEnv()).Ok);
  const TProgramRun run = Box.Run({"/clean", cuj});
  EXPECT_EQ(run.ExitCode, 6);
  EXPECT_EQ(FilesBelow(ServerBackup()), before);
}

}  // namespace
