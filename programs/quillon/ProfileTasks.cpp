#include "programs/quillon/ProfileTasks.h"

#include "backup/MailData.h"
#include "backup/SourceEntryFile.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/processes/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace quillon {

namespace {

inline const QString GlobalSection = QStringLiteral("Global");
inline const QString RestoreSection = QStringLiteral("Restore");
inline const QString NoCompTypes = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

QString LogName(const QString& logDir)
{
  return logDir + QStringLiteral("%taskname%.log");
}

void WriteProgram(TUnicodeIniFile& ini, const QString& version)
{
  ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Program"), QStringLiteral("Tarnwick"));
  ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Version"), version);
}

QString SaveError(const QString& fileName, const QString& why)
{
  return SafeFormat(_("Error saving task \"%s\"!"), {fileName}) + (why.isEmpty() ? QString() : u'\n' + why);
}

}  // namespace

QString GetTaskFileName(const QString& jobDir, const QString& profile)
{
  return AddPathDelimiter(jobDir) + QStringLiteral("tb-") + ReplaceInvalidFileChars(profile, u'_') +
         QStringLiteral(".buj");
}

QString RestoreTaskName(const QString& backupTask)
{
  return backupTask.endsWith(QStringLiteral(".buj")) ? backupTask.chopped(4) + QStringLiteral(".rsj")
                                                     : backupTask + QStringLiteral(".rsj");
}

QStringList DirectoryMasks(const QString& excludedDirs)
{
  QString list = ProfileDirMasks;
  if (!excludedDirs.isEmpty())
    list += u',' + excludedDirs;
  QStringList masks;
  while (!list.isEmpty()) {
    const QString m = CutNextToken(list, u',');
    if (!m.isEmpty())
      masks << m;
  }
  return masks;
}

