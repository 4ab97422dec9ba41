/*
 * Checks which files a task entry selects by type, attributes, size, time and name. Tables of
 * cases hold the boundaries, and for several rules the same question goes to a free function and
 * to a TFileSelection built from the entry, which have to agree. Dates are day numbers with the
 * time of day as a fraction, and today comes from the context rather than from the system clock,
 * so the results do not depend on when the tests run. Two tests go outside the program: one sets
 * the process time zone, the other compares regular expressions with grep.
 */
#include "backup/FileSelection.h"

#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/FileUtils.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

// One millisecond as a fraction of a day, used to step just past a limit.
constexpr TDateTime kMs = 1.0 / 86400000.0;

// Goes through Qt's date types, so it is for test bodies only; the tables, which are built
// earlier, take plain day numbers.
TDateTime Day(int y, int m, int d)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(0, 0)));
}

// Plain numbers: the tables are built before main, when Qt's date helpers
// may not be ready yet.
constexpr TDateTime kToday = 46086;  // 2026-03-05

// The defaults pass an entry that sets no limits, so a test only has to change the property it is
// about.
TFileInfo FileAt(TDateTime written, TDateTime created = 0, quint32 attr = 0, qint64 size = 10)
{
  TFileInfo info;
  info.Name = QStringLiteral("file.txt");
  info.DateTime = written;
  info.CreationTime = created;
  info.Attr = attr;
  info.Size = size;
  return info;
}

// ------------------------------------------------------------------ types

struct TTypeCase {
  const char* Name;
  TIncludeMode Mode;
  // Goes into the include list for buInclude and into the exclude list for any other mode.
  QStringList Listed;
  bool Passes;
  // The type text is expected for rejected names as well: README with an empty include list fails
  // and still gives "<ohne>".
  const char* TypeName;
};

class FileTypeTest : public ::testing::TestWithParam<TTypeCase> {};

TEST_P(FileTypeTest, FreeAndCompiledTestsAgreeWithTheTable)
{
  const TTypeCase& c = GetParam();
  TExtensionList entry;
  entry.InclMode = c.Mode;
  // The cast modes in the last table rows are not buInclude, so their types land in the exclude
  // list.
  for (const QString& t : c.Listed)
    (c.Mode == TIncludeMode::buInclude ? entry.Include : entry.Exclude).Add(t);
  // The list the mode does not use never counts.
  (c.Mode == TIncludeMode::buInclude ? entry.Exclude : entry.Include).Add(QStringLiteral("TXT"));
  QString typeName;
  EXPECT_EQ(MatchFileType(QString::fromUtf8(c.Name), entry, typeName), c.Passes);
  EXPECT_EQ(typeName, QString::fromUtf8(c.TypeName));
  const TFileSelection selection(entry, TSelectionContext{});
  EXPECT_EQ(selection.MatchFileType(QString::fromUtf8(c.Name)), c.Passes);
}

const TIncludeMode inc = TIncludeMode::buInclude;
const TIncludeMode exc = TIncludeMode::buExclude;

