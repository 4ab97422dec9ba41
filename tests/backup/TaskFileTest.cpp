/*
 * Drives the task file through its whole life: writing a task, reading it back, reading files of
 * older forms or with damaged values, and bringing the counters up to date after a run. Most tests
 * write a small ini text into a temporary folder, read it through ReadTaskFile and look at the
 * fields, the warnings and the error. Others write a full task and look at the raw keys with the
 * ini class, so that a mistake made alike in writer and reader does not cancel out. Damage falls
 * into two kinds, values that are replaced with a warning and values that make the whole read
 * fail.
 */
#include "backup/BackupTaskFile.h"

#include "TaskTestSupport.h"
#include "backup/TaskDates.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

TTaskFileResult Read(const QString& file, TBackupTask& task, TTaskReadOptions options = NoProbe())
{
  return ReadTaskFile(file, task, options, TestEnv());
}

// The task cannot be const: a successful write stores the file's path in its ActTaskName.
TTaskFileResult Write(const QString& file, TBackupTask& task)
{
  return WriteTaskFile(file, task, TTaskWriteOptions(), TestEnv());
}

// Opens the file anew on each call and so sees the latest write. The marker tells a missing key
// from an empty value.
QString Stored(const QString& file, const QString& section, const QString& key)
{
  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  return ini.ReadString(section, key, QStringLiteral("<missing>"));
}

}  // namespace

TEST(TaskFile, WriteReadWriteGivesTheSameBytesAndTheSameSettings)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  const QString first = dir.File(QStringLiteral("first.buj"));
  const TTaskFileResult written = Write(first, task);
  ASSERT_TRUE(written.Ok) << written.Error.toStdString();
  // A write that succeeds gives the task its name; after a failed one it stays empty, as
  // MissingFileAndWriteFailure checks.
  EXPECT_EQ(task.ActTaskName, first);
  // The fixed password is longer than old readers take, the FTP one not ASCII.
  ASSERT_EQ(written.Warnings.size(), 2);
  EXPECT_TRUE(written.Warnings[0].contains(QStringLiteral("[Global], key Password")));
  EXPECT_TRUE(written.Warnings[1].contains(QStringLiteral("[Ftp], key Password")));

  TBackupTask back;
  const TTaskFileResult read = Read(first, back);
  ASSERT_TRUE(read.Ok) << read.Error.toStdString();
  EXPECT_TRUE(read.Warnings.isEmpty()) << read.Warnings.join(u'\n').toStdString();
  const QString second = dir.File(QStringLiteral("second.buj"));
  ASSERT_TRUE(Write(second, back).Ok);
  // Passwords are salted afresh when they are enciphered, so the bytes can match only if the read
  // keeps the stored forms with the task and the second write uses them again for the unchanged
  // clear texts.
  EXPECT_EQ(dir.Read(QStringLiteral("first.buj")), dir.Read(QStringLiteral("second.buj")));

  EXPECT_EQ(back.TaskNote, task.TaskNote);
  EXPECT_EQ(back.TaskPwd, task.TaskPwd);
  EXPECT_EQ(back.CryptPwd, task.CryptPwd);
  EXPECT_EQ(back.FtpPar, task.FtpPar);
  EXPECT_EQ(back.MailData, task.MailData);
  EXPECT_EQ(back.UserAccount.Username, task.UserAccount.Username);
  EXPECT_EQ(back.UserAccount.Password, task.UserAccount.Password);
  EXPECT_EQ(back.BuPreCmd, task.BuPreCmd);
  EXPECT_EQ(back.BuPostCmd, task.BuPostCmd);
  EXPECT_EQ(back.LastBackupTime, task.LastBackupTime);
  // The writer packs these four fields into the single value old-#3/4/2, and the reader has to
  // take it apart again. The # stays in the suffix.
  EXPECT_EQ(back.BakSec.FileSuffix, QStringLiteral("old-#"));
  EXPECT_EQ(back.BakSec.MaxHist, 3);
  EXPECT_EQ(back.BakSec.MinHist, 2);
  EXPECT_EQ(back.BakSec.AgeInWeeks, 4);
  EXPECT_EQ(back.SyncSec.DirSuffix, task.SyncSec.DirSuffix);
  EXPECT_EQ(back.SyncSec.FileSuffix, task.SyncSec.FileSuffix);
  EXPECT_EQ(back.AktNoComp, task.AktNoComp);
  EXPECT_EQ(back.MaxZipSize, task.MaxZipSize);
  EXPECT_EQ(back.ReplChar, task.ReplChar);
  EXPECT_EQ(back.EncKey, TEncKeyChoice::ek256);
  EXPECT_TRUE(back.Encrypt && back.EncNames && back.FixPwd);
  EXPECT_TRUE(back.ShowErrors);
  EXPECT_EQ(back.TaskProtMode, 0x43 | 1024);
  EXPECT_EQ(back.MaskExprs, task.MaskExprs);
  EXPECT_EQ(back.Entries.Count(), 2);
  EXPECT_EQ(back.BackupCount, 42);
  EXPECT_EQ(back.MailMode, TMailMode::mmAlways);
  EXPECT_EQ(back.TaskPriority, TThreadPriority::tpLower);
}

