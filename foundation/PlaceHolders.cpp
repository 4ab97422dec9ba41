/*
 * Replaces the "%...%" tokens in paths, log texts and program arguments by their values. Apart
 * from ExpandEnvVars, which walks the text by itself, each Expand function builds a TExpansion,
 * lets groups of tokens claim places in a fixed order and joins the output in Result. The first
 * claim on a place wins, so special values must be replaced before the general date and time
 * lists. Overloads without now read PlaceholderNow once, so the tokens of one text agree on the
 * moment.
 */
#include "foundation/PlaceHolders.h"

#include "foundation/DayNames.h"
#include "foundation/DriveUtils.h"
#include "foundation/InitProg.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemUtils.h"
#include "foundation/DesktopUtils.h"

#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <map>

// The position in this list is the index that DateValue switches on, and likewise for TimeValue,
// PathValue and SystemValue with their lists. A token that is inserted or moved here needs its
// case changed too.
const QStringList DatePlaceholders = {
    "%date%", "%yaw%",   "%dow%",   "%ldow%",  "%dnw%", "%day%",  "%week%",
    "%dom%",  "%wom%",   "%month%", "%lmonth%", "%year%", "%user%", "%computer%"};
// Entries 3 to 7 are the templates of the cycles. ExpandDateTokens and HasDatePlaceholder address
// them by these positions and take their first three characters, such as "%d#", as the prefix.
const QStringList TimePlaceholders = {"%time%", "%hour%", "%minute%",  "%d#?%",         "%w#?%",   "%m#?%",
                                      "%y#?%",  "%v#?%",  "%username%", "%computername%", "%volume%", "%mode%"};
const QStringList PathPlaceholders = {"%perspath%", "%apppath%", "%profile%",  "%desktop%",
                                      "%favorites%", "%progfiles%", "%progpath%", "%username%",
                                      "%computername%", "%user%", "%computer%"};
const QStringList SystemPlaceholders = {"%appdata%",       "%localappdata%",      "%allusersprofile%",
                                        "%public%",        "%programfiles%",      "%commonprogramfiles%",
                                        "%programfiles(x86)%", "%commonprogramfiles(x86)%", "%programdata%",
                                        "%userprofile%"};
const QStringList MailPlaceholders = {"%taskname%", "%username%", "%computername%", "%start%",
                                      "%end%",      "%duration%", "%status%",       "%computer%"};
const QStringList DevicePlaceholders = {"%device%", "%date%", "%yaw%",   "%dow%",   "%ldow%",  "%dnw%", "%day%",
                                        "%week%",   "%dom%",  "%wom%",   "%month%", "%lmonth%", "%year%"};
// The values array in ExpandExtProgPlaceholders follows this order.
const QStringList ExtProgPlaceholders = {"%taskname%", "%dest%",     "%zipname%",  "%sysdir%",  "%taskdir%",
                                         "%progpath%", "%username%", "%password%", "%logfile%", "%status%"};
// The values array in ExpandLogPlaceholders follows this order and needs an entry for each token.
const QStringList LogPlaceholders = {"%date%",     "%time%",         "%yaw%",  "%yam%",   "%year%",
                                     "%username%", "%computername%", "%dest%", "%drive%", "%volume%"};

namespace {

// Guards gClock, which SetPlaceholderClock may exchange while other threads expand texts.
QMutex gClockMutex;
TPlaceholderClock gClock;

// One expansion of a text. Tokens are looked for in the text as given only:
// a value, once inserted, is never searched again, so a volume label or an
// environment value that holds "%date%" goes in as it is. Each token claims
// its places in the order of the replacements, as if it ran on the result
// of the one before; places that overlap a claim are no longer free.
class TExpansion {
public:
  explicit TExpansion(const QString& text) : FText(text) {}

