/*
 * Turns the window's options and the program's context into task files for the main program, reads
 * the backup task back, and starts the main program with its arguments. The backup task, the
 * restore task and the profile record each have a table of setting rows tying a key to a field or
 * a fixed value. A writer opens the ini with its old contents, passes values through the table and
 * then saves; an Exception on the way becomes a false result with a text. What a backup folder
 * holds is judged by the form of its prefs.js copy.
 */
#include "programs/quillon/ProfileTasks.h"

#include "backup/MailData.h"
#include "backup/SourceEntryFile.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskRowSource.h"
#include "backup/TaskSecrets.h"
#include "foundation/DriveUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SettingRows.h"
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
// Extensions such as jpg or zip name formats that are packed already. The list goes into the
// backup task as one comma-separated value.
inline const QString NoCompTypes = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

// logDir is put in front as it stands, so it must be empty or end in "/": "/var/log/" gives
// "/var/log/%taskname%.log". The placeholder is written to the task literally.
QString LogName(const QString& logDir)
{
  return logDir + QStringLiteral("%taskname%.log");
}

// The reason goes on a second line; without one the text ends after the task's name, with no empty
// line behind it.
QString SaveError(const QString& fileName, const QString& why)
{
  return SafeFormat(_("Error saving task \"%s\"!"), {fileName}) + (why.isEmpty() ? QString() : u'\n' + why);
}

namespace R = SettingRows;

// "Program" and "Version" of the program the task is for.
template <class Row>
std::vector<Row> ProgramRows()
{
  // Both keys go into the section "Unicode", not the one the caller passes to the row writer. The
  // template serves backup and restore alike, so the owner type of the rows needs a Version field.
  const QString unicode = QStringLiteral("Unicode");
  return {R::InSection(R::FixedText<Row>(QStringLiteral("Program"), QStringLiteral("Tarnwick")), unicode),
          R::InSection(R::Text<Row>(QStringLiteral("Version"), &Row::TOwner::Version), unicode)};
}

// The backup task's sink, which also clears its mask section in place.
class TBackupTaskSink : public TTaskRowSink {
public:
  TBackupTaskSink(TUnicodeIniFile& ini, const TTaskCipher* cipher) : TTaskRowSink(ini, cipher), Ini(ini) {}
  // A reference, so the ini must outlive the sink. WriteBackupTask makes the sink as a temporary
  // within the writing statement, after the ini.
  TUnicodeIniFile& Ini;
};

// A folder entry of the backup task ("Dir000", "Dir001").
struct TDirKeys {
  // Whether this folder takes part in the backup. Both folder sections are written in either case,
  // which is why DirCount is a fixed 2 and a folder is switched off here rather than left out.
  bool Enabled = false;
  QString Source;
  int FilterMode = 0;
  bool HasFilter = false;  // the file filter is written
  QString Filter;
  QString Exclude;
  QString DirFilter;
};

using TDirRow = TSettingRow<TDirKeys, TSettingSource, TTaskRowSink>;

// One table for both folder sections, built at the first call. The Filter row depends on
// HasFilter, which is set for the mail folder and not for the calendar folder.
const std::vector<TDirRow>& DirRows()
{
  using D = TDirKeys;
  static const std::vector<TDirRow> rows{
      R::Flag<TDirRow>(QStringLiteral("Enabled"), &D::Enabled, false),
      R::Text<TDirRow>(QStringLiteral("Source"), &D::Source),
      R::FixedText<TDirRow>(QStringLiteral("Volume"), QString()),
      R::FixedFlag<TDirRow>(QStringLiteral("Regular"), false),
      R::Number<TDirRow, &D::FilterMode>(QStringLiteral("FilterMode"), 0),
      R::Present(R::Text<TDirRow>(QStringLiteral("Filter"), &D::Filter), [](const D& d) { return d.HasFilter; }),
      R::FixedFlag<TDirRow>(QStringLiteral("ExtRegular"), false),
      R::FixedNumber<TDirRow>(QStringLiteral("ExtFilterMode"), 0),
      R::FixedText<TDirRow>(QStringLiteral("ExtFilter"), QStringLiteral("*")),
      R::FixedNumber<TDirRow>(QStringLiteral("Attributes"), 0),
      R::FixedNumber<TDirRow>(QStringLiteral("SyncCount"), 0),
      R::FixedNumber<TDirRow>(QStringLiteral("BackupMode"), 1),
      R::Text<TDirRow>(QStringLiteral("Exclude"), &D::Exclude),
      R::Text<TDirRow>(QStringLiteral("DirFilter"), &D::DirFilter),
      R::FixedFlag<TDirRow>(QStringLiteral("IncludeDirs"), false),
      R::FixedNumber<TDirRow>(QStringLiteral("SubCount"), 0),
  };
  return rows;
}

