#include "restore/RestoreTask.h"

#include "backup/SecSuffix.h"
#include "foundation/DriveUtils.h"
#include "foundation/ProgramState.h"

#include <QDate>

#include <cmath>

namespace {

TDateTime Today()
{
  return std::floor(NowDateTime());
}

}  // namespace

void PutFirstInHistory(QStringList& list, const QString& entry, int maxCount)
{
  if (entry.isEmpty())
    return;
  list.removeAll(entry);
  list.prepend(entry);
  while (list.size() > maxCount)
    list.removeLast();
}

bool SetRestoreFilter(TTextFilter& filter, TFilterMode mode, bool regular, const QString& text)
{
  filter.SetRegular(regular);
  filter.SetMode(mode);
  try {
    filter.SetFilter(text);
  } catch (const EFilterError&) {
    return false;
  }
  return true;
}

TRestoreTask::TRestoreTask(const TTnSettings& settings) : Date(Today()), DriveIdent(GetDriveFolderMask()), LastSource(DocFolder)
{
  ResetFtpParams(FtpPar);
  ResetMailData(MailData);
  SetDefaultBakSettings(BakSec, settings);
  SetDefaultSyncSettings(SyncSec, settings);
  SyncSec.DirSuffix = settings.SecCopySettings.SyncSuffix;
  BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  SyncSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  RFilter.Reset();
}

void TRestoreTask::SetSource(const QString& source)
{
  PutFirstInHistory(SourceHistory, source, RestoreHistoryCount);
  Source = source;
}

void TRestoreTask::SetDest(const QString& dest)
{
  PutFirstInHistory(DestHistory, dest, RestoreHistoryCount);
  Dest = dest;
}

void TRestoreTask::SetUnpackMode(int kind)
{
  GzUnPack = kind == 1;
  ZipUnpack = kind == 2;
}

void TRestoreTask::SetUnpackBits(int bits)
{
  GzUnPack = (bits & 1) != 0;
  ZipUnpack = (bits & 2) != 0;
}

void TRestoreTask::ClearRestoreOptions()
{
  CreationTime = false;
  CopyPerms = false;
  CopySummary = false;
  AltStreams = false;
  Junctions = false;
  EmptyDirs = false;
  SyncMode = false;
}

void TRestoreTask::SaveOptions()
{
  TROptions& o = ROptions;
  o.Source = Source;
  o.Dest = Dest;
  o.Overwrite = Overwrite;
  o.RAMode = AgeMode;
  o.TmCount = TimeCount;
  o.PMode = ProtMode;
  o.DTime = DeltaTime;
  o.RMode = RestMode;
  o.Date = Date;
  o.DIgnore = DstIgnore;
  o.RegExp = RFilter.Regular();
  o.Org = Origin;
  o.SecEnabled = SecurityCopies;
  o.GzPack = GzUnPack;
  o.ZipPack = ZipUnpack;
  o.Decrypt = NoDecrypt;
  o.ResArc = ResArchive;
  o.Bak = BakSec;
  o.Sync = SyncSec;
  o.FilterMode = RFilter.Mode();
  o.DrvId = DriveIdent;
  o.FilterString = RFilter.Filter();
  o.FFtpPar = FtpPar;
}

void TRestoreTask::RestoreOptions()
{
  const TROptions& o = ROptions;
  Source = o.Source;
  Dest = o.Dest;
  Overwrite = o.Overwrite;
  AgeMode = o.RAMode;
  TimeCount = o.TmCount;
  ProtMode = o.PMode;
  DeltaTime = o.DTime;
  RestMode = o.RMode;
  Date = o.Date;
  DstIgnore = o.DIgnore;
  SetRestoreFilter(RFilter, o.FilterMode, o.RegExp, o.FilterString);
  Origin = o.Org;
  SecurityCopies = o.SecEnabled;
  GzUnPack = o.GzPack;
  ZipUnpack = o.ZipPack;
  NoDecrypt = o.Decrypt;
  ResArchive = o.ResArc;
  BakSec = o.Bak;
  SyncSec = o.Sync;
  DriveIdent = o.DrvId;
  FtpPar = o.FFtpPar;
  ClearRestoreOptions();
  DefPwd.clear();
  MailMode = TMailMode::mmNone;
  LoadedTask = false;
}
