// Unit DesktopUtils: shortcuts as freedesktop desktop entries.

#include "foundation/Exceptions.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/DesktopUtils.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");
// Written in front of the target by CreateShellLinkEx and recognised by ReadShellLinkEx, so both
// must keep using the same name.
const QString kElevator = QStringLiteral("pkexec");
// Entries are small; anything larger is not one.
constexpr qint64 kMaxEntrySize = 1 << 20;

// --- Values of type string ------------------------------------------------------

QString EscapeValue(const QString& value)
{
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
    case '\\': out += QLatin1String("\\\\"); break;
    case '\n': out += QLatin1String("\\n"); break;
    case '\t': out += QLatin1String("\\t"); break;
    case '\r': out += QLatin1String("\\r"); break;
    default: out += c; break;
    }
  }
  // A leading blank would be lost when the value is read.
  if (out.startsWith(u' '))
    out.replace(0, 1, QLatin1String("\\s"));
  return out;
}

QString UnescapeValue(const QString& value)
{
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    // A backslash at the very end has nothing to escape and is kept.
    if (c != u'\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    switch (value.at(++i).unicode()) {
    case 's': out += u' '; break;
    case 'n': out += u'\n'; break;
    case 't': out += u'\t'; break;
    case 'r': out += u'\r'; break;
    case '\\': out += u'\\'; break;
    // An unknown escape keeps its backslash, so "\;" stays "\;".
    default: out += u'\\'; out += value.at(i); break;
    }
  }
  return out;
}

// --- The Exec key ---------------------------------------------------------------

bool NeedsQuotes(const QString& arg)
{
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
  // An empty argument must be written as "" or it would vanish between the blanks.
  if (arg.isEmpty())
    return true;
  for (const QChar c : arg) {
    if (kReserved.contains(c))
      return true;
  }
  return false;
}

// One argument as the Exec key wants it; a "%" is always doubled, since a
// single one starts a field code.
QString QuoteExecArg(const QString& arg)
{
  QString text = arg;
  text.replace(u'%', QLatin1String("%%"));
  if (!NeedsQuotes(arg))
    return text;
  QString out = QStringLiteral("\"");
  // Inside the quotes these four characters take a backslash. EscapeValue later doubles that
  // backslash for the file, and reading undoes the two layers in reverse order.
  for (const QChar c : text) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
      out += u'\\';
    out += c;
  }
  return out + u'"';
}

bool IsFieldCode(const QString& arg)
{
  static const QString kCodes = QStringLiteral("fFuUdDnNickvm");
  return arg.size() == 2 && arg.at(0) == u'%' && kCodes.contains(arg.at(1));
}

// The arguments of an Exec value (already unescaped as a string): blanks
// separate, double quotes group with "\" escaping the next character; a
// field code standing alone is dropped, "%%" is a "%".
QStringList SplitExec(const QString& exec)
{
  QStringList args;
  QString current;
  bool inArg = false;
  bool quotedPart = false;
  const auto flush = [&] {
    // A quoted "%f" is kept as text, while a bare %f is dropped. inArg is false between blanks, so
    // several in a row add no empty arguments, but "" sets it and yields one.
    if (inArg && (quotedPart || !IsFieldCode(current)))
      args += current.replace(QLatin1String("%%"), QLatin1String("%"));
    current.clear();
    inArg = quotedPart = false;
  };
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (quoted) {
      // The backslash escapes only inside quotes; outside it is an ordinary character.
      if (c == u'\\' && i + 1 < exec.size())
        current += exec.at(++i);
      else if (c == u'"')
        quoted = false;
      else
        current += c;
    } else if (c == u' ' || c == u'\t' || c == u'\n') {
      flush();
    } else {
      inArg = true;
      // A quote may open in the middle of a word: a"b c" becomes the single argument ab c.
      if (c == u'"')
        quoted = quotedPart = true;
      else
        current += c;
    }
  }
  // The last argument has no blank after it, so it is added here, even if its quote was never
  // closed.
  flush();
  return args;
}

// --- Reading ----------------------------------------------------------------------

struct TEntry {
  QString Type, Exec, Url, Path, Comment, Icon;
};

// Fills entry from the [Desktop Entry] group and returns whether that group was present. A
// repeated key overwrites the earlier value, and a key such as "Comment[de]" matches none of the
// names.
bool ParseEntry(const QByteArray& data, TEntry& entry)
{
  bool inGroup = false;
  bool found = false;
  for (const QByteArray& raw : data.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
      continue;
    if (line.startsWith(u'[')) {
      // Any other group header switches reading off, so its Exec or Path cannot replace those of
      // the entry.
      inGroup = line == kGroup;
      found = found || inGroup;
      continue;
    }
    // The first "=" separates key and value, so a value may contain more of them; a line with no
    // key is skipped.
    const qsizetype eq = line.indexOf(u'=');
    if (!inGroup || eq <= 0)
      continue;
    const QString key = line.left(eq).trimmed();
    // Trimming comes before unescaping, so a leading blank stored as "\s" survives.
    const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
    if (key == u"Type")
      entry.Type = value;
    else if (key == u"Exec")
      entry.Exec = value;
    else if (key == u"URL")
      entry.Url = value;
    else if (key == u"Path")
      entry.Path = value;
    else if (key == u"Comment")
      entry.Comment = value;
    else if (key == u"Icon")
      entry.Icon = value;
  }
  return found;
}

}  // namespace

