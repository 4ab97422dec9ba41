#pragma once
// The restore task: which backup is restored (where it lies, in which
// layout), which of its files are taken (age, name filter, security
// copies), where they go and how, and what is logged and mailed. The
// restore dialog shows and edits one task; the local and FTP runs read it,
// so that a restore also runs headless from a task file.
//
// The option fields carry the names of the dialog's controls in their
// comments. The task file form is in RestoreTaskFile.h, the pre-fill from a
// backup task in RestorePrefill.h. Plain data; one thread at a time.

#include "backup/MailData.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "backup/TaskSecrets.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/PreferencesFwd.h"
#include "foundation/TextFilter.h"
#include "backup/SecSuffix.h"
#include "services/ftp/FtpParams.h"
#include "services/mail/MailSettings.h"

#include <QString>
#include <QStringList>

// Backup layouts a restore reads (RestMode).
namespace RestModes {
inline constexpr int SeparateFiles = 0;
inline constexpr int ZipPerDirectory = 1;
inline constexpr int SingleZip = 2;
}  // namespace RestModes

// The overwrite rule (OverwriteRG).
namespace OverwriteModes {
inline constexpr int All = 0;
inline constexpr int WhenOlder = 1;
inline constexpr int None = 2;
}  // namespace OverwriteModes

// The age selections (AgeMode) run from 0 (all files) to 11 (only this date).
inline constexpr int MaxAgeMode = 11;
// The time units' count (reCount).
inline constexpr int MinTimeCount = 1;
inline constexpr int MaxTimeCount = 999;
// Entries kept in the source and destination histories.
inline constexpr int RestoreHistoryCount = 50;

// The part of a restore's or a verification's snapshot that both have: the
// dialog's state, taken before a task file is read and put back when the
// dialog closes after a task file was read or written, so that a loaded
// task never becomes the user's defaults.
struct TToolOptions {
  QString Source;
  QString Dest;
  int RAMode = 0;
  int TmCount = 0;
  int PMode = 0;
  TDateTime Date = 0;
  bool RegExp = false;
  bool Org = false;
  bool Decrypt = false;
  TSecSettings Bak;
  TSecSettings Sync;
  TFilterMode FilterMode = TFilterMode::fmOff;
  QString DrvId;
  QString FilterString;
  TFtpParams FFtpPar;
};

struct TROptions : TToolOptions {
  int Overwrite = 0;
  int DTime = 0;
  int RMode = 0;
  bool DIgnore = false;
  bool SecEnabled = false;
  bool GzPack = false;
  bool ZipPack = false;
  bool ResArc = false;
};

class TRestoreTask {
public:
  // The state of a dialog just created, from the preferences.
  explicit TRestoreTask(const TTnSettings& settings);

  // The snapshot into ROptions, and back. RestoreOptions also clears what a
  // loaded task brought along: the restore options, the fixed password, the
  // report mail; LoadedTask becomes false.
  void SaveOptions();
  void RestoreOptions();
  // The option boxes a new dialog or a restored snapshot starts without.
  void ClearRestoreOptions();

  // Source and destination text put first in their histories (equal
  // entries, compared with case, removed; at most RestoreHistoryCount).
  void SetSource(const QString& source);
  void SetDest(const QString& dest);
  // "Unpack" boxes from the kind of packed copies: 0 none, 1 gzip, 2 zip.
  void SetUnpackMode(int kind);
  // The stored unpack value: bit 0 gzip, bit 1 single-file zip.
  int UnpackBits() const { return (GzUnPack ? 1 : 0) | (ZipUnpack ? 2 : 0); }
  void SetUnpackBits(int bits);

  // ---- the backup
  QString Source;              // cbSource text: a folder (layout 0) or an archive (1, 2)
  QStringList SourceHistory;   // cbSource's list, newest first
  bool RsFtp = false;          // the backup lies on the FTP server FtpPar; Source is then ignored
  TFtpParams FtpPar;
  int RestMode = RestModes::SeparateFiles;
  TUserAccount UserAccount;    // of a network location; UserPwd is its Password

  // ---- the destination
  bool Origin = false;         // rbtOrigin: into the backup's own source folders (else rbtSelect)
  QString Dest;                // cbDest text
  QStringList DestHistory;
  int Overwrite = OverwriteModes::WhenOlder;  // OverwriteRG item
  int DeltaTime = 2;           // seconds of tolerance when times are compared
  bool DstIgnore = false;      // a difference of exactly one hour counts as equal