TEST(TaskFile, WrittenFileIsUtf16LittleEndianWithCrLfInSectionOrder)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  const QString file = dir.File(QStringLiteral("t.buj"));
  ASSERT_TRUE(Write(file, task).Ok);
  const QByteArray bytes = dir.Read(QStringLiteral("t.buj"));
  ASSERT_GE(bytes.size(), 2);
  EXPECT_EQ(bytes.left(2), QByteArray("\xff\xfe", 2));
  // Skips the two bytes of the byte order mark and halves the rest, since fromUtf16 counts units
  // and not bytes.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  // Equal counts mean that no line feed stands without its carriage return.
  EXPECT_EQ(text.count(QStringLiteral("\n")), text.count(QStringLiteral("\r\n")));
  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Unicode", "Global", "Ftp", "Proxy", "Mail", "User", "DirFilter", "Dir000", "Dir001"}));
  // These sizes are for a full task. A key added to or taken from the writer changes them, as well
  // as the list in TaskFileInteropTest.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Ftp")).size(), 23);
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Proxy")).size(), 5);
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Global")).size(), 77);
  // Files with passwords are the user's only.
  EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(TaskFile, NotesAndCommandsKeepHashAndQuote)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  task.TaskNote = QStringLiteral("a \"b\" #c %0041");
  task.BuPreCmd.Command = QStringLiteral("tar -czf \"/b/x #1.tgz\" /src");
  const QString file = dir.File(QStringLiteral("t.buj"));
  ASSERT_TRUE(Write(file, task).Ok);
  // The quotes become #, the real # becomes %0023, and the percent sign before 0041 becomes %0025.
  // Without that last step the reader would take %0041 for a code and give the letter A.
  EXPECT_EQ(Stored(file, "Global", "Note"), QStringLiteral("a #b# %0023c %00250041"));
  TBackupTask back;
  ASSERT_TRUE(Read(file, back).Ok);
  EXPECT_EQ(back.TaskNote, task.TaskNote);
  EXPECT_EQ(back.BuPreCmd.Command, task.BuPreCmd.Command);

  // Enciphered commands: hexadecimal, and back.
  task.CmdEnc = 1;
  ASSERT_TRUE(Write(file, task).Ok);
  const QString stored = Stored(file, "Global", "PreCommand");
  EXPECT_FALSE(stored.contains(QStringLiteral("tar")));
  // fromHex skips characters that are not hexadecimal, so turning the text into bytes and back
  // gives the same text only if it is upper-case hexadecimal throughout.
  EXPECT_TRUE(QByteArray::fromHex(stored.toLatin1()).toHex().toUpper() == stored.toLatin1());
  ASSERT_TRUE(Read(file, back).Ok);
  EXPECT_EQ(back.BuPreCmd.Command, task.BuPreCmd.Command);
}

TEST(TaskFile, PasswordsAreStoredWholeAndShortOnesInTheOldForm)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  // 71 characters, the last of them not ASCII. The password breaks both limits of the old form and
  // still gives a single warning.
  task.FtpPar.Password = QString(70, u'p') + QStringLiteral("ß");
  task.MailData.Password = QStringLiteral("plain-ascii");
  const QString file = dir.File(QStringLiteral("t.buj"));
  const TTaskFileResult written = Write(file, task);
  ASSERT_TRUE(written.Ok);
  EXPECT_EQ(written.Warnings.filter(QStringLiteral("[Ftp], key Password")).size(), 1);
  EXPECT_TRUE(written.Warnings.filter(QStringLiteral("[Mail], key Password")).isEmpty());
  // A short ASCII password has the length of the form every reader takes.
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  // The salt makes two encipherments of one password differ, so only their lengths can be
  // compared.
  EXPECT_EQ(Stored(file, "Mail", "Password").size(), EncryptPasswordText(key, QStringLiteral("plain-ascii")).size());
  QString ftp;
  // The warning is only about old readers; nothing is cut off, and the full password comes back.
  ASSERT_TRUE(TryDecryptPasswordText(key, Stored(file, "Ftp", "Password"), &ftp));
  EXPECT_EQ(ftp, task.FtpPar.Password);
}

