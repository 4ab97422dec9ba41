/*
 * Decides whether a file belongs to a source entry's backup. The free functions test a file
 * against a TExtensionList as it stands. TFileSelection copies the same settings in its
 * constructor, chooses the time period and sorts the type names there, and then answers through
 * the same attribute, size and time helpers, so a rule changed in a helper reaches both forms. The
 * file type is judged apart from everything else: MatchFile says nothing about it, and a caller
 * that wants the full answer has to ask MatchFileType too, as Selects does.
 */
#include "backup/FileSelection.h"

#include "backup/TaskEnums.h"
#include "foundation/PathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// The extension without its dot, or "<ohne>"; a view into the name or the constant.
QStringView TypeNameView(QStringView fileName)
{
  // When the dot is the last character, the part after it is empty, so such a name gets the same
  // type as a name with no dot at all.
  const qsizetype dot = LastDotOfName(fileName);
  const QStringView ext = dot < 0 ? QStringView() : fileName.mid(dot + 1);
  return ext.isEmpty() ? QStringView(NoExtTypeName) : ext;
}

// The sort in the constructor and the binary search in TypeListed both use this order; if they
// differed, lower_bound could miss a listed type.
bool CaseLess(QStringView a, QStringView b)
{
  return a.compare(b, Qt::CaseInsensitive) < 0;
}

// buInclude passes the listed types, buExclude the others.
bool TypePasses(TIncludeMode mode, bool listed)
{
  return mode == TIncludeMode::buInclude ? listed : !listed;
}

// TypePasses treats everything but buInclude as buExclude, so without this check an out-of-range
// mode would let all unlisted types through. With it, no type passes.
bool ValidInclMode(TIncludeMode mode)
{
  return mode == TIncludeMode::buInclude || mode == TIncludeMode::buExclude;
}

const TExtTypeList& ListOfMode(const TExtensionList& entry)
{
  return entry.InclMode == TIncludeMode::buInclude ? entry.Include : entry.Exclude;
}

}  // namespace

TDateTime TodayFromClock(const std::function<QDateTime()>& clock)
{
  const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
  // The whole part of a TDateTime counts days and the fraction is the time of day, so 45000.75
  // becomes 45000. The conversion to local time comes first because the day may differ in the
  // clock's own zone.
  return std::floor(DateTimeFromQt(now.toLocalTime()));
}

QString FileTypeName(QStringView fileName)
{
  const QStringView type = TypeNameView(fileName);
  // Equal data pointers show that TypeNameView fell back to the constant, which has to keep its
  // lower case and so must not go through toUpper.
  return type.data() == NoExtTypeName.data() ? NoExtTypeName : type.toString().toUpper();
}

bool MatchFileType(const QString& fileName, const TExtensionList& entry, QString& typeName)
{
  // Set before the mode is checked, so the caller gets the type name even when the file does not
  // match.
  typeName = FileTypeName(fileName);
  return ValidInclMode(entry.InclMode) && TypePasses(entry.InclMode, ListOfMode(entry).Contains(typeName));
}

bool MatchAttributes(const TAttributes& attributes, quint32 fileAttr)
{
  const std::pair<TAttrMode, quint32> conditions[] = {{attributes.Archive, faArchive},
                                                      {attributes.ReadOnly, faReadOnly},
                                                      {attributes.Hidden, faHidden},
                                                      {attributes.System, faSysFile}};
  bool ok = true;
  bool excluded = false;
  // Each bit is judged by its own mode. With Archive on amInclude and Hidden on amExclude, a file
  // carrying both bits leaves ok true but sets excluded, and is rejected.
  for (const auto& [mode, bit] : conditions) {
    const bool has = (fileAttr & bit) != 0;
    if (mode == TAttrMode::amInclude)
      ok = ok && has;
    else if (mode != TAttrMode::amIgnore)
      excluded = excluded || has;
  }
  return ok && !excluded;
}

bool MatchSize(const TSizeLimits& limits, qint64 size)
{
  // The one-sided limits are strict and the range includes both ends: with MaxSize 100, a file of
  // 100 bytes fails szSmaller but passes szBetween.
  switch (limits.Mode) {
  case TSizeMode::szAll: return true;
  case TSizeMode::szSmaller: return size < limits.MaxSize;
  case TSizeMode::szLarger: return size > limits.MinSize;
  case TSizeMode::szBetween: return limits.MinSize <= size && size <= limits.MaxSize;
  }
  return false;
}

