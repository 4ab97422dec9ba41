/*
 * Converts between the option text of a shortcut and a TShortcutOptions record, and builds the
 * arguments and the link file that start a task. Parsing splits the text into words, tries each
 * against a table of value options and then against the single switches, and keeps unknown options
 * in Others. Writing puts the words out in a fixed order, so reading and writing must agree on the
 * same word lists. The argument builders put the task first and the option words last.
 */
#include "editor/TaskShortcuts.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// The position in a list is the stored value: StatusIndex indexes kPrompts directly, while kEnds
// and kSuspends follow the order of TShortcutAction from Logoff and from Standby. Reordering a
// list or the enum alone changes what a shortcut does.
const char* const kPrompts[] = {"quiet", "delay", "wait", "error", "silent"};
const char* const kEnds[] = {"logoff", "restart", "shutdown", "lockdown", "hybrid"};
const char* const kSuspends[] = {"standby", "hibernate"};

// The options whose value is one of a list: keyword, values, what a value sets.
struct TValueOption {
  const char* Keyword;
  const char* const* Values;
  int Count;
  void (*Set)(TShortcutOptions&, int index);
};

// A value's index is added to the first action of its group: "/end:shutdown" has index 2, and
// Logoff + 2 is Shutdown. The counts must match the lengths of the lists.
const TValueOption kValueOptions[] = {
    {"end", kEnds, 5, [](TShortcutOptions& o, int i) { o.Action = TShortcutAction(int(TShortcutAction::Logoff) + i); }},
    {"suspend", kSuspends, 2,
     [](TShortcutOptions& o, int i) { o.Action = TShortcutAction(int(TShortcutAction::Standby) + i); }},
    {"prompt", kPrompts, 5, [](TShortcutOptions& o, int i) { o.StatusIndex = i; }},
};

// One known option word read into options; false when it is none of them.
bool ReadKnownOption(const QString& word, TShortcutOptions& options)
{
  for (const TValueOption& option : kValueOptions) {
    // Each keyword gets a fresh copy, because a match leaves only the option's value in it and the
    // next test needs the whole word.
    QString value = word;
    if (!MatchesOptionValue(value, QLatin1String(option.Keyword)))
      continue;
    for (int i = 0; i < option.Count; ++i) {
      if (value.compare(QLatin1String(option.Values[i]), Qt::CaseInsensitive) == 0) {
        option.Set(options, i);
        return true;
      }
    }
    return false;  // the first keyword that fits decides: an unknown value is no option of ours
  }
  QString value = word;
  if (MatchesOptionValue(value, QStringLiteral("erractions"))) {
    bool ok = false;
    const int mask = value.toInt(&ok);
    // Text that is no int, or a negative number, is refused here, and the caller then keeps the
    // word in Others.
    if (!ok || mask < 0)
      return false;
    options.ErrActions = mask;
    return true;
  }
  if (MatchesOption(word, QStringLiteral("hide"))) {
    options.NoSplash = true;
    return true;
  }
  if (MatchesOption(word, QStringLiteral("parallel"))) {
    options.Parallel = true;
    return true;
  }
  if (MatchesOption(word, QStringLiteral("noaction"))) {
    options.ActionChangeable = false;
    return true;
  }
  return false;
}

QString ActionWord(TShortcutAction action)
{
  switch (action) {
  case TShortcutAction::None: return {};
  case TShortcutAction::Standby:
  case TShortcutAction::Hibernate:
    return QStringLiteral("/suspend:") + QLatin1String(kSuspends[int(action) - int(TShortcutAction::Standby)]);
  // Covers Logoff to Hybrid: LockDown is three places after Logoff and gives "lockdown".
  default: return QStringLiteral("/end:") + QLatin1String(kEnds[int(action) - int(TShortcutAction::Logoff)]);
  }
}

}  // namespace

QStringList SplitShortcutWords(const QString& text)
{
  return QProcess::splitCommand(text);
}

QString JoinShortcutWords(const QStringList& words)
{
  return words.isEmpty() ? QString() : u' ' + JoinShellLinkArguments(words);
}

