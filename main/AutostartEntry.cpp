/*
 * Renders a desktop entry as text and keeps the file on disk in step with whether a logon start is
 * wanted. AutostartArguments yields a list fit for UpdateAutostartEntry, which passes it through
 * AutostartEntryText, where DesktopExecArgument quotes each piece. No state is held between calls
 * apart from the file itself.
 */
#include "main/AutostartEntry.h"

#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString AutostartFolder()
{
  // A relative or unset XDG_CONFIG_HOME is ignored, as the XDG rules demand an absolute path.
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString base = config.startsWith(u'/') ? config : QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart");
}

QString AutostartEntryPath()
{
  return AutostartFolder() + u'/' + AutostartFileName;
}

QString DesktopExecArgument(const QString& arg)
{
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument needs quotes too, or it would vanish from the Exec line.
  bool quote = arg.isEmpty();
  for (QChar c : arg)
    quote = quote || reserved.contains(c);
  QString out;
  for (QChar c : arg) {
    // A single "%" would begin a field code such as %f.
    if (c == u'%')
      out += QStringLiteral("%%");
    else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
      out += u'\\' + QString(c);
    else
      out += c;
  }
  // Quotes go on before the backslashes are doubled: a$b becomes "a\$b" and then "a\\$b".
  if (quote)
    out = u'"' + out + u'"';
  // A value of a desktop entry escapes its backslashes once more.
  return out.replace(u'\\', QStringLiteral("\\\\"));
}

QString AutostartEntryText(const QString& program, const QStringList& arguments)
{
  QStringList exec{DesktopExecArgument(program)};
  for (const QString& arg : arguments)
    exec << DesktopExecArgument(arg);
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Tarnwick automatic backups\n"
                        "Comment=Runs the automatic backups of Tarnwick after logon\n"
                        "Exec=") +
         exec.join(u' ') +
         QStringLiteral("\n"
                        "Terminal=false\n"
                        "NoDisplay=true\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

QStringList AutostartArguments(const QString& iniName, bool iniFromCommandLine, bool stay)
{
  QStringList args{CmdOption(QStringLiteral("auto"))};
  if (stay)
    args << CmdOption(QStringLiteral("stay"));
  if (iniFromCommandLine)
    args << CmdOptionValue(QStringLiteral("ini"), iniName);
  return args;
}

bool UpdateAutostartEntry(bool wanted, const QString& program, const QStringList& arguments, QString* error)
{
  const QString path = AutostartEntryPath();
  if (!wanted) {
    // An entry that is already gone counts as success.
    if (!QFileInfo::exists(path) || QFile::remove(path))
      return true;
    if (error)
      *error = _("Cannot delete %1").arg(path);
    return false;
  }
  // QSaveFile replaces the old entry only in commit(), so a failure keeps it. A failed write also
  // makes commit() fail, hence one check covers both.
  QSaveFile file(path);
  if (!QDir().mkpath(AutostartFolder()) || !file.open(QIODevice::WriteOnly)) {
    if (error)
      *error = file.errorString();
    return false;
  }
  file.write(AutostartEntryText(program, arguments).toUtf8());
  if (!file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}
