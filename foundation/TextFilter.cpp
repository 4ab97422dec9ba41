#include "foundation/TextFilter.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <atomic>

namespace {

// Only whether an expression matches counts, so one pair of offsets per
// thread serves every match: filters run for every file of a run and must
// not allocate per name.
pcre2_match_data* ThreadMatchData()
{
  struct TMatchData {
    pcre2_match_data* Data = pcre2_match_data_create(1, nullptr);
    ~TMatchData() { pcre2_match_data_free(Data); }
  };
  thread_local TMatchData data;
  if (!data.Data)
    throw std::bad_alloc();
  return data.Data;
}

}  // namespace

// One compiled expression with its limits. Immutable after construction, so
// filters that were assigned from each other share it, and matching from
// several threads at once is safe.
class TCompiledRegex {
public:
  TCompiledRegex(const QString& pattern, bool caseLess) : FPattern(pattern)
  {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (caseLess ? PCRE2_CASELESS : 0);
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), static_cast<PCRE2_SIZE>(pattern.size()),
                          options, &error, &offset, nullptr);
    if (!FCode) {
      PCRE2_UCHAR reason[256];
      pcre2_get_error_message(error, reason, sizeof reason / sizeof reason[0]);
      throw EFilterError(_("Illegal regular expression!") + u' ' +
                         SafeFormat(_("%s at character %d"),
                                    {QString::fromUtf16(reinterpret_cast<const char16_t*>(reason)),
                                     static_cast<qint64>(offset) + 1}));
    }
    FContext = pcre2_match_context_create(nullptr);
    if (!FContext) {
      pcre2_code_free(FCode);
      throw std::bad_alloc();
    }
    // An expression can lower these with (*LIMIT_...), never raise them.
    pcre2_set_match_limit(FContext, kFilterMatchLimit);
    pcre2_set_depth_limit(FContext, kFilterDepthLimit);
    pcre2_set_heap_limit(FContext, 64 * 1024);  // KiB
    // Machine code where the library has it: several times faster, with
    // the match limit still in force and the depth bounded by the JIT
    // stack (a deeper match counts as no match, as one over the limit).
    // Without it the interpreter runs the same expression.
    pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
  }

  ~TCompiledRegex()
  {
    pcre2_match_context_free(FContext);
    pcre2_code_free(FCode);
  }

  TCompiledRegex(const TCompiledRegex&) = delete;
  TCompiledRegex& operator=(const TCompiledRegex&) = delete;

  bool Matches(QStringView text) const
  {
    static const char16_t kEmpty[] = u"";
    const char16_t* subject = text.utf16() ? text.utf16() : kEmpty;  // the view of a null string has no data
    const int rc = pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(subject),
                               static_cast<PCRE2_SIZE>(text.size()), 0, 0, ThreadMatchData(), FContext);
    if (rc >= 0)
      return true;
    if (rc != PCRE2_ERROR_NOMATCH)
      ReportOnce(rc, text.toString());
    return false;
  }

private:
  void ReportOnce(int rc, const QString& text) const
  {
    if (FReported.exchange(true))
      return;
    PCRE2_UCHAR reason[256];
    pcre2_get_error_message(rc, reason, sizeof reason / sizeof reason[0]);
    qCWarning(lcFoundation).noquote()
        << "Name filter" << LogExcerpt(FPattern) << "gave up on" << LogExcerpt(text) << ":"
        << QString::fromUtf16(reinterpret_cast<const char16_t*>(reason))
        << "- counted as no match; further cases are not logged";
  }

  QString FPattern;
  pcre2_code* FCode = nullptr;
  pcre2_match_context* FContext = nullptr;
  mutable std::atomic<bool> FReported{false};
};

TTextFilter::TTextFilter(bool isFileFilter, bool ignoreCase) : FIsFileFilter(isFileFilter), FCaseLess(ignoreCase)
{
  Reset();
}

void TTextFilter::Reset()
{
  FRegExp = false;
  FMode = TFilterMode::fmOff;
  SetMask(QStringLiteral("*"));
}

void TTextFilter::Assign(const TTextFilter& other)
{
  if (&other == this)
    return;
  FRegExp = other.FRegExp;
  FMode = other.FMode;
  FSep = other.FSep;
  SetMask(other.FMask);
  if (FCaseLess == other.FCaseLess) {
    FRegEx = other.FRegEx;
    FCode = other.FCode;
  } else {
    // The case option changes no syntax: what compiled there compiles here.
    SetRegEx(other.FRegEx);
  }
}

QString TTextFilter::Filter() const
{
  return FRegExp ? FRegEx : FMask;
}

void TTextFilter::SetFilter(const QString& text)
{
  if (FRegExp) {
    try {
      SetRegEx(text.isEmpty() ? QStringLiteral(".") : text);
    } catch (const EFilterError&) {
      SetRegEx(QStringLiteral("."));
      throw;
    }
    return;
  }
  if (text.isEmpty()) {
    SetMask(QStringLiteral("*"));
    return;
  }
  QString masks = text;
  // A lone "*" takes every name as it stands, and stays as a new filter has it.
  if (FIsFileFilter && text != QStringLiteral("*")) {
    // Masks without an extension get ".*": "data" means "data" and "data.*".
    QStringList rebuilt;
    QString rest = text;
    do {
      QString mask = CutNextToken(rest, FSep);
      if (ExtractFileExt(mask).isEmpty())
        mask += QStringLiteral(".*");
      rebuilt << mask;
    } while (!rest.isEmpty());
    masks = rebuilt.join(FSep);
  }
  QString rest = masks;
  while (!rest.isEmpty()) {
    if (!IsValidMask(CutNextToken(rest, FSep))) {
      SetMask(QStringLiteral("*"));
      throw EFilterError(_("Illegal mask!"));
    }
  }
  SetMask(masks);
}