bool WriteBackupTask(const QString& fileName, TTaskOptions& o, const TTaskContext& c, bool batch, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    const QString g = GlobalSection;
    WriteProgram(ini, c.Version);
    ini.WriteBool(g, QStringLiteral("FtpBackup"), false);
    ini.WriteString(g, QStringLiteral("Destination"), batch && !c.BuDir.isEmpty() ? c.BuDir : c.DestDir);
    if (o.TaskNote.isEmpty())
      o.TaskNote = u'#' + _("Thunderbird mail backup") + u'#';
    ini.WriteString(g, QStringLiteral("Note"), o.TaskNote);
    ini.WriteString(g, QStringLiteral("DriveId"), o.DriveId);
    ini.WriteInteger(g, QStringLiteral("SendMail"), int(o.MailMode));
    const TTaskCipher cipher(c.Key);
    WriteMailData(ini, MailSection, o.MailData, cipher);
    ini.WriteBool(g, QStringLiteral("DeleteFile"), false);
    ini.WriteInteger(g, QStringLiteral("DeleteDirs"), 0);
    ini.WriteBool(g, QStringLiteral("Verify"), false);
    ini.WriteBool(g, QStringLiteral("UseVss"), false);
    ini.WriteBool(g, QStringLiteral("Compress"), !o.NoCompression);
    ini.WriteBool(g, QStringLiteral("CompressAsZip"), true);
    ini.WriteString(g, QStringLiteral("NoCompTypes"), NoCompTypes);
    ini.WriteInteger(g, QStringLiteral("Encrypt"), o.Encrypt ? o.CryptMode : 0);
    ini.WriteBool(g, QStringLiteral("FixPassword"), o.FixPwd);
    ini.WriteString(g, QStringLiteral("Password"),
                    o.CryptPwd.isEmpty() ? QString() : cipher.EncryptPassword(g, o.CryptPwd));
    ini.WriteInteger(g, QStringLiteral("LogFile"), batch && c.LogMode >= 0 ? c.LogMode : o.LogChoice + 1);
    ini.WriteString(g, QStringLiteral("LogName"), LogName(c.LogDir));
    ini.WriteInteger(g, QStringLiteral("Timespan"), 2);
    ini.WriteInteger(g, QStringLiteral("IgnoreDst"), 1);
    for (const char* key : {"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache", "TimestampFile",
                            "SkipUnavailDir", "DestMode"})
      ini.WriteInteger(g, QString::fromLatin1(key), 0);
    ini.WriteInteger(g, QStringLiteral("SyncMode"), o.SyncMode);
    ini.WriteBool(g, QStringLiteral("UseRecycler"), o.UseRecycler);
    ini.WriteBool(g, QStringLiteral("CopySummary"), false);
    ini.WriteBool(g, QStringLiteral("CopyPermissions"), false);
    ini.WriteBool(g, QStringLiteral("CreationTime"), true);
    ini.WriteBool(g, QStringLiteral("EmptyDirs"), true);
    ini.WriteBool(g, QStringLiteral("ClearDest"), false);
    ini.WriteBool(g, QStringLiteral("ArchBit"), false);
    ini.WriteBool(g, QStringLiteral("UseArch"), false);
    ini.WriteBool(g, QStringLiteral("OnlyArch"), false);
    const QStringList masks = DirectoryMasks(c.ExcludedDirs);
    ini.EraseSectionValues(QStringLiteral("DirFilter"));
    WriteDirFilter(ini, masks);
    ini.WriteInteger(g, QStringLiteral("DirCount"), 2);

    const QString mailDir = ExcludeTrailingPathDelimiter(c.MailDir);
    const auto writeDir = [&ini](const QString& s, bool enabled, const QString& source) {
      ini.WriteBool(s, QStringLiteral("Enabled"), enabled);
      ini.WriteString(s, QStringLiteral("Source"), source);
      ini.WriteString(s, QStringLiteral("Volume"), QString());
      ini.WriteBool(s, QStringLiteral("Regular"), false);
    };
    const auto writeTail = [&ini](const QString& s, const QString& exclude, const QString& dirFilter) {
      ini.WriteBool(s, QStringLiteral("ExtRegular"), false);
      ini.WriteInteger(s, QStringLiteral("ExtFilterMode"), 0);
      ini.WriteString(s, QStringLiteral("ExtFilter"), QStringLiteral("*"));
      ini.WriteInteger(s, QStringLiteral("Attributes"), 0);
      ini.WriteInteger(s, QStringLiteral("SyncCount"), 0);
      ini.WriteInteger(s, QStringLiteral("BackupMode"), 1);
      ini.WriteString(s, QStringLiteral("Exclude"), exclude);
      ini.WriteString(s, QStringLiteral("DirFilter"), dirFilter);
      ini.WriteBool(s, QStringLiteral("IncludeDirs"), false);
      ini.WriteInteger(s, QStringLiteral("SubCount"), 0);
    };
    const QString d0 = QStringLiteral("Dir000");
    writeDir(d0, true, mailDir);
    ini.WriteInteger(d0, QStringLiteral("FilterMode"), 2);
    ini.WriteString(d0, QStringLiteral("Filter"), QString(c.ExcludedFiles).replace(u',', u'|'));
    writeTail(d0, c.ExcludedTypes, masks.join(u','));
    const QString d1 = QStringLiteral("Dir001");
    // A profile without calendar data would fail every run on a missing source.
    const QString calendar = mailDir + QStringLiteral("/calendar-data");
    writeDir(d1, o.Calendar && QFileInfo(calendar).isDir(), calendar);
    ini.WriteInteger(d1, QStringLiteral("FilterMode"), 0);
    writeTail(d1, QString(), QStringLiteral("backup"));
    ini.Save();
    if (!o.CryptPwd.isEmpty() || !o.MailData.Password.isEmpty())
      QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  } catch (const Exception& e) {
    if (error)
      *error = SaveError(fileName, e.Message());
    return false;
  }
  return true;
}

