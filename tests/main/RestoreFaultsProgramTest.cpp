// The restore job of the program on backups that are spoiled, hostile or
// incomplete: each backup is made by `tarnwick /force`, restored once whole,
// then spoiled on disk (locally or on a real FTP server, pyftpdlib on
// 127.0.0.1) and restored again by `tarnwick /restore`. Every damaged copy
// is named, the run ends with code 4 and the file already restored stays
// byte for byte as it was, with no packed form beside it.
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/RunLog.h"
#include "foundation/PathUtils.h"
#include "restore/CleanupTask.h"
#include "restore/CleanupTaskFile.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/SmtpTestServer.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr char kPassword[] = "restore secret";

QByteArray ReadFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& data)
{
  QDir().mkpath(ExtractFileDir(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// Each file below dir with its content.
QMap<QString, QByteArray> TreeOf(const QString& dir)
{
  QMap<QString, QByteArray> tree;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    tree.insert(path.mid(dir.size() + 1), ReadFile(path));
  }
  return tree;
}

// The file of that name nearest to dir's top, or empty.
QString FindFile(const QString& dir, const QString& name)
{
  QString found;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    if (it.next().endsWith('/' + name) && (found.isEmpty() || it.filePath().count('/') < found.count('/')))
      found = it.filePath();
  return found;
}

QString LastLine(const QByteArray& text)
{
  const QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
  return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// A way of spoiling the stored file, given where its header lies.
struct TDamage {
  const char* Name;
  std::function<void(QByteArray& data, qsizetype header)> Apply;
};

const std::vector<TDamage>& Damages()
{
  static const std::vector<TDamage> damages = {
      {"truncated", [](QByteArray& b, qsizetype) { b.truncate(b.size() / 2); }},
      {"emptied", [](QByteArray& b, qsizetype) { b.clear(); }},
      {"header", [](QByteArray& b, qsizetype header) { b[header] = char(b[header] ^ 0x5A); }},
      {"data", [](QByteArray& b, qsizetype) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x5A); }},
      {"trailer", [](QByteArray& b, qsizetype) { b[b.size() - 3] = char(b[b.size() - 3] ^ 0x5A); }},
  };
  return damages;
}

struct TForm {
  const char* Name;
  int DestMode;
  bool Compress;
  bool ZipCompress;
  bool Encrypt;
  bool Ftp;
};

std::ostream& operator<<(std::ostream& os, const TForm& f)
{
  return os << f.Name;
}

class RestoreFaults : public testing::Test {
protected:
  QString Src() const { return Box.Path("src"); }
  QString Dest() const { return Box.Path("restored"); }
  // The backup folder, on the server's disk for an FTP backup.
  QString Stored() const { return Server ? Server->Root() + "/backup" : Box.Path("backup"); }

  void StartServer(const QString& options = {})
  {
    Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyPlain, "127.0.0.1", "127.0.0.1", options);
    ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
  }

  TFtpParams Params() const { return ServerParams(*Server); }

  void Backup(const TForm& form)
  {
    TBackupTask t = BackupTaskOf(Src());
    if (form.Ftp) {
      t.BuFtp = true;
      t.FtpPar = Params();
    } else {
      t.Destination = Stored();
    }
    t.DestMode = form.DestMode;
    t.ZipName = "TNZ";
    SetStoredForm(t, form.Compress, form.ZipCompress, form.Encrypt ? kPassword : "");
    const QString task = Box.Path("backup.buj");
    ASSERT_TRUE(WriteTaskFile(task, t, {}, DefaultTaskFileEnv()).Ok);
    const TProgramRun run = Box.Run({"/force", task});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << ReadFile(Box.DefaultLog()).toStdString();
  }

  // The restore task of the backup of form into Dest().
  TRestoreTask RestoreTask(const TForm& form) const
  {
    TRestoreTask r(TnSettings);
    if (form.Ftp) {
      r.RsFtp = true;
      r.FtpPar = Params();
    } else if (DestModes::IsZipMode(form.DestMode)) {
      r.Source = FindFile(Stored(), "TNZ.zip");
      r.RestMode = form.DestMode == DestModes::OneZip ? RestModes::SingleZip : RestModes::ZipPerDirectory;
    } else {
      r.Source = Stored();
    }
    r.Origin = false;
    r.Dest = Dest();
    r.Overwrite = OverwriteModes::All;
    r.GzUnPack = r.ZipUnpack = true;
    r.DefPwd = kPassword;
    r.ProtMode = TLogLevel::Long;
    r.TaskLogName = Box.Path("restore.log");
    return r;
  }

  TProgramRun Restore(TRestoreTask r)
  {
    QFile::remove(r.TaskLogName);
    const QString path = Box.Path("restore.rsj");
    EXPECT_TRUE(::WriteRestoreTask(path, r, DefaultTaskFileEnv()).Ok);
    return Box.Run({"/restore", path});
  }

  QString Log() const { return QString::fromUtf8(ReadFile(Box.Path("restore.log"))); }

  TProgramSandbox Box;
  std::unique_ptr<TFtpTestServer> Server;
  // Tasks take their defaults from the preferences.
  TDefaultPreferences Preferences;
};