  // ---- which files
  int AgeMode = 0;
  int TimeCount = MinTimeCount;  // reCount
  TDateTime Date = 0;            // dpDate, without a time
  TTextFilter RFilter{true, true};
  bool SecurityCopies = false;   // gbBakFiles
  TSecSettings BakSec;
  TSecSettings SyncSec;
  QString DriveIdent;            // folder-name mask with "?" for a drive's name

  // ---- how
  bool GzUnPack = true;          // GzUnPackCB: unpack ".gz" and ".gze" copies
  bool ZipUnpack = false;        // ZipUnpackCB: unpack single-file ".zip" copies
  bool NoDecrypt = false;        // cbDecrypt: leave ".enc" copies as they are
  QString DefPwd;                // fixed password of encrypted copies; empty: asked
  QString CryptPwd;              // asked during a run; never stored
  bool CreationTime = false;     // cbCreationTime
  bool CopyPerms = false;        // cbPerms
  bool CopySummary = false;      // cbSummary
  bool Xattrs = false;       // cbXattrs
  bool Junctions = false;        // cbJunctions: links from link descriptor files
  bool EmptyDirs = false;        // cbEmptyDirs
  bool ResetChanged = false;       // cbResetChanged
  bool SyncMode = false;         // cbSync: remove destination files the backup has not
  bool ClearDest = false;        // only from a task file; a local run resets it

  // ---- log and mail
  int ProtMode = 0;              // log mode flags
  QString TaskLogName;           // empty: the program's default log
  TMailMode MailMode = TMailMode::mmNone;
  TMailData MailData;

  // ---- names and state
  QString RJobName;              // the restore task file read or written last
  QString BuJobName;             // the backup task file the task was pre-filled from
  QString LastSource;            // the source the program settings remember
  QString FIniName;              // the program settings file of LoadRestoreSettings
  TEditStatus EditStatus = TEditStatus::esNew;
  bool LoadedTask = false;       // a task file was read or written since the dialog opened
  bool LoadingTask = false;      // while a task file is read
  TROptions ROptions;

  // The stored forms of the passwords read, used again while they stand
  // for the same text, so a task written again gives the same file.
  TStoredSecrets StoredSecrets;
};

// entry put first in a history list (equal entries, compared with case,
// removed; at most maxCount entries; an empty entry changes nothing).
void PutFirstInHistory(QStringList& list, const QString& entry, int maxCount);

// The filter text as its kind reads it; a text the filter refuses leaves
// what the filter's setter leaves (every name passes) and returns false.
bool SetRestoreFilter(TTextFilter& filter, TFilterMode mode, bool regular, const QString& text);

// The state a new restore or verify task starts with, from the preferences:
// no FTP server or mail, every security copy kind counted, every name passing.
template <class Task>
void SetToolTaskDefaults(Task& task, const TTnSettings& settings)
{
  ResetFtpParams(task.FtpPar);
  ResetMailData(task.MailData);
  SetDefaultBakSettings(task.BakSec, settings);
  SetDefaultSyncSettings(task.SyncSec, settings);
  task.SyncSec.DirSuffix = settings.SecCopySettings.SyncSuffix;
  task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.SyncSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  task.RFilter.Reset();
}

// The shared part of the snapshot, and back; putting it back also clears
// what a loaded task brought along (the fixed password, the report mail).
template <class Task>
void SaveToolOptions(const Task& task, TToolOptions& o)
{
  o.Source = task.Source;
  o.Dest = task.Dest;
  o.RAMode = task.AgeMode;
  o.TmCount = task.TimeCount;
  o.PMode = task.ProtMode;
  o.Date = task.Date;
  o.RegExp = task.RFilter.Regular();
  o.Org = task.Origin;
  o.Decrypt = task.NoDecrypt;
  o.Bak = task.BakSec;
  o.Sync = task.SyncSec;
  o.FilterMode = task.RFilter.Mode();
  o.DrvId = task.DriveIdent;
  o.FilterString = task.RFilter.Filter();
  o.FFtpPar = task.FtpPar;
}

template <class Task>
void RestoreToolOptions(const TToolOptions& o, Task& task)
{
  task.Source = o.Source;
  task.Dest = o.Dest;
  task.AgeMode = o.RAMode;
  task.TimeCount = o.TmCount;
  task.ProtMode = o.PMode;
  task.Date = o.Date;
  task.Origin = o.Org;
  task.NoDecrypt = o.Decrypt;
  task.BakSec = o.Bak;
  task.SyncSec = o.Sync;
  SetRestoreFilter(task.RFilter, o.FilterMode, o.RegExp, o.FilterString);
  task.DriveIdent = o.DrvId;
  task.FtpPar = o.FFtpPar;
  task.DefPwd.clear();
  task.MailMode = TMailMode::mmNone;
  task.LoadedTask = false;
}
