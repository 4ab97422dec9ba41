#include "backup/TimeStamp.h"

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/SafeFile.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

QString TimeStampFileName()
{
  return QStringLiteral("$TimeStamp.tnu");
}

QString TimeStampPath(const QString& dir)
{
  QString path = dir;
  if (!path.endsWith(u'/'))
    path += u'/';
  return path + TimeStampFileName();
}

QByteArray TimeStampBytes(TDateTime time)
{
  quint64 bits = 0;
  static_assert(sizeof bits == sizeof time);
  std::memcpy(&bits, &time, sizeof bits);
  QByteArray bytes(8, '\0');
  qToLittleEndian(bits, bytes.data());
  return bytes;
}

TDateTime TimeStampFromBytes(const QByteArray& bytes)
{
  if (bytes.size() < 8)
    return 0;
  const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
  TDateTime time = 0;
  std::memcpy(&time, &bits, sizeof time);
  return std::isfinite(time) ? time : 0;
}

TTimeStampWrite WriteTimeStampFile(const QString& dir, TDateTime time)
{
  TTimeStampWrite result;
  const QString path = TimeStampPath(dir);
  // A read-only stamp would keep its mode through the replacement and block
  // the next run's write: it is made writable, and the caller says so.
  const qint64 attr = FileGetAttr(path, false);
  if (attr >= 0 && (attr & faReadOnly) != 0) {
    const int error = ChangeFileAttr(path, faReadOnly, true, false);
    if (error != 0) {
      result.Error = error;
      return result;
    }
    result.MadeWritable = true;
  }
  try {
    TSafeFile file(path);
    file.Write(TimeStampBytes(time));
    // The time goes on before the rename, so the stamp never shows another.
    const int error = DoSetLocalWriteTime(file.TempPath(), DateTimeToFileTime(time), false);
    file.Commit();
    result.Error = error;
  } catch (const ECodedError& e) {
    result.Error = e.ErrorCode() != 0 ? e.ErrorCode() : -1;
  } catch (const Exception&) {
    result.Error = -1;
  }
  return result;
}

TDateTime ReadTimeStampFile(const QString& dir)
{
  QByteArray bytes;
  if (ReadWholeFile(TimeStampPath(dir), &bytes) != 0)
    return 0;
  return TimeStampFromBytes(bytes);
}
