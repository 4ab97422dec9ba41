// The settings rows over a plain ini file: what each kind reads from a
// stored text (missing, usable, of another kind, outside its bounds), what
// it writes, and the rows that keep a value, stand only when they hold, or
// read an older key.
#include "foundation/SettingRows.h"

#include "foundation/IniFileUtils.h"

#include <gtest/gtest.h>

namespace {

// A nested struct, so that one row has to reach its field through two member pointers.
struct TInner {
  int Days = 0;
};

// The initial values differ from most row defaults, for example Plain 0 against 7, so a test can
// tell a default that was set from a field that was left alone.
struct TOwner {
  bool On = false;
  bool Off = false;
  int Plain = 0;
  int Clamp = 0;
  int Range = 0;
  QString Name;
  // Starts non-empty to show whether reading without a stored key leaves it alone.
  QString Kept = QStringLiteral("kept");
  TInner Inner;
  // Decides whether the Hidden row takes part; no row reads or writes this field itself.
  bool Stored = false;
  int Hidden = 0;
};

using TRow = TSettingRow<TOwner>;
namespace R = SettingRows;

const QString Section = QStringLiteral("S");

// One row of each kind, shared by the reading, writing and default tests. The order matters,
// because the writer test expects the keys in this sequence. NotFlag stores the opposite of its
// field, and its default is the stored value: false there means Off becomes true. Clamped and
// InRange take the default first, then the lower and upper bound.
std::vector<TRow> Rows()
{
  return {
      R::Flag<TRow>(QStringLiteral("On"), &TOwner::On, true),
      R::NotFlag<TRow>(QStringLiteral("Off"), &TOwner::Off, false),
      R::Number<TRow, &TOwner::Plain>(QStringLiteral("Plain"), 7),
      R::Clamped<TRow, &TOwner::Clamp>(QStringLiteral("Clamp"), 5, 1, 10),
      R::InRange<TRow, &TOwner::Range>(QStringLiteral("Range"), 2, 0, 4),
      R::Text<TRow>(QStringLiteral("Name"), &TOwner::Name, QStringLiteral("none")),
      R::Kept(R::Text<TRow>(QStringLiteral("Kept"), &TOwner::Kept)),
      R::InSection(R::Number<TRow, &TOwner::Inner, &TInner::Days>(QStringLiteral("Days"), 3), QStringLiteral("T")),
      R::Present(R::Number<TRow, &TOwner::Hidden>(QStringLiteral("Hidden"), 9),
                 [](const TOwner& o) { return o.Stored; }),
  };
}

// Builds an ini from "Section/Key=value" lines and reads it into a fresh owner. An empty text adds
// no keys, so each row then meets a missing key.
TOwner Read(const QString& text)
{
  TMemIniFile ini{QString()};
  for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
    // Cut at the first equals sign; the value is everything after it, so it may be empty or hold
    // further equals signs.
    const QString place = line.section(u'=', 0, 0);
    ini.WriteString(place.section(u'/', 0, 0), place.section(u'/', 1), line.section(u'=', 1));
  }
  TOwner o;
  ReadSettingRows(Rows(), TIniSettingSource(ini), Section, o);
  return o;
}

}  // namespace

