/*
 * Chooses a log by testing paths on disk at the time of each call, and deletes one in the order
 * stat, open, lock, remove, close. No state is kept between calls.
 */
#include "backup/RunLogFiles.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool Exists(const QString& name)
{
  // QFileInfo follows links, so a link to a file counts as a log here and a dangling one does not.
  return !name.isEmpty() && QFileInfo(name).isFile();
}

}  // namespace

QString LogToDelete(const QString& lastLog, const QString& defaultLog)
{
  if (Exists(lastLog))
    return lastLog;
  return Exists(defaultLog) ? defaultLog : QString();
}

QString LastLogAfterDelete(const QString& defaultLog)
{
  return Exists(defaultLog) ? defaultLog : QString();
}

TLogDeleteResult DeleteLogFile(const QString& fileName, int* error)
{
  int err = SysErr::Success;
  TStatInfo info;
  // A failed stat counts as Missing like an empty name, and error stays unwritten, as it does for
  // InUse.
  if (fileName.isEmpty() || StatPath(fileName, false, &info) != SysErr::Success)
    return TLogDeleteResult::Missing;
  if (S_ISLNK(info.Mode)) {
    err = RemoveFile(fileName);
  } else {
    const int fd = OpenPath(fileName, TOpenMode::Append, 0600, &err);
    if (fd < 0) {
      if (error)
        *error = err;
      return TLogDeleteResult::Failed;
    }
    if (TryLockHandle(fd) != SysErr::Success) {
      CloseHandle(fd);
      return TLogDeleteResult::InUse;
    }
    err = RemoveFile(fileName);
    // Closed only after the removal, since closing gives up the lock.
    CloseHandle(fd);
  }
  if (error)
    *error = err;
  return err == SysErr::Success ? TLogDeleteResult::Deleted : TLogDeleteResult::Failed;
}

QString LogSectionMarker(const QString& programName)
{
  return programName + QStringLiteral(" -");
}

QString LogFileFilter()
{
  return SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")});
}