// The type is what follows the last dot of the file name: archive.tar.gz is GZ and .bashrc is
// BASHRC. A name that ends in a dot has no type, nor has dir.d/Makefile, whose only dot is in the
// folder. Types are compared whole and without regard to case, so PD and PDFX do not match PDF,
// while öl matches ÖL. An empty include list selects nothing and an empty exclude list rejects
// nothing. Mode 2 is neither of the two and rejects the file whether or not its type is listed.
INSTANTIATE_TEST_SUITE_P(
    Table, FileTypeTest,
    ::testing::Values(TTypeCase{"README", exc, {}, true, "<ohne>"},
                      TTypeCase{"README", inc, {}, false, "<ohne>"},
                      TTypeCase{"README", inc, {"<ohne>"}, true, "<ohne>"},
                      TTypeCase{"README", exc, {"<OHNE>"}, false, "<ohne>"},
                      TTypeCase{"trailing.", inc, {"<ohne>"}, true, "<ohne>"},
                      TTypeCase{"dir.d/Makefile", exc, {"D"}, true, "<ohne>"},
                      TTypeCase{"report.pdf", inc, {}, false, "PDF"},
                      TTypeCase{"Report.PDF", inc, {"doc", "pdf"}, true, "PDF"},
                      TTypeCase{"report.pdf", inc, {"PDF"}, true, "PDF"},
                      TTypeCase{"report.pdf", exc, {"Pdf"}, false, "PDF"},
                      TTypeCase{"report.pdf", exc, {"PD", "PDFX"}, true, "PDF"},
                      TTypeCase{"archive.tar.gz", inc, {"TAR"}, false, "GZ"},
                      TTypeCase{"archive.tar.gz", inc, {"GZ", "ZIP", "A", "Z"}, true, "GZ"},
                      TTypeCase{".bashrc", inc, {"BASHRC"}, true, "BASHRC"},
                      TTypeCase{"Übung.Öl", inc, {"öl"}, true, "ÖL"},
                      TTypeCase{"a.b", static_cast<TIncludeMode>(2), {"B"}, false, "B"},
                      TTypeCase{"a.b", static_cast<TIncludeMode>(2), {}, false, "B"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ------------------------------------------------------------- attributes

struct TAttrCase {
  // Each attribute has a two-bit digit: 0 ignores it, 1 includes it and 2 excludes it. So 1 + 16 *
  // 2 = 33 reads as Archive included, Hidden excluded and the other two ignored.
  int Stored;    // the task file's form: Archive + 4 ReadOnly + 16 Hidden + 64 System
  quint32 Attr;
  bool Passes;
};

class AttributesTest : public ::testing::TestWithParam<TAttrCase> {};

TEST_P(AttributesTest, IncludedMustBePresentAndExcludedAbsent)
{
  const TAttrCase& c = GetParam();
  const TAttributes attributes = AttributesFromInt(c.Stored);
  EXPECT_EQ(MatchAttributes(attributes, c.Attr), c.Passes) << c.Stored << " " << c.Attr;
  TExtensionList entry;
  entry.Attributes = attributes;
  // Date and size are ones a default entry accepts, so the attributes alone decide.
  TFileInfo info = FileAt(kToday);
  info.Attr = c.Attr;
  EXPECT_EQ(TFileSelection(entry, TSelectionContext{}).MatchSearchRec(info), c.Passes);
}

// With 33 a file must have Archive and must not have Hidden: Archive alone passes, both together
// fail, and no attribute at all fails because Archive is missing.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributesTest,
    ::testing::Values(
        // All ignored.
        TAttrCase{0, 0, true}, TAttrCase{0, faArchive | faReadOnly | faHidden | faSysFile, true},
        // Archive included, hidden excluded.
        TAttrCase{1 + 16 * 2, faArchive, true}, TAttrCase{1 + 16 * 2, faArchive | faHidden, false},
        TAttrCase{1 + 16 * 2, 0, false}, TAttrCase{1 + 16 * 2, faHidden, false},
        // Read-only included; system excluded.
        TAttrCase{4, faReadOnly, true}, TAttrCase{4, faArchive, false},
        TAttrCase{64 * 2, faSysFile, false}, TAttrCase{64 * 2, faReadOnly | faHidden, true},
        // Two included: both must be there.
        TAttrCase{1 + 4, faArchive, false}, TAttrCase{1 + 4, faArchive | faReadOnly, true},
        // Mode 3 from a damaged file acts as an exclusion.
        TAttrCase{16 * 3, faHidden, false}, TAttrCase{16 * 3, faArchive, true},
        // Bits other than the four never count.
        TAttrCase{2 + 8 + 32 + 128, faDirectory | faSymLink | faTemporary, true}));

// ------------------------------------------------------------------- sizes

struct TSizeCase {
  TSizeMode Mode;
  // A mode may leave a limit unused: the szLarger rows set Max to 0, which would otherwise reject
  // each of their sizes.
  qint64 Min, Max, Size;
  bool Passes;
};

class SizeTest : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(SizeTest, LimitsAtTheirBoundaries)
{
  const TSizeCase& c = GetParam();
  const TSizeLimits limits{c.Mode, c.Min, c.Max};
  EXPECT_EQ(MatchSize(limits, c.Size), c.Passes);
  TExtensionList entry;
  entry.SizeLimits = limits;
  EXPECT_EQ(TFileSelection(entry, TSelectionContext{}).MatchSearchRec(FileAt(kToday, 0, 0, c.Size)), c.Passes);
}

// szSmaller and szLarger leave out the limit itself, while szBetween includes both ends, so a size
// of 1000 fails the first two at a limit of 1000 and passes 1000 to 2000. szAll ignores limits
// that would not fit. A size cut to 32 bits would turn 4294967297 into 1. An unknown mode such as
// 7 rejects the file, though 10 lies within its limits.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeTest,
    ::testing::Values(TSizeCase{TSizeMode::szAll, 5, 6, 1LL << 50, true},
                      TSizeCase{TSizeMode::szSmaller, 0, 1000, 1000, false},
                      TSizeCase{TSizeMode::szSmaller, 0, 1000, 999, true},
                      TSizeCase{TSizeMode::szLarger, 1000, 0, 1000, false},
                      TSizeCase{TSizeMode::szLarger, 1000, 0, 1001, true},
                      TSizeCase{TSizeMode::szBetween, 1000, 2000, 1000, true},
                      TSizeCase{TSizeMode::szBetween, 1000, 2000, 2000, true},
                      TSizeCase{TSizeMode::szBetween, 1000, 2000, 999, false},
                      TSizeCase{TSizeMode::szBetween, 1000, 2000, 2001, false},
                      // 64-bit sizes beyond 4 GiB, and the 16 GiB default.
                      TSizeCase{TSizeMode::szSmaller, 0, DefaultMaxSourceSize, DefaultMaxSourceSize - 1, true},
                      TSizeCase{TSizeMode::szSmaller, 0, DefaultMaxSourceSize, DefaultMaxSourceSize, false},
                      TSizeCase{TSizeMode::szLarger, 4294967296LL, 0, 4294967297LL, true},
                      TSizeCase{static_cast<TSizeMode>(7), 0, 1000, 10, false}));

// -------------------------------------------------------------------- times

struct TTimeCase {
  // Becomes part of the test's name through the function at the end of the table, so it must be
  // unique there and consist of letters, digits and underscores.
  const char* Name;
  TTimePeriod Period;
  TDateTime Time;
  bool Passes;
};

// Which arguments count depends on the mode: tmNewer uses d1, tmOlder d2, tmSpan both, tmToday
// dayTime, and tmLastDays and tmPrevDays use days. The default dayTime of 0.25 is 06:00. TmRef
// keeps its own default, as MatchTime is given a single time and has nothing to choose.
TTimePeriod Period(TTimeMode mode, int days = 1, TDateTime dayTime = 0.25, TDateTime d1 = 0, TDateTime d2 = 0)
{
  TTimePeriod p;
  p.Mode = mode;
  p.Days = days;
  p.DayTime = dayTime;
  p.Dat1 = d1;
  p.Dat2 = d2;
  return p;
}

class TimeTest : public ::testing::TestWithParam<TTimeCase> {};

TEST_P(TimeTest, EveryModeAtItsBoundaries)
{
  const TTimeCase& c = GetParam();
  TSelectionContext context;
  context.Heute = kToday;
  // 46086 - 1 + 0.5 is 46085.5. Only the tmUpdate rows depend on it.
  context.LastBackupTime = kToday - 1 + 0.5;  // yesterday noon
  EXPECT_EQ(MatchTime(context, c.Period, c.Time), c.Passes);
}

constexpr TDateTime d1 = 46082;  // 2026-03-01
constexpr TDateTime d2 = 46084;  // 2026-03-03
// Must stay equal to the LastBackupTime set in the test above, or the tmUpdate rows no longer sit
// on the boundary.
const TDateTime lastBackup = kToday - 1 + 0.5;
// Lies after each limit in the table, so it passes modes with only a lower limit and fails those
// with an upper one.
const TDateTime future = kToday + 400;

// Lower limits are included, except that tmUpdate needs a time after the last backup; upper limits
// are left out. A span covers its whole last day: with d2 = 46084 it still takes 23:59 of that day
// and ends at 46085. tmLastDays begins at midnight the given number of days ago, so 2 means from
// 46084 on and 0 means from today on. tmPrevDays is its complement and takes what lies before that
// midnight.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeTest,
    ::testing::Values(
        TTimeCase{"AllEvenFuture", Period(TTimeMode::tmAll), future, true},
        TTimeCase{"AllZero", Period(TTimeMode::tmAll), 0, true},
        TTimeCase{"NewerAtFirstDay", Period(TTimeMode::tmNewer, 1, 0, d1), d1, true},
        TTimeCase{"NewerJustBefore", Period(TTimeMode::tmNewer, 1, 0, d1), d1 - kMs, false},
        TTimeCase{"NewerFuture", Period(TTimeMode::tmNewer, 1, 0, d1), future, true},
        TTimeCase{"OlderJustBefore", Period(TTimeMode::tmOlder, 1, 0, 0, d2), d2 - kMs, true},
        TTimeCase{"OlderAtDay", Period(TTimeMode::tmOlder, 1, 0, 0, d2), d2, false},
        TTimeCase{"OlderFuture", Period(TTimeMode::tmOlder, 1, 0, 0, d2), future, false},
        TTimeCase{"SpanFirstMoment", Period(TTimeMode::tmSpan, 1, 0, d1, d2), d1, true},
        TTimeCase{"SpanBeforeFirst", Period(TTimeMode::tmSpan, 1, 0, d1, d2), d1 - kMs, false},
        TTimeCase{"SpanLastDay2359", Period(TTimeMode::tmSpan, 1, 0, d1, d2), d2 + (23 * 60 + 59) / 1440.0, true},
        TTimeCase{"SpanNextMidnight", Period(TTimeMode::tmSpan, 1, 0, d1, d2), d2 + 1, false},
        TTimeCase{"TodayAtDayTime", Period(TTimeMode::tmToday, 1, 0.25), kToday + 0.25, true},
        TTimeCase{"TodayBeforeDayTime", Period(TTimeMode::tmToday, 1, 0.25), kToday + 0.25 - kMs, false},
        TTimeCase{"TodayFuture", Period(TTimeMode::tmToday, 1, 0.25), future, true},
        TTimeCase{"LastDays0Today", Period(TTimeMode::tmLastDays, 0), kToday + 0.99, true},
        TTimeCase{"LastDays0Yesterday", Period(TTimeMode::tmLastDays, 0), kToday - kMs, false},
        TTimeCase{"LastDays2Start", Period(TTimeMode::tmLastDays, 2), kToday - 2, true},
        TTimeCase{"LastDays2Before", Period(TTimeMode::tmLastDays, 2), kToday - 2 - kMs, false},
        TTimeCase{"LastDaysFuture", Period(TTimeMode::tmLastDays, 0), future, true},
        TTimeCase{"PrevDays0Yesterday", Period(TTimeMode::tmPrevDays, 0), kToday - kMs, true},
        TTimeCase{"PrevDays0Today", Period(TTimeMode::tmPrevDays, 0), kToday, false},
        TTimeCase{"PrevDays2Before", Period(TTimeMode::tmPrevDays, 2), kToday - 2 - kMs, true},
        TTimeCase{"PrevDays2Start", Period(TTimeMode::tmPrevDays, 2), kToday - 2 + 0.5, false},
        TTimeCase{"PrevDaysFuture", Period(TTimeMode::tmPrevDays, 0), future, false},
        TTimeCase{"UpdateAtLastBackup", Period(TTimeMode::tmUpdate), lastBackup, false},
        TTimeCase{"UpdateJustAfter", Period(TTimeMode::tmUpdate), lastBackup + kMs, true},
        TTimeCase{"UpdateFuture", Period(TTimeMode::tmUpdate), future, true},
        TTimeCase{"OffIsNoSlot", Period(TTimeMode::tmOff), kToday, false},
        TTimeCase{"ErrorNever", Period(TTimeMode::tmError), kToday, false},
        TTimeCase{"PromptNever", Period(TTimeMode::tmPrompt), kToday, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TimeSlotTest, ReferenceTimeChoosesWhichFileTimeIsTested)
{
  TSelectionContext context;
  context.Heute = kToday;
  // Accepts times from the start of today on. Each of the next two files has one time today and
  // one ten days ago, so the answer shows which of them was read.
  TTimePeriod slot = Period(TTimeMode::tmLastDays, 0);
  const TFileInfo oldWriteNewCreation = FileAt(kToday - 10, kToday + 0.5);
  const TFileInfo newWriteOldCreation = FileAt(kToday + 0.5, kToday - 10);
  slot.TmRef = TTimeRef::trModify;
  EXPECT_FALSE(MatchTimeSlot(context, oldWriteNewCreation, slot));
  EXPECT_TRUE(MatchTimeSlot(context, newWriteOldCreation, slot));
  slot.TmRef = TTimeRef::trCreate;
  EXPECT_TRUE(MatchTimeSlot(context, oldWriteNewCreation, slot));
  EXPECT_FALSE(MatchTimeSlot(context, newWriteOldCreation, slot));
  // One matching time is enough here; a file is left out only when both its times fail.
  slot.TmRef = TTimeRef::trBoth;
  EXPECT_TRUE(MatchTimeSlot(context, oldWriteNewCreation, slot));
  EXPECT_TRUE(MatchTimeSlot(context, newWriteOldCreation, slot));
  EXPECT_FALSE(MatchTimeSlot(context, FileAt(kToday - 10, kToday - 10), slot));
}

TEST(TimeSlotTest, CommandLineSlotReplacesTheEntrysAndAnInvalidOneSelectsNothing)
{
  TExtensionList entry;
  // The entry's own slot wants files from before 1 March, so today's file fails until the command
  // line slot takes over.
  entry.TmPeriod = Period(TTimeMode::tmOlder, 1, 0, 0, d1);
  const TFileInfo recent = FileAt(kToday + 0.5);
  TSelectionContext context;
  context.Heute = kToday;
  EXPECT_FALSE(MatchSearchRec(context, recent, entry));
  // A selection keeps the entry it was made from, so a new one is built after each change.
  EXPECT_FALSE(TFileSelection(entry, context).MatchSearchRec(recent));
  context.CmdTmPeriod = Period(TTimeMode::tmToday, 1, 0.25);
  EXPECT_TRUE(MatchSearchRec(context, recent, entry));
  EXPECT_TRUE(TFileSelection(entry, context).MatchSearchRec(recent));
  // The entry is set to tmAll below, which alone would pass the file. That it still fails shows
  // that an invalid command line slot does not fall back to the entry's.
  context.CmdTmPeriod.Mode = TTimeMode::tmError;
  entry.TmPeriod.Mode = TTimeMode::tmAll;
  EXPECT_FALSE(MatchSearchRec(context, recent, entry));
  EXPECT_FALSE(TFileSelection(entry, context).MatchSearchRec(recent));
  // A null result means that no slot can be used and nothing is selected, which is not the same as
  // tmAll. Callers have to test for it.
  EXPECT_EQ(EffectiveTimePeriod(context, entry), nullptr);
}

TEST(TimeSlotTest, InjectedClockGivesTodaysDate)
{
  const auto clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 999)); };
  // The time of day is dropped and not rounded: the last millisecond of 5 March gives 46086, and
  // the midnight right after it gives 46087.
  EXPECT_EQ(TodayFromClock(clock), kToday);
  // Ties the plain number used in the tables to its calendar date.
  EXPECT_EQ(Day(2026, 3, 5), kToday);
  EXPECT_EQ(TodayFromClock([] { return QDateTime(QDate(2026, 3, 6), QTime(0, 0)); }), kToday + 1);
}

