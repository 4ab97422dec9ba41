/*
 * Exercises a list of recent entries together with what mirrors it: ini sections, one or two menus
 * and an attached string list. A fake menu records what the list puts into it, so captions, check
 * marks and positions can be compared as plain data. Changes to the list show up in the attached
 * menus and string list at once, after whatever items those already had. Ini files, by contrast,
 * are written and read only on request.
 */
#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// A menu as plain data: what the list added, in order.
class TFakeMenu : public THistoryMenu {
public:
  QVector<THistoryMenuItem> Items;
  int Count() const override { return static_cast<int>(Items.size()); }
  THistoryMenuItem Item(int index) const override { return Items[index]; }
  void Append(const THistoryMenuItem& item) override { Items << item; }
  // Removal works only from the end, so the list's items have to stay behind the menu's own. It
  // must not be called on an empty menu.
  void RemoveLast() override { Items.removeLast(); }
  void SetChecked(int index, bool checked) override { Items[index].Checked = checked; }
  QStringList Captions() const
  {
    QStringList c;
    for (const auto& i : Items)
      c << (i.Separator ? QStringLiteral("-") : i.Caption);
    return c;
  }
};

// Fills in the menu's own items before attaching it, so that the list finds them already there.
// The list then owns the menu: the returned pointer is good only while the menu stays attached and
// the list lives.
TFakeMenu* AttachMenu(THistoryList& list, const QStringList& before = {})
{
  auto menu = std::make_unique<TFakeMenu>();
  for (const QString& c : before)
    menu->Items << THistoryMenuItem{c};
  TFakeMenu* raw = menu.get();
  list.SetMenu(std::move(menu));
  return raw;
}

}  // namespace

TEST(HistoryList, NewestFirstWithoutDuplicates)
{
  THistoryList h;
  EXPECT_EQ(h.MaxLen(), 15);
  h.AddString("A");
  h.AddString("B");
  // Adding a known text moves it to the front instead of storing it twice. An empty text is
  // ignored further down, and removal ignores case just as adding does.
  h.AddString("A");
  EXPECT_EQ(h.Texts(), QStringList({"A", "B"}));
  h.AddString("Data");
  h.AddString("data");  // another case replaces the entry
  EXPECT_EQ(h.Texts(), QStringList({"data", "A", "B"}));
  h.AddString("");
  EXPECT_EQ(h.Count(), 3);
  h.RemString("a");
  EXPECT_EQ(h.Texts(), QStringList({"data", "B"}));
}

TEST(HistoryList, LengthLimits)
{
  THistoryList h;
  h.SetMaxLen(3);
  for (const char* s : {"1", "2", "3", "4"})
    h.AddString(s);
  EXPECT_EQ(h.Texts(), QStringList({"4", "3", "2"}));
  // Lengths outside 1 to 100 are ignored, not clamped: 0 and 101 both leave the limit at 3.
  h.SetMaxLen(0);
  h.SetMaxLen(101);
  EXPECT_EQ(h.MaxLen(), 3);
  h.SetMaxLen(100);
  EXPECT_EQ(h.MaxLen(), 100);
  // Lowering the limit cuts the list at once, and the oldest entries go.
  h.SetMaxLen(2);
  EXPECT_EQ(h.Texts(), QStringList({"4", "3"}));
  h.AssignList({"x", "y", "x"});
  EXPECT_EQ(h.Texts(), QStringList({"x", "y"}));  // the first MaxLen, duplicates kept
}

