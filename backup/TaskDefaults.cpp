/*
 * Supplies two sets of starting values: those of a new task in memory, and those of a ready-made
 * task file that backs up a Thunderbird profile. SetNewTaskDefaults fills a TBackupTask from the
 * user's settings. WriteTbTaskFile writes its file from row tables, where each row ties a key to a
 * fixed value or to a field of the job or source entry, and the order of the rows is the order of
 * writing. FindThunderbirdFolder locates the mail folder under a home directory.
 */
#include "backup/TaskDefaults.h"

#include "backup/BackupTask.h"
#include "backup/SecSuffix.h"
#include "backup/SourceEntryFile.h"
#include "backup/TaskFields.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#include <QFileInfo>

// The rows of the task file give most of a new task; the rest is what a
// new task holds other than a missing key would read.
void TBackupTask::SetNewTaskDefaults(const TTnSettings& settings, const TUserAccount& cmdAltUser)
{
  // This has to come first: the assignments below replace some of the values it sets, and would be
  // lost if it ran after them.
  SetTaskFieldDefaults(*this, settings);
  CryptPwd.clear();
  Encrypt = false;
  EncKey = TEncKeyChoice::ekAuto;
  TaskNote.clear();
  ResetFtpParams(FtpPar);
  ResetMailData(MailData);
  MailMode = TMailMode::mmNone;
  // Zip is chosen for CompMode 1 alone; any other value leaves it off.
  ZipCompress = settings.CopySettings.CompMode == 1;
  TaskBufferSize = settings.CopySettings.BufferSize;
  AktNoComp = CommaTextToList(settings.CopySettings.NoCompress);
  MaxRate = 0;
  // Only the bit 512 of LogMode counts, whatever else is set: 513 gives the name, 511 gives an
  // empty one.
  TaskLogName = (settings.LogSettings.LogMode & 512) ? QStringLiteral("%taskname%.log") : QString();
  MaskExprs.clear();
  CompareMode = 0;
  ErrorSummary = false;
  ShowErrors = false;
  ReplChar = u'~';
  UserAccount = cmdAltUser;
  LastBuTime.clear();
  DriveId = settings.OtherSettings.DefDriveId;
  // A name already present is kept. The fallback must be settled before ZipName copies it, or
  // ZipName could stay empty.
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
  // Secrets kept from an earlier use of this object must not carry over into the new task.
  StoredSecrets.Clear();
}

namespace {

const QString Global = QStringLiteral("Global");

// Used twice by WriteTbTaskFile: split at the commas for WriteDirFilter, and as one text in the
// profile's own entry. A mask therefore must not contain a comma.
const QString ProfileDirMasks = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting");
const QString ProfileNoCompTypes = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,"
    "png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

// The values of one source entry that differ between the entries of the template; what they share
// is fixed in EntryRows. Two fields can suppress their key: FileMode when negative, and Filter
// when null. An empty but non-null Filter is still written.
struct TProfileEntry {
  QString Source;
  int FileMode;      // -1: not written
  int FilterMode;
  QString Filter;    // null: not written
  QString Exclude;
  QString DirFilter;
};

namespace R = SettingRows;
using TEntryRow = TSettingRow<TProfileEntry>;
using E = TProfileEntry;

// The keys of a source entry of the template, in their order.
const std::vector<TEntryRow>& EntryRows()
{
  // Built on the first call and then shared, so the returned reference stays valid. Present wraps
  // a row with a condition on the entry; rows without it are written each time, so a null Exclude
  // still gets its key.
  static const std::vector<TEntryRow> rows{
      R::Fixed<TEntryRow>(QStringLiteral("Enabled"), 1),
      R::Text<TEntryRow>(QStringLiteral("Source"), &E::Source),
      R::Fixed<TEntryRow>(QStringLiteral("Volume"), QString()),
      R::Present(R::Number<TEntryRow, &E::FileMode>(QStringLiteral("FileMode"), 0),
                 [](const E& e) { return e.FileMode >= 0; }),
      R::Fixed<TEntryRow>(QStringLiteral("Regular"), 0),
      R::Number<TEntryRow, &E::FilterMode>(QStringLiteral("FilterMode"), 0),
      R::Present(R::Text<TEntryRow>(QStringLiteral("Filter"), &E::Filter), [](const E& e) { return !e.Filter.isNull(); }),
      R::Fixed<TEntryRow>(QStringLiteral("ExtRegular"), 0),
      R::Fixed<TEntryRow>(QStringLiteral("ExtFilterMode"), 0),
      R::Fixed<TEntryRow>(QStringLiteral("ExtFilter"), QStringLiteral("*")),
      R::Fixed<TEntryRow>(QStringLiteral("Attributes"), 0),
      R::Fixed<TEntryRow>(QStringLiteral("SyncCount"), 0),
      R::Fixed<TEntryRow>(QStringLiteral("BackupMode"), 1),
      R::Text<TEntryRow>(QStringLiteral("Exclude"), &E::Exclude),
      R::Text<TEntryRow>(QStringLiteral("DirFilter"), &E::DirFilter),
      R::Fixed<TEntryRow>(QStringLiteral("IncludeDirs"), 0),
      R::Fixed<TEntryRow>(QStringLiteral("SubCount"), 0),
  };
  return rows;
}

using TGlobalRow = TSettingRow<TMailProfileTask>;
using J = TMailProfileTask;

// The keys of [Global] before the folder masks, in their order; all but the
// job's own are fixed.
const std::vector<TGlobalRow>& GlobalRows()
{
  // The list is filled step by step inside a lambda that runs once, which lets the finished vector
  // be const.
  static const std::vector<TGlobalRow> rows = [] {
    std::vector<TGlobalRow> r{
        R::Fixed<TGlobalRow>(QStringLiteral("FtpBackup"), 0),
        R::Text<TGlobalRow>(QStringLiteral("Destination"), &J::Destination),
        // In the language of the moment the template is written.
        R::Custom<TGlobalRow>(QStringLiteral("Note"), nullptr,
                              [](const TSettingSink& out, const TRowPlace& at, const J&) {
                                out.Text(at.Section, at.Key, u'#' + _("Thunderbird mail backup") + u'#');
                              }),
        R::Text<TGlobalRow>(QStringLiteral("DriveId"), &J::DriveId),
    };
    // Adds one row per key, all with the same value. The keys are grouped by runs of equal value
    // and not by topic, because the calls must follow the order of the file; moving a key to
    // another group also moves its line.
    const auto fixed = [&r](std::initializer_list<const char*> keys, int value) {
      for (const char* key : keys)
        r.push_back(R::Fixed<TGlobalRow>(QString::fromLatin1(key), value));
    };
    fixed({"SendMail", "DeleteFile", "DeleteDirs", "Verify", "UseVss"}, 0);
    fixed({"Compress", "CompressAsZip"}, 1);
    r.push_back(R::Fixed<TGlobalRow>(QStringLiteral("NoCompTypes"), ProfileNoCompTypes));
    fixed({"Encrypt", "FixPassword"}, 0);
    fixed({"LogFile"}, 1);
    r.push_back(R::Fixed<TGlobalRow>(QStringLiteral("LogName"), QStringLiteral("%taskname%.log")));
    fixed({"Timespan"}, 2);
    fixed({"IgnoreDst"}, 1);
    fixed({"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache", "TimestampFile", "SkipUnavailDir",
           "DestMode", "SyncMode", "UseRecycler", "CopySummary", "CopyPermissions"},
          0);
    fixed({"CreationTime", "EmptyDirs"}, 1);
    fixed({"ClearDest", "ArchBit", "UseArch", "OnlyArch"}, 0);
    return r;
  }();
  return rows;
}

}  // namespace

