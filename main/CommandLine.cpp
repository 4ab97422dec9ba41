#include "main/CommandLine.h"

#include "foundation/InitProg.h"
#include "foundation/ProgUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextCodec.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <functional>

namespace {

using TOptionAction = std::function<void(TCmdLineState&, const QString& value)>;

// One row of the option table: the keyword, whether it takes a value after
// ":", and what it does.
struct TOptionRow {
  const char* Keyword;
  bool HasValue;
  TOptionAction Action;
};

// The first keyword of list that value matches, or -1.
int MatchValue(const QString& value, std::initializer_list<const char*> list)
{
  return MatchOptionWord(value, list);
}

int ToIntOr(const QString& value, int fallback)
{
  bool ok = false;
  const int n = value.trimmed().toInt(&ok);
  return ok ? n : fallback;
}

void SetBatchJob(TCmdLineState& s, int which)
{
  s.StartTask = which == 0;
  s.ProtTask = which == 1;
  s.ForceTask = which == 2;
  s.CleanTask = which == 3;
  s.VerifyTask = which == 4;
  s.RestTask = which == 5;
}

void SetEndMode(TCmdLineState& s, const QString& v)
{
  switch (MatchValue(v, {"shutdown", "lockdown", "logoff", "hybrid", "restart", "poweroff", "idleoff", "standby",
                         "hibernate"})) {
    case 0: s.LogOffMode = TDownMode::dmShutdown; break;
    case 1: s.LogOffMode = TDownMode::dmShutdown; s.LockDown = true; break;
    case 2: s.LogOffMode = TDownMode::dmLogOff; break;
    case 3: s.LogOffMode = TDownMode::dmHybrid; break;
    case 4: s.LogOffMode = TDownMode::dmRestart; break;
    case 5: s.LogOffMode = TDownMode::dmPowerOff; break;
    case 6: s.LogOffMode = TDownMode::dmIdleOff; break;
    case 7: s.SuspendMode = TSuspendMode::smStandby; break;
    case 8: s.SuspendMode = TSuspendMode::smHibernate; break;
    default: break;
  }
}

void SetPrompt(TCmdLineState& s, const QString& v)
{
  static const TInteraction modes[] = {TInteraction::iaPrompt, TInteraction::iaQuiet, TInteraction::iaErrorPrompt,
                                       TInteraction::iaQuietError};
  const int i = MatchValue(v, {"wait", "quiet", "error", "silent"});
  s.InterActiveMode = i < 0 ? TInteraction::iaDelay : modes[i];
}

// "/user:name", "/user:name:@file" (password from a file), "/user:name:-"
// (from standard input). A password written out on the command line is not
// taken: every process of the machine can read it there.
void SetUser(TCmdLineState& s, const QString& v)
{
  const qsizetype colon = v.indexOf(u':');
  if (colon < 0) {
    s.User = v;
    return;
  }
  s.User = v.left(colon);
  const QString rest = v.mid(colon + 1);
  if (rest == QStringLiteral("-")) {
    s.PwdSource = TPwdSource::StdIn;
  } else if (rest.startsWith(u'@') && rest.size() > 1) {
    s.PwdSource = TPwdSource::File;
    s.PwdFile = rest.mid(1);
  } else {
    s.PwdSource = TPwdSource::CommandLine;
  }
}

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

// The options in the order in which they are tested.
const std::vector<TOptionRow>& OptionTable()
{
  static const std::vector<TOptionRow> table = {
      {"portable", false, [](TCmdLineState& s, const QString&) { SetPortable(s); }},
      {"end", true, SetEndMode},
      {"suspend", true,
       [](TCmdLineState& s, const QString& v) {
         const int i = MatchValue(v, {"standby", "hibernate"});
         if (i >= 0)
           s.SuspendMode = i == 0 ? TSuspendMode::smStandby : TSuspendMode::smHibernate;
       }},
      {"sched", false, [](TCmdLineState& s, const QString&) { s.StartingApp = 1; }},
      {"schedrun", true, [](TCmdLineState& s, const QString& v) { s.SchedRunTask = v; }},
      // What started the run; a word the program does not know checks the schedule.
      {"schedtrigger", true,
       [](TCmdLineState& s, const QString& v) {
         s.SchedRunTrigger = MatchValue(v, {"timer", "logon"}) == 1 ? QStringLiteral("logon") : QStringLiteral("timer");
       }},
      {"startapp", true,
       [](TCmdLineState& s, const QString& v) {
         const int i = MatchValue(v, {"scheduler", "quillon", "brisken", "almanor", "orvane"});
         if (i >= 0)
           s.StartingApp = i + 1;
       }},
      {"speed", true,
       [](TCmdLineState& s, const QString& v) {
         const int i = MatchValue(v, {"fast", "slow"});
         if (i >= 0)
           s.BuThPr = i == 0 ? TThreadPriority::tpHigher : TThreadPriority::tpLowest;
       }},
      {"ini", true, [](TCmdLineState& s, const QString& v) { s.IniName = ReplaceEnvVars(v); }},
      {"zipname", true, [](TCmdLineState& s, const QString& v) { s.AltZip = ReplaceEnvVars(v); }},
      {"taskdir", true, [](TCmdLineState& s, const QString& v) { s.DirName = ReplaceEnvVars(v); }},
      {"backupdir", true, [](TCmdLineState& s, const QString& v) { s.SubDir = ReplaceEnvVars(v); }},
      {"directory", true,
       [](TCmdLineState& s, const QString& v) {
         s.SDir = ReplaceEnvVars(v);
         s.ForceTask = true;
       }},
      {"tempdir", true, [](TCmdLineState& s, const QString& v) { s.TDir = ReplaceEnvVars(v); }},
      {"delay", true, [](TCmdLineState& s, const QString& v) { s.StartDelay = ParseDelay(v); }},
      {"timeslot", true, [](TCmdLineState& s, const QString& v) { s.tp = ParseDateRange(v); }},
      {"gap", true, [](TCmdLineState& s, const QString& v) { s.tp = ParseDateRange(v); }},
      {"status", true,
       [](TCmdLineState& s, const QString& v) {
         static const TStatusStyle styles[] = {TStatusStyle::ssNormal, TStatusStyle::ssOnTop, TStatusStyle::ssBehind};
         const int i = MatchValue(v, {"normal", "ontop", "behind"});
         if (i >= 0)
           s.StatusStyle = styles[i];
       }},
      {"wait", true, [](TCmdLineState& s, const QString& v) { s.Wt = ToIntOr(v, 5); }},
      {"xinst", true, [](TCmdLineState& s, const QString& v) { s.TnInstance = ToIntOr(v, 0); }},
      {"mode", true,
       [](TCmdLineState& s, const QString& v) {
         const int i = MatchValue(v, {"full", "differential", "incremental"});
         if (i >= 0)
           s.BuM = i + 1;
       }},
      {"lang", true, [](TCmdLineState&, const QString&) {}},  // read by the translation start-up
      {"logmode", true, [](TCmdLineState& s, const QString& v) { s.Pm = ToIntOr(v, 0); }},
      {"logdir", true, [](TCmdLineState& s, const QString& v) { s.LDir = ReplaceEnvVars(v); }},
      {"noaction", false, [](TCmdLineState& s, const QString&) { s.AllowAction = false; }},
      {"erractions", true, [](TCmdLineState& s, const QString& v) { s.NoActionOnError = ToIntOr(v, 0); }},
      {"edit", false, [](TCmdLineState& s, const QString&) { s.DoEdit = true; }},
      {"prompt", true, SetPrompt},
      {"quiet", false, [](TCmdLineState& s, const QString&) { s.InterActiveMode = TInteraction::iaQuiet; }},
      {"hide", false, [](TCmdLineState& s, const QString&) { s.NoSplash = true; }},
      {"nosound", false, [](TCmdLineState& s, const QString&) { s.SoundOn = false; }},
      {"noupdate", false, [](TCmdLineState& s, const QString&) { s.UpdateCheck = false; }},
      {"dark", false, [](TCmdLineState& s, const QString&) { s.UseDarkMode = true; }},
      {"noscale", false, [](TCmdLineState& s, const QString&) { s.NoScale = true; }},
      {"stay", false, [](TCmdLineState& s, const QString&) { s.StayRun = true; }},
      {"disable", false, [](TCmdLineState& s, const QString&) { s.NoAutoMenu = true; }},
      {"parallel", false, [](TCmdLineState& s, const QString&) { s.BuParallel = true; }},
      {"user", true, SetUser},
      // The six batch jobs share one row: the last one given wins.
      {"auto", false, [](TCmdLineState& s, const QString&) { SetBatchJob(s, 0); }},
      {"showlog", false, [](TCmdLineState& s, const QString&) { SetBatchJob(s, 1); }},
      {"force", false, [](TCmdLineState& s, const QString&) { SetBatchJob(s, 2); }},
      {"clean", false, [](TCmdLineState& s, const QString&) { SetBatchJob(s, 3); }},
      {"verify", false, [](TCmdLineState& s, const QString&) { SetBatchJob(s, 4); }},
      {"restore", false, [](TCmdLineState& s, const QString&) { SetBatchJob(s, 5); }},
      {"repldrive", true, [](TCmdLineState& s, const QString& v) { s.ReplSDrv = v; }},
      {"retain", false, [](TCmdLineState& s, const QString&) { s.DelTemp = false; }},
      {"reset", false, [](TCmdLineState& s, const QString&) { s.ResetForm = true; }},
  };
  return table;
}

// The row that word matches first; value receives the option's value.
const TOptionRow* FindOption(const QString& word, QString& value)
{
  for (const TOptionRow& row : OptionTable()) {
    const QString keyword = QString::fromLatin1(row.Keyword);
    value = word;
    if (row.HasValue ? MatchesOptionValue(value, keyword) : MatchesOption(word, keyword))
      return &row;
  }
  return nullptr;
}

void AddTaskWord(TCmdLineState& state, const QString& word)
{
  if (!state.CmdTasks.isEmpty())
    state.CmdTasks += u',';
  state.CmdTasks += QuoteIfContains(word, QStringLiteral(" ,"));
}

void ApplyOption(TCmdLineState& state, const QString& word)
{
  QString value;
  if (const TOptionRow* row = FindOption(word, value))
    row->Action(state, value);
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
  const QByteArray data = f.read(MaxResponseFileSize + 1);
  if (data.size() > MaxResponseFileSize)
    return false;
  text = DecodeText(data);
  return true;
}

}  // namespace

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
    line = TextBeforeChar(line, u';').trimmed();
    if (line.isEmpty())
      continue;
    for (const QString& item : line.split(u'|'))
      items << item;
  }
  return true;
}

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

