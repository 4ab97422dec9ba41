// Masks of the common shapes are compared as text instead of going through
// the general matcher: both must give the same answer for every name.

#include "foundation/PathUtils.h"
#include "foundation/TextFilter.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(TextFilterShapesTest, ShapedMasksAgreeWithTheGeneralMatcher)
{
  // Besides the plain shapes there are masks with inner stars, question marks and sets, as well as
  // letters outside ASCII, where ignoring case is harder.
  const QStringList masks = {"*", "**", "*.txt", "*.TXT", "report*", "*port*", "*.*", "README", "readme",
                             "*.tar.gz", "a*", "*a", "*ü*", "Ü*", "*.", "x", "*x*y*", "r*t", "??*.txt",
                             "[a-c]*", "*[!.]"};
  const QStringList names = {"",          "a",           "README",   "readme.md", "report.txt", "Report.TXT",
                             "export.doc", "data.tar.gz", "tar.gz",   ".bashrc",   "x",          "X.y",
                             "über.txt",  "Übung",       "a.b.c",    "import",    "xy",         "rt",
                             "abc.txt",   "trailing.",   "Straße.ß"};
  for (const QString& mask : masks) {
    // Not a file filter: there a mask such as x would become x.*, and the two sides would no
    // longer be comparing the same mask.
    TTextFilter filter(false, true);
    filter.SetFilter(mask);
    filter.SetMode(TFilterMode::fmInclude);
    for (const QString& name : names)
      EXPECT_EQ(filter.MatchesFilter(name), FileMatchesMask(mask, name))
          << mask.toStdString() << " on " << name.toStdString();
  }
}

TEST(TextFilterShapesTest, NegatedAndCombinedShapesKeepTheirMeaning)
{
  TTextFilter filter(true, true);
  // Both parts must hold: Report.txt has the required ending but is refused by !report*, and
  // notes.md fails the + part.
  filter.SetFilter(QStringLiteral("+*.txt|!report*"));
  filter.SetMode(TFilterMode::fmInclude);
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("notes.TXT")));
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("Report.txt")));
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("notes.md")));
  // The mask *. takes names without an extension, so LICENSE passes while LICENSE.md does not.
  filter.SetFilter(QStringLiteral("Makefile|*."));  // a file filter: Makefile stands for Makefile.*
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("makefile")));
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("Makefile.am")));
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("LICENSE")));
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("LICENSE.md")));
}

}  // namespace