// Local file times follow the zone rules of their date, so "today" and
// "written at or after 03:00" hold across the spring change of summer time.
class TTimeZoneForTest {
public:
  // The C library may keep the zone it read earlier, so tzset has to follow the change of the
  // variable.
  explicit TTimeZoneForTest(const char* zone) : FVar(std::in_place, "TZ", zone) { tzset(); }
  ~TTimeZoneForTest()
  {
    // The old value must be back before tzset reads it. Left to the normal end of the member, it
    // would return only after this body, and later tests would run with the wrong zone.
    FVar.reset();
    tzset();
  }

private:
  // Optional only so that the destructor can end it early.
  std::optional<TEnvVar> FVar;
};

TEST(TimeSlotTest, SummerTimeChangeKeepsLocalDaysAndHours)
{
  const TTimeZoneForTest zone("Europe/Berlin");
  // Gives a moment in March 2026, stated in UTC, as a file time. The step to local time is thus
  // left to FileTimeToLocalDateTime, which is what the test is about.
  const auto utc = [](int d, int h, int m) {
    return DateTimeToFileTime(DateTimeFromQt(QDateTime(QDate(2026, 3, d), QTime(h, m), Qt::UTC)));
  };
  // 01:30 UTC on 29 March 2026 is 03:30 summer time.
  const TDateTime after = FileTimeToLocalDateTime(utc(29, 1, 30));
  // Without zone data the local time does not come out as 03:30, and the checks below would fail
  // for a reason that lies outside the program.
  if (std::abs(after - (Day(2026, 3, 29) + 3.5 / 24)) > kMs)
    GTEST_SKIP() << "no zone data for Europe/Berlin";
  TSelectionContext context;
  context.Heute = TodayFromClock([] { return QDateTime(QDate(2026, 3, 29), QTime(12, 0)); });
  // 3.0 / 24 is 03:00 as a fraction of a day. The clock jumps from 02:00 to 03:00 that night, so
  // 01:30 UTC is 03:30 and passes, while 00:30 UTC is still 01:30 and fails.
  const TTimePeriod from3 = Period(TTimeMode::tmToday, 1, 3.0 / 24);
  EXPECT_TRUE(MatchTime(context, from3, after));
  EXPECT_FALSE(MatchTime(context, from3, FileTimeToLocalDateTime(utc(29, 0, 30))));  // 01:30 winter time
  // The 29th begins at 23:00 UTC on the 28th, as winter time is one hour ahead. So 23:30 UTC
  // already counts as today and 22:30 UTC does not.
  const TTimePeriod today = Period(TTimeMode::tmLastDays, 0);
  EXPECT_TRUE(MatchTime(context, today, FileTimeToLocalDateTime(utc(28, 23, 30))));   // 00:30 on the 29th
  EXPECT_FALSE(MatchTime(context, today, FileTimeToLocalDateTime(utc(28, 22, 30))));  // 23:30 on the 28th
  // The autumn change repeats an hour; both 02:30 belong to that day.
  context.Heute = Day(2026, 10, 25);
  // Summer time ends at 01:00 UTC, so 00:30 UTC and 01:30 UTC are two moments that both read 02:30
  // on a local clock.
  const auto oct = [](int h) {
    return FileTimeToLocalDateTime(
        DateTimeToFileTime(DateTimeFromQt(QDateTime(QDate(2026, 10, 25), QTime(h, 30), Qt::UTC))));
  };
  EXPECT_TRUE(MatchTime(context, today, oct(0)));
  EXPECT_TRUE(MatchTime(context, today, oct(1)));
}

