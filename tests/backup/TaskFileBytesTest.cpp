// The exact bytes the writer gives for a few kinds of task, against files
// kept in data/written/. The ciphers salt every value afresh, so the stored
// forms of the passwords and enciphered commands are fixed beforehand (as a
// task read from a file has them); the test folder's path stands in the kept
// files as "@BASE@".

#include "backup/BackupTaskFile.h"
#include "backup/TaskDates.h"
#include "backup/TaskRunCounters.h"
#include "foundation/DateTimeUtils.h"

#include "TaskTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Gives the raw UTF-16 code units without a byte order mark, two bytes for each unit, so "@BASE@"
// becomes 12 bytes. That is the form in which the text stands in the middle of a task file, so it
// can be searched for and replaced there.
QByteArray Utf16(const QString& text)
{
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Every place that holds a secret, with a stored form that names it.
void FixStoredForms(TBackupTask& task)
{
  // The clear texts are copied from the task at this moment, so its passwords and commands must be
  // final before this runs. Each one is remembered together with its place and a readable stored
  // form; the FTP password, for example, then stands in the file as <stored Ftp/Password>.
  const struct {
    const char* place;
    QString text;
  } places[] = {
      {"Global/TaskPwd", task.TaskPwd},
      {"Global/Password", task.CryptPwd},
      {"Ftp/Password", task.FtpPar.Password},
      {"Proxy/Password", task.FtpPar.Proxy.Password},
      {"Mail/Password", task.MailData.Password},
      {"Mail/Encrypt", task.MailData.CryptKey},
      {"User/Password", task.UserAccount.Password},
      {"Global/PreCommand", task.BuPreCmd.Command},
      {"Global/PostCommand", task.BuPostCmd.Command},
  };
  for (const auto& p : places)
    task.StoredSecrets.Remember(QString::fromLatin1(p.place), p.text,
                                QStringLiteral("<stored ") + QString::fromLatin1(p.place) + u'>');
}

TExtensionList PlainEntry(const QString& path)
{
  TTimePeriod period;
  TExtensionList e(period, TSubDirMode::sdmNormal);
  e.VPath = e.SPath = path;
  e.Selected = true;
  return e;
}

// Common ground of the tasks below: the defaults of the test settings, a destination and, unless
// withEntry is false, one entry. Without an entry the writer gives the short form of the file.
TBackupTask NewTask(const QString& base, bool withEntry = true)
{
  TBackupTask t;
  t.SetNewTaskDefaults(SharedTestSettings());
  t.Destination = base + QStringLiteral("/dest");
  if (withEntry)
    t.Entries.Add(PlainEntry(base + QStringLiteral("/src")));
  return t;
}

TBackupTask DefaultsTask(const QString& base)
{
  return NewTask(base);
}

TBackupTask ZipTask(const QString& base)
{
  TBackupTask t = NewTask(base);
  t.DestMode = DestModes::ZipPerRootDir;
  t.ZipName = RootDirectoryText() + QStringLiteral("-%date%");
  t.UserZipName = QStringLiteral("Weekly-%date%");
  // The product is 734003200 and still fits a 32-bit int; a size of 2 GiB or more written this way
  // would overflow before it is assigned.
  t.MaxZipSize = 700 * 1024 * 1024;
  t.Encrypt = true;
  t.EncKey = TEncKeyChoice::ek128;
  t.EncNames = true;
  // With this set the two commands are stored enciphered like passwords, which is why
  // FixStoredForms also lists PreCommand and PostCommand.
  t.CmdEnc = 1;
  t.BuPreCmd = {QStringLiteral("mount /backup"), 0, TExternalProg::Enabled | 20};
  t.BuPostCmd = {QStringLiteral("umount /backup"), TExternalProg::SkipOnErrors, TExternalProg::Enabled};
  t.ResetChanged = true;
  return t;
}

TBackupTask FtpTask(const QString& base)
{
  TBackupTask t = NewTask(base);
  t.BuFtp = true;
  t.Destination.clear();
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Port = 990;
  t.FtpPar.Username = QStringLiteral("backup");
  t.FtpPar.Password = QStringLiteral("ftp-secret");
  t.FtpPar.Directory = QStringLiteral("/nightly");
  t.FtpPar.SecureMode = 1;
  t.FtpPar.Proxy = {QStringLiteral("proxy.example.org"), QStringLiteral("puser"), QStringLiteral("ppass"), 8080,
                    TFtpProxyType::fpcmUserPass};
  t.TaskBufferSize = 1024 * 1024;
  t.MaxRate = 2000;
  t.SyncMode = 1;
  return t;
}

TBackupTask ShortFormTask(const QString& base)
{
  TBackupTask t = NewTask(base, false);
  t.Compress = false;
  t.AktNoComp = {QStringLiteral("mp4"), QStringLiteral("iso")};
  t.DestMode = DestModes::OneZip;
  t.ZipName = QStringLiteral("All-%date%");
  t.LastBackupTime = 45321.5;
  return t;
}

// A case holds a function instead of a finished task because the paths in the task depend on the
// test folder, which exists only once the test runs.
struct TWrittenCase {
  const char* fixture;
  TBackupTask (*make)(const QString& base);
};

class TaskFileBytes : public ::testing::TestWithParam<TWrittenCase> {};

QByteArray KeptBytes(const char* fixture, const QString& base)
{
  const QString kept = QStringLiteral(TN_TEST_DATA "/written/") + QString::fromLatin1(fixture);
  // The replacement works on bytes, so both texts must be in UTF-16 like the file. The callers
  // check for an empty result, since a comparison against nothing would say little about the
  // writer.
  return ReadWholeFile(kept).replace(Utf16(QStringLiteral("@BASE@")), Utf16(base));
}

// Two entries with counts of all sizes, the second beyond 32 bits.
TBackupTask CountedTask(const QString& base)
{
  TBackupTask t = NewTask(base);
  t.Entries.Add(PlainEntry(base + QStringLiteral("/more")));
  t.BackupCount = 6;
  t.Encrypt = true;
  t.EncChg = true;
  t.Entries[0].ICount = 12;
  t.Entries[0].IBytes = 4096;
  t.Entries[0].SyncCount = 3;
  t.Entries[1].ICount = 70000;
  // The shift binds before the "or", and the unsigned low half widens without a sign, so the sum
  // is 5 * 4294967296 + 2147483655 = 23622320135. The low half has its top bit set, which shows
  // whether the two 32-bit halves in the file are joined again without the sign spilling into the
  // upper one.
  t.Entries[1].IBytes = qint64(5) << 32 | 0x80000007u;
  return t;
}

// A fixed time, because it is written into the file as LastBackup and the bytes must be the same
// in each run.
const QDateTime RunStart(QDate(2026, 3, 2), QTime(8, 30, 15));

}  // namespace

