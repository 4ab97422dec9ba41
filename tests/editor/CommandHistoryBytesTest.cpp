// The exact bytes of the editor's command history: empty and full, each
// read back and written again; an older history, whose quotes were
// swapped, is read as it was meant and written in the plain form.
#include "editor/dialogs/AddProgramsDialog.h"

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

const QString Section = QStringLiteral("ProgHistory");

struct TCase {
  // Name of the kept file to compare with; the name of the test case is made from it too.
  const char* Kept;
  QStringList History;
};

class CommandHistoryBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(CommandHistoryBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBack)
{
  TTempDir dir;
  const QString kept = QString::fromLatin1(GetParam().Kept);
  // The target already holds a key in the same section, so the exact comparison also covers what
  // saving does with earlier content.
  const QString out = dir.Write(QStringLiteral("out.ini"), "[ProgHistory]\r\nHistory30=alt\r\n");
  SaveCommandHistory(out, Section, GetParam().History);
  ExpectKeptBytes(dir.Read(QStringLiteral("out.ini")), kept);

  // The second half goes the other way: a copy of the kept file is read, compared with the list
  // and saved over itself, which must not change a byte.
  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.ini")));
  const QStringList read = LoadCommandHistory(in, Section);
  EXPECT_EQ(read, GetParam().History);
  SaveCommandHistory(in, Section, read);
  ExpectKeptBytes(dir.Read(QStringLiteral("in.ini")), kept);
}

// Test names may not contain dots or dashes, so "commands-full.ini" becomes "commandsfull". The
// full case mixes quotes, spaces, a non-ASCII letter, '#' and '%'.
INSTANTIATE_TEST_SUITE_P(
    Files, CommandHistoryBytes,
    ::testing::Values(TCase{"commands-empty.ini", {}},
                      TCase{"commands-full.ini",
                            {QStringLiteral("\"/opt/Bü ro/run\" -x \"a b\""), QStringLiteral("echo #1 %TASK%"),
                             QStringLiteral("/usr/bin/true")}}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

TEST(CommandHistoryBytes, AnOlderHistoryIsReadWithItsQuotesAndWrittenPlain)
{
  TTempDir dir;
  // Here '#' stands where a quote belongs, so #/opt/a b# must be read as "/opt/a b" in quotes.
  const QString file = dir.Write(QStringLiteral("old.ini"), "[ProgHistory]\r\nHistory0=#/opt/a b# -x\r\n");
  const QStringList read = LoadCommandHistory(file, Section);
  EXPECT_EQ(read, QStringList{QStringLiteral("\"/opt/a b\" -x")});
  SaveCommandHistory(file, Section, read);
  ExpectKeptBytes(dir.Read(QStringLiteral("old.ini")), QStringLiteral("commands-older.ini"));
}

}  // namespace