TEST(TaskFile, HandMadeFileWithEveryLegacyKeyReadsIntoTheRightFields)
{
  TTempDir dir;
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  const QString pwd = EncryptPasswordText(key, QStringLiteral("old-secret"));
  // One call to arg fills in all five values in a single pass, so a percent sign and digit inside
  // the enciphered password is not taken for another placeholder. The line ends are bare line
  // feeds, which the reader accepts although the writer does not produce them.
  const QString text = QStringLiteral(
      "[Unicode]\nEncoding=UTF-16LE\n"
      "[Global]\nProgram=Tarnwick\nVersion=5.0\nDestination=/dest\nNote=He said #yes#\n"
      "EncrypFilenames=1\nEncryptFilenames=0\nEncrypt=1\nDestMode=4\n"
      "CompareSize=1\nCompareExact=1\nPreCommand=echo #a b#\nPostCommand=\nLastBackup=%1\nDirCount=1\n"
      "FixPassword=1\nPassword=%2\nSendMail=2\n"
      "[Ftp]\nHost=h\nSpeed=250\nReplChar=\": \"\n"
      "[Mail]\nSMTP=smtp\nRecipients=a@b\nSendLog=1\nAsZip=2\nAttachment0=/home/a b/x.txt\n"
      "Attachment1=\"/data/a,b.txt\"\n"
      "[Dir000]\nSource=%3\nTimeMode=3\nDayTime=%4\nDateFrom=%5\nDateTo=2024-02-20\nFilter=*.*\nFilterMode=1\n")
      .arg(QStringLiteral("29.01.2024 12:30:05"), pwd, dir.Path(), QStringLiteral("07:15:00"),
           QStringLiteral("01.02.2024"));
  const QString file = dir.Write(QStringLiteral("old.buj"), Utf16File(text));
  TBackupTask t;
  const TTaskFileResult read = Read(file, t);
  ASSERT_TRUE(read.Ok) << read.Error.toStdString();

  // One row for each rule, so that a failure names the rule. Rows about the entry first check that
  // there is one, since indexing an empty list would end the test run. 07:15:00 is 7.25 / 24 of a
  // day; the allowed difference of 0.000001 day is less than a tenth of a second.
  struct Row {
    const char* what;
    bool holds;
  } rows[] = {
      {"Note: old # form", t.TaskNote == QStringLiteral("He said \"yes\"")},
      {"EncrypFilenames wins over EncryptFilenames", t.EncNames},
      {"CompareSize + CompareExact -> 2", t.CompareMode == 2},
      {"PreCommand: old # form", t.BuPreCmd.Command == QStringLiteral("echo \"a b\"")},
      {"LastBackup in the locale's form", t.LastBackupTime != 0 && TaskDateTimeText(t.LastBackupTime).startsWith(QStringLiteral("2024-01-29T12:30"))},
      {"Ftp Speed -> MaxRate", t.MaxRate == 250},
      {"Ftp ReplChar quotes stripped", t.FtpPar.InvalidChars == QStringLiteral(": ")},
      {"Ftp ChangeNames missing -> tcLower", t.FtpPar.CaseMode == TTextChange::tcLower},
      {"Mail SendLog -> attach always", t.MailData.LogMode == TMailMode::mmAlways},
      {"Mail AsZip 2 without key -> plain zip", t.MailData.ZipMode == TZipMode::zmYes},
      {"Mail attachments with a blank or a comma stay whole",
       CommaTextToList(t.MailData.Attachments) == QStringList{"/home/a b/x.txt", "/data/a,b.txt"}},
      {"SendMail with server and recipients", t.MailMode == TMailMode::mmError},
      {"FixPassword with a password", t.FixPwd && t.CryptPwd == QStringLiteral("old-secret")},
      {"IgnoreJunctions missing -> true", t.IgnoreJunctions && !t.UseJunctions},
      {"entry DayTime in the locale's form", !t.Entries.IsEmpty() && qAbs(t.Entries[0].TmPeriod.DayTime - (7.25 / 24)) < 1e-6},
      {"entry DateFrom in the locale's form, DateTo ISO",
       !t.Entries.IsEmpty() && t.Entries[0].TmPeriod.Mode == TTimeMode::tmSpan
           && TaskDateText(t.Entries[0].TmPeriod.Dat1) == QStringLiteral("2024-02-01")
           && TaskDateText(t.Entries[0].TmPeriod.Dat2) == QStringLiteral("2024-02-20")},
      {"entry Filter *.* with include -> match-all, off", !t.Entries.IsEmpty() && t.Entries[0].FFilter.Mode() == TFilterMode::fmOff},
  };
  for (const Row& row : rows)
    EXPECT_TRUE(row.holds) << row.what;

  // The next write stores the new keys only.
  ASSERT_TRUE(Write(file, t).Ok);
  // What the old keys said must live on under the new ones: SendLog=1 has become AttachLog=1, and
  // the local date 01.02.2024 has become 2024-02-01.
  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  for (const auto& [section, k] : {std::pair{"Global", "EncrypFilenames"}, {"Global", "CompareSize"}, {"Global", "CompareExact"},
                                   {"Global", "Program"}, {"Ftp", "Speed"}, {"Mail", "SendLog"}})
    EXPECT_FALSE(ini.ValueExists(QString::fromLatin1(section), QString::fromLatin1(k))) << section << " " << k;
  EXPECT_EQ(ini.ReadString("Global", "Note", {}), QStringLiteral("He said #yes#"));
  EXPECT_EQ(ini.ReadString("Global", "LastBackup", {}), TaskDateTimeText(t.LastBackupTime));
  EXPECT_EQ(ini.ReadString("Mail", "AttachLog", {}), QStringLiteral("1"));
  EXPECT_EQ(ini.ReadString("Ftp", "ReplChar", {}), QStringLiteral("\": \""));
  EXPECT_EQ(ini.ReadString("Dir000", "DateFrom", {}), QStringLiteral("2024-02-01"));
}

