/*
 * Translates between the starter's shortcut options and an argument list. GetCmdLine writes the
 * options in a fixed order and ShortcutCommandLine puts the groups before them. SetCmdLine goes
 * the other way: it classifies each argument, lets ReadOption store the options it knows and
 * matches plain words against the list of groups. An option added to one direction must be added
 * to the other, or it is lost when a command line is read and written again.
 */
#include "scheduling/ShortcutCmdLine.h"

#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"

namespace {

// Decides whether "term" is written: with Standby, for instance, a set Term stays out of the
// command line.
bool EndsSession(TStarterAction action)
{
  return action == TStarterAction::Logoff || action == TStarterAction::Shutdown || action == TStarterAction::Restart;
}

// One option word; false when it is none of the dialog's.
bool ReadOption(TShortcutOptions& o, const QString& word)
{
  // MatchesOptionValue gets v to put the option's value in, so the later tests first set it back
  // to the whole word.
  QString v = word;
  if (MatchesOption(word, QStringLiteral("prompt"))) {
    o.Action = TStarterAction::Prompt;
  } else if (MatchesOptionValue(v, QStringLiteral("suspend"))) {
    // An unknown value leaves Action as it was, yet the option counts as read. The same holds for
    // "end" below, where "poweroff" and "shutdown" both give Shutdown and GetCmdLine writes only
    // "shutdown".
    if (MatchesOption(v, QStringLiteral("standby")))
      o.Action = TStarterAction::Standby;
    else if (MatchesOption(v, QStringLiteral("hibernate")))
      o.Action = TStarterAction::Hibernate;
  } else if (MatchesOptionValue(v = word, QStringLiteral("end"))) {
    if (MatchesOption(v, QStringLiteral("logoff")))
      o.Action = TStarterAction::Logoff;
    else if (MatchesOption(v, QStringLiteral("restart")))
      o.Action = TStarterAction::Restart;
    else if (MatchesOption(v, QStringLiteral("poweroff")) || MatchesOption(v, QStringLiteral("shutdown")))
      o.Action = TStarterAction::Shutdown;
  } else if (MatchesOptionValue(v = word, QStringLiteral("erractions"))) {
    o.ActErr = LeadingNumber(v, 0);
  } else if (MatchesOption(word, QStringLiteral("term"))) {
    o.Term = true;
  } else if (MatchesOption(word, QStringLiteral("lockscreen"))) {
    // Takes effect only where the dialog offers the lock screen, so LockScreenShown must be set
    // before SetCmdLine is called.
    o.LockScreen = o.LockScreenShown;
  } else if (MatchesOptionValue(v = word, QStringLiteral("ini"))) {
    o.IniPath = v;
  } else if (MatchesOptionValue(v = word, QStringLiteral("logmode"))) {
    // Any number other than 0 switches the log on; the number itself is not kept, and GetCmdLine
    // writes 1.
    o.WriteLog = LeadingNumber(v, 1) != 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace

QStringList GetCmdLine(const TShortcutOptions& o)
{
  QStringList args{CmdOption(QStringLiteral("force"))};
  if (!o.IniPath.isEmpty())
    args << CmdOptionValue(QStringLiteral("ini"), o.IniPath);
  if (o.WriteLog)
    args << CmdOptionInt(QStringLiteral("logmode"), 1);
  if (o.LockScreen)
    args << CmdOption(QStringLiteral("lockscreen"));
  switch (o.Action) {
    case TStarterAction::Prompt: args << CmdOption(QStringLiteral("prompt")); break;
    case TStarterAction::Standby: args << CmdOptionValue(QStringLiteral("suspend"), QStringLiteral("standby")); break;
    case TStarterAction::Hibernate:
      args << CmdOptionValue(QStringLiteral("suspend"), QStringLiteral("hibernate"));
      break;
    case TStarterAction::Logoff: args << CmdOptionValue(QStringLiteral("end"), QStringLiteral("logoff")); break;
    case TStarterAction::Shutdown: args << CmdOptionValue(QStringLiteral("end"), QStringLiteral("shutdown")); break;
    case TStarterAction::Restart: args << CmdOptionValue(QStringLiteral("end"), QStringLiteral("restart")); break;
    default: break;
  }
  if (EndsSession(o.Action) && o.Term)
    args << CmdOption(QStringLiteral("term"));
  if (o.ActErr > 0)
    args << CmdOptionInt(QStringLiteral("erractions"), o.ActErr);
  return args;
}

// Only Groups is reset. Options missing from args keep the values o came with, so the caller
// passes in the defaults it wants.
void SetCmdLine(TShortcutOptions& o, const QStringList& args, const QStringList& configList)
{
  QStringList chosen;
  TArgumentClassifier classifier;
  for (const QString& arg : args) {
    QString word;
    const TArgKind kind = classifier.Classify(arg, word);
    // Options that ReadOption does not know fall through to the next test and are dropped. "force"
    // is one of them, which does no harm because GetCmdLine always adds it.
    if (kind == TArgKind::Option && ReadOption(o, word))
      continue;
    if (kind != TArgKind::Word)
      continue;
    for (const QString& entry : configList)
      if (entry.compare(arg, Qt::CaseInsensitive) == 0 && !chosen.contains(entry))
        chosen << entry;
  }
  // Rebuilt by walking configList, so its order and spelling win: with the list A, B, C the
  // arguments "c" "a" give A, C.
  o.Groups.clear();
  for (const QString& entry : configList)
    if (chosen.contains(entry))
      o.Groups << entry;
}

QStringList ShortcutCommandLine(const TShortcutOptions& o)
{
  return o.Groups + GetCmdLine(o);
}
