/*
 * Checks how a program finds its main program, its settings file and its settings folder, and how
 * it describes itself in text; a table for StrDelete follows. The lookups have an order of
 * preference, and the tests go from the preferred place to the fallback or the empty result. Files
 * live in temporary folders, while the current folder and the path set by SetIniPath reach beyond
 * them, so the tests that change these put them back.
 */
#include "programs/common/ProgramHelpers.h"

#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Returns the full path of a script that only exits with code 0; the lookups are compared with
// this path.
QString MakeProgram(const TTempDir& dir, const QString& name)
{
  return dir.WriteScript(name, "exit 0\n");
}

}  // namespace

TEST(MainProgramPath, BesideTheProgramWinsThenTheStoredValueNeverTheCurrentFolder)
{
  TTempDir dir;
  const QString beside = MakeProgram(dir, "opt/tarnwick");
  const QString stored = MakeProgram(dir, "usr/bin/tarnwick");
  EXPECT_EQ(FindMainProgram(dir.File("opt"), stored), beside);
  EXPECT_EQ(FindMainProgram(dir.File("elsewhere"), stored), stored);
  EXPECT_EQ(FindMainProgram(dir.File("elsewhere"), dir.File("usr/bin/missing")), QString())
      << "a stored value naming a missing file";
  // dir.Write makes a plain file where MakeProgram makes a script, so the right name in the right
  // folder is not enough to be taken.
  dir.Write("plain/tarnwick", "not a program");
  EXPECT_EQ(FindMainProgram(dir.File("plain"), QString()), QString()) << "a file that cannot be started";

  // A program of that name in the current folder is not taken.
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.File("opt"));
  EXPECT_EQ(FindMainProgram(dir.File("elsewhere"), QString()), QString());
  EXPECT_EQ(FindMainProgram(QString(), QString()), QString());
  // The current folder belongs to the whole process. The checks above use EXPECT, so a failed one
  // still reaches this line.
  QDir::setCurrent(old);
}

