/*
 * Checks how one command line argument is sorted into an option, a plain word, a response file or
 * nothing. KnowsOption plays the part of a program's option list and is handed to
 * TArgumentClassifier, which also looks at the files that exist. The table drives one fresh
 * classifier per argument; the later tests keep one classifier over several calls, or give
 * OptionWords a whole argument list.
 */
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// A program that knows "force", "ini:" and "portable".
bool KnowsOption(const QString& word)
{
  // MatchesOptionValue gets this copy, so the caller's word stays as it is whatever the match does
  // to its argument.
  QString value = word;
  return MatchesOption(word, QStringLiteral("force")) || MatchesOption(word, QStringLiteral("portable")) ||
         MatchesOptionValue(value, QStringLiteral("ini"));
}

struct TArgCase {
  const char* Arg;
  TArgKind Kind;
  const char* Word;
};

// GoogleTest finds this by its name and prints the argument in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const TArgCase& c, std::ostream* os)
{
  *os << c.Arg;
}

class ArgumentRule : public ::testing::TestWithParam<TArgCase> {};

TEST_P(ArgumentRule, ClassifiesOneArgument)
{
  // "-existing.buj" and "/" + a file that exists are made in a folder of
  // their own, which becomes the current directory for the case.
  TTempDir dir;
  dir.Write(QStringLiteral("-existing.buj"), "x");
  dir.Write(QStringLiteral("-force"), "x");
  const QString old = QDir::currentPath();
  // The table's relative names such as "-existing.buj" are looked up from the current directory,
  // so the change must come before Classify.
  QDir::setCurrent(dir.Path());
  TArgumentClassifier classifier(KnowsOption);
  QString word;
  const TArgKind kind = classifier.Classify(QString::fromUtf8(GetParam().Arg), word);
  // Put back before the checks, so that a failure leaves the process in its old folder and the
  // temporary one is no longer current when it goes.
  QDir::setCurrent(old);
  EXPECT_EQ(int(kind), int(GetParam().Kind)) << GetParam().Arg;
  // For Skip the word has no meaning and is not compared.
  if (kind != TArgKind::Skip) {
    EXPECT_EQ(word, QString::fromUtf8(GetParam().Word)) << GetParam().Arg;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentRule,
    ::testing::Values(TArgCase{"/force", TArgKind::Option, "force"},
                      TArgCase{"-f", TArgKind::Option, "f"},
                      TArgCase{"--force", TArgKind::Option, "force"},
                      TArgCase{"/ini:/home/a:b/x.ini", TArgKind::Option, "ini:/home/a:b/x.ini"},
                      TArgCase{"/home/user/task.buj", TArgKind::Word, "/home/user/task.buj"},
                      TArgCase{"/home/a:b", TArgKind::Word, "/home/a:b"},
                      TArgCase{"task.buj", TArgKind::Word, "task.buj"},
                      TArgCase{"#3", TArgKind::Word, "#3"},
                      TArgCase{"@list.txt", TArgKind::Response, "list.txt"},
                      TArgCase{"@", TArgKind::Word, "@"},
                      // no such option, but a file of that name exists
                      TArgCase{"-existing.buj", TArgKind::Word, "-existing.buj"},
                      // a known option wins over a file of the same name
                      TArgCase{"-force", TArgKind::Option, "force"},
                      // unknown and no such file: an option nobody acts on
                      TArgCase{"/nosuchoption", TArgKind::Option, "nosuchoption"},
                      TArgCase{"/tmp", TArgKind::Word, "/tmp"},
                      TArgCase{"/", TArgKind::Skip, ""},
                      TArgCase{"-", TArgKind::Skip, ""},
                      TArgCase{"", TArgKind::Skip, ""}));

// The end of the options is state of the classifier: the first "--" is swallowed, and from then on
// "-force", "@x" and even a second "--" come back unchanged as words.
TEST(ArgumentRule, DoubleDashEndsTheOptions)
{
  TArgumentClassifier classifier(KnowsOption);
  QString word;
  EXPECT_EQ(classifier.Classify(QStringLiteral("/force"), word), TArgKind::Option);
  EXPECT_EQ(classifier.Classify(QStringLiteral("--"), word), TArgKind::Skip);
  EXPECT_TRUE(classifier.OptionsEnded());
  EXPECT_EQ(classifier.Classify(QStringLiteral("-force"), word), TArgKind::Word);
  EXPECT_EQ(word, QStringLiteral("-force"));
  EXPECT_EQ(classifier.Classify(QStringLiteral("@x"), word), TArgKind::Word);
  EXPECT_EQ(classifier.Classify(QStringLiteral("--"), word), TArgKind::Word);
}

// OptionWords is given no list of known options. Here "/etc/x:y" is passed over as a file name,
// "--lang:de" and "/dark" lose their prefix, and "/ini:z" is not reached because "--" stands
// before it.
TEST(ArgumentRule, ReadersOfAFewOptionsSkipFileNamesAndStopAtDoubleDash)
{
  const QStringList args{QStringLiteral("/etc/x:y"), QStringLiteral("--lang:de"), QStringLiteral("/dark"),
                         QStringLiteral("--"), QStringLiteral("/ini:z")};
  EXPECT_EQ(OptionWords(args), (QStringList{QStringLiteral("lang:de"), QStringLiteral("dark")}));
}

}  // namespace
