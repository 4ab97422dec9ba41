// The filter display and the directory choice, driven by their buttons,
// and their look in both styles at the default and the minimum size.
#include "foundation/MessageBoxes.h"
#include "programs/sentrel/forms/WatchdogDialogs.h"

#include "programs/sentrel/MonTask.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Copies the item texts in row order, so that a test compares content, order and count of a list
// in one step. It works on an open dialog as well as on one that has closed but still exists.
QStringList Lines(const QListWidget* list)
{
  QStringList lines;
  for (int i = 0; i < list->count(); ++i)
    lines << list->item(i)->text();
  return lines;
}

// Fills the caller's filter with a value for each part of the dialog. The subdirectories go in out
// of alphabetical order, so the display test also shows that they come out sorted.
void MakeFilter(TMonFilter& f)
{
  f.IncludeSubDirs = true;
  f.SubDirList.Add("Projects");
  f.SubDirList.Add("Letters/2026");
  f.SubDirFilter.SetFilter("tmp*|cache");
  f.SubDirFilter.SetMode(TFilterMode::fmInclude);
  f.FileFilter.SetFilter("*.doc|*.txt");
  f.FileFilter.SetMode(TFilterMode::fmInclude);
  for (const char* type : {"doc", "txt", "odt", "pdf", "xlsx", "csv", "md"})
    f.ExtList.Add(type);
  f.IncludeExts = true;
}

