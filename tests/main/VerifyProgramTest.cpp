// Verification of backups the program made itself: each method and layout
// backed up by `tarnwick /force`, verified by `tarnwick /verify` with the
// task a new verify task takes from the backup task, and then damaged in
// known ways, so that the verification names exactly those files.
#include "backup/JobResult.h"
#include "foundation/Interaction.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/RunLog.h"
#include "backup/HeadlessObserver.h"
#include "foundation/PathUtils.h"
#include "restore/VerifyStart.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileDamage.h"
#include "tests/support/TempDir.h"
#include "transfer/FileErrors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr char kPassword[] = "verify secret";

struct TMethod {
  const char* Name;
  int DestMode;
  bool Compress = false;
  bool ZipCompress = false;
  bool Encrypt = false;
  int Missing = 0;  // the codes of a missing reference and a failed comparison (0: the reader's)
  int Failed = 0;
};

std::ostream& operator<<(std::ostream& os, const TMethod& m)
{
  return os << m.Name;
}

bool ZipLayout(const TMethod& m)
{
  return DestModes::IsZipMode(m.DestMode);
}

class VerifyProgram : public testing::TestWithParam<TMethod> {
protected:
  // Other tests of this program change the preferences; the backup task
  // takes its defaults from them.
  void SetUp() override
  {
    FSettings = TnSettings;
    TnSettings = TTnSettings();
    QByteArray random(300000, '\0');
    quint32 x = 11;
    for (char& c : random)
      c = char((x = x * 1664525u + 1013904223u) >> 24);
    for (const auto& [rel, data] : std::initializer_list<std::pair<const char*, QByteArray>>{
             {"a.txt", "alpha\n"},
             {"sub/b.txt", "beta, a file that is cut short\n"},
             {"sub/d.txt", "delta, changed in the source\n"},
             {"x.txt", "gone from the source\n"},
             {"empty.txt", ""},
             {"sub/deep/c.bin", random}})
      Put("src/" + QString(rel), data);
  }

