// The exact bytes of the task files the mail backup writes for a profile
// (the backup task, the restore task and "bu-profiles.ini"), for the
// defaults and for files with every value set, against kept files; a kept
// file read back gives the same values and, written again, its bytes.
#include "programs/quillon/ProfileTasks.h"

#include "foundation/IniFileUtils.h"
#include "transfer/Crypt.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// One key serves the whole file: the contexts encrypt with it, Placeholders stores passwords with
// it and LoadTaskSettings opens them with it. A password stored under another key could not be
// read back.
const QByteArray Key = StoredPasswordKey(QString());

// The ciphers salt every password afresh: a stored password stands in the
// kept file as "@<section>/<key>@"; read back, it gets a fresh stored form.
struct TSecret {
  QString Section;
  // The name of the entry in its section; a bare Key in the functions below still means the
  // constant above.
  QString Key;
  QString Plain;
};

// Maps "@BASE@" to the temporary folder and each secret to its stored form, found in one of two
// ways. With written set, the text is looked up in that file, so the comparison follows whatever
// salt the writer drew. With written empty, for a kept file about to be put on disk, the plain
// text is encrypted here.
TKeptPlaceholders Placeholders(const TTempDir& dir, const QString& written, const std::vector<TSecret>& secrets)
{
  TKeptPlaceholders p{{QStringLiteral("@BASE@"), dir.Path()}};
  const TMemIniFile ini(written.isEmpty() ? dir.File(QStringLiteral("none")) : written);
  for (const TSecret& s : secrets) {
    // An empty password is written as a bare "Password=", so it has no stored text to replace.
    if (s.Plain.isEmpty())
      continue;
    const QString stored =
        written.isEmpty() ? EncryptPasswordText(Key, s.Plain) : ini.ReadString(s.Section, s.Key, QString());
    // Section "Mail" and key "Password" give "@Mail/Password@".
    p.push_back({u'@' + s.Section + u'/' + s.Key + u'@', stored});
  }
  return p;
}

// ---- the backup task

struct TBackupCase {
  TTaskOptions Options;
  // LoadTaskSettings fills only the options, so the second write in the test takes the context
  // from here again.
  TTaskContext Context;
  // With true, the writer takes the destination from BuDir and the log mode from LogMode in the
  // context.
  bool Batch = false;
};

// The profile lies below the temporary folder, which is why the kept files need "@BASE@"; the
// other values are fixed, so the bytes stay the same from run to run.
TTaskContext BaseContext(const TTempDir& dir)
{
  TTaskContext c;
  c.MailDir = dir.File(QStringLiteral("profile"));
  c.DestDir = QStringLiteral("/backup/mail");
  c.Version = QStringLiteral("6.2.1.40");
  c.Key = Key;
  return c;
}

TBackupCase DefaultBackup(const TTempDir& dir)
{
  TBackupCase b{TTaskOptions(), BaseContext(dir)};
  b.Options.BackupCount = 1;  // what a task without the main program's counter reads
  return b;
}

TBackupCase FullBackup(const TTempDir& dir)
{
  TBackupCase b{TTaskOptions(), BaseContext(dir), true};
  // The calendar entry of the task is enabled only when this folder exists, so it has to be made
  // before the task is written.
  QDir().mkpath(dir.File(QStringLiteral("profile/calendar-data")));
  TTaskOptions& o = b.Options;
  // Umlauts, quotes and "#" have to come back unchanged from the ini file.
  o.TaskNote = QStringLiteral("Post für Jörg \"täglich\" #1");
  o.DriveId = QStringLiteral("Drv?");
  o.BackupCount = 1;
  o.SyncMode = 1;
  o.UseRecycler = true;
  o.Encrypt = true;
  o.CryptMode = 3;
  o.FixPwd = true;
  o.CryptPwd = QStringLiteral("gehéim pass");
  o.MailMode = TMailMode::mmError;
  o.MailData.SMTP = QStringLiteral("smtp.example.org");
  o.MailData.Username = QStringLiteral("jörg");
  o.MailData.Password = QStringLiteral("mäil pass");
  o.MailData.Sender = QStringLiteral("jo@example.org");
  o.MailData.Recipients = QStringLiteral("a@example.org,#b@example.org");
  // The highest port number that fits in 16 bits.
  o.MailData.Port = 65535;
  o.MailData.SecureMode = TSecTransfer::stImplicit;
  o.NoCompression = true;
  // Batch is set, so the task gets LogMode from the context; the two have to agree for the options
  // to read back equal.
  o.LogChoice = 1;
  TTaskContext& c = b.Context;
  c.BuDir = QStringLiteral("/media/Sicherung/Post für Jörg");
  c.LogDir = QStringLiteral("/var/log/tarnwick/");
  c.LogMode = 2;  // what the log choice "long" stands for
  c.ExcludedFiles = QStringLiteral("parent.lock,Größe.sqlite");
  c.ExcludedTypes = QStringLiteral("SQLITE-WAL,ÄLT");
  c.ExcludedDirs = QStringLiteral("Trash,Müll");
  return b;
}

