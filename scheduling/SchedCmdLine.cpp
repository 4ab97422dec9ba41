/*
 * Turns the settings of a scheduled job into an argument list and reads such a list back.
 * BuildArguments lays the list out as task files, then what ComposeOptions writes, then the user's
 * own words; ParseOptions depends on that order to tell a late word of the user's from a task
 * file. Reading runs over one table, where a row pairs an option word with the change it makes,
 * and the same table decides which options belong to the page.
 */
#include "scheduling/SchedCmdLine.h"

#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "scheduling/TaskTriggers.h"

#include <functional>
#include <vector>

namespace {

// Indexed by the number of TPromptMode, so the order has to follow the enum: NotVisible is 2 and
// gives "quiet".
const char* const kPromptWords[] = {"wait", "delay", "quiet", "error", "silent"};

// HasValue chooses how FindRow compares the word; the Apply of a row without a value ignores its
// second argument.
struct TReadRow {
  const char* Keyword;
  bool HasValue;
  std::function<void(TSchedProgramOptions&, const QString& value)> Apply;
};

void SetKind(TSchedProgramOptions& o, TTnAction kind)
{
  o.Kind = kind;
}

// The options the program page reads, in the order they are tried.
const std::vector<TReadRow>& ReadTable()
{
  using O = TSchedProgramOptions;
  // An option missing here lands in UserOptions, so even "startapp" has its empty row: without it
  // BuildArguments would write the word once itself and once more from the user's text.
  static const std::vector<TReadRow> table = {
      {"end", true,
       [](O& o, const QString& v) {
         static const TSchedEndAction ends[] = {TSchedEndAction::Logoff, TSchedEndAction::Restart,
                                                TSchedEndAction::Shutdown, TSchedEndAction::Shutdown};
         // The position in this word list is the index into ends: "poweroff" is 2, "shutdown" is
         // 3, and both give Shutdown. An unknown word leaves EndAction as it was.
         const int i = MatchOptionWord(v, {"logoff", "restart", "poweroff", "shutdown"});
         if (i >= 0)
           o.EndAction = ends[i];
       }},
      {"suspend", true,
       [](O& o, const QString& v) {
         const int i = MatchOptionWord(v, {"standby", "hibernate"});
         if (i >= 0)
           o.EndAction = i == 0 ? TSchedEndAction::Standby : TSchedEndAction::Hibernate;
       }},
      {"erractions", true, [](O& o, const QString& v) { o.ActErr = LeadingNumber(v, 0); }},
      {"speed", true,
       [](O& o, const QString& v) {
         const int i = MatchOptionWord(v, {"fast", "slow"});
         if (i >= 0)
           o.Priority = i == 0 ? TSchedPriority::High : TSchedPriority::Low;
       }},
      {"ini", true, [](O& o, const QString& v) { o.IniFile = v; }},
      {"wait", true, [](O& o, const QString& v) { o.Wait = LeadingNumber(v, 5); }},
      {"logmode", true, [](O& o, const QString& v) { o.LogMode = LeadingNumber(v, 0); }},
      {"prompt", true,
       [](O& o, const QString& v) {
         static const TPromptMode modes[] = {TPromptMode::WaitForPrompt, TPromptMode::CloseAutomatically,
                                             TPromptMode::WaitOnErrors, TPromptMode::NotVisible,
                                             TPromptMode::NotVisibleExceptErrors};
         // This list has "error" before "quiet", unlike kPromptWords, and modes follows this
         // order, not that of the enum.
         const int i = MatchOptionWord(v, {"wait", "delay", "error", "quiet", "silent"});
         if (i >= 0)
           o.Prompt = modes[i];
       }},
      {"quiet", false, [](O& o, const QString&) { o.Prompt = TPromptMode::NotVisible; }},
      {"hide", false, [](O& o, const QString&) { o.Hide = true; }},
      {"parallel", false, [](O& o, const QString&) { o.Parallel = true; }},
      {"force", false,
       [](O& o, const QString&) {
         // The mail-profile kind writes "force" too, so the word alone can't tell it from a
         // backup; a caller that set paQuillon keeps it.
         if (o.Kind != TTnAction::paQuillon)
           SetKind(o, TTnAction::paBackup);
       }},
      {"clean", false, [](O& o, const QString&) { SetKind(o, TTnAction::paCleanup); }},
      {"restore", false, [](O& o, const QString&) { SetKind(o, TTnAction::paRestore); }},
      {"verify", false, [](O& o, const QString&) { SetKind(o, TTnAction::paVerify); }},
      {"mode", false, [](O& o, const QString&) { SetKind(o, TTnAction::paSchedule); }},
      // The wizard writes these itself.
      {"sched", false, [](O&, const QString&) {}},
      {"startapp", true, [](O&, const QString&) {}},
  };
  return table;
}

const TReadRow* FindRow(const QString& word, QString& value)
{
  for (const TReadRow& row : ReadTable()) {
    // Starts from the whole word again for each row, since MatchesOptionValue may change value
    // while it compares. The first row that fits wins.
    value = word;
    const QString keyword = QString::fromLatin1(row.Keyword);
    if (row.HasValue ? MatchesOptionValue(value, keyword) : MatchesOption(word, keyword))
      return &row;
  }
  return nullptr;
}

bool IsPageOption(const QString& word)
{
  QString value;
  return FindRow(word, value) != nullptr;
}

}  // namespace

bool PromptUsesWait(TPromptMode prompt)
{
  return prompt == TPromptMode::CloseAutomatically || prompt == TPromptMode::WaitOnErrors;
}

