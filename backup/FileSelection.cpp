#include "backup/FileSelection.h"

#include "foundation/PathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// The extension without its dot, or "<ohne>"; a view into the name or the constant.
QStringView TypeNameView(QStringView fileName)
{
  const qsizetype dot = LastDotOfName(fileName);
  const QStringView ext = dot < 0 ? QStringView() : fileName.mid(dot + 1);
  return ext.isEmpty() ? QStringView(NoExtTypeName) : ext;
}

bool CaseLess(QStringView a, QStringView b)
{
  return a.compare(b, Qt::CaseInsensitive) < 0;
}

// buInclude passes the listed types, buExclude the others.
bool TypePasses(TIncludeMode mode, bool listed)
{
  return mode == TIncludeMode::buInclude ? listed : !listed;
}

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
  return std::floor(DateTimeFromQt(now.toLocalTime()));
}

QString FileTypeName(QStringView FileName)
{
  const QStringView type = TypeNameView(FileName);
  return type.data() == NoExtTypeName.data() ? NoExtTypeName : type.toString().toUpper();
}

bool MatchFileType(const QString& FileName, const TExtensionList& Entry, QString& TypeName)
{
  TypeName = FileTypeName(FileName);
  return ValidInclMode(Entry.InclMode) && TypePasses(Entry.InclMode, ListOfMode(Entry).Contains(TypeName));
}

bool MatchAttributes(const TAttributes& Attributes, quint32 FileAttr)
{
  const std::pair<TAttrMode, quint32> conditions[] = {{Attributes.Archive, faArchive},
                                                      {Attributes.ReadOnly, faReadOnly},
                                                      {Attributes.Hidden, faHidden},
                                                      {Attributes.System, faSysFile}};
  bool ok = true;
  bool excluded = false;
  for (const auto& [mode, bit] : conditions) {
    const bool has = (FileAttr & bit) != 0;
    if (mode == TAttrMode::amInclude)
      ok = ok && has;
    else if (mode != TAttrMode::amIgnore)
      excluded = excluded || has;
  }
  return ok && !excluded;
}

bool MatchSize(const TSizeLimits& Limits, qint64 Size)
{
  switch (Limits.Mode) {
  case TSizeMode::szAll: return true;
  case TSizeMode::szSmaller: return Size < Limits.MaxSize;
  case TSizeMode::szLarger: return Size > Limits.MinSize;
  case TSizeMode::szBetween: return Limits.MinSize <= Size && Size <= Limits.MaxSize;
  }
  return false;
}

bool MatchTime(const TSelectionContext& Form, const TTimePeriod& Period, TDateTime Time)
{
  const TDateTime today = Form.Heute;
  switch (Period.Mode) {
  case TTimeMode::tmAll: return true;
  case TTimeMode::tmNewer: return Time >= Period.Dat1;
  case TTimeMode::tmOlder: return Time < Period.Dat2;
  case TTimeMode::tmSpan: return Time >= Period.Dat1 && Time < Period.Dat2 + 1;  // the whole last day
  case TTimeMode::tmToday: return Time >= today + Period.DayTime;
  case TTimeMode::tmLastDays: return std::trunc(Time) >= today - Period.Days;
  case TTimeMode::tmPrevDays: return std::trunc(Time) < today - Period.Days;
  case TTimeMode::tmUpdate: return Time > Form.LastBackupTime;
  default: return false;
  }
}

bool MatchTimeSlot(const TSelectionContext& Form, const TFileInfo& Info, const TTimePeriod& Period)
{
  if (Period.TmRef == TTimeRef::trCreate)
    return MatchTime(Form, Period, Info.CreationTime);
  if (MatchTime(Form, Period, Info.DateTime))
    return true;
  return Period.TmRef == TTimeRef::trBoth && MatchTime(Form, Period, Info.CreationTime);
}

const TTimePeriod* EffectiveTimePeriod(const TSelectionContext& Form, const TExtensionList& Entry)
{
  switch (Form.CmdTmPeriod.Mode) {
  case TTimeMode::tmError: return nullptr;
  case TTimeMode::tmOff: return &Entry.TmPeriod;
  default: return &Form.CmdTmPeriod;
  }
}

bool MatchFile(const TSelectionContext& Form, QStringView Name, const TFileInfo& Info, const TExtensionList& Entry)
{
  if (!Entry.FFilter.MatchesFilter(Name) || !MatchAttributes(Entry.Attributes, Info.Attr) ||
      !MatchSize(Entry.SizeLimits, Info.Size))
    return false;
  const TTimePeriod* period = EffectiveTimePeriod(Form, Entry);
  return period && MatchTimeSlot(Form, Info, *period);
}

bool MatchSearchRec(const TSelectionContext& Form, const TFileInfo& Info, const TExtensionList& Entry)
{
  return MatchFile(Form, Info.Name, Info, Entry);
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
