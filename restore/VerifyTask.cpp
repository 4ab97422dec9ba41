#include "restore/VerifyTask.h"

#include "backup/SecSuffix.h"
#include "foundation/DriveUtils.h"
#include "foundation/ProgramState.h"

#include <cmath>

namespace {

void LeaveOutBoth(TSecSettings& sec)
{
  sec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
}

}  // namespace

TVerifyTask::TVerifyTask(const TTnSettings& settings)
    : Date(std::floor(NowDateTime())), DriveIdent(GetDriveFolderMask()), LastSource(DocFolder)
{
  ResetFtpParams(FtpPar);
  ResetMailData(MailData);
  SetDefaultBakSettings(BakSec, settings);
  SetDefaultSyncSettings(SyncSec, settings);
  SyncSec.DirSuffix = settings.SecCopySettings.SyncSuffix;
  LeaveOutBoth(BakSec);
  LeaveOutBoth(SyncSec);
  RFilter.Reset();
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
  o.Source = Source;
  o.ZBase = ZipBase;
  o.Dest = Dest;
  o.RAMode = AgeMode;
  o.TmCount = TimeCount;
  o.PMode = ProtMode;
  o.BuMode = VerifyMode;
  o.Date = Date;
  o.Org = Origin;
  o.RegExp = RFilter.Regular();
  o.UnPack = UnpackCB;
  o.Decrypt = NoDecrypt;
  o.Bak = BakSec;
  o.Sync = SyncSec;
  o.FilterMode = RFilter.Mode();
  o.DrvId = DriveIdent;
  o.FilterString = RFilter.Filter();
  o.FFtpPar = FtpPar;
}

void TVerifyTask::RestoreOptions()
{
  const TVOptions& o = VOptions;
  Source = o.Source;
  ZipBase = o.ZBase;
  Dest = o.Dest;
  AgeMode = o.RAMode;
  TimeCount = o.TmCount;
  ProtMode = o.PMode;
  VerifyMode = o.BuMode;
  Date = o.Date;
  Origin = o.Org;
  UnpackCB = o.UnPack;
  NoDecrypt = o.Decrypt;
  BakSec = o.Bak;
  SyncSec = o.Sync;
  LeaveOutBoth(BakSec);
  LeaveOutBoth(SyncSec);
  SetRestoreFilter(RFilter, o.FilterMode, o.RegExp, o.FilterString);
  DriveIdent = o.DrvId;
  FtpPar = o.FFtpPar;
  DefPwd.clear();
  MailMode = TMailMode::mmNone;
  LoadedTask = false;
}
