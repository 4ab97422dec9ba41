// The mail client's profile list: reading profiles.ini and installs.ini,
// the default-profile rule, and writing one entry back.
#include "programs/quillon/MailProfiles.h"

#include "backup/TaskDefaults.h"
#include "foundation/IniFileUtils.h"
#include "tests/programs/quillon/ProfileTree.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillon {
namespace {

// TProfileTree lays out a client folder with one profile below it and one elsewhere, so both path
// forms are covered: the first is shown with the <Thunderbird> prefix, the second by its full
// path.
TEST(MailProfilesTest, BothProfilesOfAHandMadeTreeAreReadAndInstallsIniNamesTheDefault)
{
  TTempDir dir;
  TProfileTree tree(dir);
  EXPECT_EQ(FindThunderbirdFolder(tree.Home()), tree.TbApp());
  TProfileList list;
  ASSERT_TRUE(ReadProfiles(tree.TbApp(), list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetFullPath("default-release"), tree.Default());
  // Lookup by name ignores case: WORK finds the profile listed as work.
  EXPECT_EQ(list.GetFullPath("WORK"), tree.Work());
  EXPECT_EQ(list.GetPathName("default-release"), "<Thunderbird>/Profiles/abc.default-release");
  EXPECT_EQ(list.GetPathName("work"), tree.Work());
  EXPECT_EQ(list.DefaultProfile(), "default-release");
  EXPECT_EQ(list.GetProfileName("default-release"), "Default user");
  EXPECT_EQ(list.GetProfileName("work"), "work");
  // A name that is not in the list comes back unchanged, not as an empty string.
  EXPECT_EQ(list.GetProfileName("nobody"), "nobody");
}

TEST(MailProfilesTest, SectionsBeyondNineMissingFoldersAndRepeatedNamesAreSkipped)
{
  TTempDir dir;
  QDir().mkpath(dir.File("tb/a"));
  QDir().mkpath(dir.File("tb/b"));
  QDir().mkpath(dir.File("tb/c"));
  // The gap at Profile1 does not end the reading. Section 3 repeats the name a in another case and
  // is dropped although its folder c exists; section 4 has no folder and goes to Lost; sections 5
  // and 10 end up neither in the list nor in Lost. That leaves a and b.
  dir.Write("tb/profiles.ini", "[Profile0]\nName=a\nPath=a\n[Profile2]\nName=b\nPath=b\n[Profile3]\nName=A\nPath=c\n"
                               "[Profile4]\nName=gone\nPath=missing\n[Profile5]\nName=out\nPath=../tb/c\n"
                               "[Profile10]\nName=ten\nPath=c\n");
  TProfileList list;
  ASSERT_TRUE(ReadProfiles(dir.File("tb"), list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0).Name, "a");
  EXPECT_EQ(list.Item(1).Name, "b");
  // Section is the number in the ini file, not the index in the list: b is item 1 but came from
  // [Profile2]. Writing an entry back needs that number to hit the right section.
  EXPECT_EQ(list.Item(1).Section, 2);
  // The profile whose folder is gone is kept aside, for a restore.
  ASSERT_EQ(list.Lost.size(), 1);
  EXPECT_EQ(list.Lost[0].Name, "gone");
  EXPECT_EQ(list.Lost[0].FullPath, dir.File("tb/missing"));
  EXPECT_EQ(list.Lost[0].Section, 4);
}

TEST(MailProfilesTest, NoFileOrNoUsableProfileGivesNothing)
{
  TTempDir dir;
  TProfileList list;
  EXPECT_FALSE(ReadProfiles(dir.File("none"), list));
  dir.Write("tb/profiles.ini", "[Profile0]\nName=a\nPath=missing\n");
  // False means that no usable profile was found, even though the file was read; Lost is filled
  // all the same, so a caller can still look there after a failure.
  EXPECT_FALSE(ReadProfiles(dir.File("tb"), list));
  ASSERT_EQ(list.Lost.size(), 1);
  EXPECT_EQ(list.Lost[0].Name, "a");
}

// The client's file keeps the line ends it has; one that is missing is made
// as the client makes it.
TEST(MailProfilesTest, AnEntryWrittenBackKeepsTheFilesLineEndsAndAMissingFileIsMade)
{
  const struct {
    const char* Name;
    const char* Break;  // nullptr: no file yet
  } cases[] = {{"LF", "\n"}, {"CRLF", "\r\n"}, {"none", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    QDir().mkpath(dir.File("tb/p"));
    // With no file to copy the line ends from, a plain LF is expected.
    const QByteArray br = c.Break ? QByteArray(c.Break) : QByteArray("\n");
    if (c.Break)
      dir.Write("tb/profiles.ini", "[General]" + br + "StartWithLastProfile=1" + br + br + "[Profile0]" + br +
                                       "Name=a" + br + "IsRelative=1" + br + "Path=p" + br);
    TProfileList list;
    // The last argument is the section number, so the entry must land in [Profile1] and leave the
    // existing [Profile0] alone.
    list.AddProfile("b", "p", dir.File("tb/p"), true, false, 1);
    ASSERT_TRUE(UpdateProfileEntry(dir.File("tb"), list, "b", TTextEncoding::Ansi, nullptr));
    const QByteArray text = dir.Read("tb/profiles.ini");
    // In the CRLF case one bare LF would make the first count larger than the second. In the LF
    // case both counts are the same by definition, so the check for \r below is what catches a
    // stray CR.
    EXPECT_EQ(text.count("\n"), text.count(br)) << text.toStdString();
    EXPECT_EQ(text.contains("\r"), br == "\r\n");
    EXPECT_TRUE(text.contains("[Profile1]" + br + "Name=b" + br)) << text.toStdString();
    TProfileList read;
    ASSERT_TRUE(ReadProfiles(dir.File("tb"), read));
    EXPECT_EQ(read.GetFullPath("b"), dir.File("tb/p"));
    // With a file present this shows that [General] survived the update; with none, that the newly
    // made file gets the same setting.
    EXPECT_EQ(TMemIniFile(dir.File("tb/profiles.ini")).ReadString("General", "StartWithLastProfile", ""), "1");
  }
}

struct TDefaultCase {
  const char* Name;
  QStringList Profiles;  // name=folder
  const char* Expected;
};

class DefaultProfileTest : public ::testing::TestWithParam<TDefaultCase> {};

TEST_P(DefaultProfileTest, TheRuleChoosesInItsOrder)
{
  TProfileList list;
  int n = 0;
  for (const QString& p : GetParam().Profiles) {
    const QStringList kv = p.split(u'=');
    // The rule is tested on the list alone: the test makes no folders under /x/, and n numbers the
    // sections from 0 in list order.
    list.AddProfile(kv[0], kv[1], "/x/" + kv[1], true, false, n++);
  }
  EXPECT_EQ(list.DefaultProfile(), QString::fromLatin1(GetParam().Expected));
}

// In Release, default-release wins over x before it and default after it, so the name counts and
// not the position. In First neither a name nor a folder suffix matches, and the first entry, b,
// is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultProfileTest,
    ::testing::Values(TDefaultCase{"One", {"solo=s"}, "solo"},
                      TDefaultCase{"NamedDefault", {"work=w", "default=d", "private=p"}, "default"},
                      TDefaultCase{"Release", {"x=a", "default-release=r", "default=d"}, "default-release"},
                      TDefaultCase{"FolderSuffix", {"a=x.default-release", "b=y"}, "a"},
                      TDefaultCase{"First", {"b=y", "c=z"}, "b"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MailProfilesTest, AMovedProfileIsWrittenRelativeBelowTheClientsFolderAndAbsoluteElsewhere)
{
  TTempDir dir;
  TProfileTree tree(dir);
  TProfileList list;
  TTextEncoding enc{};
  // The encoding found while reading is handed to each update, so that the file is written back as
  // it was.
  ASSERT_TRUE(ReadProfiles(tree.TbApp(), list, &enc));
  // SetFolder changes only the list in memory; UpdateProfileEntry then writes the one entry named.
  // The folder itself need not exist for either step.
  list.SetFolder("default-release", dir.File("docs/Mail"), tree.TbApp());
  ASSERT_TRUE(UpdateProfileEntry(tree.TbApp(), list, "default-release", enc, nullptr));
  list.SetFolder("work", tree.TbApp() + "Profiles/new", tree.TbApp());
  ASSERT_TRUE(UpdateProfileEntry(tree.TbApp(), list, "work", enc, nullptr));
  // Opened only after both updates, so it also shows that the second write kept the first one's
  // change.
  const TMemIniFile ini(tree.TbApp() + "profiles.ini");
  EXPECT_EQ(ini.ReadString("Profile0", "Path", ""), dir.File("docs/Mail"));
  EXPECT_EQ(ini.ReadString("Profile0", "IsRelative", ""), "0");
  EXPECT_EQ(ini.ReadString("Profile1", "Path", ""), "Profiles/new");
  EXPECT_EQ(ini.ReadString("Profile1", "IsRelative", ""), "1");
  EXPECT_EQ(ini.ReadString("Profile1", "Name", ""), "work");
  // The client's own sections stay, in the client's encoding (no byte-order mark).
  EXPECT_EQ(ini.ReadString("General", "Version", ""), "2");
  EXPECT_FALSE(dir.Read("home/.thunderbird/profiles.ini").startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(list.GetPathName("work"), "<Thunderbird>/Profiles/new");
}

TEST(MailProfilesTest, AProfileIsInUseWhileItsLockLinkNamesALiveProcess)
{
  TTempDir dir;
  QDir().mkpath(dir.File("p"));
  EXPECT_FALSE(IsProfileInUse(dir.File("p")));
  // The link's target is text of the form address:+pid and names no real file. The test's own pid
  // is certain to be alive.
  const QByteArray own = "127.0.1.1:+" + QByteArray::number(::getpid());
  ASSERT_EQ(::symlink(own.constData(), QFile::encodeName(dir.File("p/lock")).constData()), 0);
  EXPECT_TRUE(IsProfileInUse(dir.File("p")));
  // symlink() fails if the name is taken, so the first link has to go before the stale one is
  // made.
  QFile::remove(dir.File("p/lock"));
  // A stale link of a process that has ended (pid 2^22 + 1 is beyond the default range).
  ASSERT_EQ(::symlink("127.0.1.1:+4194305", QFile::encodeName(dir.File("p/lock")).constData()), 0);
  EXPECT_FALSE(IsProfileInUse(dir.File("p")));
}

// The lock file's mere presence means nothing; the lock on it counts. Another process must hold
// it, because POSIX record locks never conflict within the process that owns them.
TEST(MailProfilesTest, AParentLockHeldByAnotherProcessMarksTheProfileInUse)
{
  TTempDir dir;
  const QString lock = dir.Write("p/.parentlock", "");
  EXPECT_FALSE(IsProfileInUse(dir.File("p")));
  // The client holds a POSIX record lock on the file while it runs.
  QProcess holder;
  // The script opens the file with r+ because an exclusive lock needs a writable descriptor,
  // reports once it has the lock, then blocks on stdin to keep it.
  holder.start(SystemPython(), {"-c", "import fcntl, sys\nf = open(sys.argv[1], 'r+')\nfcntl.lockf(f, fcntl.LOCK_EX)\n"
                                      "print('locked', flush=True)\nsys.stdin.read()\n",
                                lock});
  // The output comes after the lock is taken, so waiting for it keeps the next check from running
  // too early.
  ASSERT_TRUE(holder.waitForReadyRead(20000));
  EXPECT_TRUE(IsProfileInUse(dir.File("p")));
  // End of input lets the script finish, and the system drops its lock when the process ends. The
  // file stays behind, yet the profile is free again.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(20000));
  EXPECT_FALSE(IsProfileInUse(dir.File("p")));
}

TEST(MailProfilesTest, AUtf8NameIsReadAsWrittenAndTheFileStaysUtf8)
{
  TTempDir dir;
  QDir().mkpath(dir.File("tb/p"));
  // The literal is split before the last e because a hex escape takes in every hex digit that
  // follows: \xA9e would be read as one escape.
  dir.Write("tb/profiles.ini", "[Profile0]\nName=Ren\xC3\xA9" "e\nPath=p\n[General]\nVersion=2\n");
  TProfileList list;
  TTextEncoding enc{};
  ASSERT_TRUE(ReadProfiles(dir.File("tb"), list, &enc));
  EXPECT_EQ(list.Item(0).Name, QString::fromUtf8("Ren\xC3\xA9" "e"));
  // The new folder lies directly below the client's folder, so just q is stored as its path.
  list.SetFolder(list.Item(0).Name, dir.File("tb/q"), dir.File("tb"));
  ASSERT_TRUE(UpdateProfileEntry(dir.File("tb"), list, list.Item(0).Name, enc, nullptr));
  const QByteArray bytes = dir.Read("tb/profiles.ini");
  EXPECT_TRUE(bytes.contains("Name=Ren\xC3\xA9" "e")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("Path=q"));
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
}

TEST(MailProfilesTest, ARelativeNameIsCompletedAgainstTheCurrentFolder)
{
  EXPECT_EQ(ExpandIfRelative("/data"), "/data");
  // A name starting with a colon-enclosed label counts as complete, like an absolute path, and
  // gets no current folder in front.
  EXPECT_EQ(ExpandIfRelative(":Stick:/x"), ":Stick:/x");
  EXPECT_EQ(ExpandIfRelative("tasks"), QDir::currentPath() + "/tasks");
}

}  // namespace
}  // namespace quillon
