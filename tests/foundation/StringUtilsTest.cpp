/*
 * Pins down the text helpers, mostly through tables of input and expected result, and checks the
 * record sort. Several helpers shorten the text or advance the position they are given, so
 * consecutive expectations often continue from what the previous call left and can't be reordered.
 * Option matching is tested through ClassifyParam, which combines the two matchers into a whole
 * parameter walk.
 */
#include "foundation/StringUtils.h"
#include "tests/support/EnvVar.h"
#include "tests/support/GlobalState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

class StringUtilsTest : public ::testing::Test {
protected:
  // Lives for one test, since googletest builds a fresh fixture each time. The count texts below
  // expect a comma between digit groups although no call passes one.
  TDefaultLocale FEnglish;
};

// How every program walks its parameters: "/" or "-" starts an option, the
// keywords are tried in the program's fixed order, the first match decides.
QString ClassifyParam(const QString& param)
{
  // The order decides what an abbreviation means: auto stands before autoexit and portable before
  // prio, so "/p" is portable and prio needs at least "/pr". TakesValue selects the matcher.
  const struct {
    const char* Name;
    bool TakesValue;
  } keywords[] = {{"auto", false}, {"autoexit", false}, {"ini", true}, {"lang", true},
                  {"portable", false}, {"prio", false}};
  if (!param.startsWith(u'/') && !param.startsWith(u'-'))
    return "task " + param;
  const QString word = param.mid(1);
  for (const auto& k : keywords) {
    // A fresh copy for each keyword, because a successful value match cuts the word down to its
    // value: "ini:/home/a:b/x.ini" becomes "/home/a:b/x.ini". The check below makes sure that a
    // failed match leaves it whole.
    QString w = word;
    if (k.TakesValue ? MatchesOptionValue(w, k.Name) : MatchesOption(w, k.Name))
      return k.TakesValue ? QString(k.Name) + "=" + w : QString(k.Name);
    EXPECT_EQ(w, word) << "a failed match changed the word";
  }
  return "unknown";
}

}  // namespace

TEST_F(StringUtilsTest, OptionMatcherTakesAbbreviationsInTheFixedOrder)
{
  // A word fits a keyword when it is a prefix of it in any case, so "/autoe" passes auto by and
  // "/autoexits" fits nothing. A value starts after the first colon, which keeps later ones:
  // "/I:C:/Data/my.ini" yields "C:/Data/my.ini". Without a colon, "/ini" is no match.
  const struct {
    const char* Param;
    const char* Meaning;
  } cases[] = {
      {"/auto", "auto"},
      {"-AUTO", "auto"},
      {"/a", "auto"},  // fits auto and autoexit: auto is tested first
      {"/autoe", "autoexit"},
      {"/AutoExit", "autoexit"},
      {"/autoexits", "unknown"},
      {"/ini:/home/a:b/x.ini", "ini=/home/a:b/x.ini"},
      {"/I:C:/Data/my.ini", "ini=C:/Data/my.ini"},
      {"-lang:de", "lang=de"},
      {"/ini", "unknown"},
      {"/p", "portable"},
      {"/PORT", "portable"},
      {"/pr", "prio"},
      {"/portables", "unknown"},
      // Empty words and values are no option.
      {"/", "unknown"},
      {"-", "unknown"},
      {"/:x.ini", "unknown"},
      {"/ini:", "unknown"},
      {"backup.buj", "task backup.buj"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyParam(c.Param), c.Meaning) << c.Param;
  EXPECT_TRUE(MatchesOption("hi", "hide"));
  // The empty word is refused explicitly, although it is a prefix of any keyword.
  EXPECT_FALSE(MatchesOption("", "portable"));
}

TEST_F(StringUtilsTest, CuttingFieldsShortensTheText)
{
  // Two adjacent separators enclose an empty field that is returned like others. The last field
  // has no separator, so it takes the remaining text and leaves nothing.
  QString s = "a,,b";
  EXPECT_EQ(CutNextToken(s, u','), "a");
  EXPECT_EQ(CutNextToken(s, u','), "");
  EXPECT_EQ(CutNextToken(s, u','), "b");
  EXPECT_TRUE(s.isEmpty());
  s = "abc";
  EXPECT_EQ(CutNextToken(s, u','), "abc");
  EXPECT_TRUE(s.isEmpty());

  // Leading blanks are dropped, but those after an unquoted field stay: "  abc ,d" gives "abc ".
  // Inside quotes a separator is text and a doubled quote is one quote. Blanks between the closing
  // quote and the separator vanish. A quote that is never closed is ordinary text, except that a
  // lone one gives an empty field.
  const struct {
    const char* In;
    const char* Field;
    const char* Rest;
  } quoted[] = {
      {"\"a,b\",c", "a,b", "c"},   {"\"x\"\"y\"", "x\"y", ""},  {"\"\",z", "", "z"},
      {"  abc ,d", "abc ", "d"},   {"\"ab", "\"ab", ""},        {"\"a\" ,b", "a", "b"},
      {"\"", "", ""},              {"", "", ""},
  };
  for (const auto& c : quoted) {
    QString in = c.In;
    EXPECT_EQ(CutNextQuotedToken(in, u',', u'"'), c.Field) << c.In;
    EXPECT_EQ(in, c.Rest) << c.In;
  }

  s = "12;34";
  EXPECT_EQ(CutNextInt(s, u';', -1), 12);
  EXPECT_EQ(CutNextInt(s, u';', -1), 34);
  s = "x;5";
  bool error = false;
  // A field that is no number gives the default and sets the flag, yet it is cut off all the same,
  // so a caller's loop moves on to "5".
  EXPECT_EQ(CutNextIntEx(s, u';', -1, error), -1);
  EXPECT_TRUE(error);
  EXPECT_EQ(s, "5");
  s = ";5";
  EXPECT_EQ(CutNextInt(s, u';', -1), -1);
  EXPECT_EQ(s, "5");
  s = "";
  // Cleared first, since the previous call set it: an empty text gives the default without
  // counting as an error.
  error = false;
  EXPECT_EQ(CutNextIntEx(s, u';', -1, error), -1);
  EXPECT_FALSE(error);
  // Both hex forms are read, $1F as 31 and 0x10 as 16, and any character of the set separates. The
  // leading blank produces no empty field. The lowest 64-bit value must still parse, as its
  // magnitude is one more than the highest.
  s = " $1F 0x10,-9223372036854775808 9223372036854775808";
  EXPECT_EQ(CutNextIntDelims(s, " ,", 0, error), 31);
  EXPECT_EQ(CutNextIntDelims(s, " ,", 0, error), 16);
  EXPECT_EQ(CutNextIntDelims(s, " ,", 0, error), std::numeric_limits<qint64>::min());
  error = false;
  EXPECT_EQ(CutNextIntDelims(s, " ,", 7, error), 7);  // one past the 64-bit range
  EXPECT_TRUE(error);

  // An empty field at the start adds a line but isn't counted, so ",a" gives 1; the empty field in
  // the middle of the second text is counted and gives 3.
  int count = -1;
  EXPECT_EQ(CommaFieldsToLines(",a", count), "\r\na");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CommaFieldsToLines("a,,\"b,c\"", count), "a\r\n\r\nb,c");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(IntBeforeChar(" 42 =x", u'=', -1), 42);
  EXPECT_EQ(IntBeforeChar("4x2=x", u'=', -1), -1);
}

