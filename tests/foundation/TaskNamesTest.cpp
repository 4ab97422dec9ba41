/*
 * Checks the names and texts worked out from task files and settings: log file names, source
 * summaries, mode texts, task kinds and special file names. The fixture fixes the placeholder
 * clock and replaces the global folders and settings, so the expected strings can be written out
 * in full. Tests read a task file from the fixture folder or write keys into a TMemIniFile, then
 * compare the text that comes back. Where a volume has to be found, the fake volumes must be set
 * up before the name is asked for.
 */
#include "foundation/IniFileUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "tests/foundation/FakeVolumes.h"
#include "tests/support/Fixtures.h"
#include "tests/support/GlobalState.h"

#include <gtest/gtest.h>

namespace {

QString Task(const QString& name)
{
  return FixturePath("tasks/" + name);
}

class TaskNames : public ::testing::Test {
protected:
  // With this clock %date% gives 2026-03-05 and %year% gives 2026, whatever day the tests run.
  void SetUp() override { SetPlaceholderClock([] { return QDateTime(QDate(2026, 3, 5), QTime(8, 30)); }); }
  // The clock is set through a free function and not held by the fixture, so it has to be taken
  // back here or it would carry over into later tests.
  void TearDown() override { SetPlaceholderClock({}); }

private:
  // Must stay ahead of FDefLog: members are built in the order they are declared, and the default
  // log name is put together from the replaced IniFolder.
  TSavedValue<QString> FIniFolder{IniFolder, "/home/anna/.config/Tarnwick/"};
  TSavedValue<QString> FDefLog{DefLogName, IniFolder + "Tarnwick.log"};
  TSavedValue<TTnSettings> FSettings{TnSettings, TTnSettings()};
  TDefaultLocale FEnglish;
};

}  // namespace

TEST_F(TaskNames, BackupLogNamesFromTaskFiles)
{
  EXPECT_EQ(GetBackupLogFileName(Task("daily.buj")), "/home/anna/.config/Tarnwick/daily.log");
  // No usable log name, a file that is not there and an empty path all end at the default log.
  EXPECT_EQ(GetBackupLogFileName(Task("nolog.buj")), DefLogName);
  EXPECT_EQ(GetBackupLogFileName(Task("missing.buj")), DefLogName);
  EXPECT_EQ(GetBackupLogFileName(""), DefLogName);
  // The destination names a volume that is not there: expanded unresolved.
  EXPECT_EQ(GetBackupLogFileName(Task("away.buj")), ":Travel:/bak/logs/away-2026-03-05.log");
}

TEST_F(TaskNames, BackupLogInADestinationOnAVolumeThatIsThere)
{
  TFakeVolumes volumes;
  // ":BACKUP:/bak/%volume%/%v#3%" with the first source's volume and run 5.
  EXPECT_EQ(GetBackupLogFileName(Task("travel.buj")),
            volumes.Mount("usb") + "/bak/Photos/2/logs/travel-2026-03-05.log");
}

TEST_F(TaskNames, RestoreVerifyAndCleanupLogNames)
{
  EXPECT_EQ(GetTaskLogFileName("Restore", Task("restore.rsj")), "/home/anna/.config/Tarnwick/restore-2026-03.log");
  EXPECT_EQ(GetTaskLogFileName("Verify", Task("verify.vfj")), "/var/log/tn/verify.log");
  EXPECT_EQ(GetTaskLogFileName("Cleanup", Task("cleanup.cuj")), DefLogName);
  // The kind given first must fit the section in the file: restore.rsj has a log name for Restore,
  // but for Verify the result is the default log.
  EXPECT_EQ(GetTaskLogFileName("Verify", Task("restore.rsj")), DefLogName);  // another section
}

