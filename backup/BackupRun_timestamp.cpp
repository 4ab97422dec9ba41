// The time-stamp file of a local destination: read when a differential or
// incremental run decides whether to empty its destination, written at the
// end of the destination.
#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "backup/TimeStamp.h"
#include "foundation/LongPathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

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
  return ReadTimeStampFile(dir);
}

void TBackupRun::EndDestination()
{
  if (FTask.BuFtp || !(FRotation || FTask.ClearDest || FTask.WriteTsFile))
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