  void Put(const QString& rel, const QByteArray& data) const
  {
    const QString path = Box.Path(rel);
    QDir().mkpath(ExtractFileDir(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
  }

  QString Src() const { return Box.Path("src"); }

  // The backup task of the method, written by the backup's own writer.
  QString WriteBackupTask()
  {
    const TMethod& m = GetParam();
    TBackupTask t = BackupTaskOf(Src());
    t.Destination = Box.Path("dest");
    t.DestMode = m.DestMode;
    t.ZipName = "Daily";
    SetStoredForm(t, m.Compress, m.ZipCompress, m.Encrypt ? kPassword : "");
    const QString path = Box.Path("backup.buj");
    EXPECT_TRUE(WriteTaskFile(path, t, {}, DefaultTaskFileEnv()).Ok);
    return path;
  }

  // The verify task made from the backup task, as the dialog's "new" does.
  QString WriteVerifyTask(const QString& buj, const QString& password)
  {
    TVerifyTask v(TnSettings);
    const TTaskFileResult made = PrefillVerifyTask(v, buj, DefaultTaskFileEnv());
    EXPECT_TRUE(made.Ok) << made.Error.toStdString();
    v.DefPwd = password;
    v.ProtMode = TLogLevel::Long;
    v.TaskLogName = Box.Path("verify.log");
    const QString path = Box.Path("check.vfj");
    EXPECT_TRUE(::WriteVerifyTask(path, v, DefaultTaskFileEnv()).Ok);
    return path;
  }

  // The stored copy of a source file (any of its forms) in a separate-files backup.
  QString StoredCopy(const QString& name) const
  {
    for (QDirIterator it(Box.Path("dest"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      const QString file = ExtractFileName(path);
      if (file == name || file == name + ".gz" || file == name + ".gze" || file == name + ".enc")
        return path;
    }
    return QString();
  }

  // Flips a byte in the middle of the data of the archive member name.
  void FlipInMember(const QString& name)
  {
    const QString script = R"(
import sys, zipfile, glob, struct
for z in glob.glob(sys.argv[1] + '/**/*.zip', recursive=True):
    with zipfile.ZipFile(z) as f:
        for i in f.infolist():
            if i.filename.endswith(sys.argv[2]):
                with open(z, 'rb') as r:
                    r.seek(i.header_offset + 26)
                    n, e = struct.unpack('<HH', r.read(4))
                print(z); print(i.header_offset + 30 + n + e + i.compress_size // 2)
)";
    const TToolResult r = RunTool(SystemPython(), {"-c", script, Box.Path("dest"), name});
    const QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.Err.toStdString();
    FlipByteInFile(lines[0], lines[1].toLongLong(), 0x10);
  }

  // In this process, to see each failure and its code.
  std::vector<TVerifyFailure> VerifyHere(const QString& vfj, TJobResult& result)
  {
    TVerifyJobHooks hooks;
    TRunLogSettings log;
    log.LogDir = Box.Path("log/");
    hooks.LogSettings = log;
    std::vector<TVerifyFailure> failures;
    hooks.Finished = [&](const TVerifyRun& run) { failures = run.Failures(); };
    THeadlessObserver observer(nullptr);
    result = StartVerifyTask(vfj, 0, 0, TInteraction::iaQuiet, observer, hooks);
    return failures;
  }

  void TearDown() override { TnSettings = FSettings; }

  TProgramSandbox Box;
  TTnSettings FSettings;
};

// What a failure names: the source file's name, and whether its reference was missing.
QStringList Named(const std::vector<TVerifyFailure>& failures, const TMethod& m)
{
  QStringList names;
  for (const TVerifyFailure& f : failures) {
    QString name = ExtractFileName(f.Path);
    for (const char* ext : {".gze", ".gz", ".enc"})
      if (name.endsWith(ext))
        name.chop(int(strlen(ext)));
    const bool missing = f.Reason == 0;
    names << name + (missing ? " missing" : " failed");
    if (missing)
      EXPECT_EQ(f.Code, m.Missing) << name.toStdString();
    else if (m.Failed != 0)
      EXPECT_EQ(f.Code, m.Failed) << name.toStdString();
    else
      EXPECT_NE(TCopyResult::Number(f.Code), 0) << name.toStdString();
    EXPECT_FALSE(f.WrongPassword) << name.toStdString();
  }
  names.sort();
  return names;
}

TEST_P(VerifyProgram, FindsAFreshBackupWholeAndNamesExactlyTheDamage)
{
  const TMethod& m = GetParam();
  const QString buj = WriteBackupTask();
  const TProgramRun backup = Box.Run({"/force", buj});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
  const QString vfj = WriteVerifyTask(buj, m.Encrypt ? kPassword : "");

  const TProgramRun clean = Box.Run({"/verify", vfj});
  EXPECT_EQ(clean.ExitCode, 0) << clean.Err.toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(Box.Path("verify.log")));
  EXPECT_EQ(log.count("      Verified: "), 6) << log.toStdString();
  EXPECT_TRUE(log.contains("Status: OK (6 files verified, 6 files examined)")) << log.toStdString();

  QStringList expected{"c.bin failed", "d.txt failed", "x.txt missing"};
  if (ZipLayout(m)) {
    FlipInMember("c.bin");
  } else {
    const QString c = StoredCopy("c.bin");
    FlipByteInFile(c, QFileInfo(c).size() / 2, 0x10);
    const QString b = StoredCopy("b.txt");
    ASSERT_TRUE(QFile::resize(b, QFileInfo(b).size() - 5));
    expected << "b.txt failed";
    expected.sort();
  }
  ASSERT_TRUE(QFile::remove(Box.Path("src/x.txt")));
  Put("src/sub/d.txt", "DELTA, changed in the source\n");

  TJobResult result;
  EXPECT_EQ(Named(VerifyHere(vfj, result), m), expected);
  EXPECT_EQ(result.ExitCode, 4);
  EXPECT_EQ(Box.Run({"/verify", vfj}).ExitCode, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, VerifyProgram,
    testing::Values(TMethod{"plain", DestModes::OneDirectory, false, false, false, 0x020C, 0x010C},
                    TMethod{"gz", DestModes::OneDirectory, true, false, false, 0x320C, 0x310C},
                    TMethod{"gze", DestModes::OneDirectory, true, false, true, 0x320C, 0x310C},
                    TMethod{"enc", DestModes::OneDirectory, false, false, true, 0x620C, 0x610C},
                    TMethod{"zip_per_folder", DestModes::ZipPerSubDir, true, true, false, 0x420C, 0},
                    TMethod{"one_zip", DestModes::OneZip, true, true, false, 0x420C, 0},
                    TMethod{"aes_zip", DestModes::OneZip, true, true, true, 0x420C, 0}),
    [](const testing::TestParamInfo<TMethod>& info) { return std::string(info.param.Name); });

// A wrong fixed password is a wrong password, for every encrypted form;
// never damaged data, never a question.
TEST_P(VerifyProgram, WrongPasswordIsReportedAsSuch)
{
  const TMethod& m = GetParam();
  if (!m.Encrypt)
    GTEST_SKIP() << "not encrypted";
  const QString buj = WriteBackupTask();
  ASSERT_EQ(Box.Run({"/force", buj}).ExitCode, 0);
  const QString vfj = WriteVerifyTask(buj, "not the password");
  TJobResult result;
  const std::vector<TVerifyFailure> failures = VerifyHere(vfj, result);
  EXPECT_EQ(result.ExitCode, 4);
  // The empty file of a zip entry has no data to decipher.
  EXPECT_GE(failures.size(), 5u);
  for (const TVerifyFailure& f : failures) {
    EXPECT_TRUE(f.WrongPassword) << f.Path.toStdString() << ": " << f.Detail.toStdString();
    EXPECT_EQ(TCopyResult::Number(f.Reason), TCopyResult::DecryptionFailed) << f.Path.toStdString();
  }
}

}  // namespace
