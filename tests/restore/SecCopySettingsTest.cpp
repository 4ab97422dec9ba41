// The security copies a restore takes over from a backup task: the stored
// keys of both meanings, the import's suffix rule, and the names real
// backup runs gave their old versions and synchronisation copies, judged
// as the runs made them.
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/ProgramState.h"
#include "restore/SecCopySettings.h"

#include "backup/BackupTaskFile.h"
#include "backup/TaskIniReader.h"
#include "foundation/IniFileUtils.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/backup/TaskTestSupport.h"
#include "tests/support/TempDir.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// ------------------------------------------------------- stored keys

TEST(SecCopyKeys, RestoreAndCleanupFilesStoreTheSelectionWithOppositeMeanings)
{
  TTempDir dir;
  TSecSettings bak, sync;
  // Folders for the old versions here and files for the sync copies below: with different
  // selections a mix-up of the two records can't go unnoticed.
  bak.Selection = {TSecSelection::ssDirs};
  bak.DirPrefix = "~bak";
  bak.FileSuffix = "%fdate%";
  sync.Selection = {TSecSelection::ssFiles};
  {
    // The block ends the writer's life before the same file is opened for reading.
    TUnicodeIniFile ini(dir.File("keys.ini"), TIniOpen::ForWriteCleared);
    WriteSecSettings(ini, "Restore", TSecKeyMeaning::TrueExcludes, bak, sync);
    WriteSecSettings(ini, "Cleanup", TSecKeyMeaning::TrueIncludes, bak, sync);
    ini.Save();
  }
  const TTaskIniFile ini(dir.File("keys.ini"));
  // Only these eight keys belong to the records. The folder mode and the history count are not
  // stored in either kind of file.
  EXPECT_EQ(ini.ReadSection("Restore"), QStringList({"BakDirs", "BakFiles", "BakPrefix", "BakSuffix", "SyncDirs",
                                                     "SyncFiles", "SyncPrefix", "SyncSuffix"}));
  // Joins the four switches into one string, in the order BakDirs, BakFiles, SyncDirs, SyncFiles.
  // A missing key shows as "?".
  const auto stored = [&](const char* section) {
    QString s;
    for (const char* key : {"BakDirs", "BakFiles", "SyncDirs", "SyncFiles"})
      s += ini.ReadString(section, key, "?");
    return s;
  };
  // With folders chosen for the old versions and files for the sync copies, TrueExcludes writes 0
  // for what is chosen: 0, 1, 1, 0. TrueIncludes writes the reverse, "1001".
  EXPECT_EQ(stored("Restore"), "0110");
  EXPECT_EQ(stored("Cleanup"), "1001");

  const TTaskIniReader in(ini, dir.File("keys.ini"));
  for (const auto& [section, meaning] : {std::pair{"Restore", TSecKeyMeaning::TrueExcludes},
                                         std::pair{"Cleanup", TSecKeyMeaning::TrueIncludes}}) {
    TSecSettings b, s;
    // Set to another value than the expected one, so that the check below sees the read put it
    // back to sdNone.
    b.DirMode = TSecDirMode::sdSubDir;
    // Each section is read with the meaning it was written with. Opposite digits then have to give
    // the same selection, while the wrong meaning would turn it round.
    ReadSecSettings(in, section, meaning, b, s, SharedTestSettings());
    EXPECT_EQ(b.Selection, bak.Selection) << section;
    EXPECT_EQ(s.Selection, sync.Selection) << section;
    EXPECT_EQ(b.FileSuffix, "%fdate%") << section;
    EXPECT_EQ(b.DirMode, TSecDirMode::sdNone) << section;
  }
}

// ------------------------------------------------------------- import

struct TImportCase {
  const char* Name;
  const char* Global;  // lines of section "Global"
  const char* BakPrefix;
  const char* BakSuffix;
  const char* SyncPrefix;
  const char* SyncSuffix;
};

class SecCopyImport : public testing::TestWithParam<TImportCase> {};

