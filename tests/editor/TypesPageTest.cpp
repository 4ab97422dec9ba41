// The page "Types": moving types keeps the counters right, the mode and
// the type lists reach the task file, and ".but" files are what Python's
// configparser and another task read back.
#include "backup/SelectionScan.h"
#include "backup/TaskEnums.h"
#include "editor/pages/TypesPage.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/editor/PageTaskFileSupport.h"
#include "tests/support/ScriptedBoxes.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// Returns the first column in the order shown, so comparing it also checks the sorting.
QStringList Rows(const QTreeWidget* view)
{
  QStringList rows;
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    rows.append(view->topLevelItem(i)->text(0));
  return rows;
}

// Replaces the selection; a name that is not in the view is passed over silently, so check the
// rows first.
void Select(QTreeWidget* view, const QStringList& types)
{
  view->clearSelection();
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (types.contains(view->topLevelItem(i)->text(0)))
      view->topLevelItem(i)->setSelected(true);
}

// Sets up a page on one scanned source folder. The scan has to come before ShowTask, because it
// fills the type lists and counters the page displays. Page refers to Task and is declared after
// it, and the destructor unsets the presenter while Boxes still exists.
class TypesPageTest : public ::testing::Test {
protected:
  TypesPageTest()
  {
    SetMessagePresenter(&Boxes);
    // Four files of three types: TXT has two files with 2 + 1 = 3 bytes, JPG one with 3, and
    // README, which has no extension, one with 4.
    Dir.Write("src/a.txt", "11");
    Dir.Write("src/b.txt", "2");
    Dir.Write("src/c.jpg", "333");
    Dir.Write("src/README", "4444");
    Task.SetNewTaskDefaults(SharedTestSettings());
    Task.Destination = Dir.File("dst");
    TExtensionList e;
    e.SPath = e.VPath = Dir.File("src");
    Task.Entries.Add(e);
    TScanSetup setup;
    setup.Selection.Heute = TodayFromClock();
    TSelectionScan(setup).ScanDirEntry(Task.Entries[0]);
    Page.SetEntryIndex(0);
    Page.ShowTask();
  }
  ~TypesPageTest() override { SetMessagePresenter(nullptr); }

  TExtensionList& Entry() { return Task.Entries[0]; }

  TTempDir Dir;
  TScriptedBoxes Boxes;
  TBackupTask Task;
  TTypesPage Page{Task};
};

}  // namespace

TEST_F(TypesPageTest, MovingTypesMovesTheirCountsAndReachesTheFile)
{
  EXPECT_EQ(Rows(Page.lvInclude), QStringList({"<none>", "JPG", "TXT"}));
  EXPECT_EQ(Entry().ICount, 4);
  QSignalSpy changed(&Page, &TTaskPage::TaskChanged);
  Select(Page.lvInclude, {"TXT", "<none>"});
  Page.AusBtn->click();
  EXPECT_EQ(Rows(Page.lvInclude), QStringList({"JPG"}));
  EXPECT_EQ(Rows(Page.lvExclude), QStringList({"<none>", "TXT"}));
  EXPECT_EQ(Entry().ICount, 1);
  EXPECT_EQ(Entry().IBytes, 3);
  EXPECT_EQ(Entry().ECount, 3);
  EXPECT_EQ(Entry().EBytes, 7);
  // Two types moved with one click count as one change.
  EXPECT_EQ(changed.count(), 1);
  // Each list's items keep their positions as Index.
  for (const TExtTypeList* list : {&Entry().Include, &Entry().Exclude})
    for (int i = 0; i < list->Count(); ++i)
      EXPECT_EQ(list->Item(i).Data.Index, i);

  TBackupTask back;
  QMap<QString, QString> keys = WriteAndReadBack(Dir, Task, back);
  EXPECT_EQ(keys.value("Dir000/BackupMode"), QString::number(int(TIncludeMode::buExclude)));
  const QStringList excluded = CommaTextToList(keys.value("Dir000/Exclude"));
  // Compared as sets, because the order of the types in the file is not part of the check.
  EXPECT_EQ(QSet<QString>(excluded.begin(), excluded.end()), QSet<QString>({"TXT", NoExtTypeName}));

  Page.IncludeRB->click();
  EXPECT_EQ(Entry().InclMode, TIncludeMode::buInclude);
  // Brings every excluded type back, so the count returns to 4 files and the file lists all three
  // types.
  Page.AlleAnBtn->click();
  EXPECT_TRUE(Entry().Exclude.IsEmpty());
  EXPECT_EQ(Entry().ICount, 4);
  TBackupTask back2;
  keys = WriteAndReadBack(Dir, Task, back2);
  EXPECT_EQ(keys.value("Dir000/BackupMode"), QString::number(int(TIncludeMode::buInclude)));
  EXPECT_EQ(back2.Entries[0].Include.Count(), 3);
  TTypesPage shown(back2);
  shown.SetEntryIndex(0);
  shown.ShowTask();
  EXPECT_TRUE(shown.IncludeRB->isChecked());
}