class RestoreDamage : public RestoreFaults, public testing::WithParamInterface<TForm> {};

TEST_P(RestoreDamage, EachDamagedCopyIsNamedAndTheFileThereStaysAsItWas)
{
  const TForm& form = GetParam();
  if (form.Ftp && !HavePyftpdlib())
    GTEST_SKIP() << "pyftpdlib not installed";
  WriteFile(Src() + "/keep.bin", Random(120000, 5));
  if (form.Ftp)
    StartServer();
  Backup(form);
  if (HasFailure())
    return;
  const bool archive = DestModes::IsZipMode(form.DestMode);
  const QString stored = archive ? FindFile(Stored(), "TNZ.zip") : FindFile(Stored(), "keep.bin" + QString(
      form.ZipCompress ? ".zip" : form.Compress && form.Encrypt ? ".gze" : form.Compress ? ".gz" : ".enc"));
  ASSERT_FALSE(stored.isEmpty()) << TreeOf(Stored()).keys().join(' ').toStdString();
  const QByteArray pristine = ReadFile(stored);
  // Where a byte of the header is checked: the size a gzip copy stores, the
  // salt of an enciphered copy, the CRC in a zip entry's local header.
  const qsizetype header = archive || form.ZipCompress ? pristine.indexOf("keep.bin") - 30 + 14
                           : form.Compress               ? 16
                                                         : 10;
  ASSERT_GE(header, 0);
  const TRestoreTask task = RestoreTask(form);
  const TProgramRun whole = Restore(task);
  ASSERT_EQ(whole.ExitCode, 0) << Log().toStdString();
  const QString restored = FindFile(Dest(), "keep.bin");
  ASSERT_FALSE(restored.isEmpty());
  WriteFile(restored, "the user's own\n");
  const QMap<QString, QByteArray> before = TreeOf(Dest());

  for (const TDamage& damage : Damages()) {
    SCOPED_TRACE(damage.Name);
    QByteArray spoiled = pristine;
    damage.Apply(spoiled, header);
    WriteFile(stored, spoiled);
    const TProgramRun run = Restore(task);
    const QString log = Log();
    EXPECT_EQ(run.ExitCode, 4) << log.toStdString();
    EXPECT_TRUE(log.contains(ExtractFileName(stored))) << log.toStdString();
    EXPECT_FALSE(log.contains("Status: OK")) << log.toStdString();
    EXPECT_EQ(TreeOf(Dest()), before) << log.toStdString();
  }
  WriteFile(stored, pristine);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RestoreDamage,
    testing::Values(TForm{"Gzip", DestModes::OneDirectory, true, false, false, false},
                    TForm{"GzipEncrypted", DestModes::OneDirectory, true, false, true, false},
                    TForm{"Encrypted", DestModes::OneDirectory, false, false, true, false},
                    TForm{"ZipCopy", DestModes::FullPath, false, true, false, false},
                    TForm{"ZipCopyEncrypted", DestModes::FullPath, false, true, true, false},
                    TForm{"OneArchive", DestModes::OneZip, true, false, false, false},
                    TForm{"ArchivePerFolder", DestModes::ZipPerSubDir, true, false, false, false},
                    TForm{"FtpGzip", DestModes::OneDirectory, true, false, false, true},
                    TForm{"FtpGzipEncrypted", DestModes::OneDirectory, true, false, true, true},
                    TForm{"FtpEncrypted", DestModes::OneDirectory, false, false, true, true},
                    TForm{"FtpZipCopy", DestModes::OneDirectory, false, true, false, true}),
    [](const testing::TestParamInfo<TForm>& info) { return std::string(info.param.Name); });

