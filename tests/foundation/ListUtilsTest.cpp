/*
 * Checks the string lists that are stored under numbered keys such as History0, the
 * most-recently-used order, and the task names kept in such lists. Entries are saved to an ini
 * file in a temporary folder and loaded again, which needs the same section, key name and quote
 * flag on both sides. Task names are worked out against the program-wide TaskFolder, which the
 * fixture sets for the length of a test.
 */
#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/ProgramState.h"
#include "tests/support/GlobalState.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The entries differ from each other, so only the bound can shorten a saved list, not the removal
// of duplicates.
QStringList Numbered(int n)
{
  QStringList l;
  for (int i = 0; i < n; ++i)
    l << "e" + QString::number(i);
  return l;
}

class ListUtils : public ::testing::Test {
protected:
  TTempDir Tmp;

private:
  TSavedValue<QString> FTaskFolder{TaskFolder, "/home/u/Tasks/"};
};

}  // namespace

// Numbering need not be complete: without History1, "b" is still read from History2. "X" is
// dropped because "x" came first. A load replaces the list, so "before" is gone.
TEST_F(ListUtils, LoadingSkipsGapsAndCaseDuplicates)
{
  TMemIniFile ini(Tmp.File("a.ini"));
  ini.WriteString("S", "History0", "a");
  ini.WriteString("S", "History2", "b");
  ini.WriteString("T", "Item0", "x");
  ini.WriteString("T", "Item1", "X");
  TStringList list(QStringList{"before"});
  // An empty key name stands for "History".
  LoadHistory(ini, "S", "", list, false);
  EXPECT_EQ(list.Texts(), QStringList({"a", "b"}));
  LoadHistoryList(ini, "T", "Item", list, 5, false);
  EXPECT_EQ(list.Texts(), QStringList({"x"}));
  LoadHistory(ini, "Missing", "", list, false);
  EXPECT_EQ(list.Texts(), QStringList({"x"}));  // a missing section leaves the list
}

TEST_F(ListUtils, SavingWritesAtMostCountAndRemovesTheRest)
{
  TMemIniFile ini(Tmp.File("a.ini"));
  SaveHistory(ini, "S", "", false, TStringList(Numbered(60)), false);
  QStringList keys = ini.ReadSection("S");
  // Numbering starts at 0, so the 50 entries kept are e0 to e49, and e50 to e59 are not written.
  EXPECT_EQ(keys.size(), 50);
  EXPECT_EQ(keys.last(), "History49");

  ini.WriteString("T", "Top", "3");
  SaveHistory(ini, "T", "", false, TStringList(Numbered(10)), false);
  SaveHistory(ini, "T", "", false, TStringList(Numbered(3)), false);
  // Deleted entries do not come back; other keys stay.
  EXPECT_EQ(ini.ReadSection("T"), QStringList({"Top", "History0", "History1", "History2"}));
  // With true in place of false the other keys of the section go as well, here "Top", and the
  // bound of 2 drops the third entry.
  SaveHistoryList(ini, "T", "", true, TStringList(Numbered(3)), 2, false);
  EXPECT_EQ(ini.ReadSection("T"), QStringList({"History0", "History1"}));
}

TEST_F(ListUtils, SwappedQuotesReadBackUnchanged)
{
  const QString file = Tmp.File("q.ini");
  // A quote is stored as "#", so an entry's own "#" must stay distinct from it. The entries with
  // "%" show that this text survives the round trip too.
  const QStringList entries = {"\"/home/u/My Files\"", "tag #1 and \"two\"", "##", "%0041 stays", "50% done"};
  SaveHistoryListToFile(file, "Q", "", false, TStringList(entries), 10, true);
  const TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Q", "History0", ""), "#/home/u/My Files#");  // quotes as "#"
  TStringList back;
  LoadHistoryListFromFile(file, "Q", "", back, 10, true);
  EXPECT_EQ(back.Texts(), entries);

  // Entries stored by earlier versions read as before.
  EXPECT_EQ(SwapQuotesFromIni("#C:/x y#"), "\"C:/x y\"");
}

