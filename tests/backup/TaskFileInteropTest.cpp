// The task file as Python's configparser sees it: every section and key the
// model writes, with the values the model holds.

#include "backup/BackupTaskFile.h"

#include "TaskTestSupport.h"
#include "backup/TaskDates.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Prints a JSON list of section, key and value in file order. Without interpolation the percent
// signs in the values stay plain text, strict mode fails on a repeated section or key, and
// optionxform keeps the case of the keys, which would otherwise be lowered. The empty newline
// argument leaves line ends untouched, so the assert can still find a line feed without its
// carriage return.
const char* DumpScript = R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    text = f.read()
assert '\n' not in text.replace('\r\n', ''), 'bare line feed'
p.read_string(text)
print(json.dumps([[s, k, v] for s in p.sections() for k, v in p.items(s)]))
)";

// One line of the file as the script should report it. Its position in the list counts too, since
// the test compares the two lists index by index.
struct TExpect {
  QString Section;
  QString Key;
  QString Value;
  bool Secret = false;  // Value is the clear text of an enciphered value
};

QString B(bool b)
{
  return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Takes 64 bits so that sizes such as ZipSize pass through the same helper as the small numbers
// without being cut.
QString N(qint64 n)
{
  return QString::number(n);
}

// Lists the lines in the order the writer puts them. A key added to the writer needs its row at
// the same place here; otherwise the sizes differ and the test stops. Values that stand in the
// file as they are in the model come from the task; where the file has a form of its own, the
// expected text is mostly spelled out and has to follow changes in FullTask.
QVector<TExpect> Expected(const TBackupTask& t)
{
  QVector<TExpect> x;
  const auto add = [&](const char* s, const char* k, const QString& v, bool secret = false) {
    x.append({QString::fromLatin1(s), QString::fromLatin1(k), v, secret});
  };
  add("Unicode", "Encoding", "UTF-16LE");
  add("Unicode", "Program", "Tarnwick");
  add("Unicode", "Version", "6.3.0");
  add("Global", "FtpBackup", B(t.BuFtp));
  add("Global", "Destination", t.Destination);
  // In the file a quote becomes #, a real # becomes %0023, and a percent sign before four
  // hexadecimal digits becomes %0025. This line therefore stands for: Say "hi" # 100% %0041 done.
  // The percent sign after 100 starts no such code and stays as it is.
  add("Global", "Note", "Say #hi# %0023 100% %00250041 done");
  add("Global", "TaskPwd", t.TaskPwd, true);
  add("Global", "DriveId", t.DriveId);
  add("Global", "Speed", N(t.MaxRate));
  add("Global", "MaxLoad", B(t.FullSpeed));
  add("Global", "Priority", N(int(t.TaskPriority)));
  add("Global", "SendMail", N(int(t.MailMode)));
  add("Global", "DeleteFile", B(t.SourceDelete));
  add("Global", "DeleteDirs", N(t.DelSourceDelDir));
  add("Global", "Verify", B(t.Verify));
  add("Global", "UseVss", B(t.UseVss));
  add("Global", "Compress", B(t.Compress));
  add("Global", "CompressAsZip", B(t.Compress && t.ZipCompress));
  // The types form one comma-separated text, and an item with a blank is put in quotes so that it
  // stays one item.
  add("Global", "NoCompTypes", "zip,\"odd name\",gz");
  // The switch and the key choice share one number. The reader takes 0 as off and 2 as on with
  // ek128; FullTask encrypts with ek256, which gives 3.
  add("Global", "Encrypt", "3");
  add("Global", "EncryptFilenames", B(t.EncNames));
  add("Global", "ChangedEnc", "0");
  add("Global", "FixPassword", B(t.FixPwd));
  add("Global", "Password", t.CryptPwd, true);
  add("Global", "ChangeNames", N(int(t.FnMode)));
  add("Global", "BufferSize", N(t.TaskBufferSize));
  add("Global", "Timeout", N(t.CopyTimeout));
  add("Global", "TimeoutMax", N(t.TimeOutMax));
  // The bit 1024 is or-ed into the mode on writing and stays in the mode that is read back, so
  // 0x43 is stored as 67 + 1024 = 1091.
  add("Global", "LogFile", N(t.TaskProtMode | 1024));
  add("Global", "LogName", t.TaskLogName);
  add("Global", "Timespan", N(t.DeltaTime));
  add("Global", "IgnoreDst", N(t.DstIgnore));
  add("Global", "CompareMode", N(t.CompareMode));
  add("Global", "IgnoreJunctions", B(t.IgnoreJunctions));
  add("Global", "AllowJunctions", B(t.UseJunctions));
  add("Global", "FollowJunctions", B(t.FollowJunctions));
  add("Global", "ScanDirectories", B(t.ScanDirs));
  add("Global", "NoWriteCache", B(t.NoWriteCache));
  add("Global", "TimestampFile", B(t.WriteTsFile));
  add("Global", "SkipUnavailDir", B(t.SkipDir));
  add("Global", "AllowDisplayOff", B(t.DisplayOff));
  add("Global", "NoVolumeCheck", B(t.NoVolCheck));
  add("Global", "ReplMode", N(int(t.ReplMode)));
  // Stored as the number of its UTF-16 unit, not as the character; a slash would be 47.
  add("Global", "ReplChar", N(t.ReplChar.unicode()));
  add("Global", "DestMode", N(t.DestMode));
  add("Global", "ZipDefault", t.UserZipName);
  add("Global", "ZipName", t.ZipName);
  add("Global", "ZipSize", N(t.MaxZipSize));
  add("Global", "SyncMode", N(t.SyncMode));
  add("Global", "SyncBefore", B(t.SyncBefore));
  add("Global", "UseRecycler", B(t.SyncRecycle));
  add("Global", "BakFiles", B(t.KeepBak));
  add("Global", "BakSecMode", N(int(t.BakSec.DirMode)));
  add("Global", "BakPrefix", t.BakSec.DirPrefix);
  // The suffix and its three numbers share one value. After "old-#" come MaxHist 3, AgeInWeeks 4
  // and MinHist 2, in that order.
  add("Global", "BakSuffix", "old-#3/4/2");
  add("Global", "SyncFiles", B(t.KeepSync));
  add("Global", "SyncSecMode", N(int(t.SyncSec.DirMode)));
  add("Global", "SyncPrefix", t.SyncSec.DirPrefix);
  add("Global", "DirSuffix", t.SyncSec.DirSuffix);
  add("Global", "SyncSuffix", t.SyncSec.FileSuffix);
  add("Global", "CopySummary", B(t.CopySummary));
  add("Global", "CopyAltStreams", B(t.Xattrs));
  add("Global", "CopyPermissions", B(t.CopyPerms));
  add("Global", "CreationTime", B(t.CreationTime));
  add("Global", "CopyNoAttributes", B(t.NoAttributes));
  add("Global", "EmptyDirs", B(t.DelDir));
  add("Global", "EncryptCommands", N(t.CmdEnc));
  // The same code as in the note: the command is echo "#1" > /tmp/x. The code after the percent
  // sign is exactly four digits long, so the 1 behind %0023 is text again.
  add("Global", "PreCommand", "echo #%00231# > /tmp/x");
  add("Global", "PreWait", N(t.BuPreCmd.Wait));
  add("Global", "PreErrorLevel", N(t.BuPreCmd.ErrorLevel));
  add("Global", "PostCommand", t.BuPostCmd.Command);
  add("Global", "PostWait", N(t.BuPostCmd.Wait));
  add("Global", "PostConditions", N(t.BuPostCmd.ErrorLevel));
  add("Global", "ClearDest", B(t.ClearDest));
  add("Global", "ArchBit", B(t.ResetChanged));
  add("Global", "UseArch", B(t.UseChanged));
  add("Global", "OnlyArch", B(t.ArchFile));
  add("Global", "BackupCount", N(t.BackupCount));
  add("Global", "LastBackup", "2024-01-30T12:00:00");
  add("Global", "DirCount", "2");

  const TFtpParams& f = t.FtpPar;
  add("Ftp", "Host", f.Host);
  add("Ftp", "Port", N(f.Port));
  add("Ftp", "Username", f.Username);
  add("Ftp", "Password", f.Password, true);
  add("Ftp", "SubDir", f.Directory);
  add("Ftp", "UseFTPS", N(f.SecureMode));
  add("Ftp", "Passive", B(f.Passive));
  add("Ftp", "ForceUtf8", B(f.ForceUtf8));
  add("Ftp", "UseIPv6", B(f.UseIPv6));
  add("Ftp", "UseOpts", B(f.UseOpts));
  add("Ftp", "UseExtensions", B(f.UseExts));
  add("Ftp", "UseHost", B(f.UseHost));
  // The offset is moved up by 720 and marked with 0x1000. An offset of 0 is stored as 720 + 4096 =
  // 4816, and offsets down to -720 stay free of a sign.
  add("Ftp", "TimeOffset", N((f.TimeOffset + 720) | 0x1000));
  add("Ftp", "Retry", N(f.ConnAttempts));
  add("Ftp", "ConnTimeout", N(f.ConnTimeout));
  add("Ftp", "Timeout", N(f.ResponseTimeOut));
  add("Ftp", "PeerVerify", N(f.CertVerify));
  add("Ftp", "PeerFingerprint", f.Fingerprint);
  add("Ftp", "KeepAlive", N(f.KeepAlive));
  add("Ftp", "LogFile", B(f.WriteLog));
  add("Ftp", "ChangeNames", N(int(f.CaseMode)));
  add("Ftp", "ReplChar", "\": \"\"\"");
  add("Ftp", "Quotes", B(f.Quotes));
  add("Proxy", "Server", f.Proxy.Server);
  add("Proxy", "Port", N(f.Proxy.Port));
  add("Proxy", "Username", f.Proxy.Username);
  add("Proxy", "Password", f.Proxy.Password, true);
  add("Proxy", "ProxyType", N(int(f.Proxy.Mode)));

  const TMailData& m = t.MailData;
  add("Mail", "SMTP", m.SMTP);
  add("Mail", "Port", N(m.Port));
  add("Mail", "Username", m.Username);
  add("Mail", "Password", m.Password, true);
  add("Mail", "Sender", m.Sender);
  add("Mail", "ReplyTo", m.ReplyTo);
  add("Mail", "Recipients", m.Recipients);
  add("Mail", "Subject", m.Subject);
  add("Mail", "UseTLS", N(int(m.SecureMode)));
  add("Mail", "AttachLog", N(int(m.LogMode)));
  add("Mail", "AsZip", N(int(m.ZipMode)));
  add("Mail", "Encrypt", m.CryptKey, true);
  add("Mail", "PeerFingerprint", m.Fingerprint);
  // Attachments get a key each, numbered from 0 without leading zeros, unlike the three digits of
  // the masks and subfolders below.
  add("Mail", "Attachment0", "/tmp/one.txt");
  add("Mail", "Attachment1", "/tmp/two.txt");
  add("User", "Username", t.UserAccount.Username);
  add("User", "Password", t.UserAccount.Password, true);
  add("DirFilter", "Count", "2");
  add("DirFilter", "Mask000", "cache*");
  add("DirFilter", "Mask001", "\"with blank\"");

  const TExtensionList& e = t.Entries[0];
  add("Dir000", "Enabled", "1");
  add("Dir000", "Source", e.VPath);
  add("Dir000", "Volume", "");
  add("Dir000", "FileMode", "0");
  add("Dir000", "Regular", "0");
  add("Dir000", "FilterMode", "2");
  add("Dir000", "Filter", "*.tmp|~*.*");
  add("Dir000", "ExtRegular", "1");
  add("Dir000", "ExtFilterMode", "1");
  add("Dir000", "ExtFilter", "^(DOC|TXT)$");
  add("Dir000", "TimeMode", "3");
  add("Dir000", "UseCreationTime", "2");
  add("Dir000", "Days", "7");
  add("Dir000", "DayTime", "18:00:00");
  add("Dir000", "DateFrom", "2023-03-15");
  add("Dir000", "DateTo", "2023-06-23");
  add("Dir000", "SizeMode", "3");
  add("Dir000", "MinSize", "1000");
  add("Dir000", "MaxSize", "9000000000");
  add("Dir000", "Attributes", "41");
  add("Dir000", "FileCount", "1234");
  // The byte count is split into two signed 32-bit halves. A low half with all bits set is written
  // as -1, so 1 and -1 stand for 4294967296 + 4294967295 = 8589934591.
  add("Dir000", "ByteCountH", "1");
  add("Dir000", "ByteCountL", "-1");
  // The counter is written as a signed 32-bit number: 3000000000 - 4294967296 gives -1294967296.
  add("Dir000", "SyncCount", N(qint32(3000000000u)));
  add("Dir000", "BackupMode", "1");
  // The first entry has its list under Exclude and the second under Include; neither has both
  // keys.
  add("Dir000", "Exclude", "TMP,BAK,<ohne>");
  add("Dir000", "DirFilter", "cache*,node_modules");
  add("Dir000", "IncludeDirs", "1");
  add("Dir000", "SubDir000", "b");
  add("Dir000", "SubDir001", "\"sub a/deep\"");
  // The count follows the keys it counts. An entry without subfolders has just a count of 0, as in
  // Dir001.
  add("Dir000", "SubCount", "2");
  add("Dir001", "Enabled", "0");
  add("Dir001", "Source", t.Entries[1].VPath);
  add("Dir001", "Volume", "");
  add("Dir001", "FileMode", "1");
  add("Dir001", "Regular", "1");
  add("Dir001", "FilterMode", "1");
  add("Dir001", "Filter", "\\.(jpg|png)$");
  add("Dir001", "ExtRegular", "0");
  add("Dir001", "ExtFilterMode", "0");
  add("Dir001", "ExtFilter", "*");
  add("Dir001", "TimeMode", "5");
  add("Dir001", "UseCreationTime", "1");
  add("Dir001", "Days", "14");
  add("Dir001", "DayTime", "06:00:00");
  add("Dir001", "DateFrom", "2023-10-01");
  add("Dir001", "DateTo", "2023-10-02");
  add("Dir001", "SizeMode", "1");
  add("Dir001", "MinSize", "0");
  add("Dir001", "MaxSize", "500");
  add("Dir001", "Attributes", "0");
  // Here the counts themselves are -1. For the byte count that sets all bits in both halves, so
  // each is written as -1.
  add("Dir001", "FileCount", "-1");
  add("Dir001", "ByteCountH", "-1");
  add("Dir001", "ByteCountL", "-1");
  add("Dir001", "SyncCount", "0");
  add("Dir001", "BackupMode", "0");
  add("Dir001", "Include", "JPG,PNG");
  add("Dir001", "DirFilter", "");
  add("Dir001", "IncludeDirs", "0");
  add("Dir001", "SubCount", "0");
  return x;
}

}  // namespace

