// A restore task pre-filled from a backup task names what the backup run
// really wrote: each layout, packed form and encryption is backed up by
// the run first, and the restore source must hold the copy of every source
// file where the restore destination expects it. Hand-made backup tasks
// show the defaults and the names with placeholders.
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "restore/RestorePrefill.h"

#include "backup/BackupTaskFile.h"
#include "foundation/PathUtils.h"
#include "restore/RestoreTask.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TempDir.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// SetUp turns these into two task switches: Gzip sets Compress alone, SingleZip sets Compress and
// ZipCompress, Plain sets neither.
enum class TPack { Plain, Gzip, SingleZip };

// One backup to make and what the prefill must say about it. The expected columns are written out
// in the table below rather than worked out from DestMode, so they stay independent of the mapping
// under test.
struct TBackupKind {
  // Becomes part of the test's name, where googletest takes only letters, digits and underscores
  // and wants each name once.
  const char* Name;
  int DestMode;
  TPack Pack;
  bool Encrypt;
  bool Ftp;
  int RestMode;  // expected
  // True where files go back to their folders of origin; the test then has no Dest to compare and
  // skips that check.
  bool Origin;   // expected
};

// Lists the archive with Python's zipfile, so the names do not pass through the program's own zip
// code. Folder entries, which end in a slash, are dropped. No password is given, as a zip
// directory can be read without one.
QStringList ZipMembers(const QString& archive)
{
  const TToolResult r = RunPython(
      "import sys, zipfile\nprint('\\n'.join(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith('/')))",
      {archive});
  // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand in a
  // function that returns a list. After a failure the caller gets whatever was printed.
  EXPECT_EQ(r.ExitCode, 0) << archive.toStdString() << r.Err.toStdString();
  return Out(r).split(u'\n', Qt::SkipEmptyParts);
}

class PrefillFromBackupRun : public testing::TestWithParam<TBackupKind> {
protected:
  void SetUp() override
  {
    Run.Env.Settings = TestSettings();
    Run.Env.Settings.OtherSettings.MaxWaitTime = 0;
    Run.Env.Settings.CopySettings.CompMode = 0;
    const TBackupKind& k = GetParam();
    TBackupTask& t = Run.Task;
    // The defaults are taken from the settings adjusted above and go in first; called later, this
    // could overwrite the fields the kind sets below.
    t.SetNewTaskDefaults(Run.Env.Settings);
    t.Destination = Dir.File("dest");
    t.DestMode = k.DestMode;
    t.ZipName = "Daily";
    t.Compress = k.Pack != TPack::Plain;
    t.ZipCompress = k.Pack == TPack::SingleZip;
    if (k.Encrypt) {
      t.Encrypt = true;
      t.FixPwd = true;
      t.CryptPwd = "restore test secret";
    }
    // One file at the top and one a folder deeper, so that a wrong base folder shows. The check of
    // one archive per folder counts on exactly one file in each folder.
    Dir.Write("src/a.txt", "alpha\n");
    Dir.Write("src/sub/b.txt", "beta\n");
    if (k.Ftp) {
      // The skip returns from SetUp, and googletest then leaves out the test body as well.
      if (!HavePyftpdlib())
        GTEST_SKIP() << "pyftpdlib not installed";
      Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyPlain);
      ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
      t.BuFtp = true;
      t.FtpPar.Host = "127.0.0.1";
      // The server reports its own port, so it has to be running before the task is filled in.
      t.FtpPar.Port = Server->Port();
      t.FtpPar.Username = Server->User();
      t.FtpPar.Password = Server->Password();
      t.FtpPar.Directory = "/backup";
      t.FtpPar.ConnTimeout = 5000;
      t.FtpPar.ResponseTimeOut = 10000;
    }
  }

  // The copy of source file rel as the layout stores it, below the
  // restore source for the restore destination dest.
  QString StoredName(const QString& rel) const
  {
    // The extension is appended to the full name. Uncompressed copies are tested first, then zip,
    // whose extension is the same with and without encryption. So a.txt becomes a.txt.enc when
    // only encrypted, a.txt.gz when packed and a.txt.gze when both.
    const QString ext = !Run.Task.Compress ? (Run.Task.Encrypt ? ".enc" : "")
                        : Run.Task.ZipCompress ? ".zip"
                        : Run.Task.Encrypt   ? ".gze"
                                             : ".gz";
    return rel + ext;
  }

  TTempDir Dir;
  TTestRun Run{Dir};
  // Held by the fixture because the server must outlive SetUp and serve the backup run in the test
  // body. Declared last, it is destroyed before Run and Dir.
  std::unique_ptr<TFtpTestServer> Server;
};

