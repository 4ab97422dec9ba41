/*
 * Checks the two sources of ready-made task settings: the defaults given to a new task, and the
 * task file written for a mail profile. For the defaults, a task filled with other values is reset
 * and then compared field by field, which also shows what the reset leaves alone. For the mail
 * profile, WriteTbTaskFile writes a file that is examined in three ways: as ini sections and keys,
 * as bytes against a kept file, and as the task ReadTaskFile builds from it. The expected values
 * in these tests belong together, so a change to the template touches all three.
 */
#include "backup/SecurityCopies.h"
#include "backup/TaskDefaults.h"

#include "TaskTestSupport.h"
#include "backup/TaskEnums.h"
#include "backup/TaskIniReader.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace {

// A task with every setting away from its default, so that the defaults
// show what they set.
TBackupTask DirtyTask()
{
  // Values are picked to differ from what the tests below expect after the reset. A new setting
  // with a default should be dirtied here too, or its row would pass even if the reset forgot it.
  TBackupTask t;
  t.SourceDelete = t.Verify = t.UseVss = t.Encrypt = t.FixPwd = t.ShowErrors = t.ErrorSummary = true;
  t.DelSourceDelDir = 3;
  t.CryptPwd = t.TaskNote = t.TaskPwd = QStringLiteral("x");
  t.EncKey = TEncKeyChoice::ek256;
  t.FtpPar.Host = QStringLiteral("h");
  t.MailData.SMTP = QStringLiteral("s");
  t.MailMode = TMailMode::mmError;
  t.Compress = false;
  t.ZipCompress = false;
  t.TaskBufferSize = 1;
  t.AktNoComp = {QStringLiteral("a")};
  t.BackupCount = 9;
  t.CopyTimeout = 9;
  t.MaxRate = 9;
  t.FullSpeed = false;
  t.TaskPriority = TThreadPriority::tpIdle;
  // More bits are set than the reset may leave, so the row for TaskProtMode also shows that old
  // bits are replaced and not merged.
  t.TaskProtMode = 0x7FF;
  t.MaskExprs = {QStringLiteral("m")};
  t.FnMode = TTextChange::tcUpper;
  // One value serves three fields because 9 is the default of none of them: the reset gives 2, 2
  // and 0.
  t.DeltaTime = t.DstIgnore = t.CompareMode = 9;
  t.DisplayOff = t.SkipDir = t.WriteTsFile = t.NoVolCheck = t.NoWriteCache = t.ScanDirs = true;
  t.IgnoreJunctions = false;
  t.UseJunctions = t.FollowJunctions = true;
  t.ReplMode = TCharRepl::cpSimple;
  t.ReplChar = u'_';
  t.UserAccount = {QStringLiteral("u"), QStringLiteral("p")};
  t.BuFtp = true;
  t.LastBuTime = QStringLiteral("then");
  t.DriveId = QStringLiteral("id");
  t.DestMode = 7;
  // Left empty on purpose: the reset fills in its standard name only when UserZipName is empty,
  // and a name already there is kept, as the next test but one step shows with Mine-%date%.
  t.UserZipName = QString();
  t.ZipName = QStringLiteral("z");
  t.MaxZipSize = 9;
  t.SyncMode = 3;
  t.SyncBefore = t.KeepSync = t.SyncRecycle = t.KeepBak = true;
  t.BakSec.DirMode = t.SyncSec.DirMode = TSecDirMode::sdRootDate;
  t.CopySummary = t.Xattrs = t.CopyPerms = t.NoAttributes = t.DelDir = true;
  t.CreationTime = false;
  // All three parts differ from the switched-off command, which is an empty text, 1 and 0, so a
  // partial reset shows up in the comparison.
  t.BuPreCmd = {QStringLiteral("pre"), 7, 0x2005};
  t.BuPostCmd = {QStringLiteral("post"), 7, 0x2005};
  t.CmdEnc = 1;
  t.SortDirs = t.IncludeSubDirs = t.ClearDest = t.ResetChanged = t.UseChanged = true;
  // Not the defaults' business:
  t.TimeOutMax = 77;
  t.LastCrypt = 3;
  t.EncChg = true;
  t.LastBackupTime = 45000.5;
  t.ArchFile = true;
  // A single entry is enough to show that the reset does not clear the source list.
  t.Entries.Add(TExtensionList());
  return t;
}

}  // namespace