// What a profile's backup task holds: the window's options and the
// program's context, beside the main program's keys that every profile
// backup sets the same.
struct TBackupKeys {
  QString Version;
  // Filled by reading alone: its row is OnlyRead, so saving the options does not put an old count
  // over the one the main program keeps in the file.
  int BackupCount = 1;  // the main program's counter
  QString Destination;
  QString Note;
  QString DriveId;
  TMailMode SendMail = TMailMode::mmNone;
  TMailData Mail;
  bool Compress = true;
  // 0 for no encryption, else the mode 1 to 3; this one number holds both Encrypt and CryptMode of
  // the options.
  int Encrypt = 0;
  bool FixPassword = false;
  QString Password;
  int LogFile = 1;
  QString LogName;
  int SyncMode = 0;
  bool UseRecycler = false;
  QStringList Masks;
  // Index 0 is the mail folder (section Dir000), index 1 its calendar data (Dir001).
  TDirKeys Dirs[2];
};

using TBackupRow = TSettingRow<TBackupKeys, TTaskRowSource, TBackupTaskSink>;

// The mail data is reset first, so that nothing from before the read stays in it.
void ReadMail(const TTaskRowSource& in, const TRowPlace& at, TBackupKeys& k)
{
  ResetMailData(k.Mail);
  ReadMailData(in.In, at.Section, k.Mail, *in.Cipher);
}

void WriteMail(const TBackupTaskSink& out, const TRowPlace& at, const TBackupKeys& k)
{
  WriteMailData(out.Out, at.Section, k.Mail, *out.Cipher);
}

// The task file is opened with its old contents, so the section is emptied first. Without that,
// masks of an earlier, longer list would stay behind: after a cut from eight masks to six, two old
// ones could still apply.
void WriteMasks(const TBackupTaskSink& out, const TRowPlace& at, const TBackupKeys& k)
{
  out.Ini.EraseSectionValues(at.Section);
  WriteDirFilter(out.Out, k.Masks);
}

// The folder index is a template argument because a row's writer gets just the sink, the place and
// the keys, and so has no other way to learn which folder it is for.
template <int N>
void WriteDir(const TBackupTaskSink& out, const TRowPlace& at, const TBackupKeys& k)
{
  WriteSettingRows(DirRows(), out, at.Section, k.Dirs[N]);
}