TEST_P(SecCopyImport, TakesTheNamesAsTheBackupTaskGivesThem)
{
  TTempDir dir;
  dir.Write("b.buj", Utf16File(QStringLiteral("[Global]\nDestination=/d\nDirCount=0\n") + GetParam().Global));
  TSecSettings bak, sync;
  // Values from before the import: the selection has to be emptied by it, the history count has to
  // stay as it is.
  bak.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  bak.MaxHist = 7;
  const TTaskFileResult r = ImportSecSettings(dir.File("b.buj"), bak, sync, TestEnv());
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  // The expected folder prefix is the task's prefix followed by the suffix from the preferences,
  // "$Bak" and "bak". The task's own suffix has no part in it: "old-#12" still gives "$Bakbak".
  EXPECT_EQ(bak.DirPrefix, GetParam().BakPrefix);
  // What follows the "#", or the first slash after a date, only limits how many copies are kept
  // and is no part of a name. "old-#3/4/2" is therefore taken as "old-#" and "%fdate%/4/2" as
  // "%fdate%".
  EXPECT_EQ(bak.FileSuffix, GetParam().BakSuffix);
  // Here the suffix joins the prefix only with SyncSecMode=1: "_s" then becomes "_sdel", and
  // without that key it stays "_s".
  EXPECT_EQ(sync.DirPrefix, GetParam().SyncPrefix);
  EXPECT_EQ(sync.FileSuffix, GetParam().SyncSuffix);
  EXPECT_TRUE(bak.Selection.IsEmpty());
  EXPECT_EQ(bak.MaxHist, 7);
}

// The preferences of the tests: "$Bak", "$Sync", "bak", "del".
INSTANTIATE_TEST_SUITE_P(
    Cases, SecCopyImport,
    testing::Values(TImportCase{"Defaults", "", "$Bakbak", "bak", "$Sync", "del"},
                    TImportCase{"HistoryLimitsGo", "BakSuffix=old-#3/4/2\n", "$Bakbak", "old-#", "$Sync", "del"},
                    TImportCase{"HistoryCountGoes", "BakSuffix=old-#12\n", "$Bakbak", "old-#", "$Sync", "del"},
                    TImportCase{"AgeOfDatedCopiesGoes", "BakSuffix=%fdate%/4/2\n", "$Bakbak", "%fdate%", "$Sync",
                                "del"},
                    TImportCase{"PrefixesGetThePreferencesSuffixes", "BakPrefix=~v\nSyncPrefix=_s\nSyncSecMode=1\n",
                                "~vbak", "bak", "_sdel", "del"},
                    // Gone folders kept beside them are renamed prefix + name.
                    TImportCase{"FoldersKeptBesideThemByPrefixAlone", "SyncPrefix=_s\n", "$Bakbak", "bak", "_s", "del"},
                    TImportCase{"SyncSuffixWhole", "SyncSuffix=+gone-%bdate%#\n", "$Bakbak", "bak", "$Sync",
                                "+gone-%bdate%#"}),
    [](const testing::TestParamInfo<TImportCase>& info) { return std::string(info.param.Name); });

// The count is far too large to be accepted. As with a damaged restore task, the records may
// change only after the whole file has been read, and the message has to name file and key.
TEST(SecCopyImportFailure, ADamagedBackupTaskLeavesTheRecordsAndSaysWhere)
{
  TTempDir dir;
  dir.Write("b.buj", Utf16File("[Global]\nDirCount=999999999\n"));
  TSecSettings bak, sync;
  bak.DirPrefix = "kept";
  const TTaskFileResult r = ImportSecSettings(dir.File("b.buj"), bak, sync, TestEnv());
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Error.contains("b.buj")) << r.Error.toStdString();
  EXPECT_TRUE(r.Error.contains("DirCount")) << r.Error.toStdString();
  EXPECT_EQ(bak.DirPrefix, "kept");
}

// ------------------------------------------ names real backup runs gave

