// An entry's limits on the page "Files": controls into the entry, into
// the task file's keys and back.
#include "backup/TaskEnums.h"
#include "editor/pages/FileLimitsPage.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgUtils.h"
#include "tests/editor/PageTaskFileSupport.h"
#include "tests/support/ScriptedBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

// Works the page's controls and checks the result in the task entry, in the keys of the written
// task file and on the page again after reading back. The fixture builds a task with two entries
// and shows the second, so there is a previous entry to copy from. Page edits Task directly, which
// is why the tests read the entry straight after a click. Messages of the page land in Boxes.
class FileLimitsPageTest : public ::testing::Test {
protected:
  FileLimitsPageTest()
  {
    SetMessagePresenter(&Boxes);
    Task.SetNewTaskDefaults(SharedTestSettings());
    Task.Destination = Dir.File("dst");
    for (const char* name : {"one", "two"}) {
      TExtensionList e;
      e.SPath = e.VPath = Dir.File(name);
      Task.Entries.Add(e);
    }
    Page.show();
    // The index decides which entry ShowTask puts into the controls, so it is set first; the tests
    // keep this order whenever they switch entries or change one behind the page.
    Page.SetEntryIndex(1);
    Page.ShowTask();
  }
  // The body runs before the members are destroyed, so the presenter is cleared while Boxes still
  // exists.
  ~FileLimitsPageTest() override { SetMessagePresenter(nullptr); }

  TExtensionList& Entry() { return Task.Entries[1]; }
  // In Qt setText does not send editingFinished, which comes when a user presses Enter or leaves
  // the field, so it is sent by hand.
  void Type(QLineEdit* field, const QString& text)
  {
    field->setText(text);
    emit field->editingFinished();
  }
  // Reads into a separate task, so nothing from Task can hide a value lost in the file. The entry
  // is returned as a copy because that task ends here.
  TExtensionList Back(QMap<QString, QString>& keys)
  {
    TBackupTask back;
    keys = WriteAndReadBack(Dir, Task, back);
    return back.Entries[1];
  }

  TTempDir Dir;
  TScriptedBoxes Boxes;
  TBackupTask Task;
  // Declared after Task, which it is built from, so it is also destroyed before it.
  TFileLimitsPage Page{Task};
};

}  // namespace

TEST_F(FileLimitsPageTest, FilterAttributesSizeAndSlotReachTheFileAndComeBack)
{
  QSignalSpy changed(&Page, &TFileLimitsPage::EntrySelectionChanged);
  Page.cbFilterMode->setCurrentIndex(2);
  Type(Page.edFilter, "*.tmp|*.bak");
  Page.cbOnly[0]->click();  // archive
  Page.cbNot[2]->click();   // hidden
  Page.rbSzBetween->click();
  Type(Page.edMin, "1 KiB");
  Type(Page.edMax, "2 MiB");
  // Setting the index by code does not send activated, which Qt keeps for a user's choice. The
  // signal follows below, after the days are set, so its handler finds both values.
  Page.cbTimeSlot->setCurrentIndex(int(TTimeMode::tmLastDays));
  Page.edDays->setValue(7);
  emit Page.cbTimeSlot->activated(int(TTimeMode::tmLastDays));
  // A lower bound, so a control may report its change more than once.
  EXPECT_GE(changed.count(), 6);

  const TExtensionList& e = Entry();
  EXPECT_EQ(e.FFilter.Mode(), TFilterMode::fmExclude);
  EXPECT_EQ(e.FFilter.Filter(), "*.tmp|*.bak");
  EXPECT_EQ(e.Attributes.Archive, TAttrMode::amInclude);
  EXPECT_EQ(e.Attributes.Hidden, TAttrMode::amExclude);
  EXPECT_EQ(e.SizeLimits.Mode, TSizeMode::szBetween);
  EXPECT_EQ(e.SizeLimits.MinSize, 1024);
  EXPECT_EQ(e.SizeLimits.MaxSize, 2 * 1024 * 1024);
  EXPECT_EQ(e.TmPeriod.Mode, TTimeMode::tmLastDays);
  EXPECT_EQ(e.TmPeriod.Days, 7);

  QMap<QString, QString> keys;
  const TExtensionList back = Back(keys);
  // Entries are numbered from 0 in the file, so the second one is Dir001.
  EXPECT_EQ(keys.value("Dir001/FilterMode"), "2");
  EXPECT_EQ(keys.value("Dir001/Filter"), "*.tmp|*.bak");
  // Archive as include adds 1 and hidden as exclude adds 2 * 16 = 32, which makes 33.
  EXPECT_EQ(keys.value("Dir001/Attributes"), QString::number(1 + 2 * 16));
  EXPECT_EQ(keys.value("Dir001/SizeMode"), "3");
  EXPECT_EQ(keys.value("Dir001/MinSize"), "1024");
  EXPECT_EQ(keys.value("Dir001/MaxSize"), "2097152");
  EXPECT_EQ(keys.value("Dir001/TimeMode"), QString::number(int(TTimeMode::tmLastDays)));
  EXPECT_EQ(keys.value("Dir001/Days"), "7");
  EXPECT_EQ(back.SizeLimits, e.SizeLimits);
  EXPECT_EQ(back.Attributes, e.Attributes);
  EXPECT_EQ(back.TmPeriod.Days, 7);

  // The entry read from the file takes the place of the edited one, so the page is now filled from
  // what the file kept.
  Task.Entries[1] = back;
  Page.SetEntryIndex(1);
  Page.ShowTask();
  EXPECT_EQ(Page.cbFilterMode->currentIndex(), 2);
  EXPECT_TRUE(Page.cbOnly[0]->isChecked());
  EXPECT_TRUE(Page.cbNot[2]->isChecked());
  EXPECT_TRUE(Page.rbSzBetween->isChecked());
  EXPECT_EQ(Page.edDays->value(), 7);
  EXPECT_TRUE(Page.rgTimeSelect->isVisibleTo(&Page));
}

