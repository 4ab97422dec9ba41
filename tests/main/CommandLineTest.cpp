/*
 * Checks how program arguments become a TCmdLineState, and how the smaller value grammars for
 * delays, time slots and dates behave on their own. Tables of cases drive the broad checks: a row
 * holds the input and the expected result, and a parameterized test runs once per row. Arguments
 * mostly go through Read, which starts from a fresh state, so no row sees what another one set.
 * Response files and password files are written to a temporary folder first, and their path is
 * then passed as an argument. Passwords take a second step, because parsing records just the
 * source and ReadCmdPassword fetches the text afterwards.
 */
#include "foundation/Interaction.h"
#include "foundation/ShutdownModes.h"
#include "main/CommandLine.h"
#include "main/CommandLineUsage.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Starts from a default-constructed state, so a field that no argument touches shows its default.
// That is what rows such as "mode other" or "end unknown" rely on. The settings folder matters
// just to arguments that name a response file without a folder.
TCmdLineState Read(const QStringList& args, const QString& settingsFolder = QString())
{
  TCmdLineState s;
  ReadCommandLine(s, args, settingsFolder);
  return s;
}

// Counts whole days from 1899-12-30, so Day(1900, 1, 1) is 2 and the result has no time part.
// QDate::daysTo gives 0 for an invalid date, so a mistyped day in a table would turn into 0
// instead of failing here.
TDateTime Day(int y, int m, int d)
{
  return TDateTime(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

struct TOptionCase {
  const char* Name;
  QStringList Args;
  // Gets the whole state, not one field, so a row can also demand that a neighbouring option
  // stayed off.
  std::function<bool(const TCmdLineState&)> Holds;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. Without it a failing row would be shown as raw bytes.
void PrintTo(const TOptionCase& c, std::ostream* os)
{
  *os << c.Name;
}

class OptionTable : public ::testing::TestWithParam<TOptionCase> {};

TEST_P(OptionTable, SetsItsField)
{
  EXPECT_TRUE(GetParam().Holds(Read(GetParam().Args))) << GetParam().Name;
}

using S = const TCmdLineState&;
// Short forms are the delicate part: "/p" is portable but "/pa" parallel, "/d" dark but "/di"
// disable, while "/forced" matches nothing and must not become a task either. Of "/force" and
// "/auto" the later one wins and clears the other. Unusable values leave a fixed result: "/wait:x"
// gives 5, "/logmode:x" gives 0, "/prompt:x" gives iaDelay. "/end:hibernate" sets SuspendMode and
// leaves LogOffMode at dmNone. After "--" words are tasks, even "/force". A new option that shares
// its first letters with an old one needs rows for both.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionTable,
    ::testing::Values(
        TOptionCase{"F", {"/F"}, [](S s) { return s.ForceTask; }},
        TOptionCase{"force", {"-force"}, [](S s) { return s.ForceTask; }},
        TOptionCase{"double dash", {"--force"}, [](S s) { return s.ForceTask; }},
        TOptionCase{"forced matches nothing", {"/forced"}, [](S s) { return !s.ForceTask && s.CmdTasks.isEmpty(); }},
        TOptionCase{"force then auto", {"/force", "/auto"}, [](S s) { return s.StartTask && !s.ForceTask; }},
        TOptionCase{"auto then force", {"/auto", "/force"}, [](S s) { return s.ForceTask && !s.StartTask; }},
        TOptionCase{"directory then verify", {"/directory:/srv/x", "/verify"},
                    [](S s) { return s.SDir == "/srv/x" && !s.ForceTask && s.VerifyTask; }},
        TOptionCase{"p is portable", {"/p"},
                    [](S s) { return s.IsPortable && s.IniName.endsWith(".ini") && s.DirName.endsWith("/tasks"); }},
        TOptionCase{"pa is parallel", {"/pa"}, [](S s) { return s.BuParallel && !s.IsPortable; }},
        TOptionCase{"e is edit", {"/e"}, [](S s) { return s.DoEdit; }},
        TOptionCase{"d is dark", {"/d"}, [](S s) { return s.UseDarkMode; }},
        TOptionCase{"di is disable", {"/di"}, [](S s) { return s.NoAutoMenu; }},
        TOptionCase{"n is noaction", {"/n"}, [](S s) { return !s.AllowAction; }},
        TOptionCase{"s is sched", {"/s"}, [](S s) { return s.StartingApp == 1; }},
        TOptionCase{"r is restore", {"/r"}, [](S s) { return s.RestTask; }},
        TOptionCase{"ret is retain", {"/ret"}, [](S s) { return !s.DelTemp; }},
        TOptionCase{"lone slash is nothing", {"/"}, [](S s) { return !s.IsPortable && s.CmdTasks.isEmpty(); }},
        TOptionCase{"end empty is nothing", {"/end:"}, [](S s) { return s.LogOffMode == TDownMode::dmNone; }},
        TOptionCase{"end shutdown", {"/end:sh"}, [](S s) { return s.LogOffMode == TDownMode::dmShutdown; }},
        TOptionCase{"end lockdown", {"/end:lockdown"},
                    [](S s) { return s.LogOffMode == TDownMode::dmShutdown && s.LockDown; }},
        TOptionCase{"end restart", {"/end:restart"}, [](S s) { return s.LogOffMode == TDownMode::dmRestart; }},
        TOptionCase{"end idleoff", {"/end:idleoff"}, [](S s) { return s.LogOffMode == TDownMode::dmIdleOff; }},
        TOptionCase{"end hibernate", {"/end:hibernate"},
                    [](S s) { return s.SuspendMode == TSuspendMode::smHibernate && s.LogOffMode == TDownMode::dmNone; }},
        TOptionCase{"end unknown", {"/end:maybe"},
                    [](S s) { return s.LogOffMode == TDownMode::dmNone && s.SuspendMode == TSuspendMode::smNone; }},
        TOptionCase{"suspend standby", {"/suspend:standby"}, [](S s) { return s.SuspendMode == TSuspendMode::smStandby; }},
        TOptionCase{"startapp almanor", {"/startapp:almanor"}, [](S s) { return s.StartingApp == 4; }},
        TOptionCase{"speed fast", {"/speed:fast"}, [](S s) { return s.BuThPr == TThreadPriority::tpHigher; }},
        TOptionCase{"speed slow", {"/speed:slow"}, [](S s) { return s.BuThPr == TThreadPriority::tpLowest; }},
        TOptionCase{"mode full", {"/mode:full"}, [](S s) { return s.BuM == 1; }},
        TOptionCase{"mode i", {"/mode:i"}, [](S s) { return s.BuM == 3; }},
        TOptionCase{"mode other", {"/mode:zzz"}, [](S s) { return s.BuM == 0; }},
        TOptionCase{"logmode 2", {"/logmode:2"}, [](S s) { return s.Pm == 2; }},
        TOptionCase{"logmode x", {"/logmode:x"}, [](S s) { return s.Pm == 0; }},
        TOptionCase{"wait x", {"/wait:x"}, [](S s) { return s.Wt == 5; }},
        TOptionCase{"wait 12", {"/wait:12"}, [](S s) { return s.Wt == 12; }},
        TOptionCase{"xinst x", {"/xinst:x"}, [](S s) { return s.TnInstance == 0; }},
        TOptionCase{"xinst 2", {"/xinst:2"}, [](S s) { return s.TnInstance == 2; }},
        TOptionCase{"erractions", {"/erractions:16"}, [](S s) { return s.NoActionOnError == 16; }},
        TOptionCase{"prompt delay", {"/prompt:delay"}, [](S s) { return s.InterActiveMode == TInteraction::iaDelay; }},
        TOptionCase{"prompt x", {"/prompt:x"}, [](S s) { return s.InterActiveMode == TInteraction::iaDelay; }},
        TOptionCase{"prompt wait", {"/prompt:wait"}, [](S s) { return s.InterActiveMode == TInteraction::iaPrompt; }},
        TOptionCase{"prompt silent", {"/prompt:silent"},
                    [](S s) { return s.InterActiveMode == TInteraction::iaQuietError; }},
        TOptionCase{"quiet", {"/quiet"}, [](S s) { return s.InterActiveMode == TInteraction::iaQuiet; }},
        TOptionCase{"status behind", {"/status:behind"}, [](S s) { return s.StatusStyle == TStatusStyle::ssBehind; }},
        TOptionCase{"ini keeps colons", {"/ini:/home/a:b/x.ini"}, [](S s) { return s.IniName == "/home/a:b/x.ini"; }},
        TOptionCase{"zipname env", {"/zipname:%TN_NO_SUCH_VAR%.zip"}, [](S s) { return s.AltZip == "%TN_NO_SUCH_VAR%.zip"; }},
        TOptionCase{"repldrive as written", {"/repldrive:%X%"}, [](S s) { return s.ReplSDrv == "%X%"; }},
        TOptionCase{"user only", {"/user:anna"}, [](S s) { return s.User == "anna" && s.PwdSource == TPwdSource::None; }},
        TOptionCase{"password on the command line is refused", {"/user:anna:secret"},
                    [](S s) { return s.User == "anna" && s.Pwd.isEmpty() && s.PwdSource == TPwdSource::CommandLine; }},
        TOptionCase{"password from input", {"/user:anna:-"}, [](S s) { return s.PwdSource == TPwdSource::StdIn; }},
        TOptionCase{"password from a file", {"/user:anna:@/run/pw"},
                    [](S s) { return s.PwdSource == TPwdSource::File && s.PwdFile == "/run/pw"; }},
        TOptionCase{"gap is timeslot", {"/gap:U"}, [](S s) { return s.tp.Mode == TTimeMode::tmUpdate; }},
        TOptionCase{"delay", {"/delay:2M"}, [](S s) { return s.StartDelay == 120; }},
        TOptionCase{"absolute task path", {"/home/me/task.buj"}, [](S s) { return s.CmdTasks == "/home/me/task.buj"; }},
        TOptionCase{"blank in task", {"task one.buj"}, [](S s) { return s.CmdTasks == "\"task one.buj\""; }},
        TOptionCase{"two tasks", {"a.buj", "b.buj"}, [](S s) { return s.CmdTasks == "a.buj,b.buj"; }},
        TOptionCase{"after double dash", {"--", "-x.buj", "/force"},
                    [](S s) { return s.CmdTasks == "-x.buj,/force" && !s.ForceTask; }},
        TOptionCase{"slot selector", {"#3"}, [](S s) { return s.CmdTasks == "#3"; }}));

// What a start is told about its command line: nothing for options and
// values it takes, the option's name for the others.
struct TProblemCase {
  QStringList Args;
  const char* Says;  // nullptr: no problem
};

void PrintTo(const TProblemCase& c, std::ostream* os)
{
  *os << c.Args.join(' ').toStdString();
}

class OptionProblems : public ::testing::TestWithParam<TProblemCase> {};

// A row without expected text demands an empty problem list. Otherwise exactly one problem must be
// reported, so a bad value that raised two messages would fail as well.
TEST_P(OptionProblems, NameTheOption)
{
  const TCmdLineState s = Read(GetParam().Args);
  if (!GetParam().Says) {
    EXPECT_TRUE(s.Problems.isEmpty()) << s.Problems.join('\n').toStdString();
    return;
  }
  // This has to be an ASSERT: the next statement reads Problems[0], which would be out of bounds
  // if the list were empty.
  ASSERT_EQ(s.Problems.size(), 1) << s.Problems.join('\n').toStdString();
  EXPECT_TRUE(s.Problems[0].contains(GetParam().Says)) << s.Problems[0].toStdString();
}

// The first row passes many good arguments at once, so a false alarm from any of them fails it.
// Messages name the option with a slash even when it was typed with dashes: "--force:now" is
// reported as "/force:now". It is also refused as a whole, because force takes no value. Numbers
// are checked against what the option accepts: "/logmode:12" passes but "/logmode:9" does not, and
// "/erractions:64" is refused although the table above takes 16.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionProblems,
    ::testing::Values(TProblemCase{{"/force", "/mode:diff", "/logmode:12", "/prompt:delay", "/delay:3MR", "/wait:0",
                                    "/timeslot:D7", "/end:shut", "/h", "t.buj"},
                                   nullptr},
                      TProblemCase{{"--help"}, nullptr}, TProblemCase{{"/version"}, nullptr},
                      TProblemCase{{"/elevate"}, nullptr},
                      TProblemCase{{"/bogus"}, "Unknown option \"/bogus\""},
                      TProblemCase{{"/forced"}, "Unknown option \"/forced\""},
                      TProblemCase{{"--force:now"}, "Unknown option \"/force:now\""},
                      TProblemCase{{"/mode:bogus"}, "\"bogus\" for option /mode: (full, differential, incremental)"},
                      TProblemCase{{"/logmode:9"}, "\"9\" for option /logmode:"},
                      TProblemCase{{"/logmode:x"}, "\"x\" for option /logmode:"},
                      TProblemCase{{"/end:maybe"}, "option /end:"},
                      TProblemCase{{"/end:"}, "The option /end: needs a value"},
                      TProblemCase{{"/prompt:x"}, "option /prompt:"},
                      TProblemCase{{"/wait:x"}, "option /wait:"},
                      TProblemCase{{"/erractions:64"}, "option /erractions:"},
                      TProblemCase{{"/delay:soon"}, "option /delay:"},
                      TProblemCase{{"/timeslot:2025"}, "option /timeslot:"},
                      TProblemCase{{"/speed:warp"}, "option /speed:"}));

TEST(CommandLine, HelpAndVersionAreAskedForInTheirCommonForms)
{
  struct TCase {
    QStringList Args;
    TInfoRequest Asked;
  };
  // The prefix decides for the single letter: "-h" asks for the usage, "/h" does not. Case is
  // ignored, the request may follow other options, and after "--" the word "--help" is no longer a
  // request.
  const TCase cases[] = {
      {{"--help"}, TInfoRequest::Usage},  {{"-h"}, TInfoRequest::Usage},
      {{"/?"}, TInfoRequest::Usage},      {{"-help"}, TInfoRequest::Usage},
      {{"/force", "/HELP"}, TInfoRequest::Usage},
      {{"--version"}, TInfoRequest::Version},
      {{"/h"}, TInfoRequest::None},  // hide, as shortcuts write it
      {{"/ver"}, TInfoRequest::None},  // verify
      {{"--", "--help"}, TInfoRequest::None},
      {{"t.buj"}, TInfoRequest::None},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(InfoRequestOf(c.Args), c.Asked) << c.Args.join(' ').toStdString();
  // Confirms the other half of the "/h" rule: the parser still takes it as an option and sets
  // NoSplash.
  EXPECT_TRUE(Read({"/h"}).NoSplash);
}

TEST(CommandLine, TheUsageListsEveryOptionOnALineOfItsOwn)
{
  const QString usage = UsageText();
  const QStringList lines = usage.split(u'\n');
  for (const QString& option : MainProgramOptions()) {
    // An option counts as listed if a line starts with its slash form or contains its double dash
    // form, since some are documented in the second way.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
      return l.startsWith(QStringLiteral("  /") + option) || l.contains(QStringLiteral(" --") + option);
    });
    EXPECT_NE(line, lines.end()) << "no line for " << option.toStdString();
  }
  // The two blanks before and the one after delimit the name, so a longer option with the same
  // beginning is not counted. Exactly one hit is wanted, so a duplicate entry fails just like a
  // missing one.
  for (const QString& option : UsageOptionColumn())
    EXPECT_EQ(usage.count(QStringLiteral("  ") + option + u' '), 1) << option.toStdString();
  // Exit codes 0 to 6 must each begin a line, indented by two blanks and followed by two more.
  for (int code = 0; code <= 6; ++code)
    EXPECT_TRUE(usage.contains(QStringLiteral("\n  %1  ").arg(code))) << "exit code " << code;
  // The two literals are joined at compile time, so TN_VERSION must be a macro that expands to a
  // string literal.
  EXPECT_TRUE(VersionText().startsWith("tarnwick " TN_VERSION));
}

