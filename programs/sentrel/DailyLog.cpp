/*
 * Keeps a log file per day, written as UTF-8 lines that end in CR LF. Open has to succeed before
 * WriteLine can write. A failed write closes the log, and WriteLine then returns false until Open
 * is called again.
 */
#include "programs/sentrel/DailyLog.h"

#include "foundation/PathUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

namespace {

constexpr char kBom[] = {'\xEF', '\xBB', '\xBF'};

}  // namespace

QString TDailyLog::FileNameFor(const QString& logDir, const QDate& day)
{
  return JoinPath(logDir, QStringLiteral("Sentrel ") + day.toString(QStringLiteral("yyyy-MM-dd")) +
                              QStringLiteral(".log"));
}

bool TDailyLog::Open(const QString& logDir, const QDate& day)
{
  // Closed first, so that a false return does not leave an earlier day's log open.
  Close();
  FName = FileNameFor(logDir, day);
  int error = SysErr::Success;
  // A new log starts with its mark; one that exists is only appended to.
  TFileHandle created(OpenPath(FName, TOpenMode::CreateNew, 0600, &error));
  if (created.IsOpen()) {
    qint64 done = 0;
    if (WriteFull(created.Get(), kBom, sizeof kBom, &done) != SysErr::Success)
      return false;
    // The creating handle served only for the mark; new and existing logs alike are then opened
    // for appending.
    created.Close();
  } else if (error != SysErr::AlreadyExists && error != SysErr::FileExists) {
    return false;
  }
  FFile = TFileHandle(OpenPath(FName, TOpenMode::Append, 0600, &error));
  return FFile.IsOpen();
}

bool TDailyLog::WriteLine(const QString& text)
{
  if (!FFile.IsOpen())
    return false;
  const QByteArray bytes = text.toUtf8() + "\r\n";
  qint64 done = 0;
  if (WriteFull(FFile.Get(), bytes.constData(), bytes.size(), &done) == SysErr::Success)
    return true;
  Close();
  return false;
}