struct TRunCase {
  const char* Name;
  // Called after the defaults and the destination are set, so a case states just what differs from
  // a new task.
  std::function<void(TBackupTask&)> Setup;
};

// Qt sets the time only on an open file. A failed ASSERT leaves this function alone and not its
// caller, which sees it through HasFatalFailure.
void SetFileTime(const QString& path, const QDateTime& time)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

class SecCopyNames : public testing::TestWithParam<TRunCase> {
protected:
  void SetUp() override
  {
    Run.Env.Settings = TestSettings();
    Run.Env.Settings.OtherSettings.MaxWaitTime = 0;
    Run.Env.Settings.CopySettings.CompMode = 0;
    // Has to come before the destination and the case's setup, since the defaults would overwrite
    // them.
    Run.Task.SetNewTaskDefaults(Run.Env.Settings);
    Run.Task.Destination = Dir.File("dest");
    Run.Task.DestMode = DestModes::OneDirectory;
    GetParam().Setup(Run.Task);
  }

  // Three runs over a tree in which a.txt and README change each time,
  // and gone.txt and the folder old/ go after the first.
  void BackUpThreeTimes()
  {
    const QDateTime base(QDate(2024, 1, 2), QTime(3, 4, 5));
    for (int i = 0; i < 3; ++i) {
      Dir.Write("src/a.txt", QByteArray("version ") + QByteArray::number(i));
      Dir.Write("src/README", QByteArray("readme ") + QByteArray::number(i));
      Dir.Write("src/sub/keep.txt", "same");
      // Writing a file gives it the current time, so the wanted time has to be set afterwards. The
      // versions lie one day apart, from 2 to 4 January, so a name built from the file time
      // differs between them.
      SetFileTime(Dir.File("src/a.txt"), base.addDays(i));
      SetFileTime(Dir.File("src/README"), base.addDays(i));
      // Same content and same time in every run, so this file gives no reason for an old version.
      SetFileTime(Dir.File("src/sub/keep.txt"), base);
      if (i == 0) {
        Dir.Write("src/gone.txt", "goes");
        Dir.Write("src/old/inside.txt", "goes with its folder");
      } else {
        QFile::remove(Dir.File("src/gone.txt"));
        QDir(Dir.File("src/old")).removeRecursively();
      }
      // This too ends only BackUpThreeTimes, so the test has to ask for a fatal failure itself.
      ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
    }
  }