TEST(SettingRows, EachKindReadsWhatItsRowSays)
{
  // Clamped and InRange part ways outside their bounds: 99 becomes the upper bound 10 for Clamp,
  // while 5 in Range, just above 4, falls back to the default 2. Text that is no number gives the
  // default for both, and "yes" is no flag value either. A key stored empty counts as present:
  // "S/Kept=" replaces "kept" with an empty text.
  const struct {
    const char* Name;
    const char* Stored;  // "Section/Key=value" lines
    bool On, Off;
    int Plain, Clamp, Range;
    const char* Text;
    const char* Kept;
    int Days, Hidden;
  } cases[] = {
      {"missing keys take the defaults", "", true, true, 7, 5, 2, "none", "kept", 3, 0},
      {"usable values", "S/On=0\nS/Off=1\nS/Plain=-4\nS/Clamp=10\nS/Range=4\nS/Name=Jörg\nS/Kept=\nT/Days=30", false,
       false, -4, 10, 4, "Jörg", "", 30, 0},
      {"outside the bounds: nearer bound, or the default", "S/Clamp=99\nS/Range=5", true, true, 7, 10, 2, "none",
       "kept", 3, 0},
      {"below the bounds", "S/Clamp=-3\nS/Range=-1", true, true, 7, 1, 2, "none", "kept", 3, 0},
      {"not a number: the default", "S/Plain=x\nS/Clamp=x\nS/On=yes", true, true, 7, 5, 2, "none", "kept", 3, 0},
      {"a row that does not hold is not read", "S/Hidden=4", true, true, 7, 5, 2, "none", "kept", 3, 0},
  };
  for (const auto& c : cases) {
    // Names the failing case, since the checks below are the same for each one.
    SCOPED_TRACE(c.Name);
    const TOwner o = Read(QString::fromUtf8(c.Stored));
    EXPECT_EQ(o.On, c.On);
    EXPECT_EQ(o.Off, c.Off);
    EXPECT_EQ(o.Plain, c.Plain);
    EXPECT_EQ(o.Clamp, c.Clamp);
    EXPECT_EQ(o.Range, c.Range);
    EXPECT_EQ(o.Name, QString::fromUtf8(c.Text));
    EXPECT_EQ(o.Kept, QString::fromUtf8(c.Kept));
    EXPECT_EQ(o.Inner.Days, c.Days);
    // Stored is false in each case, so the field keeps its initial 0: neither the stored 4 nor the
    // row default 9 arrives.
    EXPECT_EQ(o.Hidden, c.Hidden);
  }
}

TEST(SettingRows, TheWriterPutsEachRowUnderItsKeyInTheTablesOrder)
{
  TOwner o;
  o.On = false;
  // NotFlag turns this round, so the file gets Off=0.
  o.Off = true;
  o.Plain = -1;
  o.Clamp = 10;
  o.Range = 0;
  o.Name = QStringLiteral("ä b");
  o.Inner.Days = 12;
  TMemIniFile ini{QString()};
  WriteSettingRows(Rows(), TSettingSink(ini), Section, o);
  // Hidden is missing, as its condition does not hold yet, and Days went to section T through its
  // own row.
  EXPECT_EQ(ini.ReadSectionValues(Section),
            QStringList({"On=0", "Off=0", "Plain=-1", "Clamp=10", "Range=0", "Name=ä b", "Kept=kept"}));
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("T")), QStringList({"Days=12"}));
  // The condition is asked again at each write, so the same table now writes Hidden too, with the
  // field's 0 and not the default 9.
  o.Stored = true;
  WriteSettingRows(Rows(), TSettingSink(ini), Section, o);
  EXPECT_EQ(ini.ReadString(Section, QStringLiteral("Hidden"), QString()), QStringLiteral("0"));
}

TEST(SettingRows, DefaultsOfEveryRowAndAKeptRowThatKeepsTheOwnersValue)
{
  TOwner o;
  o.On = false;
  o.Plain = 1;
  o.Name = QStringLiteral("x");
  o.Kept = QStringLiteral("mine");
  // Works without a file, on an owner whose fields were all moved away from their defaults first.
  SetSettingRowDefaults(Rows(), o);
  EXPECT_TRUE(o.On);
  EXPECT_EQ(o.Plain, 7);
  EXPECT_EQ(o.Name, QStringLiteral("none"));
  EXPECT_EQ(o.Kept, QString());  // a kept text's default is empty; reading keeps the value

  TMemIniFile ini{QString()};
  TOwner read;
  read.Kept = QStringLiteral("from the start");
  // The ini has no keys: a kept row leaves the field as it was, where a plain Text row would set
  // its default.
  ReadSettingRows(Rows(), TIniSettingSource(ini), Section, read);
  EXPECT_EQ(read.Kept, QStringLiteral("from the start"));
}

