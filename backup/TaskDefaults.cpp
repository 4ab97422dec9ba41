#include "backup/TaskDefaults.h"

#include "backup/BackupTask.h"
#include "backup/SecSuffix.h"
#include "backup/SourceEntryFile.h"
#include "backup/TaskFields.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <QFileInfo>

// The rows of the task file give most of a new task; the rest is what a
// new task holds other than a missing key would read.
void TBackupTask::SetNewTaskDefaults(const TTnSettings& settings, const TUserAccount& cmdAltUser)
{
  SetTaskFieldDefaults(*this, settings);
  CryptPwd.clear();
  Encrypt = false;
  EncKey = TEncKeyChoice::ekAuto;
  TaskNote.clear();
  ResetFtpParams(FtpPar);
  ResetMailData(MailData);
  MailMode = TMailMode::mmNone;
  ZipCompress = settings.CopySettings.CompMode == 1;
  TaskBufferSize = settings.CopySettings.BufferSize;
  AktNoComp = CommaTextToList(settings.CopySettings.NoCompress);
  MaxRate = 0;
  TaskLogName = (settings.LogSettings.LogMode & 512) ? QStringLiteral("%taskname%.log") : QString();
  MaskExprs.clear();
  CompareMode = 0;
  ErrorSummary = false;
  ShowErrors = false;
  ReplChar = u'~';
  UserAccount = cmdAltUser;
  LastBuTime.clear();
  DriveId = settings.OtherSettings.DefDriveId;
  if (UserZipName.isEmpty())
    UserZipName = DefaultZipName;
  ZipName = UserZipName;
  MaxZipSize = 0;
  SetDefaultBakSettings(BakSec, settings);
  SetDefaultSyncSettings(SyncSec, settings);
  BuPreCmd = TExternalProg();
  BuPostCmd = TExternalProg();
  SortDirs = false;
  IncludeSubDirs = false;
  StoredSecrets.Clear();
}

namespace {

const QString Global = QStringLiteral("Global");

const QString ProfileDirMasks = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting");
const QString ProfileNoCompTypes = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,"
    "png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

struct TProfileEntry {
  QString Source;
  int FileMode;      // -1: not written
  int FilterMode;
  QString Filter;    // null: not written
  QString Exclude;
  QString DirFilter;
};

void WriteProfileEntry(TMemIniFile& ini, const QString& section, const TProfileEntry& e)
{
  ini.WriteInteger(section, QStringLiteral("Enabled"), 1);
  ini.WriteString(section, QStringLiteral("Source"), e.Source);
  ini.WriteString(section, QStringLiteral("Volume"), QString());
  if (e.FileMode >= 0)
    ini.WriteInteger(section, QStringLiteral("FileMode"), e.FileMode);
  ini.WriteInteger(section, QStringLiteral("Regular"), 0);
  ini.WriteInteger(section, QStringLiteral("FilterMode"), e.FilterMode);
  if (!e.Filter.isNull())
    ini.WriteString(section, QStringLiteral("Filter"), e.Filter);
  ini.WriteInteger(section, QStringLiteral("ExtRegular"), 0);
  ini.WriteInteger(section, QStringLiteral("ExtFilterMode"), 0);
  ini.WriteString(section, QStringLiteral("ExtFilter"), QStringLiteral("*"));
  ini.WriteInteger(section, QStringLiteral("Attributes"), 0);
  ini.WriteInteger(section, QStringLiteral("SyncCount"), 0);
  ini.WriteInteger(section, QStringLiteral("BackupMode"), 1);
  ini.WriteString(section, QStringLiteral("Exclude"), e.Exclude);
  ini.WriteString(section, QStringLiteral("DirFilter"), e.DirFilter);
  ini.WriteInteger(section, QStringLiteral("IncludeDirs"), 0);
  ini.WriteInteger(section, QStringLiteral("SubCount"), 0);
}

}  // namespace

QString FindThunderbirdFolder(const QString& home)
{
  const QString base = AddPathDelimiter(home);
  const QStringList places{base + QStringLiteral(".thunderbird/"),
                           base + QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird/"),
                           base + QStringLiteral("snap/thunderbird/common/.thunderbird/")};
  for (const QString& p : places)
    if (QFileInfo(p + QStringLiteral("profiles.ini")).isFile())
      return p;
  for (const QString& p : places)
    if (QFileInfo(p).isDir())
      return p;
  return places.first();
}

TTaskFileResult WriteTbTaskFile(const TMailProfileTask& job, const TTaskFileEnv& env)
{
  TTaskFileResult result;
  try {
    TUnicodeIniFile ini(job.FileName, TIniOpen::ForWriteCleared);
    ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Encoding"), QStringLiteral("UTF-16LE"));
    ini.WriteProgramInfo(QStringLiteral("Program"), env.ProgramName);
    ini.WriteProgramInfo(QStringLiteral("Version"), env.ProgramVersion);
    const auto flag = [&](const char* key, int value) { ini.WriteInteger(Global, QString::fromLatin1(key), value); };
    flag("FtpBackup", 0);
    ini.WriteString(Global, QStringLiteral("Destination"), job.Destination);
    ini.WriteString(Global, QStringLiteral("Note"), u'#' + _("Thunderbird mail backup") + u'#');
    ini.WriteString(Global, QStringLiteral("DriveId"), job.DriveId);
    for (const char* key : {"SendMail", "DeleteFile", "DeleteDirs", "Verify", "UseVss"})
      flag(key, 0);
    flag("Compress", 1);
    flag("CompressAsZip", 1);
    ini.WriteString(Global, QStringLiteral("NoCompTypes"), ProfileNoCompTypes);
    flag("Encrypt", 0);
    flag("FixPassword", 0);
    flag("LogFile", 1);
    ini.WriteString(Global, QStringLiteral("LogName"), QStringLiteral("%taskname%.log"));
    flag("Timespan", 2);
    flag("IgnoreDst", 1);
    for (const char* key : {"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache", "TimestampFile",
                            "SkipUnavailDir", "DestMode", "SyncMode", "UseRecycler", "CopySummary",
                            "CopyPermissions"})
      flag(key, 0);
    flag("CreationTime", 1);
    flag("EmptyDirs", 1);
    for (const char* key : {"ClearDest", "ArchBit", "UseArch", "OnlyArch"})
      flag(key, 0);

    WriteDirFilter(ini, ProfileDirMasks.split(u','));
    flag("DirCount", 3);

    const QString profile = RemoveTrailingChars(job.ProfileDir, u'/');
    WriteProfileEntry(ini, QStringLiteral("Dir000"),
                      {profile, -1, 2, QStringLiteral("parent.lock|global-messages-db.sqlite"),
                       QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK"), ProfileDirMasks});
    WriteProfileEntry(ini, QStringLiteral("Dir001"),
                      {profile + QStringLiteral("/calendar-data"), -1, 0, QString(), QString(), QStringLiteral("backup")});
    WriteProfileEntry(ini, QStringLiteral("Dir002"),
                      {job.BaseFolder, 1, 1, QStringLiteral("profiles.ini"), QString(), QStringLiteral("*")});
    ini.Save();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = SafeFormat(_("Error saving task \"%s\"!"), {job.FileName}) + QStringLiteral("\n") + e.Message();
  }
  return result;
}