// The places where a backup task stores encrypted text. An entry without text may stay in the
// list, since Placeholders skips it.
std::vector<TSecret> BackupSecrets(const TTaskOptions& o)
{
  return {{QStringLiteral("Global"), QStringLiteral("Password"), o.CryptPwd},
          {QStringLiteral("Mail"), QStringLiteral("Password"), o.MailData.Password},
          {QStringLiteral("Mail"), QStringLiteral("Encrypt"), o.MailData.CryptKey}};
}

struct TBackupFile {
  const char* Kept;
  // A function and not a finished case, since the paths depend on a temporary folder that exists
  // only once the test runs.
  TBackupCase (*Make)(const TTempDir& dir);
};

class BackupTaskBytes : public ::testing::TestWithParam<TBackupFile> {};

// Goes two ways: options to file, then kept file to options to file. The first comparison catches
// a change in the writer, the second half a value that the reader loses or alters.
TEST_P(BackupTaskBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  TBackupCase b = GetParam().Make(dir);
  const QString kept = QString::fromLatin1(GetParam().Kept);
  QString error;
  const QString out = dir.File(QStringLiteral("out.buj"));
  ASSERT_TRUE(WriteBackupTask(out, b.Options, b.Context, b.Batch, &error)) << error.toStdString();
  ExpectKeptBytes(dir.Read(QStringLiteral("out.buj")), kept, Placeholders(dir, out, BackupSecrets(b.Options)));

  // This copy gets its passwords encrypted afresh, so their stored text differs from that in
  // out.buj while the plain text is the same.
  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.buj")),
                                 Placeholders(dir, QString(), BackupSecrets(b.Options)));
  TTaskOptions read;
  ASSERT_TRUE(LoadTaskSettings(in, read, Key));
  EXPECT_EQ(read, b.Options);
  const QString again = dir.File(QStringLiteral("again.buj"));
  ASSERT_TRUE(WriteBackupTask(again, read, b.Context, b.Batch, &error)) << error.toStdString();
  ExpectKeptBytes(dir.Read(QStringLiteral("again.buj")), kept, Placeholders(dir, again, BackupSecrets(read)));
}

INSTANTIATE_TEST_SUITE_P(Files, BackupTaskBytes,
                         ::testing::Values(TBackupFile{"task-defaults.buj", DefaultBackup},
                                           TBackupFile{"task-full.buj", FullBackup}),
                         [](const auto& info) {
                           // Names of googletest parameters may hold only letters, digits and
                           // underscores: "task-defaults.buj" is cut at its first dot and loses
                           // the dash, giving "taskdefaults".
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });

// ---- the restore task, which keeps no values to read back: its bytes, and
// the same bytes over an older restore task of the profile.

TRestoreTaskValues DefaultRestore()
{
  TRestoreTaskValues v;
  v.Key = Key;
  return v;
}

TRestoreTaskValues FullRestore()
{
  TRestoreTaskValues v;
  v.Source = QStringLiteral("/media/Sicherung/Post für Jörg/home/jo/.thunderbird");
  v.DestDir = QStringLiteral("/home/jo/Wiederhergestellt");
  v.UnCompress = 1;
  v.ClearDest = true;
  v.LogChoice = 1;
  v.LogDir = QStringLiteral("/var/log/tarnwick/");
  v.DriveId = QStringLiteral("Drv?");
  v.Version = QStringLiteral("6.2.1.40");
  v.Password = QStringLiteral("gehéim pass");
  v.Key = Key;
  return v;
}