// The inverse of QProcess::splitCommand, which reads the arguments text.
QString JoinShellLinkArguments(const QStringList& args)
{
  QStringList parts;
  for (const QString& arg : args) {
    // splitCommand parts words at any white space, line breaks too.
    const bool plain = std::none_of(arg.begin(), arg.end(), [](QChar c) { return c.isSpace() || c == u'"'; });
    if (!arg.isEmpty() && plain) {
      parts += arg;
      continue;
    }
    QString quoted = arg;
    // Every quote is tripled and the whole is wrapped: the argument a "b" becomes "a """b"""".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\"\""));
    parts += u'"' + quoted + u'"';
  }
  return parts.join(u' ');
}

int CreateShellLinkEx(const QString& linkName, const QString& target, const QString& iconFile,
                      const QString& arguments, const QString& workDir, const QString& description, int,
                      bool runAsAdmin)
{
  // Errors are negated here and below, so 0 is the only success.
  if (linkName.isEmpty() || target.isEmpty())
    return -SysErr::InvalidParameter;
  QStringList exec;
  if (runAsAdmin)
    exec += kElevator;
  exec += QuoteExecArg(target);
  // The text is split first and each argument quoted on its own, so blanks inside an argument do
  // not part it when the entry is read.
  for (const QString& arg : QProcess::splitCommand(arguments))
    exec += QuoteExecArg(arg);

  QString text = kGroup + u'\n';
  text += QStringLiteral("Type=Application\n");
  text += QStringLiteral("Version=1.0\n");
  text += QStringLiteral("Name=") + EscapeValue(RemoveFileExt(ExtractFileName(linkName))) + u'\n';
  if (!description.isEmpty())
    text += QStringLiteral("Comment=") + EscapeValue(description) + u'\n';
  // Quoting for Exec is done per argument, then the joined line is escaped as a string. ParseEntry
  // and SplitExec undo these in the opposite order, so both sides must change together.
  text += QStringLiteral("Exec=") + EscapeValue(exec.join(u' ')) + u'\n';
  if (!workDir.isEmpty())
    text += QStringLiteral("Path=") + EscapeValue(workDir) + u'\n';
  if (!iconFile.isEmpty())
    text += QStringLiteral("Icon=") + EscapeValue(iconFile) + u'\n';
  text += QStringLiteral("Terminal=false\n");
  try {
    // Launchers on a desktop run only when they may be executed.
    TSafeFile file(linkName, 0755);
    file.Write(text.toUtf8());
    file.Commit();
  } catch (const ECodedError& e) {
    // An exception without a code must not return 0, which would mean success.
    return -(e.ErrorCode() != 0 ? e.ErrorCode() : SysErr::InvalidFunction);
  }
  return 0;
}

int CreateShellLink(const QString& linkName, const QString& target, const QString& arguments,
                    const QString& workDir, const QString& description, bool runAsAdmin)
{
  return CreateShellLinkEx(linkName, target, target, arguments, workDir, description, 0, runAsAdmin);
}

int ReadShellLinkEx(const QString& linkFile, QString& target, QString& arguments, QString& workDir,
                    QString& description, bool& runAsAdmin)
{
  target.clear();
  arguments.clear();
  workDir.clear();
  description.clear();
  runAsAdmin = false;
  TStatInfo info;
  // Any failure to look at the file gives this one positive code; the later errors are negative.
  if (StatPath(linkFile, true, &info) != SysErr::Success)
    return SysErr::FileNotFound;
  // The size is checked before the file is read whole into memory.
  if (!info.IsRegular() || info.Size > kMaxEntrySize)
    return -SysErr::InvalidData;
  QByteArray data;
  if (const int code = ReadWholeFile(linkFile, &data); code != SysErr::Success)
    return -code;
  TEntry entry;
  if (!ParseEntry(data, entry))
    return -SysErr::InvalidData;
  if (entry.Type == u"Link") {
    // A link entry has only its URL; arguments stays empty and runAsAdmin false.
    if (entry.Url.isEmpty())
      return -SysErr::InvalidData;
    target = entry.Url;
  } else {
    QStringList args = SplitExec(entry.Exec);
    // Compared by file name, so "/usr/bin/pkexec" counts as well. It is removed so that target
    // becomes the real program.
    if (!args.isEmpty() && QFileInfo(args.first()).fileName() == kElevator) {
      runAsAdmin = true;
      args.removeFirst();
    }
    // Covers an empty Exec as well as one that holds nothing but the elevator.
    if (args.isEmpty())
      return -SysErr::InvalidData;
    // Taking the target out first leaves only its arguments for the join below.
    target = args.takeFirst();
    arguments = JoinShellLinkArguments(args);
  }
  workDir = entry.Path;
  description = entry.Comment;
  return 0;
}

bool ReadShellLink(const QString& linkFile, QString& target, QString& arguments, QString& workDir,
                   QString& description)
{
  bool runAsAdmin = false;
  // Compared with 0 because failures can be positive or negative.
  return ReadShellLinkEx(linkFile, target, arguments, workDir, description, runAsAdmin) == 0;
}
