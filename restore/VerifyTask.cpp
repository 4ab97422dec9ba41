/*
 * Gives a verify task its defaults, keeps the histories of its two folders and turns it into the
 * restore task that a scan works from. ScanTask only reads the task and fills a new object.
 * SaveOptions and RestoreOptions form a pair around VOptions, and restoring selects both kinds of
 * security copies again.
 */
#include "restore/VerifyTask.h"

#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "foundation/DriveUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"

#include <cmath>

namespace {

void LeaveOutBoth(TSecSettings& sec)
{
  sec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
}

}  // namespace

// The floor drops the time of day, so Date starts as a whole day.
TVerifyTask::TVerifyTask(const TTnSettings& settings)
    : Date(std::floor(NowDateTime())), DriveIdent(GetDriveFolderMask()), LastSource(DocFolder)
{
  SetToolTaskDefaults(*this, settings);
}

void TVerifyTask::SetSource(const QString& source)
{
  PutFirstInHistory(SourceHistory, source, RestoreHistoryCount);
  Source = source;
}

void TVerifyTask::SetDest(const QString& dest)
{
  PutFirstInHistory(DestHistory, dest, RestoreHistoryCount);
  Dest = dest;
}

TRestoreTask TVerifyTask::ScanTask(const TTnSettings& settings) const
{
  TRestoreTask t(settings);
  t.Source = Source;
  t.RestMode = VerifyMode;
  t.UserAccount = UserAccount;
  t.Origin = Origin;
  t.Dest = Dest;
  // A file already present at the destination must still be listed, as it is the one to compare
  // with.
  t.Overwrite = OverwriteModes::All;
  t.AgeMode = AgeMode;
  t.TimeCount = TimeCount;
  t.Date = Date;
  SetRestoreFilter(t.RFilter, RFilter.Mode(), RFilter.Regular(), RFilter.Filter());
  // The restore's filter leaves out every kind of copy missing from a
  // record's selection: none is taken.
  t.SecurityCopies = true;
  t.BakSec = BakSec;
  t.SyncSec = SyncSec;
  // Emptied only after the copy above, which brings the selection along; the prefixes and suffixes
  // stay.
  t.BakSec.Selection = {};
  t.SyncSec.Selection = {};
  t.DriveIdent = DriveIdent;
  t.GzUnPack = UnpackCB;
  t.ZipUnpack = UnpackCB;
  t.NoDecrypt = NoDecrypt;
  t.DefPwd = DefPwd;
  t.CryptPwd = CryptPwd;
  t.ProtMode = ProtMode;
  return t;
}

void TVerifyTask::SaveOptions()
{
  TVOptions& o = VOptions;
  SaveToolOptions(*this, o);
  o.ZBase = ZipBase;
  o.BuMode = VerifyMode;
  o.UnPack = UnpackCB;
}

void TVerifyTask::RestoreOptions()
{
  const TVOptions& o = VOptions;
  RestoreToolOptions(o, *this);
  ZipBase = o.ZBase;
  VerifyMode = o.BuMode;
  UnpackCB = o.UnPack;
  LeaveOutBoth(BakSec);
  LeaveOutBoth(SyncSec);
}