// CmdTasks is one comma-separated string, so an entry that holds a comma or a blank is put in
// quotes, while "c.buj" stays bare. TaskList has to undo this exactly: split without regard to the
// quotes, "x,y.buj" would come back as two tasks.
TEST(CommandLine, EachTaskWordStaysOneEntryWhateverItHolds)
{
  const TCmdLineState s = Read({"x,y.buj", "a b.buj", "c.buj"});
  EXPECT_EQ(s.CmdTasks, "\"x,y.buj\",\"a b.buj\",c.buj");
  EXPECT_EQ(s.TaskList(), (QStringList{"x,y.buj", "a b.buj", "c.buj"}));
}

TEST(ResponseFile, CommentsAndEmptyLinesAreDropped)
{
  TTempDir dir;
  // Covers Windows line ends, a line that is all comment, an empty line, leading blanks and a
  // comment after an entry. Two items must remain, with no stray blank or carriage return.
  const QString file = dir.Write("list.txt", "/force\r\n; a comment\r\n\r\n  /srv/tasks/x.buj ; the task\r\n");
  QStringList items;
  ASSERT_TRUE(ReadResponseFile(file, QString(), items));
  EXPECT_EQ(items, (QStringList{"/force", "/srv/tasks/x.buj"}));
  // The same file again, now through the "@" form, to show that its items act like arguments typed
  // directly.
  const TCmdLineState s = Read({"@" + file});
  EXPECT_TRUE(s.ForceTask);
  EXPECT_EQ(s.CmdTasks, "/srv/tasks/x.buj");
}

