/*
 * Turns the program's arguments into a TCmdLineState. ReadCommandLine first puts the contents of
 * response files in place of their names, then classifies each argument: options go through a
 * table whose rows match a keyword and change the state, other words join the task list. Bad
 * options are collected in Problems and parsing goes on. Arguments apply in order, so for most
 * settings the later one wins. ReadCmdPassword comes after that, since it needs the password
 * source the /user: option left in the state. InfoRequestOf looks for help and version requests
 * without touching any state.
 */
#include "main/CommandLine.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/ProgUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ShutdownModes.h"
#include "foundation/StringUtils.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <functional>

namespace {

// Applies a value (empty for options without one); false when the option
// does not take that value.
using TOptionAction = std::function<bool(TCmdLineState&, const QString& value)>;

// One row of the option table: the keyword, whether it takes a value after
// ":", what it does, and the values it takes (for the message about a value
// it does not take).
struct TOptionRow {
  const char* Keyword;
  bool HasValue;
  TOptionAction Action;
  // Left empty, the message about a bad value ends without a list of choices.
  const char* Takes = "";
};

// The first keyword of list that value matches, or -1.
int MatchValue(const QString& value, std::initializer_list<const char*> list)
{
  // Callers use the index as a switch case or an array position, so a word list and the code that
  // reads its index have to change together.
  return MatchOptionWord(value, list);
}

// The whole trimmed text must be a number: " 12 " gives 12, while "12x", an empty text or a number
// too big for int gives the fallback.
int ToIntOr(const QString& value, int fallback)
{
  bool ok = false;
  const int n = value.trimmed().toInt(&ok);
  return ok ? n : fallback;
}

// Leaves n untouched when the text is no number.
bool ToInt(const QString& value, int& n)
{
  bool ok = false;
  const int v = value.trimmed().toInt(&ok);
  if (ok)
    n = v;
  return ok;
}

// A number of the value into n, fallback when it is none; false when it is
// none or lies outside [low, high].
bool NumberIn(const QString& value, int& n, int fallback, int low, int high)
{
  // n is written even when the result is false: "/wait:abc" stores the fallback 5 and is still
  // reported as invalid.
  int v = fallback;
  const bool number = ToInt(value, v);
  n = number ? v : fallback;
  return number && v >= low && v <= high;
}

// Sets all six flags at once, so that choosing one job clears the one chosen before. With "/clean
// /verify" only VerifyTask stays set.
void SetBatchJob(TCmdLineState& s, int which)
{
  s.StartTask = which == 0;
  s.ProtTask = which == 1;
  s.ForceTask = which == 2;
  s.CleanTask = which == 3;
  s.VerifyTask = which == 4;
  s.RestTask = which == 5;
}

bool SetEndMode(TCmdLineState& s, const QString& v)
{
  // The case numbers are positions in this list; a word put in the middle would shift every action
  // after it.
  switch (MatchValue(v, {"shutdown", "lockdown", "logoff", "hybrid", "restart", "poweroff", "idleoff", "standby",
                         "hibernate"})) {
    case 0: s.LogOffMode = TDownMode::dmShutdown; break;
    case 1: s.LogOffMode = TDownMode::dmShutdown; s.LockDown = true; break;
    case 2: s.LogOffMode = TDownMode::dmLogOff; break;
    case 3: s.LogOffMode = TDownMode::dmHybrid; break;
    case 4: s.LogOffMode = TDownMode::dmRestart; break;
    case 5: s.LogOffMode = TDownMode::dmPowerOff; break;
    case 6: s.LogOffMode = TDownMode::dmIdleOff; break;
    // Standby and hibernate are kept in SuspendMode and leave LogOffMode as it was.
    case 7: s.SuspendMode = TSuspendMode::smStandby; break;
    case 8: s.SuspendMode = TSuspendMode::smHibernate; break;
    default: return false;
  }
  return true;
}

// Any other value than these four is the count-down ("delay").
bool SetPrompt(TCmdLineState& s, const QString& v)
{
  // Same order as the words matched below, since the index found there selects the entry here.
  static const TInteraction modes[] = {TInteraction::iaPrompt, TInteraction::iaQuiet, TInteraction::iaErrorPrompt,
                                       TInteraction::iaQuietError};
  // An unknown word also selects the count-down but returns false, so it is reported. "delay" is
  // matched separately to give the same mode without a message.
  const int i = MatchValue(v, {"wait", "quiet", "error", "silent"});
  s.InterActiveMode = i < 0 ? TInteraction::iaDelay : modes[i];
  return i >= 0 || MatchValue(v, {"delay"}) == 0;
}

// "/user:name", "/user:name:@file" (password from a file), "/user:name:-"
// (from standard input). A password written out on the command line is not
// taken: every process of the machine can read it there.
bool SetUser(TCmdLineState& s, const QString& v)
{
  // Only the first colon separates the name, so a password file's path may itself contain colons.
  const qsizetype colon = v.indexOf(u':');
  if (colon < 0) {
    s.User = v;
    return true;
  }
  s.User = v.left(colon);
  const QString rest = v.mid(colon + 1);
  if (rest == QStringLiteral("-")) {
    s.PwdSource = TPwdSource::StdIn;
  } else if (rest.startsWith(u'@') && rest.size() > 1) {
    s.PwdSource = TPwdSource::File;
    s.PwdFile = rest.mid(1);
  } else {
    // Anything else after the colon is only noted as a source and its text is not stored. This
    // includes a lone "@", which names no file.
    s.PwdSource = TPwdSource::CommandLine;
  }
  return true;
}

// Fills only the paths that are still empty, so an earlier /ini:, /taskdir: or /logdir: is kept,
// and a later one overwrites the value set here. The %progpath% placeholder is stored unexpanded.
void SetPortable(TCmdLineState& s)
{
  s.IsPortable = true;
  const QString prog = QStringLiteral("%progpath%/");
  if (s.IniName.isEmpty())
    s.IniName = prog + ProgName() + QStringLiteral(".ini");
  if (s.DirName.isEmpty())
    s.DirName = prog + QStringLiteral("tasks");
  if (s.LDir.isEmpty())
    s.LDir = prog + QStringLiteral("logs");
}

// N, NM, NR or NMR (minutes, random), also just "R".
bool IsDelayValue(const QString& v)
{
  // FindNonDigit counts from 1 and gives 0 when all are digits. For "10MR" it gives 3, so the unit
  // starts at index 2 and is "MR"; for "R" it gives 1 and the unit is the whole text.
  const qsizetype digits = FindNonDigit(v, 1);
  const QString unit = digits == 0 ? QString() : v.mid(digits - 1).toUpper();
  return !v.isEmpty() && (unit.isEmpty() || unit == u"M" || unit == u"R" || unit == u"MR" || unit == u"RM");
}

// A log mode of the command line: the level 0 to 3, plus 10 for a log that
// starts anew.
bool IsCmdLogMode(int n)
{
  // 10 is refused although it lies within the 0 to 13 that the /logmode: row checks first; the two
  // tests together leave 0 to 3 and 11 to 13.
  return (n >= 0 && n <= 3) || (n >= 11 && n <= 13);
}

// Returns true whatever the value, so that a table row can set its flag and report success in one
// expression.
bool SetFlag(bool& flag, bool value)
{
  flag = value;
  return true;
}

// Passes the text through ReplaceEnvVars before storing it. The result is always true, so the path
// and name options that use it never raise the "Invalid value" message.
bool SetText(QString& field, const QString& value)
{
  field = ReplaceEnvVars(value);
  return true;
}

// The options in the order in which they are tested.
const std::vector<TOptionRow>& OptionTable()
{
  using S = TCmdLineState;
  using V = const QString&;
  // Built once, on the first call. The order of rows matters: FindOption takes the first row that
  // matches, so where an abbreviation fits two keywords the upper one gets it. A new row placed
  // above old ones can therefore change what existing shortcuts and scripts mean. An action
  // returns false to have its value reported, with the last column as the hint.
  static const std::vector<TOptionRow> table = {
      {"portable", false, [](S& s, V) { SetPortable(s); return true; }},
      {"end", true, SetEndMode, "shutdown, lockdown, logoff, hybrid, restart, poweroff, idleoff, standby, hibernate"},
      {"suspend", true,
       [](S& s, V v) {
         const int i = MatchValue(v, {"standby", "hibernate"});
         if (i >= 0)
           s.SuspendMode = i == 0 ? TSuspendMode::smStandby : TSuspendMode::smHibernate;
         return i >= 0;
       },
       "standby, hibernate"},
      {"sched", false, [](S& s, V) { s.StartingApp = 1; return true; }},
      {"schedrun", true, [](S& s, V v) { s.SchedRunTask = v; return !v.isEmpty(); }, "a scheduled task's name"},
      // What started the run; a word the program does not know checks the schedule.
      {"schedtrigger", true,
       [](S& s, V v) {
         // Only "logon" has index 1; "timer" and an unknown word, with index -1, both end up as
         // "timer".
         s.SchedRunTrigger = MatchValue(v, {"timer", "logon"}) == 1 ? QStringLiteral("logon") : QStringLiteral("timer");
         return true;
       }},
      {"startapp", true,
       [](S& s, V v) {
         // Stored from 1 on, so "scheduler" gives 1, the same value that /sched sets.
         const int i = MatchValue(v, {"scheduler", "quillon", "brisken", "almanor", "orvane"});
         if (i >= 0)
           s.StartingApp = i + 1;
         return i >= 0;
       },
       "scheduler, quillon, brisken, almanor"},
      {"speed", true,
       [](S& s, V v) {
         // An unknown word leaves the priority as it was.
         const int i = MatchValue(v, {"fast", "slow"});
         if (i >= 0)
           s.BuThPr = i == 0 ? TThreadPriority::tpHigher : TThreadPriority::tpLowest;
         return i >= 0;
       },
       "fast, slow"},
      {"ini", true, [](S& s, V v) { return SetText(s.IniName, v); }},
      {"zipname", true, [](S& s, V v) { return SetText(s.AltZip, v); }},
      {"taskdir", true, [](S& s, V v) { return SetText(s.DirName, v); }},
      {"backupdir", true, [](S& s, V v) { return SetText(s.SubDir, v); }},
      {"directory", true, [](S& s, V v) { s.ForceTask = true; return SetText(s.SDir, v); }},
      {"tempdir", true, [](S& s, V v) { return SetText(s.TDir, v); }},
      {"delay", true, [](S& s, V v) { s.StartDelay = ParseDelay(v); return IsDelayValue(v); },
       "seconds, with M for minutes, R for a random time up to it"},
      {"timeslot", true, [](S& s, V v) { s.tp = ParseDateRange(v); return s.tp.Mode != TTimeMode::tmError; },
       "Dn, On, +yyyymmdd, -yyyymmdd, Tyyyymmdd, yyyymmdd-yyyymmdd, U, with C or B before"},
      {"gap", true, [](S& s, V v) { s.tp = ParseDateRange(v); return s.tp.Mode != TTimeMode::tmError; },
       "as for /timeslot:"},
      {"status", true,
       [](S& s, V v) {
         static const TStatusStyle styles[] = {TStatusStyle::ssNormal, TStatusStyle::ssOnTop, TStatusStyle::ssBehind};
         const int i = MatchValue(v, {"normal", "ontop", "behind"});
         if (i >= 0)
           s.StatusStyle = styles[i];
         return i >= 0;
       },
       "normal, ontop, behind"},
      {"wait", true, [](S& s, V v) { return NumberIn(v, s.Wt, 5, 0, 0xFFFF); }, "seconds"},
      {"xinst", true, [](S& s, V v) { return NumberIn(v, s.TnInstance, 0, 0, 9999); }, "a number"},
      {"mode", true,
       [](S& s, V v) {
         // Stored as 1 for full, 2 for differential and 3 for incremental; an unknown word keeps
         // the earlier mode.
         const int i = MatchValue(v, {"full", "differential", "incremental"});
         if (i >= 0)
           s.BuM = i + 1;
         return i >= 0;
       },
       "full, differential, incremental"},
      {"lang", true, [](S&, V) { return true; }},  // read by the translation start-up
      {"logmode", true, [](S& s, V v) { return NumberIn(v, s.Pm, 0, 0, 13) && IsCmdLogMode(s.Pm); },
       "0 to 3, or 11 to 13 for a log that starts anew"},
      {"logdir", true, [](S& s, V v) { return SetText(s.LDir, v); }},
      {"noaction", false, [](S& s, V) { return SetFlag(s.AllowAction, false); }},
      {"erractions", true, [](S& s, V v) { return NumberIn(v, s.NoActionOnError, 0, 0, 31); }, "0 to 31"},
      {"edit", false, [](S& s, V) { return SetFlag(s.DoEdit, true); }},
      {"prompt", true, SetPrompt, "wait, delay, quiet, error, silent"},
      {"quiet", false, [](S& s, V) { s.InterActiveMode = TInteraction::iaQuiet; return true; }},
      {"hide", false, [](S& s, V) { return SetFlag(s.NoSplash, true); }},
      {"nosound", false, [](S& s, V) { return SetFlag(s.SoundOn, false); }},
      {"noupdate", false, [](S& s, V) { return SetFlag(s.UpdateCheck, false); }},
      {"dark", false, [](S& s, V) { return SetFlag(s.UseDarkMode, true); }},
      {"noscale", false, [](S& s, V) { return SetFlag(s.NoScale, true); }},
      {"stay", false, [](S& s, V) { return SetFlag(s.StayRun, true); }},
      {"disable", false, [](S& s, V) { return SetFlag(s.NoAutoMenu, true); }},
      {"parallel", false, [](S& s, V) { return SetFlag(s.BuParallel, true); }},
      {"user", true, SetUser},
      // The six batch jobs share one row: the last one given wins.
      {"auto", false, [](S& s, V) { SetBatchJob(s, 0); return true; }},
      {"showlog", false, [](S& s, V) { SetBatchJob(s, 1); return true; }},
      {"force", false, [](S& s, V) { SetBatchJob(s, 2); return true; }},
      {"clean", false, [](S& s, V) { SetBatchJob(s, 3); return true; }},
      {"verify", false, [](S& s, V) { SetBatchJob(s, 4); return true; }},
      {"restore", false, [](S& s, V) { SetBatchJob(s, 5); return true; }},
      {"repldrive", true, [](S& s, V v) { s.ReplSDrv = v; return true; }},
      {"retain", false, [](S& s, V) { return SetFlag(s.DelTemp, false); }},
      {"reset", false, [](S& s, V) { return SetFlag(s.ResetForm, true); }},
      // Last, so that no abbreviation of an older option changes its meaning.
      {"showprogress", false, [](S& s, V) { return SetFlag(s.ShowProgress, true); }},
  };
  return table;
}

// Options that the start-up reads itself, beside the table.
const char* const StartOnlyOptions[] = {"elevate", "help", "version"};

// The row that word matches first; value receives the option's value.
const TOptionRow* FindOption(const QString& word, QString& value)
{
  for (const TOptionRow& row : OptionTable()) {
    const QString keyword = QString::fromLatin1(row.Keyword);
    // Set anew for each row, because MatchesOptionValue works on value itself. For a row without a
    // value it keeps the whole word, which those actions ignore.
    value = word;
    if (row.HasValue ? MatchesOptionValue(value, keyword) : MatchesOption(word, keyword))
      return &row;
  }
  return nullptr;
}

// Builds one comma-separated text that TaskList takes apart again. Words with a blank or a comma
// are quoted, so that a name such as "a,b" stays one task.
void AddTaskWord(TCmdLineState& state, const QString& word)
{
  if (!state.CmdTasks.isEmpty())
    state.CmdTasks += u',';
  state.CmdTasks += QuoteIfContains(word, QStringLiteral(" ,"));
}

// The name of a value option that word gives without its value ("mode:"), or empty.
QString OptionMissingValue(const QString& word)
{
  // The first colon must also be the last character: "mode:" qualifies, "mode:x" does not. The
  // full keyword is returned even when the word abbreviates it, so the message names the real
  // option.
  const qsizetype colon = word.indexOf(u':');
  if (colon < 0 || colon + 1 != word.size())
    return QString();
  for (const TOptionRow& row : OptionTable())
    if (row.HasValue && MatchesOption(word.left(colon), QString::fromLatin1(row.Keyword)))
      return QString::fromLatin1(row.Keyword);
  return QString();
}

bool IsStartOnlyOption(const QString& word)
{
  for (const char* k : StartOnlyOptions)
    if (MatchesOption(word, QString::fromLatin1(k)))
      return true;
  // "?" stands outside the list because it is compared exactly and not as a keyword.
  return word == u"?";
}

// Tries the table first, then the start-up options, which are accepted in silence because they are
// handled elsewhere. Only what is left is a problem, worded by whether the option lacks its value
// or is unknown.
void ApplyOption(TCmdLineState& state, const QString& word)
{
  QString value;
  if (const TOptionRow* row = FindOption(word, value)) {
    if (!row->Action(state, value)) {
      QString text = SafeFormat(_("Invalid value \"%s\" for option /%s:"), {value, QString::fromLatin1(row->Keyword)});
      if (*row->Takes)
        text += QStringLiteral(" (") + QString::fromLatin1(row->Takes) + u')';
      state.Problems << text;
    }
    return;
  }
  if (IsStartOnlyOption(word))
    return;
  const QString needsValue = OptionMissingValue(word);
  state.Problems << (needsValue.isEmpty() ? SafeFormat(_("Unknown option \"/%s\""), {word})
                                          : SafeFormat(_("The option /%s: needs a value"), {needsValue}));
}

// One argument of the command line; items of nested response files are
// not read.
void ApplyArgument(TCmdLineState& state, TArgumentClassifier& classifier, const QString& arg)
{
  QString word;
  switch (classifier.Classify(arg, word)) {
    case TArgKind::Option: ApplyOption(state, word); break;
    case TArgKind::Word: AddTaskWord(state, word); break;
    default: break;
  }
}

// A response file holds a few arguments; anything larger (a device, a
// wrong file) is refused rather than read without end.
constexpr qint64 MaxResponseFileSize = 1024 * 1024;
// The first line of a password file or of the input, at most this long.
constexpr qint64 MaxPasswordLine = 4096;

// The whole file as text (byte-order mark honoured, else UTF-8 with the
// suite's fallback).
bool ReadTextFile(const QString& name, QString& text)
{
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  // Asks for one byte more than allowed, so an oversized file shows itself without its size being
  // queried, which would tell nothing for a device. 1048576 bytes pass, 1048577 are refused.
  const QByteArray data = f.read(MaxResponseFileSize + 1);
  if (data.size() > MaxResponseFileSize)
    return false;
  text = DecodeText(data);
  return true;
}

}  // namespace