// The same table serves WriteBackupTask and LoadTaskSettings, so a key changed here changes for
// both. The custom rows for the masks and the two folders have no reader (nullptr): those sections
// are rebuilt from the context at each write and are not taken from the file.
const std::vector<TBackupRow>& BackupRows()
{
  using K = TBackupKeys;
  using Row = TBackupRow;
  static const std::vector<Row> rows = JoinedRows(ProgramRows<Row>(), {
      R::FixedFlag<Row>(QStringLiteral("FtpBackup"), false),
      R::Text<Row>(QStringLiteral("Destination"), &K::Destination),
      R::Text<Row>(QStringLiteral("Note"), &K::Note),
      R::Kept(R::Text<Row>(QStringLiteral("DriveId"), &K::DriveId)),
      R::OnlyRead(R::Number<Row, &K::BackupCount>(QStringLiteral("BackupCount"), 1)),
      R::InRange<Row, &K::SendMail>(QStringLiteral("SendMail"), TMailMode::mmNone, TMailMode::mmNone, TMailMode::mmError),
      R::InSection(R::Custom<Row>(QStringLiteral("[Mail]"), ReadMail, WriteMail), MailSection),
      R::FixedFlag<Row>(QStringLiteral("DeleteFile"), false),
      R::FixedNumber<Row>(QStringLiteral("DeleteDirs"), 0),
      R::FixedFlag<Row>(QStringLiteral("Verify"), false),
      R::FixedFlag<Row>(QStringLiteral("UseVss"), false),
      R::Flag<Row>(QStringLiteral("Compress"), &K::Compress, true),
      R::FixedFlag<Row>(QStringLiteral("CompressAsZip"), true),
      R::FixedText<Row>(QStringLiteral("NoCompTypes"), NoCompTypes),
      R::InRange<Row, &K::Encrypt>(QStringLiteral("Encrypt"), 0, 0, 3),
      R::Flag<Row>(QStringLiteral("FixPassword"), &K::FixPassword, false),
      R::Password<Row>(QStringLiteral("Password"), &K::Password),
      R::Number<Row, &K::LogFile>(QStringLiteral("LogFile"), 1),
      R::Text<Row>(QStringLiteral("LogName"), &K::LogName),
      R::FixedNumber<Row>(QStringLiteral("Timespan"), 2),
      R::FixedNumber<Row>(QStringLiteral("IgnoreDst"), 1),
      R::FixedNumber<Row>(QStringLiteral("AllowJunctions"), 0),
      R::FixedNumber<Row>(QStringLiteral("FollowJunctions"), 0),
      R::FixedNumber<Row>(QStringLiteral("ScanDirectories"), 0),
      R::FixedNumber<Row>(QStringLiteral("NoWriteCache"), 0),
      R::FixedNumber<Row>(QStringLiteral("TimestampFile"), 0),
      R::FixedNumber<Row>(QStringLiteral("SkipUnavailDir"), 0),
      R::FixedNumber<Row>(QStringLiteral("DestMode"), 0),
      R::Number<Row, &K::SyncMode>(QStringLiteral("SyncMode"), 0),
      R::Flag<Row>(QStringLiteral("UseRecycler"), &K::UseRecycler, false),
      R::FixedFlag<Row>(QStringLiteral("CopySummary"), false),
      R::FixedFlag<Row>(QStringLiteral("CopyPermissions"), false),
      R::FixedFlag<Row>(QStringLiteral("CreationTime"), true),
      R::FixedFlag<Row>(QStringLiteral("EmptyDirs"), true),
      R::FixedFlag<Row>(QStringLiteral("ClearDest"), false),
      R::FixedFlag<Row>(QStringLiteral("ArchBit"), false),
      R::FixedFlag<Row>(QStringLiteral("UseArch"), false),
      R::FixedFlag<Row>(QStringLiteral("OnlyArch"), false),
      R::InSection(R::Custom<Row>(QStringLiteral("[DirFilter]"), nullptr, WriteMasks), QStringLiteral("DirFilter")),
      R::FixedNumber<Row>(QStringLiteral("DirCount"), 2),
      R::InSection(R::Custom<Row>(QStringLiteral("[Dir000]"), nullptr, WriteDir<0>), QStringLiteral("Dir000")),
      R::InSection(R::Custom<Row>(QStringLiteral("[Dir001]"), nullptr, WriteDir<1>), QStringLiteral("Dir001")),
  });
  return rows;
}

