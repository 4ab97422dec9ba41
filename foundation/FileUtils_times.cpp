// Unit FileUtils: file times, their conversions between FILETIME,
// TDateTime, DOS and Unix time, and reading and setting them on entries.

#include "foundation/FileUtilsPrivate.h"
#include "foundation/TextLocale.h"
#include "foundation/HandleMeta.h"
#include "foundation/PathUtils.h"
#include "platform/SysErrors.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

// Converts file times between 100 ns ticks, TDateTime days, packed DOS fields and Unix seconds,
// and reads or sets them on entries. UTC ticks are the common form: stat times enter through
// TimespecToFileTime and return through FileTimeToTimespec, while local and DOS values pass
// through QDateTime. Negative ticks count as invalid, and the converters differ in what they
// return for them. Timestamp sets are applied through TimesToSet, which chooses the values before
// a path or descriptor call writes them.
constexpr qint64 kTicksPerSecond = 10000000;
constexpr qint64 kTicksPerMSec = 10000;
// The 11644473600 seconds from 1601-01-01 to 1970-01-01, times ten million.
constexpr qint64 kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in FILETIME
constexpr qint64 kTicksPerDay = 864000000000LL;
// Days since 1899-12-30: 25569 up to 1970, plus 3652 for ten years with two leap days. It stands
// in for times that cannot be converted.
constexpr TDateTime kDos1980 = 29221.0;  // 1980-01-01