TEST(TaskFile, ReaderRulesThatDependOnEarlierKeys)
{
  TTempDir dir;
  // Puts the given keys before DirCount and adds as many entry sections as asked for, numbered
  // Dir000, Dir001 and so on. The arg call binds to the last literal only, so percent signs in the
  // given keys, as in -%date%, are left alone. The folders exist, being the test's own.
  const auto read = [&](const QString& global, int dirs = 0) {
    QString text = QStringLiteral("[Global]\n") + global + QStringLiteral("\nDirCount=%1\n").arg(dirs);
    for (int i = 0; i < dirs; ++i)
      text += QStringLiteral("[Dir%1]\nSource=%2\n").arg(i, 3, 10, QChar(u'0')).arg(dir.Path());
    TBackupTask t;
    const TTaskFileResult r = Read(dir.Write(QStringLiteral("r.buj"), Utf16File(text)), t);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    return t;
  };
  EXPECT_EQ(read(QStringLiteral("SendMail=1")).MailMode, TMailMode::mmNone);  // no server
  {
    // A fixed password needs a password: with an empty one FixPassword=1 is dropped, while
    // encryption itself stays on. The 2 selects ek128.
    const TBackupTask t = read(QStringLiteral("Encrypt=2\nFixPassword=1\nPassword="));
    EXPECT_TRUE(t.Encrypt);
    EXPECT_FALSE(t.FixPwd);
    EXPECT_EQ(t.EncKey, TEncKeyChoice::ek128);
  }
  // Without encryption the fixed password is switched off as well.
  EXPECT_FALSE(read(QStringLiteral("Encrypt=0\nFixPassword=1")).FixPwd);
  // A missing IgnoreJunctions counts as true and overrules AllowJunctions; only an explicit 0, as
  // in the next line, lets it through.
  EXPECT_FALSE(read(QStringLiteral("AllowJunctions=1\nFollowJunctions=1")).UseJunctions);
  EXPECT_TRUE(read(QStringLiteral("IgnoreJunctions=0\nAllowJunctions=1")).UseJunctions);
  // ClearDest depends on the number of entries. In mode 2 it is dropped with two entries and kept
  // with one; in mode 5 it is dropped even with one.
  EXPECT_FALSE(read(QStringLiteral("DestMode=2\nClearDest=1"), 2).ClearDest);
  EXPECT_TRUE(read(QStringLiteral("DestMode=2\nClearDest=1"), 1).ClearDest);
  EXPECT_FALSE(read(QStringLiteral("DestMode=5\nClearDest=1"), 1).ClearDest);
  // A lone # is the way to say "no types at all". A missing key gives the list from the settings
  // instead.
  EXPECT_TRUE(read(QStringLiteral("NoCompTypes=#")).AktNoComp.isEmpty());
  EXPECT_EQ(read(QString()).AktNoComp, (QStringList{"zip", "7z", "jpg"}));
  // Without a BufferSize key the default depends on FtpBackup, so that flag has to be known before
  // the buffer size is settled.
  EXPECT_EQ(read(QStringLiteral("FtpBackup=1")).TaskBufferSize, 64);
  EXPECT_EQ(read(QString()).TaskBufferSize, 256);
  EXPECT_EQ(read(QStringLiteral("Speed=0x20")).MaxRate, 32);
  // Numbers may be hexadecimal. This one is 2 to the power of 32 and would become 0 if it went
  // through 32 bits.
  EXPECT_EQ(read(QStringLiteral("ZipSize=0x100000000")).MaxZipSize, 4294967296LL);
  {
    // The stored name begins with the dash, and in this mode the reader puts the root directory
    // text in front of it.
    const TBackupTask t = read(QStringLiteral("DestMode=5\nZipName=-%date%"));
    EXPECT_EQ(t.ZipName, QStringLiteral("<root directory>-%date%"));
  }
  // With no ZipName the name comes from ZipDefault.
  EXPECT_EQ(read(QStringLiteral("DestMode=3\nZipDefault=Z")).ZipName, QStringLiteral("Z"));
  // An empty suffix is replaced by the default in the standard mode, but with SyncSecMode=1 it is
  // a valid choice and stays empty.
  EXPECT_EQ(read(QStringLiteral("SyncSuffix=")).SyncSec.FileSuffix, QStringLiteral("del"));
  EXPECT_EQ(read(QStringLiteral("SyncSecMode=1\nSyncSuffix=")).SyncSec.FileSuffix, QString());
  EXPECT_EQ(read(QString()).SyncSec.DirSuffix, QStringLiteral("$Sync"));  // the prefix, as the file form has it
  {
    // UseArch=0 overrules the two other keys, although both are set to 1.
    const TBackupTask t = read(QStringLiteral("ArchBit=1\nOnlyArch=1\nUseArch=0"));
    EXPECT_FALSE(t.ResetChanged);
    EXPECT_FALSE(t.ArchFile);
  }
  // A date that cannot be read counts as no backup yet and does not fail the read.
  EXPECT_EQ(read(QStringLiteral("LastBackup=yesterday")).LastBackupTime, 0.0);
  EXPECT_EQ(read(QStringLiteral("LogFile=1027")).ShowErrors, true);
  // The bits of 0x47 are all contained in 0x1F7, so the expected mode is 0x47, which is 71.
  EXPECT_EQ(read(QString()).TaskProtMode, 0x1F7 & 0x47);
  EXPECT_EQ(read(QString()).LastLogFile, QStringLiteral("/logs/Tarnwick.log"));
}