TEST(HistoryList, IniKeysRoundTripThroughAUtf16File)
{
  TTempDir tmp;
  const QString file = tmp.File("settings.ini");
  {
    // Creates the file with a foreign key first. Saving the list afterwards must keep both that
    // key and the file's encoding.
    TUnicodeIniFile ini(file, TIniOpen::ForWrite);
    ini.WriteString("Other", "Key", "kept");
    ini.Save();
  }
  THistoryList h;
  h.SetMaxLen(4);
  // The last text added is the newest, so the single blank ends up at index 3. It is stored as "?"
  // and turned back into a blank on loading.
  for (const QString& s : {QString(" "), QString("C:x \"quoted\""), QString::fromUtf8("Grüße/ä"), QString("newest")})
    h.AddString(s);
  h.SaveToIni(file, "Dirs", false);
  EXPECT_EQ(h.Strings(3), " ");  // the stored "?" never reaches the list itself

  const QByteArray bytes = ReadWholeFile(file);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));  // still UTF-16 LE
  THistoryList back;
  back.SetMaxLen(4);
  back.LoadFromIni(file, "Dirs");
  EXPECT_EQ(back.Texts(), h.Texts());

  // Python's reading of the same file agrees, newest first.
  const TToolResult r = RunPython(
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-16')\n"
      "print('|'.join(c['Dirs'][f'History{i}'] for i in range(4)), c['Other']['Key'])\n",
      {file});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), QString::fromUtf8("newest|Grüße/ä|C:x \"quoted\"|? kept"));
}

TEST(HistoryList, SavingRemovesKeysOfDeletedEntries)
{
  TTempDir tmp;
  TMemIniFile ini(tmp.File("h.ini"));
  for (int i = 0; i < 10; ++i)
    ini.WriteString("S", "History" + QString::number(i), "old" + QString::number(i));
  ini.WriteString("S", "Top", "12");
  THistoryList h;
  h.AddString("b");
  h.AddString("a");
  // Two entries replace ten old keys: History2 to History9 are removed so that they cannot come
  // back on loading. With false the other keys of the section stay, with true Top goes as well.
  h.SaveToIni(ini, "S", false);
  EXPECT_EQ(ini.ReadSection("S"), QStringList({"History0", "History1", "Top"}));
  EXPECT_EQ(ini.ReadString("S", "History0", ""), "a");
  h.SaveToIni(ini, "S", true);
  EXPECT_EQ(ini.ReadSection("S"), QStringList({"History0", "History1"}));
}

TEST(HistoryList, LoadingSkipsGapsAndStopsAtMaxLen)
{
  TTempDir tmp;
  TMemIniFile ini(tmp.File("h.ini"));
  ini.WriteString("S", "History0", "first");
  ini.WriteString("S", "History2", "?");
  // The limit of 3 applies to the key numbers, 0 to 2. The missing History1 uses up its place, so
  // this key is not read although only two entries were found.
  ini.WriteString("S", "History3", "beyond");
  THistoryList h;
  h.SetMaxLen(3);
  h.AddString("gone");
  h.LoadFromIni(ini, "S");
  EXPECT_EQ(h.Texts(), QStringList({"first", " "}));
  // A missing file is read as an empty section, so the earlier entries are dropped.
  h.LoadFromIni(tmp.File("missing.ini"), "S");
  EXPECT_TRUE(h.IsEmpty());
}

TEST(HistoryList, MenuItemsFollowTheMenusOwnItems)
{
  THistoryList h;
  TFakeMenu* menu = AttachMenu(h, {"Open", "Save"});
  h.AddString("two");
  h.AddString("one");
  EXPECT_EQ(menu->Captions(), QStringList({"Open", "Save", "-", "1 one", "2 two"}));
  EXPECT_EQ(h.SeparatorCount(), 1);
  // The entry is found without regard to case. Its index 1 becomes menu position 4, after two own
  // items, the separator and the first entry.
  EXPECT_TRUE(h.SelectMenuItem("TWO"));
  EXPECT_TRUE(menu->Items[4].Checked);  // the fifth item
  EXPECT_FALSE(h.SelectMenuItem("three"));
  h.ClearAll();
  EXPECT_EQ(menu->Captions(), QStringList({"Open", "Save"}));
  h.SetMenu(nullptr);  // detached: the list leaves menus alone
  h.AddString("x");
  // The search goes through the entries, so it succeeds without a menu.
  EXPECT_TRUE(h.SelectMenuItem("x"));
}

