/*
 * Turns the starter's arguments into TBriskenOptions: known keywords set fields, and other words
 * are collected as a comma list of group names. The classifier uses MatchKeyword to tell the two
 * apart, and ApplyOption then switches on the index MatchKeyword returns. CutGroupName takes the
 * names off such a list again, one per call.
 */
#include "programs/brisken/BriskenCommandLine.h"

#include "foundation/ProgUtils.h"
#include "foundation/ShutdownModes.h"
#include "foundation/StringUtils.h"

namespace brisken {

namespace {

struct TOptionWord {
  QString Name;
  bool HasValue = false;
  QString Value;
};

// Splits at the first colon only: "ini:/data/a:b.ini" gives "ini" and "/data/a:b.ini". "end:" has
// a value, an empty one, while "end" has none.
TOptionWord SplitOption(const QString& word)
{
  const qsizetype colon = word.indexOf(u':');
  if (colon < 0)
    return {word, false, QString()};
  return {word.left(colon), true, word.mid(colon + 1)};
}

// Keywords in the order they are tested; true where a value follows.
struct TKeyword {
  const char* Name;
  bool Value;
};
// The position here is the case number in ApplyOption, so both must change together; "ini", the
// ninth entry, is case 8.
constexpr TKeyword Keywords[] = {{"force", false},      {"term", false}, {"logmode", true},
                                 {"prompt", false},     {"lockscreen", false}, {"dark", false},
                                 {"end", true},         {"suspend", true},     {"ini", true}};

int MatchKeyword(const TOptionWord& o)
{
  int i = 0;
  for (const TKeyword& k : Keywords) {
    // The form must fit too: "force:1" does not match "force", nor a bare "end" the keyword "end".
    if (k.Value == o.HasValue && MatchesOption(o.Name, QString::fromLatin1(k.Name)))
      return i;
    ++i;
  }
  return -1;
}

void ApplyEnd(TBriskenOptions& r, const QString& value)
{
  switch (MatchOptionWord(value, {"shutdown", "lockdown", "logoff", "restart", "poweroff"})) {
  case 0: r.LogOffMode = TDownMode::dmShutdown; break;
  case 1:
    // RunBatch locks the session before the groups and shuts down after them.
    r.LogOffMode = TDownMode::dmShutdown;
    r.LockScreen = true;
    break;
  case 2: r.LogOffMode = TDownMode::dmLogOff; break;
  case 3: r.LogOffMode = TDownMode::dmRestart; break;
  case 4: r.LogOffMode = TDownMode::dmPowerOff; break;
  default: break;
  }
}

void ApplyOption(TBriskenOptions& r, int keyword, const QString& value)
{
  switch (keyword) {
  case 0: r.Force = true; break;
  case 1: r.TermProgs = true; break;
  case 2: r.WriteLog = LeadingNumber(value.trimmed(), 1) != 0; break;
  case 3: r.ActPrompt = true; break;
  case 4: r.LockScreen = true; break;
  case 5: r.UseDarkMode = true; break;
  case 6: ApplyEnd(r, value); break;
  case 7:
    switch (MatchOptionWord(value, {"standby", "hibernate"})) {
    case 0: r.SuspendMode = TSuspendMode::smStandby; break;
    case 1: r.SuspendMode = TSuspendMode::smHibernate; break;
    default: break;
    }
    break;
  case 8:
    // An empty "ini:" leaves IniPath as it was.
    if (!value.isEmpty())
      r.IniPath = value;
    break;
  default: break;
  }
}

}  // namespace

TBriskenOptions ReadBriskenCommandLine(const QStringList& args)
{
  TBriskenOptions r;
  TArgumentClassifier classifier([](const QString& word) { return MatchKeyword(SplitOption(word)) >= 0; });
  for (const QString& arg : args) {
    QString word;
    switch (classifier.Classify(arg, word)) {
    case TArgKind::Skip: break;
    case TArgKind::Option: {
      const TOptionWord o = SplitOption(word);
      if (!o.Name.isEmpty())
        ApplyOption(r, MatchKeyword(o), o.Value);
      break;
    }
    case TArgKind::Response:
    case TArgKind::Word: {
      // A group name, or a comma list of them; "@name" is a name here too.
      if (r.ConfigList.isEmpty()) {
        QString names = arg;
        // Taken from the first group argument only: "A,B" followed by "C" gives LastTask "A" and
        // ConfigList "A,B,C". The cut works on a copy, so the list keeps every name.
        r.LastTask = CutGroupName(names);
      }
      r.ConfigList += (r.ConfigList.isEmpty() ? QString() : QStringLiteral(",")) + arg;
      break;
    }
    }
  }
  return r;
}

QString CutGroupName(QString& configList)
{
  // Shortens the caller's list and trims the name, so "Docs, Music" yields "Docs" and then
  // "Music".
  return CutNextToken(configList, u',').trimmed();
}

}  // namespace brisken