TEST(TaskFile, TaskWithoutEntriesWritesTheShortForm)
{
  TTempDir dir;
  TBackupTask task;
  task.SetNewTaskDefaults(SharedTestSettings());
  task.Destination = QStringLiteral("/d");
  task.AktNoComp.clear();
  const QString file = dir.File(QStringLiteral("s.buj"));
  ASSERT_TRUE(Write(file, task).Ok);
  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Unicode", "Global"}));
  // Without entries the writer leaves out the other sections and most keys of [Global]. The nine
  // that remain are checked in their order.
  EXPECT_EQ(ini.ReadSection("Global"), (QStringList{"Destination", "Compress", "CompressAsZip", "NoCompTypes", "DestMode",
                                                    "ZipDefault", "ZipName", "LastBackup", "DirCount"}));
  // The default "x" shows that the key is there with an empty value and not missing.
  EXPECT_EQ(ini.ReadString("Global", "NoCompTypes", "x"), QString());
  TBackupTask back;
  ASSERT_TRUE(Read(file, back).Ok);
  EXPECT_EQ(back.AktNoComp, (QStringList{"zip", "7z", "jpg"}));  // empty reads as the program's list
  EXPECT_EQ(back.Destination, QStringLiteral("/d"));
}

TEST(TaskFile, CommandLineAccountReplacesSectionUser)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  const QString file = dir.File(QStringLiteral("u.buj"));
  TTaskWriteOptions w;
  // With an account from the command line the writer leaves section [User] out altogether. The
  // plain write that follows brings it back for the second half of the test.
  w.CmdAltUser = {QStringLiteral("cmd"), QStringLiteral("x")};
  ASSERT_TRUE(WriteTaskFile(file, task, w, TestEnv()).Ok);
  EXPECT_FALSE(TUnicodeIniFile(file, TIniOpen::ForRead).SectionExists("User"));
  ASSERT_TRUE(Write(file, task).Ok);
  TTaskReadOptions r = NoProbe();
  // On reading, the given account only takes the place of the stored one in the task. The file is
  // not touched, so the next read without it finds netuser again.
  r.CmdAltUser = {QStringLiteral("other"), QStringLiteral("pw")};
  TBackupTask back;
  ASSERT_TRUE(Read(file, back, r).Ok);
  EXPECT_EQ(back.UserAccount.Username, QStringLiteral("other"));
  ASSERT_TRUE(Read(file, back).Ok);
  EXPECT_EQ(back.UserAccount.Username, QStringLiteral("netuser"));
  EXPECT_EQ(back.UserAccount.Password, QStringLiteral("net-pass"));
}

TEST(TaskFile, DamagedFilesGiveErrorsNamingFileSectionAndKey)
{
  TTempDir dir;
  // Counts the reader must refuse, because it would go on to look for that many sections or keys.
  // They are too large for 32 bits, negative, not a number, or valid 32-bit numbers far beyond
  // what a task may hold. The last one is hexadecimal and stands in a file without a [Global]
  // section.
  struct Case {
    const char* text;
    const char* section;
    const char* key;
  } fatal[] = {
      {"[Global]\nDirCount=99999999999\n", "[Global]", "DirCount"},
      {"[Global]\nDirCount=-1\n", "[Global]", "DirCount"},
      {"[Global]\nDirCount=abc\n", "[Global]", "DirCount"},
      {"[Global]\nDirCount=1\n[Dir000]\nSource=/x\nSubCount=2000000000\n", "[Dir000]", "SubCount"},
      {"[DirFilter]\nCount=0x7fffffff\n", "[DirFilter]", "Count"},
  };
  for (const Case& c : fatal) {
    const QString file = dir.Write(QStringLiteral("bad.buj"), Utf16File(QString::fromLatin1(c.text)));
    TBackupTask t;
    const TTaskFileResult r = Read(file, t);
    EXPECT_FALSE(r.Ok) << c.text;
    EXPECT_TRUE(r.Error.contains(file) && r.Error.contains(QString::fromLatin1(c.section)) && r.Error.contains(QString::fromLatin1(c.key)))
        << r.Error.toStdString();
  }

  // Values that are not of their kind: defaults and a warning each.
  const QString file = dir.Write(QStringLiteral("warn.buj"),
                                 Utf16File(QStringLiteral("[Global]\nTimeout=soon\nPriority=99\nReplChar=47\nDestMode=12\n"
                                                          "Password=!!notbase85\nEncrypt=1\nFixPassword=1\n")));
  TBackupTask t;
  const TTaskFileResult r = Read(file, t);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  // Text in place of a number, or a number that is not one of the known choices, gives the
  // default. This differs from a plain number that is too large or too small, which is moved to
  // its nearer bound.
  EXPECT_EQ(t.CopyTimeout, 60);
  EXPECT_EQ(t.TaskPriority, TThreadPriority::tpNormal);
  EXPECT_EQ(t.ReplChar, u'~');  // "/" cannot stand in a name
  EXPECT_EQ(t.DestMode, 0);
  // The password cannot be deciphered and reads as empty, and without a password FixPassword does
  // not hold, even though encryption is on.
  EXPECT_FALSE(t.FixPwd);
  for (const char* k : {"key Timeout", "key Priority", "key ReplChar", "key DestMode", "key Password"})
    EXPECT_EQ(r.Warnings.filter(QString::fromLatin1(k)).size(), 1) << k << "\n" << r.Warnings.join(u'\n').toStdString();

  // A value beyond the bound of one value.
  QString huge = QStringLiteral("[Global]\nNote=") + QString(TInputLimits::MaxTaskValueChars + 1, u'x') + u'\n';
  TBackupTask h;
  // One character above the bound fails the whole read; the note is neither cut nor replaced by a
  // default.
  const TTaskFileResult hr = Read(dir.Write(QStringLiteral("huge.buj"), Utf16File(huge)), h);
  EXPECT_FALSE(hr.Ok);
  EXPECT_TRUE(hr.Error.contains(QStringLiteral("key Note")));

  // A file beyond the bound of a task file is not loaded at all.
  const QString big = dir.File(QStringLiteral("big.buj"));
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Setting the size is enough to make the file too large, with no need to write that many
    // bytes. It is closed at the end of the block, before the read.
    ASSERT_TRUE(f.resize(TInputLimits::MaxTaskFileBytes + 1));
  }
  TBackupTask b;
  const TTaskFileResult br = Read(big, b);
  EXPECT_FALSE(br.Ok);
  EXPECT_TRUE(br.Error.contains(big));
}

