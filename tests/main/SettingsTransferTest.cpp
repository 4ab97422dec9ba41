// Export and import of the settings with the task files: a round trip onto
// a fresh settings folder gives the same bytes, 7-Zip and Python read the
// archive (with its password), and archives made by Python with names that
// lead elsewhere write nothing outside the confirmed task folder.
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "main/SettingsTransfer.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/ZipBase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A settings file with preferences and slots, and a task folder with the
// five kinds of task files, a file of another kind and a subfolder.
class SettingsTransfer : public ::testing::Test {
protected:
  void SetUp() override
  {
    FIni = FDir.File("config/tarnwick.ini");
    FTasks = FDir.File("tasks/");
    QDir().mkpath(FDir.File("config"));
    TTnSettings prefs;
    DefaultSettings(prefs);
    // These values are read back after the import, under the key WaitTime for this one, to show
    // that preferences really travel in the archive.
    prefs.ViewSettings.AutoWaitTime = 12;
    prefs.OtherSettings.DefDriveId = "Disk?";
    prefs.Directories.TaskDir = FTasks;
    SaveTnSettings(FIni, prefs);
    // This slot names a task by its full path; the summary of an import must list it among the
    // automatic backups.
    WriteIniString(FIni, "AutoTask0", "Name", FTasks + "daily.buj");
    WriteIniString(FIni, "AutoTask0", "Mode", "1");
    WriteIniString(FIni, "Config", "TaskCount", "16");
    for (const char* name : {"daily.buj", "restore.rsj", "check.vfj", "clean.cuj", "phone.dbj"})
      FDir.Write(QString("tasks/") + name, QByteArray("[Global]\r\nDestination=/media/backup/") + name + "\r\n");
    // The text file has the wrong ending and the archived task lies in a subfolder. Neither may
    // appear in an export, so the count stays at 5.
    FDir.Write("tasks/notes.txt", "not a task");
    FDir.Write("tasks/old/archived.buj", "[Global]\r\n");
  }

  QStringList TaskNames() const
  {
    // The masks are one string parted by semicolons. Sorting by name matters, because the list is
    // compared with the keys of a QMap, which are sorted too.
    return QDir(FTasks).entryList(TaskFileMasks.split(';'), QDir::Files, QDir::Name);
  }

  TTempDir FDir;
  QString FIni;
  QString FTasks;
};

// Python serves as a reader independent of the program's own zip code. The names are joined by
// commas, so this works only for entries without a comma in their names.
QString PyZipEntries(const QString& zip)
{
  const TToolResult r = RunPython("import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "print(','.join(i.filename for i in z.infolist()))\n",
                                  {zip});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return Out(r);
}

}  // namespace

TEST_F(SettingsTransfer, ExportHoldsTheSettingsFileThenTheTaskFilesOfTheFolderOnly)
{
  const QString zip = FDir.File("usb/TnSave.zip");
  QDir().mkpath(FDir.File("usb"));
  const TExportResult result = ExportSettingsArchive(zip, FIni, FTasks, QString());
  ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  // Count covers the task files alone; the archive has 6 entries, as the settings file comes on
  // top.
  EXPECT_EQ(result.Count, 5);
  EXPECT_TRUE(result.Failures.isEmpty());
  const QStringList entries = PyZipEntries(zip).split(',');
  ASSERT_EQ(entries.size(), 6);
  // The first place is part of the format: an import looks for the settings in entry 0 only.
  EXPECT_EQ(entries.first(), "tarnwick.ini");
  // The order of the task files is left open, so they are sorted before the comparison.
  QStringList tasks = entries.mid(1);
  tasks.sort();
  EXPECT_EQ(tasks, QStringList({"Tasks/check.vfj", "Tasks/clean.cuj", "Tasks/daily.buj", "Tasks/phone.dbj",
                                "Tasks/restore.rsj"}));
  const QString sevenZip = FindSevenZip();
  if (!sevenZip.isEmpty())
    EXPECT_EQ(RunTool(sevenZip, {"t", zip}).ExitCode, 0);
}

