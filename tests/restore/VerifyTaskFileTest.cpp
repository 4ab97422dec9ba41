// The verify task file as Python's configparser reads it (keys in their
// order), written again byte for byte, and hand-made files that read with
// the defaults; the verify section of the settings file.
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "restore/VerifyTaskFile.h"

#include "RestoreTestSupport.h"
#include "restore/VerifyTask.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reads the file independently of the program's own reader. optionxform = str keeps the case of
// the keys, strict refuses a doubled section or key, and without interpolation a percent sign
// stays plain text. The first line printed lists the keys in file order, the second gives three
// values.
const char* KeysScript = R"(
import configparser, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    p.read_string(f.read())
print(' '.join(k for k, v in p.items('Verify')))
print(p.get('Verify', 'Date'), p.get('Verify', 'Origin'), p.get('Verify', 'Directory'))
)";

TEST(VerifyTaskFile, WritesTheKeysInOrderAndReadsThemBack)
{
  TTempDir dir;
  const QString file = dir.File("t.vfj");
  TVerifyTask written = FullVerifyTask();
  ASSERT_TRUE(WriteVerifyTask(file, written, TestEnv()).Ok);
  EXPECT_EQ(written.EditStatus, TEditStatus::esSaved);
  // Only the read bits of group and others are tested; the mask leaves 0 when neither is set.
  EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), 0) << "it holds passwords";

  const TToolResult r = RunTool(SystemPython(), {"-c", KeysScript, file});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.Out),
            "VerifyMode Source Directory DestDir Origin Mode TimeCount Date LogFile LogName UnCompress NoDecrypt "
            "Password BakPrefix BakSuffix SyncPrefix SyncSuffix Regular FilterMode Filter DriveId FtpBackup SendMail\n"
            "2023-12-24 0 /backups/daily\n");

  TVerifyTask read(SharedTestSettings());
  const TTaskFileResult result = ReadVerifyTask(file, read, TestEnv());
  ASSERT_TRUE(result.Ok) << result.Error.toStdString();
  EXPECT_EQ(read.Source, written.Source);
  EXPECT_EQ(read.VerifyMode, written.VerifyMode);
  EXPECT_EQ(read.ZipBase, written.ZipBase);
  EXPECT_EQ(read.Dest, written.Dest);
  // A file without this key reads as true, as the hand-made one below shows, so false here proves
  // that the key was written and read.
  EXPECT_FALSE(read.Origin);
  EXPECT_EQ(read.AgeMode, 6);
  EXPECT_EQ(read.TimeCount, 12);
  EXPECT_EQ(read.Date, written.Date);
  EXPECT_EQ(read.ProtMode, 0x42);
  EXPECT_FALSE(read.UnpackCB);
  EXPECT_TRUE(read.NoDecrypt);
  EXPECT_EQ(read.DefPwd, written.DefPwd);
  EXPECT_EQ(read.BakSec.FileSuffix, written.BakSec.FileSuffix);
  EXPECT_EQ(read.SyncSec.DirPrefix, written.SyncSec.DirPrefix);
  EXPECT_TRUE(read.BakSec.Selection.Contains(TSecSelection::ssDirs) &&
              read.SyncSec.Selection.Contains(TSecSelection::ssFiles));
  EXPECT_EQ(read.RFilter.Filter(), written.RFilter.Filter());
  EXPECT_EQ(read.DriveIdent, "Disk?");
  EXPECT_EQ(read.MailMode, TMailMode::mmError);
  EXPECT_EQ(read.UserAccount.Password, "share pass");
  EXPECT_TRUE(read.LoadedTask);

  // Written again unchanged: the same bytes.
  const QByteArray first = dir.Read("t.vfj");
  // This write goes over the same file, so the first bytes must be taken before it. Equal bytes
  // need the stored passwords to be used again, since enciphering salts afresh.
  ASSERT_TRUE(WriteVerifyTask(file, read, TestEnv()).Ok);
  EXPECT_EQ(dir.Read("t.vfj"), first);
}

TEST(VerifyTaskFile, HandMadeFilesReadWithTheirDefaults)
{
  TTempDir dir;
  // A failed ASSERT leaves only this lambda, so the checks after the call still run; it also
  // requires that the lambda returns nothing. The [Mail] section added here names no server, which
  // is what the SendMail=1 passed in below meets.
  const auto read = [&](const QByteArray& verifyKeys, TVerifyTask& task) {
    const QString file = dir.Write("h.vfj", "[Verify]\r\n" + verifyKeys + "[Mail]\r\nSMTP=\r\n");
    ASSERT_TRUE(ReadVerifyTask(file, task, TestEnv()).Ok);
  };
  TVerifyTask t(SharedTestSettings());
  // Set before reading, so that the check below can tell a cleared password from one that was
  // never there.
  t.DefPwd = QStringLiteral("held before");
  read("VerifyMode=2\r\nSource=/backups/a folder\r\nSendMail=1\r\n", t);
  EXPECT_EQ(t.VerifyMode, RestModes::SeparateFiles) << "a folder is no archive";
  EXPECT_TRUE(t.Origin) << "compared with the drives of origin by default";
  EXPECT_EQ(t.MailMode, TMailMode::mmNone) << "no server, no mail";
  EXPECT_TRUE(t.DefPwd.isEmpty()) << "no password key clears the one held";
  EXPECT_TRUE(t.UnpackCB);
  EXPECT_EQ(t.Date, std::floor(NowDateTime())) << "no date reads as today";
}

TEST(VerifyTaskFile, SettingsKeepHistoriesButStartWithAllFiles)
{
  TTempDir dir;
  TVerifyTask t = FullVerifyTask();
  t.FIniName = dir.File("settings.ini");
  ASSERT_TRUE(SaveVerifySettings(t).Ok);
  TVerifyTask next(SharedTestSettings());
  LoadVerifySettings(next, t.FIniName, QString(), TestEnv());
  EXPECT_EQ(next.Source, t.Source);
  EXPECT_EQ(next.DestHistory.value(0), t.Dest);
  EXPECT_EQ(next.TimeCount, 12);
  EXPECT_FALSE(next.UnpackCB);
  // The saved task has age mode 6, drive identifier Disk? and the origin off, as the first test
  // shows. After loading these are 0, Drv? and on, while the count 12 and the switched-off
  // UnpackCB come back.
  EXPECT_EQ(next.AgeMode, 0) << "every start shows all files";
  EXPECT_EQ(next.DriveIdent, "Drv?");
  EXPECT_TRUE(next.Origin);
}

}  // namespace
