// The exact bytes the restore, verify and cleanup writers give, task files
// and settings sections alike, against files kept in data/written/. The
// ciphers salt every value afresh, so the stored forms of the passwords are
// fixed beforehand (as a task read from a file has them). A task file read
// back and written again gives the same bytes too (the restore and verify
// files' own tests check that for theirs).

#include "backup/SecurityCopies.h"
#include "restore/CleanupTask.h"
#include "restore/CleanupTaskFile.h"
#include "restore/VerifyTaskFile.h"

#include "RestoreTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Every place of a tool task file that holds a secret, with a stored form
// that names it.
void FixStoredForms(TStoredSecrets& secrets, const QString& section, const QString& defPwd, const TFtpParams& ftp,
                    const TMailData& mail, const TUserAccount& user)
{
  // Each place is a section and a key. The default password lies in the tool's own section, which
  // is why that name is passed in; the other five places are the same for the three kinds of task
  // file.
  const struct {
    QString place;
    QString text;
  } places[] = {
      {section + QStringLiteral("/Password"), defPwd},
      {QStringLiteral("Ftp/Password"), ftp.Password},
      {QStringLiteral("Proxy/Password"), ftp.Proxy.Password},
      {QStringLiteral("Mail/Password"), mail.Password},
      {QStringLiteral("Mail/Encrypt"), mail.CryptKey},
      {QStringLiteral("User/Password"), user.Password},
  };
  // The form names its place, for example "<stored Mail/Encrypt>", so a secret written under the
  // wrong key shows in the bytes.
  for (const auto& p : places)
    secrets.Remember(p.place, p.text, QStringLiteral("<stored ") + p.place + u'>');
}

TCleanupTask FullCleanupTask()
{
  TCleanupTask t(SharedTestSettings());
  t.SetDirectory(QStringLiteral("/backups/older"));
  t.SetDirectory(QStringLiteral("/backups/weekly"));
  t.Subject = CleanSubjects::SecCopies;
  t.AgeMode = CleanAgeModes::Months;
  t.TimeCount = 9;
  t.Date = DateOf(2024, 2, 29);
  t.TypeMode = 2;
  t.TypeListText = QStringLiteral("tmp, bak");
  t.Unpack = false;
  t.ConsiderEnc = false;
  // BakSec selects files and SyncSec below selects folders, so a writer that mixed up the two
  // would give other bytes.
  t.BakSec.Selection = {TSecSelection::ssFiles};
  t.BakSec.FileSuffix = QStringLiteral("bak%bdate%");
  t.SyncSec.Selection = {TSecSelection::ssDirs};
  t.SecAge = {true, 2, 2};
  t.SyncMode = CleanSyncModes::Select;
  t.SetSyncDir(QStringLiteral("/home/anna/docs"));
  t.DriveIdent = QStringLiteral("Disk?");
  t.DelVol = true;
  t.SetVolSize(5000000);
  t.Recycle = true;
  t.RetainEmptyDirs = true;
  t.RetainEmptyRoot = true;
  t.ProtMode = 0x23;
  t.TaskLogName = QStringLiteral("cleanup.log");
  t.CuFtp = true;
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Password = QStringLiteral("ftp secret");
  t.MailMode = TMailMode::mmAlways;
  t.MailData.SMTP = QStringLiteral("smtp.example.org");
  t.MailData.Recipients = QStringLiteral("anna@example.org");
  t.UserAccount = {QStringLiteral("anna"), QStringLiteral("share secret")};
  SetRestoreFilter(t.DFilter, TFilterMode::fmExclude, false, QStringLiteral("*.part"));
  return t;
}

// Writes the case's task (or settings) to file; fixed: with the stored
// forms fixed beforehand.
bool WriteRestoreCase(const QString& file, bool fixed)
{
  TRestoreTask t = FullRestoreTask();
  // The forms are tied to the texts the task holds at this moment, so this must come after the
  // task is filled and before it is written.
  if (fixed)
    FixStoredForms(t.StoredSecrets, RestoreSection, t.DefPwd, t.FtpPar, t.MailData, t.UserAccount);
  return WriteRestoreTask(file, t, TestEnv()).Ok;
}

bool WriteVerifyCase(const QString& file, bool fixed)
{
  TVerifyTask t = FullVerifyTask();
  if (fixed)
    FixStoredForms(t.StoredSecrets, VerifySection, t.DefPwd, t.FtpPar, t.MailData, t.UserAccount);
  return WriteVerifyTask(file, t, TestEnv()).Ok;
}