TEST_F(SettingsTransfer, AnExportWithAPasswordOpensIn7ZipWithItOnly)
{
  const QString sevenZip = FindSevenZip();
  if (sevenZip.isEmpty())
    GTEST_SKIP() << "7-Zip not installed";
  const QString zip = FDir.File("TnSave.zip");
  // The password has a letter outside ASCII and spaces, so both programs must turn it into the
  // same bytes for 7-Zip to open the archive.
  ASSERT_TRUE(ExportSettingsArchive(zip, FIni, FTasks, "Ümlaut secret 42").Error.isEmpty());
  EXPECT_EQ(RunTool(sevenZip, {"t", "-pÜmlaut secret 42", zip}).ExitCode, 0);
  // Without this check, an archive that was not encrypted at all could pass the line above.
  EXPECT_NE(RunTool(sevenZip, {"t", "-pwrong", zip}).ExitCode, 0);
  const TToolResult listing = RunTool(sevenZip, {"l", "-slt", "-pÜmlaut secret 42", zip});
  EXPECT_TRUE(Out(listing).contains("AES-256")) << Out(listing).toStdString();
  // Extracted by 7-Zip, a task file is the original.
  const TToolResult extract =
      RunTool(sevenZip, {"x", "-y", "-pÜmlaut secret 42", "-o" + FDir.File("by7z"), zip});
  ASSERT_EQ(extract.ExitCode, 0) << extract.Out.toStdString();
  EXPECT_EQ(FDir.Read("by7z/Tasks/daily.buj"), ReadWholeFile(FTasks + "daily.buj"));
}

TEST_F(SettingsTransfer, ExportThenImportOnAFreshSettingsFolderGivesTheSameBytes)
{
  // The first round runs without a password, the second with one. Each import puts the settings
  // and tasks back, and so provides what the next round exports.
  for (const QString password : {QString(), QString("pass word")}) {
    SCOPED_TRACE(password.toStdString());
    const QString zip = FDir.File("TnSave.zip");
    ASSERT_TRUE(ExportSettingsArchive(zip, FIni, FTasks, password).Error.isEmpty());
    // The bytes are taken before the folders are removed; they are the only thing left to compare
    // with.
    const QByteArray ini = ReadWholeFile(FIni);
    QMap<QString, QByteArray> tasks;
    for (const QString& name : TaskNames())
      tasks[name] = ReadWholeFile(FTasks + name);
    TTnSettings before;
    LoadTnSettings(FIni, before);

    // A fresh computer: no settings, no task folder.
    QDir(FDir.File("config")).removeRecursively();
    QDir(FTasks).removeRecursively();
    TSettingsImport import(zip);
    EXPECT_EQ(import.NeedsPassword(), !password.isEmpty());
    if (import.NeedsPassword())
      import.SetPassword(password);
    EXPECT_EQ(import.SettingsEntry(), "tarnwick.ini");
    // The summary comes from the archive alone: at this point neither the settings file nor the
    // task folder exists.
    const TSettingsImport::TPrefsSummary summary = import.ReadPrefsSummary();
    EXPECT_EQ(summary.TaskFolder, FTasks);
    EXPECT_EQ(summary.AutoBackups, QStringList{FTasks + "daily.buj"});
    // Only the folder of the settings is made here. The task folder is still missing, so Import
    // has to create it.
    QDir().mkpath(FDir.File("config"));
    // The default folder passed last differs from FTasks on purpose. If they were equal, the
    // folder would be stored as none and the settings file would not have the same bytes.
    const TImportResult result = import.Import(true, FIni, FTasks, FDir.File("default-tasks/"));
    ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_TRUE(result.PrefsImported);
    EXPECT_EQ(result.Count, 5);
    EXPECT_EQ(ReadWholeFile(FIni), ini);
    EXPECT_EQ(TaskNames(), tasks.keys());
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
      EXPECT_EQ(ReadWholeFile(FTasks + it.key()), it.value()) << it.key().toStdString();
    TTnSettings after;
    LoadTnSettings(FIni, after);
    // This date is made equal first, so that it does not count in the comparison of all other
    // settings.
    after.LogSettings.LogDelSettings.Date = before.LogSettings.LogDelSettings.Date;
    EXPECT_TRUE(after == before);
    QFile::remove(zip);
  }
}

