// The generated task files: their names, the key tables of the backup and
// the restore task and of bu-profiles.ini, and what is read back.
#include "programs/quillon/ProfileTasks.h"

#include "foundation/IniFileUtils.h"
#include "transfer/Crypt.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct TNameCase {
  const char* Profile;
  const char* File;
};

class TaskFileNameTest : public ::testing::TestWithParam<TNameCase> {};

// The result is the folder, "/tb-", the cleaned profile name and ".buj". ":" and "/" each turn
// into "_", so "a:b" gives "tb-a_b.buj". A dot is part of the name: were ".old" and ".new" taken
// for file suffixes and replaced, both mail profiles would end up in "tb-mail.buj".
TEST_P(TaskFileNameTest, NamesAreCleanedAndKeepTheirDots)
{
  EXPECT_EQ(GetTaskFileName("/t", QString::fromUtf8(GetParam().Profile)), QString::fromUtf8(GetParam().File));
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskFileNameTest,
                         ::testing::Values(TNameCase{"default-release", "/t/tb-default-release.buj"},
                                           TNameCase{"a:b", "/t/tb-a_b.buj"},
                                           TNameCase{"a/b", "/t/tb-a_b.buj"},
                                           TNameCase{"mail.old", "/t/tb-mail.old.buj"},
                                           TNameCase{"mail.new", "/t/tb-mail.new.buj"}));

// The lines of a section as "key=value", in order.
QStringList Section(const QString& file, const QString& section)
{
  // The file is loaded anew at each call, so a test can call this after a rewrite and see the
  // current state.
  const TMemIniFile ini(file);
  return ini.ReadSectionValues(section);
}

// The common base of the tests: a profile path that none of them creates, two excluded folders and
// the same password key at each call. BuDir, LogDir and LogMode are left for the test that needs
// them.
TTaskContext Context()
{
  TTaskContext c;
  c.MailDir = "/home/jo/.thunderbird/Profiles/abc.default-release";
  c.DestDir = "/backup/mail";
  c.ExcludedFiles = "parent.lock,global-messages-db.sqlite";
  c.ExcludedTypes = "SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK";
  c.ExcludedDirs = "Trash,Junk";
  c.Version = "6.0";
  c.Key = StoredPasswordKey(QString());
  return c;
}