TEST(TaskFileInterop, ConfigParserReadsEverySectionAndKeyWithTheModelsValues)
{
  TTempDir dir;
  TBackupTask task = FullTask(dir.Path());
  const QString file = dir.File(QStringLiteral("interop.buj"));
  ASSERT_TRUE(WriteTaskFile(file, task, TTaskWriteOptions(), TestEnv()).Ok);

  const TToolResult r = RunPython(QString::fromLatin1(DumpScript), {file});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QJsonArray items = QJsonDocument::fromJson(r.Out).array();
  const QVector<TExpect> expected = Expected(task);
  // Stops here on a difference, because the loop below uses the same index for both lists.
  ASSERT_EQ(items.size(), expected.size());
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  for (int i = 0; i < expected.size(); ++i) {
    const QJsonArray item = items[i].toArray();
    const TExpect& x = expected[i];
    const QString where = x.Section + u'.' + x.Key;
    EXPECT_EQ(item[0].toString(), x.Section) << i;
    EXPECT_EQ(item[1].toString(), x.Key) << where.toStdString();
    // The salt makes the stored text of a secret different each time, so it is deciphered and the
    // clear text is compared. The last check makes sure that the clear text itself did not get
    // into the file.
    if (x.Secret) {
      QString clear;
      EXPECT_TRUE(TryDecryptPasswordText(key, item[2].toString(), &clear)) << where.toStdString();
      EXPECT_EQ(clear, x.Value) << where.toStdString();
      EXPECT_NE(item[2].toString(), x.Value) << where.toStdString();
    } else {
      EXPECT_EQ(item[2].toString(), x.Value) << where.toStdString();
    }
  }
}