TEST_P(PrefillFromBackupRun, NamesWhatTheRunWroteAndWhereItGoes)
{
  const TBackupKind& k = GetParam();
  // The backup must be on disk before the checks below can look for its files, so a failed run
  // ends the test here.
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  QDir().mkpath(Dir.File("tasks"));
  // The prefill reads the task from this file and not from Run.Task, so the fields it uses also
  // pass through writing and reading.
  ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/t.buj"), Run.Task, {}, TestEnv()).Ok);

  TRestoreTask task(SharedTestSettings());
  const TTaskFileResult r = PrefillRestoreTask(task, Dir.File("tasks/t.buj"), TestEnv());
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(task.BuJobName, Dir.File("tasks/t.buj"));
  EXPECT_EQ(task.RsFtp, k.Ftp);
  EXPECT_EQ(task.RestMode, k.RestMode);
  EXPECT_EQ(task.Origin, k.Origin);
  EXPECT_EQ(task.GzUnPack, k.Pack == TPack::Gzip);
  EXPECT_EQ(task.ZipUnpack, k.Pack == TPack::SingleZip);
  // Holds for the encrypted kinds and for the others.
  EXPECT_FALSE(task.NoDecrypt);
  EXPECT_EQ(task.EditStatus, TEditStatus::esNew);
  EXPECT_EQ(task.BakSec.DirPrefix, "$Bakbak");

  const QString srcDir = Dir.File("src");
  // For FTP the files are looked up on disk below the server's root. The directory comes from the
  // prefilled task and not from Run.Task, so a wrong one makes the lookups fail.
  const QString base = k.Ftp ? Server->Root() + ExcludeTrailingPathDelimiter(task.FtpPar.Directory) : task.Source;
  if (!k.Origin) {
    // The destination has to fit the names in the backup: one archive for everything names its
    // members from the drive, the layout by root directory keeps the folder src itself, and the
    // others start inside src. With ByRootDirectory, src/a.txt is thus looked up as src/a.txt.gze
    // below the source.
    const QString dest = k.DestMode == DestModes::OneZip            ? ExtractFileDrive(srcDir)
                         : k.DestMode == DestModes::ByRootDirectory ? Dir.Path()
                                                                    : srcDir;
    EXPECT_EQ(ExcludeTrailingPathDelimiter(task.Dest), dest);
  }
  for (const QString rel : {"a.txt", "sub/b.txt"}) {
    const QString original = JoinPath(srcDir, rel);
    if (task.RestMode == RestModes::SeparateFiles) {
      if (k.Origin) {
        // Below a drive folder: the path of the file below its drive.
        QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
        // The name of the drive folder is not assumed, so a file at any depth counts if its path
        // ends in, for example, /src/sub/b.txt.
        bool found = false;
        while (it.hasNext())
          if (it.next().endsWith("/src/" + StoredName(rel)))
            found = true;
        EXPECT_TRUE(found) << rel.toStdString() << " below " << base.toStdString();
      } else {
        // Ties Source and Dest together: the file's path relative to Dest, plus the extension,
        // must exist below Source. With Dest at src, sub/b.txt packed as gzip must be sub/b.txt.gz
        // there.
        const QString stored = JoinPath(base, StoredName(MakeRelativePath(task.Dest, original)));
        EXPECT_TRUE(QFileInfo::exists(stored)) << stored.toStdString();
      }
    } else if (task.RestMode == RestModes::SingleZip) {
      ASSERT_TRUE(QFileInfo(task.Source).isFile()) << task.Source.toStdString();
      const QStringList members = ZipMembers(task.Source);
      // Asks only that the member is there, since the same archive holds both files. An error in
      // Dest changes the relative name and fails here too.
      EXPECT_TRUE(members.contains(MakeRelativePath(task.Dest, original))) << members.join(' ').toStdString();
    } else {
      // One archive per folder, each with its folder's files.
      const QString archive = JoinPath(JoinPath(ExtractFileDir(task.Source), ExtractFileDir(rel)),
                                       ExtractFileName(task.Source));
      // Source names the archive of the top folder, and the one for a subfolder has the same file
      // name one level down. For sub/b.txt the folder sub is put between the two parts.
      ASSERT_TRUE(QFileInfo(archive).isFile()) << archive.toStdString();
      // An exact comparison: the archive holds its own folder's file under the bare name, so the
      // top one must not list b.txt.
      EXPECT_EQ(ZipMembers(archive), QStringList(ExtractFileName(rel)));
    }
  }
}