struct TRestoreFile {
  const char* Kept;
  // Takes no folder, unlike the backup cases, because the paths of these restore tasks are fixed
  // text.
  TRestoreTaskValues (*Make)();
};

class RestoreTaskBytes : public ::testing::TestWithParam<TRestoreFile> {};

// Writes once into a new file and once over the kept one, where the rewrite must neither double
// nor move a line.
TEST_P(RestoreTaskBytes, WriterGivesTheKeptBytesAlsoOverAnOlderTask)
{
  TTempDir dir;
  const TRestoreTaskValues v = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  const std::vector<TSecret> secrets{{QStringLiteral("Restore"), QStringLiteral("Password"), v.Password}};
  QString error;
  const QString out = dir.File(QStringLiteral("out.rsj"));
  ASSERT_TRUE(WriteRestoreTask(out, v, &error)) << error.toStdString();
  ExpectKeptBytes(dir.Read(QStringLiteral("out.rsj")), kept, Placeholders(dir, out, secrets));

  const QString again = PutKeptFile(kept, dir.File(QStringLiteral("again.rsj")), Placeholders(dir, QString(), secrets));
  ASSERT_TRUE(WriteRestoreTask(again, v, &error)) << error.toStdString();
  // Looked up after the rewrite, which may leave another stored password than the one put there
  // above.
  ExpectKeptBytes(dir.Read(QStringLiteral("again.rsj")), kept, Placeholders(dir, again, secrets));
}

INSTANTIATE_TEST_SUITE_P(Files, RestoreTaskBytes,
                         ::testing::Values(TRestoreFile{"restore-defaults.rsj", DefaultRestore},
                                           TRestoreFile{"restore-full.rsj", FullRestore}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });

// The parameterized tests are registered as "Files/RestoreTaskBytes", so this plain TEST forms a
// suite of its own.
TEST(RestoreTaskBytes, ForgettingThePasswordLeavesTheRestOfTheKeptBytes)
{
  TTempDir dir;
  // Any password does here, as the task is not opened with it, only stripped of it.
  const QString file = PutKeptFile(QStringLiteral("restore-full.rsj"), dir.File(QStringLiteral("x.rsj")),
                                   {{QStringLiteral("@Restore/Password@"), EncryptPasswordText(Key, QStringLiteral("x"))}});
  QString error;
  ASSERT_TRUE(ForgetRestorePassword(file, &error)) << error.toStdString();
  // No placeholders are needed: with the password gone and the paths fixed, nothing in the result
  // varies.
  ExpectKeptBytes(dir.Read(QStringLiteral("x.rsj")), QStringLiteral("restore-forgotten.rsj"));
}

// ---- "bu-profiles.ini"

TEST(ProfileInfoBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBack)
{
  TTempDir dir;
  const QString mailDir = QStringLiteral("/home/jö/.thunderbird/Profiles/abc.default-release");
  QString error;
  ASSERT_TRUE(WriteProfileInfo(dir.Path(), QStringLiteral("default-release"), mailDir, &error));
  // Adds its entry to the file of the first call; the empty mail folder reads back as an empty
  // string below.
  ASSERT_TRUE(WriteProfileInfo(dir.Path(), QStringLiteral("Büro"), QString(), &error));
  ExpectKeptBytes(dir.Read(ProfileInfoName), QStringLiteral("bu-profiles.ini"));

  QDir().mkpath(dir.File(QStringLiteral("in")));
  // WriteProfileInfo takes a folder and names the file itself, so the kept copy needs a folder of
  // its own and exactly this name.
  const QString in = PutKeptFile(QStringLiteral("bu-profiles.ini"), dir.File(QStringLiteral("in/") + ProfileInfoName));
  EXPECT_EQ(ReadProfileInfo(in, QStringLiteral("default-release")), mailDir);
  EXPECT_EQ(ReadProfileInfo(in, QStringLiteral("Büro")), QString());
  // Writing the first entry again must leave the second one, and the order of both, alone.
  ASSERT_TRUE(WriteProfileInfo(dir.File(QStringLiteral("in")), QStringLiteral("default-release"), mailDir, &error));
  ExpectKeptBytes(dir.Read(QStringLiteral("in/") + ProfileInfoName), QStringLiteral("bu-profiles.ini"));
}

}  // namespace
}  // namespace quillon