// Maps the options to the task's keys; LoadTaskSettings holds the reverse mapping, so a change to
// a converted value such as Compress, Encrypt or LogFile has to be made in both places.
TBackupKeys BackupKeys(const TTaskOptions& o, const TTaskContext& c, bool batch)
{
  TBackupKeys k;
  k.Version = c.Version;
  // The folder given for an unattended run counts in a batch only, and only when it is not empty;
  // otherwise the entered folder is used.
  k.Destination = batch && !c.BuDir.isEmpty() ? c.BuDir : c.DestDir;
  k.Note = o.TaskNote;
  k.DriveId = o.DriveId;
  k.SendMail = o.MailMode;
  k.Mail = o.MailData;
  k.Compress = !o.NoCompression;
  // With encryption off the mode is written as 0, so the chosen mode is not remembered in the
  // task.
  k.Encrypt = o.Encrypt ? o.CryptMode : 0;
  k.FixPassword = o.FixPwd;
  k.Password = o.CryptPwd;
  // The window counts its choices from 0 and the task from 1: choice 1 (long) is stored as 2. A
  // log mode given for a batch is already in the task's numbers and is taken as it is; -1 means
  // not given.
  k.LogFile = batch && c.LogMode >= 0 ? c.LogMode : o.LogChoice + 1;
  k.LogName = LogName(c.LogDir);
  k.SyncMode = o.SyncMode;
  k.UseRecycler = o.UseRecycler;
  k.Masks = DirectoryMasks(c.ExcludedDirs);
  // Without a trailing separator the "/calendar-data" added below does not get a double "/".
  const QString mailDir = ExcludeTrailingPathDelimiter(c.MailDir);
  // The file filter takes "|" between its entries while the context holds comma lists:
  // "a.dat,b.dat" becomes "a.dat|b.dat". The replacement works on a copy, since it changes the
  // string in place and the context is const. The excluded types and directory masks keep their
  // commas.
  k.Dirs[0] = {.Enabled = true, .Source = mailDir, .FilterMode = 2, .HasFilter = true,
               .Filter = QString(c.ExcludedFiles).replace(u',', u'|'), .Exclude = c.ExcludedTypes,
               .DirFilter = k.Masks.join(u',')};
  // A profile without calendar data would fail every run on a missing source.
  const QString calendar = mailDir + QStringLiteral("/calendar-data");
  // The calendar folder is masked out of the mail folder by ProfileDirMasks and comes in again
  // here as a folder of its own, so that the option can switch it alone. The check is made when
  // the task is written: calendar data that appears later is taken up at the next write.
  k.Dirs[1] = {.Enabled = o.Calendar && QFileInfo(calendar).isDir(), .Source = calendar, .FilterMode = 0,
               .HasFilter = false, .Filter = QString(), .Exclude = QString(), .DirFilter = QStringLiteral("backup")};
  return k;
}

// What a profile's restore task holds beside the keys every one sets the same.
using TRestoreRow = TSettingRow<TRestoreTaskValues, TSettingSource, TTaskRowSink>;

void WriteRestoreLogName(const TTaskRowSink& out, const TRowPlace& at, const TRestoreTaskValues& v)
{
  out.Text(at.Section, at.Key, LogName(v.LogDir));
}

// The same step from a 0-based choice to a 1-based number as in BackupKeys: short is 1, long is 2.
int RestoreLogFile(const TRestoreTaskValues& v)
{
  return v.LogChoice + 1;
}

// Older restore tasks held the folder prefix.
void DropKey(const TTaskRowSink& out, const TRowPlace& at, const TRestoreTaskValues&)
{
  out.Out.DeleteKey(at.Section, at.Key);
}