bool LoadTaskSettings(const QString& fileName, TTaskOptions& o, const QByteArray& key)
{
  if (!QFileInfo(fileName).isFile())
    return false;
  try {
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    const QString g = GlobalSection;
    o.TaskNote = in.String(g, QStringLiteral("Note"));
    o.DriveId = in.String(g, QStringLiteral("DriveId"), GetDriveFolderMask());
    o.BackupCount = in.Integer(g, QStringLiteral("BackupCount"), 1);
    o.NoCompression = !in.Bool(g, QStringLiteral("Compress"), true);
    const TTaskCipher cipher(key);
    ResetMailData(o.MailData);
    ReadMailData(in, MailSection, o.MailData, cipher);
    const int sendMail = in.Ranged(g, QStringLiteral("SendMail"), 0, 2);
    o.MailMode = o.MailData.SMTP.isEmpty() || o.MailData.Recipients.isEmpty() ? TMailMode::mmNone
                                                                               : TMailMode(sendMail);
    o.CryptMode = in.Ranged(g, QStringLiteral("Encrypt"), 0, 3);
    o.Encrypt = o.CryptMode > 0;
    o.FixPwd = o.Encrypt && in.Bool(g, QStringLiteral("FixPassword"), false);
    const QString stored = in.String(g, QStringLiteral("Password"));
    QString pwd;
    o.CryptPwd = !stored.isEmpty() && cipher.TryDecryptPassword(g, stored, &pwd) ? pwd : QString();
    const int log = in.Integer(g, QStringLiteral("LogFile"), 1) - 1;
    o.LogChoice = log < 0 || log >= 2 ? 0 : log;
    o.SyncMode = in.Integer(g, QStringLiteral("SyncMode"), 0) != 0 ? 1 : 0;
    o.UseRecycler = o.SyncMode != 0 && in.Bool(g, QStringLiteral("UseRecycler"), false);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool WriteRestoreTask(const QString& fileName, const TRestoreTaskValues& v, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    ini.EraseSection(GlobalSection);
    WriteProgram(ini, v.Version);
    const QString r = RestoreSection;
    ini.WriteString(r, QStringLiteral("Source"), v.Source);
    ini.WriteString(r, QStringLiteral("DestDir"), v.DestDir);
    ini.WriteBool(r, QStringLiteral("Origin"), false);
    ini.WriteInteger(r, QStringLiteral("Overwrite"), 0);
    ini.WriteInteger(r, QStringLiteral("RestoreMode"), 0);
    ini.WriteBool(r, QStringLiteral("ClearDest"), v.ClearDest);
    ini.WriteInteger(r, QStringLiteral("LogFile"), v.LogChoice + 1);
    ini.WriteString(r, QStringLiteral("LogName"), LogName(v.LogDir));
    ini.WriteBool(r, QStringLiteral("CreationTime"), true);
    ini.WriteBool(r, QStringLiteral("CopyPermissions"), false);
    ini.WriteBool(r, QStringLiteral("AllowJunctions"), false);
    ini.WriteBool(r, QStringLiteral("CopySummary"), false);
    ini.WriteBool(r, QStringLiteral("EmptyDirs"), false);
    ini.WriteInteger(r, QStringLiteral("UnCompress"), v.UnCompress);
    ini.WriteBool(r, QStringLiteral("NoDecrypt"), false);
    // The main program restores unattended: it can only use a password it is given here.
    const TTaskCipher cipher(v.Key);
    ini.WriteString(r, QStringLiteral("Password"),
                    v.Password.isEmpty() ? QString() : cipher.EncryptPassword(r + QStringLiteral("/Password"), v.Password));
    ini.WriteBool(r, QStringLiteral("SecurityCopies"), false);
    ini.WriteInteger(r, QStringLiteral("BakSecMode"), 0);
    ini.WriteBool(r, QStringLiteral("BakDirs"), true);
    ini.WriteBool(r, QStringLiteral("BakFiles"), true);
    ini.WriteString(r, QStringLiteral("BakPrefix"), QStringLiteral("~"));
    ini.WriteString(r, QStringLiteral("BakSuffix"), QStringLiteral("bak"));
    ini.WriteInteger(r, QStringLiteral("SyncSecMode"), 0);
    ini.WriteBool(r, QStringLiteral("SyncDirs"), true);
    ini.WriteBool(r, QStringLiteral("SyncFiles"), true);
    ini.WriteString(r, QStringLiteral("SyncPrefix"), QStringLiteral("_"));
    ini.WriteString(r, QStringLiteral("SyncSuffix"), QStringLiteral("sync"));
    ini.DeleteKey(r, QStringLiteral("DirPrefix"));
    ini.WriteString(r, QStringLiteral("DriveId"), v.DriveId);
    ini.WriteInteger(r, QStringLiteral("Timespan"), 2);
    ini.WriteInteger(r, QStringLiteral("IgnoreDst"), 1);
    ini.WriteBool(r, QStringLiteral("FtpBackup"), false);
    ini.Save();
    if (!v.Password.isEmpty())
      QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  } catch (const Exception& e) {
    if (error)
      *error = SaveError(fileName, e.Message());
    return false;
  }
  return true;
}

bool ForgetRestorePassword(const QString& fileName, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    ini.WriteString(RestoreSection, QStringLiteral("Password"), QString());
    ini.Save();
  } catch (const Exception& e) {
    if (error)
      *error = SaveError(fileName, e.Message());
    return false;
  }
  return true;
}

bool WriteProfileInfo(const QString& dir, const QString& profile, const QString& mailDir, QString* error)
{
  try {
    TUnicodeIniFile ini(AddPathDelimiter(dir) + ProfileInfoName, TIniOpen::ForWrite);
    ini.WriteString(profile, QStringLiteral("Path"), mailDir);
    ini.Save();
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
    return false;
  }
  return true;
}

