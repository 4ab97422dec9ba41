#include "backup/LocalFile.h"

namespace {

constexpr qint64 OneHourSeconds = 3600;
constexpr qint64 NsPerSecond = 1000000000;

qint64 Nanoseconds(const timespec& t)
{
  return qint64(t.tv_sec) * NsPerSecond + t.tv_nsec;
}

bool TimesDiffer(const TCompareRules& r, qint64 d, bool signedMode)
{
  const qint64 delta = r.DeltaTime;
  const qint64 v = signedMode ? d : qAbs(d);
  if (v <= delta)
    return false;
  return !r.OneHour || qAbs(v - OneHourSeconds) > delta;
}

// The modification times to the nanosecond; a copy that has whole seconds
// only where its source has more (a destination that keeps seconds) is the
// same in the same second. Then the change times.
bool ExactTimesDiffer(const TCompareRules& r, const TCompareFacts& f, bool signedMode)
{
  if (r.ChangeTimes && Nanoseconds(f.SourceChange) > Nanoseconds(f.DestChange))
    return true;
  qint64 d = Nanoseconds(f.SourceWrite) - Nanoseconds(f.DestWrite);
  if (f.DestWrite.tv_nsec == 0 && f.SourceWrite.tv_sec == f.DestWrite.tv_sec)
    d = 0;
  const qint64 v = signedMode ? d : qAbs(d);
  if (v <= 0)
    return false;
  return !r.OneHour || v != OneHourSeconds * NsPerSecond;
}

bool WriteTimesDiffer(const TCompareRules& r, const TCompareFacts& f, bool signedMode)
{
  return r.ExactTimes ? ExactTimesDiffer(r, f, signedMode) : TimesDiffer(r, f.SourceTime - f.DestTime, signedMode);
}

// A size of 0 compares too (a truncated copy), an unreadable packed copy
// is copied again.
bool SizesDiffer(const TCompareFacts& f)
{
  return f.StoredSize < 0 || f.StoredSize != f.SourceSize;
}

}  // namespace

bool NeedsStoredSize(const TCompareRules& r, const TCompareFacts& f)
{
  if (r.UseChanged || !f.DestExists)
    return false;
  if (r.CompareMode == 3)
    return true;
  return r.CompareMode == 2 && !WriteTimesDiffer(r, f, false);
}

bool NeedsCopy(const TCompareRules& r, const TCompareFacts& f, int& mark)
{
  if (r.UseChanged) {
    mark = TCompareMark::Archive;
    return f.ChangedMark || (!r.ArchFile && !r.ClearDest && !f.DestExists);
  }
  mark = TCompareMark::NotPresent;
  if (!f.DestExists)
    return true;
  switch (r.CompareMode) {
  case 0:
    if (WriteTimesDiffer(r, f, true)) {
      mark = TCompareMark::Times;
      return true;
    }
    return false;
  case 1:
  case 2:
    if (WriteTimesDiffer(r, f, false)) {
      mark = TCompareMark::Times;
      return true;
    }
    if (r.CompareMode == 1)
      return false;
    [[fallthrough]];
  default:
    mark = TCompareMark::Sizes;
    return SizesDiffer(f);
  }
}