TEST(SettingRows, AFlagReadsItsOlderKeyWhereThatStands)
{
  using TOld = TSettingRow<TOwner>;
  TOld row = R::Flag<TOld>(QStringLiteral("New"), &TOwner::On, false);
  // The older key is an addition to the row, set after the row is made; the key New stays in use.
  row.OldKey = QStringLiteral("Old");
  const struct {
    const char* Stored;
    bool On;
  } cases[] = {{"", false}, {"New=1", true}, {"Old=1", true}, {"New=1\nOld=0", false}};
  // When both keys are stored the older one wins: New=1 with Old=0 reads as false. With neither,
  // the row's default false applies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    TMemIniFile ini{QString()};
    for (const QString& line : QString::fromLatin1(c.Stored).split(u'\n', Qt::SkipEmptyParts))
      ini.WriteString(Section, line.section(u'=', 0, 0), line.section(u'=', 1));
    TOwner o;
    ReadSettingRow(row, TIniSettingSource(ini), Section, o);
    EXPECT_EQ(o.On, c.On);
  }
}

TEST(SettingRows, AFixedRowWritesItsValueAlwaysAndReadsNothing)
{
  // Fixed rows name no field of the owner, so their values can come from the table alone. The
  // Number row at the end shows that ordinary rows still work beside them.
  const std::vector<TRow> rows{
      R::FixedFlag<TRow>(QStringLiteral("Flag"), true),
      R::FixedNumber<TRow>(QStringLiteral("Number"), -3),
      R::FixedText<TRow>(QStringLiteral("Text"), QStringLiteral("ä *")),
      R::Number<TRow, &TOwner::Plain>(QStringLiteral("Plain"), 7),
  };
  TOwner o;
  o.Plain = 1;
  TMemIniFile ini{QString()};
  WriteSettingRows(rows, TSettingSink(ini), Section, o);
  EXPECT_EQ(ini.ReadSectionValues(Section), QStringList({"Flag=1", "Number=-3", "Text=ä *", "Plain=1"}));
  // Another value in the file changes nothing, and the defaults pass the rows by.
  ini.WriteString(Section, QStringLiteral("Number"), QStringLiteral("5"));
  // Plain comes back as the 1 written above, so the fixed rows before it do not disturb the
  // reading.
  TOwner read;
  ReadSettingRows(rows, TIniSettingSource(ini), Section, read);
  EXPECT_EQ(read.Plain, 1);
  SetSettingRowDefaults(rows, read);
  EXPECT_EQ(read.Plain, 7);
  // A new ini, so that Number=-3 must come from the table and cannot be left over from the first
  // write.
  TMemIniFile again{QString()};
  WriteSettingRows(rows, TSettingSink(again), Section, read);
  EXPECT_EQ(again.ReadSectionValues(Section), QStringList({"Flag=1", "Number=-3", "Text=ä *", "Plain=7"}));
}

TEST(SettingRows, AListOfTextsStandsUnderNumberedKeys)
{
  TMemIniFile ini{QString()};
  // Stored before the list is written, to show that the writer neither removes a numbered key past
  // its last item nor writes a count.
  ini.WriteString(Section, QStringLiteral("Item3"), QStringLiteral("beyond"));
  WriteListTexts(TSettingSink(ini), Section, QStringLiteral("Item"), {QStringLiteral("ä"), QString(), QStringLiteral("c")});
  // Item3 comes first because keys stand in the order they were added. The empty second item still
  // gets its key.
  EXPECT_EQ(ini.ReadSectionValues(Section), QStringList({"Item3=beyond", "Item0=ä", "Item1=", "Item2=c"}));
  // Missing entries read empty; the count bounds what is read.
  EXPECT_EQ(ReadListTexts(TIniSettingSource(ini), Section, QStringLiteral("Item"), 5),
            QStringList({"ä", "", "c", "beyond", ""}));
  // Items 1 to 3 are stored too, but a count of 1 stops after Item0.
  EXPECT_EQ(ReadListTexts(TIniSettingSource(ini), Section, QStringLiteral("Item"), 1), QStringList({"ä"}));
  EXPECT_TRUE(ReadListTexts(TIniSettingSource(ini), Section, QStringLiteral("Other"), 0).isEmpty());
}

