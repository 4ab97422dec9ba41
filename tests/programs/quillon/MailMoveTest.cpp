// Moving a profile's mail data: the list follows the folder, the moved
// tree equals the old one, and a move killed at any step leaves a whole
// profile where the list points.
#include "programs/quillon/QuillonEngine.h"

#include "foundation/IniFileUtils.h"
#include "tests/programs/quillon/ProfileTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillon {
namespace {

class MailMoveTest : public ::testing::Test {
protected:
  MailMoveTest() : Tree(Dir)
  {
    // A reference copy made by a tool nobody here wrote.
    const TToolResult r = RunTool("rsync", {"-a", Tree.Default() + "/", Dir.File("reference") + "/"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QDir().mkpath(Dir.File("docs"));
  }

  TQuillon& Engine()
  {
    TQuillonSetup setup;
    setup.TbApp = Tree.TbApp();
    setup.UserPath = Dir.File("docs/");
    FEngine = std::make_unique<TQuillon>(setup, TQuillonOptions(), Prompts);
    FEngine->ProfileInUse = [this](const QString&) { return ClientOpen; };
    EXPECT_TRUE(FEngine->ReadProfiles());
    FEngine->UseProfile("default-release");
    return *FEngine;
  }
  // The folder the client's list now names for the profile.
  QString ListedFolder() const
  {
    TProfileList list;
    EXPECT_TRUE(ReadProfiles(Tree.TbApp(), list));
    return list.GetFullPath("default-release");
  }
  QByteArray SameAsBefore(const QString& folder) const
  {
    return TProfileTree::Differences(Dir.File("reference"), folder, {});
  }

  TTempDir Dir;
  TProfileTree Tree;
  TScriptedPrompts Prompts;
  bool ClientOpen = false;

private:
  std::unique_ptr<TQuillon> FEngine;
};

TEST_F(MailMoveTest, TheProposedDocumentsMailFolderTakesTheProfileAndTheListFollows)
{
  TN_REQUIRE_TOOL("rsync");
  TQuillon& q = Engine();
  Prompts.Confirms = {true};
  Prompts.Folders = {Dir.File("docs/Mail")};
  ASSERT_TRUE(q.MoveMailData()) << Prompts.Errors.join('\n').toStdString();
  EXPECT_EQ(Prompts.Starts.value(0), Dir.File("docs/Mail"));
  EXPECT_EQ(ListedFolder(), Dir.File("docs/Mail"));
  const TMemIniFile ini(Tree.TbApp() + "profiles.ini");
  EXPECT_EQ(ini.ReadString("Profile0", "IsRelative", ""), "0");
  EXPECT_EQ(SameAsBefore(Dir.File("docs/Mail")), QByteArray());
  // Times too: rsync without -c compares size and modification time.
  EXPECT_EQ(TProfileTree::Differences(Dir.File("reference"), Dir.File("docs/Mail"), {"--no-checksum"}), QByteArray());
  EXPECT_EQ(q.MailDir, Dir.File("docs/Mail"));
  EXPECT_TRUE(q.Changed);
  // The old folder stays, empty.
  EXPECT_TRUE(QDir(Tree.Default()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  ASSERT_EQ(Prompts.Infos.size(), 1);
  EXPECT_TRUE(Prompts.Infos[0].contains(Dir.File("docs/Mail")));
}

TEST_F(MailMoveTest, AFolderBelowTheClientsFolderIsStoredRelative)
{
  TN_REQUIRE_TOOL("rsync");
  TQuillon& q = Engine();
  Prompts.Confirms = {true};
  Prompts.Folders = {Tree.TbApp() + "Profiles/new"};
  ASSERT_TRUE(q.MoveMailData()) << Prompts.Errors.join('\n').toStdString();
  const TMemIniFile ini(Tree.TbApp() + "profiles.ini");
  EXPECT_EQ(ini.ReadString("Profile0", "Path", ""), "Profiles/new");
  EXPECT_EQ(ini.ReadString("Profile0", "IsRelative", ""), "1");
  EXPECT_EQ(q.Profiles.GetPathName("default-release"), "<Thunderbird>/Profiles/new");
  EXPECT_EQ(SameAsBefore(Tree.TbApp() + "Profiles/new"), QByteArray());
  // The proposed folder, not taken, was removed again.
  EXPECT_FALSE(QFileInfo::exists(Dir.File("docs/Mail")));
}

TEST_F(MailMoveTest, RefusedMovesChangeNothing)
{
  TN_REQUIRE_TOOL("rsync");
  TQuillon& q = Engine();
  // Cancelling the folder choice leaves no new empty folder behind.
  Prompts.Confirms = {true};
  EXPECT_FALSE(q.MoveMailData());
  EXPECT_FALSE(QFileInfo::exists(Dir.File("docs/Mail")));
  // The profile's own folder.
  Prompts.Confirms = {true};
  Prompts.Folders = {Tree.Default()};
  EXPECT_FALSE(q.MoveMailData());
  ASSERT_EQ(Prompts.Errors.size(), 1);
  EXPECT_TRUE(Prompts.Errors[0].startsWith("The source directory is the same as the destination directory"));
  // A folder that holds files of its own.
  Dir.Write("full/mine.txt", "mine");
  Prompts.Confirms = {true};
  Prompts.Folders = {Dir.File("full")};
  EXPECT_FALSE(q.MoveMailData());
  EXPECT_EQ(Dir.Read("full/mine.txt"), "mine");
  EXPECT_EQ(QDir(Dir.File("full")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
  // The client has the profile open and stays so.
  ClientOpen = true;
  Prompts.Confirms = {true};
  Prompts.Choices = {0};
  Prompts.Folders = {Dir.File("docs/Mail")};
  EXPECT_FALSE(q.MoveMailData());
  EXPECT_TRUE(Prompts.Errors.last().endsWith("cannot move mail data!"));
  EXPECT_EQ(ListedFolder(), Tree.Default());
  EXPECT_EQ(SameAsBefore(Tree.Default()), QByteArray());
}

// rsync's itemized list of what differs between two trees in content,
// links, modes, times, owners, access lists and extended attributes.
QByteArray MetadataDifferences(const QString& from, const QString& to)
{
  const TToolResult r = RunTool("rsync", {"-rcnlAXtpog", "--out-format=%i %n", from + "/", to + "/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return r.Out;
}

TEST_F(MailMoveTest, AMoveKeepsEveryModeOwnerTimeAccessListAndExtendedAttribute)
{
  TN_REQUIRE_TOOL("rsync");
  TN_REQUIRE_TOOL("setfattr");
  TN_REQUIRE_TOOL("setfacl");
  const QString p = Tree.Default();
  const auto run = [](const QString& tool, const QStringList& args) {
    const TToolResult r = RunTool(tool, args);
    ASSERT_EQ(r.ExitCode, 0) << tool.toStdString() << ": " << r.Err.toStdString();
  };
  // A profile kept to its owner, as the client makes it, and files of other kinds of care.
  run("chmod", {"0700", p});
  run("chmod", {"0750", p + "/Mail"});
  run("chmod", {"0600", p + "/Mail/Local Folders/Inbox"});
  run("chmod", {"0640", p + "/prefs.js"});
  run("setfattr", {"-n", "user.note", "-v", "kept", p + "/Mail/Local Folders/Inbox"});
  run("setfattr", {"-n", "user.folder", "-v", "also", p + "/Mail"});
  run("setfacl", {"-m", "u:nobody:r", p + "/places.sqlite"});
  run("setfacl", {"-d", "-m", "u:nobody:rx", p + "/ImapMail"});
  if (::geteuid() == 0)
    run("chown", {"12345:12346", p + "/session.json.bak"});
  run("touch", {"-h", "-d", "2001-02-03 04:05:06.5", p + "/Mail/Local Folders", p + "/Mail", p + "/ImapMail", p});
  ASSERT_EQ(::symlink("127.0.1.1:+99999", QFile::encodeName(p + "/lock").constData()), 0);
  run("touch", {"-h", "-d", "2002-01-01 00:00", p + "/lock", p});
  // The reference as a tool nobody here wrote copies it.
  QDir(Dir.File("reference")).removeRecursively();
  run("rsync", {"-aAX", p + "/", Dir.File("reference") + "/"});

  TQuillon& q = Engine();
  Prompts.Confirms = {true};
  Prompts.Folders = {Dir.File("docs/Moved")};
  ASSERT_TRUE(q.MoveMailData()) << Prompts.Errors.join('\n').toStdString();
  EXPECT_EQ(MetadataDifferences(Dir.File("reference"), Dir.File("docs/Moved")), QByteArray());
  EXPECT_EQ(QFileInfo(Dir.File("docs/Moved")).permissions() & 0x0077, 0) << "the profile folder is open to others";
}

TEST_F(MailMoveTest, AMoveCutOffWhileCopyingMayStartAgainIntoTheSameFolder)
{
  TN_REQUIRE_TOOL("rsync");
  const TToolResult killed = RunTool(TN_MOVE_HELPER, {Tree.TbApp(), "default-release", Dir.File("docs/Moved"), "0", "3"});
  ASSERT_EQ(killed.ExitCode, -1) << killed.Err.toStdString();
  ASSERT_FALSE(QDir(Dir.File("docs/Moved")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  TQuillon& q = Engine();
  Prompts.Confirms = {true};
  Prompts.Folders = {Dir.File("docs/Moved")};
  ASSERT_TRUE(q.MoveMailData()) << Prompts.Errors.join('\n').toStdString();
  EXPECT_EQ(ListedFolder(), Dir.File("docs/Moved"));
  // Exactly the profile: nothing of the first attempt or of the move itself is left.
  EXPECT_EQ(TProfileTree::Differences(Dir.File("reference"), Dir.File("docs/Moved"), {"--delete"}), QByteArray());
  EXPECT_EQ(TProfileTree::Differences(Dir.File("docs/Moved"), Dir.File("reference"), {}), QByteArray());
  // A folder with files of the user's own is still refused.
  Dir.Write("docs/Other/mine.txt", "mine");
  Prompts.Confirms = {true};
  Prompts.Folders = {Dir.File("docs/Other")};
  EXPECT_FALSE(q.MoveMailData());
  EXPECT_EQ(Dir.Read("docs/Other/mine.txt"), "mine");
}

struct TKillCase {
  const char* Name;
  int Stage;
  int Nth;
};

class MailMoveKillTest : public MailMoveTest, public ::testing::WithParamInterface<TKillCase> {};

TEST_P(MailMoveKillTest, AMoveKilledPartWayLeavesAWholeProfileWhereTheListPoints)
{
  TN_REQUIRE_TOOL("rsync");
  const TToolResult r = RunTool(TN_MOVE_HELPER, {Tree.TbApp(), "default-release", Dir.File("docs/Moved"),
                                                 QString::number(GetParam().Stage), QString::number(GetParam().Nth)});
  EXPECT_EQ(r.ExitCode, -1) << "the helper was to be killed: " << r.Err.toStdString();
  const QString listed = ListedFolder();
  ASSERT_FALSE(listed.isEmpty());
  EXPECT_EQ(SameAsBefore(listed), QByteArray()) << listed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stages, MailMoveKillTest,
                         ::testing::Values(TKillCase{"WhileCopying", 0, 4}, TKillCase{"AfterTheCopy", 1, 0},
                                           TKillCase{"AfterTheListChanged", 2, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quillon