QString ReadProfileInfo(const QString& fileName, const QString& profile)
{
  try {
    const TUnicodeIniFile ini(fileName, TIniOpen::ForRead);
    return ini.ReadString(profile, QStringLiteral("Path"), QString());
  } catch (const Exception&) {
    return QString();
  }
}

int GetBackupKind(const QString& dir)
{
  const QString p = AddPathDelimiter(dir) + QStringLiteral("prefs.js");
  if (QFileInfo::exists(p + QStringLiteral(".zip")))
    return 3;
  if (QFileInfo::exists(p + QStringLiteral(".gz")) || QFileInfo::exists(p + QStringLiteral(".gze")))
    return 1;
  if (QFileInfo::exists(p))
    return 0;
  return -1;
}

bool BackupIsEncrypted(const QString& dir)
{
  const QString p = AddPathDelimiter(dir) + QStringLiteral("prefs.js");
  if (QFileInfo::exists(p + QStringLiteral(".gze")) || QFileInfo::exists(p + QStringLiteral(".enc")))
    return true;
  // The general purpose flags of the zip's first local header: bit 0 marks an encrypted entry.
  QFile zip(p + QStringLiteral(".zip"));
  if (!zip.open(QIODevice::ReadOnly))
    return false;
  const QByteArray head = zip.read(8);
  return head.size() == 8 && head.startsWith("PK\x03\x04") && (quint8(head[6]) & 1) != 0;
}

int UnCompressOfKind(int kind)
{
  return kind < 0 || kind > 3 ? 3 : kind;
}

QString ExpectedBackupFolder(const QString& base, const QString& driveId, const QString& mailDir)
{
  return GetDestinationDir(0, driveId, base, ExcludeTrailingPathDelimiter(mailDir));
}

QString PromptWord(int statusChoice)
{
  switch (statusChoice) {
  case 0: return QStringLiteral("wait");
  case 2: return QStringLiteral("quiet");
  case 3: return QStringLiteral("error");
  case 4: return QStringLiteral("silent");
  default: return QStringLiteral("delay");
  }
}

QStringList GetPromptOptions(int statusChoice, int waitSeconds, bool onTop)
{
  QStringList o{CmdOptionValue(QStringLiteral("prompt"), PromptWord(statusChoice))};
  if (statusChoice == 1 || statusChoice == 3)
    o << CmdOptionInt(QStringLiteral("wait"), waitSeconds);
  o << CmdOptionValue(QStringLiteral("status"), onTop ? QStringLiteral("ontop") : QStringLiteral("normal"))
    << CmdOption(QStringLiteral("hide")) << CmdOption(QStringLiteral("force"));
  return o;
}

QStringList BackupArguments(const QString& taskFile, const QStringList& promptOptions)
{
  return QStringList{taskFile, CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("quillon"))} + promptOptions;
}

QStringList RestoreArguments(const QString& restoreTask)
{
  return {restoreTask, CmdOption(QStringLiteral("hide")), CmdOptionValue(QStringLiteral("prompt"), QStringLiteral("wait")),
          CmdOption(QStringLiteral("restore"))};
}

bool IsSafeProfileName(const QString& name)
{
  if (name.trimmed().isEmpty() || name.startsWith(u'/') || name.startsWith(u'-') || name.startsWith(u'@'))
    return false;
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control)
      return false;
  return true;
}

namespace {

// The main program's exit code in words; for a restore, 4 and 5 name the restore.
QString MainResultText(TMainRun run, int code)
{
  if (run == TMainRun::Restore && code == 4)
    return _("Errors during restore") + u'!';
  if (run == TMainRun::Restore && code == 5)
    return _("The restore was aborted by the user or due to an error") + u'!';
  return GetResultCodeText(code);
}

}  // namespace

int RunMainProgram(const QString& tnPath, const QStringList& arguments, QString* error, TMainRun run)
{
  TProcessCall call;
  call.Program = tnPath;
  call.Arguments = arguments;
  QProcess* process = nullptr;
  try {
    process = StartProcess(call);
  } catch (const EProcessError& e) {
    if (error)
      *error = SafeFormat(_("Error on starting Tarnwick: %s"), {e.Message()});
    return 7;
  }
  const int r = WaitForProcess(process, 0, true);
  if (r == 0)
    return 0;
  if (ProcessRan(r)) {
    const int code = ProcessExitCode(r) & 0xFF;
    if (error)
      *error = SafeFormat(_("Error reported by Tarnwick: %s"),
                          {MainResultText(run, code)});
    return code == 0 ? 8 : code;
  }
  if (error)
    *error = SafeFormat(_("Error on executing Tarnwick: %s"), {ProcessResultText(r)});
  return 8;
}

}  // namespace quillon