TEST(ResponseFile, LinesKeepBlanksAndSplitAtBars)
{
  TTempDir dir;
  // The text starts with a UTF-8 byte order mark, which must not end up in the first task name. A
  // hex escape runs on as long as hex digits follow, so a name starting with a to f or a digit
  // would need a split literal here; "m" ends it. A blank does not separate items, but a bar does:
  // the second line yields two options.
  const QString file = dir.Write("list.txt", QByteArray("\xEF\xBB\xBFmy task.buj\n/mode:full|/logmode:2\n"));
  const TCmdLineState s = Read({"@" + file});
  EXPECT_EQ(s.CmdTasks, "\"my task.buj\"");
  EXPECT_EQ(s.BuM, 1);
  EXPECT_EQ(s.Pm, 2);
}

TEST(ResponseFile, ANameWithoutFolderIsAlsoLookedForInTheSettingsFolder)
{
  TTempDir dir;
  dir.Write("opts.txt", "/force\n");
  // The bare name is found because the folder is passed as settings folder. Having been found
  // there, it must not be listed as missing.
  const TCmdLineState s = Read({"@opts.txt"}, dir.Path());
  EXPECT_TRUE(s.ForceTask);
  EXPECT_TRUE(s.MissingResponseFiles.isEmpty());
}