TEST(TaskDefaults, ANewTaskHoldsExactlyTheDefaults)
{
  TBackupTask t = DirtyTask();
  // The account is a separate argument and not part of the settings; it has to replace the u and p
  // set by DirtyTask.
  t.SetNewTaskDefaults(SharedTestSettings(), TUserAccount{QStringLiteral("cmd"), QStringLiteral("pw")});
  const TTnSettings& s = SharedTestSettings();

  // Pairs a label with a predicate. The label is only the failure message, so it should name the
  // fields the predicate reads.
  struct Row {
    const char* setting;
    std::function<bool(const TBackupTask&)> holds;
  };
  // Each row is independent of the others and may cover several fields. For TaskProtMode the mask
  // keeps 0x1F7 & 0x47 = 0x47 out of the log mode. 0x1F7 is 503, below 512, so bit 9 is clear and
  // TaskLogName stays empty.
  const Row rows[] = {
      {"SourceDelete, DelSourceDelDir", [](auto& t) { return !t.SourceDelete && t.DelSourceDelDir == 0; }},
      {"Verify", [](auto& t) { return !t.Verify; }},
      {"UseVss", [](auto& t) { return !t.UseVss; }},
      {"CryptPwd", [](auto& t) { return t.CryptPwd.isEmpty(); }},
      {"Encrypt, EncKey, FixPwd",
       [](auto& t) { return !t.Encrypt && t.EncKey == TEncKeyChoice::ekAuto && !t.FixPwd; }},
      {"TaskNote, TaskPwd", [](auto& t) { return t.TaskNote.isEmpty() && t.TaskPwd.isEmpty(); }},
      {"FtpPar reset", [](auto& t) { return t.FtpPar.Host.isEmpty() && t.FtpPar.Port == 21 && t.FtpPar.Passive; }},
      {"MailData reset", [](auto& t) { return t.MailData == TMailData(); }},
      {"MailMode", [](auto& t) { return t.MailMode == TMailMode::mmNone; }},
      {"Compress (CompMode 1)", [](auto& t) { return t.Compress; }},
      {"ZipCompress (CompMode 1)", [](auto& t) { return t.ZipCompress; }},
      {"TaskBufferSize", [&](auto& t) { return t.TaskBufferSize == s.CopySettings.BufferSize; }},
      {"AktNoComp",
       [](auto& t) { return t.AktNoComp == QStringList{QStringLiteral("zip"), QStringLiteral("7z"), QStringLiteral("jpg")}; }},
      {"BackupCount, CopyTimeout, MaxRate, FullSpeed, TaskPriority",
       [](auto& t) {
         // DirtyTask had 9, 9, 9, false and tpIdle here. A MaxRate of 0 goes together with
         // FullSpeed being on.
         return t.BackupCount == 1 && t.CopyTimeout == 60 && t.MaxRate == 0 && t.FullSpeed
                && t.TaskPriority == TThreadPriority::tpNormal;
       }},
      {"TaskProtMode = LogMode and 0x47", [](auto& t) { return t.TaskProtMode == (0x1F7 & 0x47); }},
      {"TaskLogName (LogMode bit 9 clear)", [](auto& t) { return t.TaskLogName.isEmpty(); }},
      {"MaskExprs", [](auto& t) { return t.MaskExprs.isEmpty(); }},
      {"FnMode, DeltaTime, DstIgnore, CompareMode",
       [](auto& t) { return t.FnMode == TTextChange::tcNone && t.DeltaTime == 2 && t.DstIgnore == 2 && t.CompareMode == 0; }},
      {"DisplayOff, SkipDir, WriteTsFile, NoVolCheck",
       [](auto& t) { return !t.DisplayOff && !t.SkipDir && !t.WriteTsFile && !t.NoVolCheck; }},
      {"IgnoreJunctions, UseJunctions, FollowJunctions",
       [](auto& t) { return t.IgnoreJunctions && !t.UseJunctions && !t.FollowJunctions; }},
      {"NoWriteCache, ScanDirs, ErrorSummary, ShowErrors",
       [](auto& t) { return !t.NoWriteCache && !t.ScanDirs && !t.ErrorSummary && !t.ShowErrors; }},
      {"ReplMode, ReplChar", [](auto& t) { return t.ReplMode == TCharRepl::cpNot && t.ReplChar == u'~'; }},
      {"UserAccount from the command line",
       [](auto& t) { return t.UserAccount.Username == QStringLiteral("cmd") && t.UserAccount.Password == QStringLiteral("pw"); }},
      {"BuFtp", [](auto& t) { return !t.BuFtp; }},
      {"LastBuTime", [](auto& t) { return t.LastBuTime.isEmpty(); }},
      {"DriveId", [](auto& t) { return t.DriveId == QStringLiteral("Drv?"); }},
      {"DestMode", [](auto& t) { return t.DestMode == 0; }},
      {"UserZipName (was empty), ZipName",
       [](auto& t) { return t.UserZipName == QStringLiteral("TN-Zip-%date%") && t.ZipName == t.UserZipName; }},
      {"MaxZipSize", [](auto& t) { return t.MaxZipSize == 0; }},
      {"SyncMode, SyncBefore", [](auto& t) { return t.SyncMode == 0 && !t.SyncBefore; }},
      {"KeepSync, SyncRecycle", [](auto& t) { return !t.KeepSync && !t.SyncRecycle; }},
      {"KeepBak", [](auto& t) { return !t.KeepBak; }},
      {"BakSec",
       [](auto& t) {
         // Only DirMode was dirtied beforehand; the prefix, suffixes and history limits are
         // compared as well so that the whole group is fixed, not just its mode.
         return t.BakSec.DirMode == TSecDirMode::sdNone && t.BakSec.DirPrefix == QStringLiteral("$Bak")
                && t.BakSec.DirSuffix == QStringLiteral("bak") && t.BakSec.FileSuffix == QStringLiteral("bak")
                && t.BakSec.MaxHist == 1 && t.BakSec.MinHist == 1 && t.BakSec.AgeInWeeks == 0;
       }},
      {"SyncSec",
       [](auto& t) {
         // Differs from BakSec in its texts: the folder suffix is empty and the file suffix is
         // del, so the two groups cannot share one set of defaults.
         return t.SyncSec.DirMode == TSecDirMode::sdNone && t.SyncSec.DirPrefix == QStringLiteral("$Sync")
                && t.SyncSec.DirSuffix.isEmpty() && t.SyncSec.FileSuffix == QStringLiteral("del");
       }},
      {"CopySummary, Xattrs, CopyPerms", [](auto& t) { return !t.CopySummary && !t.Xattrs && !t.CopyPerms; }},
      {"CreationTime", [](auto& t) { return t.CreationTime; }},
      {"NoAttributes, DelDir", [](auto& t) { return !t.NoAttributes && !t.DelDir; }},
      {"BuPreCmd, BuPostCmd",
       [](auto& t) {
         // The comparison takes in all three values, so a command counts as reset only if its text
         // is empty and its numbers are back at 1 and 0.
         const TExternalProg off{QString(), 1, 0};
         return t.BuPreCmd == off && t.BuPostCmd == off;
       }},
      {"CmdEnc", [](auto& t) { return t.CmdEnc == 0; }},
      {"SortDirs", [](auto& t) { return !t.SortDirs; }},
      {"IncludeSubDirs, ClearDest", [](auto& t) { return !t.IncludeSubDirs && !t.ClearDest; }},
      {"ResetChanged, UseChanged", [](auto& t) { return !t.ResetChanged && !t.UseChanged; }},
      // Left alone:
      {"entries, TimeOutMax, LastCrypt, EncChg, LastBackupTime, ArchFile",
       [](auto& t) {
         // These hold the values DirtyTask gave them. If the reset starts to touch one of them,
         // this row fails although every default is right.
         return t.Entries.Count() == 1 && t.TimeOutMax == 77 && t.LastCrypt == 3 && t.EncChg
                && t.LastBackupTime == 45000.5 && t.ArchFile;
       }},
  };
  // EXPECT rather than ASSERT lets the loop go on, so one run names all the settings that are
  // wrong.
  for (const Row& row : rows)
    EXPECT_TRUE(row.holds(t)) << row.setting;
}

