// The preferences without their window: the log mode bits, custom colours,
// drive identifier and security-copy names; the settings file keeping
// folders from the command line; the settings folder moving; the file
// manager's folder action.
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/ValueStore.h"
#include "main/AutostartEntry.h"
#include "main/CommandLine.h"
#include "main/FolderAction.h"
#include "main/PrefsRules.h"
#include "main/ProgramSettings.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// BuildLogMode combines a level of 0 to 3 with one bit per permitted box and drops the boxes the
// level does not allow. The second row ticks everything at level 0 and gets 8 | 16 | 32 = 56: the
// first four boxes are lost and the last three stay.
TEST(PrefsRules, LogModeKeepsOnlyTheBitsItsLevelAllows)
{
  struct TCase {
    TLogModeControls Controls;
    int Expected;
  };
  // The fourth box is worth 4 at levels 1 and 2 and nothing at 0 and 3. The second box is worth
  // 256 in the row that ticks the first box too, and nothing in the last row, where the first box
  // is off.
  const TCase cases[] = {
      // Off with a task log, deletion, printing and warnings: none of them.
      {{0, true, true, true, true, false, false, false}, 0},
      {{0, true, true, true, true, true, true, true}, 8 | 16 | 32},
      // Short with warnings; long with skipped files; verbose has no such box.
      {{1, false, false, false, true, false, false, false}, 1 | 4},
      {{2, true, true, false, true, false, false, false}, 2 | 4 | 512 | 256},
      {{3, true, false, true, true, false, false, false}, 3 | 512 | 64},
      // The default log file never deletes previous entries.
      {{1, false, true, false, false, false, false, false}, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(BuildLogMode(c.Controls), c.Expected) << c.Expected;
    // The way back starts from the number, because dropped boxes are not in it: the first row has
    // four ticked boxes, gives 0, and nothing could restore them from that. So the rule is that
    // rebuilding gives the same number, not the same boxes.
    const TLogModeControls back = SplitLogMode(c.Expected);
    EXPECT_EQ(BuildLogMode(back), c.Expected);
  }
  // 57 is 1 + 8 + 16 + 32: the three boxes that the table ticks at level 0 must survive at level 1
  // as well.
  EXPECT_EQ(BuildLogMode(SplitLogMode(57)), 57);
}

TEST(PrefsRules, CustomColorsFillFreeEntriesThenReplaceTheirSlot)
{
  // An entry takes its letter from its position, A to P, and its value is written as six hex
  // digits. The last argument names the slot to overwrite and comes into play when the list is
  // full.
  QStringList colors;
  AddCustomColor(colors, 0xA0FFFF, 0);
  AddCustomColor(colors, 0x0000FF, 1);
  AddCustomColor(colors, 0x0000FF, 1);  // there already
  EXPECT_EQ(colors, QStringList({"ColorA=A0FFFF", "ColorB=0000FF"}));
  // FFFFFFFF marks a free entry. It is filled in place, so the list keeps two entries and no
  // ColorC is appended.
  colors = {"ColorA=112233", "ColorB=FFFFFFFF"};
  AddCustomColor(colors, 0x445566, 1);
  EXPECT_EQ(colors, QStringList({"ColorA=112233", "ColorB=445566"}));
  colors.clear();
  // Sixteen different colours go in with slot 0, and still none replaces ColorA while there is
  // room: 0 becomes ColorA=000000 and 15 becomes ColorP=00000F.
  for (int i = 0; i < 16; ++i)
    AddCustomColor(colors, i, 0);
  EXPECT_EQ(colors.last(), "ColorP=00000F");
  // Now there is neither room nor a free entry, so slot 1 is overwritten and the size stays at 16.
  AddCustomColor(colors, 0xABCDEF, 1);
  EXPECT_EQ(colors.size(), 16);
  EXPECT_EQ(colors[1], "ColorB=ABCDEF");
  EXPECT_EQ(CustomColorValue("ColorB=ABCDEF"), 0xABCDEF);
  // No six-digit colour can be -1, so a free entry is not mistaken for white.
  EXPECT_EQ(CustomColorValue("ColorC=FFFFFFFF"), -1);
}

TEST(PrefsRules, DriveIdAndSecurityCopyNamesGetTheirDefaults)
{
  EXPECT_EQ(CompleteDriveId("Backup"), "Backup?");
  // The question mark is not doubled when the identifier already ends with one.
  EXPECT_EQ(CompleteDriveId("Drv?"), "Drv?");
  TTnSecCopySettings names;
  FillSecCopyDefaults(names);
  EXPECT_EQ(names.BakPrefix, "~");
  EXPECT_EQ(names.SyncPrefix, "_");
  EXPECT_EQ(names.BakSuffix, "bak");
  EXPECT_EQ(names.SyncSuffix, "sync");
  names.BakSuffix = "old";
  // A second fill must not undo a name that was set in the meantime.
  FillSecCopyDefaults(names);
  EXPECT_EQ(names.BakSuffix, "old");
}

TEST(MainConfig, FoldersFromTheCommandLineAreNotLostWhenTheSettingsAreSaved)
{
  TProgramHome home;
  InitBuConsts();
  const QString ini = home.Config() + "tarnwick.ini";
  QDir().mkpath(home.Config());
  // The stored folders and those from the command line have different names, so each check below
  // shows where its value came from.
  WriteIniString(ini, "Config", "JobDir", home.Path("stored-tasks/"));
  WriteIniString(ini, "Config", "ProtDir", home.Path("stored-logs/"));
  WriteIniString(ini, "Config", "TempDir", home.Path("stored-temp/"));
  TCmdLineState cmd;
  ReadCommandLine(cmd, {"/taskdir:" + home.Path("cmd-tasks"), "/logdir:" + home.Path("cmd-logs"),
                        "/tempdir:" + home.Path("cmd-temp")},
                  QString());
  TMainSettings s = LoadMainSettings(cmd, home.Config(), TIniLoc::ilNormal);
  EXPECT_EQ(s.TaskFolder, home.Path("cmd-tasks/"));
  // These two changes have nothing to do with the folders. Reading them back proves that the file
  // was really written; without them, the unchanged JobDir would also pass if nothing had been
  // saved.
  TnSettings.ViewSettings.AutoWaitTime = 17;
  s.LastExportDir = home.Path("usb");
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
    WriteMainConfig(f, s, TnSettings);
    f.Save();
  }
  EXPECT_EQ(ReadIniString(ini, "Config", "JobDir", ""), home.Path("stored-tasks/"));
  EXPECT_EQ(ReadIniString(ini, "Config", "ProtDir", ""), home.Path("stored-logs/"));
  EXPECT_EQ(ReadIniString(ini, "Config", "TempDir", ""), home.Path("stored-temp/"));
  EXPECT_EQ(ReadIniString(ini, "Config", "WaitTime", ""), "17");
  EXPECT_EQ(ReadIniString(ini, "Config", "LastExport", ""), home.Path("usb"));
  // The next start without options finds them.
  TCmdLineState plain;
  const TMainSettings again = LoadMainSettings(plain, home.Config(), TIniLoc::ilNormal);
  EXPECT_EQ(again.TaskFolder, home.Path("stored-tasks/"));
  EXPECT_EQ(again.LastExportDir, home.Path("usb"));
}