QStringList ComposeOptions(const TSchedProgramOptions& o, bool withIni)
{
  QStringList args;
  // A schedule gets no kind word, so these options leave Kind as the caller set it when they are
  // read back.
  switch (o.Kind) {
    case TTnAction::paRestore: args << CmdOption(QStringLiteral("restore")); break;
    case TTnAction::paCleanup: args << CmdOption(QStringLiteral("clean")); break;
    case TTnAction::paVerify: args << CmdOption(QStringLiteral("verify")); break;
    case TTnAction::paBackup:
    case TTnAction::paQuillon:
      args << CmdOption(QStringLiteral("force")) << CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("scheduler"));
      break;
    default: break;
  }
  if (o.Hide)
    args << CmdOption(QStringLiteral("hide"));
  if (o.Parallel)
    args << CmdOption(QStringLiteral("parallel"));
  // Written even for the default, while speed, logmode and erractions are left out at their
  // neutral values. The struct's defaults give force, startapp, hide, prompt with "delay" and wait
  // with 3.
  args << CmdOptionValue(QStringLiteral("prompt"), QString::fromLatin1(kPromptWords[int(o.Prompt)]));
  if (PromptUsesWait(o.Prompt))
    args << CmdOptionInt(QStringLiteral("wait"), o.Wait);
  if (o.ActErr > 0)
    args << CmdOptionInt(QStringLiteral("erractions"), o.ActErr);
  if (o.Priority != TSchedPriority::Normal)
    args << CmdOptionValue(QStringLiteral("speed"),
                           o.Priority == TSchedPriority::Low ? QStringLiteral("slow") : QStringLiteral("fast"));
  if (withIni && !o.IniFile.isEmpty())
    args << CmdOptionValue(QStringLiteral("ini"), o.IniFile);
  if (o.LogMode > 0)
    args << CmdOptionInt(QStringLiteral("logmode"), o.LogMode);
  switch (o.EndAction) {
    case TSchedEndAction::Standby: args << CmdOptionValue(QStringLiteral("suspend"), QStringLiteral("standby")); break;
    case TSchedEndAction::Hibernate:
      args << CmdOptionValue(QStringLiteral("suspend"), QStringLiteral("hibernate"));
      break;
    case TSchedEndAction::Logoff: args << CmdOptionValue(QStringLiteral("end"), QStringLiteral("logoff")); break;
    case TSchedEndAction::Shutdown: args << CmdOptionValue(QStringLiteral("end"), QStringLiteral("shutdown")); break;
    case TSchedEndAction::Restart: args << CmdOptionValue(QStringLiteral("end"), QStringLiteral("restart")); break;
    default: break;
  }
  return args;
}

void ParseOptions(TSchedProgramOptions& o, const QStringList& args, const QString& taskFolder)
{
  // Tasks and UserOptions are replaced as well as the two switches; the other fields keep the
  // caller's value when their option is absent.
  o.Tasks.clear();
  // The two switches are what the arguments say: an edited task that had
  // them off keeps them off.
  o.Hide = false;
  o.Parallel = false;
  // The wizard writes the task files first, then its own options, then the
  // user's words as typed: in a line of that layout every word after the
  // last option of the page is the user's ("/x:2 "a b"" keeps "a b"), not a
  // task file. A line made elsewhere ("/force Daily.buj") keeps its files.
  TArgumentClassifier classifier(IsPageOption);
  // Both lists get an entry even for an empty argument, so that their indexes match args in the
  // second pass.
  std::vector<TArgKind> kinds;
  QStringList words;
  int lastPageOption = -1, firstPageOption = -1;
  bool filesFirst = false;
  for (const QString& arg : args) {
    QString word;
    const TArgKind kind = arg.isEmpty() ? TArgKind::Word : classifier.Classify(arg, word);
    QString value;
    if (kind == TArgKind::Option && FindRow(word, value)) {
      lastPageOption = int(kinds.size());
      if (firstPageOption < 0)
        firstPageOption = lastPageOption;
    } else if ((kind == TArgKind::Word || kind == TArgKind::Response) && !arg.isEmpty() && firstPageOption < 0) {
      filesFirst = true;
    }
    kinds.push_back(kind);
    words << word;
  }
  QStringList userOptions;
  for (int i = 0; i < int(args.size()); ++i) {
    const QString& arg = args[i];
    if (arg.isEmpty())
      continue;
    // In Daily.buj /force Extra.buj /hide /x:2 notes the last page option is /hide at 3: Extra.buj
    // at 2 stays a task file, notes at 5 goes to the user's options.
    const bool users = filesFirst && lastPageOption >= 0 && i > lastPageOption;
    switch (kinds[size_t(i)]) {
      case TArgKind::Option: {
        QString value;
        // Apply runs in the order of the arguments, so a later "prompt" replaces an earlier
        // "quiet". An unknown option gets its slash back and joins the user's text.
        if (const TReadRow* row = FindRow(words[i], value))
          row->Apply(o, value);
        else
          userOptions << u'/' + words[i];
        break;
      }
      case TArgKind::Word:
      case TArgKind::Response:
        if (users)
          userOptions << arg;
        else
          o.Tasks << MakeRelativePath(taskFolder, arg);
        break;
      default: break;
    }
  }
  o.UserOptions = JoinArguments(userOptions).trimmed();
}

QStringList BuildArguments(const TSchedProgramOptions& o, const QString& taskFolder)
{
  QStringList args;
  // A schedule is passed by name, so just the first entry goes in and no folder is put before it.
  if (o.Kind == TTnAction::paSchedule) {
    if (!o.Tasks.isEmpty())
      args << o.Tasks.first();
  } else {
    for (const QString& task : o.Tasks)
      args << MakeAbsolutePath(taskFolder, task);
  }
  args << ComposeOptions(o, true);
  if (!o.UserOptions.trimmed().isEmpty())
    args << SplitArguments(o.UserOptions);
  return args;
}