// Splits CmdTasks at commas outside quotes and drops empty items. The loop ends because each call
// cuts its token off rest.
QStringList TCmdLineState::TaskList() const
{
  QStringList items;
  QString rest = CmdTasks;
  while (!rest.isEmpty()) {
    const QString item = CutNextQuotedToken(rest, u',', u'"').trimmed();
    if (!item.isEmpty())
      items << item;
  }
  return items;
}

// The name is tried as given first, and a relative one that does not exist is then looked for in
// the settings folder. On failure items keeps its old content, as it is cleared only after the
// file was read.
bool ReadResponseFile(const QString& name, const QString& settingsFolder, QStringList& items)
{
  QString file = name;
  if (!QFileInfo::exists(file) && !file.startsWith(u'/') && !settingsFolder.isEmpty())
    file = AddPathDelimiter(settingsFolder) + name;
  QString text;
  if (!ReadTextFile(file, text))
    return false;
  items.clear();
  for (QString line : text.split(u'\n')) {
    // The text from ";" on is a comment, and trimming also removes the carriage return of a CRLF
    // file. The line "/auto|/quiet ; nightly" thus yields "/auto" and "/quiet".
    line = TextBeforeChar(line, u';').trimmed();
    if (line.isEmpty())
      continue;
    for (const QString& item : line.split(u'|'))
      items << item;
  }
  return true;
}