TEST(ResponseFile, AMissingFileIsReportedAndTheOthersAreStillRead)
{
  // The missing file comes first on purpose of the check: the two arguments behind it must still
  // take effect. It is reported by its path without the "@".
  const TCmdLineState s = Read({"@/nonexistent/tn-list.txt", "/force", "t.buj"});
  EXPECT_EQ(s.MissingResponseFiles, QStringList{"/nonexistent/tn-list.txt"});
  EXPECT_TRUE(s.ForceTask);
  EXPECT_EQ(s.CmdTasks, "t.buj");
}

// "/dev/zero" delivers zero bytes without end and never a line break, so a reader without a size
// limit would not return. The refusal must come back as false.
TEST(ResponseFile, AnEndlessFileIsRefused)
{
  QStringList items;
  EXPECT_FALSE(ReadResponseFile("/dev/zero", QString(), items));
}

TEST(CmdPassword, ComesFromAFileOnlyItsOwnerMayRead)
{
  TTempDir dir;
  const QString file = dir.Write("pw", "se:cret\n");
  // Parsing stores just the path. The colon inside the file's text must survive, since colons
  // separate parts in the argument but not in the file.
  TCmdLineState s = Read({"/user:anna:@" + file});
  // Never opened, because a password from a file must not need the input device.
  QBuffer none;
  QString error;
  // Read permission for others is enough for a refusal, which must leave the password empty and
  // fill in the error text.
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  EXPECT_FALSE(ReadCmdPassword(s, none, error));
  EXPECT_TRUE(s.Pwd.isEmpty());
  EXPECT_FALSE(error.isEmpty());
  // The same state is used again after the permissions are narrowed, so a refused attempt must not
  // lose the recorded source or path.
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_TRUE(ReadCmdPassword(s, none, error)) << error.toStdString();
  EXPECT_EQ(s.User, "anna");
  EXPECT_EQ(s.Pwd, "se:cret");
}