TEST_F(FileLimitsPageTest, AttributeBoxesOfAPairExcludeEachOther)
{
  Page.cbNot[2]->click();
  Page.cbOnly[2]->click();
  EXPECT_FALSE(Page.cbNot[2]->isChecked());
  EXPECT_EQ(Entry().Attributes.Hidden, TAttrMode::amInclude);
  // A second click clears the box; with both boxes of the pair off the attribute is ignored again.
  Page.cbOnly[2]->click();
  EXPECT_EQ(Entry().Attributes.Hidden, TAttrMode::amIgnore);
}

TEST_F(FileLimitsPageTest, AnInvalidSizeIsRefusedAndKeepsTheLimit)
{
  Page.rbSzSmaller->click();
  const qint64 before = Entry().SizeLimits.MaxSize;
  // The spy starts after the mode click, so a signal from that click is not counted.
  QSignalSpy changed(&Page, &TFileLimitsPage::EntrySelectionChanged);
  Type(Page.edMax, "lots");
  EXPECT_EQ(Boxes.Hints.value(0), "Invalid size value!");
  EXPECT_EQ(Entry().SizeLimits.MaxSize, before);
  EXPECT_EQ(changed.count(), 0);
  // "Between" with an invalid maximum keeps the mode but asks no recount.
  Page.rbSzBetween->click();
  EXPECT_EQ(Entry().SizeLimits.Mode, TSizeMode::szBetween);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(FileLimitsPageTest, SettingsAreCopiedFromThePreviousEntry)
{
  // The first entry is changed directly in the task, so the page has to be shown again before its
  // copy buttons are used.
  Task.Entries[0].FFilter.SetFilter("*.doc");
  Task.Entries[0].FFilter.SetMode(TFilterMode::fmInclude);
  Task.Entries[0].TmPeriod.Mode = TTimeMode::tmPrevDays;
  Task.Entries[0].TmPeriod.Days = 30;
  Page.SetEntryIndex(1);
  Page.ShowTask();
  Page.CopyBtn->click();
  Page.CopyTimeBtn->click();
  EXPECT_EQ(Entry().FFilter.Filter(), "*.doc");
  EXPECT_EQ(Entry().TmPeriod, Task.Entries[0].TmPeriod);
  Page.SetEntryIndex(0);
  Page.ShowTask();
  // The first entry has no previous one to copy from.
  EXPECT_FALSE(Page.CopyBtn->isEnabled());
}

TEST_F(FileLimitsPageTest, SinceLastBackupShowsItsTimeAndNoApplyButton)
{
  Page.cbTimeSlot->setCurrentIndex(int(TTimeMode::tmUpdate));
  emit Page.cbTimeSlot->activated(int(TTimeMode::tmUpdate));
  EXPECT_TRUE(Page.laSince->isVisibleTo(&Page));
  EXPECT_FALSE(Page.bbApplyTimeslot->isVisibleTo(&Page));
  EXPECT_EQ(Entry().TmPeriod.Mode, TTimeMode::tmUpdate);
}