// The items take the place of the file's name, so options before and after it keep their order and
// the later one still wins. An unreadable file adds nothing but its name to missing, which may be
// null.
QStringList ExpandResponseFiles(const QStringList& args, const QString& settingsFolder, QStringList* missing)
{
  TArgumentClassifier classifier(IsMainProgramOption);
  QStringList out;
  for (const QString& arg : args) {
    QString word;
    const TArgKind kind = classifier.Classify(arg, word);
    if (kind != TArgKind::Response) {
      out << arg;
      continue;
    }
    QStringList items;
    if (ReadResponseFile(word, settingsFolder, items))
      out << items;
    else if (missing)
      *missing << word;
  }
  return out;
}

// The test handed to every TArgumentClassifier here, so that all passes over the arguments share
// one idea of what an option is.
bool IsMainProgramOption(const QString& word)
{
  QString value;
  return FindOption(word, value) != nullptr || IsStartOnlyOption(word);
}

// Value options carry a trailing ":", and the start-up options follow the table's rows.
QStringList MainProgramOptions()
{
  QStringList names;
  for (const TOptionRow& row : OptionTable())
    names << QString::fromLatin1(row.Keyword) + (row.HasValue ? QStringLiteral(":") : QString());
  for (const char* k : StartOnlyOptions)
    names << QString::fromLatin1(k);
  return names;
}

