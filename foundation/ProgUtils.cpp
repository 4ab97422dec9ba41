#include "foundation/ProgUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextFilter.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QFileInfo>


namespace {

constexpr TDateTime Year2000 = 36526.0;   // 2000-01-01
constexpr TDateTime Year2500 = 219148.0;  // 2500-01-01

// The suite's date and time formats ("yyyy-mm-dd", "hh:nn am/pm": letters
// without regard to case, "m" after an hour meaning minutes, "n" minutes)
// as a QDateTime format.
QString ToQtFormat(const QString& fmt)
{
  QString out;
  QString literal;
  bool afterHour = false;
  const auto flush = [&] {
    if (!literal.isEmpty())
      out += u'\'' + literal + u'\'';
    literal.clear();
  };
  for (qsizetype i = 0; i < fmt.size();) {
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
      if (c.isLetter())
        literal += fmt.mid(i, n);
      else {
        flush();
        out += fmt.mid(i, n);
      }
    } else {
      flush();
      out += QString(n, q);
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
  for (const QString& fmt : {date + u' ' + ToQtFormat(TnLongTimeFormat), DisplayFormat(), date}) {
    const QDateTime dt = QDateTime::fromString(t, fmt);
    if (dt.isValid())
      return dt;
  }
  return QDateTime();
}

}  // namespace

QString GetResultCodeText(int Code)
{
  QString text;
  switch (Code) {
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

QString GetDirErrorText(int ErrorCode)
{
  if (ErrorCode == SysErr::FileNotFound || ErrorCode == SysErr::PathNotFound)
    return _("Directory \"%s\" not found!");
  return _("Error accessing directory: \"%s\"");
}

QString FileCountText(qint32 Count, bool InParens)
{
  const QString text = FormatCountText(_("No files"), _("1 file"), _("%u files"), Count, true);
  return InParens ? QStringLiteral(" (") + text + u')' : text;
}

QString FilesCopiedText(qint32 Done, qint32 Total, qint64 DoneBytes, qint64 TotalBytes)
{
  const QString fmt = _("%u of %u files copied (%s of %s)");
  const QString done = FileSizeToStr(DoneBytes, false), total = FileSizeToStr(TotalBytes, false);
  if (Done > 9999 || Total > 9999) {
    QString grouped = fmt;
    grouped.replace(QStringLiteral("%u"), QStringLiteral("%.0n"));
    return SafeFormat(grouped, {double(Done), double(Total), done, total});
  }
  return SafeFormat(fmt, {Done, Total, done, total});
}

QString FileSizeToStr(qint64 Size, bool DropZeros)
{
  return SizeToText(Size, TnSettings.LogSettings.DecimalSizes, DropZeros, QChar());
}

QString FilesTotalingText(qint32 Count, qint64 Bytes)
{
  return FormatCountTextEx(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"), Count,
                           FileSizeToStr(Bytes, false), true);
}

QString FilterDescription(const TTextFilter& Filter)
{
  const QString prefix = Filter.Regular() ? QStringLiteral("RE: ") : QString();
  switch (Filter.Mode()) {
  case TFilterMode::fmInclude: return prefix + SafeFormat(_("only %s"), {Filter.Filter()});
  case TFilterMode::fmExclude: return prefix + SafeFormat(_("all except %s"), {Filter.Filter()});
  case TFilterMode::fmOff: break;
  }
  return _("All files");
}

QString OrdinalStr(int N)
{
  switch (N) {
  case 0: return _("no ");
  case 1: return _("1st ");
  case 2: return _("2nd ");
  case 3: return _("3rd ");
  default: return QString::number(N) + _("th ");
  }
}

QString TimeStampToStr(TDateTime DateTime)
{
  if (DateTime < 1 || DateTime >= Year2500)
    return _("Invalid timestamp");
  return LocalQtFromDateTime(DateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateTimeToDisplayStr(TDateTime DateTime)
{
  if (DateTime < Year2000)
    return QString();
  return LocalQtFromDateTime(DateTime).toString(DisplayFormat());
}

QString DateToDisplayStr(TDateTime DateTime)
{
  return LocalQtFromDateTime(DateTime).toString(ToQtFormat(TnDateFormat));
}

QString LongTimeToDisplayStr(TDateTime DateTime)
{
  return LocalQtFromDateTime(DateTime).toString(ToQtFormat(TnLongTimeFormat));
}

QString DateCommentStr(TDateTime DateTime)
{
  if (DateTime <= 0)
    return QString();
  return QStringLiteral(" ; ") + LocalQtFromDateTime(DateTime).toString(QStringLiteral("yyyy-MM-dd"));
}

QString WeekDaysToStr(int Days)
{
  QStringList names;
  for (int bit = 0; bit < 7; ++bit)
    if (Days & (1 << bit))
      names.append(GetShortDayName(bit + 1));  // 1 = Monday
  return names.join(u',');
}

QString GetTransferActionText(bool Reverse, bool Compress, bool Encrypt)
{
  QString words;
  if (Compress && Encrypt)
    words = Reverse ? _("uncompressing") + _(" and ") + _("decrypting") : _("compressing") + _(" and ") + _("encrypting");
  else if (Compress)
    words = Reverse ? _("uncompressing") : _("compressing");
  else if (Encrypt)
    words = Reverse ? _("decrypting") : _("encrypting");
  else
    words = _("copying");
  if (!words.isEmpty())
    words[0] = words[0].toUpper();
  return words + u' ' + _("of \"%s\" (%s) to \"%s\"");
}

QString ExtensionDisplayText(const QString& Ext)
{
  if (Ext.isEmpty() || Ext == QStringLiteral("."))
    return _("<none>");
  return Ext.startsWith(u'.') ? Ext.mid(1) : Ext;
}

int CompareDateTimeStr(const QString& S1, const QString& S2)
{
  const QDateTime a = ParseDisplayDateTime(S1);
  const QDateTime b = ParseDisplayDateTime(S2);
  const TDateTime t1 = a.isValid() ? DateTimeFromQt(a) : 0;
  const TDateTime t2 = b.isValid() ? DateTimeFromQt(b) : 0;
  return t1 < t2 ? -1 : t1 > t2 ? 1 : 0;
}

QString CmdOption(const QString& Name)
{
  return u'/' + Name;
}

QString CmdOptionValue(const QString& Name, const QString& Value)
{
  return u'/' + Name + u':' + Value;
}

QString CmdOptionInt(const QString& Name, int Value)
{
  return CmdOptionValue(Name, QString::number(Value));
}

TArgumentClassifier::TArgumentClassifier(std::function<bool(const QString&)> isOption)
    : FIsOption(std::move(isOption))
{
}

TArgKind TArgumentClassifier::Classify(const QString& arg, QString& word)
{
  word = arg;
  if (arg.isEmpty())
    return TArgKind::Skip;
  if (FOptionsEnded)
    return TArgKind::Word;
  if (arg == QStringLiteral("--")) {
    FOptionsEnded = true;
    return TArgKind::Skip;
  }
  if (arg.size() > 1 && arg[0] == u'@') {
    word = arg.mid(1);
    return TArgKind::Response;
  }
  if (arg[0] != u'/' && arg[0] != u'-')
    return TArgKind::Word;
  const QString body = arg.startsWith(QStringLiteral("--")) ? arg.mid(2) : arg.mid(1);
  if (body.isEmpty())
    return TArgKind::Skip;
  if (TextBeforeChar(body, u':').contains(u'/'))
    return TArgKind::Word;
  if (FIsOption && !FIsOption(body) && QFileInfo::exists(arg))
    return TArgKind::Word;
  word = body;
  return TArgKind::Option;
}

QStringList OptionWords(const QStringList& args)
{
  TArgumentClassifier classifier;
  QStringList words;
  for (const QString& arg : args) {
    QString word;
    if (classifier.Classify(arg, word) == TArgKind::Option)
      words << word;
  }
  return words;
}

bool IsQuietMode(TInteraction Mode)
{
  return Mode == TInteraction::iaQuiet || Mode == TInteraction::iaQuietError;
}

bool ShowsErrors(TInteraction Mode)
{
  return Mode == TInteraction::iaPrompt || Mode == TInteraction::iaErrorPrompt || Mode == TInteraction::iaQuietError;
}
