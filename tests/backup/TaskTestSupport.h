/*
 * Builds the fixed input of the task-file tests: settings, an environment, read options, raw file
 * bytes and one richly filled task. The settings are made once and shared. The environment points
 * at them and the full task takes its defaults from them, so both rest on the same values. The
 * full task also creates real directories below the base path, so callers need a writable one.
 */
#pragma once
// Settings, environment and a fully set task shared by the task-file tests.

#include "backup/BackupTaskFile.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "foundation/Preferences.h"
#include "transfer/Crypt.h"

inline TTnSettings TestSettings()
{
  TTnSettings s;
  // Fills the whole structure first; the lines below then replace single values, so this call has
  // to stay in front of them.
  DefaultSettings(s);
  s.CopySettings.NoCompress = QStringLiteral("zip,7z,jpg");
  s.CopySettings.CompMode = 1;
  s.CopySettings.BufferSize = 256;
  s.CopySettings.FTPBufferSize = 64;
  s.SecCopySettings = {QStringLiteral("$Bak"), QStringLiteral("$Sync"), QStringLiteral("bak"), QStringLiteral("del")};
  s.LogSettings.LogMode = 0x1F7;  // level 3, bits 2, 4-6, 7, 8: 0x47 of it go to a task
  s.OtherSettings.DefDriveId = QStringLiteral("Drv?");
  return s;
}

// The local static is built on the first call and lives until the program ends, so its address
// stays valid for every environment that holds it. It is const because all tests in the program
// share the one object.
inline const TTnSettings& SharedTestSettings()
{
  static const TTnSettings s = TestSettings();
  return s;
}

inline TTaskFileEnv TestEnv()
{
  TTaskFileEnv env;
  // Only the address is stored, so it has to be that of the shared object; a local TTnSettings
  // would be gone once this function returns.
  env.Settings = &SharedTestSettings();
  env.PasswordKey = StoredPasswordKey(BuiltInKeySetting());
  env.ProgramVersion = QStringLiteral("6.3.0");
  env.DefaultLogFile = QStringLiteral("/logs/Tarnwick.log");
  return env;
}

// A hand-made task file: text with "\n" line ends as the stored form.
inline QByteArray Utf16File(const QString& text)
{
  // The UTF-16 little-endian byte order mark. The length is given because the bytes are no text.
  QByteArray bytes("\xff\xfe", 2);
  QString crlf = text;
  // Every "\n" gains a "\r", so text must come with bare "\n"; a "\r\n" in it would end up as
  // "\r\r\n".
  crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  // size() counts UTF-16 units of two bytes each, so "ab\n" gives 2 + 4 * 2 = 10 bytes with the
  // mark. The units are copied in the byte order of the machine, which has to be little-endian to
  // agree with the mark.
  bytes.append(reinterpret_cast<const char*>(crlf.utf16()), crlf.size() * 2);
  return bytes;
}

inline TTaskReadOptions NoProbe()
{
  TTaskReadOptions o;
  o.ProbeDestination = false;
  return o;
}

#include <QDir>

