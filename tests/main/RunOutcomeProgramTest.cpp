// What `tarnwick /force` makes of task files as the editor and users write
// them: encrypted runs with the editor's buffer size, runs that cannot do
// what the task asks (no password, a full volume, nothing selected, values
// from outside their bounds) ending with the code and the words that say so.

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "editor/NewTaskAnswers.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QByteArray RandomBytes(int size)
{
  QByteArray data(size, Qt::Uninitialized);
  QRandomGenerator generator(size);
  for (char& c : data)
    c = char(generator.bounded(256));
  return data;
}

QString Log(const TProgramSandbox& box)
{
  QFile f(box.DefaultLog());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The files below dir, relative, hidden ones too.
QStringList FilesBelow(const QString& dir)
{
  QStringList files;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
    files << QDir(dir).relativeFilePath(it.next());
  files.sort();
  return files;
}

TTaskFileEnv ProgramFileEnv(const TProgramSandbox& box, const TTnSettings& settings)
{
  TTaskFileEnv env;
  env.Settings = &settings;
  // The key the program finds without a settings file of its own.
  env.PasswordKey = StoredPasswordKey(box.Path("home/.config/Tarnwick/Tarnwick.cfg"));
  env.ProgramVersion = "6.3.0.0";
  return env;
}

// A task file as a user writes it by hand: UTF-8, one entry of src that
// takes every file type, extra lines in [Global] and in the entry.
// utf16: as the suite writes task files, with a byte-order mark.
QString HandTask(const TProgramSandbox& box, const QString& global, const QString& entry = QString(),
                 bool utf16 = false)
{
  const QString text = "[Global]\r\nDestination=" + box.Path("dest") + "\r\n" + global + "DirCount=1\r\n[Dir000]\r\nSource=" +
                       box.Path("src") + "\r\nEnabled=1\r\n" + entry + "BackupMode=1\r\n";
  QFile f(box.Path("t.buj"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  if (utf16)
    f.write(QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
  else
    f.write(text.toUtf8());
  f.close();
  QFile::setPermissions(box.Path("t.buj"), QFile::ReadOwner | QFile::WriteOwner);
  return "t.buj";
}

}  // namespace

// The editor's new task writes the preferences' buffer of 4 MiB in bytes; an
// encrypted run of it backs up, and the suite's restore opens the copies.
TEST(RunOutcome, AnEncryptedTaskWithTheEditorsDefaultsBacksUpAndRestores)
{
  TProgramSandbox box;
  box.MakeSource("src");
  QDir().mkpath(box.Path("src/deep"));
  QFile big(box.Path("src/deep/big.bin"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(RandomBytes(5 * 1024 * 1024 + 17));
  big.close();

  TTnSettings settings;
  DefaultSettings(settings);
  ASSERT_EQ(settings.CopySettings.BufferSize, 4194304);
  const TTaskFileEnv env = ProgramFileEnv(box, settings);
  TWizardAnswers answers;
  answers.NewTaskName = box.Path("enc.buj");
  answers.TargetDir = box.Path("dest");
  answers.DirList = box.Path("src");
  answers.TargetMode = DestModes::FullPath;
  answers.Options.Include(TBackupOption::boEncrypt);
  answers.EncPwd = "correct horse battery";
  TBackupTask task;
  const TWizardTaskResult written = WriteWizardTask(answers, task, env);
  ASSERT_TRUE(written.Ok()) << written.Check.Message.toStdString() << written.File.Error.toStdString();
  EXPECT_EQ(TUnicodeIniFile(box.Path("enc.buj"), TIniOpen::ForRead).ReadString("Global", "BufferSize", {}), "4194304");

  const TProgramRun run = box.Run({"/force", "enc.buj"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << Log(box).toStdString();
  EXPECT_TRUE(Log(box).contains("Status: OK")) << Log(box).toStdString();
  EXPECT_FALSE(QFileInfo::exists(box.Path("home/.config/Tarnwick/Tarnwick.lock")));
  QString copies;
  for (const QString& file : FilesBelow(box.Path("dest")))
    if (file.endsWith("/deep/big.bin.enc"))
      copies = box.Path("dest/" + file.chopped(int(qstrlen("/deep/big.bin.enc"))));
  ASSERT_FALSE(copies.isEmpty()) << FilesBelow(box.Path("dest")).join('\n').toStdString();
  EXPECT_NE(QFile(copies + "/file.txt.enc").size(), 0);

  TRestoreTask restore(settings);
  restore.Source = copies;
  restore.Dest = box.Path("restored");
  restore.DefPwd = answers.EncPwd;
  restore.Overwrite = OverwriteModes::All;
  ASSERT_TRUE(WriteRestoreTask(box.Path("r.rsj"), restore, env).Ok);
  const TProgramRun back = box.Run({"/restore", "r.rsj"});
  ASSERT_EQ(back.ExitCode, 0) << back.Err.toStdString() << Log(box).toStdString();
  const TToolResult diff =
      RunTool("rsync", {"-rcn", "--out-format=%n", box.Path("src") + '/', box.Path("restored") + '/'});
  EXPECT_EQ(diff.ExitCode, 0) << diff.Err.toStdString();
  EXPECT_EQ(QString::fromUtf8(diff.Out).split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("[^/]$")),
            QStringList());
}

// Nobody can type the password of an unattended run: that is an error, not
// a cancel and not a success.
TEST(RunOutcome, AnUnattendedEncryptedRunWithoutAFixedPasswordIsAnError)
{
  TProgramSandbox box;
  box.MakeSource("src");
  const TProgramRun run = box.Run({"/force", HandTask(box, "Encrypt=1\r\n")});
  EXPECT_EQ(run.ExitCode, 4) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("has no fixed password: an unattended run cannot ask for it")) << run.Err.toStdString();
  EXPECT_FALSE(Log(box).contains("Canceled by user")) << Log(box).toStdString();
  EXPECT_FALSE(QFileInfo::exists(box.Path("dest/file.txt")));
}

// A file cut off by one byte loses its last value (the entry's file types):
// the reader's note reaches the log and standard error, and the run that
// selects nothing says so instead of "OK".
TEST(RunOutcome, ATaskFileCutOffByAByteWarnsAndTheRunSaysNothingWasSelected)
{
  TProgramSandbox box;
  box.MakeSource("src");
  const QString task = HandTask(box, QString(), QString(), true);
  QFile f(box.Path(task));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.resize(f.size() - 1));
  f.close();
  const TProgramRun run = box.Run({"/force", task});
  const QString log = Log(box);
  EXPECT_TRUE(run.Err.contains("ends in the middle of a line: it may be cut off")) << run.Err.toStdString();
  EXPECT_TRUE(log.contains("  *** Warning: The task file \"" + box.Path(task) + "\" ends in the middle of a line"))
      << log.toStdString();
  EXPECT_TRUE(run.Err.contains("section [Dir000], key BackupMode: ")) << run.Err.toStdString();
  EXPECT_TRUE(log.contains("  *** Warning: No file was selected for the backup")) << log.toStdString();
  EXPECT_TRUE(log.contains("  Status: 2 warnings during backup (no file was selected) - ")) << log.toStdString();
  EXPECT_FALSE(log.contains("Status: OK")) << log.toStdString();
}

// A regular expression that does not compile is named with its key.
TEST(RunOutcome, ABadRegularExpressionIsNamedInTheLogAndOnStandardError)
{
  TProgramSandbox box;
  box.MakeSource("src");
  const TProgramRun run = box.Run({"/force", HandTask(box, QString(), "Regular=1\r\nFilterMode=1\r\nFilter=([a-z\r\n")});
  EXPECT_TRUE(run.Err.contains("section [Dir000], key Filter")) << run.Err.toStdString();
  EXPECT_TRUE(Log(box).contains("  *** Warning: Task file ")) << Log(box).toStdString();
  EXPECT_FALSE(Log(box).contains("Status: OK")) << Log(box).toStdString();
}

// A destination volume that fills up stops the run, and its status says why.
TEST(RunOutcome, AFullDestinationVolumeIsNamedAsTheReason)
{
  TProgramSandbox box;
  TSmallTmpfs volume(box.Path("dest"), "1m");
  if (!volume.Ok())
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  for (int i = 0; i < 8; ++i) {
    QFile f(box.Path(QString("src/f%1.bin").arg(i)));
    QDir().mkpath(box.Path("src"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RandomBytes(300000 + i));
  }
  const TProgramRun run = box.Run({"/force", HandTask(box, QString())});
  const QString log = Log(box);
  EXPECT_EQ(run.ExitCode, 5) << run.Err.toStdString();
  EXPECT_TRUE(log.contains("  Status: Canceled because of full destination volume - ")) << log.toStdString();
  EXPECT_FALSE(log.contains("Canceled by user")) << log.toStdString();
}

// A segment size of one byte is taken as the smallest segment, with a note:
// the run ends soon, and every file it leaves is a segment of its archive.
TEST(RunOutcome, ATinySegmentSizeTakesTheSmallestSegment)
{
  TProgramSandbox box;
  QDir().mkpath(box.Path("src"));
  QFile f(box.Path("src/data.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(RandomBytes(600000));
  f.close();
  QElapsedTimer clock;
  clock.start();
  const TProgramRun run = box.Run({"/force", HandTask(box, "DestMode=4\r\nZipName=Split\r\nZipSize=1\r\n")});
  EXPECT_LT(clock.elapsed(), 120000);
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains("key ZipSize: a segment of 1 bytes is too small, 65536 is taken")) << run.Err.toStdString();
  const QStringList files = FilesBelow(box.Path("dest"));
  EXPECT_TRUE(files.contains("Split.zip")) << files.join('\n').toStdString();
  EXPECT_TRUE(files.contains("Split.z09")) << files.join('\n').toStdString();
  EXPECT_LE(files.size(), 12) << files.join('\n').toStdString();
  EXPECT_TRUE(files.filter(QRegularExpression("(^|/)\\.")).isEmpty()) << files.join('\n').toStdString();
}

// An interrupted run removes the segments of the archive it was writing
// before it ends: no hidden file of it is left for a later run to find.
TEST(RunOutcome, AnInterruptedRunLeavesNoSegmentOfItsArchive)
{
  TProgramSandbox box;
  QDir().mkpath(box.Path("src"));
  for (int i = 0; i < 6; ++i) {
    QFile f(box.Path(QString("src/part%1.bin").arg(i)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RandomBytes(8 * 1024 * 1024 + i));
  }
  QProcess p;
  box.Start(p, {"/force", HandTask(box, "DestMode=4\r\nZipName=Split\r\nZipSize=65536\r\nSpeed=2048\r\n")});
  ASSERT_TRUE(p.waitForStarted());
  QElapsedTimer clock;
  clock.start();
  while (FilesBelow(box.Path("dest")).size() < 3 && p.state() == QProcess::Running && clock.elapsed() < 60000)
    QThread::msleep(20);
  ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before it was interrupted";
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 5) << p.readAllStandardError().toStdString();
  EXPECT_EQ(FilesBelow(box.Path("dest")), QStringList());
}