// Covers the layouts 0 to 7. The FTP kinds all store separate files, which is the branch that
// looks below the server's root.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrefillFromBackupRun,
    testing::Values(TBackupKind{"SeparateDrives", 0, TPack::Plain, false, false, 0, true},
                    TBackupKind{"FullPathGzip", 1, TPack::Gzip, false, false, 0, false},
                    TBackupKind{"OneDirectoryEncrypted", 2, TPack::Plain, true, false, 0, false},
                    TBackupKind{"OneDirectorySingleFileZips", 2, TPack::SingleZip, false, false, 0, false},
                    TBackupKind{"ByRootDirectoryGzipEncrypted", 3, TPack::Gzip, true, false, 0, false},
                    TBackupKind{"OneZip", 4, TPack::Plain, false, false, 2, false},
                    TBackupKind{"OneZipEncrypted", 4, TPack::Plain, true, false, 2, false},
                    TBackupKind{"ZipPerRootDirectory", 5, TPack::Plain, false, false, 2, false},
                    TBackupKind{"ZipPerDriveAndSubDirectory", 6, TPack::Plain, false, false, 1, true},
                    TBackupKind{"ZipPerSubDirectoryEncrypted", 7, TPack::Plain, true, false, 1, false},
                    TBackupKind{"FtpOneDirectory", 2, TPack::Plain, false, true, 0, false},
                    TBackupKind{"FtpFullPathGzip", 1, TPack::Gzip, false, true, 0, false},
                    TBackupKind{"FtpEncrypted", 2, TPack::Plain, true, true, 0, false}),
    [](const testing::TestParamInfo<TBackupKind>& info) { return std::string(info.param.Name); });

// --------------------------------------------------- hand-made tasks

class PrefillFromTaskFile : public testing::Test {
protected:
  // DocFolder is shared program state. The old value is saved before it is pointed into the
  // temporary folder, and TearDown puts it back even after a failed assertion, so later tests do
  // not see the change.
  void SetUp() override
  {
    FDoc = DocFolder;
    DocFolder = Dir.File("Documents");
  }
  void TearDown() override { DocFolder = FDoc; }

  // Writes the task file anew and prefills from it, so one test can call it several times on the
  // same task. Each line in global must end in a line break, because DirCount follows directly;
  // more comes after the folder section and must open with a section header of its own.
  TTaskFileResult Prefill(const QString& global, TRestoreTask& task, const QString& more = {})
  {
    Dir.Write("b.buj", Utf16File("[Global]\n" + global + "DirCount=1\n[Dir000]\nSource=/home/anna/work\n" + more));
    return PrefillRestoreTask(task, Dir.File("b.buj"), TestEnv());
  }

  TTempDir Dir;
  TRestoreTask Task{SharedTestSettings()};

private:
  QString FDoc;
};