  // The destination's files relative to it.
  QStringList DestFiles() const
  {
    QStringList files;
    QDirIterator it(Dir.File("dest"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Cuts off the destination's path and the slash after it, leaving names such as
    // "sub/keep.txt".
    while (it.hasNext())
      files << it.next().mid(Dir.File("dest").size() + 1);
    // QDirIterator gives no fixed order.
    files.sort();
    return files;
  }

  // Has to stand before Run, which is built from it and has to be gone before the folder is.
  TTempDir Dir;
  TTestRun Run{Dir};
};

// Judges a path from the top down, as a walk through the folders would: one excluded folder takes
// everything below it along. For "sub/keep.txt" the folder mask sees "sub" and the file mask
// "keep.txt", so a file directly in the destination meets the file mask alone.
bool JudgedACopy(const TSecCopyFilter& filter, const QString& rel)
{
  const QStringList parts = rel.split(u'/');
  for (int i = 0; i + 1 < parts.size(); ++i)
    if (filter.ExcludesDir(parts[i]))
      return true;
  return filter.ExcludesFile(parts.last());
}

// The backup runs give the names, and the import and the filter then have to recognise them from
// the task file alone. That ties the filter's masks to the naming of the runs: when one changes,
// this test fails until the other follows.
TEST_P(SecCopyNames, EveryCopyTheRunsMadeIsLeftOutAndEveryBackedUpFileTaken)
{
  BackUpThreeTimes();
  if (HasFatalFailure())
    return;
  // Beside the destination and not in it, or the task file would be listed among the backed-up
  // files.
  QDir().mkpath(Dir.File("tasks"));
  ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/t.buj"), Run.Task, {}, TestEnv()).Ok);
  TSecSettings bak, sync;
  ASSERT_TRUE(ImportSecSettings(Dir.File("tasks/t.buj"), bak, sync, TestEnv()).Ok);

  // A compressed backup adds ".gz" to the current files too, so the names expected to be taken
  // need it as well.
  const QString packed = Run.Task.Compress ? ".gz" : "";
  const QStringList current = {"README" + packed, "a.txt" + packed, "sub/keep.txt" + packed};
  const QStringList files = DestFiles();
  // With three current files at least five have to be there. Otherwise the runs would have left
  // fewer than two copies, and the loop would say little about recognising them.
  ASSERT_GT(files.size(), current.size() + 1) << files.join(' ').toStdString();
  const TSecCopyFilter filter(bak, sync, Run.Env.Settings);
  for (const QString& rel : files)
    EXPECT_EQ(JudgedACopy(filter, rel), !current.contains(rel))
        << rel.toStdString() << " with " << filter.FileMask().toStdString() << " / "
        << filter.BakDirMask().toStdString() << " / " << filter.SyncDirMask().toStdString();

  // With both kinds chosen in both records nothing is left to exclude. The filter has to report
  // itself inactive and let the same copies through that it held back before.
  bak.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  sync.Selection = bak.Selection;
  const TSecCopyFilter includeAll(bak, sync, Run.Env.Settings);
  EXPECT_FALSE(includeAll.Active());
  for (const QString& rel : files)
    EXPECT_FALSE(JudgedACopy(includeAll, rel)) << rel.toStdString();
}

void KeepVersions(TBackupTask& t, const QString& suffix, int maxHist)
{
  t.KeepBak = true;
  t.BakSec.FileSuffix = suffix;
  t.BakSec.MaxHist = maxHist;
}

void KeepSyncCopies(TBackupTask& t, const QString& suffix)
{
  t.SyncMode = 1;
  t.KeepSync = true;
  t.SyncSec.FileSuffix = suffix;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecCopyNames,
    testing::Values(
        TRunCase{"NumberedWithoutText",
                 [](TBackupTask& t) {
                   KeepVersions(t, "#", 3);
                   KeepSyncCopies(t, "del");
                 }},
        TRunCase{"NumberedWithText",
                 [](TBackupTask& t) {
                   KeepVersions(t, "old-#", 3);
                   KeepSyncCopies(t, "+gone");
                 }},
        TRunCase{"NumberedGzipped",
                 [](TBackupTask& t) {
                   t.Compress = true;
                   KeepVersions(t, "bak-#", 2);
                   KeepSyncCopies(t, "del-%bdate%");
                 }},
        TRunCase{"ByFileTime",
                 [](TBackupTask& t) {
                   KeepVersions(t, "%fdate%", 1);
                   KeepSyncCopies(t, "%fdate%-gone");
                 }},
        TRunCase{"ByBackupDateAndTime",
                 [](TBackupTask& t) {
                   KeepVersions(t, "%bdate%_%btime%", 1);
                   KeepSyncCopies(t, "del");
                 }},
        TRunCase{"InVersionFolders",
                 [](TBackupTask& t) {
                   KeepVersions(t, "#", 3);
                   t.BakSec.DirMode = TSecDirMode::sdSubDir;
                   KeepSyncCopies(t, "del");
                   t.SyncSec.DirMode = TSecDirMode::sdSubDir;
                 }},
        TRunCase{"InDatedRootFolders",
                 [](TBackupTask& t) {
                   KeepVersions(t, "%fdate%", 1);
                   t.BakSec.DirMode = TSecDirMode::sdRootDate;
                   t.BakSec.DirPrefix = "~v";
                   KeepSyncCopies(t, "del");
                   t.SyncSec.DirMode = TSecDirMode::sdRootDir;
                 }}),
    [](const testing::TestParamInfo<TRunCase>& info) { return std::string(info.param.Name); });

}  // namespace
