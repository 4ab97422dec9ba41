/*
 * Turns the suffix patterns of security copies into names and masks, and recognises or removes
 * such suffixes in existing names. A pattern may hold a fixed stem, date and time placeholders and
 * a "#" counter; the expanding functions fill in the dates, while the mask and matching functions
 * describe what the filled-in text looks like, so both sides must keep the same date forms. The
 * history limits travel in the same setting text and are split off and joined again here. Nothing
 * is kept between calls, and the current time is passed in except in one overload that reads the
 * clock.
 */
#include "backup/SecSuffix.h"

#include "backup/SecurityCopies.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"

#include <QDate>
#include <QRegularExpression>

namespace {

const QString FDate = QStringLiteral("%fdate%");
const QString BDate = QStringLiteral("%bdate%");
const QString BTime = QStringLiteral("%btime%");

QString ReplaceNoCase(QString text, const QString& placeholder, const QString& value)
{
  return text.replace(placeholder, value, Qt::CaseInsensitive);
}

// Fills in the run's date and time but leaves "%fdate%" as it is. The time is written with "-",
// since ":" is not allowed in Windows file names.
QString ExpandNow(const QString& pattern, const QDateTime& now)
{
  QString s = ReplaceNoCase(pattern, BDate, now.toString(QStringLiteral("yyyy-MM-dd")));
  return ReplaceNoCase(s, BTime, now.toString(QStringLiteral("HH-mm-ss")));
}

QString ExpandFileDate(const QString& pattern, const QDateTime& fileTime, const QDateTime& now)
{
  // A file without a valid time gets the current one, so the name never has a gap where the date
  // belongs.
  const QDateTime t = fileTime.isValid() ? fileTime : now;
  return ReplaceNoCase(pattern, FDate, t.toString(QStringLiteral("yyyy-MM-dd-HH-mm")));
}

QString ExpandAll(const QString& pattern, const QDateTime& fileTime, const QDateTime& now)
{
  // The order does no harm: the inserted dates are digits and "-", so they cannot form another
  // placeholder.
  return ExpandNow(ExpandFileDate(pattern, fileTime, now), now);
}

// A format's mask: every letter of "yyyy-mm-dd" and the like as "?".
QString LettersToQuestionMarks(QString format)
{
  for (QChar& c : format)
    if (c.isLetter())
      c = u'?';
  return format;
}

// Accepts ASCII digits only, unlike QChar::isDigit, which also takes the digits of other scripts.
bool IsDigit(QChar c)
{
  return c >= u'0' && c <= u'9';
}

// The number of text, def when it is none.
int NumberOr(QStringView text, int def)
{
  bool ok = false;
  // The whole text has to be a number: "4x" and an empty text give def.
  const int n = text.toInt(&ok);
  return ok ? n : def;
}

// A suffix without a fixed stem ("#", "%fdate%") as a name part of its own:
// "." + the counter's digits (or the "#" itself) or the dates' digits, up to
// the next "." or the end. Only a part of that form can be a copy's suffix.
QRegularExpression StemlessSuffixPart(const QString& pattern)
{
  // These digit groups must match the formats in ExpandNow and ExpandFileDate; a changed format
  // would leave existing copies unrecognised.
  static const struct {
    const QString& Placeholder;
    const char* Digits;
  } dates[] = {{FDate, "[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}"},
               {BDate, "[0-9]{4}-[0-9]{2}-[0-9]{2}"},
               {BTime, "[0-9]{2}-[0-9]{2}-[0-9]{2}"}};
  QString re = QStringLiteral("\\.");
  for (qsizetype i = 0; i < pattern.size();) {
    bool placed = false;
    for (const auto& d : dates)
      if (QStringView(pattern).mid(i).startsWith(d.Placeholder, Qt::CaseInsensitive)) {
        re += QLatin1String(d.Digits);
        i += d.Placeholder.size();
        placed = true;
        break;
      }
    if (placed)
      continue;
    // A single version (no history count) keeps the "#" in its name.
    re += pattern[i] == u'#' ? QStringLiteral("(?:[0-9]+|#)") : QRegularExpression::escape(pattern.mid(i, 1));
    ++i;
  }
  // The lookahead leaves the next "." unconsumed, so neighbouring parts can each match. For "#"
  // the expression finds ".12" in "a.12.txt" but nothing in "a.1b.txt".
  return QRegularExpression(re + QStringLiteral("(?=\\.|$)"), QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

// The fixed text before the first placeholder or counter: "bak%bdate%" and "bak#" give "bak", "#"
// gives an empty stem, and a pattern with neither is returned whole.
QString GetSuffixStem(const QString& pattern)
{
  qsizetype p = pattern.indexOf(u'%');
  if (p < 0)
    p = pattern.indexOf(u'#');
  return p < 0 ? pattern : pattern.left(p);
}

QString SuffixToMask(const QString& pattern)
{
  QString s = ReplaceNoCase(pattern, FDate, LettersToQuestionMarks(QStringLiteral("yyyy-mm-dd-hh-nn")));
  s = ReplaceNoCase(s, BDate, LettersToQuestionMarks(QStringLiteral("yyyy-mm-dd")));
  return ReplaceNoCase(s, BTime, LettersToQuestionMarks(QStringLiteral("hh-nn-ss")));
}

bool HasCopySuffix(const QString& fileName, const QString& pattern, bool stripExt)
{
  const QString stem = GetSuffixStem(pattern);
  const QString name = stripExt ? RemoveFileExt(fileName) : fileName;
  if (stem.isEmpty())
    return !pattern.isEmpty() && StemlessSuffixPart(pattern).match(name).hasMatch();
  // Only the start of the name part is compared, so with the stem "bak" both "a.bak.txt" and
  // "a.bak12.txt" count as copies.
  return name.contains(u'.' + stem, Qt::CaseInsensitive);
}

QString RemoveCopySuffix(const QString& fileName, const QString& pattern)
{
  const QString stem = GetSuffixStem(pattern);
  if (stem.isEmpty()) {
    if (pattern.isEmpty())
      return fileName;
    // The counter goes right before the extension: "a.1.txt", "a.1.2.txt".
    const QString name = RemoveFileExt(fileName);
    QRegularExpressionMatch last;
    for (const QRegularExpressionMatch& m : StemlessSuffixPart(pattern).globalMatch(name))
      last = m;
    // The name without its extension is the start of fileName, so positions found in it are valid
    // there. "a.1.2.txt" with "#" loses the last match ".2" and becomes "a.1.txt".
    return last.hasMatch() ? name.left(last.capturedStart()) + fileName.mid(last.capturedEnd()) : fileName;
  }
  const qsizetype p = fileName.indexOf(u'.' + stem, 0, Qt::CaseInsensitive);
  if (p < 0)
    return fileName;
  // The search starts behind the stem, which may itself contain a ".". For "a.bak2.txt" and "bak#"
  // it finds the "." of ".txt", leaving "a.txt"; in "a.txt.bak2" there is none, so the rest of the
  // name goes.
  qsizetype end = fileName.indexOf(u'.', p + 1 + stem.size());
  if (end < 0)
    end = fileName.size();
  return fileName.left(p) + fileName.mid(end);
}

// An empty pattern returns the program's default as it stands, with no placeholders filled in. No
// file time is known here, so "%fdate%" is not replaced.
QString ExpandBakSuffix(const QString& pattern, const TTnSecCopySettings& defaults, const QDateTime& now)
{
  if (pattern.isEmpty())
    return defaults.BakSuffix;
  return ExpandNow(pattern, now);
}

QString ExpandBakFileSuffix(const QString& pattern, const QDateTime& fileTime, const TTnSecCopySettings& defaults,
                            const QDateTime& now)
{
  if (pattern.isEmpty())
    return defaults.BakSuffix;
  return ExpandAll(pattern, fileTime, now);
}

bool TryGetCopyDateTime(const QString& name, int index, TDateTime& date)
{
  date = 0;
  // The index counts from 1. For "a.2024-03-05" and index 3 the date starts at offset 2 and just
  // fits: 2 + 10 is the length of 12. The separators are skipped, not compared.
  const qsizetype i = qsizetype(index) - 1;
  if (i < 0 || i + 10 > name.size())
    return false;
  bool okY = false, okM = false, okD = false;
  const int y = QStringView(name).mid(i, 4).toInt(&okY);
  const int m = QStringView(name).mid(i + 5, 2).toInt(&okM);
  const int d = QStringView(name).mid(i + 8, 2).toInt(&okD);
  if (!okY || !okM || !okD || !QDate::isValid(y, m, d))
    return false;
  date = DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(0, 0)));
  return true;
}

bool TryGetCopyDate(const QString& name, int index, quint32& unixTime)
{
  TDateTime date = 0;
  unixTime = 0;
  if (!TryGetCopyDateTime(name, index, date))
    return false;
  const double seconds = (date - UnixDateDelta) * 86400.0;
  // Checked before the cast, because converting a double outside the range of quint32 is
  // undefined.
  if (seconds < 0 || seconds > 4294967295.0)
    return false;
  unixTime = quint32(qRound64(seconds));
  return true;
}

// Takes "bak#12/8/3" apart into the suffix "bak#", at most 12 versions, an age of 8 weeks and at
// least 3 versions. Whatever is not given keeps the values set first.
void SplitSecSuffix(QString& suffix, int& maxHist, int& minHist, int& ageInWeeks)
{
  maxHist = 1;
  minHist = 1;
  ageInWeeks = 0;
  const qsizetype p = suffix.indexOf(u'#');
  if (p >= 0) {
    qsizetype q = p;
    // The counter begins with 1 to 9 and has at most two digits, so it lies between 1 and 99;
    // after "#0" it stays 1.
    if (q + 1 < suffix.size() && suffix[q + 1] >= u'1' && suffix[q + 1] <= u'9') {
      maxHist = suffix[++q].digitValue();
      if (q + 1 < suffix.size() && IsDigit(suffix[q + 1]))
        maxHist = 10 * maxHist + suffix[++q].digitValue();
      if (q + 1 < suffix.size() && suffix[q + 1] > u'.') {
        const qsizetype r = suffix.indexOf(u'/', q + 2);
        if (r >= 0) {
          ageInWeeks = NumberOr(QStringView(suffix).mid(q + 2, r - q - 2), 0);
          if (r + 1 < suffix.size())
            minHist = NumberOr(QStringView(suffix).mid(r + 1), 1);
        }
      }
    }
    suffix = suffix.left(p + 1);
    return;
  }
  // Without a "#" there is no version count, but age and minimum may still follow: "bak/8/3" gives
  // "bak", 8 and 3.
  const qsizetype r1 = suffix.indexOf(u'/');
  if (r1 < 0)
    return;
  const qsizetype r2 = suffix.indexOf(u'/', r1 + 1);
  if (r2 >= 0) {
    ageInWeeks = NumberOr(QStringView(suffix).mid(r1 + 1, r2 - r1 - 1), 0);
    // Kept here too: a minimum the user set must not be dropped.
    if (r2 + 1 < suffix.size())
      minHist = NumberOr(QStringView(suffix).mid(r2 + 1), 1);
  }
  suffix = suffix.left(r1);
}

// The reverse of SplitSecSuffix: "bak#" with 12, 3 and 8 gives "bak#12/8/3". The age comes before
// the minimum in the text, unlike the parameters. A count below 2 is left out, as is the minimum
// when there is no age.
QString JoinSecSuffix(const QString& suffix, int maxHist, int minHist, int ageInWeeks)
{
  QString s = suffix;
  if (maxHist >= 2)
    s += QString::number(maxHist);
  if (ageInWeeks > 0)
    s += u'/' + QString::number(ageInWeeks) + u'/' + QString::number(minHist);
  return s;
}

void SetDefaultBakSettings(TSecSettings& settings, const TTnSettings& program)
{
  settings.DirMode = TSecDirMode::sdNone;
  settings.DirPrefix = program.SecCopySettings.BakPrefix;
  settings.DirSuffix = program.SecCopySettings.BakSuffix;
  settings.FileSuffix = program.SecCopySettings.BakSuffix;
  settings.MaxHist = 1;
  settings.MinHist = 1;
  settings.AgeInWeeks = 0;
}

// Unlike the backup defaults, the folder suffix is cleared here; only the prefix marks a folder.
void SetDefaultSyncSettings(TSecSettings& settings, const TTnSettings& program)
{
  settings.DirMode = TSecDirMode::sdNone;
  settings.DirPrefix = program.SecCopySettings.SyncPrefix;
  settings.DirSuffix.clear();
  settings.FileSuffix = program.SecCopySettings.SyncSuffix;
  settings.MaxHist = 1;
  settings.MinHist = 1;
  settings.AgeInWeeks = 0;
}

QString SyncSuffixToMask(const QString& pattern, const TTnSecCopySettings& defaults)
{
  return pattern.isEmpty() ? defaults.SyncSuffix : SuffixToMask(pattern);
}

QString ExpandSyncSuffix(const QString& pattern, const QDateTime& fileTime, const QDateTime& now)
{
  return pattern.isEmpty() ? QString() : u'.' + ExpandAll(pattern, fileTime, now);
}

// A leading "+" puts the suffix behind the extension: "a.txt" becomes "a.txt.old" with "+old" and
// "a.old.txt" with "old". An empty pattern, or "+" alone, leaves the name unchanged.
QString MakeSyncCopyName(const QString& fileName, const QString& pattern, const QDateTime& fileTime,
                         const QDateTime& now)
{
  if (pattern.startsWith(u'+'))
    return fileName + ExpandSyncSuffix(pattern.mid(1), fileTime, now);
  const QString suffix = ExpandSyncSuffix(pattern, fileTime, now);
  return suffix.isEmpty() ? fileName : InsertBeforeExt(fileName, suffix);
}

QString MakeSyncCopyName(const QString& fileName, const QString& pattern, const QDateTime& fileTime)
{
  return MakeSyncCopyName(fileName, pattern, fileTime, QDateTime::currentDateTime());
}

// Tests the two name forms of MakeSyncCopyName by mask. In the "+" form the copy suffix ends the
// name, so the archive's extension is added to the mask: "+old" for a zip gives "*.old.zip".
bool IsNotSyncCopy(const QString& fileName, const QString& pattern, bool isZip, bool isGz, bool isEnc,
                   const TTnSecCopySettings& defaults)
{
  if (pattern.startsWith(u'+')) {
    QString mask = QStringLiteral("*.") + SyncSuffixToMask(pattern.mid(1), defaults);
    if (isZip)
      mask += QStringLiteral(".zip");
    else if (isGz)
      mask += QStringLiteral(".gz*");
    else if (isEnc)
      mask += QStringLiteral(".enc");
    return !FileMatchesMask(mask, fileName);
  }
  const QString mask = u'.' + SyncSuffixToMask(pattern, defaults);
  // Covers a file without an extension of its own, such as "a.old"; the mask below needs something
  // behind the suffix, as in "a.old.txt" or "a.old.txt.zip".
  if (FileMatchesMask(mask, ExtractFileExt(fileName)))
    return false;
  return !FileMatchesMask(u'*' + mask + QStringLiteral(".*"), fileName);
}


QString ExpandSyncDirSuffix(const QString& pattern, const QDateTime& dirTime, const QDateTime& now)
{
  return pattern.isEmpty() ? QString() : u'-' + ExpandAll(pattern, dirTime, now);
}

// For use without a folder time: "%fdate%" stays in the text.
QString ExpandSyncDirSuffixNow(const QString& pattern, const QDateTime& now)
{
  return pattern.isEmpty() ? QString() : u'-' + ExpandNow(pattern, now);
}

// "." and ".." are refused because they name the folder itself and its parent, not a new folder or
// file below it.
bool IsSecNameComponent(const QString& part)
{
  return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") && IsValidFileName(part);
}