// A folder filter that is off holds only its match-all mask "*": no
// condition, so "not matching these filter conditions" lists nothing.
TEST(ShowFilterDialog, AFolderFilterThatIsOffListsNoCondition)
{
  struct TCase {
    TFilterMode Mode;
    const char* Filter;
    QStringList Lines;
  };
  // The bar separates masks, so "tmp*|cache" must give two lines, while the "*" of the
  // switched-off filter must give none.
  const TCase cases[] = {{TFilterMode::fmOff, "*", {}},
                         {TFilterMode::fmExclude, "tmp*|cache", {"tmp*", "cache"}}};
  for (const TCase& c : cases) {
    TMonFilter f;
    f.SubDirFilter.SetFilter(c.Filter);
    f.SubDirFilter.SetMode(c.Mode);
    TShowFilterDialog dialog;
    // The first case expects an empty list, so a list that started empty would pass even if the
    // answer below never ran. This text makes that fail.
    QStringList dirLines{"not read"};
    QString caption;
    // The answer has to be set up before Execute, which returns only after the dialog is closed.
    // It captures locals by reference, and these outlive the call.
    AnswerModal<TShowFilterDialog>([&](TShowFilterDialog& d) {
      dirLines = Lines(d.lbDirFilt);
      caption = d.laDirFilt->text();
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    dialog.Execute(f);
    EXPECT_EQ(dirLines, c.Lines) << c.Filter;
    EXPECT_EQ(caption, "not matching these filter conditions");
  }
}

TEST(ShowFilterDialog, ShowsTheEntrysFiltersAndCloses)
{
  TMonFilter f;
  MakeFilter(f);
  TShowFilterDialog dialog;
  QStringList fileLines, dirLines;
  // Starts as true so that the check below fails if the answer never ran. The label is asked while
  // the dialog is open, because a child of a hidden window always counts as not visible.
  bool regularShown = true;
  AnswerModal<TShowFilterDialog>([&](TShowFilterDialog& d) {
    fileLines = Lines(d.lbFileFilt);
    dirLines = Lines(d.lbDirFilt);
    regularShown = d.laRegular->isVisible();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  dialog.Execute(f);
  EXPECT_EQ(fileLines, (QStringList{"only :", "*.doc", "*.txt"}));
  EXPECT_EQ(dirLines, (QStringList{"tmp*", "cache"}));
  EXPECT_FALSE(regularShown);
  // The list keeps its items after the dialog has closed, so it can be read here.
  EXPECT_EQ(Lines(dialog.lbSubDirs), (QStringList{"Letters/2026", "Projects"}));
  EXPECT_EQ(dialog.laSubDirs->text(), "included in this list");
  EXPECT_EQ(dialog.laFileExt->text(), "matching these file types");
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ShowFilterDialog, ExcludingAndSwitchedOffFiltersReadSo)
{
  TMonFilter f;
  f.FileFilter.SetFilter("*.bak");
  f.FileFilter.SetMode(TFilterMode::fmExclude);
  EXPECT_EQ(FilterLines(f), (QStringList{"all except :", "*.bak"}));
  f.FileFilter.SetMode(TFilterMode::fmOff);
  // The mask "*.bak" is still set; the mode alone decides that it is not listed.
  EXPECT_EQ(FilterLines(f), QStringList{"All files"});
  TShowFilterDialog dialog;
  // Fill sets the texts without opening the dialog, so no answer is needed.
  dialog.Fill(f);
  EXPECT_EQ(dialog.laSubDirs->text(), "not included in this list");
  EXPECT_EQ(dialog.laDirFilt->text(), "not matching these filter conditions");
  EXPECT_EQ(dialog.laFileExt->text(), "not matching these file types");
}

TEST(SelectListItemDialog, OkGivesTheChosenDirectoryAndCancelOrAnEmptyListNone)
{
  TSelectListItemDialog dialog;
  const QStringList dirs{"/home/me/Documents", "/home/me/Pictures", "/srv/data"};
  AnswerModal<TSelectListItemDialog>([](TSelectListItemDialog& d) {
    EXPECT_EQ(d.lbxStringList->currentRow(), 0) << "the first is chosen at the start";
    // Rows count from 0, so this is "/srv/data", and Execute must return 2.
    QListWidgetItem* item = d.lbxStringList->item(2);
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    QTest::mouseClick(d.lbxStringList->viewport(), Qt::LeftButton, {},
                      d.lbxStringList->visualItemRect(item).center());
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.Execute(MainFormCenter, "Add directory", "Directories of the task:", dirs), 2);
  AnswerModal<TSelectListItemDialog>([](TSelectListItemDialog& d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); });
  // The same dialog is used again after a choice of 2, so -1 also shows that the earlier choice is
  // not handed out again.
  EXPECT_EQ(dialog.Execute(MainFormCenter, "Add directory", "Directories of the task:", dirs), -1);
  AnswerModal<TSelectListItemDialog>([](TSelectListItemDialog& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); });
  EXPECT_EQ(dialog.Execute(MainFormCenter, "Add directory", "Directories of the task:", {}), -1);
}

TEST(WatchdogDialogs, LookInBothStylesAtDefaultAndMinimumSize)
{
  TMonFilter f;
  MakeFilter(f);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // Both dialogs are built anew in each run, after language and mode are set.
    TShowFilterDialog filter;
    filter.Fill(f);
    TSelectListItemDialog select;
    select.lbDesc->setText("The backup task \"Documents.buj\" has these directories:");
    select.lbxStringList->addItems({"/home/me/Documents", "/home/me/Pictures"});
    // Each dialog gives two pictures per run, for example "sentrel-filter" at its default size and
    // "sentrel-filter-minimum" after the resize.
    for (QDialog* d : std::initializer_list<QDialog*>{&filter, &select}) {
      const QString name = d == &filter ? "sentrel-filter" : "sentrel-select-directory";
      d->show();
      QApplication::processEvents();
      CheckStyledShot(d->grab().toImage(), name, dark);
      d->resize(d->minimumSizeHint());
      // The resize must reach the layout before the second picture is taken.
      QApplication::processEvents();
      CheckStyledShot(d->grab().toImage(), name + "-minimum", dark);
      d->hide();
    }
  }
  // Leaves light mode on for tests that run later in the same process.
  SelectDarkMode(false);
}

}  // namespace
