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
  if (!FTask.BuFtp)
    return ReadTimeStampFile(dir);
  if (!FFtp || !FFtp->ChangeToDir(dir) || !FFtp->GetFileList() || !FFtp->FtpFileExists(TimeStampFileName()))
    return 0;
  TMemoryStream data;
  if (FFtp->Fill(TimeStampFileName(), data) != 0)
    return 0;
  return TimeStampFromBytes(data.Data());
}

void TBackupRun::WriteFtpTimeStamp()
{
  TMemoryStream data(TimeStampBytes(FStartTime));
  PutFtpFile(FBaseDir, TimeStampFileName(), data);
}

void TBackupRun::EndDestination()
{
  if (FTask.BuFtp) {
    // A lost connection is reported already.
    if ((FTask.ClearDest || FTask.WriteTsFile) && FBuStatus != TBuStatus::bsBroken)
      WriteFtpTimeStamp();
    return;
  }
  if (!(FRotation || FTask.ClearDest || FTask.WriteTsFile))
    return;
  if (!FRotation && HoldsOnlyTimeStamp(FBaseDir)) {
    // A destination with nothing backed up keeps no stamp either.
    XlDeleteFile(TimeStampPath(FBaseDir), true);
    return;
  }
  const TTimeStampWrite w = WriteTimeStampFile(FBaseDir, FStartTime);
  if (w.MadeWritable)
    WriteLine(TLogLevel::Long,
              QStringLiteral("      ") +
                  SafeFormat(_("Read-only attribute was removed: \"%s\""), {TimeStampPath(FBaseDir)}),
              false);
  if (w.Error != 0)
    WriteError(TLogGroup::Backup, SafeFormat(_("Could not write to file: %s"), {TimeStampPath(FBaseDir)}), w.Error);
}
