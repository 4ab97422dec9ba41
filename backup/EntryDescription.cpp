/*
 * Turns the settings of a source entry into a short one-line text of bracketed parts.
 * GetEntryDescription joins the subfolder prefix, a main bracket with time slot, name filter,
 * attributes and sizes, and a suffix for the type mode. SlotAndFilterText opens the main bracket
 * and leaves it open, so that GetEntryDescription can add the attributes before closing it. The
 * texts depend only on the entry and the current translation and display formats.
 */
#include "backup/EntryDescription.h"

#include "backup/SourceEntries.h"
#include "backup/TaskEnums.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

namespace {

QString DaysText(int days)
{
  return FormatCountUnit(_("day"), _("days"), days, true);
}

// Empty for a mode without a case here, such as tmAll. SlotAndFilterText relies on this to see
// whether a slot text was written.
QString TimeText(const TTimePeriod& period)
{
  switch (period.Mode) {
  case TTimeMode::tmNewer: return SafeFormat(_("from %s"), {DateToDisplayStr(period.Dat1)});
  case TTimeMode::tmOlder: return SafeFormat(_("to %s"), {DateToDisplayStr(period.Dat2)});
  case TTimeMode::tmSpan:
    return SafeFormat(_("from %s to %s"), {DateToDisplayStr(period.Dat1), DateToDisplayStr(period.Dat2)});
  case TTimeMode::tmToday: return SafeFormat(_("today from %s"), {LongTimeToDisplayStr(period.DayTime)});
  case TTimeMode::tmLastDays: return SafeFormat(_("not older than %s"), {DaysText(period.Days)});
  case TTimeMode::tmPrevDays: return SafeFormat(_("older than %s"), {DaysText(period.Days)});
  case TTimeMode::tmUpdate: return QStringLiteral("U");
  default: return QString();
  }
}

// The time slot and the name filter: "all" when neither is set.
QString SlotAndFilterText(const TExtensionList& entry, bool shortForm)
{
  const bool filterOn = entry.FFilter.Mode() != TFilterMode::fmOff;
  // Left open on return; the caller adds the closing bracket.
  QString main = QStringLiteral(" [");
  if (!filterOn && entry.TmPeriod.Mode == TTimeMode::tmAll) {
    main += _("all");
  } else {
    main += TimeText(entry.TmPeriod);
    if (entry.TmPeriod.TmRef == TTimeRef::trCreate)
      main += QStringLiteral("[C]");
    else if (entry.TmPeriod.TmRef == TTimeRef::trBoth)
      main += QStringLiteral("[B]");
  }
  if (filterOn) {
    // The opening " [" is two characters long, so a greater length means that slot text precedes
    // the filter and a comma is needed.
    if (main.size() > 2)
      main += QStringLiteral(", ");
    QString filter = entry.FFilter.Filter();
    // A filter of 28 characters is cut to 25 plus "..", 27 in all, while one of 27 stays whole.
    if (shortForm && filter.size() >= 28)
      filter = filter.left(25) + QStringLiteral("..");
    else if (!shortForm && entry.SubDirMode == TSubDirMode::sdmFiles)
      filter = filter.left(75) + QStringLiteral("..");
    // Added after the shortening, so the mark for a regular expression is never cut off.
    if (entry.FFilter.Regular())
      filter.prepend(QStringLiteral("R:"));
    main += SafeFormat(entry.FFilter.Mode() == TFilterMode::fmInclude ? _("only %s") : _("all except %s"), {filter});
  }
  return main;
}

QString AttributeAndSizeText(const TExtensionList& entry)
{
  QString text;
  const TAttributes& a = entry.Attributes;
  const std::pair<TAttrMode, char> conditions[] = {
      {a.Archive, 'a'}, {a.ReadOnly, 'r'}, {a.Hidden, 'h'}, {a.System, 's'}};
  // A first pass looks for a condition that is set, so that no empty brackets appear when all are
  // ignored.
  bool any = false;
  for (const auto& [mode, letter] : conditions)
    any = any || mode != TAttrMode::amIgnore;
  if (any) {
    text = QStringLiteral("[");
    // The letters keep the order of the table: Archive included and Hidden excluded give "[+a-h]".
    for (const auto& [mode, letter] : conditions) {
      if (mode == TAttrMode::amInclude)
        text += u'+' + QChar::fromLatin1(letter);
      else if (mode != TAttrMode::amIgnore)
        text += u'-' + QChar::fromLatin1(letter);
    }
    text += QStringLiteral("] ");
  }
  const TSizeLimits& s = entry.SizeLimits;
  switch (s.Mode) {
  case TSizeMode::szSmaller: text += u'<' + FileSizeToStr(s.MaxSize, true); break;
  case TSizeMode::szLarger: text += u'>' + FileSizeToStr(s.MinSize, true); break;
  case TSizeMode::szBetween: text += FileSizeToStr(s.MinSize, true) + QStringLiteral("..") + FileSizeToStr(s.MaxSize, true); break;
  case TSizeMode::szAll: break;
  }
  // Removes the space after the bracket when no size limit follows.
  return text.trimmed();
}

// The files-only and portable modes take precedence over the tags. Otherwise three tags give "
// [+3]" for an include list and " [-3]" for an exclude list. Without tags an include list still
// shows " [+0]", as it differs from an entry without a folder filter, which shows nothing.
QString SubDirPrefix(const TExtensionList& entry)
{
  switch (entry.SubDirMode) {
  case TSubDirMode::sdmFiles: return QStringLiteral(" [F]");
  case TSubDirMode::sdmPortable: return QStringLiteral(" [P]");
  case TSubDirMode::sdmNormal: break;
  }
  const int tags = entry.SubDirList.Count();
  if (tags > 0)
    return (entry.IncludeDirs ? QStringLiteral(" [+") : QStringLiteral(" [-")) + QString::number(tags) + u']';
  return entry.IncludeDirs ? QStringLiteral(" [+0]") : QString();
}

QString TypeModeSuffix(const TExtensionList& entry)
{
  if (entry.InclMode == TIncludeMode::buInclude)
    return QStringLiteral(" [I]");
  // An empty exclude list leaves out no types and so gets no mark, whereas include mode is marked
  // even with an empty list.
  if (entry.InclMode == TIncludeMode::buExclude && !entry.Exclude.IsEmpty())
    return QStringLiteral(" [E]");
  return QString();
}

}  // namespace

// Each part brings its own leading space, so the result begins with one: two excluded folders and
// no other condition give " [-2] [all]".
QString GetEntryDescription(const TExtensionList& entry, bool shortForm)
{
  QString main = SlotAndFilterText(entry, shortForm);
  const QString attrs = AttributeAndSizeText(entry);
  if (!attrs.isEmpty())
    main += u' ' + attrs;
  main += u']';
  return SubDirPrefix(entry) + main + TypeModeSuffix(entry);
}

QString EntryCountText(const TExtensionList& entry)
{
  return FilesTotalingText(entry.ICount, entry.IBytes);
}

QString TypeDisplayName(const QString& typeName)
{
  // The internal name for files without an extension is replaced by a translated text; other names
  // are shown unchanged.
  return typeName == NoExtTypeName ? _("<none>") : typeName;
}
