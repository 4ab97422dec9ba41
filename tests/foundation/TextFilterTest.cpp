/*
 * Checks which names a TTextFilter passes, with masks and with regular expressions, and how it
 * treats texts it cannot use. MakeFilter builds the filters, and a table lists the names each one
 * must pass or reject. The expressions are also compared with what grep -P selects from the same
 * names. Tests about logged warnings install CountFilterWarnings, which reports through two
 * globals, so they set the count to zero first and put the previous handler back before they look
 * at it.
 */
#include "foundation/LogCategories.h"
#include "foundation/TextFilter.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The kind is set before the text because SetFilter reads the text by it: an empty text becomes
// "*" for masks but "." for expressions.
TTextFilter MakeFilter(bool fileFilter, bool regular, TFilterMode mode, const QString& text, bool ignoreCase = true)
{
  TTextFilter f(fileFilter, ignoreCase);
  f.SetRegular(regular);
  f.SetMode(mode);
  f.SetFilter(text);
  return f;
}

// Keeps the order of the names, so the result can be compared directly with the lines grep prints.
QStringList Passing(const TTextFilter& f, const QStringList& names)
{
  QStringList out;
  for (const QString& n : names)
    if (f.MatchesFilter(n))
      out << n;
  return out;
}

// Atomic because Qt calls a message handler on whichever thread logs the message.
std::atomic<int> gFilterWarnings{0};

QString gLastFilterWarning;

// Qt takes a plain function as handler, hence the globals. While it is installed, other messages
// are swallowed without being counted. The category is checked for null before it is compared.
void CountFilterWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
  if (type == QtWarningMsg && context.category && QByteArray(context.category) == "tarnwick.foundation") {
    ++gFilterWarnings;
    gLastFilterWarning = message;
  }
}

}  // namespace

TEST(TextFilterTest, MasksAndExpressionsDecideAsTheTableSays)
{
  constexpr auto inc = TFilterMode::fmInclude;
  constexpr auto exc = TFilterMode::fmExclude;
  // Text is what is set and Stored is what Filter() must return, since file filters complete their
  // masks: "data" is kept as "data.*". The expression "." needs one character, so it rejects the
  // empty name that "*" accepts.
  const struct {
    bool FileFilter;
    bool Regular;
    TFilterMode Mode;
    const char* Text;
    const char* Stored;
    QStringList Pass;
    QStringList Reject;
  } cases[] = {
      {true, false, TFilterMode::fmOff, "*.tmp", "*.tmp", {"a.tmp", "x", ""}, {}},
      {false, false, exc, "*.tmp", "*.tmp", {"a.txt"}, {"b.TMP"}},
      {false, false, inc, "", "*", {"x", ""}, {}},
      {false, true, inc, "", ".", {"x"}, {""}},
      {true, false, inc, "*.txt|*.doc", "*.txt|*.doc", {"a.TXT", "b.doc"}, {"c.pdf", "a.txt.bak"}},
      // "*" keeps files without an extension, and "data" means data and data.*.
      {true, false, inc, "*|data", "*.*|data.*", {"README", "Makefile", "data", "data.old", "a.txt"}, {}},
      // A lone "*" stays as it was typed and still takes every name.
      {true, false, inc, "*", "*", {"README", "a.txt", ".profile", "x.tar.gz"}, {}},
      {true, false, inc, "data", "data.*", {"data", "DATA.old"}, {"database", "mydata"}},
      {true, false, exc, "!temp", "!temp.*", {"temp", "temp.log"}, {"other.txt", "README"}},
      {true, false, inc, "*.", "*.", {"README"}, {"a.txt"}},
      {true, false, inc, "a|", "a.*", {"a", "a.b"}, {"b"}},
      {true, false, inc, "|a", ".*|a.*", {"a", ".profile"}, {"b"}},
      {false, false, inc, "*", "*", {"", "txt"}, {}},
      {false, false, inc, "txt|doc", "txt|doc", {"txt", "DOC"}, {"pdf", "txt2", ""}},
      {true, false, inc, "+*.txt|!temp*", "+*.txt|!temp*.*", {"notes.txt"}, {"temp1.txt", "notes.doc", "temp"}},
      {false, false, inc, "|*.txt", "|*.txt", {"x.pdf", "y"}, {}},
      {false, false, inc, "[a-c]*|!*.bak", "[a-c]*|!*.bak", {"B1", "zz.txt"}, {"z.bak"}},
      {false, true, inc, "abc", "abc", {"xabcx", "XABC"}, {"ab"}},
      {false, true, exc, "^tmp|\\.bak$", "^tmp|\\.bak$", {"a.txt", "x.tmp"}, {"tmp1", "A.BAK"}},
  };
  // In the table, items are alternatives: zz.txt passes "[a-c]*|!*.bak" merely by not ending in
  // .bak. An item with + must match in any case, so notes.doc fails "+*.txt|!temp*" although it
  // does not begin with temp. With exclude, "!temp" passes just the names that temp.* matches.
  for (const auto& c : cases) {
    const TTextFilter f = MakeFilter(c.FileFilter, c.Regular, c.Mode, c.Text);
    EXPECT_EQ(f.Filter(), c.Stored) << c.Text;
    for (const QString& n : c.Pass)
      EXPECT_TRUE(f.MatchesFilter(n)) << c.Text << " should pass " << n.toStdString();
    for (const QString& n : c.Reject)
      EXPECT_FALSE(f.MatchesFilter(n)) << c.Text << " should reject " << n.toStdString();
  }
  // The table runs with case ignored; here case counts, so the expression that took XABC there
  // must refuse it.
  EXPECT_FALSE(MakeFilter(false, true, inc, "abc", false).MatchesFilter("XABC"));
}