TEST_F(SettingsTransfer, AWrongPasswordWritesNothing)
{
  const QString zip = FDir.File("TnSave.zip");
  ASSERT_TRUE(ExportSettingsArchive(zip, FIni, FTasks, "right one").Error.isEmpty());
  const QByteArray ini = ReadWholeFile(FIni);
  TSettingsImport import(zip);
  import.SetPassword("wrong one");
  // A wrong password shows itself in two ways: reading the summary throws, while Import catches
  // the failure and reports it in Error. Callers have to be ready for both.
  EXPECT_THROW(import.ReadPrefsSummary(), EZipError);
  const QString target = FDir.File("fresh/");
  const TImportResult result = import.Import(true, FIni, target, target);
  EXPECT_FALSE(result.Error.isEmpty());
  // The settings file from SetUp is still in place, so a write that stopped halfway would be
  // noticed here.
  EXPECT_EQ(ReadWholeFile(FIni), ini);
  EXPECT_EQ(FDir.CountFiles("fresh"), 0);
}

TEST_F(SettingsTransfer, ImportIntoAnotherConfirmedFolderPointsTheSettingsThere)
{
  const QString zip = FDir.File("TnSave.zip");
  ASSERT_TRUE(ExportSettingsArchive(zip, FIni, FTasks, QString()).Error.isEmpty());
  const QString confirmed = FDir.File("elsewhere/tasks/");
  TSettingsImport import(zip);
  const TImportResult result = import.Import(true, FIni, confirmed, FDir.File("default/"));
  EXPECT_EQ(result.Count, 5);
  // The archive names FTasks as its folder, but the confirmed one is written in its place. The
  // other preferences, such as the wait time of 12, are taken over as they are.
  EXPECT_EQ(ReadIniString(FIni, "Config", "JobDir", ""), confirmed);
  EXPECT_EQ(ReadIniString(FIni, "Config", "WaitTime", ""), "12");
  // The default folder is stored as none.
  TSettingsImport again(zip);
  // Here the confirmed folder equals the default one. The fallback "missing" in the check below
  // would come back if the key were absent, so the key must be there without a folder.
  again.Import(true, FIni, FDir.File("default/"), FDir.File("default/"));
  EXPECT_EQ(ReadIniString(FIni, "Config", "JobDir", "missing"), "");
}

TEST(SettingsImport, NamesThatLeadElsewhereWriteNothingOutsideTheConfirmedFolder)
{
  TTempDir dir;
  const QString zip = dir.File("evil.zip");
  // The eleven entries after the settings file meet three fates. Two are taken as tasks, five that
  // begin with "Tasks" but lead elsewhere or deeper are refused, and four are passed over: the two
  // that start outside, the bare folder and the one under "other".
  const TToolResult made = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('Tarnwick.ini', '[Config]\\r\\nJobDir=' + sys.argv[2] + '\\r\\nWaitTime=7\\r\\n')\n"
      "for n in ['Tasks/../../escaped.buj', 'Tasks/../up.buj', 'Tasks/sub/nested.buj', 'Tasks\\\\..\\\\back.buj',\n"
      "          'Tasks/..', '../outside.buj', '/abs/absolute.buj', 'Tasks/good.buj', 'TASKS\\\\also good.rsj',\n"
      "          'Tasks/', 'other/x.buj']:\n"
      "    z.writestr(zipfile.ZipInfo(n), b'[Global]\\r\\n')\n"
      "z.close()\n",
      {zip, dir.File("autostart")});
  ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
  const QString confirmed = dir.File("box/tasks/");
  const QString ini = dir.File("box/tarnwick.ini");
  QDir().mkpath(dir.File("box"));

  TSettingsImport import(zip);
  // Only the bare file name is kept. "TASKS\also good.rsj" is taken too, so the folder's name may
  // be in capitals and a backslash may part it from the file.
  EXPECT_EQ(import.TaskFiles(), QStringList({"good.buj", "also good.rsj"}));
  QStringList refused = import.RefusedEntries();
  refused.sort();
  // Python marks its entries as made on Unix: "\\" is a character of their names.
  EXPECT_EQ(refused, QStringList({"Tasks/..", "Tasks/../../escaped.buj", "Tasks/../up.buj", "Tasks/sub/nested.buj",
                                  "Tasks\\..\\back.buj"}));
  // The archive's own folder is only shown to the user; it has no effect on where files go, as the
  // checks below prove.
  EXPECT_EQ(import.ReadPrefsSummary().TaskFolder, dir.File("autostart"));
  const TImportResult result = import.Import(true, ini, confirmed, dir.File("default/"));
  EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  EXPECT_EQ(result.Count, 2);

  // Only the settings file and the two task files exist, all inside "box".
  QStringList written;
  // Hidden and system entries are listed as well, so that a file written under an unusual name
  // cannot be missed.
  QDirIterator it(dir.Path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    written << QDir(dir.Path()).relativeFilePath(it.next());
  written.sort();
  EXPECT_EQ(written, QStringList({"box/tarnwick.ini", "box/tasks/also good.rsj", "box/tasks/good.buj", "evil.zip"}));
  EXPECT_FALSE(QFileInfo::exists(dir.File("autostart")));
  // The archive's folder was not taken: the settings point at the confirmed one.
  EXPECT_EQ(ReadIniString(ini, "Config", "JobDir", ""), confirmed);
  EXPECT_EQ(ReadIniString(ini, "Config", "WaitTime", ""), "7");
}

