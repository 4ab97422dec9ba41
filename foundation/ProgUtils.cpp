/*
 * Builds the short translated texts the programs show, and reads and writes the command-line
 * options they pass each other. Date texts go through ToQtFormat, which turns the suite's format
 * strings into Qt's on each call, so a change of the global formats shows at once;
 * CompareDateTimeStr takes the reverse way through ParseDisplayDateTime. Counts and sizes go
 * through shared formatters, and sizes follow the preference read by DecimalSizesShown. The one
 * object with state is TArgumentClassifier: it remembers that "--" was seen, so it must get the
 * arguments in order, with a new classifier for each list.
 */
#include "foundation/ProgUtils.h"

#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Interaction.h"
#include "foundation/NumberUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TextFilter.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QFileInfo>


namespace {

// Day counts from 1899-12-30, the zero day of TDateTime.
constexpr TDateTime Year2000 = 36526.0;   // 2000-01-01
constexpr TDateTime Year2500 = 219148.0;  // 2500-01-01

// The suite's date and time formats ("yyyy-mm-dd", "hh:nn am/pm": letters
// without regard to case, "m" after an hour meaning minutes, "n" minutes)
// as a QDateTime format.
QString ToQtFormat(const QString& fmt)
{
  QString out;
  QString literal;
  // Set by an hour field and kept across separators, so in "hh:mm" the "mm" becomes minutes, while
  // in "yyyy-mm-dd" it becomes the month "MM".
  bool afterHour = false;
  const auto flush = [&] {
    if (!literal.isEmpty())
      out += u'\'' + literal + u'\'';
    literal.clear();
  };
  for (qsizetype i = 0; i < fmt.size();) {
    // Tested before single letters; otherwise the "m" of "am/pm" would be read as a month or
    // minute field.
    if (fmt.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
      flush();
      out += QStringLiteral("AP");
      i += 5;
      continue;
    }
    const QChar c = fmt[i].toLower();
    qsizetype n = 1;
    while (i + n < fmt.size() && fmt[i + n].toLower() == c)
      ++n;
    QChar q;
    if (c == u'y' || c == u'd' || c == u'h' || c == u's')
      q = c;
    else if (c == u'n' || (c == u'm' && afterHour))
      q = u'm';
    else if (c == u'm')
      q = u'M';
    if (q.isNull()) {
      // Letters that are no field are gathered and quoted, since Qt could read them as fields of
      // its own.
      if (c.isLetter())
        literal += fmt.mid(i, n);
      else {
        flush();
        out += fmt.mid(i, n);
      }
    } else {
      flush();
      out += QString(n, q);
      // The next field ends the hour's influence: in "hh:nn mm" the "mm" is a month again.
      afterHour = c == u'h';
    }
    i += n;
  }
  flush();
  return out;
}

QString DisplayFormat()
{
  return ToQtFormat(TnDateFormat) + u' ' + ToQtFormat(TnShortTimeFormat);
}

QDateTime ParseDisplayDateTime(const QString& s)
{
  const QString t = s.trimmed();
  const QString date = ToQtFormat(TnDateFormat);
  // fromString accepts only a text that fits the whole format, so the forms with seconds, without
  // seconds and with the date alone are tried in turn. A date alone reads as midnight.
  for (const QString& fmt : {date + u' ' + ToQtFormat(TnLongTimeFormat), DisplayFormat(), date}) {
    const QDateTime dt = QDateTime::fromString(t, fmt);
    if (dt.isValid())
      return dt;
  }
  return QDateTime();
}

}  // namespace

QString GetResultCodeText(int code)
{
  QString text;
  switch (code) {
  case 1: text = _("Task not found"); break;
  case 2: text = _("Destination path not found"); break;
  case 3: text = _("Source directory not found"); break;
  case 4: text = _("Errors during backup"); break;
  case 5: text = _("The backup was aborted by the user or due to an error"); break;
  case 6: text = _("Invalid task configuration"); break;
  default: text = _("Unexpected error"); break;
  }
  return text + u'!';
}

QString GetDirErrorText(int errorCode)
{
  if (errorCode == SysErr::FileNotFound || errorCode == SysErr::PathNotFound)
    return _("Directory \"%s\" not found!");
  return _("Error accessing directory: \"%s\"");
}