TEST_P(TaskFileBytes, WriterGivesTheKeptBytes)
{
  TTempDir dir;
  TBackupTask task = GetParam().make(dir.Path());
  // This has to come before the write; a secret without a remembered form would be enciphered with
  // a fresh salt and differ from the kept file.
  FixStoredForms(task);
  const QString file = dir.File(QStringLiteral("task.buj"));
  const TTaskFileResult written = WriteTaskFile(file, task, TTaskWriteOptions(), TestEnv());
  ASSERT_TRUE(written.Ok) << written.Error.toStdString();

  const QString kept = QStringLiteral(TN_TEST_DATA "/written/") + QString::fromLatin1(GetParam().fixture);
  const QByteArray expected = ReadWholeFile(kept).replace(Utf16(QStringLiteral("@BASE@")), Utf16(dir.Path()));
  const QByteArray actual = dir.Read(QStringLiteral("task.buj"));
  ASSERT_FALSE(expected.isEmpty()) << kept.toStdString();
  // Compared by hand so that a failure shows readable text. The test folder's path is turned back
  // into "@BASE@" there, so the output can be laid beside the kept file.
  if (actual != expected) {
    ADD_FAILURE() << "differs from " << kept.toStdString() << ":\n"
                  << QString::fromUtf16(reinterpret_cast<const char16_t*>(actual.constData()), actual.size() / 2)
                         .replace(dir.Path(), QStringLiteral("@BASE@"))
                         .toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TaskFileBytes,
                         ::testing::Values(TWrittenCase{"defaults.buj", DefaultsTask},
                                           TWrittenCase{"everything.buj", FullTask}, TWrittenCase{"zip.buj", ZipTask},
                                           TWrittenCase{"ftp.buj", FtpTask},
                                           TWrittenCase{"short-form.buj", ShortFormTask}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores:
                           // "short-form.buj" is cut at the dot to "short-form" and then loses its
                           // dash, giving "shortform".
                           QString name = QString::fromLatin1(info.param.fixture).section(u'.', 0, 0);
                           return name.remove(u'-').toStdString();
                         });

// What a run writes back into its task file: the kept bytes, read back into
// the run's counters, and the same bytes again from the kept file.
TEST(TaskFileBytes, AfterRunUpdateGivesTheKeptBytes)
{
  TTempDir dir;
  TBackupTask task = CountedTask(dir.Path());
  const QString file = dir.File(QStringLiteral("task.buj"));
  ASSERT_TRUE(WriteTaskFile(file, task, TTaskWriteOptions(), TestEnv()).Ok);
  // The update changes the task it is given as well as the file: the count goes from 6 to 7,
  // EncChg is cleared and LastCrypt is set. It therefore works on a copy.
  TBackupTask run = task;
  ASSERT_TRUE(UpdateTaskCounters(file, run, RunStart, TestEnv()).Ok);
  EXPECT_EQ(run.BackupCount, 7);
  EXPECT_FALSE(run.EncChg);
  EXPECT_EQ(run.LastCrypt, 1);

  const QByteArray expected = KeptBytes("after-run.buj", dir.Path());
  ASSERT_FALSE(expected.isEmpty());
  const QByteArray actual = dir.Read(QStringLiteral("task.buj"));
  EXPECT_TRUE(actual == expected)
      << QString::fromUtf16(reinterpret_cast<const char16_t*>(actual.constData()), actual.size() / 2)
             .replace(dir.Path(), QStringLiteral("@BASE@"))
             .toStdString();

  TTaskRunCounters read;
  ASSERT_TRUE(ReadRunCounters(file, read));
  EXPECT_EQ(read.BackupCount, 7);
  EXPECT_EQ(read.LastBackupText, TaskDateTimeText(DateTimeFromQt(RunStart)));
  EXPECT_EQ(read.Entries, RunCountersOf(run).Entries);

  // The kept file updated by the same run again.
  TTempDir again;
  const QString keptCopy = again.File(QStringLiteral("task.buj"));
  {
    // The block ends the life of the QFile, which flushes and closes it before the update opens
    // the same path.
    QFile out(keptCopy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(expected);
  }
  // The counters must start from 6 again, so this is a new task and not the one already updated.
  // It takes the first folder's path, because that path was put into the kept bytes, although the
  // copy itself lies in the second folder.
  TBackupTask rerun = CountedTask(dir.Path());
  ASSERT_TRUE(UpdateTaskCounters(keptCopy, rerun, RunStart, TestEnv()).Ok);
  EXPECT_TRUE(again.Read(QStringLiteral("task.buj")) == expected);
}