TEST_F(TaskNames, LogNamesFromPatterns)
{
  EXPECT_EQ(MakeLogFileName("", "/t/a.buj", "", true), "");
  EXPECT_EQ(MakeJobLogFileName("%taskname%.log", ""), "");  // no task to name it after
  EXPECT_EQ(MakeJobLogFileName("%taskname%_%year%.log", "/t/job.buj"), "job_2026.log");
  // A bare name is put into the settings folder, while an absolute path as on the next line stays
  // as it is.
  EXPECT_EQ(MakeLogFilePath("%taskname%.log", "/t/job.buj", true), "/home/anna/.config/Tarnwick/job.log");
  EXPECT_EQ(MakeLogFilePath("/var/log/x.log", "", true), "/var/log/x.log");
  EXPECT_EQ(MakeBackupLogFileName("%dest%/run.log", "/t/a.buj", "/srv/b"), "/srv/b/run.log");
  // The destination's volume cannot be found, so a pattern that needs %dest% falls back to the
  // default log. The next pattern does not use %dest% and still works with the same destination.
  EXPECT_EQ(MakeBackupLogFileName("%dest%/run.log", "/t/a.buj", ":Absent:/b"), DefLogName);
  EXPECT_EQ(MakeBackupLogFileName("run-%date%.log", "/t/a.buj", ":Absent:/b"), "run-2026-03-05.log");
  // A task's name goes in as it is, never expanded as placeholders.
  EXPECT_EQ(MakeJobLogFileName("%taskname%-%date%.log", "/t/%date% %dest%.buj"), "%date% %dest%-2026-03-05.log");
}

TEST_F(TaskNames, SummaryOfTheSourcesAndTheirTotals)
{
  // The high word counts units of 4 GiB and the low word has to be taken as unsigned: 4 + 2 = 6
  // GiB. Taken as signed it would give 4 - 2 = 2 GiB.
  const TMemIniFile ini(Task("daily.buj"));
  // The second source is disabled; the third copied 10,000 files and 6 GiB
  // (high word 1, low word 0x80000000 stored as a negative number).
  EXPECT_EQ(GetSourceDirsText(ini),
            "  /home/anna/Documents\r\n  /home/anna/Music\r\n  11,200 files totaling 6.05 GiB");
  EXPECT_EQ(GetSourceDirsText(TMemIniFile(Task("nolog.buj"))), "No directory specified!");

  TFakeVolumes volumes;
  TMemIniFile one(Task("none.buj"));
  // Two sources are announced but only Dir000 is filled here; the second adds no line and no files
  // to the text.
  one.WriteInteger("Global", "DirCount", 2);
  one.WriteBool("Dir000", "Enabled", true);
  // The path lies below the mount point, and the text shows the volume label in its place, without
  // the slash at the end.
  one.WriteString("Dir000", "Source", volumes.Mount("usb") + "/photos/");
  one.WriteString("Dir000", "Volume", "BACKUP");
  one.WriteInteger("Dir000", "FileCount", 1);
  // 1536 / 1024 gives 1.50 KiB, and a count of one takes the singular "file".
  one.WriteInteger("Dir000", "ByteCountL", 1536);
  EXPECT_EQ(GetSourceDirsText(one), "  :BACKUP:/photos\r\n  1 file totaling 1.50 KiB");
  one.WriteBool("Dir000", "Enabled", false);
  EXPECT_EQ(GetSourceDirsText(one), "  No files");
}

TEST_F(TaskNames, BackupModeTexts)
{
  // SyncMode 0 leaves the choice to the flags: with ClearDest set, ArchBit and UseArch pick one of
  // four texts, and without it even both of them together give Update. Values 1 to 3 have their
  // own texts, and 9 reads as Off.
  const struct {
    bool clear, arch, use;
    int sync;
    QString text;
  } cases[] = {
      {true, true, false, 0, "Backup mode: Full (new)"},
      {true, false, true, 0, "Backup mode: Differential"},
      {true, true, true, 0, "Backup mode: Incremental"},
      {true, false, false, 0, "Backup mode: Update"},
      {false, true, true, 0, "Backup mode: Update"},
      {false, false, false, 1, "Update/Synchronize - All files"},
      {false, false, false, 2, "Update/Synchronize - Selected files, retain other"},
      {false, false, false, 3, "Update/Synchronize - Selected files, delete other"},
      {false, false, false, 9, "Update/Synchronize - Off"},
  };
  for (const auto& c : cases) {
    TMemIniFile ini(Task("none.buj"));
    ini.WriteBool("Global", "ClearDest", c.clear);
    ini.WriteBool("Global", "ArchBit", c.arch);
    ini.WriteBool("Global", "UseArch", c.use);
    ini.WriteInteger("Global", "SyncMode", c.sync);
    EXPECT_EQ(GetBackupModeText(ini), c.text);
  }
  EXPECT_EQ(GetBackupModeText(TMemIniFile(Task("daily.buj"))), "Backup mode: Full (new)");
}