namespace {

// Two lists, one for plain item numbers and one for numbers padded with zeros.
struct TListOwner {
  QStringList Plain;
  QStringList Padded;
};
using TListRow = TSettingRow<TListOwner>;

// The last argument of the App row is the least number of digits in its keys, giving App00 where
// Task has Task0. Both lists use the key Count, so the second needs its own section T to keep the
// counts apart.
std::vector<TListRow> ListRows()
{
  return {
      R::TextList<TListRow>(QStringLiteral("Count"), QStringLiteral("Task"), &TListOwner::Plain),
      R::Fixed<TListRow>(QStringLiteral("Version"), 3),
      R::InSection(R::TextList<TListRow>(QStringLiteral("Count"), QStringLiteral("App"), &TListOwner::Padded, 2),
                   QStringLiteral("T")),
      R::Fixed<TListRow>(QStringLiteral("Volume"), QString()),
  };
}

}  // namespace

// A list as its count and numbered keys, empty items and all; more items
// than the count holds are not read, fewer read as empty; a fixed key is
// written with the format's value and reads nothing.
TEST(SettingRows, AListIsItsCountAndNumberedKeysAndAFixedKeyItsValue)
{
  TListOwner o;
  // The empty item in the middle must survive both ways, or the items after it would move up.
  o.Plain = {QStringLiteral("a.buj"), QString(), QStringLiteral("ö")};
  // Eleven items reach index 10, so the padded keys include both a filled number, App00, and a
  // full one, App10.
  for (int i = 0; i < 11; ++i)
    o.Padded << QString::number(i);
  TMemIniFile ini{QString()};
  WriteSettingRows(ListRows(), TSettingSink(ini), Section, o);
  EXPECT_EQ(ini.ReadSectionValues(Section),
            QStringList({"Count=3", "Task0=a.buj", "Task1=", "Task2=ö", "Version=3", "Volume="}));
  const QStringList padded = ini.ReadSectionValues(QStringLiteral("T"));
  // One line for the count and eleven for the items.
  ASSERT_EQ(padded.size(), 12);
  EXPECT_EQ(padded[0], QStringLiteral("Count=11"));
  EXPECT_EQ(padded[1], QStringLiteral("App00=0"));
  EXPECT_EQ(padded[11], QStringLiteral("App10=10"));

  ini.WriteString(Section, QStringLiteral("Version"), QStringLiteral("9"));
  // Count is still 3, so reading ends at Task2 and this entry is ignored.
  ini.WriteString(Section, QStringLiteral("Task3"), QStringLiteral("beyond the count"));
  // The count is now two higher than the stored items, so App11 and App12 are missing and must
  // read as empty texts.
  ini.WriteInteger(QStringLiteral("T"), QStringLiteral("Count"), 13);
  TListOwner read;
  // Reading has to replace this content; if it appended, the comparison with the written list
  // would fail.
  read.Plain = {QStringLiteral("old")};
  ReadSettingRows(ListRows(), TIniSettingSource(ini), Section, read);
  EXPECT_EQ(read.Plain, o.Plain);
  EXPECT_EQ(read.Padded, o.Padded + QStringList({QString(), QString()}));
  // A list's default is empty, and the fixed rows have no field to set.
  SetSettingRowDefaults(ListRows(), read);
  EXPECT_TRUE(read.Plain.isEmpty() && read.Padded.isEmpty());
}
