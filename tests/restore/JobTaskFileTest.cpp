// Restore, verify and cleanup task files before their runs: a file cut off
// after any line or in the middle of one, or lacking a key the job cannot
// run without, is refused with exit code 6 and its reason, and nothing is
// restored, compared or deleted; a folder or fifo given as a task file is
// named as what it is; a value outside its bounds is named with the value
// taken, in the log and on the console.
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "foundation/Interaction.h"
#include "restore/CleanupStart.h"
#include "restore/CleanupTask.h"
#include "restore/CleanupTaskFile.h"
#include "restore/RestoreStart.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/VerifyRun.h"
#include "restore/VerifyStart.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/restore/RestoreRunSupport.h"
#include "tests/restore/RestoreTestSupport.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

enum class TJob { Restore, Verify, Cleanup };

struct TJobKind {
  const char* Name;
  TJob Job;
  bool Ftp;
};

std::ostream& operator<<(std::ostream& os, const TJobKind& k)
{
  return os << k.Name;
}

// A backup of two files, the folder it came from, and the job of a task
// file started as the command line starts it (unattended, quiet).
class JobTaskFile : public testing::Test {
protected:
  void SetUp() override
  {
    SandboxRunFolders(Dir, LogSettings, Env);
    Dir.Write("backup/a.txt", "alpha");
    Dir.Write("backup/sub/b.txt", "beta");
    Dir.Write("origin/a.txt", "alpha");
    Dir.Write("origin/sub/b.txt", "beta");
    QDir().mkpath(Dir.File("tasks"));
  }

  static const char* Extension(TJob job)
  {
    return job == TJob::Restore ? "rsj" : job == TJob::Verify ? "vfj" : "cuj";
  }

  // An FTP task points at a port nobody listens on: had it run, it would
  // end with code 3, not 6.
  static void PointAtNoServer(TFtpParams& par)
  {
    par.Host = "127.0.0.1";
    par.Port = 1;
    par.Directory = "/backup";
    par.ConnTimeout = 2000;
    par.ConnAttempts = 1;
  }

  // The task of the kind, written by its dialog's writer.
  QString WriteTask(const TJobKind& kind)
  {
    const QString file = Dir.File(QString("tasks/job.") + Extension(kind.Job));
    TTaskFileResult written;
    switch (kind.Job) {
    case TJob::Restore: {
      TRestoreTask t(SharedTestSettings());
      t.SetSource(Dir.File("backup"));
      t.SetDest(Dir.File("restored"));
      t.Origin = false;
      t.Overwrite = OverwriteModes::All;
      t.RsFtp = kind.Ftp;
      PointAtNoServer(t.FtpPar);
      written = WriteRestoreTask(file, t, DefaultTaskFileEnv());
      break;
    }
    case TJob::Verify: {
      TVerifyTask t(SharedTestSettings());
      t.SetSource(Dir.File("backup"));
      t.SetDest(Dir.File("origin"));
      t.Origin = false;
      t.VfFtp = kind.Ftp;
      PointAtNoServer(t.FtpPar);
      written = WriteVerifyTask(file, t, DefaultTaskFileEnv());
      break;
    }
    case TJob::Cleanup: {
      TCleanupTask t(SharedTestSettings());
      t.SetDirectory(Dir.File("backup"));
      t.Subject = CleanSubjects::Files;
      t.AgeMode = CleanAgeModes::All;
      t.TimeCount = 1;
      t.CuFtp = kind.Ftp;
      PointAtNoServer(t.FtpPar);
      written = WriteCleanupTask(file, t, DefaultTaskFileEnv());
      break;
    }
    }
    EXPECT_TRUE(written.Ok) << written.Error.toStdString();
    return file;
  }

  QString WriteFile(TJob job, const QByteArray& bytes)
  {
    const QString file = Dir.Write(QString("tasks/given.") + Extension(job), bytes);
    ::chmod(QFile::encodeName(file).constData(), 0600);
    return file;
  }