// Stored names that lead outside or hold a folder (gzip headers, an
// enciphered gzip header, a single-entry zip copy): each copy is refused
// with a line naming it, nothing is written outside the destination and
// nothing comes back packed; the good copy comes back and is counted.
TEST_F(RestoreFaults, HostileStoredNamesAreRefusedEachWithItsLine)
{
  TEncryption cipher(kPassword, 3, 65536);
  const QStringList copies = {"up.txt.gz", "abs.txt.gz", "folder.txt.gz", "secret.txt.gze", "up.txt.zip"};
  WriteFile(Box.Path("backup/up.txt.gz"), PackGz("up\n", "../up.txt", 1700000000));
  WriteFile(Box.Path("backup/abs.txt.gz"), PackGz("absolute\n", Box.Path("abs.txt"), 1700000000));
  WriteFile(Box.Path("backup/folder.txt.gz"), PackGz("folder\n", "sub/folder.txt", 1700000000));
  WriteFile(Box.Path("backup/secret.txt.gze"), PackGz("secret\n", "../secret.txt", 1700000000, &cipher));
  WriteFile(Box.Path("backup/up.txt.zip"), PackZip("zipped\n", "../up.txt", 0x5A210000, true));
  WriteFile(Box.Path("backup/good.txt.gz"), PackGz("good\n", "good.txt", 1700000000));
  const QMap<QString, QByteArray> sandbox = TreeOf(Box.Path("."));
  const TProgramRun run = Restore(RestoreTask({"Hand-made", DestModes::OneDirectory, true, false, false, false}));
  const QString log = Log();
  EXPECT_EQ(run.ExitCode, 4) << log.toStdString();
  for (const QString& copy : copies)
    EXPECT_TRUE(log.contains(Box.Path("backup/" + copy))) << copy.toStdString() << '\n' << log.toStdString();
  EXPECT_TRUE(log.contains("(1 file restored - 5 errors)")) << log.toStdString();
  QMap<QString, QByteArray> after = TreeOf(Box.Path("."));
  EXPECT_EQ(after.take("restored/good.txt"), "good\n");
  after.remove("restore.log");
  after.remove("restore.rsj");
  for (auto it = after.begin(); it != after.end();)
    it = it.key().startsWith("home/") ? after.erase(it) : std::next(it);
  QMap<QString, QByteArray> expected = sandbox;
  for (auto it = expected.begin(); it != expected.end();)
    it = it.key().startsWith("home/") || it.key() == "restore.log" || it.key() == "restore.rsj" ? expected.erase(it)
                                                                                              : std::next(it);
  EXPECT_EQ(after.keys(), expected.keys());
}