TEST(TaskFile, BinaryJunkReadsWithoutHarm)
{
  TTempDir dir;
  QByteArray junk;
  // A fixed pattern, so a failure can be repeated. The factor is odd, so 256 steps in a row give
  // each byte value once.
  for (int i = 0; i < 20000; ++i)
    junk.append(char((i * 7919 + 13) & 0xFF));
  // The junk comes once without and once with a byte order mark. The third text has the mark but
  // 8-bit letters behind it; its length of 12 counts the written zero and the one that closes the
  // literal.
  for (const QByteArray& data : {junk, QByteArray("\xff\xfe", 2) + junk, QByteArray("\xff\xfe[Global]\x00", 12)}) {
    TBackupTask t;
    const TTaskFileResult r = Read(dir.Write(QStringLiteral("junk.buj"), data), t);
    // Whether the read succeeds does not matter here, but a failure has to say why.
    EXPECT_TRUE(r.Ok || !r.Error.isEmpty());
  }
}

TEST(TaskFile, MissingFileAndWriteFailure)
{
  TTempDir dir;
  TBackupTask t;
  t.TaskNote = QStringLiteral("kept");
  const TTaskFileResult r = Read(dir.File(QStringLiteral("none.buj")), t);
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Missing);
  // A missing file is reported apart from other errors and leaves the caller's task as it was, so
  // a field set beforehand survives.
  EXPECT_EQ(t.TaskNote, QStringLiteral("kept"));  // nothing changed

  TBackupTask w = FullTask(dir.Path());
  // The writer does not create the folders on the way to the file, so this path gives an error.
  const TTaskFileResult wr = Write(dir.File(QStringLiteral("no/such/dir/t.buj")), w);
  EXPECT_FALSE(wr.Ok);
  EXPECT_TRUE(wr.Error.startsWith(QStringLiteral("Error saving task \""))) << wr.Error.toStdString();
  EXPECT_TRUE(w.ActTaskName.isEmpty());
}

TEST(TaskFile, UpdateTaskCountersKeepsTheRestAndTheFileMode)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  const QString file = dir.File(QStringLiteral("c.buj"));
  ASSERT_TRUE(Write(file, task).Ok);
  const QString before = Stored(file, "Global", "Note");
  // The file may be read but not written. The update has to succeed all the same and leave the
  // mode as it found it.
  QFile::setPermissions(file, QFileDevice::ReadOwner);
  task.Entries[0].ICount = 7;
  // The count is 5 * 4294967296 + 9, so the upper half in the file must be 5 and the lower 9.
  task.Entries[0].IBytes = (qint64(5) << 32) + 9;
  task.Entries[1].SyncCount = 11;
  const QDateTime start(QDate(2025, 6, 1), QTime(3, 4, 5));
  const TCounterUpdate u = UpdateTaskCounters(file, task, start, TestEnv());
  EXPECT_TRUE(u.Ok) << u.LogLine.toStdString();
  // FullTask starts at 42, and the update counts one run on.
  EXPECT_EQ(task.BackupCount, 43);
  EXPECT_EQ(task.LastCrypt, 1);
  EXPECT_FALSE(task.EncChg);
  // The mask leaves out the bits for the current user (0x0700), which Qt reports beside the
  // owner's bits, so only owner, group and others are compared.
  EXPECT_EQ(QFile::permissions(file) & QFileDevice::Permissions::fromInt(0x7077), QFileDevice::ReadOwner);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(Stored(file, "Global", "BackupCount"), QStringLiteral("43"));
  EXPECT_EQ(Stored(file, "Global", "LastBackup"), QStringLiteral("2025-06-01T03:04:05"));
  EXPECT_EQ(Stored(file, "Global", "ChangedEnc"), QStringLiteral("0"));
  // The raw text is compared, so the note with its codes must have been left alone and not decoded
  // and encoded anew.
  EXPECT_EQ(Stored(file, "Global", "Note"), before);
  EXPECT_EQ(Stored(file, "Dir000", "FileCount"), QStringLiteral("7"));
  EXPECT_EQ(Stored(file, "Dir000", "ByteCountH"), QStringLiteral("5"));
  EXPECT_EQ(Stored(file, "Dir000", "ByteCountL"), QStringLiteral("9"));
  EXPECT_EQ(Stored(file, "Dir001", "SyncCount"), QStringLiteral("11"));

  // A named file that is gone gives a line for the log.
  const TCounterUpdate missing = UpdateTaskCounters(dir.File(QStringLiteral("gone.buj")), task, start, TestEnv());
  EXPECT_FALSE(missing.Ok);
  EXPECT_TRUE(missing.LogLine.startsWith(QStringLiteral("  *** Could not update task file: \"")));
  // A task without a file name has nothing to update, and that is no reason for a line in the log.
  EXPECT_TRUE(UpdateTaskCounters(QString(), task, start, TestEnv()).LogLine.isEmpty());
}