// Looks in the home directory, then in the Flatpak and the Snap location. A profiles.ini anywhere
// outranks a bare folder: with an empty ~/.thunderbird and a Snap folder that holds the file, the
// Snap one is returned. If nothing exists the first place is returned, so the result is never
// empty but need not exist. It ends in "/".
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

// Ok is set only after Save has returned. An Exception from any step before that, including
// opening the file, leaves Ok as it was and puts the reason below the translated message in Error;
// exceptions of other types pass on to the caller.
TTaskFileResult WriteTbTaskFile(const TMailProfileTask& job, const TTaskFileEnv& env)
{
  TTaskFileResult result;
  try {
    TUnicodeIniFile ini(job.FileName, TIniOpen::ForWriteCleared);
    const TSettingSink out(ini);
    WriteSettingRow(R::Fixed<TGlobalRow>(QStringLiteral("Encoding"), QStringLiteral("UTF-16LE")), out,
                    QStringLiteral("Unicode"), job);
    ini.WriteProgramInfo(QStringLiteral("Program"), env.ProgramName);
    ini.WriteProgramInfo(QStringLiteral("Version"), env.ProgramVersion);
    WriteSettingRows(GlobalRows(), out, Global, job);
    WriteDirFilter(ini, ProfileDirMasks.split(u','));
    // Kept out of GlobalRows because it follows the folder masks. The 3 must match the number of
    // entries below and the bound of the loop that writes them.
    WriteSettingRow(R::Fixed<TGlobalRow>(QStringLiteral("DirCount"), 3), out, Global, job);

    // Without trailing slashes, appending "/calendar-data" cannot produce a doubled one.
    const QString profile = RemoveTrailingChars(job.ProfileDir, u'/');
    // The profile itself, its calendar folder and profiles.ini in the base folder. The masks of
    // the first entry name calendar-data, which is why that folder has an entry of its own. The -1
    // and the null Filter leave those keys out of the section.
    const TProfileEntry entries[] = {
        {profile, -1, 2, QStringLiteral("parent.lock|global-messages-db.sqlite"),
         QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK"), ProfileDirMasks},
        {profile + QStringLiteral("/calendar-data"), -1, 0, QString(), QString(), QStringLiteral("backup")},
        {job.BaseFolder, 1, 1, QStringLiteral("profiles.ini"), QString(), QStringLiteral("*")},
    };
    // The number is padded to three digits, so the sections are Dir000, Dir001 and Dir002.
    for (int i = 0; i < 3; ++i)
      WriteSettingRows(EntryRows(), out, QStringLiteral("Dir%1").arg(i, 3, 10, QLatin1Char('0')), entries[i]);
    ini.Save();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = SafeFormat(_("Error saving task \"%s\"!"), {job.FileName}) + QStringLiteral("\n") + e.Message();
  }
  return result;
}