QString FileCountText(qint32 count, bool inParens)
{
  const QString text = FormatCountText(_("No files"), _("1 file"), _("%u files"), count, true);
  return inParens ? QStringLiteral(" (") + text + u')' : text;
}

QString FilesCopiedText(qint32 doneCount, qint32 totalCount, qint64 doneBytes, qint64 totalBytes)
{
  const QString fmt = _("%u of %u files copied (%s of %s)");
  const QString done = FileSizeToStr(doneBytes, false), total = FileSizeToStr(totalBytes, false);
  if (doneCount > 9999 || totalCount > 9999) {
    // Both counts change to the grouped form together, even for 5 of 12000. "%n" formats a
    // floating-point number, hence the casts to double, and ".0" leaves out decimals.
    QString grouped = fmt;
    grouped.replace(QStringLiteral("%u"), QStringLiteral("%.0n"));
    return SafeFormat(grouped, {double(doneCount), double(totalCount), done, total});
  }
  return SafeFormat(fmt, {doneCount, totalCount, done, total});
}

QString FileSizeToStr(qint64 size, bool dropZeros)
{
  return SizeToText(size, DecimalSizesShown(), dropZeros, QChar());
}

QString FilesTotalingText(qint32 count, qint64 bytes)
{
  return FormatCountTextEx(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"), count,
                           FileSizeToStr(bytes, false), true);
}

QString FilterDescription(const TTextFilter& filter)
{
  const QString prefix = filter.Regular() ? QStringLiteral("RE: ") : QString();
  switch (filter.Mode()) {
  case TFilterMode::fmInclude: return prefix + SafeFormat(_("only %s"), {filter.Filter()});
  case TFilterMode::fmExclude: return prefix + SafeFormat(_("all except %s"), {filter.Filter()});
  case TFilterMode::fmOff: break;
  }
  // A filter that is off drops the "RE: " prefix.
  return _("All files");
}

QString OrdinalStr(int n)
{
  switch (n) {
  case 0: return _("no ");
  case 1: return _("1st ");
  case 2: return _("2nd ");
  case 3: return _("3rd ");
  default: return QString::number(n) + _("th ");
  }
}