// ------------------------------------------------------------ name filter

TEST(NameFilterTest, CompiledSelectionTestsTheNameLast)
{
  TExtensionList entry;
  // The bar separates patterns, and each must fit the whole name without regard to case. B.TXT is
  // therefore hit by *.txt, while a.txt.bak and md are hit by neither pattern and pass in exclude
  // mode.
  entry.FFilter.SetFilter(QStringLiteral("*.txt|*.md"));
  entry.FFilter.SetMode(TFilterMode::fmExclude);
  const TFileSelection selection(entry, TSelectionContext{});
  TFileInfo info = FileAt(kToday);
  for (const char* name : {"a.txt", "B.TXT", "c.md"}) {
    info.Name = QString::fromUtf8(name);
    EXPECT_FALSE(selection.MatchSearchRec(info)) << name;
    EXPECT_FALSE(MatchSearchRec(TSelectionContext{}, info, entry)) << name;
  }
  for (const char* name : {"a.txt.bak", "README", "md"}) {
    info.Name = QString::fromUtf8(name);
    EXPECT_TRUE(selection.MatchSearchRec(info)) << name;
    EXPECT_TRUE(MatchSearchRec(TSelectionContext{}, info, entry)) << name;
  }
}

TEST(NameFilterTest, CompiledSelectionKeepsTheEntryAsItWasWhenMade)
{
  TExtensionList entry;
  entry.InclMode = TIncludeMode::buInclude;
  entry.Include.Add(QStringLiteral("TXT"));
  const TFileSelection selection(entry, TSelectionContext{});
  // If the selection still looked at the entry, its include list would now be empty and a.txt
  // would be rejected.
  entry.Include.Clear();
  EXPECT_TRUE(selection.MatchFileType(QStringLiteral("a.txt")));
}

