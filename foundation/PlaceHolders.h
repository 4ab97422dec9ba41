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
void SetPlaceholderClock(TPlaceholderClock clock);
QDateTime PlaceholderNow();

// ---- expansion

// The date page, the alternating cycles (only for count > 0; count is the
// number of the task's current backup run) and the time page. Cycle tokens
// "%d#N%" (days), "%w#N%" (ISO weeks), "%m#N%", "%y#N%" and "%v#N%" (runs)
// give ((X - 1) mod N) + 1 with 1, 2 or 3 digits as N has; a length that is
// no integer, or below 1, gives the empty text. Tokens that get no value
// here (the cycle templates with "?", "%volume%", "%mode%") are removed.
QString ExpandDatePlaceholders(const QString& text, int count);
QString ExpandDatePlaceholders(const QString& text, int count, const QDateTime& now);
// The path page, then the system page; folders without a trailing "/".
QString ExpandPathPlaceholders(const QString& path);
bool HasDatePlaceholder(const QString& text);
// The leading folders of path before its first name that holds a "%", each
// with "/"; path itself when it holds no "%".
QString GetFixedPathPart(const QString& path);
// "%volume%" by volumeName, the "%evar(NAME)%" tokens by their variables,
// then ExpandDatePlaceholders.
QString ExpandVolumePlaceholders(const QString& text, const QString& volumeName, int count);
QString ExpandVolumePlaceholders(const QString& text, const QString& volumeName, int count, const QDateTime& now);
// Every "%NAME%" by the variable NAME when it is set and not empty; other
// pairs stay; a "%" without a partner ends the scan.
QString ExpandEnvVars(const QString& text);
// A token of the caller's own and its value, replaced in the same pass
// before the tokens of a page (as "%taskname%" in log names).
struct TPlaceholderValue {
  QString Token;
  QString Value;
};
// The log-name tokens for the destination dest, after the caller's own.
QString ExpandLogPlaceholders(const QString& text, const QString& dest);
QString ExpandLogPlaceholders(const QString& text, const QString& dest, const QDateTime& now,
                              const QVector<TPlaceholderValue>& first = {});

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
QString ExpandExtProgPlaceholders(const QString& argument, const TExtProgValues& progValues, TPasswordUse use);
QString ExpandExtProgPlaceholders(const QString& argument, const TExtProgValues& progValues, TPasswordUse use,
                                  const QDateTime& now);

// ---- helpers

QString FormatZeroPadded(qint64 value, int digits);
QString RemoveDots(const QString& s);
// The variable named between "(" and ")" of token; empty without them.
QString GetEvarValue(const QString& token);
// The ISO week-numbering year and week, "2026-01" (so 29-31 December may
// belong to the next year and 1-3 January to the previous one).
QString YearAndWeekText(const QDate& date);
// The week of the month: weeks begin on Monday and belong to the month that
// holds their Thursday.
int WeekOfMonth(const QDate& date);
