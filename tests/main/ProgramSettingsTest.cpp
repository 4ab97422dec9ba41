/*
 * Checks how the settings file is chosen and what loading it yields. A table covers the file name
 * alone; the other tests run the chain from ReadCommandLine to LoadMainSettings in a temporary
 * home and compare the returned settings with the globals and the stored file.
 */
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "tests/support/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TNameCase {
  const char* Option;
  const char* Expected;  // "S/" is the settings folder, "C/" the current directory
};

// GoogleTest finds this overload by argument type and names a failing case by its option.
void PrintTo(const TNameCase& c, std::ostream* os)
{
  *os << c.Option;
}

class SettingsFileName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(SettingsFileName, FollowsTheOption)
{
  QString expected = QString::fromUtf8(GetParam().Expected);
  // The replacement is case-sensitive, so the "c/" in "/etc/" stays as it is.
  expected.replace("C/", QDir::currentPath() + "/");
  expected.replace("S/", "/cfg/");
  EXPECT_EQ(ChooseSettingsFileName(GetParam().Option, "/cfg", "tarnwick"), expected) << GetParam().Option;
}

// A bare name lands in the settings folder and keeps an extension it has, while a relative path
// starts at the current directory. With a path, only .ini in either case counts as the extension:
// a.conf becomes a.conf.ini. A path ending in a slash gets the program's name.
INSTANTIATE_TEST_SUITE_P(Table, SettingsFileName,
                         ::testing::Values(TNameCase{"", "S/tarnwick.ini"}, TNameCase{"work", "S/work.ini"},
                                           TNameCase{"work.conf", "S/work.conf"},
                                           TNameCase{"sub/work", "C/sub/work.ini"},
                                           TNameCase{"sub/work.INI", "C/sub/work.INI"},
                                           TNameCase{"/etc/tn/a.conf", "/etc/tn/a.conf.ini"},
                                           TNameCase{"/etc/tn/a.ini", "/etc/tn/a.ini"},
                                           TNameCase{"/etc/tn/", "/etc/tn/tarnwick.ini"}));

TEST(MainSettings, CommandLineFoldersWinAndTheStoredOnesStay)
{
  TProgramHome home;
  InitBuConsts();
  const QString ini = home.Path("s/work.ini");
  QDir().mkpath(home.Path("s"));
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
    f.WriteString("Config", "JobDir", home.Path("stored-tasks"));
    f.WriteString("Config", "ProtDir", home.Path("stored-logs"));
    f.WriteInteger("Config", "LastError", 304);
    f.Save();
  }
  TCmdLineState cmd;
  // The log folder is relative on purpose: it is resolved against the stored task folder, giving
  // stored-tasks/logs/.
  ReadCommandLine(cmd, {"/ini:" + ini, "/logdir:logs"}, QString());
  const TMainSettings s = LoadMainSettings(cmd, home.Config(), TIniLoc::ilNormal);
  EXPECT_TRUE(s.Existed);
  EXPECT_EQ(s.IniName, ini);
  EXPECT_EQ(s.IniLoc, TIniLoc::ilCommand);
  EXPECT_EQ(s.TaskFolder, home.Path("stored-tasks") + "/");
  EXPECT_EQ(s.LogFolder, home.Path("stored-tasks/logs") + "/");
  // The log takes its base name from the settings file, work.ini, and not from the program.
  EXPECT_EQ(s.DefLogName, home.Path("stored-tasks/logs/work.log"));
  EXPECT_EQ(s.LastError, 304);
  EXPECT_EQ(TaskFolder, s.TaskFolder);
  // The stored log folder stays in TnSettings unchanged, so a later save cannot replace it with
  // the one from the command line.
  EXPECT_EQ(TnSettings.Directories.LogDir, home.Path("stored-logs"));
  EXPECT_FALSE(TnSettings.Directories.UseLogDir);
  // The runs of this start log there, task logs with relative names too.
  EXPECT_EQ(GetLogDir(), home.Path("stored-tasks/logs") + "/");
  const QString task = home.Path("stored-tasks/t.buj");
  QFile f(task);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Global]\r\nLogName=%taskname%.log\r\n");
  f.close();
  EXPECT_EQ(GetBackupLogFileName(task), home.Path("stored-tasks/logs/t.log"));

  // Clearing the error must touch that key alone, which JobDir shows.
  SaveLastError(ini, 0);
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(ini).ReadInteger("Config", "LastError", -1), 0);
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(ini).ReadString("Config", "JobDir", ""), home.Path("stored-tasks"));
}

TEST(MainSettings, WithoutOptionsTheFileLiesInTheSettingsFolder)
{
  TProgramHome home;
  InitBuConsts();
  TCmdLineState cmd;
  const TMainSettings s = LoadMainSettings(cmd, home.Config(), TIniLoc::ilNormal);
  EXPECT_FALSE(s.Existed);
  // The file name is settled even though no such file exists yet.
  EXPECT_EQ(s.IniName, home.Config() + "tarnwick.ini");
  EXPECT_TRUE(QFileInfo(home.Config()).isDir());
  EXPECT_EQ(s.DefLogName, home.Config() + "tarnwick.log");
}

}  // namespace