TEST(TaskDefaults, ZipNameIsKeptAndLogNameFollowsTheProgram)
{
  // A copy, because the next lines change the settings and the other tests rely on the shared
  // ones.
  TTnSettings s = SharedTestSettings();
  // 512 is bit 9, the one that is clear in the shared settings. Setting it turns the empty log
  // name into %taskname%.log.
  s.LogSettings.LogMode |= 512;
  s.CopySettings.CompMode = 2;
  TBackupTask t;
  t.UserZipName = QStringLiteral("Mine-%date%");
  // Called without an account this time, which must leave the user name empty.
  t.SetNewTaskDefaults(s);
  EXPECT_EQ(t.UserZipName, QStringLiteral("Mine-%date%"));
  EXPECT_EQ(t.ZipName, QStringLiteral("Mine-%date%"));
  EXPECT_EQ(t.TaskLogName, QStringLiteral("%taskname%.log"));
  EXPECT_TRUE(t.Compress);
  EXPECT_FALSE(t.ZipCompress);  // CompMode 2: gzip
  EXPECT_TRUE(t.UserAccount.Username.isEmpty());
}

// Reads the written file as plain ini text and not through ReadTaskFile, so a mistake made alike
// by writer and reader cannot cancel out. The lists are compared in order, which makes the order
// of sections and keys part of the expectation.
TEST(TaskDefaults, MailProfileTemplateIsWrittenAsItsTable)
{
  TTempDir dir;
  // The profile folder ends in a slash here, while Source in Dir000 has none: the writer has to
  // strip it. Otherwise calendar-data in Dir001 would get a double slash.
  const TMailProfileTask job{dir.File(QStringLiteral("tb.buj")), QStringLiteral("/home/u/.thunderbird/abc.default/"),
                             QStringLiteral("/backup/mail"), QStringLiteral("Drv?"), QStringLiteral("/home/u/.thunderbird")};
  const TTaskFileResult written = WriteTbTaskFile(job, TestEnv());
  // The rest reads this file, so a failed write ends the test here and shows the writer's own
  // message.
  ASSERT_TRUE(written.Ok) << written.Error.toStdString();
  const TUnicodeIniFile ini(job.FileName, TIniOpen::ForRead);

  EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Unicode"), QStringLiteral("Global"), QStringLiteral("DirFilter"),
                                             QStringLiteral("Dir000"), QStringLiteral("Dir001"), QStringLiteral("Dir002")}));
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Unicode")),
            (QStringList{QStringLiteral("Encoding=UTF-16LE"), QStringLiteral("Program=Tarnwick"), QStringLiteral("Version=6.3.0")}));
  // The two literals after NoCompTypes join into one element, as no comma stands between them.
  // DirCount=3 at the end has to agree with the sections Dir000 to Dir002.
  const QStringList global = {
      "FtpBackup=0", "Destination=/backup/mail", "Note=#Thunderbird mail backup#", "DriveId=Drv?", "SendMail=0",
      "DeleteFile=0", "DeleteDirs=0", "Verify=0", "UseVss=0", "Compress=1", "CompressAsZip=1",
      "NoCompTypes=7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,"
      "pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx",
      "Encrypt=0", "FixPassword=0", "LogFile=1", "LogName=%taskname%.log", "Timespan=2", "IgnoreDst=1",
      "AllowJunctions=0", "FollowJunctions=0", "ScanDirectories=0", "NoWriteCache=0", "TimestampFile=0",
      "SkipUnavailDir=0", "DestMode=0", "SyncMode=0", "UseRecycler=0", "CopySummary=0", "CopyPermissions=0",
      "CreationTime=1", "EmptyDirs=1", "ClearDest=0", "ArchBit=0", "UseArch=0", "OnlyArch=0", "DirCount=3"};
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Global")), global);
  // The same six masks, in the same order, make up the DirFilter line of Dir000 below, so a change
  // to the masks concerns both places.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("DirFilter")),
            (QStringList{"Count=6", "Mask000=*cache*", "Mask001=log*", "Mask002=crash*", "Mask003=calendar-data",
                         "Mask004=backup", "Mask005=datareporting"}));
  // The profile itself. Its DirFilter leaves out calendar-data, which is why that folder gets an
  // entry of its own in Dir001. Filter and Exclude drop single files by name and by extension.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Dir000")),
            (QStringList{"Enabled=1", "Source=/home/u/.thunderbird/abc.default", "Volume=", "Regular=0", "FilterMode=2",
                         "Filter=parent.lock|global-messages-db.sqlite", "ExtRegular=0", "ExtFilterMode=0", "ExtFilter=*",
                         "Attributes=0", "SyncCount=0", "BackupMode=1", "Exclude=SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK",
                         "DirFilter=*cache*,log*,crash*,calendar-data,backup,datareporting", "IncludeDirs=0", "SubCount=0"}));
  // Has no Filter key at all, unlike the other two entries; the reader has to supply one, as the
  // last test checks. Its DirFilter holds only backup.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Dir001")),
            (QStringList{"Enabled=1", "Source=/home/u/.thunderbird/abc.default/calendar-data", "Volume=", "Regular=0",
                         "FilterMode=0", "ExtRegular=0", "ExtFilterMode=0", "ExtFilter=*", "Attributes=0", "SyncCount=0",
                         "BackupMode=1", "Exclude=", "DirFilter=backup", "IncludeDirs=0", "SubCount=0"}));
  // The base folder above the profile. FileMode=1 makes it an entry of chosen files, and
  // FilterMode=1 with profiles.ini takes just that file, so the other contents of the folder are
  // not copied a second time.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Dir002")),
            (QStringList{"Enabled=1", "Source=/home/u/.thunderbird", "Volume=", "FileMode=1", "Regular=0", "FilterMode=1",
                         "Filter=profiles.ini", "ExtRegular=0", "ExtFilterMode=0", "ExtFilter=*", "Attributes=0",
                         "SyncCount=0", "BackupMode=1", "Exclude=", "DirFilter=*", "IncludeDirs=0", "SubCount=0"}));
}