TEST(CmdPassword, ComesFromStandardInput)
{
  TCmdLineState s = Read({"/user:anna:-"});
  QBuffer input;
  // QBuffer ignores setData while it is open, so the data has to be set before open. Just the
  // first line is the password: its blank stays, its line break goes, and "next" is not part of
  // it.
  input.setData("pass word\nnext\n");
  input.open(QIODevice::ReadOnly);
  QString error;
  ASSERT_TRUE(ReadCmdPassword(s, input, error));
  EXPECT_EQ(s.Pwd, "pass word");
}

// Both bounds are inclusive and in seconds. Equal bounds demand an exact result.
struct TDelayCase {
  const char* Value;
  int Min;
  int Max;
};

void PrintTo(const TDelayCase& c, std::ostream* os)
{
  *os << c.Value;
}

class DelayGrammar : public ::testing::TestWithParam<TDelayCase> {};

TEST_P(DelayGrammar, GivesSeconds)
{
  // Values with R are given a range instead of a fixed result, so one call proves little; twenty
  // calls must all stay within the bounds.
  for (int i = 0; i < 20; ++i) {
    const int n = ParseDelay(GetParam().Value);
    EXPECT_GE(n, GetParam().Min) << GetParam().Value;
    EXPECT_LE(n, GetParam().Max) << GetParam().Value;
  }
}

