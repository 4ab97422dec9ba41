#pragma once
// Placeholders: words between percent signs in destinations, source folders,
// archive and log names, mail subjects and the command lines of external
// programs, replaced by dates, times, alternating cycle numbers, folders,
// names and values of the task. Tokens match without regard to case; each
// token's value is computed once and replaces every occurrence, token after
// token in table order. Tokens are found only in the text as given: an
// inserted value (a label, an environment value, a name) is never expanded
// again, so a volume labelled "%date%" stays "%date%".
//
// One expansion reads the clock once, so a name made across midnight never
// mixes two days; the clock can be replaced (SetPlaceholderClock).
//
// Values from outside that land in a path (volume labels, environment
// variables, user and computer names) are made safe as one name
// (SafePathComponent): they cannot add "/" or ".." to a path. Folders of
// the user and the system go in as paths.
//
// Stateless but for the clock; any thread may call these.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// ---- token tables (the pages of the placeholder picker)

extern const QStringList DatePlaceholders;     // 14 tokens, "%date%" ... "%computer%"
extern const QStringList TimePlaceholders;     // 12 tokens, "%time%" ... "%mode%"
extern const QStringList PathPlaceholders;     // 11 tokens, "%perspath%" ... "%computer%"
extern const QStringList SystemPlaceholders;   // 10 tokens, "%appdata%" ... "%userprofile%"
extern const QStringList MailPlaceholders;     // 8 tokens
extern const QStringList DevicePlaceholders;   // 13 tokens: "%device%" and the first 12 date tokens
extern const QStringList ExtProgPlaceholders;  // 10 tokens of external programs' command lines
extern const QStringList LogPlaceholders;      // 10 tokens of log names

// ---- the clock

using TPlaceholderClock = std::function<QDateTime()>;
// Replaces the clock (local time); an empty function restores the system's.
void SetPlaceholderClock(TPlaceholderClock Clock);
QDateTime PlaceholderNow();

// ---- expansion

// The date page, the alternating cycles (only for Count > 0; Count is the
// number of the task's current backup run) and the time page. Cycle tokens
// "%d#N%" (days), "%w#N%" (ISO weeks), "%m#N%", "%y#N%" and "%v#N%" (runs)
// give ((X - 1) mod N) + 1 with 1, 2 or 3 digits as N has; a length that is
// no integer, or below 1, gives the empty text. Tokens that get no value
// here (the cycle templates with "?", "%volume%", "%mode%") are removed.
QString ExpandDatePlaceholders(const QString& Text, int Count);
QString ExpandDatePlaceholders(const QString& Text, int Count, const QDateTime& Now);
// The path page, then the system page; folders without a trailing "/".
QString ExpandPathPlaceholders(const QString& Path);
bool HasDatePlaceholder(const QString& Text);
// The leading folders of Path before its first name that holds a "%", each
// with "/"; Path itself when it holds no "%".
QString GetFixedPathPart(const QString& Path);
// "%volume%" by VolumeName, the "%evar(NAME)%" tokens by their variables,
// then ExpandDatePlaceholders.
QString ExpandVolumePlaceholders(const QString& Text, const QString& VolumeName, int Count);
QString ExpandVolumePlaceholders(const QString& Text, const QString& VolumeName, int Count, const QDateTime& Now);
// Every "%NAME%" by the variable NAME when it is set and not empty; other
// pairs stay; a "%" without a partner ends the scan.
QString ExpandEnvVars(const QString& Text);
// A token of the caller's own and its value, replaced in the same pass
// before the tokens of a page (as "%taskname%" in log names).
struct TPlaceholderValue {
  QString Token;
  QString Value;
};
// The log-name tokens for the destination Dest, after the caller's own.
QString ExpandLogPlaceholders(const QString& Text, const QString& Dest);
QString ExpandLogPlaceholders(const QString& Text, const QString& Dest, const QDateTime& Now,
                              const QVector<TPlaceholderValue>& First = {});

// What the tokens of an external program's command line stand for.
struct TExtProgValues {
  QString TaskName;
  QString Dest;
  QString ZipName;
  QString SysDir;
  QString TaskDir;
  QString ProgPath;
  QString UserName;
  QString Password;
  QString LogFile;
  QString Status;
};
// Masked: "%password%" shows as "********" (for logs and windows).
// Revealed: the password itself, only for the hand-over to the program.
enum class TPasswordUse { Masked, Revealed };
inline const QString MaskedPassword = QStringLiteral("********");
// One argument of an external program: the tokens in list order, then the
// date and time tokens with Count 0. The password goes in last, so that no
// placeholder inside it is ever expanded.
QString ExpandExtProgPlaceholders(const QString& Argument, const TExtProgValues& Values, TPasswordUse Use);
QString ExpandExtProgPlaceholders(const QString& Argument, const TExtProgValues& Values, TPasswordUse Use,
                                  const QDateTime& Now);

// ---- helpers

QString FormatZeroPadded(qint64 Value, int Digits);
QString RemoveDots(const QString& S);
// The variable named between "(" and ")" of Token; empty without them.
QString GetEvarValue(const QString& Token);
// The ISO week-numbering year and week, "2026-01" (so 29-31 December may
// belong to the next year and 1-3 January to the previous one).
QString YearAndWeekText(const QDate& Date);
// The week of the month: weeks begin on Monday and belong to the month that
// holds their Thursday.
int WeekOfMonth(const QDate& Date);