TEST(TaskFile, UpdateTaskCountersMovesOldProgramInfo)
{
  TTempDir dir;
  const QString file = dir.Write(QStringLiteral("o.buj"),
                                 Utf16File(QStringLiteral("[Global]\nProgram=Old\nVersion=1\nBackupCount=3\n")));
  TBackupTask t;
  ASSERT_TRUE(Read(file, t).Ok);
  // The update touches more than the counters here. The old Program and Version keys leave
  // [Global], and [Unicode] gets the name of the program that writes now, not the old one.
  // BackupCount goes from 3 to 4.
  ASSERT_TRUE(UpdateTaskCounters(file, t, QDateTime::currentDateTime(), TestEnv()).Ok);
  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  EXPECT_FALSE(ini.ValueExists("Global", "Program"));
  EXPECT_FALSE(ini.ValueExists("Global", "Version"));
  EXPECT_EQ(ini.ReadString("Unicode", "Program", {}), QStringLiteral("Tarnwick"));
  EXPECT_EQ(ini.ReadString("Global", "BackupCount", {}), QStringLiteral("4"));
}

TEST(TaskFile, KeysAreFoundInAnyCaseAndTheFirstOfRepeatedKeysCounts)
{
  TTempDir dir;
  // [GLOBAL], [global] and [Global] are parts of one section, whatever their case. Among repeated
  // keys the first counts, so the timeout is 7 and the note is "first". The buffer size 0x400000
  // is 4194304 and lies within its bounds.
  QString text = QStringLiteral("[GLOBAL]\nTIMEOUT=7\ntimeout=8\nbuffersize=0x400000\nNote=first\nnote=second\n");
  for (int i = 0; i < 100; ++i)
    text += QStringLiteral("Filler%1=%1\n").arg(i);
  // Verify and DirCount stand in later parts of the section, with an entry section between them.
  // Both must be found, or the entry would not be read.
  text += QStringLiteral("[global]\nVerify=1\n[Dir000]\nSource=%1\n[Global]\nDirCount=1\n").arg(dir.Path());
  const QString file = dir.Write(QStringLiteral("case.buj"), Utf16File(text));
  const TUnicodeIniFile plain(file, TIniOpen::ForRead);
  TBackupTask t;
  ASSERT_TRUE(Read(file, t).Ok);
  // The same values the ini file's own look-ups give.
  EXPECT_EQ(QString::number(t.CopyTimeout), plain.ReadString("Global", "Timeout", {}));
  EXPECT_EQ(t.CopyTimeout, 7);
  EXPECT_EQ(t.TaskBufferSize, 4194304);
  EXPECT_EQ(t.TaskNote, QStringLiteral("first"));
  EXPECT_TRUE(t.Verify);
  EXPECT_EQ(t.Entries.Count(), 1);
}

