/*
 * Holds the settings of one cleanup and converts them between the forms they are used in: numbers
 * packed into one integer, sizes and type lists kept as typed text, and a TDOptions record.
 * SaveOptions and RestoreOptions mirror each other over that record, so a setting added to one
 * needs its counterpart in the other. Sizes and security copy ages pass through their checking
 * converters on the way back.
 */
#include "restore/CleanupTask.h"

#include "backup/SecSuffix.h"
#include "foundation/DriveUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "restore/RestoreTask.h"
#include "services/mail/MailSettings.h"

#include <QRegularExpression>

#include <cmath>

// Packs the count into bits 0 to 11, the unit into bits 12 to 15 and the active flag into bit 16.
// An active age with count 3 and unit 1 gives 3 + 4096 + 65536 = 69635, provided 3 is within the
// count limits.
int TSecCopyAge::Value() const
{
  return (qBound(CleanMinCount, Count, CleanMaxCount) & 0xFFF) | ((Unit & 0xF) << 12) | (Active ? 0x10000 : 0);
}

// Reverses Value, but accepts any integer: the count is forced into its limits and a unit above 2
// becomes 0.
TSecCopyAge TSecCopyAge::FromValue(int value)
{
  TSecCopyAge age;
  age.Active = (value & 0x10000) != 0;
  age.Count = qBound(CleanMinCount, value & 0xFFF, CleanMaxCount);
  const int unit = (value >> 12) & 0xF;
  age.Unit = unit <= 2 ? unit : 0;
  return age;
}

// The date is rounded down to a whole day. Both security copy selections are emptied after the
// defaults are loaded, so a new task selects no such copies until told to.
TCleanupTask::TCleanupTask(const TTnSettings& settings)
    : Date(std::floor(NowDateTime())), SecAge(TSecCopyAge::FromValue(DefaultSecOptions)),
      DriveIdent(GetDriveFolderMask())
{
  ResetFtpParams(FtpPar);
  ResetMailData(MailData);
  SetDefaultBakSettings(BakSec, settings);
  SetDefaultSyncSettings(SyncSec, settings);
  BakSec.Selection = {};
  SyncSec.Selection = {};
  DFilter.Reset();
  SetVolSize(DefaultCleanVolSize);
}

void TCleanupTask::SetDirectory(const QString& dir)
{
  PutFirstInHistory(DirHistory, dir, CleanHistoryCount);
  Directory = dir;
}

void TCleanupTask::SetSyncDir(const QString& dir)
{
  PutFirstInHistory(SyncDirHistory, dir, CleanHistoryCount);
  SyncDir = dir;
}

// On false, size may already have been overwritten, for instance with a negative number, so
// callers must not use it.
bool TCleanupTask::VolSize(qint64& size) const
{
  return TryParseSizeText(VolSizeText.trimmed(), &size, u'.') && size >= 0;
}

void TCleanupTask::SetVolSize(qint64 size)
{
  // The short text only where it reads back as the same number of bytes.
  VolSizeText = FileSizeToStr(size, true);
  qint64 back = -1;
  if (!VolSize(back) || back != size)
    VolSizeText = QString::number(size);
}

// Quotes go first, as they would hide a leading star or dot. The text "*.doc", .txt *.* yields DOC
// and TXT; the last entry is stripped to nothing and dropped. Order and duplicates are kept.
QStringList TCleanupTask::TypeList() const
{
  QStringList types;
  for (QString entry : TypeListText.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
    entry.remove(u'"');
    while (entry.startsWith(u'.') || entry.startsWith(u'*'))
      entry.remove(0, 1);
    if (!entry.isEmpty())
      types << entry.toUpper();
  }
  return types;
}

void TCleanupTask::SaveOptions()
{
  TDOptions& o = DOptions;
  o.DeleteMode = AgeMode;
  o.SyncMd = SyncMode;
  o.TmCount = TimeCount;
  o.SMode = Subject;
  o.PMode = ProtMode;
  o.SecMode = SecAge.Value();
  // Text that is no valid size is saved as the default size.
  if (!VolSize(o.VolSize))
    o.VolSize = DefaultCleanVolSize;
  o.Date = Date;
  o.Incl = TypeMode == 1;
  o.Excl = TypeMode == 2;
  o.DelVol = DelVol;
  o.Unpack = Unpack;
  o.NoCrypt = ConsiderEnc;
  o.EmptyDirs = RetainEmptyDirs;
  o.Recycle = Recycle;
  o.Bak = BakSec;
  o.Sync = SyncSec;
  o.SDir = SyncDir;
  o.DrvId = DriveIdent;
  o.Types = TypeListText;
  o.RegExp = DFilter.Regular();
  o.FilterMode = DFilter.Mode();
  o.FilterString = DFilter.Filter();
  o.FFtpPar = FtpPar;
}

void TCleanupTask::RestoreOptions()
{
  const TDOptions& o = DOptions;
  LoadedTask = false;
  Loading = true;
  AgeMode = o.DeleteMode;
  Date = o.Date;
  TimeCount = qBound(CleanMinCount, o.TmCount, CleanMaxCount);
  // If both flags are set, inclusion wins; if neither is, the mode is 0.
  TypeMode = o.Incl ? 1 : o.Excl ? 2 : 0;
  DelVol = o.DelVol;
  SetVolSize(o.VolSize);
  SyncMode = o.SyncMd;
  SyncDir = o.SDir;
  Subject = o.SMode;
  ProtMode = o.PMode;
  Recycle = o.Recycle;
  RetainEmptyDirs = o.EmptyDirs;
  Unpack = o.Unpack;
  ConsiderEnc = o.NoCrypt;
  TypeListText = o.Types;
  BakSec = o.Bak;
  SyncSec = o.Sync;
  SecAge = TSecCopyAge::FromValue(o.SecMode);
  SetRestoreFilter(DFilter, o.FilterMode, o.RegExp, o.FilterString);
  DriveIdent = o.DrvId;
  FtpPar = o.FFtpPar;
  // The record has no field for this or for the mail mode, so both go back to fixed values instead
  // of keeping those of the previous task.
  RetainEmptyRoot = false;
  MailMode = TMailMode::mmNone;
  Loading = false;
}