// The template's bytes against the kept file, with names beyond ASCII; the
// kept file reads back as the task it describes, and writing the job again
// gives the same bytes.
TEST(TaskDefaults, MailProfileTemplateGivesTheKeptBytes)
{
  TTempDir dir;
  // The temporary folder differs from run to run, so the kept file holds @BASE@ in its place, and
  // both the comparison and the copy below need the same mapping.
  const TKeptPlaceholders placeholders{{QStringLiteral("@BASE@"), dir.Path()}};
  // The umlauts stand in the profile path, the destination, the drive id and the base folder, so
  // each of these has to survive the encoding of the file.
  const TMailProfileTask job{dir.File(QStringLiteral("tb.buj")), dir.File(QStringLiteral("Jörg/abc.default/")),
                             dir.File(QStringLiteral("Sicherung für Post")), QStringLiteral("Datenträger ä?"),
                             dir.File(QStringLiteral("Jörg"))};
  ASSERT_TRUE(WriteTbTaskFile(job, TestEnv()).Ok);
  ExpectKeptBytes(dir.Read(QStringLiteral("tb.buj")), QStringLiteral("mail-profile.buj"), placeholders);

  // Puts the kept file into the temporary folder under another name, so the reader works on the
  // stored bytes and not on what the writer has just produced.
  const QString in = PutKeptFile(QStringLiteral("mail-profile.buj"), dir.File(QStringLiteral("in.buj")), placeholders);
  TBackupTask t;
  const TTaskFileResult read = ReadTaskFile(in, t, NoProbe(), TestEnv());
  ASSERT_TRUE(read.Ok) << read.Error.toStdString();
  EXPECT_EQ(t.Destination, job.Destination);
  EXPECT_EQ(t.DriveId, job.DriveId);
  // ASSERT, because the lines below index the entries and must not run with fewer than three.
  ASSERT_EQ(t.Entries.Count(), 3);
  // The job named this folder with a slash at the end; the task gets it without.
  EXPECT_EQ(t.Entries[0].VPath, dir.File(QStringLiteral("Jörg/abc.default")));
  EXPECT_EQ(t.Entries[1].VPath, dir.File(QStringLiteral("Jörg/abc.default/calendar-data")));
  EXPECT_EQ(t.Entries[2].VPath, job.BaseFolder);
  // Writes over the existing tb.buj. Equal bytes show that nothing of the earlier file is left in
  // it or added to it.
  ASSERT_TRUE(WriteTbTaskFile(job, TestEnv()).Ok);
  ExpectKeptBytes(dir.Read(QStringLiteral("tb.buj")), QStringLiteral("mail-profile.buj"), placeholders);
}