QString TTextFilter::MatchAll() const
{
  return FRegExp ? QStringLiteral(".") : QStringLiteral("*");
}

void TTextFilter::SetSeparator(QChar sep)
{
  FSep = sep;
  ParseMasks();
}

bool TTextFilter::MatchesFilter(QStringView text) const
{
  if (FMode == TFilterMode::fmOff)
    return true;
  const bool matches = FRegExp ? MatchesRegEx(text) : MatchesMasks(text);
  return FMode == TFilterMode::fmExclude ? !matches : matches;
}

void TTextFilter::SetMask(const QString& masks)
{
  FMask = masks;
  ParseMasks();
}

void TTextFilter::ParseMasks()
{
  FMasks.clear();
  FAllMode = false;
  QString rest = FMask;
  if (rest.isEmpty())
    return;
  if (rest.startsWith(u'+')) {
    FAllMode = true;
    rest.remove(0, 1);
  }
  do {
    TMask mask;
    mask.Pattern = CutNextToken(rest, FSep);
    mask.Empty = mask.Pattern.isEmpty();
    if (mask.Pattern.startsWith(u'!')) {
      mask.Negated = true;
      mask.Pattern.remove(0, 1);
    }
    mask.Valid = IsValidMask(mask.Pattern);
    ClassifyMask(mask);
    FMasks.push_back(mask);
  } while (!rest.isEmpty());
}

void TTextFilter::SetRegEx(const QString& expression)
{
  FCode = expression.isEmpty() ? nullptr : std::make_shared<const TCompiledRegex>(expression, FCaseLess);
  FRegEx = expression;
}

// The common shapes ("*", "*.ext", "name*", "*part*", a plain name) are
// tested as text comparisons, which is several times faster than the
// general matcher; sets and "?" go to the general one.
void TTextFilter::ClassifyMask(TMask& mask)
{
  const QString& p = mask.Pattern;
  const qsizetype stars = p.count(u'*');
  if (p.contains(u'?') || p.contains(u'['))
    return;
  if (stars == p.size() && stars > 0) {
    mask.Shape = TMaskShape::Any;
  } else if (stars == 0) {
    mask.Shape = TMaskShape::Exact;
    mask.Literal = p;
  } else if (stars == 1 && p.startsWith(u'*')) {
    mask.Shape = TMaskShape::Suffix;
    mask.Literal = p.mid(1);
  } else if (stars == 1 && p.endsWith(u'*')) {
    mask.Shape = TMaskShape::Prefix;
    mask.Literal = p.chopped(1);
  } else if (stars == 2 && p.size() > 2 && p.startsWith(u'*') && p.endsWith(u'*')) {
    mask.Shape = TMaskShape::Infix;
    mask.Literal = p.mid(1, p.size() - 2);
  }
}

bool TTextFilter::PatternHolds(const TMask& mask, QStringView text)
{
  switch (mask.Shape) {
  case TMaskShape::Any: return true;
  case TMaskShape::Exact: return text.compare(mask.Literal, Qt::CaseInsensitive) == 0;
  case TMaskShape::Prefix: return text.startsWith(mask.Literal, Qt::CaseInsensitive);
  case TMaskShape::Suffix: return text.endsWith(mask.Literal, Qt::CaseInsensitive);
  case TMaskShape::Infix: return text.contains(mask.Literal, Qt::CaseInsensitive);
  case TMaskShape::General: break;
  }
  return FileMatchesMask(mask.Pattern, text);
}

bool TTextFilter::MatchesMasks(QStringView text) const
{
  const bool noExtension = FIsFileFilter && LastDotOfName(text) < 0;
  bool result = true;
  for (const TMask& mask : FMasks) {
    if (!mask.Empty) {
      const bool outcome = mask.Valid && (MaskHolds(mask, text, noExtension) != mask.Negated);
      result = FAllMode ? result && outcome : outcome;
    }
    // Any-mode ends at the first mask that holds, all-mode at the first that fails.
    if (FAllMode != result)
      break;
  }
  return result;
}

bool TTextFilter::MaskHolds(const TMask& mask, QStringView text, bool noExtension)
{
  const QStringView pattern(mask.Pattern);
  if (noExtension && pattern.endsWith(u'.')) {
    // "*." selects names without an extension: the name with a "." added
    // against the mask, which is the name against the mask without its dot.
    return pattern.size() == 1 ? text.isEmpty() : FileMatchesMask(pattern.chopped(1), text);
  }
  if (PatternHolds(mask, text))
    return true;
  // "name.*" stands for the name with any extension or none, so "*" (stored
  // as "*.*") keeps README and Makefile.
  return noExtension && pattern.endsWith(QStringLiteral(".*")) && FileMatchesMask(pattern.chopped(2), text);
}

bool TTextFilter::MatchesRegEx(QStringView text) const
{
  return !FCode || FCode->Matches(text);  // an empty expression matches everything
}