bool MatchTime(const TSelectionContext& form, const TTimePeriod& period, TDateTime time)
{
  const TDateTime today = form.Heute;
  switch (period.Mode) {
  case TTimeMode::tmAll: return true;
  case TTimeMode::tmNewer: return time >= period.Dat1;
  case TTimeMode::tmOlder: return time < period.Dat2;
  case TTimeMode::tmSpan: return time >= period.Dat1 && time < period.Dat2 + 1;  // the whole last day
  case TTimeMode::tmToday: return time >= today + period.DayTime;
  // Whole days are compared: with today 45000 and Days 2, a file from any hour of day 44998
  // passes. tmPrevDays is the exact complement and starts with day 44997.
  case TTimeMode::tmLastDays: return std::trunc(time) >= today - period.Days;
  case TTimeMode::tmPrevDays: return std::trunc(time) < today - period.Days;
  case TTimeMode::tmUpdate: return time > form.LastBackupTime;
  // tmOff and tmError end here too, so a period in either mode selects nothing.
  default: return false;
  }
}

bool MatchTimeSlot(const TSelectionContext& form, const TFileInfo& info, const TTimePeriod& period)
{
  if (period.TmRef == TTimeRef::trCreate)
    return MatchTime(form, period, info.CreationTime);
  // For trBoth one matching time is enough; the creation time is looked at only when the
  // modification time fails.
  if (MatchTime(form, period, info.DateTime))
    return true;
  return period.TmRef == TTimeRef::trBoth && MatchTime(form, period, info.CreationTime);
}

const TTimePeriod* EffectiveTimePeriod(const TSelectionContext& form, const TExtensionList& entry)
{
  switch (form.CmdTmPeriod.Mode) {
  case TTimeMode::tmError: return nullptr;
  case TTimeMode::tmOff: return &entry.TmPeriod;
  default: return &form.CmdTmPeriod;
  }
}

bool MatchFile(const TSelectionContext& form, QStringView name, const TFileInfo& info, const TExtensionList& entry)
{
  if (!entry.FFilter.MatchesFilter(name) || !MatchAttributes(entry.Attributes, info.Attr) ||
      !MatchSize(entry.SizeLimits, info.Size))
    return false;
  const TTimePeriod* period = EffectiveTimePeriod(form, entry);
  return period && MatchTimeSlot(form, info, *period);
}

bool MatchSearchRec(const TSelectionContext& form, const TFileInfo& info, const TExtensionList& entry)
{
  return MatchFile(form, info.Name, info, entry);
}

// ------------------------------------------------------------- compiled form

TFileSelection::TFileSelection(const TExtensionList& entry, const TSelectionContext& context)
    : FInclMode(entry.InclMode),
      FValidInclMode(ValidInclMode(entry.InclMode)),
      FFilter(entry.FFilter),
      FAttributes(entry.Attributes),
      FSizeLimits(entry.SizeLimits),
      FContext(context)
{
  const TExtTypeList& list = ListOfMode(entry);
  FTypes.reserve(list.Count());
  for (int i = 0; i < list.Count(); ++i)
    FTypes.push_back(list.Item(i).Name);
  std::sort(FTypes.begin(), FTypes.end(), [](const QString& a, const QString& b) { return CaseLess(a, b); });
  // The pointer leads into the context or the entry, neither of which need outlive this object,
  // hence the copy into FPeriod. Without a valid slot FPeriod keeps its default, and FTimeValid
  // stops MatchFile before it is read.
  const TTimePeriod* period = EffectiveTimePeriod(context, entry);
  FTimeValid = period != nullptr;
  if (period)
    FPeriod = *period;
}

bool TFileSelection::TypeListed(QStringView typeName) const
{
  const auto it = std::lower_bound(FTypes.begin(), FTypes.end(), typeName,
                                   [](const QString& item, QStringView name) { return CaseLess(item, name); });
  return it != FTypes.end() && typeName.compare(*it, Qt::CaseInsensitive) == 0;
}

bool TFileSelection::MatchFileType(QStringView fileName) const
{
  return FValidInclMode && TypePasses(FInclMode, TypeListed(TypeNameView(fileName)));
}

bool TFileSelection::MatchFile(QStringView name, const TFileInfo& info) const
{
  // The cheap tests first; all of them must hold.
  return FTimeValid && MatchAttributes(FAttributes, info.Attr) && MatchSize(FSizeLimits, info.Size) &&
         MatchTimeSlot(FContext, info, FPeriod) && FFilter.MatchesFilter(name);
}