TEST(TaskDefaults, MailProfileTemplateReadsBackAsTheTaskItDescribes)
{
  TTempDir dir;
  const QString profile = dir.File(QStringLiteral("profile"));
  // Creates the profile and its calendar-data folder in one call. With the temporary folder as
  // base, all three sources then exist on disk, and the test can expect available entries and no
  // warnings.
  ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/calendar-data")));
  const TMailProfileTask job{dir.File(QStringLiteral("tb.buj")), profile, dir.File(QStringLiteral("dest")),
                             QStringLiteral("Drv?"), dir.Path()};
  ASSERT_TRUE(WriteTbTaskFile(job, TestEnv()).Ok);
  TBackupTask t;
  const TTaskFileResult read = ReadTaskFile(job.FileName, t, NoProbe(), TestEnv());
  ASSERT_TRUE(read.Ok) << read.Error.toStdString();
  // The warnings are joined into the failure message, so an unexpected one can be read directly in
  // the test log.
  EXPECT_TRUE(read.Warnings.isEmpty()) << read.Warnings.join(u'\n').toStdString();
  EXPECT_TRUE(t.Compress && t.ZipCompress);
  // The number of extensions in the NoCompTypes line of the written file, from 7z to zipx.
  EXPECT_EQ(t.AktNoComp.size(), 36);
  // Comes from IgnoreDst=1 in the file. A new task would have 2, so this also shows that the
  // file's value wins over the default.
  EXPECT_EQ(t.DstIgnore, 1);
  EXPECT_EQ(t.TaskProtMode, 1);
  EXPECT_EQ(t.TaskLogName, QStringLiteral("%taskname%.log"));
  // The file holds #Thunderbird mail backup#; reading turns the hash signs into quotation marks.
  EXPECT_EQ(t.TaskNote, QStringLiteral("\"Thunderbird mail backup\""));
  EXPECT_TRUE(t.DelDir);
  ASSERT_EQ(t.Entries.Count(), 3);
  // These values are common to all three entries, although the entries differ in folder mode and
  // filters.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(t.Entries[i].Selected);
    EXPECT_TRUE(t.Entries[i].IsAvailable) << i;
    EXPECT_EQ(t.Entries[i].TmPeriod.Mode, TTimeMode::tmAll);
    EXPECT_EQ(t.Entries[i].ICount, -1);  // unknown: recount
    EXPECT_TRUE(t.Entries[i].DoUpdate);
    // Holds even for the entries whose Exclude line is empty: the mode is exclude, with nothing to
    // leave out.
    EXPECT_EQ(t.Entries[i].InclMode, TIncludeMode::buExclude);
  }
  // FilterMode=2 in the file means exclude, and FilterMode=1, used by the third entry, means
  // include. Mixing them up would back up only the lock file and the message index of the profile.
  EXPECT_EQ(t.Entries[0].FFilter.Mode(), TFilterMode::fmExclude);
  // The bar between the two names is part of the filter text and comes back unchanged.
  EXPECT_EQ(t.Entries[0].FFilter.Filter(), QStringLiteral("parent.lock|global-messages-db.sqlite"));
  // The five extensions of the Exclude line in Dir000: SQLITE-SHM, SQLITE-WAL, LZ4, BAK and LOCK.
  EXPECT_EQ(t.Entries[0].Exclude.Count(), 5);
  // No Filter key: the match-all filter, switched off.
  EXPECT_EQ(t.Entries[1].FFilter.Mode(), TFilterMode::fmOff);
  EXPECT_EQ(t.Entries[1].FFilter.Filter(), QStringLiteral("*"));  // as a new entry has it
  // Follows from FileMode=1, which only this entry has in the file.
  EXPECT_EQ(t.Entries[2].SubDirMode, TSubDirMode::sdmFiles);
  EXPECT_EQ(t.Entries[2].FFilter.Mode(), TFilterMode::fmInclude);
  // Matches Count=6 in the DirFilter section, which fills the masks of the task as a whole, apart
  // from the DirFilter line of each entry.
  EXPECT_EQ(t.MaskExprs.size(), 6);
}