TEST_F(ListUtils, MostRecentlyUsedEntriesMoveToTheTop)
{
  TStringList list(QStringList{"a", "b", "c", "Delta", "e"});
  AddToMruList(list, "DELTA", 5);
  EXPECT_EQ(list.Texts(), QStringList({"DELTA", "a", "b", "c", "e"}));  // the new case kept
  // The list is full at five, so putting "new" in front pushes "e" off the end.
  AddToMruList(list, "new", 5);
  EXPECT_EQ(list.Texts(), QStringList({"new", "DELTA", "a", "b", "c"}));
  // An empty text is not added, nor does it push out an entry.
  AddToMruList(list, "", 5);
  EXPECT_EQ(list.Count(), 5);
  RemoveFromList(list, "a");
  RemoveFromList(list, "");
  EXPECT_EQ(list.Texts(), QStringList({"new", "DELTA", "b", "c"}));
}

TEST_F(ListUtils, ObjectsAreReleased)
{
  TStringList list;
  auto object = std::make_shared<int>(7);
  list.Add("x", QVariant::fromValue(object));
  list.Add("y", 3);
  // One reference is the local variable, the other is in the QVariant held by the list.
  EXPECT_EQ(object.use_count(), 2);
  FreeListObjects(list);
  EXPECT_EQ(object.use_count(), 1);
  // The entries stay in the list; only their objects are cleared, plain numbers included.
  EXPECT_FALSE(list.Objects(1).isValid());
}

TEST_F(ListUtils, RecentTasksAreKeptRelativeToTheTaskFolder)
{
  // An empty name stays empty and does not become a bare extension.
  EXPECT_EQ(ExpandTaskFileName("", ".buj"), "");
  EXPECT_EQ(ExpandTaskFileName("daily", ".buj"), "/home/u/Tasks/daily.buj");
  // An extension that is already there counts in any case, and the extension may be given with or
  // without its dot.
  EXPECT_EQ(ExpandTaskFileName("/srv/t/weekly.BUJ", "buj"), "/srv/t/weekly.BUJ");

  THistoryList history;
  EXPECT_EQ(AddTaskToHistory(history, "/home/u/Tasks/sub/a.buj"), "sub/a.buj");
  EXPECT_EQ(AddTaskToHistory(history, "/srv/b.buj"), "/srv/b.buj");
  // Adding a task a second time moves it to the top and makes no second entry.
  EXPECT_EQ(AddTaskToHistory(history, "/home/u/Tasks/sub/a.buj"), "sub/a.buj");
  EXPECT_EQ(history.Texts(), QStringList({"sub/a.buj", "/srv/b.buj"}));

  TStringList recent;
  InsertRecentTask(recent, "/home/u/Tasks/x.buj", -1, 1);
  InsertRecentTask(recent, "/home/u/Tasks/y.buj", 5, 2);  // beyond the end: appended
  // At -1 an entry already held moves to the top and takes the new object: x(1), y(2) becomes
  // y(3), x(1). At index 0, further down, a held entry keeps both its place and its object.
  InsertRecentTask(recent, "/home/u/Tasks/y.buj", -1, 3);
  EXPECT_EQ(recent.Texts(), QStringList({"y.buj", "x.buj"}));
  EXPECT_EQ(recent.Objects(0).toInt(), 3);
  InsertRecentTask(recent, "/home/u/Tasks/x.buj", 0, 4);  // held already: unchanged
  EXPECT_EQ(recent.Objects(1).toInt(), 1);

  TStringList strings;
  strings.Add("first");
  strings.Add("tagged", 9);
  strings.Add("second");
  // Replaces what the history held and skips "tagged", the entry that carries an object.
  FillHistoryList(strings, history);
  EXPECT_EQ(history.Texts(), QStringList({"first", "second"}));
  EXPECT_EQ(GetDefaultZipName(), "TN-Zip-%date%");
}