// The first request found decides. The arguments are taken as given, so a request inside a
// response file is not seen.
TInfoRequest InfoRequestOf(const QStringList& args)
{
  TArgumentClassifier classifier(IsMainProgramOption);
  for (const QString& arg : args) {
    QString word;
    if (classifier.Classify(arg, word) != TArgKind::Option)
      continue;
    // "-h" alone is the usage; "/h" stays "hide", as shortcuts write it.
    if (arg.compare(u"-h", Qt::CaseInsensitive) == 0)
      return TInfoRequest::Usage;
    QString value;
    // The table comes before "help" and "version", just as in ApplyOption, so an abbreviation that
    // also fits a table row is not taken as a request.
    if (FindOption(word, value))
      continue;
    if (word == u"?" || MatchesOption(word, QStringLiteral("help")))
      return TInfoRequest::Usage;
    if (MatchesOption(word, QStringLiteral("version")))
      return TInfoRequest::Version;
  }
  return TInfoRequest::None;
}

// Applies a single argument on top of the present state. A response file is not expanded here;
// ApplyArgument skips it.
void ParseCommandOption(TCmdLineState& state, const QString& arg)
{
  TArgumentClassifier classifier(IsMainProgramOption);
  ApplyArgument(state, classifier, arg);
}

void ReadCommandLine(TCmdLineState& state, const QStringList& args, const QString& settingsFolder)
{
  TArgumentClassifier classifier(IsMainProgramOption);
  // Expansion uses a classifier of its own, and this one then sees the complete list from its
  // start.
  for (const QString& arg : ExpandResponseFiles(args, settingsFolder, &state.MissingResponseFiles))
    ApplyArgument(state, classifier, arg);
}