TEST(MigrateIniFile, CopiesFromTheDefaultFolderOnlyWhenTheFileIsMissing)
{
  TProgramHome home("ravelin");
  const QString defaultFile = home.Config() + "Ravelin.ini";
  QDir().mkpath(home.Config());
  QFile f(defaultFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("default settings");
  f.close();

  EXPECT_TRUE(MigrateIniFile(defaultFile)) << "the default file itself";
  EXPECT_EQ(ReadWholeFile(defaultFile), "default settings");

  const QString usb = home.Path("usb/Tools/Ravelin.ini");
  QDir().mkpath(home.Path("usb/Tools"));
  EXPECT_TRUE(MigrateIniFile(usb));
  EXPECT_EQ(ReadWholeFile(usb), "default settings");
  EXPECT_EQ(QFileInfo(usb).lastModified(), QFileInfo(defaultFile).lastModified()) << "with the source's times";

  // From here the two files differ, which shows whether the call leaves an existing file alone or
  // copies over it.
  QFile own(usb);
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write("own settings");
  own.close();
  EXPECT_FALSE(MigrateIniFile(usb)) << "both exist";
  EXPECT_EQ(ReadWholeFile(usb), "own settings");

  // The default folder was given Ravelin.ini, which is not copied under another name.
  EXPECT_FALSE(MigrateIniFile(home.Path("usb/Tools/Gantry.ini"))) << "neither exists";
  EXPECT_FALSE(QFileInfo::exists(home.Path("usb/Tools/Gantry.ini")));
}

TEST(ProgramSettingsFolder, StoredFolderElseTheDefaultWhichStandsInForOneThatCannotBeMade)
{
  TProgramHome home("ravelin");
  const QString appPath = home.Config();
  EXPECT_EQ(GetProgramSettingsFolder(appPath), appPath);
  EXPECT_TRUE(QFileInfo(appPath).isDir());

  const QString moved = home.Path("moved/settings/");
  SetIniPath(moved);
  EXPECT_EQ(GetProgramSettingsFolder(appPath), moved);
  EXPECT_TRUE(QFileInfo(moved).isDir());

  TTempDir blocker;
  const QString file = blocker.Write("a-file", "x");
  // No folder can be made below a plain file, so this path fails and the default is returned.
  SetIniPath(file + "/settings/");
  EXPECT_EQ(GetProgramSettingsFolder(appPath), appPath);
  SetIniPath(QString());
}

TEST(ProgramInfoText, NamesTheProgramTheCopyrightAndThePackageWhenTheMainProgramIsThere)
{
  QString title, date;
  // Sets the name and version that GetProgramInfoText prints for the running program, so it has to
  // come first.
  InitProgramInfo("Ravelin", "6.3.0", GetCopyrightLine(), 3, title, date);
  TTempDir dir;
  const QString main = MakeProgram(dir, "tarnwick");

  // Without a main program the text is two lines; 3 keeps all numbers of 6.3.0.
  const QStringList alone = GetProgramInfoText(QString(), "2025-01-02", 3).split("\r\n");
  ASSERT_EQ(alone.size(), 2);
  EXPECT_EQ(alone[0], "Ravelin" + GetBitnessText() + " (Version 6.3.0) - 2025-01-02");
  EXPECT_EQ(alone[1], GetCopyrightText());

  const QStringList full = GetProgramInfoText(main, "2025-01-02", 2).split("\r\n");
  ASSERT_EQ(full.size(), 4);
  EXPECT_EQ(full[2], "Part of program package:");
  EXPECT_TRUE(full[3].startsWith("Tarnwick" + GetBitnessText() + " (Version ")) << full[3].toStdString();
  // With 2 the version has the form 6.3, a single dot; the count holds only while the rest of the
  // line has none.
  EXPECT_EQ(full[3].count('.'), 1) << "cut to two numbers: " << full[3].toStdString();

  // With 0 the version is left out altogether.
  EXPECT_FALSE(GetProgramInfoText(main, "x", 0).split("\r\n").last().contains("Version"));
  EXPECT_EQ(GetProgramInfoText(dir.File("missing"), "x", 3).split("\r\n").size(), 2);
}

struct TStrDeleteCase {
  const char* S;
  int Index;
  int Count;
  const char* Expected;
};

void PrintTo(const TStrDeleteCase& c, std::ostream* os)
{
  *os << c.S << " " << c.Index << " " << c.Count;
}


class StrDeleteTable : public ::testing::TestWithParam<TStrDeleteCase> {};

TEST_P(StrDeleteTable, RemovesOnlyInsideTheText)
{
  const TStrDeleteCase& c = GetParam();
  EXPECT_EQ(StrDelete(c.S, c.Index, c.Count), QString(c.Expected));
}

// Index counts from 1: (2, 3) on abcdef removes b, c and d and leaves aef. A count past the end
// stops at the end, so (3, 99) leaves ab. An index outside 1 to 6, or a count of 0 or less, leaves
// the text as it was.
INSTANTIATE_TEST_SUITE_P(Table, StrDeleteTable,
                         ::testing::Values(TStrDeleteCase{"abcdef", 2, 3, "aef"},
                                           TStrDeleteCase{"abcdef", 1, 1, "bcdef"},
                                           TStrDeleteCase{"abcdef", 6, 1, "abcde"},
                                           TStrDeleteCase{"abcdef", 3, 99, "ab"},
                                           TStrDeleteCase{"abcdef", 0, 2, "abcdef"},
                                           TStrDeleteCase{"abcdef", 7, 1, "abcdef"},
                                           TStrDeleteCase{"abcdef", -1, 1, "abcdef"},
                                           TStrDeleteCase{"abcdef", 2, 0, "abcdef"},
                                           TStrDeleteCase{"abcdef", 2, -3, "abcdef"},
                                           TStrDeleteCase{"", 1, 1, ""}));