bool IsMainProgramOption(const QString& word)
{
  QString value;
  return FindOption(word, value) != nullptr || MatchesOption(word, QStringLiteral("elevate"));
}

void ParseCommandOption(TCmdLineState& state, const QString& arg)
{
  TArgumentClassifier classifier(IsMainProgramOption);
  ApplyArgument(state, classifier, arg);
}

void ReadCommandLine(TCmdLineState& state, const QStringList& args, const QString& settingsFolder)
{
  TArgumentClassifier classifier(IsMainProgramOption);
  for (const QString& arg : ExpandResponseFiles(args, settingsFolder, &state.MissingResponseFiles))
    ApplyArgument(state, classifier, arg);
}

bool ReadCmdPassword(TCmdLineState& state, QIODevice& input, QString& error)
{
  if (state.PwdSource == TPwdSource::StdIn) {
    state.Pwd = QString::fromUtf8(input.readLine(MaxPasswordLine)).remove(u'\n').remove(u'\r');
    return true;
  }
  if (state.PwdSource != TPwdSource::File)
    return true;
  struct stat st {};
  const QByteArray path = QFile::encodeName(state.PwdFile);
  if (::stat(path.constData(), &st) != 0) {
    error = QStringLiteral("The password file \"%1\" cannot be read.").arg(state.PwdFile);
    return false;
  }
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

int ParseDelay(const QString& value)
{
  const qsizetype pos = FindNonDigit(value, 1);
  if (pos == 0)
    return ToIntOr(value, 0);
  int n = ToIntOr(value.left(pos - 1), 0);
  const QString unit = value.mid(pos - 1, 2).toUpper();
  if (unit.contains(u'M'))
    n *= 60;
  if (unit.contains(u'R'))
    n = n <= 0 ? 1 : int(QRandomGenerator::global()->bounded(n)) + 1;
  return n;
}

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
  date = TDateTime(QDate(1899, 12, 30).daysTo(q));
  return true;
}

namespace {

QChar UpperAscii(QChar c)
{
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
      p.Dat1 = date ? date : p.Dat1;
      break;
    case u'-':
      p.Mode = ParseOptionDate(v, date) ? TTimeMode::tmOlder : TTimeMode::tmError;
      p.Dat2 = date ? date : p.Dat2;
      break;
    case u'D':
    case u'O':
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
    default: p.Mode = TTimeMode::tmPrompt; break;
  }
}

}  // namespace

TTimePeriod ParseDateRange(const QString& value, TDateTime today)
{
  TTimePeriod p;
  p.Mode = TTimeMode::tmOff;
  p.Dat1 = today - 1;
  p.Dat2 = today;
  if (value.isEmpty())
    return p;
  QString v = value;
  QChar c = UpperAscii(v[0]);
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
  v.remove(0, 1);
  if (ParseOptionDate(v, date))
    p.Dat2 = date;
  else
    p.Mode = TTimeMode::tmError;
  return p;
}

TTimePeriod ParseDateRange(const QString& value)
{
  return ParseDateRange(value, TDateTime(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
}