// A backup whose top archive is missing cannot be restored from: code 3,
// as for a folder that is not there, in both archive layouts.
TEST_F(RestoreFaults, AMissingTopArchiveIsAMissingBackup)
{
  WriteFile(Src() + "/a.txt", "a\n");
  WriteFile(Src() + "/sub/b.txt", "b\n");
  for (const int destMode : {DestModes::OneZip, DestModes::ZipPerSubDir}) {
    SCOPED_TRACE(destMode);
    QDir(Stored()).removeRecursively();
    const TForm form{"Archive", destMode, true, false, false, false};
    Backup(form);
    const TRestoreTask task = RestoreTask(form);
    ASSERT_TRUE(QFile::remove(task.Source));
    const TProgramRun run = Restore(task);
    EXPECT_EQ(run.ExitCode, 3) << Log().toStdString();
    EXPECT_TRUE(Log().contains(task.Source)) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dest() + "/a.txt"));
  }
}

// The counts of a run: restored, failed, skipped (an existing newer file)
// and deleted (by the synchronisation) files, alike in the log's status
// line, the console and the report mail.
TEST_F(RestoreFaults, TheCountsAreTheRealOnesEverywhere)
{
  TSmtpTestServer mail{TTestServerMode::Plain};
  ASSERT_TRUE(mail.Ok());
  WriteFile(Src() + "/a.txt", "a\n");
  WriteFile(Src() + "/b.txt", "b\n");
  WriteFile(Src() + "/damaged.txt", Random(50000, 3));
  WriteFile(Src() + "/newer.txt", "old\n");
  const TForm form{"Gzip", DestModes::OneDirectory, true, false, false, false};
  Backup(form);
  const QString damaged = Stored() + "/damaged.txt.gz";
  QByteArray data = ReadFile(damaged);
  data.truncate(data.size() / 2);
  WriteFile(damaged, data);
  WriteFile(Dest() + "/newer.txt", "newer, kept\n");
  ASSERT_EQ(RunTool("touch", {"-d", "tomorrow", Dest() + "/newer.txt"}).ExitCode, 0);
  WriteFile(Dest() + "/extra.txt", "not in the backup\n");

  TRestoreTask task = RestoreTask(form);
  task.Overwrite = OverwriteModes::WhenOlder;
  task.MailMode = TMailMode::mmAlways;
  task.MailData.SMTP = "127.0.0.1";
  task.MailData.Port = mail.Port();
  task.MailData.Sender = "restore@example.org";
  task.MailData.Recipients = "ops@example.org";
  const QByteArray body = "print(msg.get_body(('plain',)).get_content())";
  const auto expectCounts = [&](const TProgramRun& run, const QString& counts, int message) {
    // The deleted files may stand on a line of their own.
    const QString console = QString::fromUtf8(run.Out + run.Err).replace('\n', " - ");
    EXPECT_TRUE(Log().contains("(" + counts + ")")) << Log().toStdString();
    EXPECT_TRUE(console.contains("Restore finished: " + counts)) << console.toStdString();
    ASSERT_GE(mail.MessageCount(), message);
    const QString text = QString::fromUtf8(mail.Parse(body, message));
    EXPECT_TRUE(text.contains(counts)) << text.toStdString();
  };
  const TProgramRun first = Restore(task);
  EXPECT_EQ(first.ExitCode, 4);
  expectCounts(first, "2 files restored - 1 error - 1 file skipped", 1);

  // Mended, with the synchronisation: the extra file goes.
  WriteFile(damaged, PackGz("mended\n", "damaged.txt", 1700000000));
  task.SyncMode = true;
  const TProgramRun second = Restore(task);
  EXPECT_EQ(second.ExitCode, 0) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(Dest() + "/extra.txt"));
  expectCounts(second, "1 file restored - 3 files skipped - 1 file deleted", 2);
}