TEST(MainConfig, MovingTheSettingsFolderCopiesTheSettingsAndTheConfigurationFile)
{
  TProgramHome home;
  InitBuConsts();
  QDir().mkpath(home.Config());
  TCmdLineState cmd;
  const TMainSettings s = LoadMainSettings(cmd, home.Config(), TIniLoc::ilNormal);
  WriteIniString(s.IniName, "Config", "WaitTime", "9");
  SetCfgFileName(home.Config() + "Tarnwick.cfg");
  WriteIniString(CfgFileName(), "Config", "DarkMode", "1");

  // An ini folder chosen: the key is stored and the files go there.
  const QString chosen = home.Path("elsewhere/");
  // SetIniPath stores the choice and MoveSettingsFolder brings the files there. The checks cover
  // both: the file names and contents first, then the stored path through GetIniPath.
  SetIniPath(chosen);
  const TMainSettings moved = MoveSettingsFolder(s, chosen, TIniLoc::ilValueStore);
  EXPECT_EQ(moved.IniName, chosen + "tarnwick.ini");
  // The global IniName has to follow the returned settings, or code that reads the global would go
  // on using the old file.
  EXPECT_EQ(IniName, moved.IniName);
  EXPECT_EQ(CfgFileName(), chosen + "Tarnwick.cfg");
  EXPECT_EQ(ReadIniString(moved.IniName, "Config", "WaitTime", ""), "9");
  EXPECT_EQ(ReadIniString(chosen + "Tarnwick.cfg", "Config", "DarkMode", ""), "1");
  EXPECT_EQ(GetIniPath(QString()), chosen);

  // "Default" again: only the value goes, other values of the key stay.
  WriteStoredValue(TValueRoot::CurrentUser, SuiteValueKey, "Other", "kept");
  // Only the moved file gets the 11. Should the first move have left its source in place, that
  // file still says 9, so reading 11 after the return shows that the newer settings replaced it.
  WriteIniString(moved.IniName, "Config", "WaitTime", "11");
  SetIniPath(QString());
  const TMainSettings back = MoveSettingsFolder(moved, home.Config(), TIniLoc::ilNormal);
  EXPECT_EQ(back.IniName, home.Config() + "tarnwick.ini");
  EXPECT_EQ(ReadIniString(back.IniName, "Config", "WaitTime", ""), "11");
  EXPECT_TRUE(GetIniPath(QString()).isEmpty());
  QString other;
  EXPECT_TRUE(ReadStoredValue(TValueRoot::CurrentUser, SuiteValueKey, "Other", &other));
  EXPECT_EQ(other, "kept");
}