TEST_F(TaskNames, LogModeTexts)
{
  // The two low bits choose the level and the higher ones add letters. Bit 4 shows as W in the
  // short mode but as S in the long one, and E (0x80) is written before P (0x40).
  EXPECT_EQ(GetLogModeText(1 + 4 + 0x40 + 0x80), "Short (WEP)");
  EXPECT_EQ(GetLogModeText(2 + 0x40), "Long (P)");
  EXPECT_EQ(GetLogModeText(2 + 4), "Long (S)");
  EXPECT_EQ(GetLogModeText(3 + 0x80), "Verbose (E)");
  EXPECT_EQ(GetLogModeText(1), "Short");
  // Level 0 is Off, and the P that 0x40 would add is not shown.
  EXPECT_EQ(GetLogModeText(0x40), "Off");
  TnSettings.LogSettings.LogMode = 0x1D6;  // long, warnings, restore log, print, "E", delete
  // Bit 16 is set in 0x1D6, so the flags come back reduced to 2 + 4 + 0x40 = 0x46; 0x10, 0x80 and
  // 0x100 are dropped.
  EXPECT_EQ(GetLogModeFlags(16), 0x46);
  // 0x1D6 is 0x100 + 0x80 + 0x40 + 0x10 + 4 + 2, so neither 8 nor 32 is set and the result is 0.
  EXPECT_EQ(GetLogModeFlags(8 | 32), 0);
  EXPECT_EQ(GetLogIndent(3), "     -> ");
  EXPECT_EQ(GetLogIndent(1), "      ");
}

TEST_F(TaskNames, KindsLayoutsAndSpecialFiles)
{
  // In a list of tasks the first one decides the kind.
  EXPECT_EQ(GetTaskTypeName("a.vfj,b.buj"), "Verify task");
  EXPECT_EQ(GetTaskTypeName("x.RSJ"), "Restore task");
  EXPECT_EQ(GetTaskTypeName("c.cuj"), "Cleanup task");
  EXPECT_EQ(GetTaskTypeName(""), "Backup task");
  // The number is a position in the text, not the index of an item: 4 falls into "cd", and a
  // position past the end gives the last item.
  EXPECT_EQ(GetCommaItemAt("ab,cd,ef", 4), "cd");
  EXPECT_EQ(GetCommaItemAt("ab,cd,ef", 2), "ab");
  EXPECT_EQ(GetCommaItemAt("ab,cd,ef", 0), "ab");
  EXPECT_EQ(GetCommaItemAt("ab,cd,ef", 99), "ef");

  EXPECT_EQ(GetDestModeText(0, 0), "Separate files - Separate directories for drives");
  EXPECT_EQ(GetDestModeText(3, 1000), "Separate files - Separated by root directory");
  EXPECT_EQ(GetDestModeText(4, 0), "Zip archive(s) - All files into one zip archive");
  // The size limit is shown for the zip layout; mode 3 above ignores its 1000, and a limit of 0
  // adds nothing.
  EXPECT_EQ(GetDestModeText(6, 1024 * 1024), "Zip archive(s) - Separated by drive and subdirectory (<= 1.00 MiB)");
  EXPECT_EQ(GetDestModeText(8, 0), "");

  EXPECT_TRUE(IsInternalFile(true, "$timestamp.TNU"));
  EXPECT_TRUE(IsInternalFile(true, "VssBackupDoc.xml"));
  EXPECT_FALSE(IsInternalFile(false, "$TimeStamp.tnu"));
  EXPECT_TRUE(IsLinkFile("dir.TnLink"));
  // The ending counts only with its dot; a file merely called tnlink is an ordinary one.
  EXPECT_FALSE(IsLinkFile("tnlink"));
  EXPECT_EQ(GetCryptMode(""), 0);
  // The length of the password decides: 15 characters still give mode 1, and from 16 on the test
  // expects 3.
  EXPECT_EQ(GetCryptMode(QString(15, 'x')), 1);
  EXPECT_EQ(GetCryptMode(QString(16, 'x')), 3);
  EXPECT_EQ(DirSectionName(7), "Dir007");
}