// M multiplies by 60 before R applies: "3MR" may give anything from 1 to 180 seconds, not 1 to 3
// minutes. A bare "R" gives 1, while unreadable or empty text gives 0.
INSTANTIATE_TEST_SUITE_P(Values, DelayGrammar,
                         ::testing::Values(TDelayCase{"5", 5, 5}, TDelayCase{"2M", 120, 120}, TDelayCase{"2m", 120, 120},
                                           TDelayCase{"10R", 1, 10}, TDelayCase{"3MR", 1, 180},
                                           TDelayCase{"R", 1, 1}, TDelayCase{"x", 0, 0}, TDelayCase{"", 0, 0},
                                           TDelayCase{"7s", 7, 7}));

struct TRangeCase {
  const char* Value;
  TTimeMode Mode;
  TTimeRef Ref;
  TDateTime Dat1;
  TDateTime Dat2;
  int Days;
};

void PrintTo(const TRangeCase& c, std::ostream* os)
{
  *os << c.Value;
}

class TimeSlotGrammar : public ::testing::TestWithParam<TRangeCase> {};

TEST_P(TimeSlotGrammar, FillsThePeriod)
{
  // The day is passed in, so results do not depend on the clock. It must equal the Today constant
  // below, which the table uses for ends that the value leaves open.
  const TDateTime today = Day(2026, 12, 15);
  const TTimePeriod p = ParseDateRange(GetParam().Value, today);
  EXPECT_EQ(int(p.Mode), int(GetParam().Mode)) << GetParam().Value;
  EXPECT_EQ(int(p.TmRef), int(GetParam().Ref)) << GetParam().Value;
  // For a refused value the dates and Days are not compared, so the zeros in those rows are mere
  // filler. Mode and TmRef are still checked.
  if (p.Mode != TTimeMode::tmError) {
    EXPECT_EQ(p.Dat1, GetParam().Dat1) << GetParam().Value;
    EXPECT_EQ(p.Dat2, GetParam().Dat2) << GetParam().Value;
    EXPECT_EQ(p.Days, GetParam().Days) << GetParam().Value;
  }
  EXPECT_EQ(p.DayTime, 0.25);
}