// A file that comes back under another name than the stored one (a zip
// copy's entry names it) is one the synchronisation keeps.
TEST_F(RestoreFaults, TheSynchronisationKeepsWhatTheRunRestored)
{
  WriteFile(Box.Path("backup/plain.txt"), "plain\n");
  WriteFile(Box.Path("backup/Caf_.txt.zip"), PackZip("café\n", "Café.txt", 0x5A210000, true));
  WriteFile(Dest() + "/extra.txt", "not in the backup\n");
  TRestoreTask task = RestoreTask({"Hand-made", DestModes::OneDirectory, false, true, false, false});
  task.SyncMode = true;
  const TProgramRun run = Restore(task);
  EXPECT_EQ(run.ExitCode, 0) << Log().toStdString();
  EXPECT_EQ(ReadFile(Dest() + "/Café.txt"), "café\n") << Log().toStdString();
  EXPECT_EQ(ReadFile(Dest() + "/plain.txt"), "plain\n");
  EXPECT_FALSE(QFileInfo::exists(Dest() + "/extra.txt"));
}

// Each way a run cannot start or goes wrong ends the console output with
// its own line, in the words of the job, never the backup's.
TEST_F(RestoreFaults, EachFailureEndsWithItsOwnLine)
{
  if (!HavePyftpdlib())
    GTEST_SKIP() << "pyftpdlib not installed";
  WriteFile(Src() + "/a.txt", "a\n");
  WriteFile(Src() + "/big.bin", Random(6 * 1024 * 1024, 8));
  StartServer();
  const TForm ftp{"Ftp", DestModes::OneDirectory, false, false, false, true};
  Backup(ftp);
  const QString served = Box.Path("served");
  ASSERT_EQ(RunTool("cp", {"-a", Server->Root(), served}).ExitCode, 0);
  QMap<QString, QString> lines;

  TRestoreTask emptyDest = RestoreTask(ftp);
  emptyDest.Dest.clear();
  lines["empty destination"] = LastLine(Restore(emptyDest).Err);

  TRestoreTask refused = RestoreTask(ftp);
  refused.FtpPar.Password = "not the password";
  lines["refused login"] = LastLine(Restore(refused).Err);

  TRestoreTask origin = RestoreTask({"Local", DestModes::OneDirectory, false, false, false, false});
  origin.Source = served + "/backup";
  origin.Origin = true;
  lines["no drive folder"] = LastLine(Restore(origin).Err);

  Server.reset();
  StartServer("die-in-download");
  ASSERT_TRUE(QDir(Server->Root()).removeRecursively());
  ASSERT_EQ(RunTool("cp", {"-a", served, Server->Root()}).ExitCode, 0);
  lines["lost connection"] = LastLine(Restore(RestoreTask(ftp)).Err);

  // The verification and the cleanup of a folder that is not there.
  TVerifyTask verify(TnSettings);
  verify.Source = Box.Path("no such backup");
  verify.Origin = false;
  verify.Dest = Src();
  ASSERT_TRUE(WriteVerifyTask(Box.Path("check.vfj"), verify, DefaultTaskFileEnv()).Ok);
  lines["verification without backup"] = LastLine(Box.Run({"/verify", Box.Path("check.vfj")}).Err);
  TCleanupTask cleanup(TnSettings);
  cleanup.Directory = Box.Path("no such backup");
  ASSERT_TRUE(WriteCleanupTask(Box.Path("clean.cuj"), cleanup, DefaultTaskFileEnv()).Ok);
  lines["cleanup without backup"] = LastLine(Box.Run({"/clean", Box.Path("clean.cuj")}).Err);

  EXPECT_EQ(lines["empty destination"], "Please specify the directory you want to restore");
  EXPECT_EQ(lines["lost connection"], "FTP connection lost!");
  EXPECT_EQ(lines["no drive folder"], "No information found to which source the files are to be restored!");
  EXPECT_TRUE(lines["refused login"].startsWith("Connection to FTP server failed (")) << lines["refused login"].toStdString();
  EXPECT_TRUE(lines["refused login"].contains("530")) << lines["refused login"].toStdString();
  for (const char* job : {"verification without backup", "cleanup without backup"})
    EXPECT_TRUE(lines[job].startsWith("Could not find directory: \"" + Box.Path("no such backup") + "\""))
        << job << ": " << lines[job].toStdString();
}

}  // namespace
