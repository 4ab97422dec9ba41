// The exact bytes of the lists kept under numbered keys: a history list
// (with its blank entry) and a plain list with and without swapped quotes,
// empty and full to its bound, over a section with keys beyond the list;
// each kept file read back gives the same entries and, written again, its
// bytes.
#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/StringList.h"

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The section before: an entry beyond every list, and a key of another kind.
const QByteArray Before = "[List]\r\nHistory20=alt\r\nItem20=alt\r\nOther=bleibt\r\n";
const QString Section = QStringLiteral("List");

const QStringList FullEntries{QStringLiteral("/home/jö/Büro \"neu\""), QStringLiteral(" "),
                              QStringLiteral("#1 \"x\" #2"), QStringLiteral("C:\\alt")};

// A plain list has no blank entry: the store reads " " as empty.
const QStringList ListEntries{QStringLiteral("/home/jö/Büro \"neu\""), QStringLiteral("#1 \"x\" #2"),
                              QStringLiteral("C:\\alt"), QStringLiteral("Ärger")};

struct TCase {
  const char* Kept;
  QStringList Entries;
};

class HistoryListBytes : public ::testing::TestWithParam<TCase> {};

QByteArray SavedHistory(const TTempDir& dir, const QString& name, const QStringList& entries, const QByteArray& before)
{
  const QString file = dir.Write(name, before);
  THistoryList list;
  list.AssignList(entries);
  list.SaveToIni(file, Section, false);
  return dir.Read(name);
}

TEST_P(HistoryListBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBack)
{
  TTempDir dir;
  const QString kept = QString::fromLatin1(GetParam().Kept);
  ExpectKeptBytes(SavedHistory(dir, QStringLiteral("out.ini"), GetParam().Entries, Before), kept);

  THistoryList read;
  read.LoadFromIni(PutKeptFile(kept, dir.File(QStringLiteral("in.ini"))), Section);
  QStringList entries;
  for (int i = 0; i < read.Count(); ++i)
    entries << read.Strings(i);
  EXPECT_EQ(entries, GetParam().Entries);
  ExpectKeptBytes(SavedHistory(dir, QStringLiteral("again.ini"), entries, FixtureBytes(QStringLiteral("written/") + kept)),
                  kept);
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryListBytes,
                         ::testing::Values(TCase{"history-empty.ini", {}}, TCase{"history-full.ini", FullEntries}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });

struct TListCase {
  const char* Kept;
  QStringList Entries;
  int Count;
  bool SwapQuotes;
};

class NumberedListBytes : public ::testing::TestWithParam<TListCase> {};

QByteArray SavedList(const TTempDir& dir, const QString& name, const TListCase& c, const QStringList& entries,
                     const QByteArray& before)
{
  TMemIniFile ini(dir.Write(name, before));
  SaveHistoryList(ini, Section, QStringLiteral("Item"), false, TStringList(entries), c.Count, c.SwapQuotes);
  ini.UpdateFile();
  return dir.Read(name);
}

TEST_P(NumberedListBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBack)
{
  TTempDir dir;
  const TListCase& c = GetParam();
  const QString kept = QString::fromLatin1(c.Kept);
  ExpectKeptBytes(SavedList(dir, QStringLiteral("out.ini"), c, c.Entries, Before), kept);

  const TMemIniFile in(PutKeptFile(kept, dir.File(QStringLiteral("in.ini"))));
  TStringList read;
  LoadHistoryList(in, Section, QStringLiteral("Item"), read, c.Count, c.SwapQuotes);
  EXPECT_EQ(read.Texts(), c.Entries.mid(0, c.Count));
  ExpectKeptBytes(SavedList(dir, QStringLiteral("again.ini"), c, read.Texts(),
                            FixtureBytes(QStringLiteral("written/") + kept)),
                  kept);
}

INSTANTIATE_TEST_SUITE_P(Files, NumberedListBytes,
                         ::testing::Values(TListCase{"list-empty.ini", {}, 10, false},
                                           TListCase{"list-swapped.ini", ListEntries, 10, true},
                                           TListCase{"list-bounded.ini", ListEntries, 3, false}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });

}  // namespace
