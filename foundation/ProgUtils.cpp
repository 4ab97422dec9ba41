#include "foundation/ProgUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <QLocale>

namespace {

// The suite's date and short time format until the preferences set them.
const QString DisplayDateFormat = QStringLiteral("yyyy-MM-dd");
const QString DisplayTimeFormat = QStringLiteral("HH:mm");

constexpr TDateTime Year2000 = 36526.0;       // 2000-01-01
constexpr TDateTime Year2500 = 219148.0;      // 2500-01-01

QDateTime ParseDisplayDateTime(const QString& s)
{
  const QString t = s.trimmed();
  for (const QString& fmt : {DisplayDateFormat + QStringLiteral(" HH:mm:ss"), DisplayDateFormat + u' ' + DisplayTimeFormat,
                             DisplayDateFormat}) {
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
  return LocalQtFromDateTime(DateTime).toString(DisplayDateFormat + u' ' + DisplayTimeFormat);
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
  const QLocale locale;
  for (int bit = 0; bit < 7; ++bit)
    if (Days & (1 << bit))
      names.append(locale.dayName(bit + 1, QLocale::ShortFormat));  // 1 = Monday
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

bool IsQuietMode(TInteraction Mode)
{
  return Mode == TInteraction::iaQuiet || Mode == TInteraction::iaQuietError;
}

bool ShowsErrors(TInteraction Mode)
{
  return Mode == TInteraction::iaPrompt || Mode == TInteraction::iaErrorPrompt || Mode == TInteraction::iaQuietError;
}