TEST_F(TypesPageTest, TypeListsAreCreatedAppliedAndExchangedAsFiles)
{
  Entry().Exclude.SetNames({"TMP", "BAK"});
  Page.NewTypeList("Office");
  Entry().Exclude.SetNames({"LOG"});
  Page.NewTypeList("office");  // the same list, updated
  // The name is matched without regard to case, and the first spelling "Office" is kept, as the
  // saved file shows below.
  ASSERT_EQ(Page.TypeLists().size(), 1);
  EXPECT_EQ(Page.TypeLists()[0].Types, QStringList({"LOG"}));
  EXPECT_EQ(Page.TypenListe->count(), 1);

  const QString file = Dir.File("office.but");
  ASSERT_TRUE(Page.SaveChosenTypeList(file));
  const QMap<QString, QString> keys = TaskFileKeys(file);
  EXPECT_EQ(keys.value("Filter/Name"), "Office");
  EXPECT_EQ(keys.value("Filter/Mode"), "1");
  EXPECT_EQ(keys.value("Filter/Exclude"), "LOG");
  // Only the list belonging to the mode is written, so an exclude list has no Include key.
  EXPECT_FALSE(keys.contains("Filter/Include"));
  EXPECT_EQ(keys.value("Unicode/Encoding"), "UTF-16LE");

  // An include list of the same name loaded over it switches its mode.
  TTypeList photos{"Office", TIncludeMode::buInclude, {"JPG", "PNG"}};
  WriteTypeListFile(Dir.File("photos.but"), photos, "6.3.0");
  // The answer has to be ready before loading, since the name "Office" is already taken. The
  // loaded list then replaces mode and types instead of becoming a second entry.
  Boxes.Answers = {TModalResult::mrYes};
  ASSERT_TRUE(Page.LoadTypeList(Dir.File("photos.but")));
  ASSERT_EQ(Page.TypeLists().size(), 1);
  EXPECT_EQ(Page.TypeLists()[0].Mode, TIncludeMode::buInclude);
  EXPECT_EQ(Page.TypeLists()[0].Types, QStringList({"JPG", "PNG"}));

  // An active file filter is set first to show that applying a type list switches it off.
  Entry().FFilter.SetFilter("*.x");
  Entry().FFilter.SetMode(TFilterMode::fmInclude);
  Page.ApplyChosenTypeList();
  EXPECT_EQ(Entry().InclMode, TIncludeMode::buInclude);
  EXPECT_EQ(Entry().Include.Names(), QStringList({"JPG", "PNG"}));
  EXPECT_EQ(Entry().FFilter.Mode(), TFilterMode::fmOff);
  // The changed selection also marks the entry for an update.
  EXPECT_TRUE(Entry().DoUpdate);

  Page.DeleteChosenTypeList();
  EXPECT_TRUE(Page.TypeLists().isEmpty());
  // The only list is gone, so nothing may stay chosen and the display of its types must be empty.
  EXPECT_EQ(Page.FilterListe->currentIndex(), -1);
  EXPECT_EQ(Page.TypenListe->count(), 0);
}

TEST_F(TypesPageTest, ATypeFilterLocksTheTypeButtons)
{
  Entry().EFilter.SetFilter("jp*");
  Entry().EFilter.SetMode(TFilterMode::fmInclude);
  // The fixture showed the task before the filter was set, so it must be shown again for the
  // buttons to be locked.
  Page.ShowTask();
  EXPECT_FALSE(Page.AnBtn->isEnabled());
  EXPECT_FALSE(Page.IncludeRB->isEnabled());
  // The locked button still shows the including mode, which here comes from the filter.
  EXPECT_TRUE(Page.IncludeRB->isChecked());
}