// The lists are compared with their order and length, so a key that is added, dropped or moved in
// the writer fails here.
TEST(ProfileTasksTest, TheBackupTaskHoldsTheFullKeyTable)
{
  TTempDir dir;
  const QString file = dir.File("tb-x.buj");
  TTaskOptions o;
  o.DriveId = "Drv?";
  ASSERT_TRUE(WriteBackupTask(file, o, Context(), false, nullptr));
  // FF FE is the byte order mark of UTF-16 little endian and agrees with the Encoding value
  // checked next.
  EXPECT_TRUE(dir.Read("tb-x.buj").startsWith("\xFF\xFE"));
  EXPECT_EQ(Section(file, "Unicode"), (QStringList{"Encoding=UTF-16LE", "Program=Tarnwick", "Version=6.0"}));
  // The note is the writer's own, as o.TaskNote is not set. DirCount=2 announces the sections
  // Dir000 and Dir001 checked below.
  EXPECT_EQ(Section(file, "Global"),
            (QStringList{"FtpBackup=0", "Destination=/backup/mail", "Note=#Thunderbird mail backup#", "DriveId=Drv?",
                         "SendMail=0", "DeleteFile=0", "DeleteDirs=0", "Verify=0", "UseVss=0", "Compress=1",
                         "CompressAsZip=1",
                         "NoCompTypes=7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,"
                         "ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx",
                         "Encrypt=0", "FixPassword=0", "Password=", "LogFile=1", "LogName=%taskname%.log",
                         "Timespan=2", "IgnoreDst=1", "AllowJunctions=0", "FollowJunctions=0", "ScanDirectories=0",
                         "NoWriteCache=0", "TimestampFile=0", "SkipUnavailDir=0", "DestMode=0", "SyncMode=0",
                         "UseRecycler=0", "CopySummary=0", "CopyPermissions=0", "CreationTime=1", "EmptyDirs=1",
                         "ClearDest=0", "ArchBit=0", "UseArch=0", "OnlyArch=0", "DirCount=2"}));
  // Six fixed masks come first, then the names from ExcludedDirs: "Trash,Junk" become Mask006 and
  // Mask007, so Count is 6 + 2 = 8.
  EXPECT_EQ(Section(file, "DirFilter"),
            (QStringList{"Count=8", "Mask000=*cache*", "Mask001=log*", "Mask002=crash*", "Mask003=calendar-data",
                         "Mask004=backup", "Mask005=datareporting", "Mask006=Trash", "Mask007=Junk"}));
  // The commas of ExcludedFiles become "|" in Filter, while ExcludedTypes keeps its commas in
  // Exclude. DirFilter repeats the eight masks of the section above; calendar-data among them
  // keeps that folder out of this entry, as it has Dir001 to itself.
  EXPECT_EQ(Section(file, "Dir000"),
            (QStringList{"Enabled=1", "Source=/home/jo/.thunderbird/Profiles/abc.default-release", "Volume=",
                         "Regular=0", "FilterMode=2", "Filter=parent.lock|global-messages-db.sqlite", "ExtRegular=0",
                         "ExtFilterMode=0", "ExtFilter=*", "Attributes=0", "SyncCount=0", "BackupMode=1",
                         "Exclude=SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK",
                         "DirFilter=*cache*,log*,crash*,calendar-data,backup,datareporting,Trash,Junk",
                         "IncludeDirs=0", "SubCount=0"}));
  // The entry is written even when there is no calendar folder; Enabled alone tells whether it
  // counts. It has no file filter, so FilterMode is 0 and the Filter line is absent.
  EXPECT_EQ(Section(file, "Dir001"),
            (QStringList{"Enabled=0", "Source=/home/jo/.thunderbird/Profiles/abc.default-release/calendar-data",
                         "Volume=", "Regular=0", "FilterMode=0", "ExtRegular=0", "ExtFilterMode=0", "ExtFilter=*",
                         "Attributes=0", "SyncCount=0", "BackupMode=1", "Exclude=", "DirFilter=backup",
                         "IncludeDirs=0", "SubCount=0"}));
  // With calendar data in the profile, its entry is on.
  QDir().mkpath(dir.File("p/calendar-data"));
  TTaskContext c = Context();
  c.MailDir = dir.File("p");
  ASSERT_TRUE(WriteBackupTask(file, o, c, false, nullptr));
  EXPECT_TRUE(Section(file, "Dir001").contains("Enabled=1"));
  // The folder is still there, so the next write shows the option alone turning the entry off: to
  // be on, it needs both.
  o.Calendar = false;
  ASSERT_TRUE(WriteBackupTask(file, o, c, false, nullptr));
  EXPECT_TRUE(Section(file, "Dir001").contains("Enabled=0"));
}

// One context holds the values for both kinds of run, so the two writes differ only in the fourth
// argument. True takes BuDir and LogMode, false takes DestDir and the log choice of the options.
TEST(ProfileTasksTest, AnUnattendedRunTakesItsBackupFolderAndLogMode)
{
  TTempDir dir;
  const QString file = dir.File("tb-x.buj");
  TTaskContext c = Context();
  c.BuDir = "/media/mb";
  c.LogMode = 3;
  c.LogDir = "/logs/";
  TTaskOptions o;
  ASSERT_TRUE(WriteBackupTask(file, o, c, true, nullptr));
  const TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Global", "Destination", ""), "/media/mb");
  EXPECT_EQ(ini.ReadString("Global", "LogFile", ""), "3");
  // "/logs/" goes before the usual name, and "%taskname%" is written unexpanded.
  EXPECT_EQ(ini.ReadString("Global", "LogName", ""), "/logs/%taskname%.log");
  // From the window the saved folder and the log choice hold.
  ASSERT_TRUE(WriteBackupTask(file, o, c, false, nullptr));
  const TMemIniFile again(file);
  EXPECT_EQ(again.ReadString("Global", "Destination", ""), "/backup/mail");
  EXPECT_EQ(again.ReadString("Global", "LogFile", ""), "1");
}