TEST_F(StringUtilsTest, SearchingCountsFromOne)
{
  // Zero means not found, which is also the answer for an empty search text.
  EXPECT_EQ(PosText("B", "abc"), 2);
  EXPECT_EQ(PosText("x", "abc"), 0);
  EXPECT_EQ(PosText("", "abc"), 0);
  // The result counts from the start of the text, not from the start position: searching from 2
  // finds the second "a" at 4.
  EXPECT_EQ(PosTextFrom("A", "abcabc", 2), 4);
  EXPECT_EQ(PosText("\u00e9t\u00e9", "\u00c9T\u00c9"), 1);
  // A match on the first character isn't counted: "/a/b/c" gives 2 and ".exe" gives 0.
  EXPECT_EQ(CountSubStr("/", "/a/b/c"), 2);
  EXPECT_EQ(CountSubStr(".", "a.exe"), 1);
  EXPECT_EQ(CountSubStr(".", ".exe"), 0);
  EXPECT_EQ(CountSubStr("aa", "aaaa"), 2);
  EXPECT_EQ(FindNonDigit("12a3", 1), 3);
  // Zero stands both for a text of digits alone and for a start position beyond its end.
  EXPECT_EQ(FindNonDigit("123", 1), 0);
  EXPECT_EQ(FindNonDigit("123", 9), 0);
  EXPECT_TRUE(ContainsAnyChar("abC", "xc"));
  EXPECT_FALSE(ContainsAnyChar("abc", ""));
  EXPECT_EQ(TextBeforeChar("a=b=c", u'='), "a");
  EXPECT_EQ(TextFromChar("a=b=c", u'='), "=b=c");
  EXPECT_EQ(TextFromChar("abc", u'='), "");

  // The position is input and output: it moves just behind the closing mark, from 1 to 5 and then
  // to 9, one past the eight characters. Without a complete token it stays put, so a caller can
  // tell where the rest begins.
  qsizetype pos = 1;
  EXPECT_EQ(NextEnclosedToken("x%a%y%b%", u'%', pos), "%a%");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(NextEnclosedToken("x%a%y%b%", u'%', pos), "%b%");
  EXPECT_EQ(pos, 9);
  pos = 7;
  EXPECT_EQ(NextEnclosedToken("x%a%y%b", u'%', pos), "");
  EXPECT_EQ(pos, 7);
  // Marks are paired from the left and a closing one doesn't open the next token. After "%a%"
  // comes the empty "%%", and the last mark has no partner.
  EXPECT_EQ(EnclosedTokens("x%a%y%%b%c", u'%'), QStringList({"%a%", "%%"}));
}