// WriteRestoreTask uses the whole table, and ForgetRestorePassword looks up its "Password" row by
// name, so that key must stay in it under this spelling.
const std::vector<TRestoreRow>& RestoreRows()
{
  using V = TRestoreTaskValues;
  using Row = TRestoreRow;
  static const std::vector<Row> rows = JoinedRows(ProgramRows<Row>(), {
      R::Text<Row>(QStringLiteral("Source"), &V::Source),
      R::Text<Row>(QStringLiteral("DestDir"), &V::DestDir),
      R::FixedFlag<Row>(QStringLiteral("Origin"), false),
      R::FixedNumber<Row>(QStringLiteral("Overwrite"), 0),
      R::FixedNumber<Row>(QStringLiteral("RestoreMode"), 0),
      R::Flag<Row>(QStringLiteral("ClearDest"), &V::ClearDest, false),
      {.Key = QStringLiteral("LogFile"), .Kind = TRowKind::Number, .Get = RestoreLogFile},
      R::Custom<Row>(QStringLiteral("LogName"), nullptr, WriteRestoreLogName),
      R::FixedFlag<Row>(QStringLiteral("CreationTime"), true),
      R::FixedFlag<Row>(QStringLiteral("CopyPermissions"), false),
      R::FixedFlag<Row>(QStringLiteral("AllowJunctions"), false),
      R::FixedFlag<Row>(QStringLiteral("CopySummary"), false),
      R::FixedFlag<Row>(QStringLiteral("EmptyDirs"), false),
      R::Number<Row, &V::UnCompress>(QStringLiteral("UnCompress"), 3),
      R::FixedFlag<Row>(QStringLiteral("NoDecrypt"), false),
      // The main program restores unattended: it can only use a password it is given here.
      R::Password<Row>(QStringLiteral("Password"), &V::Password),
      R::FixedFlag<Row>(QStringLiteral("SecurityCopies"), false),
      R::FixedNumber<Row>(QStringLiteral("BakSecMode"), 0),
      R::FixedFlag<Row>(QStringLiteral("BakDirs"), true),
      R::FixedFlag<Row>(QStringLiteral("BakFiles"), true),
      R::FixedText<Row>(QStringLiteral("BakPrefix"), QStringLiteral("~")),
      R::FixedText<Row>(QStringLiteral("BakSuffix"), QStringLiteral("bak")),
      R::FixedNumber<Row>(QStringLiteral("SyncSecMode"), 0),
      R::FixedFlag<Row>(QStringLiteral("SyncDirs"), true),
      R::FixedFlag<Row>(QStringLiteral("SyncFiles"), true),
      R::FixedText<Row>(QStringLiteral("SyncPrefix"), QStringLiteral("_")),
      R::FixedText<Row>(QStringLiteral("SyncSuffix"), QStringLiteral("sync")),
      R::Custom<Row>(QStringLiteral("DirPrefix"), nullptr, DropKey),
      R::Text<Row>(QStringLiteral("DriveId"), &V::DriveId),
      R::FixedNumber<Row>(QStringLiteral("Timespan"), 2),
      R::FixedNumber<Row>(QStringLiteral("IgnoreDst"), 1),
      R::FixedFlag<Row>(QStringLiteral("FtpBackup"), false),
  });
  return rows;
}

// "bu-profiles.ini": a section per profile.
struct TProfileInfo {
  QString Path;  // the profile's folder at its backup
};

using TInfoRow = TSettingRow<TProfileInfo>;

// One row serves both directions, so WriteProfileInfo and ProfileInfoPath cannot drift apart in
// the key they use.
const std::vector<TInfoRow>& ProfileInfoRows()
{
  static const std::vector<TInfoRow> rows{R::Text<TInfoRow>(QStringLiteral("Path"), &TProfileInfo::Path)};
  return rows;
}

}  // namespace

// jobDir may come with or without its trailing separator: "/home/u/jobs" and the profile "Work"
// give "/home/u/jobs/tb-Work.buj".
QString GetTaskFileName(const QString& jobDir, const QString& profile)
{
  return AddPathDelimiter(jobDir) + QStringLiteral("tb-") + ReplaceInvalidFileChars(profile, u'_') +
         QStringLiteral(".buj");
}

// The extension is replaced, not added to: "tb-Work.buj" becomes "tb-Work.rsj". The comparison
// heeds case, so a name without exactly ".buj" at its end just gets ".rsj" appended.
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
  // Each pass cuts the first mask off the list until nothing is left. Empty parts are dropped, so
  // "tmp*,,old" adds two masks; repeated masks are kept.
  while (!list.isEmpty()) {
    const QString m = CutNextToken(list, u',');
    if (!m.isEmpty())
      masks << m;
  }
  return masks;
}