const TDateTime Yesterday = Day(2026, 12, 14);
const TDateTime Today = Day(2026, 12, 15);

// A sign fills one end and leaves the other at its default: "C+20250101" sets Dat1 and keeps Today
// as Dat2, "b-20250101" sets Dat2 and keeps Yesterday as Dat1. A single date fills both. "D7"
// changes Days but no date. The leading letter is applied before the rest is judged, so a lone "C"
// is an error that already carries trCreate. Dates must be complete and real: "202502" is too
// short, and "20251341" has month 13.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeSlotGrammar,
    ::testing::Values(
        TRangeCase{"", TTimeMode::tmOff, TTimeRef::trModify, Yesterday, Today, 1},
        TRangeCase{"20250101-20250131", TTimeMode::tmSpan, TTimeRef::trModify, Day(2025, 1, 1), Day(2025, 1, 31), 1},
        TRangeCase{"20250301", TTimeMode::tmSpan, TTimeRef::trModify, Day(2025, 3, 1), Day(2025, 3, 1), 1},
        TRangeCase{"C+20250101", TTimeMode::tmNewer, TTimeRef::trCreate, Day(2025, 1, 1), Today, 1},
        TRangeCase{"b-20250101", TTimeMode::tmOlder, TTimeRef::trBoth, Yesterday, Day(2025, 1, 1), 1},
        TRangeCase{"D7", TTimeMode::tmLastDays, TTimeRef::trModify, Yesterday, Today, 7},
        TRangeCase{"o3", TTimeMode::tmPrevDays, TTimeRef::trModify, Yesterday, Today, 3},
        TRangeCase{"T20251224", TTimeMode::tmToday, TTimeRef::trModify, Day(2025, 12, 24), Today, 1},
        TRangeCase{"U", TTimeMode::tmUpdate, TTimeRef::trModify, Yesterday, Today, 1},
        TRangeCase{"X", TTimeMode::tmPrompt, TTimeRef::trModify, Yesterday, Today, 1},
        TRangeCase{"20250101-202502", TTimeMode::tmError, TTimeRef::trModify, 0, 0, 1},
        TRangeCase{"20251341", TTimeMode::tmError, TTimeRef::trModify, 0, 0, 1},
        TRangeCase{"+2025", TTimeMode::tmError, TTimeRef::trModify, 0, 0, 1},
        TRangeCase{"Dx", TTimeMode::tmError, TTimeRef::trModify, 0, 0, 1},
        TRangeCase{"C", TTimeMode::tmError, TTimeRef::trCreate, 0, 0, 1}));

// The text is passed by reference and shortened even when the date is refused: "2025x101" is cut
// off and "rest" remains. Callers can therefore go on with what follows, but cannot read the
// rejected text from the same variable. The second value is February 29 in a leap year, which must
// be accepted.
TEST(OptionDate, ConsumesEightCharactersInEveryCase)
{
  QString v = "2025x101rest";
  TDateTime d = 0;
  EXPECT_FALSE(ParseOptionDate(v, d));
  EXPECT_EQ(v, "rest");
  v = "20240229";
  EXPECT_TRUE(ParseOptionDate(v, d));
  EXPECT_EQ(d, Day(2024, 2, 29));
  EXPECT_TRUE(v.isEmpty());
}

}  // namespace