QString TimeStampToStr(TDateTime dateTime)
{
  if (dateTime < 1 || dateTime >= Year2500)
    return _("Invalid timestamp");
  return LocalQtFromDateTime(dateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateTimeToDisplayStr(TDateTime dateTime)
{
  // Earlier values, 0 among them, give an empty text; DateToDisplayStr and LongTimeToDisplayStr
  // have no such limit.
  if (dateTime < Year2000)
    return QString();
  return LocalQtFromDateTime(dateTime).toString(DisplayFormat());
}

QString DateToDisplayStr(TDateTime dateTime)
{
  return LocalQtFromDateTime(dateTime).toString(ToQtFormat(TnDateFormat));
}

QString LongTimeToDisplayStr(TDateTime dateTime)
{
  return LocalQtFromDateTime(dateTime).toString(ToQtFormat(TnLongTimeFormat));
}

QString DateCommentStr(TDateTime dateTime)
{
  if (dateTime <= 0)
    return QString();
  // A fixed format, independent of the user's date format.
  return QStringLiteral(" ; ") + LocalQtFromDateTime(dateTime).toString(QStringLiteral("yyyy-MM-dd"));
}

QString WeekDaysToStr(int days)
{
  // Bits above 6 are ignored. For example, days = 5 has bits 0 and 2 set and gives Monday and
  // Wednesday.
  QStringList names;
  for (int bit = 0; bit < 7; ++bit)
    if (days & (1 << bit))
      names.append(GetShortDayName(bit + 1));  // 1 = Monday
  return names.join(u',');
}

QString GetTransferActionText(bool reverse, bool compress, bool encrypt)
{
  // reverse matters only together with compress or encrypt; a plain copy reads the same both ways.
  // The "%s" places stay in the result for the caller to fill.
  QString words;
  if (compress && encrypt)
    words = reverse ? _("uncompressing") + _(" and ") + _("decrypting") : _("compressing") + _(" and ") + _("encrypting");
  else if (compress)
    words = reverse ? _("uncompressing") : _("compressing");
  else if (encrypt)
    words = reverse ? _("decrypting") : _("encrypting");
  else
    words = _("copying");
  // Capitalized after translation, so the translated words can stay in lower case. An empty
  // translation has no first character to change.
  if (!words.isEmpty())
    words[0] = words[0].toUpper();
  return words + u' ' + _("of \"%s\" (%s) to \"%s\"");
}

QString ExtensionDisplayText(const QString& ext)
{
  if (ext.isEmpty() || ext == QStringLiteral("."))
    return _("<none>");
  // Only one dot goes: ".tar.gz" becomes "tar.gz".
  return ext.startsWith(u'.') ? ext.mid(1) : ext;
}

int CompareDateTimeStr(const QString& s1, const QString& s2)
{
  const QDateTime a = ParseDisplayDateTime(s1);
  const QDateTime b = ParseDisplayDateTime(s2);
  // An unreadable text counts as day 0, so it sorts before a date of this century, and two
  // unreadable texts compare equal.
  const TDateTime t1 = a.isValid() ? DateTimeFromQt(a) : 0;
  const TDateTime t2 = b.isValid() ? DateTimeFromQt(b) : 0;
  return t1 < t2 ? -1 : t1 > t2 ? 1 : 0;
}

QString CmdOption(const QString& name)
{
  return u'/' + name;
}

QString CmdOptionValue(const QString& name, const QString& value)
{
  return u'/' + name + u':' + value;
}

QString CmdOptionInt(const QString& name, int value)
{
  return CmdOptionValue(name, QString::number(value));
}

TArgumentClassifier::TArgumentClassifier(std::function<bool(const QString&)> isOption)
    : FIsOption(std::move(isOption))
{
}

TArgKind TArgumentClassifier::Classify(const QString& arg, QString& word)
{
  // Preset for the Word results; the Option and Response branches overwrite it.
  word = arg;
  if (arg.isEmpty())
    return TArgKind::Skip;
  // Comes before the test for "--", so a second "--" is a plain word.
  if (FOptionsEnded)
    return TArgKind::Word;
  if (arg == QStringLiteral("--")) {
    FOptionsEnded = true;
    return TArgKind::Skip;
  }
  // A lone "@" names no file and falls through to Word.
  if (arg.size() > 1 && arg[0] == u'@') {
    word = arg.mid(1);
    return TArgKind::Response;
  }
  if (arg[0] != u'/' && arg[0] != u'-')
    return TArgKind::Word;
  const QString body = arg.startsWith(QStringLiteral("--")) ? arg.mid(2) : arg.mid(1);
  if (body.isEmpty())
    return TArgKind::Skip;
  // "/home/a.txt" has a "/" in its name part and is a path, while "/logdir:/var/log" has one only
  // after the ":" and stays an option.
  if (TextBeforeChar(body, u':').contains(u'/'))
    return TArgKind::Word;
  // A known option wins over a file of the same name; the disk is asked only about unknown ones.
  // Without FIsOption this test is skipped, and "/data" is an option even if it exists.
  if (FIsOption && !FIsOption(body) && QFileInfo::exists(arg))
    return TArgKind::Word;
  word = body;
  return TArgKind::Option;
}

QStringList OptionWords(const QStringList& args)
{
  // Made without isOption, so every word that looks like an option is returned, known or not.
  // Words after "--" are left out.
  TArgumentClassifier classifier;
  QStringList words;
  for (const QString& arg : args) {
    QString word;
    if (classifier.Classify(arg, word) == TArgKind::Option)
      words << word;
  }
  return words;
}

bool IsQuietMode(TInteraction mode)
{
  // iaQuietError is also in ShowsErrors: such a job is quiet but still reports its errors.
  return mode == TInteraction::iaQuiet || mode == TInteraction::iaQuietError;
}

bool ShowsErrors(TInteraction mode)
{
  return mode == TInteraction::iaPrompt || mode == TInteraction::iaErrorPrompt || mode == TInteraction::iaQuietError;
}