TEST_F(StringUtilsTest, EditingQuotingAndEscaping)
{
  EXPECT_EQ(QuoteIfContains("", ""), "");
  // An empty character set means to quote in any case, though an empty text stays unquoted as in
  // the line before.
  EXPECT_EQ(QuoteIfContains("ab", ""), "\"ab\"");
  EXPECT_EQ(QuoteIfContains("ab", " "), "ab");
  EXPECT_EQ(QuoteIfSpaces("a b"), "\"a b\"");
  EXPECT_EQ(QuoteIfSpaces("say \"x\" now"), "\"say \"\"x\"\" now\"");
  // An escape is the percent sign and four hex digits of the character code, so a blank becomes
  // %0020. The order of the set makes no difference: the percent signs of new escapes aren't
  // escaped again.
  EXPECT_EQ(EscapeChars("a b%", " %"), "a%0020b%0025");
  EXPECT_EQ(EscapeChars("a b%", "% "), "a%0020b%0025");
  EXPECT_EQ(EscapeChars("a b%", " "), "a%0020b%");
  EXPECT_EQ(UnescapeChars(EscapeChars("a b%", " %")), "a b%");
  // A percent sign without four hex digits behind it stays as it is, so ordinary text such as
  // "%zz" survives.
  EXPECT_EQ(UnescapeChars("%0041%zz"), "A%zz");
  EXPECT_EQ(UnescapeChars("%00e9%004"), "\u00e9%004");
  EXPECT_EQ(UnescapeChars(EscapeChars("50% off: a|b", "%|: ")), "50% off: a|b");
  EXPECT_EQ(RepeatChar(u'x', 255).size(), 255);
  EXPECT_EQ(RepeatChar(u'x', 0), "");
  EXPECT_EQ(DeleteChars("a-b_c", "-_"), "abc");
  EXPECT_EQ(RemoveLeadingChars("00120", u'0'), "120");
  EXPECT_EQ(RemoveTrailingChars("00120", u'0'), "0012");
  EXPECT_EQ(RemoveSpaces("a b\tc"), "ab\tc");
  // CR and LF together become one replacement, while the tab is dropped. A line feed as
  // replacement is not inserted, since it would break the line again.
  EXPECT_EQ(MakeSingleLine("a\r\nb\tc", u' '), "a bc");
  EXPECT_EQ(MakeSingleLine("a\r\nb", u'\n'), "ab");
  EXPECT_EQ(CapitalizeFirst("abc"), "Abc");
  // Letters outside ASCII are left alone here, unlike in PosText, which folds their case.
  EXPECT_EQ(CapitalizeFirst("\u00e9t\u00e9"), "\u00e9t\u00e9");
  EXPECT_EQ(ConvertCase("aB", 1), "ab");
  EXPECT_EQ(ConvertCase("aB", 2), "AB");
  EXPECT_EQ(ConvertCase("aB", 3), "aB");
  EXPECT_EQ(PadRightSpaces("ab", 4), "ab  ");
  EXPECT_EQ(PadRightSpaces("abcde", 4), "abcde");
  // Sorting ignores case and drops duplicates by the same rule; of "Zip" and "ZIP" the earlier
  // spelling stays. A field with a blank is quoted again in the result, because an unquoted blank
  // separates too, as the next line shows.
  EXPECT_EQ(SortCommaText("pdf,Zip,jpg,ZIP,\"a b\",7z,jpg"), "7z,\"a b\",jpg,pdf,Zip");
  EXPECT_EQ(SortCommaText("b a"), "a,b");
}