TEST(TextFilterTest, UnusableTextsRaiseAndLeaveAFilterThatPassesEverything)
{
  TTextFilter masks = MakeFilter(true, false, TFilterMode::fmInclude, "*.txt");
  try {
    // One bad item spoils the whole text, even though *.doc by itself would be fine.
    masks.SetFilter("*.doc|[abc");
    FAIL() << "no error for an unclosed set";
  } catch (const EFilterError& e) {
    EXPECT_EQ(e.Message(), "Illegal mask!");
  }
  // Neither the earlier *.txt nor the good part of the new text remains; the filter falls back to
  // the mask for everything and keeps its mode.
  EXPECT_EQ(masks.Filter(), "*");
  EXPECT_TRUE(masks.MatchesFilter("anything.pdf"));
  EXPECT_EQ(masks.Mode(), TFilterMode::fmInclude);

  TTextFilter regex = MakeFilter(false, true, TFilterMode::fmExclude, "x");
  try {
    regex.SetFilter("(");
    FAIL() << "no error for an unbalanced parenthesis";
  } catch (const EFilterError& e) {
    EXPECT_THAT(e.Message().toStdString(), StartsWith("Illegal regular expression!"));
    // This part of the message comes from the regular expression library, so only a piece of it is
    // looked for.
    EXPECT_THAT(e.Message().toStdString(), HasSubstr("missing closing parenthesis"));
  }
  // An expression filter falls back to "." where a mask filter has "*"; its kind and mode outlive
  // the error.
  EXPECT_EQ(regex.Filter(), ".");
  EXPECT_TRUE(regex.Regular());
  EXPECT_EQ(regex.Mode(), TFilterMode::fmExclude);
  EXPECT_EQ(regex.MatchAll(), ".");
  EXPECT_EQ(masks.MatchAll(), "*");
}

TEST(TextFilterTest, AssignCopiesTheFilterButKeepsTheCaseOption)
{
  const TTextFilter source = MakeFilter(false, true, TFilterMode::fmInclude, "^ab+c$", false);
  TTextFilter caseless(false, true);
  caseless.Assign(source);
  EXPECT_TRUE(caseless.Regular());
  EXPECT_EQ(caseless.Filter(), "^ab+c$");
  EXPECT_TRUE(caseless.MatchesFilter("abbc"));
  // The source counts case and refuses ABBC, while the copy goes on ignoring case as it was built
  // to.
  EXPECT_TRUE(caseless.MatchesFilter("ABBC"));
  EXPECT_FALSE(source.MatchesFilter("ABBC"));

  TTextFilter masks = MakeFilter(false, false, TFilterMode::fmInclude, "a;b*");
  // The separator changes after the text was set, yet the copy must read "a;b*" as the two masks a
  // and b*, so bx passes.
  masks.SetSeparator(u';');
  TTextFilter copy(false, true);
  copy.Assign(masks);
  EXPECT_EQ(copy.Separator(), u';');
  EXPECT_TRUE(copy.MatchesFilter("bx"));
  EXPECT_FALSE(copy.MatchesFilter("c"));
}

