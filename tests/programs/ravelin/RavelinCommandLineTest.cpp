/*
 * Checks how command line arguments become the start state of the restore window. Each table row
 * pairs arguments with the fields expected from them; the parameterised test fills in real paths,
 * presets a stored mode and source, and lets ReadRavelinCommandLine change them. A separate test
 * passes in the arguments the main program builds, so that writer and reader of the format must
 * agree.
 */
#include "programs/ravelin/RavelinCommandLine.h"

#include "main/MainMenuCommands.h"
#include "programs/ravelin/RavelinSettings.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ravelin;

namespace {

// "<b>" stands for a backup folder that exists, "<cwd>" for the current one.
struct TCmdCase {
  const char* Name;
  QStringList Args;
  int Mode;
  // In the rows that end with ZipMode on, Source keeps its stored value and the folder goes into
  // ZipArchive instead.
  bool ZipMode;
  bool Dark;
  // Always ends with a slash; "/stored/" means that the preset source was left alone.
  const char* Source;
  // Bare names, relative to Source.
  QStringList FileList;
  const char* ZipArchive;
};

// Has to stay in the namespace of TCmdCase, where GoogleTest finds it by argument lookup; a
// failure then names the row instead of dumping bytes.
void PrintTo(const TCmdCase& c, std::ostream* os)
{
  *os << c.Name;
}

// Any argument, even an ignored one, moves Mode from the stored whole directory to selected files,
// unless /dir, /d or /sched chooses.
const TCmdCase CmdCases[] = {
    {"nothing keeps the stored state", {}, ModeWholeDirectory, false, false, "/stored/", {}, ""},
    {"one backup file", {"<b>/doc.txt.gz"}, ModeSelectedFiles, false, false, "<b>/", {"doc.txt.gz"}, ""},
    {"several files", {"<b>/a.gz", "<b>/b.enc"}, ModeSelectedFiles, false, false, "<b>/", {"a.gz", "b.enc"}, ""},
    {"whole directory of a path", {"/dir", "/path:<b>"}, ModeWholeDirectory, false, false, "<b>/", {}, ""},
    {"whole directory selects no files", {"/dir", "<b>/a.gz"}, ModeWholeDirectory, false, false, "<b>/", {}, ""},
    {"schedule", {"/SCHED", "/path:<b>/"}, ModeFromSchedule, false, false, "<b>/", {}, ""},
    {"d is dir", {"/d"}, ModeWholeDirectory, false, false, "/stored/", {}, ""},
    {"da is dark", {"/da"}, ModeSelectedFiles, false, true, "/stored/", {}, ""},
    {"zip page on a folder", {"/zip", "/path:<b>"}, ModeSelectedFiles, true, false, "/stored/", {}, "<b>/*.zip"},
    {"zip page on a missing folder", {"/zip", "/path:<b>/gone"}, ModeSelectedFiles, true, false, "/stored/", {}, ""},
    {"relative archive below path", {"set.zip", "/path:<b>"}, ModeSelectedFiles, true, false, "/stored/", {}, "<b>/set.zip"},
    {"relative file below path", {"-path:<b>", "doc.gz"}, ModeSelectedFiles, false, false, "<b>/", {"doc.gz"}, ""},
    {"relative file below the current folder", {"doc.gz"}, ModeSelectedFiles, false, false, "<cwd>/", {"doc.gz"}, ""},
    {"a file decides against zip", {"/zip", "<b>/doc.txt.gz"}, ModeSelectedFiles, false, false, "<b>/", {"doc.txt.gz"}, ""},
    {"archive name without extension", {"/zip", "TN-Zip", "/path:<b>"}, ModeSelectedFiles, true, false, "/stored/", {}, "<b>/TN-Zip.zip"},
    {"double dashes", {"--zip", "--path:<b>"}, ModeSelectedFiles, true, false, "/stored/", {}, "<b>/*.zip"},
    {"a bare slash is no option", {"/"}, ModeSelectedFiles, false, false, "/stored/", {}, ""},
    {"unknown options are ignored", {"/force", "/ini:x"}, ModeSelectedFiles, false, false, "/stored/", {}, ""},
    {"an absolute path is a file", {"<b>/sub/x.enc"}, ModeSelectedFiles, false, false, "<b>/sub/", {"x.enc"}, ""},
};

// The table holds plain text because the temporary folder is known only when the test runs.
QString Fill(const char* text, const QString& b, const QString& cwd)
{
  return QString::fromUtf8(text).replace("<b>", b).replace("<cwd>", cwd);
}

class RavelinCommandLine : public ::testing::TestWithParam<TCmdCase> {};

TEST_P(RavelinCommandLine, SetsTheStartState)
{
  const TCmdCase& c = GetParam();
  TTempDir dir;
  QDir().mkpath(dir.File("backup"));
  // The only file that exists; a.gz, b.enc and set.zip are never written, so those rows show that
  // names are taken without one.
  dir.Write("backup/doc.txt.gz", "x");
  const QString b = dir.File("backup");
  const QString cwd = dir.File("here");
  QStringList args;
  for (const QString& a : c.Args)
    args << QString(a).replace("<b>", b);

  TStartState state;
  state.Mode = ModeWholeDirectory;
  state.Source = "/stored/";
  ReadRavelinCommandLine(args, cwd, state);
  EXPECT_EQ(state.Mode, c.Mode);
  EXPECT_EQ(state.ZipMode, c.ZipMode);
  EXPECT_EQ(state.UseDarkMode, c.Dark);
  EXPECT_EQ(state.Source, Fill(c.Source, b, cwd));
  EXPECT_EQ(state.FileList, c.FileList);
  EXPECT_EQ(state.ZipArchive, Fill(c.ZipArchive, b, cwd));
  // ZipFileMode has no column of its own: it must be on exactly when an archive was set.
  EXPECT_EQ(state.ZipFileMode, !state.ZipArchive.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, RavelinCommandLine, ::testing::ValuesIn(CmdCases));

// The main program's "Restore files" and "Restore from zip archive".
TEST(RavelinCommandLine, TheMainProgramsUtilitiesOpenTheBackupOfTheTask)
{
  TTempDir dir;
  // Blanks, a dollar sign and quotes would be changed by a shell; the path must come through the
  // argument list untouched.
  const QString dest = dir.File("my backups/$HOME 'q'");
  QDir().mkpath(dest);
  TStartState files;
  ReadRavelinCommandLine(RestoreFilesArguments(false, dest + "/"), dir.Path(), files);
  EXPECT_FALSE(files.ZipMode);
  EXPECT_EQ(files.Source, dest + "/");

  // Writes a task file with the given settings, reads back the arguments made from it and returns
  // the archive they lead to.
  const auto zipState = [&](const QStringList& globals) {
    QStringList lines{"[Global]", "Destination=" + dest};
    lines << globals;
    dir.Write("task.buj", lines.join("\r\n").toUtf8());
    TStartState state;
    ReadRavelinCommandLine(RestoreFromZipArguments(dir.File("task.buj")), dir.Path(), state);
    EXPECT_TRUE(state.ZipMode);
    return state.ZipArchive;
  };
  EXPECT_EQ(zipState({"DestMode=5", "ZipName=TN-Zip-%date%"}), dest + "/*.zip") << "a dated name: the chooser";
  EXPECT_EQ(zipState({"DestMode=4", "ZipName=Weekly"}), dest + "/Weekly.zip");
}

}  // namespace
