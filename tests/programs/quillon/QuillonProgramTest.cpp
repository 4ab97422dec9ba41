// The program as a user starts it: "quillon /force" backs up a hand-made
// profile through the real main program, a restore through the engine
// brings it back into an empty folder (checked with rsync), and a profile
// the mail client has open is refused.
#include "programs/quillon/QuillonEngine.h"

#include "foundation/IniFileUtils.h"
#include "tests/programs/quillon/ProfileTree.h"
#include "tests/support/EnvVar.h"
#include "transfer/Crypt.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillon {
namespace {

class QuillonProgramTest : public ::testing::Test {
protected:
  QuillonProgramTest()
      : Tree(Dir), FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray()),
        FDisplay("DISPLAY", QByteArray()), FWayland("WAYLAND_DISPLAY", QByteArray()),
        FQpa("QT_QPA_PLATFORM", QByteArray())
  {
    QDir().mkpath(Config());
    QDir().mkpath(Dir.File("tasks"));
    TQuillonSettings s;
    s.BackupDirectory = Dir.File("backup");
    SaveQuillonSettings(Config() + "Quillon.ini", s, "6.0", nullptr);
  }

  QString Config() const { return Dir.File("home/.config/Tarnwick/"); }
  TToolResult Quillon(const QStringList& args)
  {
    return RunTool(TN_QUILLON, args + QStringList{"/taskdir:" + Dir.File("tasks")}, {}, 120000);
  }
  // The copy of a profile folder in the backup.
  QString CopyOf(const QString& profile) const
  {
    QDirIterator it(Dir.File("backup"), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString d = it.next();
      if (d.endsWith(profile))
        return d;
    }
    return QString();
  }

  TTempDir Dir;
  TProfileTree Tree;

private:
  TEnvVar FHome, FXdg, FDisplay, FWayland, FQpa;
};