// Regular expressions of name filters select exactly what grep -P selects.
TEST(NameFilterTest, RegularExpressionsAgreeWithGrepP)
{
  TN_REQUIRE_TOOL("grep");
  // grep inherits this setting. It needs a UTF-8 locale to treat Ü and ü as the same letter and to
  // take é as one character rather than two bytes.
  TEnvVar locale("LC_ALL", "C.UTF-8");
  const QStringList names = {
      QStringLiteral("report.txt"), QStringLiteral("Report-2024.TXT"), QStringLiteral("a.txt.bak"),
      QStringLiteral("README"),     QStringLiteral("readme.md"),       QStringLiteral("Makefile"),
      QStringLiteral("photo_001.jpg"), QStringLiteral("photo_1.jpeg"), QStringLiteral("Übersicht.odt"),
      QStringLiteral("naïve café.doc"), QStringLiteral("x"),           QStringLiteral(".hidden"),
      QStringLiteral("foo bar.c"),  QStringLiteral("foobar.c"),        QStringLiteral("data.tar.gz"),
      QStringLiteral("ÜBER.txt"),   QStringLiteral("über.TXT"),        QStringLiteral("a+b=c.txt")};
  // Matching ignores case by default on both sides, so (?-i)^R is there to switch that off: it
  // finds README but not readme.md. The others cover lookahead, word boundaries, counts and back
  // references.
  const QStringList expressions = {
      QStringLiteral("\\.txt$"),         QStringLiteral("^report"),      QStringLiteral("_\\d{3}\\."),
      QStringLiteral("^[^.]+$"),         QStringLiteral("\\bfoo\\b"),    QStringLiteral("über"),
      QStringLiteral("(?-i)^R"),         QStringLiteral("\\.(jpe?g|odt)$"), QStringLiteral("^(?!.*\\.bak$).*\\.t"),
      QStringLiteral("é"),               QStringLiteral("\\+b="),        QStringLiteral("^.{1,2}$"),
      QStringLiteral("a(?=\\.)"),        QStringLiteral("(.)\\1")};
  // grep works line by line, so with one name per line it prints the names that match. A name must
  // not contain a line break.
  const QByteArray input = names.join(u'\n').toUtf8() + '\n';
  for (const QString& expression : expressions) {
    TExtensionList entry;
    entry.FFilter.SetRegular(true);
    entry.FFilter.SetFilter(expression);
    entry.FFilter.SetMode(TFilterMode::fmInclude);
    const TFileSelection selection(entry, TSelectionContext{});
    QStringList ours;
    TFileInfo info = FileAt(kToday);
    for (const QString& name : names) {
      info.Name = name;
      if (selection.MatchSearchRec(info))
        ours << name;
    }
    // -P selects Perl syntax and -i ignores case, which is how the filter is expected to read its
    // expression.
    const TToolResult grep = RunTool(FindTool(QStringLiteral("grep")), {QStringLiteral("-Pi"), expression}, input);
    // grep exits with 1 when no line matches, which is a valid result here; higher codes mean that
    // it failed, for instance on the expression.
    ASSERT_TRUE(grep.ExitCode == 0 || grep.ExitCode == 1) << grep.Err.constData();
    QStringList theirs = QString::fromUtf8(grep.Out).split(u'\n', Qt::SkipEmptyParts);
    // Both lists keep the order of names, so they can be compared without sorting.
    EXPECT_EQ(ours, theirs) << expression.toStdString();
  }
}

}  // namespace