qint64 FloorDiv(qint64 a, qint64 b)
{
  // C++ division cuts toward zero, so -1 / 10 is 0; the correction makes it -1. Times before 1970
  // rely on this.
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

QDateTime UtcFromFileTime(FILETIME ft)
{
  return QDateTime::fromMSecsSinceEpoch(FloorDiv(ft - kUnixEpochTicks, kTicksPerMSec), QTimeZone::utc());
}

FILETIME FileTimeFromMSecs(qint64 msecs)
{
  // Whole milliseconds only, so a tick value that went through QDateTime loses its last four
  // digits.
  return msecs * kTicksPerMSec + kUnixEpochTicks;
}

// The clock reading of a QDateTime, taken as if it were UTC.
FILETIME ClockReadingToFileTime(const QDateTime& dt)
{
  const QDateTime same(dt.date(), dt.time(), QTimeZone::utc());
  return FileTimeFromMSecs(same.toMSecsSinceEpoch());
}

qint32 PackDos(const QDateTime& dt)
{
  const QDate d = dt.date();
  const QTime t = dt.time();
  // The year has seven bits, hence 1980 to 2107. Zero is free as the failure value because a real
  // date has a month of at least 1.
  if (d.year() < 1980 || d.year() > 2107)
    return 0;
  // For 2024-03-05 10:20:31 the date is 44 * 512 + 3 * 32 + 5 = 22629 and the time 10 * 2048 + 20
  // * 32 + 15 = 21135; the odd second is lost.
  const quint32 date = (static_cast<quint32>(d.year() - 1980) << 9) | (d.month() << 5) | d.day();
  const quint32 time = (t.hour() << 11) | (t.minute() << 5) | (t.second() / 2);
  return static_cast<qint32>((date << 16) | time);
}

// The DOS date-time as a clock reading; invalid when a field is out of range.
QDateTime UnpackDos(qint32 dos)
{
  // From 2044 on the packed value is negative as a signed number, so it must be unsigned before
  // the shift.
  const quint32 v = static_cast<quint32>(dos);
  const quint32 date = v >> 16;
  const quint32 time = v & 0xFFFF;
  const QDate d(1980 + static_cast<int>(date >> 9), (date >> 5) & 0x0F, date & 0x1F);
  const QTime t((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  if (!d.isValid() || !t.isValid())
    return {};
  return QDateTime(d, t, QTimeZone::utc());
}

int SetTimesOf(const QString& path, FILETIME access, FILETIME write, bool setAccess, bool followLink)
{
  const timespec a = FileTimeToTimespec(access);
  const timespec w = FileTimeToTimespec(write);
  return SetPathTimes(path, setAccess ? &a : nullptr, &w, followLink);
}

}  // namespace

FILETIME TimespecToFileTime(const timespec& ts)
{
  // Nanoseconds below one tick are dropped: 250 ns count as 2 ticks.
  return static_cast<qint64>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kUnixEpochTicks;
}

timespec FileTimeToTimespec(FILETIME ft)
{
  const qint64 rel = ft - kUnixEpochTicks;
  // Rounding down keeps the nanoseconds from going negative: one tick before 1970 gives -1 s and
  // 999999900 ns.
  const qint64 sec = FloorDiv(rel, kTicksPerSecond);
  return timespec{static_cast<time_t>(sec), static_cast<long>((rel - sec * kTicksPerSecond) * 100)};
}

FILETIME CurrentFileTime()
{
  timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return TimespecToFileTime(ts);
}

FILETIME CheckedFileTime(FILETIME ft)
{
  const FILETIME now = CurrentFileTime();
  // Exactly one day ahead still passes; only later times are replaced.
  if (ft < 0 || ft > now + kTicksPerDay)
    return now;
  return ft;
}

void TFileTimestamps::Reset()
{
  Valid = false;
  CreationTime = LastAccessTime = LastWriteTime = 0;
}

void TFileTimestamps::SetTimeStamps(TDateTime cTime, TDateTime mTime)
{
  Valid = true;
  CreationTime = LocalDateTimeToFileTime(cTime);
  // Both arguments are local times, and mTime also serves as the access time.
  LastAccessTime = LastWriteTime = LocalDateTimeToFileTime(mTime);
}

bool TryFileTimeToDateTime(FILETIME ft, TDateTime& dt)
{
  if (ft < 0) {
    // dt is filled even on failure, with the current time, so callers that need another fallback
    // must check the result.
    dt = NowDateTime();
    return false;
  }
  dt = DateTimeFromQt(UtcFromFileTime(ft));
  return true;
}

TDateTime FileTimeToDateTime(FILETIME ft)
{
  TDateTime dt;
  TryFileTimeToDateTime(ft, dt);
  return dt;
}

bool TryFileTimeToLocalDateTime(FILETIME ft, TDateTime& dt)
{
  if (ft < 0) {
    dt = NowDateTime();
    return false;
  }
  // The zone rules of that date apply, summer time included.
  dt = DateTimeFromQt(UtcFromFileTime(ft).toLocalTime());
  return true;
}

TDateTime FileTimeToLocalDateTime(FILETIME ft)
{
  TDateTime dt;
  // The current time left in dt by a failure is discarded in favour of 1980.
  return TryFileTimeToLocalDateTime(ft, dt) ? dt : kDos1980;
}

FILETIME DateTimeToFileTime(TDateTime dt)
{
  return FileTimeFromMSecs(UtcQtFromDateTime(dt).toMSecsSinceEpoch());
}

FILETIME LocalDateTimeToFileTime(TDateTime dt)
{
  return FileTimeFromMSecs(LocalQtFromDateTime(dt).toMSecsSinceEpoch());
}

qint32 FileTimeToDosTime(FILETIME ft)
{
  if (ft < 0)
    return -1;
  const qint32 dos = PackDos(UtcFromFileTime(ft).toLocalTime());
  // Dates outside the DOS range also become -1 here, while FileTimeToDosTimeRaw gives 0 and packs
  // UTC instead of local time.
  return dos == 0 ? -1 : dos;
}

qint32 FileTimeToDosTimeRaw(FILETIME ft)
{
  return ft < 0 ? 0 : PackDos(UtcFromFileTime(ft));
}

qint64 DateTimeToUnixTime(TDateTime dt)
{
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<qint64>(std::nearbyint((dt - UnixDateDelta) * 86400.0));
}

TDateTime UnixTimeToDateTime(quint32 seconds)
{
  return seconds / 86400.0 + UnixDateDelta;
}

quint32 FileTimeToUnixTime(FILETIME ft)
{
  // Times before 1970 become 0 and those past the 32-bit range its maximum. A negative ft yields
  // the present time, since FileTimeToDateTime substitutes it.
  return static_cast<quint32>(qBound<qint64>(0, DateTimeToUnixTime(FileTimeToDateTime(ft)), 0xFFFFFFFFLL));
}

FILETIME UnixTimeToFileTime(quint32 seconds)
{
  return DateTimeToFileTime(UnixTimeToDateTime(seconds));
}

quint32 DosTimeToUnixTime(qint32 dosTime)
{
  const QDateTime clock = UnpackDos(dosTime);
  if (!clock.isValid())
    return 0;
  // The unpacked fields are only a clock reading; building them again in the system zone gives the
  // real moment, with the offset valid on that date.
  const QDateTime local(clock.date(), clock.time(), QTimeZone::systemTimeZone());
  return FileTimeToUnixTime(FileTimeFromMSecs(local.toMSecsSinceEpoch()));
}

TDateTime SafeFileDateToDateTime(qint32 dosTime)
{
  const QDateTime clock = UnpackDos(dosTime);
  // No zone is applied, so the result shows the same clock reading as the DOS value.
  return clock.isValid() ? DateTimeFromQt(clock) : kDos1980;
}

QString FileTimeToText(FILETIME ft)
{
  TDateTime dt;
  if (!TryFileTimeToDateTime(ft, dt))
    return QStringLiteral("???");
  // The text shows UTC, not local time.
  return TextLocale().toString(UtcQtFromDateTime(dt), QLocale::ShortFormat);
}

// --- Reading times -------------------------------------------------------------

int GetFileAttrData(const QString& fileName, TFileAttrData& data, bool followLink)
{
  // The kernel resolves a relative link target against the link's folder.
  TStatInfo info;
  quint32 attr = 0;
  const int code = ReadEntry(fileName, followLink, &info, &attr);
  // data stays untouched on failure.
  if (code != SysErr::Success)
    return code;
  FillAttrData(info, attr, &data);
  return SysErr::Success;
}

FILETIME GetFileWriteTime(const QString& fileName)
{
  TStatInfo info;
  return StatPath(fileName, true, &info) == SysErr::Success ? TimespecToFileTime(info.WriteTime) : 0;
}

TDateTime FileAgeOrZero(const QString& fileName, bool followLink)
{
  TStatInfo info;
  // A folder gives 0 just like a missing entry, so 0 does not prove that nothing is there.
  if (StatPath(fileName, followLink, &info) != SysErr::Success || info.IsDir())
    return 0;
  TDateTime dt;
  return TryFileTimeToLocalDateTime(TimespecToFileTime(info.WriteTime), dt) ? dt : 0;
}

qint64 GetFileSizeByName(const QString& fileName)
{
  TFileAttrData data;
  return GetFileAttrData(fileName, data, true) == SysErr::Success ? data.FileSize : 0;
}

void GetFileTimestamps(TFileTimestamps& times, const QString& fileName, bool givenIsDir, bool followLink)
{
  // Resetting first means that every early return below leaves Valid false.
  times.Reset();
  TStatInfo info;
  if (StatPath(fileName, followLink, &info) != SysErr::Success)
    return;
  // A link not followed counts as a folder when it leads to one.
  bool isDir = info.IsDir();
  if (info.IsLink()) {
    TStatInfo target;
    // The target decides only the kind; the times stored below remain those of the link itself.
    isDir = StatPath(fileName, true, &target) == SysErr::Success && target.IsDir();
  }
  if (isDir != givenIsDir)
    return;
  times.Valid = true;
  times.CreationTime = TimespecToFileTime(info.BirthTime);
  times.LastAccessTime = TimespecToFileTime(info.AccessTime);
  times.LastWriteTime = TimespecToFileTime(info.WriteTime);
}

void GetDirTimestamps(TFileTimestamps& times, const QString& dir, bool followLink)
{
  GetFileTimestamps(times, dir, true, followLink);
}

void AssignFileTimes(TFileTimestamps& times, const TFileAttrData& data)
{
  times.Valid = true;
  times.CreationTime = data.CreationTime;
  times.LastAccessTime = data.LastAccessTime;
  times.LastWriteTime = data.LastWriteTime;
}

bool GetDirLocalTime(const QString& dir, TDateTime& dateTime, bool followLink)
{
  TStatInfo info;
  if (StatPath(dir, followLink, &info) != SysErr::Success)
    return false;
  // Unlike GetFileTimestamps, this overwrites info with the target's data, so a link to a folder
  // reports the folder's write time.
  if (info.IsLink() && StatPath(dir, true, &info) != SysErr::Success)
    return false;
  if (!info.IsDir())
    return false;
  return TryFileTimeToLocalDateTime(TimespecToFileTime(info.WriteTime), dateTime);
}

TDateTime GetDirAge(const QString& dir, bool followLink)
{
  TDateTime dt = 0;
  return GetDirLocalTime(dir, dt, followLink) ? dt : 0;
}

// --- Setting times -------------------------------------------------------------

namespace {

// The access and write times that setting times gives a file.
void TimesToSet(const TFileTimestamps& times, bool checkTime, FILETIME& access, FILETIME& write)
{
  access = times.LastAccessTime;
  write = times.LastWriteTime;
  // Without valid times both become the present moment, whatever checkTime says.
  if (!times.Valid) {
    access = write = CurrentFileTime();
  } else if (checkTime) {
    access = CheckedFileTime(access);
    write = CheckedFileTime(write);
  }
}

}  // namespace

int ApplyFileTimes(const QString& fileName, const TFileTimestamps& times, bool checkTime, bool allTimes,
                   bool followLink)
{
  FILETIME access = 0, write = 0;
  TimesToSet(times, checkTime, access, write);
  // CreationTime is not applied; allTimes only decides whether the access time is handed on.
  return SetTimesOf(fileName, access, write, allTimes, followLink);
}

bool FileTimesApplied(const timespec& access, const timespec& write, const TFileTimestamps& times, bool checkTime,
                      bool allTimes)
{
  // Invalid times stand for the moment of setting, which no earlier stamp can be expected to
  // equal.
  if (!times.Valid)
    return false;
  FILETIME wantAccess = 0, wantWrite = 0;
  TimesToSet(times, checkTime, wantAccess, wantWrite);
  // Comparing in ticks ignores differences below 100 ns, which a FILETIME cannot hold.
  return TimespecToFileTime(write) == wantWrite && (!allTimes || TimespecToFileTime(access) == wantAccess);
}

int ApplyHandleTimes(int fd, const TFileTimestamps& times, bool checkTime, bool allTimes, const timespec& exactAccess,
                     const timespec& exactWrite)
{
  FILETIME access = 0, write = 0;
  TimesToSet(times, checkTime, access, write);
  // Going through ticks would cut 123456789 ns to 123456700; when the wanted time is the exact
  // one's tick value, the full nanoseconds are used.
  const timespec a = access == TimespecToFileTime(exactAccess) ? exactAccess : FileTimeToTimespec(access);
  const timespec w = write == TimespecToFileTime(exactWrite) ? exactWrite : FileTimeToTimespec(write);
  return SetHandleTimes(fd, allTimes ? &a : nullptr, &w);
}

bool FutureTimeReplaced(FILETIME ft)
{
  return CheckedFileTime(ft) != ft;
}

int SetFileWriteTimeChecked(const QString& fileName, FILETIME writeTime, bool checkTime)
{
  const FILETIME write = checkTime ? CheckedFileTime(writeTime) : writeTime;
  // The 0 is a placeholder, unused because setAccess is false.
  return SetTimesOf(fileName, 0, write, false, true);
}

int DoSetLocalWriteTime(const QString& fileName, FILETIME localFileTime, bool followLink)
{
  // localFileTime holds a local clock reading in ticks. It is read unshifted and then converted by
  // the zone rules: at UTC+2, 12:00 becomes 10:00 UTC.
  const FILETIME utc = LocalDateTimeToFileTime(FileTimeToDateTime(localFileTime));
  return SetTimesOf(fileName, 0, utc, false, followLink);
}

int SetFileDosTime(const QString& fileName, qint32 dosDateTime, bool followLink)
{
  const QDateTime clock = UnpackDos(dosDateTime);
  // Impossible fields are refused before the file is touched; 0 is among them, as its month and
  // day are 0.
  if (!clock.isValid())
    return SysErr::InvalidParameter;
  return DoSetLocalWriteTime(fileName, ClockReadingToFileTime(clock), followLink);
}