  QString Check(TJob job, const QString& file) const
  {
    switch (job) {
    case TJob::Restore: return CheckRestoreTaskForRun(file, DefaultTaskFileEnv());
    case TJob::Verify: return CheckVerifyTaskForRun(file, DefaultTaskFileEnv());
    default: return CheckCleanupTaskForRun(file, DefaultTaskFileEnv());
    }
  }

  TJobResult Start(TJob job, const QString& file)
  {
    Observer.Lines.clear();
    switch (job) {
    case TJob::Restore: {
      TRestoreJobHooks hooks;
      hooks.LogSettings = LogSettings;
      return StartRestoreTask(file, 0, 0, TInteraction::iaQuiet, Observer, hooks);
    }
    case TJob::Verify: {
      TVerifyJobHooks hooks;
      hooks.LogSettings = LogSettings;
      hooks.Finished = [this](const TVerifyRun&) { ++Compared; };
      return StartVerifyTask(file, 0, 0, TInteraction::iaQuiet, Observer, hooks);
    }
    default: {
      TCleanupJobHooks hooks;
      hooks.LogSettings = LogSettings;
      return StartCleanupTask(file, 0, 0, TInteraction::iaQuiet, Observer, hooks);
    }
    }
  }

  // Nothing restored, compared or deleted.
  void ExpectNothingDone(const QStringList& backupBefore) const
  {
    EXPECT_FALSE(QFileInfo::exists(Dir.File("restored")));
    EXPECT_EQ(Compared, 0);
    EXPECT_EQ(RelativeFilesBelow(Dir.File("backup")), backupBefore);
  }

  QString Lines() const { return Observer.Lines.join('\n'); }

  TTempDir Dir;
  TRunLogSettings LogSettings;
  TRunEnvironment Env;
  TTestObserver Observer;
  int Compared = 0;
};

class JobTaskFileCut : public JobTaskFile, public testing::WithParamInterface<TJobKind> {};

