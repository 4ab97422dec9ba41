/*
 * Pins the wording of helper functions that turn codes, times, counts, sizes, filters and flags
 * into text for display. Most cases call one helper and compare its whole result, so a changed
 * blank or separator fails here. Several helpers depend on shared state: the date and short time
 * formats, the unit setting in TnSettings and the default locale. Tests that rely on particular
 * values for these set them before calling. One test passes option texts to a real Python process
 * to see how they arrive there.
 */
#include "foundation/Interaction.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TextFilter.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"

#include <gtest/gtest.h>

TEST(ProgramTexts, ExitCodesAndOrdinals)
{
  EXPECT_EQ(GetResultCodeText(4), "Errors during backup!");
  // Codes 0 and 7 have no text of their own and share the fallback.
  EXPECT_EQ(GetResultCodeText(0), "Unexpected error!");
  EXPECT_EQ(GetResultCodeText(7), "Unexpected error!");
  EXPECT_EQ(GetDirErrorText(3), "Directory \"%s\" not found!");
  EXPECT_EQ(GetDirErrorText(5), "Error accessing directory: \"%s\"");
  EXPECT_EQ(OrdinalStr(0), "no ");
  EXPECT_EQ(OrdinalStr(2), "2nd ");
  EXPECT_EQ(OrdinalStr(11), "11th ");
  EXPECT_EQ(ExtensionDisplayText("."), "<none>");
  EXPECT_EQ(ExtensionDisplayText(".txt"), "txt");
}

TEST(ProgramTexts, TimeStampsHaveTheirRange)
{
  // Timestamps count days, with the time as the fraction. 0.5 lies below the accepted range and
  // 219148.0 is the first value above it: 219147.9 still gives the evening of 2499-12-31.
  EXPECT_EQ(TimeStampToStr(0.5), "Invalid timestamp");
  EXPECT_EQ(TimeStampToStr(219148.0), "Invalid timestamp");
  // 0.9 of a day is 21:36, but that fraction has no exact binary form, so the last minute digit is
  // left open.
  EXPECT_TRUE(TimeStampToStr(219147.9).startsWith("2499-12-31 21:3"));
  EXPECT_EQ(TimeStampToStr(45292.5), "2024-01-01 12:00:00");
  // 36525.9 falls on the last evening of 1999, which the display form leaves empty.
  EXPECT_EQ(DateTimeToDisplayStr(36525.9), "");
  EXPECT_EQ(DateTimeToDisplayStr(45292.5), "2024-01-01 12:00");
  EXPECT_EQ(DateCommentStr(45292.5), " ; 2024-01-01");
  EXPECT_EQ(DateCommentStr(0), "");
  EXPECT_EQ(CompareDateTimeStr("2024-01-01 12:00", "2024-01-01 12:01"), -1);
  // A date without a time still compares, and ranks after the last second of the day before.
  EXPECT_EQ(CompareDateTimeStr("2024-01-02", "2024-01-01 23:59:59"), 1);
  EXPECT_EQ(CompareDateTimeStr("no date", "also none"), 0);
}

TEST(ProgramTexts, DisplayFormatIsThePreferencesOne)
{
  const TSavedValue date(TnDateFormat, QString("dd.MM.yyyy"));  // day-month-year, as the locale gave it
  const TSavedValue shortTime(TnShortTimeFormat, QString("hh:nn am/pm"));
  EXPECT_EQ(DateTimeToDisplayStr(45292.75), "01.01.2024 06:00 PM");
  // The later date has the earlier time of day, so the date must decide first.
  EXPECT_EQ(CompareDateTimeStr("02.01.2024 01:00 AM", "01.01.2024 06:00 PM"), 1);
  TnDateFormat = "yyyy-mm-dd";
  TnShortTimeFormat = "hh:nn";
  EXPECT_EQ(DateTimeToDisplayStr(45292.75), "2024-01-01 18:00");
}