TEST_F(QuillonProgramTest, AForcedBackupAndARestoreIntoAnEmptyFolderGiveTheProfileBack)
{
  TN_REQUIRE_TOOL("rsync");
  const TToolResult r = Quillon({"/force"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QString copy = CopyOf(Tree.Default());
  ASSERT_FALSE(copy.isEmpty()) << r.Err.toStdString();
  // Compressed one by one as zip archives, which unzip reads.
  ASSERT_TRUE(QFileInfo::exists(copy + "/prefs.js.zip"));
  TN_REQUIRE_TOOL("unzip");
  const TToolResult unzip = RunTool("unzip", {"-p", copy + "/prefs.js.zip"});
  EXPECT_EQ(unzip.Out, Dir.Read("home/.thunderbird/Profiles/abc.default-release/prefs.js"));
  for (const char* left : {"parent.lock", ".parentlock", "global-messages-db.sqlite", "cache2", "startupCache", "crashes",
                           "datareporting", "logs"})
    EXPECT_TRUE(QDir(copy).entryList({QString::fromLatin1(left) + "*"}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << left;
  EXPECT_EQ(ReadProfileInfo(Dir.File("backup/") + ProfileInfoName, "default-release"), Tree.Default());
  EXPECT_TRUE(QFileInfo::exists(Dir.File("tasks/tb-default-release.buj")));

  // The restore, as the window's questions answer: another, empty folder.
  QDir().mkpath(Dir.File("restored"));
  TScriptedPrompts prompts;
  prompts.Choices = {0};
  prompts.Folders = {Dir.File("restored")};
  prompts.Confirms = {false};
  TQuillonSetup setup;
  setup.TbApp = Tree.TbApp();
  setup.JobDir = Dir.File("tasks/");
  setup.TnPath = TN_TARNWICK;
  setup.UserPath = Dir.File("home/");
  setup.Key = StoredPasswordKey(QString());
  TQuillon q(setup, TQuillonOptions(), prompts);
  q.ProfileInUse = [](const QString&) { return false; };
  ASSERT_TRUE(q.ReadProfiles());
  q.UseProfile("default-release");
  q.SetDestDir(Dir.File("backup"));
  EXPECT_EQ(q.Restore(), 0) << prompts.Errors.join('\n').toStdString();
  EXPECT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join('\n').toStdString();
  // The profile is offered unticked for clearing.
  ASSERT_FALSE(prompts.Options.isEmpty());
  EXPECT_FALSE(prompts.Options.first());
  EXPECT_EQ(TProfileTree::Differences(Tree.Default(), Dir.File("restored")), QByteArray());
  EXPECT_FALSE(QFileInfo::exists(Dir.File("restored/parent.lock")));
  EXPECT_FALSE(QFileInfo::exists(Dir.File("restored/prefs.js.zip")));
  // Thunderbird's list was not changed: the answer was No.
  TProfileList list;
  ASSERT_TRUE(ReadProfiles(Tree.TbApp(), list));
  EXPECT_EQ(list.GetFullPath("default-release"), Tree.Default());
}

// An encrypted backup made through the real main program restores with the
// task's fixed password, which the restore task holds only enciphered in a
// file of mode 0600, or with the password asked for, which the restore
// task forgets afterwards; a wrong one fails with a message that names the
// restore.
TEST_F(QuillonProgramTest, AnEncryptedBackupRestoresWithTheFixedOrTheAskedPassword)
{
  TN_REQUIRE_TOOL("rsync");
  const QString secret = "Hidden wash 42";
  TQuillonSetup setup;
  setup.TbApp = Tree.TbApp();
  setup.JobDir = Dir.File("tasks/");
  setup.TnPath = TN_TARNWICK;
  setup.UserPath = Dir.File("home/");
  setup.Key = StoredPasswordKey(QString());
  const auto engine = [&](TScriptedPrompts& prompts) {
    auto q = std::make_unique<TQuillon>(setup, TQuillonOptions(), prompts);
    q->ProfileInUse = [](const QString&) { return false; };
    EXPECT_TRUE(q->ReadProfiles());
    q->UseProfile("default-release");
    q->SetDestDir(Dir.File("backup"));
    return q;
  };
  {
    TScriptedPrompts prompts;
    auto q = engine(prompts);
    q->Task.Encrypt = true;
    q->Task.CryptMode = 1;
    q->Task.FixPwd = true;
    q->Task.CryptPwd = secret;
    ASSERT_EQ(q->StartBackup(false), 0) << prompts.Errors.join('\n').toStdString();
  }
  const QString copy = CopyOf(Tree.Default());
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_TRUE(BackupIsEncrypted(copy));

  const struct {
    const char* Name;
    bool Fixed;
    QString Asked;
    bool Restored;
  } cases[] = {{"fixed", true, "", true}, {"asked", false, secret, true}, {"wrong", false, "not it at all", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString target = Dir.File(QString("restored-") + c.Name);
    QDir().mkpath(target);
    TScriptedPrompts prompts;
    prompts.Choices = {0};
    prompts.Folders = {target};
    prompts.Confirms = {false};
    if (!c.Fixed)
      prompts.Passwords = {c.Asked};
    auto q = engine(prompts);
    if (!c.Fixed) {
      q->Task.FixPwd = false;
      q->Task.CryptPwd.clear();
    }
    const int r = q->Restore();
    EXPECT_EQ(prompts.Questions.contains("Password of the encrypted backup"), !c.Fixed);
    const QString rsj = Dir.File("tasks/tb-default-release.rsj");
    const QByteArray stored = Dir.Read("tasks/tb-default-release.rsj");
    EXPECT_FALSE(stored.contains(secret.toUtf8()));
    if (c.Restored) {
      EXPECT_EQ(r, 0) << prompts.Errors.join('\n').toStdString();
      EXPECT_EQ(TProfileTree::Differences(Tree.Default(), target), QByteArray());
    } else {
      EXPECT_NE(r, 0);
      EXPECT_EQ(prompts.Errors.value(0), "Error reported by Tarnwick: Errors during restore!");
      EXPECT_NE(TProfileTree::Differences(Tree.Default(), target), QByteArray());
    }
    const TMemIniFile task(rsj);
    EXPECT_EQ(task.ReadString("Restore", "Password", "").isEmpty(), !c.Fixed);
    if (c.Fixed)
      EXPECT_EQ(QFileInfo(rsj).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                QFileDevice::Permissions());
  }
}

// A profile whose folder is gone comes back into its recorded folder: one
// still in profiles.ini, and one the backup alone records, which then goes
// into a profiles.ini made for it.
TEST_F(QuillonProgramTest, ALostProfileIsRestoredIntoItsRecordedFolder)
{
  TN_REQUIRE_TOOL("rsync");
  const TToolResult backup = Quillon({"/force"});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
  ASSERT_EQ(RunTool("rsync", {"-a", Tree.Default() + "/", Dir.File("original") + "/"}).ExitCode, 0);
  TQuillonSetup setup;
  setup.TbApp = Tree.TbApp();
  setup.JobDir = Dir.File("tasks/");
  setup.TnPath = TN_TARNWICK;
  setup.UserPath = Dir.File("home/");
  setup.Key = StoredPasswordKey(QString());
  const struct {
    const char* Name;
    bool ListGone;
  } cases[] = {{"listed", false}, {"only in the backup", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(QDir(Tree.Default()).removeRecursively());
    if (c.ListGone)
      ASSERT_TRUE(QFile::remove(Tree.TbApp() + "profiles.ini"));
    TScriptedPrompts prompts;
    prompts.Choices = {1};  // Continue into the recorded folder
    prompts.Confirms = {true};  // add it to the list
    TQuillon q(setup, TQuillonOptions(), prompts);
    q.ProfileInUse = [](const QString&) { return false; };
    EXPECT_EQ(q.ReadProfiles(), !c.ListGone);
    q.SetDestDir(Dir.File("backup"));
    const QVector<TMailProfile> lost = q.LostProfiles();
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0].Name, "default-release");
    EXPECT_EQ(lost[0].FullPath, Tree.Default());
    EXPECT_EQ(q.RestoreLostProfile(lost[0]), 0) << prompts.Errors.join('\n').toStdString();
    EXPECT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join('\n').toStdString();
    EXPECT_EQ(TProfileTree::Differences(Dir.File("original"), Tree.Default()), QByteArray());
    EXPECT_EQ(prompts.Questions.contains("Add profile \"default-release\" to Thunderbird's profile list?"), c.ListGone);
    TProfileList list;
    ASSERT_TRUE(ReadProfiles(Tree.TbApp(), list));
    EXPECT_EQ(list.GetFullPath("default-release"), Tree.Default());
    EXPECT_TRUE(list.Lost.isEmpty());
  }
}

// A restore whose questions are answered No or Cancel, or whose profile the
// client keeps open, writes no task and starts nothing.
TEST_F(QuillonProgramTest, ARestoreStoppedByTheUserOrTheClientRunsNothing)
{
  const QString fake = Dir.WriteScript("bin/tarnwick", "echo ran >> \"$HOME/runs\"\n");
  TQuillonSetup setup;
  setup.TbApp = Tree.TbApp();
  setup.JobDir = Dir.File("tasks/");
  setup.TnPath = fake;
  setup.UserPath = Dir.File("home/");
  const auto attempt = [&](TScriptedPrompts& prompts, bool clientOpen) {
    TQuillon q(setup, TQuillonOptions(), prompts);
    q.ProfileInUse = [clientOpen](const QString&) { return clientOpen; };
    EXPECT_TRUE(q.ReadProfiles());
    q.UseProfile("default-release");
    q.SetDestDir(Dir.File("backup"));
    return q.Restore();
  };
  // No backup information: No to choosing a folder by hand.
  TScriptedPrompts no;
  EXPECT_EQ(attempt(no, false), -1);
  EXPECT_TRUE(no.Questions.first().startsWith("Could not find backup information for selected profile!"));
  // Yes, then Cancel in the folder chooser.
  TScriptedPrompts cancel;
  cancel.Confirms = {true};
  EXPECT_EQ(attempt(cancel, false), -1);
  // A folder without the client's data is refused and asked for again.
  Dir.Write("plain/readme.txt", "x");
  Dir.Write("copy/prefs.js.gz", "x");
  TScriptedPrompts again;
  again.Confirms = {true};
  again.Folders = {Dir.File("plain"), Dir.File("copy")};
  again.Choices = {1, 0};  // Continue into the profile; then the client's question: Continue
  EXPECT_EQ(attempt(again, true), -1);
  EXPECT_EQ(again.Errors.value(0), "No Thunderbird data found in \"" + Dir.File("plain") + "\"!");
  EXPECT_EQ(again.Errors.value(1), "Thunderbird is still running - restore aborted!");
  EXPECT_FALSE(QFileInfo::exists(Dir.File("home/runs")));
  // The task was written for the gzipped copy before the client was asked about.
  const TMemIniFile task(Dir.File("tasks/tb-default-release.rsj"));
  EXPECT_EQ(task.ReadString("Restore", "UnCompress", ""), "1");
  EXPECT_EQ(task.ReadString("Restore", "ClearDest", ""), "0");
  EXPECT_EQ(task.ReadString("Restore", "DestDir", ""), Tree.Default());
}

TEST_F(QuillonProgramTest, BackupInformationOfAnotherProfileOrAnotherFolderIsQuestioned)
{
  TQuillonSetup setup;
  setup.TbApp = Tree.TbApp();
  setup.JobDir = Dir.File("tasks/");
  setup.TnPath = "/bin/false";
  const auto attempt = [&](TScriptedPrompts& prompts) {
    TQuillon q(setup, TQuillonOptions(), prompts);
    EXPECT_TRUE(q.ReadProfiles());
    q.UseProfile("default-release");
    q.SetDestDir(Dir.File("backup"));
    return q.Restore();
  };
  QDir().mkpath(Dir.File("backup"));
  ASSERT_TRUE(WriteProfileInfo(Dir.File("backup"), "work", Tree.Work(), nullptr));
  TScriptedPrompts other;
  EXPECT_EQ(attempt(other), -1);
  EXPECT_EQ(other.Questions.value(0),
            "No matching profile found for \"Default user\" in the backup!\r\nSelect a backup directory manually?");
  ASSERT_TRUE(WriteProfileInfo(Dir.File("backup"), "default-release", Dir.File("old/place"), nullptr));
  TScriptedPrompts moved;
  EXPECT_EQ(attempt(moved), -1);
  EXPECT_EQ(moved.Questions.value(0), "Thunderbird configuration was changed since last backup!\r\n"
                                       "Restore data of profile \"Default user\" anyway?");
  // Yes: the profile's folder below the backup is looked for, and missing.
  TScriptedPrompts anyway;
  anyway.Confirms = {true};
  EXPECT_EQ(attempt(anyway), -1);
  EXPECT_TRUE(anyway.Questions.value(1).startsWith("Could not find backup directory \"" + Dir.File("backup/")))
      << anyway.Questions.value(1).toStdString();
  EXPECT_FALSE(QFileInfo::exists(Dir.File("tasks/tb-default-release.rsj")));
}

TEST_F(QuillonProgramTest, TheNamedProfileAndTheBackupFolderOfTheCommandLineAreTaken)
{
  const TToolResult r = Quillon({"work", "/force", "/backupdir:" + Dir.File("other"), "/logmode:2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_TRUE(Dir.CountFiles("other") > 5);
  EXPECT_FALSE(QFileInfo::exists(Dir.File("backup")));
  const TMemIniFile task(Dir.File("tasks/tb-work.buj"));
  EXPECT_EQ(task.ReadString("Global", "LogFile", ""), "2");
  EXPECT_EQ(task.ReadString("Dir000", "Source", ""), Tree.Work());
}

TEST_F(QuillonProgramTest, AProfileTheClientHasOpenIsNotBackedUp)
{
  const QByteArray own = "127.0.1.1:+" + QByteArray::number(::getpid());
  ASSERT_EQ(::symlink(own.constData(), QFile::encodeName(Tree.Default() + "/lock").constData()), 0);
  const TToolResult r = Quillon({"/force"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_TRUE(r.Err.contains("Thunderbird is still running - backup aborted!")) << r.Err.toStdString();
  EXPECT_EQ(Dir.CountFiles("backup"), 0);
}

TEST_F(QuillonProgramTest, AnUnknownProfileOrNoProfilesEndWithAnErrorAndNoBackup)
{
  // Without a display and without /force there is no window to open.
  const TToolResult window = Quillon({});
  EXPECT_EQ(window.ExitCode, 2);
  EXPECT_TRUE(window.Err.contains("no display")) << window.Err.toStdString();
  TToolResult r = Quillon({"nobody", "/force"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_TRUE(r.Err.contains("Profile \"nobody\" not found!")) << r.Err.toStdString();
  QFile::remove(Tree.TbApp() + "profiles.ini");
  r = Quillon({"/force"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_TRUE(r.Err.contains("No Thunderbird profiles found!")) << r.Err.toStdString();
  EXPECT_EQ(Dir.CountFiles("backup"), 0);
}

}  // namespace
}  // namespace quillon