TEST(ProfileTasksTest, OptionsReadBackAsWrittenTheNoteVerbatimAndForeignKeysSurvive)
{
  TTempDir dir;
  const QString file = dir.File("tb-x.buj");
  TTaskOptions o;
  o.DriveId = "Drv?";
  // A note of the user's own gets no "#" marks added, unlike the default one. Its final check
  // comes after a read and a rewrite, so both directions must leave the quotes and "#" alone.
  o.TaskNote = "Jo's #1 \"mail\"";
  o.SyncMode = 1;
  o.UseRecycler = true;
  o.Encrypt = true;
  o.CryptMode = 2;
  o.FixPwd = true;
  o.CryptPwd = "secret-pass";
  o.NoCompression = true;
  o.LogChoice = 1;
  o.Calendar = false;
  ASSERT_TRUE(WriteBackupTask(file, o, Context(), false, nullptr));
  // The main program's counters, which a rewrite must keep.
  {
    // The block ends the life of this writer before the file is read again.
    TUnicodeIniFile ini(file, TIniOpen::ForWrite);
    ini.WriteInteger("Global", "BackupCount", 7);
    ini.WriteString("Global", "LastBackup", "46000.5");
    ini.Save();
  }
  EXPECT_NE(Section(file, "Global").filter("Password=").first(), "Password=secret-pass");
  EXPECT_TRUE(Section(file, "Dir001").contains("Enabled=0"));
  // The calendar choice lives in the settings file, not in the task.
  TTaskOptions back;
  back.Calendar = false;
  ASSERT_TRUE(LoadTaskSettings(file, back, Context().Key));
  // BackupCount is read into the options, so the expected set has to follow the change made in the
  // file. LastBackup is checked in the file itself, after the rewrite.
  o.BackupCount = 7;
  EXPECT_EQ(back, o);
  // The write has to merge with the file that is there: one built anew from the key table would
  // lose LastBackup.
  ASSERT_TRUE(WriteBackupTask(file, back, Context(), false, nullptr));
  const TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Global", "LastBackup", ""), "46000.5");
  EXPECT_EQ(ini.ReadString("Global", "Note", ""), "Jo's #1 \"mail\"");
  // A task with a password is for its owner only.
  EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  TTaskOptions none;
  EXPECT_FALSE(LoadTaskSettings(dir.File("missing.buj"), none, Context().Key));
}

TEST(ProfileTasksTest, TheRestoreTaskHoldsItsKeyTableAndDropsGlobal)
{
  TTempDir dir;
  // Each section meets a different fate: [Global] is removed, [Restore] is replaced whole, so the
  // old DirPrefix is missing from the exact list below, and [Extra] stays. The backup task differs
  // in that it keeps foreign keys inside [Global].
  const QString file = dir.Write("tb-x.rsj", "[Global]\nDestination=x\n[Restore]\nDirPrefix=old\n[Extra]\nKeep=1\n");
  TRestoreTaskValues v;
  v.Source = "/backup/mail/root/home/jo";
  v.DestDir = "/home/jo/restored";
  // The number UnCompressOfKind gives for a backup of unknown kind (-1); the writer passes it on
  // unchanged.
  v.UnCompress = 3;
  v.ClearDest = true;
  v.DriveId = "Drv?";
  v.Version = "6.0";
  ASSERT_TRUE(WriteRestoreTask(file, v, nullptr));
  const TMemIniFile ini(file);
  EXPECT_FALSE(ini.SectionExists("Global"));
  EXPECT_EQ(ini.ReadString("Extra", "Keep", ""), "1");
  EXPECT_EQ(Section(file, "Restore"),
            (QStringList{"Source=/backup/mail/root/home/jo", "DestDir=/home/jo/restored", "Origin=0", "Overwrite=0",
                         "RestoreMode=0", "ClearDest=1", "LogFile=1", "LogName=%taskname%.log", "CreationTime=1",
                         "CopyPermissions=0", "AllowJunctions=0", "CopySummary=0", "EmptyDirs=0", "UnCompress=3",
                         "NoDecrypt=0", "Password=", "SecurityCopies=0", "BakSecMode=0", "BakDirs=1", "BakFiles=1",
                         "BakPrefix=~", "BakSuffix=bak", "SyncSecMode=0", "SyncDirs=1", "SyncFiles=1",
                         "SyncPrefix=_", "SyncSuffix=sync", "DriveId=Drv?", "Timespan=2", "IgnoreDst=1",
                         "FtpBackup=0"}));
}