TEST_F(PrefillFromTaskFile, MissingBackupTaskGivesTheDocumentsFolderAndZipCopies)
{
  // Set beforehand to show that a missing backup task leaves the source as it was.
  Task.SetSource("/kept");
  const TTaskFileResult r = PrefillRestoreTask(Task, Dir.File("none.buj"), TestEnv());
  // A missing file counts as success and is told apart by Missing; a damaged one gives Ok false.
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(r.Missing);
  EXPECT_TRUE(Task.BuJobName.isEmpty());
  EXPECT_EQ(Task.Source, "/kept");
  EXPECT_FALSE(Task.Origin);
  EXPECT_EQ(Task.Dest, DocFolder);
  EXPECT_TRUE(Task.ZipUnpack);
  EXPECT_FALSE(Task.GzUnPack);
  EXPECT_EQ(Task.DriveIdent, "Drv?");
  EXPECT_EQ(Task.ProtMode, 0x47);
}

TEST_F(PrefillFromTaskFile, ArchiveNameEndingInZipGetsNoSecondExtension)
{
  ASSERT_TRUE(Prefill("Destination=/d\nDestMode=4\nZipName=Daily.ZIP\n", Task).Ok);
  // The extension is recognised in capitals too and keeps its spelling.
  EXPECT_EQ(Task.Source, "/d/Daily.ZIP");
  EXPECT_EQ(Task.RestMode, RestModes::SingleZip);
}

TEST_F(PrefillFromTaskFile, PlaceholdersCutTheSourceBeforeTheirFolder)
{
  ASSERT_TRUE(Prefill("Destination=/d/%date%\nDestMode=4\nZipName=Daily\n", Task).Ok);
  // The cut is made at a folder boundary: of /d/%date%/Daily only /d/ is left.
  EXPECT_EQ(Task.Source, "/d/");
  ASSERT_TRUE(Prefill("Destination=/d\nDestMode=4\nZipName=TN-Zip-%date%\n", Task).Ok);
  // Here the archive name holds the placeholder, so the whole name goes, with its fixed beginning
  // TN-Zip-.
  EXPECT_EQ(Task.Source, "/d/");
  // Two prefills gave the same source, and the history lists it once.
  EXPECT_EQ(Task.SourceHistory, QStringList({"/d/"}));
  ASSERT_TRUE(Prefill("FtpBackup=1\nDestMode=2\n", Task, "[Ftp]\nHost=h\nSubDir=/b/%date%/x\n").Ok);
  EXPECT_TRUE(Task.RsFtp);
  // The folder x behind the placeholder is dropped as well.
  EXPECT_EQ(Task.FtpPar.Directory, "/b/");
}

TEST_F(PrefillFromTaskFile, DriveIdentifierAndAccount)
{
  ASSERT_TRUE(Prefill("Destination=/d\nDriveId=Disk\n", Task, "[User]\nUsername=anna\nPassword=\n").Ok);
  // The prefill appends a question mark to the identifier of the backup task.
  EXPECT_EQ(Task.DriveIdent, "Disk?");
  EXPECT_EQ(Task.UserAccount.Username, "anna");
  EXPECT_TRUE(Task.Origin);  // separate drives: into the folders of origin
}

TEST_F(PrefillFromTaskFile, DamagedBackupTaskSaysWhereAndGivesTheDefaults)
{
  // Written directly, since Prefill would add a valid DirCount of its own.
  Dir.Write("b.buj", Utf16File("[Global]\nDirCount=-5\n"));
  const TTaskFileResult r = PrefillRestoreTask(Task, Dir.File("b.buj"), TestEnv());
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Error.contains("b.buj")) << r.Error.toStdString();
  EXPECT_TRUE(r.Error.contains("DirCount")) << r.Error.toStdString();
  // A damaged task is not taken over as the backup task, and the destination falls back as it does
  // for a missing file.
  EXPECT_TRUE(Task.BuJobName.isEmpty());
  EXPECT_EQ(Task.Dest, DocFolder);
}

}  // namespace