TEST(ProgramTexts, CountsAndSizes)
{
  const TDefaultLocale english;
  EXPECT_EQ(FileCountText(0, false), "No files");
  EXPECT_EQ(FileCountText(1, true), " (1 file)");
  // Grouping starts with five digits: 9999 stays plain, while 10000 below becomes 10,000.
  EXPECT_EQ(FileCountText(9999, false), "9999 files");
  EXPECT_EQ(FileCountText(12345, false), "12,345 files");

  const TSavedValue decimal(TnSettings.LogSettings.DecimalSizes, false);
  // With true the size is a whole number, 2048 / 1024 = 2; with false it has two decimals, 1536 /
  // 1024 = 1.50.
  EXPECT_EQ(FileSizeToStr(2048, true), "2 KiB");
  EXPECT_EQ(FileSizeToStr(1536, false), "1.50 KiB");
  EXPECT_EQ(FilesCopiedText(3, 10, 2048, 4096), "3 of 10 files copied (2.00 KiB of 4.00 KiB)");
  EXPECT_EQ(FilesCopiedText(3, 10000, 0, 0), "3 of 10,000 files copied (0 B of 0 B)");
  // Decimal sizes divide by 1000 and change the unit's name as well, so 1500 gives 1.50 kB.
  TnSettings.LogSettings.DecimalSizes = true;
  EXPECT_EQ(FileSizeToStr(2000, true), "2 kB");
  EXPECT_EQ(FileSizeToStr(1500, false), "1.50 kB");
  {
    const TDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FileSizeToStr(1500, false), "1,50 kB");
  }
}

TEST(ProgramTexts, FilterDescriptionNamesModeAndKind)
{
  TTextFilter f(true, true);
  f.SetFilter("*.doc;*.xls");
  // The filter text is already set, but it is not named until a mode makes it count.
  EXPECT_EQ(FilterDescription(f), "All files");
  f.SetMode(TFilterMode::fmInclude);
  EXPECT_EQ(FilterDescription(f), "only *.doc;*.xls");
  f.SetMode(TFilterMode::fmExclude);
  f.SetRegular(true);
  f.SetFilter("^tmp");
  EXPECT_EQ(FilterDescription(f), "RE: all except ^tmp");
}

TEST(ProgramTexts, WeekDaysAreJoinedShortNames)
{
  const TDefaultLocale english;
  // Bit 0 is Monday and bit 6 Sunday, so bits 0, 2 and 6 give Mon, Wed and Sun.
  EXPECT_EQ(WeekDaysToStr(0b1000101), "Mon,Wed,Sun");
  EXPECT_EQ(WeekDaysToStr(0), "");
}

TEST(ProgramTexts, TransferActionNamesWhatHappens)
{
  // All eight combinations; with neither compression nor encryption the direction makes no
  // difference.
  const struct {
    bool reverse, compress, encrypt;
    const char* start;
  } cases[] = {
      {false, true, true, "Compressing and encrypting"}, {false, true, false, "Compressing"},
      {false, false, true, "Encrypting"},                 {false, false, false, "Copying"},
      {true, true, true, "Uncompressing and decrypting"}, {true, true, false, "Uncompressing"},
      {true, false, true, "Decrypting"},                  {true, false, false, "Copying"},
  };
  // The result is itself a format: its three %s are still there for the caller to fill.
  for (const auto& c : cases)
    EXPECT_EQ(GetTransferActionText(c.reverse, c.compress, c.encrypt),
              QString(c.start) + " of \"%s\" (%s) to \"%s\"");
}

TEST(ProgramTexts, OptionWithBlanksStaysOneArgumentOfTheStartedProgram)
{
  TN_REQUIRE_TOOL("python3");
  const QStringList args{CmdOption("auto"), CmdOptionValue("ini", "/home/u/My Settings/t.ini"), CmdOptionInt("wait", 30)};
  EXPECT_EQ(args[1], "/ini:/home/u/My Settings/t.ini");
  // Python prints each argument on its own line, so an option split at its blank would add a line
  // and the lists would differ.
  const TToolResult r = RunPython("import sys\nfor a in sys.argv[1:]: print(a)", args);
  EXPECT_EQ(QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts), args);
}

TEST(ProgramTexts, InteractionModes)
{
  using enum TInteraction;
  for (TInteraction m : {iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone}) {
    // iaQuietError is the one mode that is both quiet and shows errors; iaDelay and iaNone are
    // neither.
    EXPECT_EQ(IsQuietMode(m), m == iaQuiet || m == iaQuietError) << int(m);
    EXPECT_EQ(ShowsErrors(m), m == iaPrompt || m == iaErrorPrompt || m == iaQuietError) << int(m);
  }
}