TEST_F(StringUtilsTest, DigitGroupsAndCountTexts)
{
  // The whole part is grouped from the point to the left, the fraction from the point to the
  // right, so 1234 behind the point becomes "123,4".
  EXPECT_EQ(InsertDigitGroups("-1234567.1234", u',', false), "-1,234,567.123,4");
  EXPECT_EQ(InsertDigitGroups("0.1234567", u',', true), "0.123,456,7");
  EXPECT_EQ(InsertDigitGroups("0.123456", u',', true), "0.123,456");
  EXPECT_EQ(InsertDigitGroups("-12", u',', true), "-12");
  EXPECT_EQ(InsertDigitGroups("1234 kB", u',', false), "1,234 kB");
  EXPECT_EQ(InsertDigitGroups(" 1234 ", QChar(), false), "1234");

  // Grouping starts at five digits: 10000 gets its comma and 9999 doesn't.
  EXPECT_EQ(FormatCountText("no files", "one file", "%u files", 10000, true), "10,000 files");
  EXPECT_EQ(FormatCountText("no files", "one file", "%u files", 9999, true), "9999 files");
  // Without a text for zero the plural form is used.
  EXPECT_EQ(FormatCountText("", "one file", "%u files", 0, true), "0 files");
  EXPECT_EQ(FormatCountText("no files", "one file", "%u files", 1, true), "one file");
  EXPECT_EQ(FormatCountText("", "", "%s files", 5, false), "Format error: %s files");
  // The number is the first argument and the name the second, so a format that asks for the name
  // first can't be filled. The caller gets an error text instead, which shows %u already rewritten
  // as %.0n.
  EXPECT_EQ(FormatCountTextEx("", "%s: one file", "%s: %u files", 12345, "x", true), "Format error: %s: %.0n files");
  EXPECT_EQ(FormatCountTextEx("", "one file in %s", "%u files in %s", 12345, "x", true), "12,345 files in x");
  EXPECT_EQ(FormatCountTextEx("", "one file in %s", "%u files in %s", 1, "x", true), "one file in x");
  EXPECT_EQ(FormatCountUnit("file", "files", 0, false), "0 files");
  EXPECT_EQ(FormatCountUnit("file", "files", 1, false), "1 file");
  EXPECT_EQ(FormatCountUnit("file", "files", 123456, true), "123,456 files");
}

TEST_F(StringUtilsTest, EnvironmentVariablesAreReplacedFromTheInputOnly)
{
  const TEnvVar dir("TN_TEST_DIR", "/srv/data");
  // Its value looks like a token itself. The expectation below that it comes out unchanged shows
  // that inserted text isn't searched again.
  const TEnvVar percent("TN_TEST_PCT", "%TN_TEST_DIR%");
  const TEnvVar unset("TN_TEST_UNSET", QByteArray());
  EXPECT_EQ(ReplaceEnvVars("%TN_TEST_DIR%/x"), "/srv/data/x");
  // Names are looked up as written; a token found is replaced in any case.
  EXPECT_EQ(ReplaceEnvVars("%tn_test_dir%/x"), "%tn_test_dir%/x");
  EXPECT_EQ(ReplaceEnvVars("%tn_test_dir%/x %TN_TEST_DIR%"), "/srv/data/x /srv/data");
  EXPECT_EQ(ReplaceEnvVars("%TN_TEST_UNSET%/x"), "%TN_TEST_UNSET%/x");
  EXPECT_EQ(ReplaceEnvVars("%TN_TEST_PCT%"), "%TN_TEST_DIR%");
  // Marks pair from the left, so the first token is "% of %". The last percent sign then stands
  // alone and the real name is never looked up.
  EXPECT_EQ(ReplaceEnvVars("50% of %TN_TEST_DIR%"), "50% of %TN_TEST_DIR%");
  EXPECT_EQ(ReplaceEnvVar("a %Tn_Test_Dir% b", "%TN_TEST_DIR%"), "a /srv/data b");
}

TEST_F(StringUtilsTest, QuickSortRecordsSortsFixedSizeRecords)
{
  struct TRec {
    qint32 Key;
    char Tag[12];
  };
  std::mt19937 rng(7);
  // With 500 records and 50 possible keys, many are equal. Just the keys are compared afterwards,
  // as the order among equal records is not part of what is tested.
  std::vector<TRec> recs(500);
  for (size_t i = 0; i < recs.size(); ++i)
    recs[i] = TRec{static_cast<qint32>(rng() % 50), {static_cast<char>('a' + i % 26)}};
  std::vector<qint32> expected;
  for (const TRec& r : recs)
    expected.push_back(r.Key);
  std::sort(expected.begin(), expected.end());
  QuickSortRecords(recs.data(), static_cast<qsizetype>(recs.size()), sizeof(TRec), [](const void* a, const void* b) {
    return static_cast<const TRec*>(a)->Key < static_cast<const TRec*>(b)->Key;
  });
  for (size_t i = 0; i < recs.size(); ++i)
    ASSERT_EQ(recs[i].Key, expected[i]) << i;

  int calls = 0;
  qint32 one = 5;
  const TRecordCompare counting = [&](const void*, const void*) { return ++calls, true; };
  // One record or none is sorted already, so the compare must not be called; with a count of 0
  // even a null pointer is accepted.
  QuickSortRecords(&one, 1, sizeof one, counting);
  QuickSortRecords(nullptr, 0, sizeof one, counting);
  EXPECT_EQ(calls, 0);
  // A compare that is no strict order must not run off the records.
  qint32 few[] = {3, 1, 2};
  QuickSortRecords(few, 3, sizeof(qint32), counting);
  EXPECT_GT(calls, 0);
}