TEST(SettingsImport, AnArchiveWhoseFirstEntryIsNoSettingsFileImportsTasksOnlyWithoutPrefs)
{
  TTempDir dir;
  const QString zip = dir.File("tasks.zip");
  const TToolResult made = RunPython("import sys, zipfile\n"
                                     "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                     "z.writestr('Tasks/first.buj', b'[Global]\\r\\n')\n"
                                     "z.writestr('Tasks/second.buj', b'[Global]\\r\\n')\n"
                                     "z.close()\n",
                                     {zip});
  ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
  const QString ini = dir.Write("tarnwick.ini", "[Config]\r\nWaitTime=3\r\n");
  {
    // The block ends the first import before the archive is opened again for the second try.
    TSettingsImport import(zip);
    EXPECT_TRUE(import.SettingsEntry().isEmpty());
    // Preferences are asked for, but the archive has none. The import then stops as a whole: no
    // task comes in either, and the settings file keeps its bytes.
    const TImportResult result = import.Import(true, ini, dir.File("tasks/"), dir.File("tasks/"));
    EXPECT_EQ(result.Error, "Program preferences not found - Import canceled!");
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(dir.Read("tarnwick.ini"), "[Config]\r\nWaitTime=3\r\n");
  }
  TSettingsImport import(zip);
  // Entry 0 is never a task: only the second one comes in.
  EXPECT_EQ(import.TaskFiles(), QStringList{"second.buj"});
  // Without preferences the same archive is accepted, and one task is counted.
  EXPECT_EQ(import.Import(false, ini, dir.File("tasks/"), dir.File("tasks/")).Count, 1);
  EXPECT_TRUE(QFileInfo::exists(dir.File("tasks/second.buj")));
}

TEST(SettingsImport, AnArchiveThatIsNoZipIsReportedAsAnError)
{
  TTempDir dir;
  // The constructor opens the archive, so both a file of another kind and a missing one are
  // noticed there, before any other method can be called.
  EXPECT_THROW(TSettingsImport(dir.Write("no.zip", "plain text, no archive")), EZipError);
  EXPECT_THROW(TSettingsImport(dir.File("missing.zip")), EZipError);
}

TEST(SettingsExport, AnEmptyTaskFolderGivesAnArchiveWithTheSettingsFileOnly)
{
  TTempDir dir;
  const QString ini = dir.Write("tarnwick.ini", "[Config]\r\n");
  QDir().mkpath(dir.File("tasks"));
  // No task file is no failure: the export succeeds with a count of 0. The folder is given without
  // a closing slash here, unlike in the other tests.
  const TExportResult result = ExportSettingsArchive(dir.File("TnSave.zip"), ini, dir.File("tasks"), {});
  EXPECT_TRUE(result.Error.isEmpty());
  EXPECT_EQ(result.Count, 0);
  EXPECT_EQ(PyZipEntries(dir.File("TnSave.zip")), "tarnwick.ini");
}

TEST(SettingsExport, AMissingSettingsFileIsAnErrorAndLeavesNoArchive)
{
  TTempDir dir;
  // The settings file is required, in contrast to the tasks. Its absence must not leave an empty
  // or half-made archive behind that could pass for a good export.
  const TExportResult result = ExportSettingsArchive(dir.File("TnSave.zip"), dir.File("none.ini"), dir.Path(), {});
  EXPECT_FALSE(result.Error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir.File("TnSave.zip")));
}