  const QString& Text() const { return FText; }
  // The first free place of token (any case) at or after from; -1 when none.
  qsizetype Find(const QString& token, qsizetype from = 0) const
  {
    // A place that is partly claimed is passed over by one character and not by the token's
    // length, so a free place that begins inside it is still found.
    qsizetype i = FText.indexOf(token, from, Qt::CaseInsensitive);
    while (i >= 0 && !IsFree(i, token.size()))
      i = FText.indexOf(token, i + 1, Qt::CaseInsensitive);
    return i;
  }
  // The first free "%" at or after from; -1 when a claim or the end comes first.
  qsizetype FindPercentBeforeClaim(qsizetype from) const
  {
    // The whole stretch from from to the "%" must be free, so a token cannot close behind an
    // inserted value.
    const qsizetype i = FText.indexOf(u'%', from);
    return i >= 0 && IsFree(from, i - from + 1) ? i : -1;
  }
  // The first free "%" at or after from; -1 when none.
  qsizetype FindFreePercent(qsizetype from) const { return Find(QStringLiteral("%"), from); }
  bool IsFree(qsizetype pos, qsizetype length) const
  {
    // Claims never overlap, so two neighbours decide: the first claim at or after pos must not
    // begin inside the stretch, and the one before must end by pos. With a claim at 5 of length 6,
    // position 11 is free, but length 3 from position 3 is not.
    auto next = FClaims.lower_bound(pos);
    if (next != FClaims.end() && next->first < pos + length)
      return false;
    if (next == FClaims.begin())
      return true;
    const auto before = std::prev(next);
    return before->first + before->second.Length <= pos;
  }
  // Every free place of token gets the value, computed once and only when
  // the token is there.
  void Replace(const QString& token, const std::function<QString()>& value)
  {
    // All places are collected before the first claim is made. The token must not be empty, since
    // the search goes on behind it and would never advance.
    QVector<qsizetype> places;
    for (qsizetype i = Find(token); i >= 0; i = Find(token, i + token.size()))
      places.append(i);
    if (places.isEmpty())
      return;
    const QString v = value();
    for (const qsizetype i : places)
      FClaims.emplace(i, TClaim{token.size(), v});
  }
  void Replace(const QString& token, const QString& value)
  {
    Replace(token, [&value] { return value; });
  }
  QString Result() const
  {
    // The map is ordered by place, so one pass copies the text between the claims and puts each
    // value where its token stood.
    QString r;
    qsizetype pos = 0;
    for (const auto& [at, claim] : FClaims) {
      r += QStringView(FText).mid(pos, at - pos);
      r += claim.Value;
      pos = at + claim.Length;
    }
    r += QStringView(FText).mid(pos);
    return r;
  }

private:
  struct TClaim {
    // Length of the token in FText, not of the value.
    qsizetype Length;
    QString Value;
  };
  QString FText;
  std::map<qsizetype, TClaim> FClaims;  // by place in FText
};

QString UserName()
{
  return SafePathComponent(GetCurrentUserName());
}

QString ComputerName()
{
  return SafePathComponent(GetLocalComputerName());
}

QString NoTrailingDelim(const QString& dir)
{
  return dir.isEmpty() ? dir : ExcludeTrailingPathDelimiter(dir);
}

// A variable that is set but empty counts as missing.
QString EnvOr(const char* name, const QString& fallback)
{
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// ALLUSERSPROFILE, else the machine-wide profile.
QString AllUsersProfile()
{
  return EnvOr("ALLUSERSPROFILE", GetAllUsersProfileDir());
}

QString PathValue(int index)
{
  switch (index) {
  case 0: return GetDocumentsFolder();
  case 1: return GetAppDataFolder();
  case 2: return NoTrailingDelim(GetUserProfileDir());
  case 3: return GetDesktopFolder();
  case 4: return GetFavoritesFolder();
  case 5: return GetProgramFilesFolder(0);
  case 6: return NoTrailingDelim(ProgPath());
  case 7:
  case 9: return UserName();
  case 8:
  case 10: return ComputerName();
  default: return QString();
  }
}

QString SystemValue(int index)
{
  switch (index) {
  case 0: return GetAppDataFolder();
  case 1: return NoTrailingDelim(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  case 2:
  case 8: return AllUsersProfile();
  case 3: return EnvOr("PUBLIC", NoTrailingDelim(GetPublicDir()));
  case 4: return GetProgramFilesFolder(4);  // ProgramW6432, else the program-files folder
  case 5: return GetProgramFilesFolder(5);
  case 6: return GetProgramFilesFolder(2);
  case 7: return GetProgramFilesFolder(3);
  case 9: return NoTrailingDelim(GetUserProfileDir());
  default: return QString();
  }
}

QString DateValue(int index, const QDateTime& now)
{
  const QDate d = now.date();
  switch (index) {
  case 0: return d.toString(QStringLiteral("yyyy-MM-dd"));
  // The year here is that of the ISO week, so around New Year it can differ from the one %year%
  // gives.
  case 1: return YearAndWeekText(d);
  // Some locales abbreviate day names with a dot; without RemoveDots a file name would seem to get
  // an extension there.
  case 2: return RemoveDots(GetShortDayName(d.dayOfWeek()));
  case 3: return RemoveDots(GetLongDayName(d.dayOfWeek()));
  case 4: return QString::number(d.dayOfWeek());
  case 5: return FormatZeroPadded(d.dayOfYear(), 3);
  case 6: return FormatZeroPadded(d.weekNumber(), 2);
  case 7: return FormatZeroPadded(d.day(), 2);
  case 8: return QString::number(WeekOfMonth(d));
  case 9: return FormatZeroPadded(d.month(), 2);
  case 10: return RemoveDots(QLocale::system().monthName(d.month(), QLocale::LongFormat));
  case 11: return FormatZeroPadded(d.year(), 4);
  case 12: return UserName();
  case 13: return ComputerName();
  default: return QString();
  }
}

// The reference value of a cycle kind: d w m y v.
int CycleReference(QChar kind, const QDateTime& now, int count)
{
  const QDate d = now.date();
  switch (kind.toLower().unicode()) {
  case u'd': return d.dayOfYear();
  case u'w': return d.weekNumber();
  case u'm': return d.month();
  case u'y': return d.year();
  default: return count;
  }
}

void ExpandCycle(TExpansion& e, const QString& prefix, const QDateTime& now, int count)
{
  // The first free place decides which token is meant. Its text, number included, is then replaced
  // wherever it stands.
  const qsizetype i = e.Find(prefix);
  if (i < 0)
    return;
  // Starts at the "#", so the "%" that opens the token is not taken for the closing one.
  const qsizetype j = e.FindPercentBeforeClaim(i + 2);
  if (j < 0)
    return;  // not closed: the text stays
  QString value;
  qint64 n = 0;
  // A missing, unreadable or non-positive number leaves value empty, and the token is removed.
  if (j > i + 3 && TryStrToInt64(e.Text().mid(i + 3, j - i - 3), &n) && n >= 1) {
    // The width follows the length of the cycle and not the value, so names sort evenly: "%m#12%"
    // gives "03" in March.
    const int digits = n >= 100 ? 3 : n >= 10 ? 2 : 1;
    const qint64 x = CycleReference(prefix[1], now, count);
    // Maps x to 1..n. Day 10 of the year with "%d#7%" gives 9 % 7 + 1 = 3. Adding n before the
    // second % keeps the result in range for x below 1: x = 0 gives 7.
    value = FormatZeroPadded(((x - 1) % n + n) % n + 1, digits);
  }
  e.Replace(e.Text().mid(i, j - i + 1), value);
}

QString TimeValue(int index, const QDateTime& now)
{
  switch (index) {
  case 0: return now.toString(QStringLiteral("HHmmss"));
  case 1: return now.toString(QStringLiteral("HH"));
  case 2: return now.toString(QStringLiteral("mm"));
  case 8: return UserName();
  case 9: return ComputerName();
  default: return QString();  // templates, %volume% and %mode%: removed
  }
}

// The date page, the cycles (for Count > 0) and the time page.
void ExpandDateTokens(TExpansion& e, int count, const QDateTime& now)
{
  // The value is computed only when the token occurs, so an unused name or date costs nothing.
  for (int i = 0; i < DatePlaceholders.size(); ++i)
    e.Replace(DatePlaceholders[i], [&] { return DateValue(i, now); });
  // With a count of 0 a cycle such as "%d#7%" stays in the text, while the bare template "%d#?%"
  // is still removed by the loop below.
  if (count > 0)
    for (int i = 3; i <= 7; ++i)
      ExpandCycle(e, TimePlaceholders[i].left(3), now, count);
  for (int i = 0; i < TimePlaceholders.size(); ++i)
    e.Replace(TimePlaceholders[i], [&] { return TimeValue(i, now); });
}

// The "%evar(NAME)%" pairs: a pair runs from a "%" to the next one and the
// walk goes on after it; a pair around an inserted value is none.
void ExpandEvarTokens(TExpansion& e)
{
  // The pairs are gathered first and replaced afterwards, because each claim would change which
  // "%" signs are free during the walk.
  QStringList pairs;
  for (qsizetype open = e.FindFreePercent(0); open >= 0;) {
    const qsizetype close = e.FindFreePercent(open + 1);
    if (close < 0)
      break;
    const QString pair = e.Text().mid(open, close - open + 1);
    // Both ends can be free with a claim between them, as in "%evar(%volume%)%" once %volume% is
    // replaced; such a pair is dropped.
    if (e.IsFree(open, pair.size()) && pair.startsWith(QLatin1String("%evar"), Qt::CaseInsensitive))
      pairs << pair;
    open = e.FindFreePercent(close + 1);
  }
  for (const QString& pair : pairs) {
    const QString value = GetEvarValue(pair.mid(1, pair.size() - 2));
    // A variable that is unset or empty leaves its token in the text. A value such as "/usr/bin"
    // goes in as "_usr_bin" and so adds no folders.
    if (!value.isEmpty())
      e.Replace(pair, SafePathComponent(value));
  }
}

// The label of the volume a destination lies on; empty when unknown.
QString DestVolumeName(const QString& dest)
{
  if (IsVolumePath(dest)) {
    // The label comes back through the second argument and counts only when the result is 1.
    QString path = dest;
    QString label;
    return ResolveVolumePath(path, label, false) == 1 ? label : QString();
  }
  if (!IsLocalDrive(dest))
    return QString();
  QString label;
  return GetVolumeLabel(dest, label) ? label : QString();
}

}  // namespace

// An empty clock brings back the system time.
void SetPlaceholderClock(TPlaceholderClock clock)
{
  QMutexLocker lock(&gClockMutex);
  gClock = std::move(clock);
}

QDateTime PlaceholderNow()
{
  // The clock is copied under the lock and called after it is released, so a clock that itself
  // calls SetPlaceholderClock does not block on the mutex.
  TPlaceholderClock clock;
  {
    QMutexLocker lock(&gClockMutex);
    clock = gClock;
  }
  return clock ? clock() : QDateTime::currentDateTime();
}

QString FormatZeroPadded(qint64 value, int digits)
{
  return IntToZeroPaddedStr(value, digits);
}

QString RemoveDots(const QString& s)
{
  QString r = s;
  return r.remove(u'.');
}

// Takes what stands between the first "(" and the next ")"; the word before it is for the caller
// to check. A name with "=" is refused, as no environment variable can have one.
QString GetEvarValue(const QString& token)
{
  const qsizetype open = token.indexOf(u'(');
  if (open < 0)
    return QString();
  const qsizetype close = token.indexOf(u')', open + 1);
  if (close < 0)
    return QString();
  const QString name = token.mid(open + 1, close - open - 1);
  if (name.isEmpty() || name.contains(u'='))
    return QString();
  return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString YearAndWeekText(const QDate& date)
{
  int year = 0;
  const int week = date.weekNumber(&year);
  return FormatZeroPadded(year, 4) + u'-' + FormatZeroPadded(week, 2);
}

int WeekOfMonth(const QDate& date)
{
  // A week belongs to the month that holds its Thursday. When the 1st is a Friday after a month of
  // 31 days, the Thursday is the 31st and the result is 30 / 7 + 1 = 5.
  const QDate thursday = date.addDays(4 - date.dayOfWeek());
  return (thursday.day() - 1) / 7 + 1;
}

QString ExpandDatePlaceholders(const QString& text, int count)
{
  return ExpandDatePlaceholders(text, count, PlaceholderNow());
}

QString ExpandDatePlaceholders(const QString& text, int count, const QDateTime& now)
{
  TExpansion e(text);
  ExpandDateTokens(e, count, now);
  return e.Result();
}

// Tokens outside the two lists, %date% for example, stay as they are for a later expansion.
QString ExpandPathPlaceholders(const QString& path)
{
  if (path.isEmpty())
    return path;
  TExpansion e(path);
  for (int i = 0; i < PathPlaceholders.size(); ++i)
    e.Replace(PathPlaceholders[i], [i] { return PathValue(i); });
  for (int i = 0; i < SystemPlaceholders.size(); ++i)
    e.Replace(SystemPlaceholders[i], [i] { return SystemValue(i); });
  return e.Result();
}

bool HasDatePlaceholder(const QString& text)
{
  for (const QString& token : DatePlaceholders)
    if (text.contains(token, Qt::CaseInsensitive))
      return true;
  for (int i = 0; i < TimePlaceholders.size(); ++i) {
    // For the kinds d, w, m and y the prefix is enough, so "%d#7%" is found. The kind v follows
    // the count and not the date; only its bare template is looked for.
    const bool cycleTemplate = i >= 3 && i <= 6;
    const QString token = cycleTemplate ? TimePlaceholders[i].left(3) : TimePlaceholders[i];
    if (text.contains(token, Qt::CaseInsensitive))
      return true;
  }
  return false;
}

// Gives the folders before the first component with a "%", closed by "/": "/backup/%date%/x" gives
// "/backup/", and "%date%/x" gives an empty text.
QString GetFixedPathPart(const QString& path)
{
  if (!path.contains(u'%'))
    return path;
  QString result;
  for (const QString& part : path.split(PathDelim)) {
    if (part.contains(u'%'))
      break;
    result += part + PathDelim;
  }
  return result;
}

QString ExpandVolumePlaceholders(const QString& text, const QString& volumeName, int count)
{
  return ExpandVolumePlaceholders(text, volumeName, count, PlaceholderNow());
}

QString ExpandVolumePlaceholders(const QString& text, const QString& volumeName, int count, const QDateTime& now)
{
  TExpansion e(text);
  // Must come before ExpandDateTokens, whose time list would replace %volume% by nothing.
  e.Replace(QStringLiteral("%volume%"), SafePathComponent(volumeName));
  ExpandEvarTokens(e);
  ExpandDateTokens(e, count, now);
  return e.Result();
}

// Unlike the "%evar(NAME)%" tokens, values go in unchanged here, with any "/" they hold. They are
// not searched again, since pos moves on in the given text.
QString ExpandEnvVars(const QString& text)
{
  QString result;
  qsizetype pos = 0;
  for (;;) {
    const qsizetype open = text.indexOf(u'%', pos);
    if (open < 0)
      break;
    const qsizetype close = text.indexOf(u'%', open + 1);
    if (close < 0)
      break;
    result += text.mid(pos, open - pos);
    const QString name = text.mid(open + 1, close - open - 1);
    const QString value =
        name.isEmpty() || name.contains(u'=') ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
    // An unknown name keeps its text with both "%" signs, and so does "%%".
    result += value.isEmpty() ? text.mid(open, close - open + 1) : value;
    pos = close + 1;
  }
  return result + text.mid(pos);
}

QString ExpandLogPlaceholders(const QString& text, const QString& dest)
{
  return ExpandLogPlaceholders(text, dest, PlaceholderNow());
}

QString ExpandLogPlaceholders(const QString& text, const QString& dest, const QDateTime& now,
                              const QVector<TPlaceholderValue>& first)
{
  const QDate d = now.date();
  // The functions refer to d, now and dest, so they must not outlive this call. Being functions,
  // they look up the volume label only for a text that asks for it.
  const std::function<QString()> values[] = {
      [&] { return d.toString(QStringLiteral("yyyy-MM-dd")); },
      [&] { return now.toString(QStringLiteral("HHmmss")); },
      [&] { return YearAndWeekText(d); },
      [&] { return FormatZeroPadded(d.year(), 4) + u'-' + FormatZeroPadded(d.month(), 2); },
      [&] { return FormatZeroPadded(d.year(), 4); },
      [] { return UserName(); },
      [] { return ComputerName(); },
      [&] { return dest; },
      [&] { return ExtractFileDrive(dest); },
      [&] { return SafePathComponent(DestVolumeName(dest)); },
  };
  TExpansion e(text);
  // The caller's own tokens claim first and so win over a token of the same name in the list.
  for (const TPlaceholderValue& own : first)
    e.Replace(own.Token, own.Value);
  for (int i = 0; i < LogPlaceholders.size(); ++i)
    e.Replace(LogPlaceholders[i], values[i]);
  return e.Result();
}

QString ExpandExtProgPlaceholders(const QString& argument, const TExtProgValues& progValues, TPasswordUse use)
{
  return ExpandExtProgPlaceholders(argument, progValues, use, PlaceholderNow());
}

QString ExpandExtProgPlaceholders(const QString& argument, const TExtProgValues& progValues, TPasswordUse use,
                                  const QDateTime& now)
{
  // The empty slot is %password%, which is handled last by its use.
  const QString* const values[] = {&progValues.TaskName, &progValues.Dest,     &progValues.ZipName, &progValues.SysDir,
                                   &progValues.TaskDir,  &progValues.ProgPath, &progValues.UserName, nullptr,
                                   &progValues.LogFile,  &progValues.Status};
  TExpansion e(argument);
  // Runs before the date tokens so that %username% gets the value from progValues and not the
  // current user. An empty value claims its place too, and the token vanishes.
  for (int i = 0; i < ExtProgPlaceholders.size(); ++i)
    if (values[i])
      e.Replace(ExtProgPlaceholders[i], *values[i]);
  // A count of 0 leaves the cycles untouched.
  ExpandDateTokens(e, 0, now);
  // The real password goes in only for Revealed; any other use gets MaskedPassword.
  e.Replace(QStringLiteral("%password%"), use == TPasswordUse::Revealed ? progValues.Password : MaskedPassword);
  return e.Result();
}