TEST(HistoryList, CaptionsNumberInHexadecimalAndClicksReportTheEntry)
{
  THistoryList h;
  h.SetMaxLen(20);
  TFakeMenu* menu = AttachMenu(h);
  // Adding from 17 down to 0 leaves entry 0 as the newest, so the index and the number in the text
  // agree.
  for (int i = 17; i >= 0; --i)
    h.AddString("entry " + QString::number(i));
  ASSERT_EQ(menu->Count(), 18);  // no separator before an empty menu
  // Captions count from 1 in hexadecimal: index 14 is number 15 and shows F, index 15 is number 16
  // and shows 10.
  EXPECT_EQ(menu->Items[14].Caption, "F entry 14");
  EXPECT_EQ(menu->Items[15].Caption, "10 entry 15");

  QString text;
  int index = -1;
  h.OnAutoItemClickIndex = [&](THistoryMenu* sender, int i) {
    EXPECT_EQ(sender, menu);
    index = i;
  };
  h.ItemClick(menu, 15);
  EXPECT_EQ(index, 15);
  h.OnAutoItemClick = [&](THistoryMenu*, const QString& t) { text = t; };
  h.ItemClick(menu, 16);
  EXPECT_EQ(text, "entry 16");
  EXPECT_EQ(THistoryList::CaptionNumber("1&0 x"), 16);  // an accelerator the menu put in
  EXPECT_EQ(THistoryList::CaptionNumber("Open"), 0);
}

TEST(HistoryList, HotKeysAndRadioItems)
{
  THistoryList h;
  TFakeMenu* menu = AttachMenu(h);
  h.AddString("R&D");
  EXPECT_EQ(menu->Items[0].Caption, "1 R&D");
  h.SetShowHotKeys(false);
  // With hot keys off the ampersand is doubled, so that a menu shows it as a character instead of
  // underlining the next letter.
  EXPECT_EQ(menu->Items[0].Caption, "1 R&&D");

  h.SetRadioMenu(true);
  h.AddString("b");
  EXPECT_TRUE(menu->Items[0].Radio);
  EXPECT_EQ(menu->Items[0].GroupIndex, 99);
  h.ItemClick(menu, 1);  // checks "R&D"
  h.AddString("c");      // rebuilt: the checked entry keeps its mark
  EXPECT_EQ(h.CheckedItem(), "R&D");
  // The mark belongs to the entry, not to the position: "R&D" moved from index 1 to 2 when "c"
  // came in front.
  EXPECT_TRUE(menu->Items[2].Checked);
  EXPECT_FALSE(menu->Items[0].Checked);
}

TEST(HistoryList, SecondMenuAndAttachedListMirrorTheEntries)
{
  THistoryList h;
  TFakeMenu* menu = AttachMenu(h, {"Open"});
  auto second = std::make_unique<TFakeMenu>();
  TFakeMenu* menu2 = second.get();
  h.SetMenu2(std::move(second));
  TStringList combo(QStringList{"fixed"});
  h.SetStrList(&combo);
  h.AddString("a");
  h.AddString("b");
  // The second menu starts with a separator although it has no items of its own.
  EXPECT_EQ(menu2->Captions(), QStringList({"-", "1 b", "2 a"}));
  EXPECT_EQ(combo.Texts(), QStringList({"fixed", "b", "a"}));
  EXPECT_EQ(h.ListSizeBefore(), 1);
  h.RemString("b");
  EXPECT_EQ(combo.Texts(), QStringList({"fixed", "a"}));
  EXPECT_EQ(menu->Captions(), QStringList({"Open", "-", "1 a"}));
  // Detaching takes the mirrored entries out again and leaves the list's own item. As combo is
  // destroyed before h, it also keeps h from holding a pointer to a list that is gone.
  h.SetStrList(nullptr);
  EXPECT_EQ(combo.Texts(), QStringList({"fixed"}));
}
