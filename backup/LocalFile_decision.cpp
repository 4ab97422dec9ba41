#include "backup/LocalFile.h"

namespace {

constexpr qint64 OneHourSeconds = 3600;

bool TimesDiffer(const TCompareRules& r, qint64 d, bool signedMode)
{
  const qint64 delta = r.DeltaTime;
  const qint64 v = signedMode ? d : qAbs(d);
  if (v <= delta)
    return false;
  return !r.OneHour || qAbs(v - OneHourSeconds) > delta;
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
  if (r.UseArchiv || !f.DestExists)
    return false;
  if (r.CompareMode == 3)
    return true;
  return r.CompareMode == 2 && !TimesDiffer(r, f.SourceTime - f.DestTime, false);
}

bool NeedsCopy(const TCompareRules& r, const TCompareFacts& f, int& mark)
{
  if (r.UseArchiv) {
    mark = TCompareMark::Archive;
    return f.ArchiveBit || (!r.ArchFile && !r.ClearDest && !f.DestExists);
  }
  mark = TCompareMark::NotPresent;
  if (!f.DestExists)
    return true;
  const qint64 d = f.SourceTime - f.DestTime;
  switch (r.CompareMode) {
  case 0:
    if (TimesDiffer(r, d, true)) {
      mark = TCompareMark::Times;
      return true;
    }
    return false;
  case 1:
  case 2:
    if (TimesDiffer(r, d, false)) {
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