// Returns true without touching Pwd when no password was asked for or when it was written on the
// command line. Only a password file can fail, and error then holds the reason.
bool ReadCmdPassword(TCmdLineState& state, QIODevice& input, QString& error)
{
  if (state.PwdSource == TPwdSource::StdIn) {
    // Only the first line counts. Both line-end characters are removed, so input with CRLF gives
    // the same password.
    state.Pwd = QString::fromUtf8(input.readLine(MaxPasswordLine)).remove(u'\n').remove(u'\r');
    return true;
  }
  if (state.PwdSource != TPwdSource::File)
    return true;
  struct stat st {};
  // stat() needs the name in the file system's encoding. It follows a symbolic link, so owner and
  // mode are those of the target.
  const QByteArray path = QFile::encodeName(state.PwdFile);
  if (::stat(path.constData(), &st) != 0) {
    error = QStringLiteral("The password file \"%1\" cannot be read.").arg(state.PwdFile);
    return false;
  }
  // Any permission bit for group or others is enough to refuse: modes 0600 and 0400 pass, 0640
  // does not. The owner is compared with the effective user.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
    error = QStringLiteral("The password file \"%1\" must belong to you and be readable by you only (chmod 600).")
                .arg(state.PwdFile);
    return false;
  }
  QFile f(state.PwdFile);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("The password file \"%1\" cannot be read.").arg(state.PwdFile);
    return false;
  }
  state.Pwd = QString::fromUtf8(f.readLine(MaxPasswordLine)).remove(u'\n').remove(u'\r');
  return true;
}