// grep -P runs the same library on the same names, so include and exclude
// results must agree with it line for line.
TEST(TextFilterTest, ExpressionResultsAgreeWithGrep)
{
  TN_REQUIRE_TOOL("grep");
  const TEnvVar locale("LC_ALL", "C.UTF-8");
  const QStringList names = {"README", "Makefile", "notes.txt", "temp1.txt", "photo.JPG", "photo.jpeg.bak",
                             "R\u00e9sum\u00e9.pdf", "\u00c4RGER.doc", "archive.tar.gz", ".bashrc", "data",
                             "x_tmp_y", "Tt", "abc123"};
  TTempDir dir;
  // One name on each line; the last newline makes the final name a complete line as well.
  const QString list = dir.Write("names", (names.join(u'\n') + u'\n').toUtf8());
  const char* patterns[] = {"\\.txt$", "^[a-z]+$", "^(temp|data)", "\\.(jpe?g|png|gif)$", "\u00e9",
                            "^[^.]*$", "\u00e4r", "t.*t", "^\\.", "[0-9]{3}", "(?<!e)\\.txt"};
  for (const char* pattern : patterns) {
    for (const bool exclude : {false, true}) {
      const TTextFilter f = MakeFilter(true, true, exclude ? TFilterMode::fmExclude : TFilterMode::fmInclude,
                                       QString::fromUtf8(pattern));
      QStringList args = {"-P", "-i", "-e", QString::fromUtf8(pattern), list};
      // With -v grep prints the lines that do not match, which is what an exclude filter lets
      // through.
      if (exclude)
        args.prepend("-v");
      const TToolResult grep = RunTool("grep", args);
      // grep ends with 1 when it selects no line, which is a valid answer here; higher codes mean
      // an error.
      ASSERT_TRUE(grep.ExitCode == 0 || grep.ExitCode == 1) << pattern << ": " << grep.Err.toStdString();
      // Skipping empty parts drops the piece after the last newline and turns empty output into an
      // empty list.
      QStringList expected = QString::fromUtf8(grep.Out).split(u'\n', Qt::SkipEmptyParts);
      EXPECT_EQ(Passing(f, names), expected) << pattern << (exclude ? " (exclude)" : "");
    }
  }
}

TEST(TextFilterTest, RunawayBacktrackingCountsAsNoMatchAndIsLoggedOnce)
{
  // The expression (a+)+$ can divide 40 letters in about 2^39 ways, and each one fails at the "!",
  // so the search would practically never end without a limit.
  const QString runaway = QString(40, u'a') + u'!';
  const TTextFilter include = MakeFilter(false, true, TFilterMode::fmInclude, "(a+)+$");
  gFilterWarnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler(CountFilterWarnings);
  EXPECT_FALSE(include.MatchesFilter(runaway));
  // Without limits this would match at the "!" after exponential work; the
  // limit ends the search first, so it is no match.
  const TTextFilter alternative = MakeFilter(false, true, TFilterMode::fmInclude, "(a+)+$|!");
  EXPECT_FALSE(alternative.MatchesFilter(runaway));
  // The same filter gives up a second time on another name. That makes three failed searches in
  // all but just two warnings.
  EXPECT_FALSE(include.MatchesFilter(runaway + u'!'));
  qInstallMessageHandler(previous);
  EXPECT_EQ(gFilterWarnings, 2);  // once for each expression
  // A search that was given up does not spoil the filter: simple names are still matched
  // afterwards.
  EXPECT_TRUE(include.MatchesFilter("aaa"));
  EXPECT_TRUE(alternative.MatchesFilter("x!"));
}

TEST(TextFilterTest, LogLineOfAGiveUpQuotesALongNameCut)
{
  const QString runaway = QString(100000, u'a') + u'!';
  const TTextFilter include = MakeFilter(false, true, TFilterMode::fmInclude, "(a+)+$");
  gFilterWarnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler(CountFilterWarnings);
  EXPECT_FALSE(include.MatchesFilter(runaway));
  qInstallMessageHandler(previous);
  // An assertion, because the checks below read the text of that one warning.
  ASSERT_EQ(gFilterWarnings, 1);
  EXPECT_LT(gLastFilterWarning.size(), 500) << gLastFilterWarning.left(300).toStdString();
  // 100000 letters and the "!" make 100001 characters. The end that is kept has 100 of them, 99
  // letters and the "!", so the line stays short however long the name is.
  EXPECT_TRUE(gLastFilterWarning.contains("...(100001 characters)..." + QString(99, u'a') + "! :"))
      << gLastFilterWarning.toStdString();
  EXPECT_TRUE(gLastFilterWarning.contains("(a+)+$"));
}

TEST(TextFilterTest, LogExcerptKeepsShortTextsAndWholeCharacters)
{
  EXPECT_EQ(LogExcerpt("short", 10), "short");
  // A limit of 4 leaves two characters at each end, with the full length of 12 between them.
  EXPECT_EQ(LogExcerpt("abcdefghijkl", 4), "ab...(12 characters)...kl");
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  // The text has 1 + 2 + 6 + 2 + 1 = 12 units. Two units from each end would cut both smileys in
  // half, so the halves are left out and only a and z remain.
  EXPECT_EQ(LogExcerpt("a" + smile + "bcdefg" + smile + "z", 4), "a...(12 characters)...z");
}