// Changes o when its note is empty, so the caller's options then match what the file holds.
bool WriteBackupTask(const QString& fileName, TTaskOptions& o, const TTaskContext& c, bool batch, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    if (o.TaskNote.isEmpty())
      o.TaskNote = u'#' + _("Thunderbird mail backup") + u'#';
    const TTaskCipher cipher(c.Key);
    WriteSettingRows(BackupRows(), TBackupTaskSink(ini, &cipher), GlobalSection, BackupKeys(o, c, batch));
    ini.Save();
    // Either password, the one for the files or the one for the mail server, is reason enough to
    // keep the file to its owner. This comes after Save, which replaces the file as a whole.
    if (!o.CryptPwd.isEmpty() || !o.MailData.Password.isEmpty())
      QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  } catch (const Exception& e) {
    if (error)
      *error = SaveError(fileName, e.Message());
    return false;
  }
  return true;
}

// The rows are read into a local struct first, so a read that raises leaves o as it was. The
// calendar choice is not among the values set here: o.Calendar keeps what the caller had in it.
bool LoadTaskSettings(const QString& fileName, TTaskOptions& o, const QByteArray& key)
{
  if (!QFileInfo(fileName).isFile())
    return false;
  try {
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    const TTaskCipher cipher(key);
    TBackupKeys k;
    // Set before the read, so that it stands when the task names no DriveId; set afterwards it
    // would replace the stored one.
    k.DriveId = GetDriveFolderMask();
    ReadSettingRows(BackupRows(), TTaskRowSource(in, &cipher), GlobalSection, k);
    o.TaskNote = k.Note;
    o.DriveId = k.DriveId;
    o.BackupCount = k.BackupCount;
    o.NoCompression = !k.Compress;
    o.MailData = k.Mail;
    // Mail can only go out with both a server and recipients, so the mode falls back to none when
    // either is missing, whatever the task says.
    o.MailMode = o.MailData.SMTP.isEmpty() || o.MailData.Recipients.isEmpty() ? TMailMode::mmNone : k.SendMail;
    o.CryptMode = k.Encrypt;
    // Derived from the mode: a stored 2 gives mode 2 with encryption on, a stored 0 switches it
    // off, and with it the fixed password below.
    o.Encrypt = o.CryptMode > 0;
    o.FixPwd = o.Encrypt && k.FixPassword;
    o.CryptPwd = k.Password;
    // Undoes the step of BackupKeys: a stored 2 gives choice 1. Numbers the window has no choice
    // for, such as 0 (log -1) or 3 (log 2), become 0, the short log.
    const int log = k.LogFile - 1;
    o.LogChoice = log < 0 || log >= 2 ? 0 : log;
    // A mode other than 0 counts as 1, the only other value the options know; the recycler choice
    // below holds only together with it.
    o.SyncMode = k.SyncMode != 0 ? 1 : 0;
    o.UseRecycler = o.SyncMode != 0 && k.UseRecycler;
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool WriteRestoreTask(const QString& fileName, const TRestoreTaskValues& v, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    // The restore task's keys belong in the section "Restore". The file keeps its old contents on
    // opening, so a "Global" section in it has to be removed explicitly.
    ini.EraseSection(GlobalSection);
    const TTaskCipher cipher(v.Key);
    WriteSettingRows(RestoreRows(), TTaskRowSink(ini, &cipher), RestoreSection, v);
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

// Writes the one password row from default values, whose password is empty, and leaves the other
// keys of the task alone, so the restore task itself stays usable.
bool ForgetRestorePassword(const QString& fileName, QString* error)
{
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    const TTaskCipher cipher{QByteArray()};
    WriteSettingRow(*FindSettingRow(RestoreRows(), QStringLiteral("Password")), TTaskRowSink(ini, &cipher),
                    RestoreSection, TRestoreTaskValues());
    ini.Save();
  } catch (const Exception& e) {
    if (error)
      *error = SaveError(fileName, e.Message());
    return false;
  }
  return true;
}

// The profile's name is the section, so several profiles can share one record file in the same
// backup folder and a write touches just its own entry.
bool WriteProfileInfo(const QString& dir, const QString& profile, const QString& mailDir, QString* error)
{
  try {
    TUnicodeIniFile ini(AddPathDelimiter(dir) + ProfileInfoName, TIniOpen::ForWrite);
    WriteSettingRows(ProfileInfoRows(), TSettingSink(ini), profile, TProfileInfo{mailDir});
    ini.Save();
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
    return false;
  }
  return true;
}

// An unreadable file and a profile without an entry both come back as an empty string, so the
// caller cannot tell them apart.
QString ReadProfileInfo(const QString& fileName, const QString& profile)
{
  try {
    return ProfileInfoPath(TUnicodeIniFile(fileName, TIniOpen::ForRead), profile);
  } catch (const Exception&) {
    return QString();
  }
}

QString ProfileInfoPath(const TMemIniFile& ini, const QString& profile)
{
  TProfileInfo info;
  ReadSettingRows(ProfileInfoRows(), TIniSettingSource(ini), profile, info);
  return info.Path;
}

// The order decides when several forms lie side by side: with both "prefs.js.zip" and "prefs.js"
// present the result is 3, for the zip. The packed forms are looked for before the plain one.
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

// The extension settles it for ".gze" and ".enc". A zip has the same extension either way, so its
// header has to be read; a zip that cannot be opened counts as not encrypted.
bool BackupIsEncrypted(const QString& dir)
{
  const QString p = AddPathDelimiter(dir) + QStringLiteral("prefs.js");
  if (QFileInfo::exists(p + QStringLiteral(".gze")) || QFileInfo::exists(p + QStringLiteral(".enc")))
    return true;
  // The general purpose flags of the zip's first local header: bit 0 marks an encrypted entry.
  QFile zip(p + QStringLiteral(".zip"));
  if (!zip.open(QIODevice::ReadOnly))
    return false;
  // The header starts with a four-byte signature and a two-byte version; the flags follow, low
  // byte first, so bit 0 is in byte 6 and eight bytes are enough. A byte 6 of 0x09 means
  // encrypted, 0x08 does not. A shorter file or another signature gives false.
  const QByteArray head = zip.read(8);
  return head.size() == 8 && head.startsWith("PK\x03\x04") && (quint8(head[6]) & 1) != 0;
}

// The -1 of GetBackupKind, for no copy found, becomes 3 like any number outside 0 to 3, so both
// packed forms are unpacked.
int UnCompressOfKind(int kind)
{
  return kind < 0 || kind > 3 ? 3 : kind;
}

// The mail folder loses its trailing separator just as in the Source that BackupKeys writes, so
// both work from the same form of the path.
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
  // Choice 1, and also any number outside 0 to 4.
  default: return QStringLiteral("delay");
  }
}