TEST(FolderAction, TheEntryStartsTheProgramWithOneArgumentPerWord)
{
  TTempDir dir;
  // Both variables point into the temporary folder, so the test neither finds nor changes entries
  // of the real user or system.
  TEnvVar data("XDG_DATA_HOME", QFile::encodeName(dir.File("data")));
  TEnvVar system("XDG_DATA_DIRS", QFile::encodeName(dir.File("system")));
  EXPECT_FALSE(FolderMenuInstalled());
  EXPECT_FALSE(FolderMenuInstalledForAll());
  // The blank and the quotation mark in the path are there to test the quoting of the Exec line.
  const QString program = dir.File("my programs/tarn\"wick");
  // Mind the first argument: false installs the entry, and true, further down, removes it.
  ASSERT_TRUE(SetFolderContextMenu(false, program));
  EXPECT_TRUE(FolderMenuInstalled());
  const QString path = FolderActionPath();
  EXPECT_EQ(path, dir.File("data/kio/servicemenus/tarnwick-backup-folder.desktop"));
  EXPECT_TRUE(QFileInfo(path).isExecutable());
  // Python's configparser reads it; shlex splits the Exec line as the
  // desktop entry rules do for these characters.
  const TToolResult r = RunPython("import configparser, shlex, sys\n"
                                  "c = configparser.ConfigParser(interpolation=None)\n"
                                  "c.optionxform = str\n"
                                  "c.read(sys.argv[1])\n"
                                  "print(c['Desktop Entry']['MimeType'])\n"
                                  "a = c['Desktop Action tarnwickBackupFolder']\n"
                                  "print(a['Name'])\n"
                                  "for w in shlex.split(a['Exec'].replace('\\\\\\\\', '\\\\')): print(w)\n",
                                  {path});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // Two layers are undone in the script: the replace halves the backslashes of the desktop file's
  // string value, then shlex resolves the quoting. The program path must come out as one word in
  // spite of its blank and quotation mark.
  EXPECT_EQ(Out(r).split('\n'), QStringList({"inode/directory;", "Backup this folder using Tarnwick ..", program,
                                             "/hide", "/dir:%f"}));
  ASSERT_TRUE(SetFolderContextMenu(true, program));
  EXPECT_FALSE(FolderMenuInstalled());
  // An installation for all users owns its own entry.
  QDir().mkpath(dir.File("system/kio/servicemenus"));
  // An empty file is enough here, because the check is about its presence and not its contents.
  QFile all(dir.File("system/kio/servicemenus/tarnwick-backup-folder.desktop"));
  ASSERT_TRUE(all.open(QIODevice::WriteOnly));
  all.close();
  EXPECT_TRUE(FolderMenuInstalledForAll());
}