bool WriteCleanupCase(const QString& file, bool fixed)
{
  TCleanupTask t = FullCleanupTask();
  // The cleanup case has no default password to hand over, so an empty text stands in its place;
  // the other secrets are fixed as in the restore and verify cases.
  if (fixed)
    FixStoredForms(t.StoredSecrets, CleanupSection, QString(), t.FtpPar, t.MailData, t.UserAccount);
  return WriteCleanupTask(file, t, TestEnv()).Ok;
}

// The settings writers take their target from FIniName, not from a path argument. The unnamed flag
// is ignored and stays only to fit TWrittenCase::Write. No stored forms are fixed here, so the
// bytes repeat only as long as the section holds no freshly salted value.
bool WriteRestoreSettingsCase(const QString& file, bool)
{
  TRestoreTask t = FullRestoreTask();
  t.FIniName = file;
  return SaveRestoreSettings(t).Ok;
}

bool WriteVerifySettingsCase(const QString& file, bool)
{
  TVerifyTask t = FullVerifyTask();
  t.FIniName = file;
  return SaveVerifySettings(t).Ok;
}

bool WriteCleanupSettingsCase(const QString& file, bool)
{
  TCleanupTask t = FullCleanupTask();
  t.FIniName = file;
  return SaveCleanupSettings(t).Ok;
}

struct TWrittenCase {
  const char* Fixture;
  bool (*Write)(const QString& file, bool fixed);
};

// Serves the failure message alone. Two bytes make one UTF-16 unit, so the size is halved: 10
// bytes give 5 units, and an odd last byte is dropped. The units are taken in the machine's own
// byte order unless a byte order mark says otherwise.
QString Text(const QByteArray& utf16)
{
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
}

class ToolFileBytes : public ::testing::TestWithParam<TWrittenCase> {};

}  // namespace

TEST_P(ToolFileBytes, WriterGivesTheKeptBytes)
{
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("written"));
  ASSERT_TRUE(GetParam().Write(file, true));
  const QByteArray expected = FixtureBytes(QStringLiteral("written/") + QString::fromLatin1(GetParam().Fixture));
  // An empty fixture ends the test here, before a writer that gave nothing could match it.
  ASSERT_FALSE(expected.isEmpty()) << GetParam().Fixture;
  const QByteArray actual = dir.Read(QStringLiteral("written"));
  EXPECT_EQ(actual, expected) << Text(actual).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, ToolFileBytes,
                         ::testing::Values(TWrittenCase{"full.rsj", WriteRestoreCase},
                                           TWrittenCase{"full.vfj", WriteVerifyCase},
                                           TWrittenCase{"full.cuj", WriteCleanupCase},
                                           TWrittenCase{"restore-settings.ini", WriteRestoreSettingsCase},
                                           TWrittenCase{"verify-settings.ini", WriteVerifySettingsCase},
                                           TWrittenCase{"cleanup-settings.ini", WriteCleanupSettingsCase}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores:
                           // restore-settings.ini becomes restoresettings_ini, and full.rsj
                           // becomes full_rsj.
                           QString name = QString::fromLatin1(info.param.Fixture);
                           return name.remove(u'-').replace(u'.', u'_').toStdString();
                         });

TEST(CleanupTaskFile, ReadBackAndWrittenAgainGivesTheSameBytes)
{
  TTempDir dir;
  // No stored forms are fixed here. The second write gives the same bytes only if the forms found
  // on reading are kept and used again, as enciphering anew would bring a new salt.
  TCleanupTask written = FullCleanupTask();
  ASSERT_TRUE(WriteCleanupTask(dir.File(QStringLiteral("a.cuj")), written, TestEnv()).Ok);
  // Starts from the shared settings and not from a copy of the written task, so a value lost in
  // reading can show as a difference in the second file.
  TCleanupTask read(SharedTestSettings());
  const TTaskFileResult r = ReadCleanupTask(dir.File(QStringLiteral("a.cuj")), read, TestEnv());
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_TRUE(r.Warnings.isEmpty()) << r.Warnings.join(u'\n').toStdString();
  ASSERT_TRUE(WriteCleanupTask(dir.File(QStringLiteral("b.cuj")), read, TestEnv()).Ok);
  EXPECT_EQ(dir.Read(QStringLiteral("b.cuj")), dir.Read(QStringLiteral("a.cuj")));
}