QStringList GetPromptOptions(int statusChoice, int waitSeconds, bool onTop)
{
  QStringList o{CmdOptionValue(QStringLiteral("prompt"), PromptWord(statusChoice))};
  // Only "delay" and "error" get a waiting time: choice 1 with 10 seconds gives the delay prompt
  // and a wait of 10, while choice 0 leaves waitSeconds unused.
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

// The first character matters because a name beginning with "/" or "-" would look like an option
// on a command line; "@" is refused there too. Inside a name these characters are accepted, so
// "my-mail" passes and "-mail" does not. Names of blanks alone fail as empty.
bool IsSafeProfileName(const QString& name)
{
  if (name.trimmed().isEmpty() || name.startsWith(u'/') || name.startsWith(u'-') || name.startsWith(u'@'))
    return false;
  // Tabs and line breaks are control characters and would break up the stored line.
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

// Leaves error untouched on success. The main program's own exit code can also be 7 or 8, so the
// number alone does not tell a failed start or wait from a reported error; the text does.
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
    // Only the low byte counts as the exit code. When it is 0 although the result was not, as with
    // 256, 8 is returned below, so that a failure never looks like success.
    const int code = ProcessExitCode(r) & 0xFF;
    if (error)
      *error = SafeFormat(_("Error reported by Tarnwick: %s"),
                          {MainResultText(run, code)});
    return code == 0 ? 8 : code;
  }
  // Reached when the wait ended without an exit code from the program; the text then comes from
  // the process result instead of the main program's codes.
  if (error)
    *error = SafeFormat(_("Error on executing Tarnwick: %s"), {ProcessResultText(r)});
  return 8;
}

}  // namespace quillon