// Gives seconds: "90" is 90, "5M" is 300, "10MR" a random number from 1 to 600. Text it cannot
// read counts as 0; IsDelayValue is what reports it.
int ParseDelay(const QString& value)
{
  const qsizetype pos = FindNonDigit(value, 1);
  if (pos == 0)
    return ToIntOr(value, 0);
  int n = ToIntOr(value.left(pos - 1), 0);
  const QString unit = value.mid(pos - 1, 2).toUpper();
  if (unit.contains(u'M'))
    n *= 60;
  // bounded(n) yields 0 to n - 1, so adding 1 gives 1 to n. A plain "R" has no number and becomes
  // 1, as there is no range to draw from.
  if (unit.contains(u'R'))
    n = n <= 0 ? 1 : int(QRandomGenerator::global()->bounded(n)) + 1;
  return n;
}

// Cuts the first eight characters off value even when they are no date, so the caller goes on with
// what follows them. date is set only on success.
bool ParseOptionDate(QString& value, TDateTime& date)
{
  const QString digits = value.left(8);
  value.remove(0, 8);
  bool okY = false, okM = false, okD = false;
  const int y = digits.mid(0, 4).toInt(&okY);
  const int m = digits.mid(4, 2).toInt(&okM);
  const int d = digits.mid(6, 2).toInt(&okD);
  if (digits.size() < 8 || !okY || !okM || !okD)
    return false;
  const QDate q(y, m, d);
  if (!q.isValid())
    return false;
  // Day 0 of TDateTime is 1899-12-30, so 20240101 becomes 45292.
  date = TDateTime(QDate(1899, 12, 30).daysTo(q));
  return true;
}