TEST(ProfileTasksTest, ProfileInfoKeepsOtherProfilesEntries)
{
  TTempDir dir;
  ASSERT_TRUE(WriteProfileInfo(dir.Path(), "work", "/p/work", nullptr));
  // Goes into the same file and must keep the entry for "work".
  ASSERT_TRUE(WriteProfileInfo(dir.Path(), "default-release", "/p/def", nullptr));
  EXPECT_TRUE(dir.Read(ProfileInfoName).startsWith("\xFF\xFE"));
  EXPECT_EQ(ReadProfileInfo(dir.File(ProfileInfoName), "work"), "/p/work");
  // Profile names are looked up without regard to case.
  EXPECT_EQ(ReadProfileInfo(dir.File(ProfileInfoName), "DEFAULT-RELEASE"), "/p/def");
  // An unknown profile and a missing file both give an empty string, so a caller cannot tell them
  // apart by the result.
  EXPECT_EQ(ReadProfileInfo(dir.File(ProfileInfoName), "other"), "");
  EXPECT_EQ(ReadProfileInfo(dir.File("missing.ini"), "work"), "");
}

TEST(ProfileTasksTest, TheKindOfABackupComesFromItsPrefsFile)
{
  TTempDir dir;
  EXPECT_EQ(GetBackupKind(dir.Path()), -1);
  EXPECT_EQ(UnCompressOfKind(-1), 3);
  dir.Write("prefs.js", "x");
  EXPECT_EQ(GetBackupKind(dir.Path()), 0);
  dir.Write("prefs.js.gze", "x");
  EXPECT_EQ(GetBackupKind(dir.Path()), 1);
  dir.Write("prefs.js.zip", "x");
  EXPECT_EQ(GetBackupKind(dir.Path()), 3);
  EXPECT_EQ(UnCompressOfKind(1), 1);
}

TEST(ProfileTasksTest, CommandLinesOfTheMainProgramAreArgumentLists)
{
  EXPECT_EQ(GetPromptOptions(1, 5, false),
            (QStringList{"/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
  // Prompt 0 waits for the user, so the 5 is dropped and no "/wait" appears; prompts 1 and 3 do
  // pass it on.
  EXPECT_EQ(GetPromptOptions(0, 5, true), (QStringList{"/prompt:wait", "/status:ontop", "/hide", "/force"}));
  EXPECT_EQ(GetPromptOptions(3, 9, false).mid(0, 2), (QStringList{"/prompt:error", "/wait:9"}));
  EXPECT_EQ(GetPromptOptions(4, 9, false).first(), "/prompt:silent");
  // Each element of the list is one argument, so a path with spaces needs no quotes. The caller's
  // own options go last.
  EXPECT_EQ(BackupArguments("/my tasks/tb-a b.buj", {"/force"}),
            (QStringList{"/my tasks/tb-a b.buj", "/startapp:quillon", "/force"}));
  EXPECT_EQ(RestoreArguments("/t/tb-a.rsj"), (QStringList{"/t/tb-a.rsj", "/hide", "/prompt:wait", "/restore"}));
}

TEST(ProfileTasksTest, OnlyNamesThatReadAsOneWordGoIntoStoredCommandLines)
{
  EXPECT_TRUE(IsSafeProfileName("default-release"));
  // "/" and "-" count only at the beginning: here "/end:shutdown" is the tail of a longer name,
  // while the same text alone, on the next line, would read as a switch.
  EXPECT_TRUE(IsSafeProfileName("Jo Doe /end:shutdown"));
  EXPECT_FALSE(IsSafeProfileName("/end:shutdown"));
  EXPECT_FALSE(IsSafeProfileName("-force"));
  // A line break inside the name is refused too, and so is a name of blanks only.
  EXPECT_FALSE(IsSafeProfileName("a\nb"));
  EXPECT_FALSE(IsSafeProfileName(" "));
}

}  // namespace
}  // namespace quillon