// The file as its dialog writes it runs (a local one does its job, an FTP
// one gets as far as the connection); cut after any of its lines, or in
// the middle of any, it is refused with the reason and nothing happens.
TEST_P(JobTaskFileCut, NoCutFileRunsAndEachIsRefusedWithItsReason)
{
  const TJobKind& kind = GetParam();
  const QString file = WriteTask(kind);
  const QByteArray whole = Dir.Read("tasks/" + QFileInfo(file).fileName());
  ASSERT_TRUE(whole.startsWith("\xff\xfe"));
  const QStringList before = RelativeFilesBelow(Dir.File("backup"));

  // Line ends of the UTF-16 file: the byte after each "\n".
  QList<qsizetype> ends;
  for (qsizetype i = 2; i + 1 < whole.size(); i += 2)
    if (whole[i] == '\n' && whole[i + 1] == '\0')
      ends << i + 2;
  ASSERT_GT(ends.size(), 40);
  ASSERT_EQ(ends.last(), whole.size()) << "the writer ends its last line";
  struct TCut {
    qsizetype Size;
    bool MidLine;
  };
  // The writer ends each section with an empty line: a cut after the last
  // line with a key loses nothing, and the task runs as it is.
  qsizetype lastKey = 0;
  QList<TCut> cuts;
  qsizetype start = 2;
  for (const qsizetype end : ends) {
    const qsizetype chars = (end - start) / 2 - 2;  // without CR LF
    cuts.append({start + 2 * std::max<qsizetype>(1, chars / 2), true});
    if (chars > 0)
      lastKey = end;
    start = end;
  }
  for (const qsizetype end : ends)
    if (end < lastKey)
      cuts.append({end, false});
  cuts.append({whole.size() - 3, true});  // half a character

  for (const TCut& cut : cuts) {
    const QString name = QFileInfo(file).fileName();
    const QString cutFile = WriteFile(kind.Job, whole.left(cut.Size));
    SCOPED_TRACE(QString("cut at byte %1 of %2 (%3)").arg(cut.Size).arg(whole.size()).arg(cut.MidLine ? "mid-line" : "after a line").toStdString());
    const TJobResult r = Start(kind.Job, cutFile);
    EXPECT_EQ(r.ExitCode, 6) << Lines().toStdString();
    EXPECT_EQ(r.Result, TBuResult::brError);
    if (cut.MidLine)
      EXPECT_TRUE(Lines().contains("\"" + cutFile + "\" ends in the middle of a line: it may be cut off"))
          << Lines().toStdString();
    else
      EXPECT_TRUE(Lines().contains("\"" + cutFile + "\" has no section [") ||
                  Lines().contains(", which the program writes: it may be cut off"))
          << Lines().toStdString();
    ExpectNothingDone(before);
    if (HasFailure())
      return;
  }

  // The whole file, and the file without its closing empty line: nothing
  // in them is refused.
  EXPECT_EQ(Check(kind.Job, file), QString());
  EXPECT_EQ(Check(kind.Job, WriteFile(kind.Job, whole.left(lastKey))), QString());
  const TJobResult r = Start(kind.Job, file);
  if (kind.Ftp) {
    EXPECT_EQ(r.ExitCode, 3) << "it got as far as the connection: " << Lines().toStdString();
  } else {
    EXPECT_EQ(r.ExitCode, 0) << Lines().toStdString();
    if (kind.Job == TJob::Restore) {
      EXPECT_EQ(ReadWholeFile(Dir.File("restored/sub/b.txt")), "beta");
    } else if (kind.Job == TJob::Verify) {
      EXPECT_EQ(Compared, 1);
    } else {
      EXPECT_EQ(RelativeFilesBelow(Dir.File("backup")), QStringList());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobTaskFileCut,
                         testing::Values(TJobKind{"Restore", TJob::Restore, false},
                                         TJobKind{"RestoreFromFtp", TJob::Restore, true},
                                         TJobKind{"Verify", TJob::Verify, false},
                                         TJobKind{"VerifyOverFtp", TJob::Verify, true},
                                         TJobKind{"Cleanup", TJob::Cleanup, false},
                                         TJobKind{"CleanupOverFtp", TJob::Cleanup, true}),
                         [](const testing::TestParamInfo<TJobKind>& info) { return std::string(info.param.Name); });

// Files written by hand (UTF-8): what a job cannot run without is named,
// all of it; what it can run with passes.
TEST_F(JobTaskFile, AFileWithoutWhatItsJobNeedsIsRefusedNamingTheKeys)
{
  struct TCase {
    TJob Job;
    QString Text;     // $B the backup, $D a destination
    QString Missing;  // empty: the file may run
  } cases[] = {
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\n", "[Cleanup] Subject, [Cleanup] Mode"},
      {TJob::Cleanup, "[Cleanup]\r\nSubject=0\r\nMode=0\r\n", "[Cleanup] Directory"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=1\r\n", "[Cleanup] TimeCount"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=5\r\n", "[Cleanup] Date"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=0\r\nSync=2\r\n", "[Cleanup] SyncDir"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=0\r\nFreeSpace=1\r\n", "[Cleanup] SpaceSize"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=0\r\nTypes=2\r\n", "[Cleanup] TypeList"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=0\r\nFilterMode=2\r\n", "[Cleanup] Filter"},
      {TJob::Cleanup, "[Cleanup]\r\nFtpBackup=1\r\nSubject=0\r\nMode=0\r\n", "[Ftp] Host, [Ftp] SubDir"},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=2\r\nMode=3\r\nTimeCount=6\r\n", ""},
      {TJob::Cleanup, "[Cleanup]\r\nDirectory=$B\r\nSubject=0\r\nMode=0\r\n", ""},
      {TJob::Restore, "[Restore]\r\nSource=$B\r\n", "[Restore] DestDir"},
      {TJob::Restore, "[Restore]\r\nDestDir=$D\r\n", "[Restore] Source"},
      {TJob::Restore, "[Restore]\r\nSource=$B\r\nOrigin=1\r\nMode=4\r\n", "[Restore] TimeCount"},
      {TJob::Restore, "[Restore]\r\nSource=$B\r\nDestDir=$D\r\nMode=11\r\n", "[Restore] Date"},
      {TJob::Restore, "[Restore]\r\nFtpBackup=1\r\nDestDir=$D\r\n", "[Ftp] Host, [Ftp] SubDir"},
      {TJob::Restore, "[Restore]\r\nSourceDir=$B\r\nDestDir=$D\r\nOverwrite=0\r\n", ""},
      {TJob::Restore, "[Restore]\r\nSource=$B\r\nOrigin=1\r\n", ""},
      {TJob::Verify, "[Verify]\r\nOrigin=1\r\n", "[Verify] Source"},
      {TJob::Verify, "[Verify]\r\nSource=$B\r\nOrigin=0\r\n", "[Verify] DestDir"},
      {TJob::Verify, "[Verify]\r\nSource=$B\r\nDestDir=$D\r\nOrigin=0\r\nMode=6\r\n", "[Verify] TimeCount"},
      {TJob::Verify, "[Verify]\r\nSource=$B\r\nDestDir=$D\r\nOrigin=0\r\nRegular=1\r\nFilterMode=1\r\n",
       "[Verify] Filter"},
      {TJob::Verify, "[Verify]\r\nSource=$B\r\n", ""},
  };
  const QStringList before = RelativeFilesBelow(Dir.File("backup"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    QString text = c.Text;
    text.replace("$B", Dir.File("backup")).replace("$D", Dir.File("restored"));
    const QString file = WriteFile(c.Job, text.toUtf8());
    if (c.Missing.isEmpty()) {
      EXPECT_EQ(Check(c.Job, file), QString());
      continue;
    }
    const QString why = "The task file \"" + file + "\" lacks what the job cannot run without: " + c.Missing;
    EXPECT_EQ(Check(c.Job, file), why);
    const TJobResult r = Start(c.Job, file);
    EXPECT_EQ(r.ExitCode, 6);
    EXPECT_TRUE(Observer.Lines.contains("  *** " + why)) << Lines().toStdString();
    ExpectNothingDone(before);
  }
}

// A file that names the program must hold all its writer wrote; a file
// without its job's section is none of its kind. The mail-profile program
// writes restore tasks of its own form, which ends with "FtpBackup".
TEST_F(JobTaskFile, WhatTheWriterWroteMustAllBeThere)
{
  const QString b = Dir.File("backup"), d = Dir.File("restored");
  const QString otherForm = "[Unicode]\r\nProgram=Tarnwick\r\nVersion=6.0\r\n\r\n[Restore]\r\nSource=" + b +
                            "\r\nDestDir=" + d +
                            "\r\nOrigin=0\r\nOverwrite=0\r\nRestoreMode=0\r\nClearDest=0\r\nLogFile=1\r\n"
                            "CreationTime=1\r\nUnCompress=3\r\nBakSecMode=0\r\nBakDirs=1\r\nDriveId=Drv?\r\n";
  EXPECT_EQ(Check(TJob::Restore, WriteFile(TJob::Restore, (otherForm + "FtpBackup=0\r\n").toUtf8())), QString());
  QString file = WriteFile(TJob::Restore, otherForm.toUtf8());
  EXPECT_EQ(Check(TJob::Restore, file),
            "The task file \"" + file + "\" lacks key FtpBackup of section [Restore], which the program writes: it "
                                        "may be cut off");
  // The dialogs' form without its last line.
  QByteArray whole = Dir.Read("tasks/" + QFileInfo(WriteTask({"", TJob::Cleanup, false})).fileName());
  const qsizetype last = whole.lastIndexOf(QByteArray("P\0a\0s\0s\0w\0o\0r\0d\0", 16));
  ASSERT_GT(last, 0);
  file = WriteFile(TJob::Cleanup, whole.left(last));
  EXPECT_EQ(Check(TJob::Cleanup, file),
            "The task file \"" + file + "\" lacks key Password of section [User], which the program writes: it may be "
                                        "cut off");
  file = WriteFile(TJob::Verify, "[Unicode]\r\nEncoding=UTF-16LE\r\n[Restore]\r\nSource=x\r\n");
  EXPECT_EQ(Check(TJob::Verify, file), "The task file \"" + file + "\" has no section [Verify]");
}

// A folder or a fifo given as a task file is named as what it is.
TEST_F(JobTaskFile, AFolderOrAFifoGivenAsATaskFileSaysWhatItIs)
{
  for (const TJob job : {TJob::Restore, TJob::Verify, TJob::Cleanup}) {
    const QString folder = Dir.File(QString("tasks/folder.") + Extension(job));
    const QString fifo = Dir.File(QString("tasks/pipe.") + Extension(job));
    QDir().mkpath(folder);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TJobResult r = Start(job, folder);
    EXPECT_EQ(r.ExitCode, 6);
    EXPECT_TRUE(Observer.Lines.contains("  *** \"" + folder + "\" is a folder, not a task file")) << Lines().toStdString();
    r = Start(job, fifo);
    EXPECT_EQ(r.ExitCode, 6);
    EXPECT_TRUE(
        Observer.Lines.contains("  *** \"" + fifo + "\" is not a regular file (fifo, socket or device), not a task file"))
        << Lines().toStdString();
  }
}

// Every numeric key has its bounds: a value outside them, or no number at
// all, is named with the value taken.
TEST_F(JobTaskFile, AValueOutsideItsBoundsIsNamedWithTheValueTaken)
{
  struct TCase {
    TJob Job;
    const char* Lines;    // of the job's section, or "[Ftp]" lines
    const char* Warning;  // after "section [...], key "
  } cases[] = {
      {TJob::Cleanup, "Mode=abc", "Cleanup], key Mode: \"abc\" is no number, 2 is taken"},
      {TJob::Cleanup, "Mode=9", "Cleanup], key Mode: 9 is no known value, 2 is taken"},
      {TJob::Cleanup, "Mode=1\r\nTimeCount=-3", "Cleanup], key TimeCount: -3 is outside 1 to 999, 1 is taken"},
      {TJob::Cleanup, "TimeCount=18446744073709551616",
       "Cleanup], key TimeCount: \"18446744073709551616\" is no number, 0 is taken"},
      {TJob::Cleanup, "Subject=7", "Cleanup], key Subject: 7 is no known value, 0 is taken"},
      {TJob::Cleanup, "Types=-1", "Cleanup], key Types: -1 is no known value, 0 is taken"},
      {TJob::Cleanup, "Sync=3", "Cleanup], key Sync: 3 is no known value, 0 is taken"},
      {TJob::Cleanup, "SpaceSize=-5", "Cleanup], key SpaceSize: -5 is outside 0 to 9223372036854775807, 0 is taken"},
      {TJob::Cleanup, "SecOptions=999999", "Cleanup], key SecOptions: 999999 is no security-copy age, 66111 is taken"},
      {TJob::Cleanup, "FilterMode=5", "Cleanup], key FilterMode: 5 is no known value, 0 is taken"},
      {TJob::Cleanup, "LogFile=70000", "Cleanup], key LogFile: 70000 is outside 0 to 65535, 65535 is taken"},
      {TJob::Cleanup, "SendMail=9", "Cleanup], key SendMail: 9 is no known value, 0 is taken"},
      {TJob::Restore, "Overwrite=-1", "Restore], key Overwrite: -1 is no known value, 2 is taken"},
      {TJob::Restore, "Mode=12", "Restore], key Mode: 12 is no known value, 0 is taken"},
      {TJob::Restore, "TimeCount=0", "Restore], key TimeCount: 0 is outside 1 to 999, 1 is taken"},
      {TJob::Restore, "RestoreMode=3", "Restore], key RestoreMode: 3 is no known value, 0 is taken"},
      {TJob::Restore, "UnCompress=4", "Restore], key UnCompress: 4 is outside 0 to 3, 3 is taken"},
      {TJob::Restore, "Timespan=0", "Restore], key Timespan: 0 is outside 1 to 86400, 2 is taken"},
      {TJob::Restore, "Timespan=100000", "Restore], key Timespan: 100000 is outside 1 to 86400, 86400 is taken"},
      {TJob::Restore, "LogFile=-1", "Restore], key LogFile: -1 is outside 0 to 65535, 0 is taken"},
      {TJob::Verify, "VerifyMode=7", "Verify], key VerifyMode: 7 is no known value, 0 is taken"},
      {TJob::Verify, "Mode=-2", "Verify], key Mode: -2 is no known value, 0 is taken"},
      {TJob::Verify, "TimeCount=5000", "Verify], key TimeCount: 5000 is outside 1 to 999, 999 is taken"},
      {TJob::Verify, "[Ftp]\r\nPort=70000", "Ftp], key Port: 70000 is outside 0 to 65535, 65535 is taken"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Lines);
    const QString section = c.Job == TJob::Restore ? "Restore" : c.Job == TJob::Verify ? "Verify" : "Cleanup";
    const QString file = WriteFile(c.Job, ("[" + section + "]\r\n" + c.Lines + "\r\n").toUtf8());
    TTaskFileResult read;
    if (c.Job == TJob::Restore) {
      TRestoreTask t(SharedTestSettings());
      read = ReadRestoreTask(file, t, DefaultTaskFileEnv());
    } else if (c.Job == TJob::Verify) {
      TVerifyTask t(SharedTestSettings());
      read = ReadVerifyTask(file, t, DefaultTaskFileEnv());
    } else {
      TCleanupTask t(SharedTestSettings());
      read = ReadCleanupTask(file, t, DefaultTaskFileEnv());
    }
    ASSERT_TRUE(read.Ok) << read.Error.toStdString();
    EXPECT_EQ(read.Warnings, QStringList{"Task file \"" + file + "\", section [" + c.Warning})
        << read.Warnings.join('\n').toStdString();
  }
}

// The warning reaches the log and the console of the run, as a backup's does.
TEST_F(JobTaskFile, TheWarningLineGoesToTheLogAndTheConsole)
{
  const auto logs = [this] {
    QString text;
    for (QDirIterator it(Dir.File("log"), {"*.log"}, QDir::Files); it.hasNext();)
      text += QString::fromUtf8(ReadWholeFile(it.next()));
    return text;
  };
  const QString rsj = WriteFile(TJob::Restore, ("[Restore]\r\nSource=" + Dir.File("backup") + "\r\nDestDir=" +
                                                Dir.File("restored") + "\r\nOverwrite=7\r\nLogFile=1\r\n")
                                                   .toUtf8());
  EXPECT_EQ(Start(TJob::Restore, rsj).ExitCode, 0) << Lines().toStdString();
  QString line = "  *** Warning: Task file \"" + rsj + "\", section [Restore], key Overwrite: 7 is no known value, 2 is taken";
  EXPECT_TRUE(Observer.Lines.contains(line)) << Lines().toStdString();
  EXPECT_TRUE(logs().contains(line)) << logs().toStdString();
  const QString cuj = WriteFile(TJob::Cleanup, ("[Cleanup]\r\nDirectory=" + Dir.File("backup") +
                                                "\r\nSubject=0\r\nMode=0\r\nTypes=-1\r\nTimeCount=1\r\nLogFile=1\r\n")
                                                   .toUtf8());
  EXPECT_EQ(Start(TJob::Cleanup, cuj).ExitCode, 0) << Lines().toStdString();
  line = "  *** Warning: Task file \"" + cuj + "\", section [Cleanup], key Types: -1 is no known value, 0 is taken";
  EXPECT_TRUE(Observer.Lines.contains(line)) << Lines().toStdString();
  EXPECT_TRUE(logs().contains(line)) << logs().toStdString();
  const QString vfj = WriteFile(TJob::Verify, ("[Verify]\r\nSource=" + Dir.File("nowhere") + "\r\nVerifyMode=9\r\n").toUtf8());
  EXPECT_EQ(Start(TJob::Verify, vfj).ExitCode, 3) << Lines().toStdString();
  EXPECT_TRUE(Lines().contains("  *** Warning: Task file \"" + vfj + "\", section [Verify], key VerifyMode: 9 is no known value, 0 is taken"))
      << "also when the run ends before it starts: " << Lines().toStdString();
}

}  // namespace
