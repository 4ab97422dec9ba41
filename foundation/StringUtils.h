#pragma once
// The string toolbox of all programs: cutting fields off comma and semicolon
// lists, quoting, deleting, replacing and escaping characters, digit groups,
// count texts, environment variables in texts, sorting fixed-size records and
// matching command-line options.
//
// Positions count from 1; 0 means "not found". A character list ("chars") is
// a string whose units are the characters. Functions that take `QString&`
// shorten that argument; all others leave their arguments alone. Nothing here
// raises for bad text: a field that is not an integer gives the caller's
// default. Stateless; any thread may call these.

#include <QString>

#include <initializer_list>
#include <QStringList>

#include <functional>

// ---- searching and testing

// Position of subStr in s, compared without regard to case; 0 when absent
// (and for an empty subStr).
qsizetype PosText(const QString& subStr, const QString& s);
// As PosText, searching from position offset on (below 1 counts as 1).
qsizetype PosTextFrom(const QString& subStr, const QString& s, qsizetype offset);
// s holds one of chars, without regard to case; false for empty s or chars.
bool ContainsAnyChar(const QString& s, const QString& chars);
// Occurrences of subStr in s, overlapping ones included, not counting one at
// position 1 ("/" in "/a/b/c" is 2).
int CountSubStr(const QString& subStr, const QString& s);
// The ten decimal digits only.
bool IsDigitChar(QChar ch);
// First position at or after start that is not a digit; 0 when none.
qsizetype FindNonDigit(const QString& s, qsizetype start);
// The text before the first ch; all of s when ch does not occur.
QString TextBeforeChar(const QString& s, QChar ch);
// TextBeforeChar without blanks and control characters at both ends.
QString TrimTextBeforeChar(const QString& s, QChar ch);
// The integer (TryStrToInt64 syntax) in TrimTextBeforeChar; def when none.
qint64 IntBeforeChar(const QString& s, QChar ch, qint64 def);
// s from its first ch on, ch included; empty when ch does not occur.
QString TextFromChar(const QString& s, QChar ch);

// ---- cutting fields: s loses the field and the delimiter behind it

// The text before the first delim (all of s without one). No trimming.
QString CutNextToken(QString& s, QChar delim);
// The next field, possibly enclosed in quote characters, with delims inside
// the quotes and doubled quotes ("") belonging to it. Leading blanks of s are
// dropped; a quoted field is de-quoted, an unquoted one kept as it stands.
QString CutNextQuotedToken(QString& s, QChar delim, QChar quote);
// The next field as a signed 64-bit integer (TryStrToInt64 syntax); def for
// an empty or malformed field, which sets error (never cleared here). An
// empty s gives def and leaves error alone.
qint64 CutNextInt(QString& s, QChar delim, qint64 def);
qint64 CutNextIntEx(QString& s, QChar delim, qint64 def, bool& error);
// As CutNextIntEx, the field ending at the first character of delims.
qint64 CutNextIntDelims(QString& s, const QString& delims, qint64 def, bool& error);
// The next text of s from pos on that begins and ends with ch, both included;
// pos is then set behind it. Empty, with pos unchanged, when there is none.
QString NextEnclosedToken(const QString& s, QChar ch, qsizetype& pos);
// Every such token of s from its start on, in order: the pairs of ch up to
// the first one without a partner.
QStringList EnclosedTokens(const QString& s, QChar ch);
// The fields of s (CutNextQuotedToken) joined with CR LF. count is the number
// of fields, where an empty first field yields its line but is not counted.
QString FieldsToLines(const QString& s, QChar delim, QChar quote, int& count);
QString CommaFieldsToLines(const QString& s, int& count);
// The items of a comma text (separated by commas or blanks, double quotes
// around items that hold either) sorted without regard to case, duplicates
// dropped, written back as comma text.
QString SortCommaText(const QString& commaText);
// The items of a comma text as above, and items written as comma text
// (an item that holds a blank, a comma or a double quote in double quotes).
QStringList CommaTextToList(const QString& commaText);
QString ListToCommaText(const QStringList& items);

// ---- editing

