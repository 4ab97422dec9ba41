#pragma once
// Name filters: whether a file name, an extension or a folder name passes a
// filter that the user typed, either a list of wildcard masks or one regular
// expression (PCRE2), kept or dropped by the mode.
//
// Mask lists: masks joined by the separator ("|"); "+" before the list means
// every mask must hold, else one is enough; "!" before a mask negates it. A
// file filter appends ".*" to masks without an extension, and such a mask
// also matches names that have no extension at all ("*|data" becomes
// "*.*|data.*" and passes README and Makefile); a lone "*" stays "*"; "*."
// selects only names without an extension.
//
// Regular expressions are searched anywhere in the text and run under match
// and depth limits, so a pattern that backtracks without end returns soon;
// a match that hits a limit counts as no match (logged once per expression).
//
// A filter text that cannot be used raises EFilterError and leaves a filter
// that lets every name through. Matching never raises. One object is used by
// one thread at a time; MatchesFilter itself changes nothing.

#include "foundation/Exceptions.h"

#include <QString>

#include <memory>
#include <vector>

// Stored as its ordinal beside the filter text: append only.
enum class TFilterMode { fmOff, fmInclude, fmExclude };

TN_DECLARE_EXCEPTION(EFilterError, Exception);

// Limits for one match of a filter expression: far above what a name of a
// few hundred characters needs, far below a visible pause.
inline constexpr quint32 kFilterMatchLimit = 1000000;
inline constexpr quint32 kFilterDepthLimit = 10000;

class TCompiledRegex;

class TTextFilter {
public:
  // A file filter handles extensions of file names as described above;
  // ignoreCase makes regular expressions caseless (masks always are).
  TTextFilter(bool isFileFilter, bool ignoreCase);

  // Masks "*", mode off; the expression stays.
  void Reset();
  // Mode, Regular, masks, expression and separator of other; the file-filter
  // flag and the case option stay this object's own.
  void Assign(const TTextFilter& other);

  // The expression when Regular, else the mask list.
  QString Filter() const;
  // Set Regular first: it decides how the text is read. Raises EFilterError
  // ("Illegal mask!", "Illegal regular expression!" with the reason).
  void SetFilter(const QString& text);

  TFilterMode Mode() const { return FMode; }
  void SetMode(TFilterMode mode) { FMode = mode; }
  bool Regular() const { return FRegExp; }
  void SetRegular(bool regular) { FRegExp = regular; }
  // The filter text that lets every name pass: "." or "*".
  QString MatchAll() const;
  QChar Separator() const { return FSep; }
  void SetSeparator(QChar sep);
  bool IsFileFilter() const { return FIsFileFilter; }

  // Allocates nothing (the selection of a run calls it for every file).
  bool MatchesFilter(QStringView text) const;
  bool MatchesFilter(const QString& text) const { return MatchesFilter(QStringView(text)); }

private:
  enum class TMaskShape { General, Any, Exact, Prefix, Suffix, Infix };
  struct TMask {
    QString Pattern;       // without "!"
    bool Empty = false;    // nothing between two separators: skipped
    bool Negated = false;
    bool Valid = true;     // a malformed mask never matches
    TMaskShape Shape = TMaskShape::General;
    QString Literal;       // the pattern without its stars, for the shapes but General
  };

  void SetMask(const QString& masks);
  void ParseMasks();
  void SetRegEx(const QString& expression);
  bool MatchesMasks(QStringView text) const;
  static void ClassifyMask(TMask& mask);
  static bool PatternHolds(const TMask& mask, QStringView text);
  static bool MaskHolds(const TMask& mask, QStringView text, bool noExtension);
  bool MatchesRegEx(QStringView text) const;

  bool FRegExp = false;
  bool FIsFileFilter;
  TFilterMode FMode = TFilterMode::fmOff;
  QString FMask;
  QChar FSep = u'|';
  bool FCaseLess;
  QString FRegEx;
  std::shared_ptr<const TCompiledRegex> FCode;  // null for an empty expression
  bool FAllMode = false;                        // from FMask and FSep
  std::vector<TMask> FMasks;
};
