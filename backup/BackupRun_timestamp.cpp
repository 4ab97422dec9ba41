// The time-stamp file of a destination, local or on the FTP server: read
// when a differential or incremental run decides whether to empty its
// destination, written at the end of the destination.
#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "backup/TimeStamp.h"
#include "foundation/LongPathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Streams.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpUtils.h"

#include <QDir>

namespace {

// True when dir holds the time-stamp file and nothing else.
bool HoldsOnlyTimeStamp(const QString& dir)
{
  const QStringList names =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return names.size() == 1 && names.first().compare(TimeStampFileName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

TDateTime TBackupRun::ReadTimeStamp(const QString& dir)
{
  if (FRun.Seams.ReadTimeStamp)
    return FRun.Seams.ReadTimeStamp(dir);
  if (!FRun.Task.BuFtp)
    return ReadTimeStampFile(dir);
  if (!FRun.Ftp || !FRun.Ftp->ChangeToDir(dir) || !FRun.Ftp->GetFileList() || !FRun.Ftp->FtpFileExists(TimeStampFileName()))
    return 0;
  TMemoryStream data;
  if (FRun.Ftp->Fill(TimeStampFileName(), data) != 0)
    return 0;
  return TimeStampFromBytes(data.Data());
}

void TBackupRun::WriteFtpTimeStamp()
{
  TMemoryStream data(TimeStampBytes(FRun.StartTime));
  PutFtpFile(FRun.BaseDir, TimeStampFileName(), data);
}

void TBackupRun::EndDestination()
{
  if (FRun.Seams.EndDestination)
    return FRun.Seams.EndDestination();
  if (FRun.Task.BuFtp) {
    // A lost connection is reported already.
    if ((FRun.Task.ClearDest || FRun.Task.WriteTsFile) && FRun.BuStatus != TBuStatus::bsBroken)
      WriteFtpTimeStamp();
    return;
  }
  if (!(FRun.Rotation || FRun.Task.ClearDest || FRun.Task.WriteTsFile))
    return;
  if (!FRun.Rotation && HoldsOnlyTimeStamp(FRun.BaseDir)) {
    // A destination with nothing backed up keeps no stamp either.
    XlDeleteFile(TimeStampPath(FRun.BaseDir), true);
    return;
  }
  const TTimeStampWrite w = WriteTimeStampFile(FRun.BaseDir, FRun.StartTime);
  if (w.MadeWritable)
    FRun.WriteLine(TLogLevel::Long,
              QStringLiteral("      ") +
                  SafeFormat(_("Read-only attribute was removed: \"%s\""), {TimeStampPath(FRun.BaseDir)}),
              false);
  if (w.Error != 0)
    FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not write to file: %s"), {TimeStampPath(FRun.BaseDir)}), w.Error);
}
