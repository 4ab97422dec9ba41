/*
 * Collects distribution data and kernel data into one record and renders it as a line of text.
 * ReadOsRelease feeds file text to ParseOsRelease, whose map goes to GetSysVersionInfoFrom
 * together with the answer of uname; VersionTextOf then formats the record. Parsing and filling
 * take their data as arguments, so both also work on text that is not from this system. No state
 * is kept between calls, so the data is read anew each time.
 */
#include "foundation/SystemInfo.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Accessibility.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace {

bool IsValidKey(const QString& key)
{
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(key).hasMatch();
}

// One shell word: quotes removed, escapes resolved. False for an
// unterminated quote or a trailing lone backslash.
bool UnquoteShellWord(const QString& s, QString* out)
{
  // Text is gathered here and handed to out only on success, so a malformed word leaves out
  // untouched. Adjacent pieces join as in a shell: "a\"b"'c' gives a"bc.
  QString r;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'\'') {
      const qsizetype end = s.indexOf(u'\'', i + 1);
      if (end < 0)
        return false;
      r += s.mid(i + 1, end - i - 1);
      // Stops on the closing quote; the loop's own increment then steps past it.
      i = end;
    } else if (c == u'"') {
      ++i;
      for (; i < s.size() && s[i] != u'"'; ++i) {
        // Inside double quotes a backslash escapes only these four characters; before any other it
        // is kept as text, so "a\n" stays a, backslash, n.
        if (s[i] == u'\\' && i + 1 < s.size() && QStringLiteral("$\"\\`").contains(s[i + 1]))
          ++i;
        r += s[i];
      }
      if (i >= s.size())
        return false;
    } else if (c == u'\\') {
      if (++i >= s.size())
        return false;
      r += s[i];
    } else {
      r += c;
    }
  }
  *out = r;
  return true;
}

// "22.04" -> 22, 4; parts that are no numbers stay 0.
void SplitVersionNumbers(const QString& id, int* major, int* minor)
{
  const QStringList parts = id.split(u'.');
  *major = parts.value(0).toInt();
  *minor = parts.size() > 1 ? parts[1].toInt() : 0;
}

}  // namespace

QMap<QString, QString> ParseOsRelease(const QByteArray& text)
{
  QMap<QString, QString> values;
  for (const QByteArray& rawLine : text.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
      continue;
    const qsizetype eq = line.indexOf(u'=');
    // Drops lines without "=" as well as those with nothing in front of it.
    if (eq <= 0)
      continue;
    const QString key = line.left(eq);
    QString value;
    if (IsValidKey(key) && UnquoteShellWord(line.mid(eq + 1), &value))
      values.insert(key, value);
  }
  return values;
}

QMap<QString, QString> ReadOsRelease()
{
  // The first file that opens decides, even if it yields no values; the two are never merged.
  for (const char* name : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(name));
    if (f.open(QIODevice::ReadOnly))
      return ParseOsRelease(f.readAll());
  }
  return {};
}

bool GetSysVersionInfoFrom(const QMap<QString, QString>& osRelease, TSysVersionInfo& info)
{
  // Cleared before uname is asked, so a failure leaves defaults and no values of an earlier call.
  info = TSysVersionInfo();
  struct utsname u {};
  if (::uname(&u) != 0)
    return false;
  info.KernelRelease = QString::fromUtf8(u.release);
  info.Machine = QString::fromUtf8(u.machine);
  info.IsX64 = info.Machine == u"x86_64";
  info.SystemName = osRelease.value(QStringLiteral("NAME"));
  if (info.SystemName.isEmpty())
    info.SystemName = QStringLiteral("Linux");  // the default os-release names
  info.Edition = osRelease.value(QStringLiteral("VARIANT"));
  for (const char* key : {"VERSION_ID", "VERSION", "BUILD_ID", "VERSION_CODENAME"}) {
    info.SubVersion = osRelease.value(QString::fromLatin1(key));
    if (!info.SubVersion.isEmpty())
      break;
  }
  // Taken from VERSION_ID alone: when SubVersion came from another key, both numbers stay 0.
  SplitVersionNumbers(osRelease.value(QStringLiteral("VERSION_ID")), &info.MajorVersion,
                      &info.MinorVersion);
  return true;
}

bool GetSysVersionInfo(TSysVersionInfo& info)
{
  return GetSysVersionInfoFrom(ReadOsRelease(), info);
}

QString GetEditionName(const TSysVersionInfo& info)
{
  return info.Edition.isEmpty() ? QString() : u' ' + info.Edition;
}

QString VersionTextOf(const TSysVersionInfo& info)
{
  // The first two %s stand without a blank between them because GetEditionName brings its own.
  if (!info.SubVersion.isEmpty())
    return SafeFormat(_("%s%s (Version %s, Kernel %s, %s)"),
                      {info.SystemName, GetEditionName(info), info.SubVersion, info.KernelRelease,
                       info.Machine});
  return SafeFormat(_("%s%s (Kernel %s, %s)"),
                    {info.SystemName, GetEditionName(info), info.KernelRelease, info.Machine});
}

QString GetSystemVersionText()
{
  TSysVersionInfo info;
  if (!GetSysVersionInfo(info))
    return {};
  return VersionTextOf(info);
}

bool IsScreenReaderActive()
{
  return ScreenReaderEnabled();
}