QString DeleteChars(const QString& s, const QString& chars);
QString DeleteAllChars(const QString& s, QChar ch);
QString ReplaceEachChar(const QString& s, QChar oldChar, QChar newChar);
QString RemoveLeadingChars(const QString& s, QChar ch);
QString RemoveTrailingChars(const QString& s, QChar ch);
// Without any U+0020; other white space stays.
QString RemoveSpaces(const QString& s);
// Without any character below U+0020.
QString RemoveControlChars(const QString& s);
// Each CR replaced by sep, then RemoveControlChars.
QString MakeSingleLine(const QString& s, QChar sep);
// The first character upper case when it is one of a to z.
QString CapitalizeFirst(const QString& s);
// mode 1: lower case, 2: upper case (user's locale); else s unchanged.
QString ConvertCase(const QString& s, int mode);
// Case change of names, stored as its ordinal (the mode of ConvertCase).
enum class TTextChange { tcNone, tcLower, tcUpper };
QString MakeSpaces(int count);
// s followed by blanks up to width characters; never cut.
QString PadRightSpaces(const QString& s, int width);
QString RepeatChar(QChar ch, int count);
// s in double quotes (inner ones doubled) when it holds one of chars, and
// always when chars is empty; an empty s stays empty.
QString QuoteIfContains(const QString& s, const QString& chars);
QString QuoteIfSpaces(const QString& s);
// Each character of chars replaced by "%" and its code as four upper-case
// hexadecimal digits (a blank becomes "%0020"). A "%" in chars is escaped
// before the others, so UnescapeChars always gives s back.
QString EscapeChars(const QString& s, const QString& chars);
// The reverse of EscapeChars; a "%" not followed by four hexadecimal digits
// stays as it is.
QString UnescapeChars(const QString& s);
// A number text with sep between groups of three digits, in the integer part
// (unless fractionOnly) and in the fraction behind the user's decimal
// separator: "-1234567.1234" becomes "-1,234,567.123,4".
QString InsertDigitGroups(const QString& s, QChar sep, bool fractionOnly);
// token is a name in "%" signs; when that environment variable is set and
// not empty, each occurrence of token (without regard to case) is replaced
// by its value. Names are looked up as written: POSIX names have case.
QString ReplaceEnvVar(const QString& s, const QString& token);
// Every "%name%" of s whose variable is set replaced by its value. Tokens are
// found in the input only, so a value holding "%" is never expanded again.
// The result is text: a caller that runs it splits it into arguments first.
QString ReplaceEnvVars(const QString& s);

// ---- count texts (formatted with SafeFormat: a broken format gives a text)

// oneText for 1; zeroText for 0 when not empty; else manyFmt with count, and
// with group set and 10000 or more, each "%u" written with digit groups.
QString FormatCountText(const QString& zeroText, const QString& oneText, const QString& manyFmt,
                        qint32 count, bool group);
// As FormatCountText; oneFmt gets [name], manyFmt [count, name].
QString FormatCountTextEx(const QString& zeroText, const QString& oneFmt, const QString& manyFmt,
                          qint32 count, const QString& name, bool group);
// "1 file", "0 files", "12,345 files".
QString FormatCountUnit(const QString& singular, const QString& plural, qint32 count, bool group);

// ---- command-line options
//
// A program walks its parameters in order; one that begins with "/" or "-"
// is an option, whose word (without that character) is tested against the
// program's keywords in its own fixed order: MatchesOptionValue for keywords
// that take a value, MatchesOption for the others. The first keyword that
// matches decides, so an abbreviation that fits several means the one tested
// first. Keywords are written in lower case.

// option, lower-cased, is a leading part of keyword ("PORT", "portable").
// An empty option matches no keyword.
bool MatchesOption(const QString& option, const QString& keyword);
// For "name:value": true when MatchesOption(name, keyword) and the value is
// not empty; option then holds only the value (which may hold colons).
// Otherwise false, with option unchanged.
bool MatchesOptionValue(QString& option, const QString& keyword);
// The index of the first of words that value is a leading part of
// (MatchesOption), or -1: the value words of an option ("/end:shut").
int MatchOptionWord(const QString& value, std::initializer_list<const char*> words);
// The decimal number at the start of an option's value ("10" of "10x"), or
// fallback when it begins with no digit.
int LeadingNumber(const QString& value, int fallback);

// ---- sorting

// True when the first record must stand before the second (a strict order).
using TRecordCompare = std::function<bool(const void* a, const void* b)>;
// Sorts count records of elemSize bytes lying back to back at base, in place.
// The order of equal records is not kept.
void QuickSortRecords(void* base, qsizetype count, qsizetype elemSize, const TRecordCompare& compare);