TEST(TaskFile, SecurityCopyNamesThatLeaveOneFileNameTakeTheDefaults)
{
  TTempDir dir;
  // The expected names come from the same settings the reader uses, so the checks still hold when
  // the test settings change.
  const TTnSecCopySettings& defaults = TestEnv().Settings->SecCopySettings;
  const auto read = [&](const QString& global) {
    TBackupTask t;
    const TTaskFileResult r =
        Read(dir.Write(QStringLiteral("s.buj"), Utf16File(QStringLiteral("[Global]\n") + global + "\nDirCount=0\n")), t);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    return t;
  };
  // Each of these values has a folder part or is "..", so it cannot be the name of a single file
  // or folder. Each one is replaced on its own, and the read still succeeds.
  const TBackupTask bad = read(QStringLiteral("BakPrefix=../../outside\nBakSuffix=..\nSyncPrefix=..\n"
                                              "DirSuffix=a/../b\nSyncSuffix=../del"));
  EXPECT_NE(bad.BakSec.DirPrefix, "../../outside");
  EXPECT_EQ(bad.BakSec.DirPrefix, defaults.BakPrefix);
  EXPECT_EQ(bad.BakSec.FileSuffix, defaults.BakSuffix);
  EXPECT_EQ(bad.SyncSec.DirPrefix, defaults.SyncPrefix);
  // The fallback here is an empty text; a missing DirSuffix, by contrast, takes the prefix
  // "$Sync".
  EXPECT_EQ(bad.SyncSec.DirSuffix, "");
  EXPECT_EQ(bad.SyncSec.FileSuffix, defaults.SyncSuffix);
  // Ordinary special characters are no reason to refuse a name: the dollar sign and the %fdate%
  // placeholder stay. The 3 behind the # is taken off the suffix and becomes MaxHist.
  const TBackupTask good = read(QStringLiteral("BakPrefix=$Old\nBakSuffix=bak-#3\nSyncSuffix=+%fdate%"));
  EXPECT_EQ(good.BakSec.DirPrefix, "$Old");
  EXPECT_EQ(good.BakSec.FileSuffix, "bak-#");
  EXPECT_EQ(good.BakSec.MaxHist, 3);
  EXPECT_EQ(good.SyncSec.FileSuffix, "+%fdate%");
}

// Numbers from outside take the nearer bound of what the editor offers, with
// a warning naming the key; values inside stay as they are, silently.
TEST(TaskFile, NumbersOutsideTheirBoundsTakeTheNearerBound)
{
  TTempDir dir;
  // Each field has its own range, and some ranges depend on other keys. BufferSize=9999999999 ends
  // at 536870912, but with FtpBackup=1 that value is itself too large and becomes 16777216.
  // ZipSize=0 stays 0 without a warning, although 1 is raised to 65536, so zero is accepted apart
  // from the range.
  struct Case {
    const char* Lines;  // section [Global], or whole sections after "["
    // Returns 64 bits so that fields of different widths share one column. The conversion is made
    // after the read, so a number cut by the reader would still show up.
    std::function<qint64(const TBackupTask&)> Value;
    qint64 Expected;
    const char* Warned;  // the key named in the warning; nullptr: no warning
  } cases[] = {
      {"ZipSize=1", [](const TBackupTask& t) { return t.MaxZipSize; }, 65536, "key ZipSize"},
      {"ZipSize=65536", [](const TBackupTask& t) { return t.MaxZipSize; }, 65536, nullptr},
      {"ZipSize=0", [](const TBackupTask& t) { return t.MaxZipSize; }, 0, nullptr},
      {"BufferSize=1", [](const TBackupTask& t) { return t.TaskBufferSize; }, 65536, "key BufferSize"},
      {"BufferSize=4194304", [](const TBackupTask& t) { return t.TaskBufferSize; }, 4194304, nullptr},
      {"BufferSize=9999999999", [](const TBackupTask& t) { return t.TaskBufferSize; }, 536870912, "key BufferSize"},
      {"FtpBackup=1\nBufferSize=536870912", [](const TBackupTask& t) { return t.TaskBufferSize; }, 16777216,
       "key BufferSize"},
      {"Timeout=-1", [](const TBackupTask& t) { return t.CopyTimeout; }, 0, "key Timeout"},
      {"TimeoutMax=100000", [](const TBackupTask& t) { return t.TimeOutMax; }, 1000, "key TimeoutMax"},
      {"Speed=-5", [](const TBackupTask& t) { return t.MaxRate; }, 0, "key Speed"},
      {"BackupCount=-3", [](const TBackupTask& t) { return t.BackupCount; }, 0, "key BackupCount"},
      {"Timespan=2147483647", [](const TBackupTask& t) { return t.DeltaTime; }, 86400, "key Timespan"},
      {"DirCount=0\n[Ftp]\nPort=70000", [](const TBackupTask& t) { return t.FtpPar.Port; }, 65535, "key Port"},
      {"DirCount=0\n[Ftp]\nTimeout=-1", [](const TBackupTask& t) { return t.FtpPar.ResponseTimeOut; }, 0,
       "key Timeout"},
  };
  for (const Case& c : cases) {
    TBackupTask t;
    // A new task for each case keeps the values and warnings of one case out of the next. The
    // lines start in [Global] and may open another section themselves, as the two [Ftp] cases do.
    const TTaskFileResult r =
        Read(dir.Write(QStringLiteral("b.buj"), Utf16File("[Global]\n" + QString::fromLatin1(c.Lines) + "\n")), t);
    ASSERT_TRUE(r.Ok) << c.Lines << r.Error.toStdString();
    EXPECT_EQ(c.Value(t), c.Expected) << c.Lines;
    // A changed value must be reported exactly once, and a value within its bounds must cause no
    // warning of any kind.
    if (c.Warned)
      EXPECT_EQ(r.Warnings.filter(QString::fromLatin1(c.Warned)).size(), 1)
          << c.Lines << "\n" << r.Warnings.join(u'\n').toStdString();
    else
      EXPECT_TRUE(r.Warnings.isEmpty()) << c.Lines << "\n" << r.Warnings.join(u'\n').toStdString();
  }
}