// A task with every setting away from its default and two entries with
// every field set; the entries' sources and tagged subdirectories are made
// below base.
inline TBackupTask FullTask(const QString& base)
{
  TBackupTask t;
  // Comes before all assignments, so that they replace the defaults and not the other way round.
  t.SetNewTaskDefaults(SharedTestSettings());
  const QString src1 = base + QStringLiteral("/src one");
  const QString src2 = base + QStringLiteral("/src2");
  // mkpath also makes the missing parents, so this one call creates src1, "sub a" and "deep".
  QDir().mkpath(src1 + QStringLiteral("/sub a/deep"));
  QDir().mkpath(src1 + QStringLiteral("/b"));
  QDir().mkpath(src2);

  t.BuFtp = true;
  t.Destination = base + QStringLiteral("/dest");
  t.TaskNote = QStringLiteral("Say \"hi\" # 100% %0041 done");
  t.TaskPwd = QStringLiteral("task-secret");
  t.DriveId = QStringLiteral("MyDrive");
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Port = 2121;
  t.FtpPar.Username = QStringLiteral("ftpuser");
  t.FtpPar.Password = QStringLiteral("ftp pass with ünïcode");
  t.FtpPar.Directory = QStringLiteral("/backups/here");
  t.FtpPar.SecureMode = 2;
  t.FtpPar.Passive = false;
  t.FtpPar.ForceUtf8 = t.FtpPar.UseIPv6 = t.FtpPar.UseOpts = t.FtpPar.UseExts = t.FtpPar.UseHost = true;
  t.FtpPar.TimeOffset = 120;
  t.FtpPar.UseTimeOffset = true;
  t.FtpPar.ConnAttempts = 3;
  t.FtpPar.ConnTimeout = 15000;
  t.FtpPar.ResponseTimeOut = 30000;
  t.FtpPar.CertVerify = 2;
  t.FtpPar.Fingerprint = QStringLiteral("ab:cd:ef");
  t.FtpPar.KeepAlive = 1;
  t.FtpPar.WriteLog = true;
  t.FtpPar.CaseMode = TTextChange::tcUpper;
  t.FtpPar.InvalidChars = QStringLiteral(": \"");
  t.FtpPar.Quotes = true;
  t.FtpPar.Proxy = {QStringLiteral("proxy.example.org"), QStringLiteral("puser"), QStringLiteral("ppass"), 3128,
                    TFtpProxyType::fpcmUserPass};
  t.MaxRate = 500;
  t.TaskPriority = TThreadPriority::tpLower;
  t.FullSpeed = false;
  // The values go to the members by position, so a change in the member order of the mail data
  // must be followed here.
  t.MailData = {QStringLiteral("smtp.example.org"), QStringLiteral("mailer"), QStringLiteral("mail-pass"),
                QStringLiteral("Backup <b@example.org>"), QStringLiteral("r@example.org"),
                QStringLiteral("a@example.org,#e@example.org,*off@example.org"), QStringLiteral("Report %date%"),
                QStringLiteral("/tmp/one.txt,/tmp/two.txt"), QStringLiteral("zip-pass"), 587,
                TSecTransfer::stRequired, TMailMode::mmError, TZipMode::zmEncrypt};
  t.MailData.Fingerprint = QStringLiteral("ab:cd:ef");
  t.MailMode = TMailMode::mmAlways;
  t.SourceDelete = true;
  t.DelSourceDelDir = 3;
  t.Verify = true;
  t.UseVss = true;
  t.Compress = true;
  t.ZipCompress = true;
  t.AktNoComp = {QStringLiteral("zip"), QStringLiteral("odd name"), QStringLiteral("gz")};
  t.Encrypt = true;
  t.LastCrypt = 3;
  t.EncKey = TEncKeyChoice::ek256;
  t.EncNames = true;
  t.FixPwd = true;
  // 73 characters, all ASCII; cut to 64 or fewer it would no longer cover the long case.
  t.CryptPwd = QStringLiteral("a fixed password that is longer than sixty-four bytes, to be stored whole");
  t.FnMode = TTextChange::tcLower;
  t.TaskBufferSize = 1048576;  // bytes
  t.CopyTimeout = 120;
  t.TimeOutMax = 9;
  // Differs in bit 2 from the 0x47 that the shared settings give to a task, so a value taken from
  // the settings shows up.
  t.TaskProtMode = 0x43;
  t.ShowErrors = true;
  t.TaskLogName = QStringLiteral("%taskname%-%date%.log");
  t.DeltaTime = 5;
  t.DstIgnore = 1;
  t.CompareMode = 3;
  t.IgnoreJunctions = false;
  t.UseJunctions = true;
  t.FollowJunctions = true;
  t.ScanDirs = t.NoWriteCache = t.WriteTsFile = t.SkipDir = t.DisplayOff = t.NoVolCheck = true;
  t.ReplMode = TCharRepl::cpSimple;
  t.ReplChar = u'_';
  t.UserAccount = {QStringLiteral("netuser"), QStringLiteral("net-pass")};
  t.DestMode = 6;
  t.UserZipName = QStringLiteral("Zip-%date%");
  t.ZipName = QStringLiteral("Archive-%date%");
  // Above 4294967295; cut to 32 bits it would come back as 405032704.
  t.MaxZipSize = 4700000000LL;
  t.SyncMode = 2;
  t.SyncBefore = true;
  t.SyncRecycle = true;
  t.KeepBak = true;
  t.BakSec.DirMode = TSecDirMode::sdSubDir;
  t.BakSec.DirPrefix = QStringLiteral("$Old");
  t.BakSec.FileSuffix = QStringLiteral("old-#");
  t.BakSec.MaxHist = 3;
  t.BakSec.MinHist = 2;
  t.BakSec.AgeInWeeks = 4;
  t.KeepSync = true;
  t.SyncSec.DirMode = TSecDirMode::sdSepDir;
  t.SyncSec.DirPrefix = QStringLiteral("$Del");
  t.SyncSec.DirSuffix = QStringLiteral("%bdate%");
  t.SyncSec.FileSuffix = QStringLiteral("+del");
  t.CopySummary = t.Xattrs = t.CopyPerms = t.NoAttributes = t.DelDir = true;
  t.CreationTime = false;
  t.CmdEnc = 0;
  // The number 30 shares no bit with the flag 0x2000, so the sum 0x201E can be split again.
  t.BuPreCmd = {QStringLiteral("echo \"#1\" > /tmp/x"), 2, 0x2000 | 30};
  t.BuPostCmd = {QStringLiteral("notify-send 'done'"), 4, 0x1000 | 0x2000 | 5};
  t.ClearDest = false;
  t.ResetChanged = true;
  t.UseChanged = true;
  t.ArchFile = true;
  t.BackupCount = 42;
  t.LastBackupTime = 45321.5;  // 2024-01-30 12:00
  t.MaskExprs = {QStringLiteral("cache*"), QStringLiteral("with blank")};

  TTimePeriod period;
  TExtensionList e1(period, TSubDirMode::sdmNormal);
  e1.VPath = e1.SPath = src1;
  e1.Selected = true;
  e1.FFilter.SetRegular(false);
  e1.FFilter.SetMode(TFilterMode::fmExclude);
  e1.FFilter.SetFilter(QStringLiteral("*.tmp|~*"));
  e1.EFilter.SetRegular(true);
  e1.EFilter.SetMode(TFilterMode::fmInclude);
  e1.EFilter.SetFilter(QStringLiteral("^(DOC|TXT)$"));
  e1.TmPeriod = {TTimeMode::tmSpan, TTimeRef::trBoth, 7, 0.75, 45000, 45100};
  e1.SizeLimits = {TSizeMode::szBetween, 1000, 9000000000LL};
  e1.Attributes = {TAttrMode::amInclude, TAttrMode::amExclude, TAttrMode::amExclude, TAttrMode::amIgnore};
  e1.ICount = 1234;
  // 2^33 - 1, which cut to a signed 32-bit value would turn into -1, the very count the second
  // entry holds.
  e1.IBytes = 8589934591LL;
  // Fits quint32 but not int: read as signed it would be -1294967296.
  e1.SyncCount = 3000000000u;
  e1.InclMode = TIncludeMode::buExclude;
  e1.Exclude.SetNames({QStringLiteral("TMP"), QStringLiteral("BAK"), QStringLiteral("<ohne>")});
  e1.DirMask = {QStringLiteral("cache*"), QStringLiteral("node_modules")};
  e1.IncludeDirs = true;
  // Both subdirectories are full paths below src1 with a slash at the end, and both were created
  // above.
  e1.SubDirList.Add(src1 + QStringLiteral("/sub a/deep/"));
  e1.SubDirList.Add(src1 + QStringLiteral("/b/"));
  t.Entries.Add(e1);

  // Differs from the first entry in mode, selection, filters and counts, so mixed-up entries are
  // noticed.
  TExtensionList e2(period, TSubDirMode::sdmFiles);
  e2.VPath = e2.SPath = src2;
  e2.Selected = false;
  e2.FFilter.SetRegular(true);
  e2.FFilter.SetMode(TFilterMode::fmInclude);
  // The doubled backslash is C++ escaping; the filter itself holds one, which makes the dot
  // literal.
  e2.FFilter.SetFilter(QStringLiteral("\\.(jpg|png)$"));
  e2.TmPeriod = {TTimeMode::tmLastDays, TTimeRef::trCreate, 14, 0.25, 45200, 45201};
  e2.SizeLimits = {TSizeMode::szSmaller, 0, 500};
  e2.ICount = -1;
  e2.IBytes = -1;
  e2.InclMode = TIncludeMode::buInclude;
  e2.Include.SetNames({QStringLiteral("JPG"), QStringLiteral("PNG")});
  t.Entries.Add(e2);
  return t;
}