namespace {

QChar UpperAscii(QChar c)
{
  // Changes a to z only, whatever the locale; the selector letters are all ASCII.
  return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}

// "+", "-", "D", "O", "T", "U" or another letter, then its date or number.
void ParseRangeSelector(QChar c, QString& v, TTimePeriod& p)
{
  TDateTime date = 0;
  bool ok = false;
  switch (c.unicode()) {
    case u'+':
      p.Mode = ParseOptionDate(v, date) ? TTimeMode::tmNewer : TTimeMode::tmError;
      // date stays 0 when it could not be read, and the default from ParseDateRange is then kept.
      p.Dat1 = date ? date : p.Dat1;
      break;
    case u'-':
      p.Mode = ParseOptionDate(v, date) ? TTimeMode::tmOlder : TTimeMode::tmError;
      p.Dat2 = date ? date : p.Dat2;
      break;
    case u'D':
    case u'O':
      // "D7" gives tmLastDays and "O7" tmPrevDays, both with Days 7. Without a number the mode is
      // tmError and Days falls back to 1.
      p.Days = v.toInt(&ok);
      p.Mode = !ok ? TTimeMode::tmError : c == u'D' ? TTimeMode::tmLastDays : TTimeMode::tmPrevDays;
      if (!ok)
        p.Days = 1;
      break;
    case u'T':
      p.Mode = ParseOptionDate(v, date) ? TTimeMode::tmToday : TTimeMode::tmError;
      p.Dat1 = date ? date : p.Dat1;
      break;
    case u'U': p.Mode = TTimeMode::tmUpdate; break;
    // Any other character asks for a prompt and is not an error, so /timeslot: accepts it without
    // a message.
    default: p.Mode = TTimeMode::tmPrompt; break;
  }
}

}  // namespace

TTimePeriod ParseDateRange(const QString& value, TDateTime today)
{
  TTimePeriod p;
  p.Mode = TTimeMode::tmOff;
  // Yesterday to today is the range left in place wherever no date is given; an empty value
  // returns it with the mode tmOff.
  p.Dat1 = today - 1;
  p.Dat2 = today;
  if (value.isEmpty())
    return p;
  QString v = value;
  QChar c = UpperAscii(v[0]);
  // The prefix only selects which file time is compared and is then removed: "CD7" goes on as "D7"
  // with trCreate. Alone it is an error, since no range follows.
  if (c == u'C' || c == u'B') {
    p.TmRef = c == u'C' ? TTimeRef::trCreate : TTimeRef::trBoth;
    if (v.size() < 2) {
      p.Mode = TTimeMode::tmError;
      return p;
    }
    v.remove(0, 1);
    c = UpperAscii(v[0]);
  }
  if (!IsDigitChar(c)) {
    v.remove(0, 1);
    ParseRangeSelector(c, v, p);
    return p;
  }
  // "20240101-20240131" gives a span from 45292 to 45322; a single date is a span of that one day.
  TDateTime date = 0;
  if (!ParseOptionDate(v, date)) {
    p.Mode = TTimeMode::tmError;
    return p;
  }
  p.Dat1 = date;
  p.Mode = TTimeMode::tmSpan;
  if (v.isEmpty()) {
    p.Dat2 = date;
    return p;
  }
  // Drops the one separating character. If the second date is unreadable, Dat1 is already set but
  // the mode turns to tmError.
  v.remove(0, 1);
  if (ParseOptionDate(v, date))
    p.Dat2 = date;
  else
    p.Mode = TTimeMode::tmError;
  return p;
}

TTimePeriod ParseDateRange(const QString& value)
{
  // The current local date as a whole number, meaning midnight; the overload with today lets a
  // caller fix the day.
  return ParseDateRange(value, TDateTime(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
}