TShortcutOptions ParseShortcutOptions(const QString& text)
{
  // The dialog's defaults, then what the text says: a "/hide" in the text
  // keeps the splash screen off, its absence does not turn it on.
  TShortcutOptions options;
  for (const QString& word : SplitShortcutWords(text)) {
    // A lone "/" or "-" is dropped as well; the size test also keeps at(0) from being asked of an
    // empty word.
    if (word.size() < 2 || (word.at(0) != u'/' && word.at(0) != u'-'))
      continue;
    // Both prefixes end up as "/": an unknown "-x:1" is kept as "/x:1".
    if (!ReadKnownOption(word.mid(1), options))
      options.Others.append(u'/' + word.mid(1));
  }
  return options;
}

QStringList ShortcutOptionWords(const TShortcutOptions& options)
{
  QStringList words;
  // Written even for the default. The bound keeps the index inside the list, so -1 gives "quiet"
  // and 9 gives "silent".
  words << QStringLiteral("/prompt:") + QLatin1String(kPrompts[qBound(0, options.StatusIndex, 4)]);
  if (options.Parallel)
    words << QStringLiteral("/parallel");
  if (options.NoSplash)
    words << QStringLiteral("/hide");
  // With Parallel set the word is left out, so the text does not carry ActionChangeable in that
  // case.
  if (!options.ActionChangeable && !options.Parallel)
    words << QStringLiteral("/noaction");
  if (options.Action != TShortcutAction::None)
    words << ActionWord(options.Action);
  if (options.ErrActions > 0)
    words << QStringLiteral("/erractions:") + QString::number(options.ErrActions);
  words << options.Others;
  return words;
}

QString ShortcutOptionText(const TShortcutOptions& options)
{
  return JoinShortcutWords(ShortcutOptionWords(options));
}

QString ProposedShortcutName(const QString& taskFile)
{
  return QStringLiteral("Tn-Bu-") + QFileInfo(taskFile).completeBaseName();
}

QString ProposedShortcutDescription(const QString& taskFile)
{
  return _("Backup: ") + QFileInfo(taskFile).completeBaseName();
}

QString DesktopShortcutFile(const QString& desktopDir, const QString& name)
{
  QString file = name.trimmed();
  // A "/" would otherwise lead into a subfolder: "a/b" becomes "a_b.desktop".
  file.replace(u'/', u'_');
  if (QFileInfo(file).suffix().isEmpty())
    file += QStringLiteral(".desktop");
  return JoinPath(desktopDir, file);
}

QStringList SingleTaskArguments(const QString& taskFile, int autoTask, const QStringList& optionWords)
{
  QStringList args;
  args << (autoTask >= 0 ? u'#' + QString::number(autoTask) : taskFile);
  args << QStringLiteral("/force");
  args << optionWords;
  return args;
}

QStringList MultiTaskArguments(const QString& taskNames, const QStringList& optionWords,
                               const QString& responseFile, QString* error)
{
  QStringList args = SplitShortcutWords(taskNames);
  args << QStringLiteral("/f") << optionWords;
  // The length is that of the joined text, with its quotes and blanks; the response file gets the
  // bare words instead, as its line breaks separate them.
  if (JoinShortcutWords(args).size() < MaxShortcutArgumentsLength)
    return args;
  QString file = responseFile;
  if (QFileInfo(file).suffix().isEmpty())
    file += QStringLiteral(".scopt");
  try {
    TSafeFile out(file);
    out.Write((args.join(QStringLiteral("\n")) + u'\n').toUtf8());
    out.Commit();
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
    // An empty list stands for failure, and cannot be mistaken for a result, since a successful
    // one holds at least "/f" or the "@" argument.
    return {};
  }
  return {u'@' + file};
}

int WriteTaskShortcut(const TShortcutTarget& target)
{
  QDir().mkpath(QFileInfo(target.LinkFile).absolutePath());
  return CreateShellLinkEx(target.LinkFile, target.Program, target.Program, JoinShellLinkArguments(target.Arguments),
                           target.WorkDir, target.Description, 0, target.RunAsAdmin);
}
