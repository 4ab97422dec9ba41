// Every page of the task editor drawn offscreen in the light and the dark
// style, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "editor/BackupForm.h"
#include "editor/pages/MiscOptionsPage.h"

#include "foundation/MessageBoxes.h"
#include "tests/support/ControlByName.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QComboBox>
#include <QListWidget>
#include <QStackedWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

// Walks the task editor through its pages and hands each view to the shared style checks, once per
// gallery run, which sets a language and a light or dark mode. The first test passes pictures, the
// second passes the window itself at two sizes, and the third collects texts that belong to other
// systems. Each run builds a new form after language and mode are chosen, adds folders and waits
// for their counts before looking at anything. The message presenter and the dark mode are shared
// by the whole process, so the tests put them back at the end.
TEST(BackupFormLook, EveryPageInLightAndDarkStyle)
{
  TScriptedBoxes boxes;
  // The presenter is a pointer to a local object, so it is reset to null before that object goes
  // out of scope.
  SetMessagePresenter(&boxes);
  SetDarkStyle(SuiteDarkStyleName);
  TTempDir dir;
  dir.Write("Documents/letter.odt", "x");
  dir.Write("Pictures/2026/beach.jpg", "x");
  for (const TGalleryRun& run : GalleryRuns()) {
    // Declared before the form, so it is destroyed after it and the form lives entirely within
    // this language.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TBackupForm form;
    auto* pcMain = Control<QTabWidget>(&form, "pcMain");
    auto* pcSelection = Control<QTabWidget>(&form, "pcSelection");
    auto* pcTools = Control<QTabWidget>(&form, "pcTools");
    form.AddDirEntry(dir.File("Documents"), TSubDirMode::sdmNormal);
    form.AddDirEntry(dir.File("Pictures"), TSubDirMode::sdmNormal);
    // The counts come from the editor's thread: pictures with them in.
    ASSERT_TRUE(ServeEventsUntil([&form] { return !form.Counting(); }));
    Control<QComboBox>(&form, "BuDest")->setEditText(dir.File("backup"));
    form.show();
    // Pages are taken from the tab widget and named after their object names, so an added page
    // gets its own picture without a change here.
    for (int page = 0; page < pcMain->count(); ++page) {
      pcMain->setCurrentIndex(page);
      const QString name = "editor-" + pcMain->widget(page)->objectName();
      if (pcMain->widget(page)->objectName() == "tsDirectories") {
        for (int sel = 0; sel < pcSelection->count(); ++sel) {
          pcSelection->setCurrentIndex(sel);
          // The selection page at index 2 is drawn with the second tools tab, the others with the
          // first. The pairing goes by position, so reordering the tabs changes what is shown
          // together.
          pcTools->setCurrentIndex(sel == 2 ? 1 : 0);
          CheckStyledShot(form.grab().toImage(), name + "-" + pcSelection->widget(sel)->objectName(), dark);
        }
      } else if (pcMain->widget(page)->objectName() == "tsOptions") {
        CheckStyledShot(form.grab().toImage(), name, dark);
        // The topics are the option page's own list; the form's list stays empty.
        auto* misc = form.findChild<TMiscOptionsPage*>();
        ASSERT_NE(misc, nullptr);
        ASSERT_GT(misc->lbOptions->count(), 0);
        for (int option = 0; option < misc->lbOptions->count(); ++option) {
          misc->lbOptions->setCurrentRow(option);
          CheckStyledShot(form.grab().toImage(), name + "-" + QString::number(option), dark);
        }
      } else {
        CheckStyledShot(form.grab().toImage(), name, dark);
        // The pages left over are drawn twice, for separate files and for zip. Going back to
        // rbSingle keeps the zip state out of the views that follow.
        Control<QRadioButton>(&form, "rbZip")->click();
        CheckStyledShot(form.grab().toImage(), name + "-zip", dark);
        Control<QRadioButton>(&form, "rbSingle")->click();
      }
    }
    // An edited task asks about saving when it closes, so the scripted presenter must still be
    // installed here.
    form.close();
  }
  SelectDarkMode(false);
  SetMessagePresenter(nullptr);
}

// Every page at the window's default and its minimum size: no text cut.
TEST(BackupFormLook, EveryPageFitsAtDefaultAndMinimumSize)
{
  TScriptedBoxes boxes;
  SetMessagePresenter(&boxes);
  SetDarkStyle(SuiteDarkStyleName);
  TTempDir dir;
  dir.Write("Documents/letter.odt", "x");
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TBackupForm form;
    auto* pcMain = Control<QTabWidget>(&form, "pcMain");
    auto* pcSelection = Control<QTabWidget>(&form, "pcSelection");
    auto* pcTools = Control<QTabWidget>(&form, "pcTools");
    form.AddDirEntry(dir.File("Documents"), TSubDirMode::sdmNormal);
    ASSERT_TRUE(ServeEventsUntil([&form] { return !form.Counting(); }));
    Control<QComboBox>(&form, "BuDest")->setEditText(dir.File("backup"));
    // The design size and the least the window allows on a screen that
    // holds it (the test screen is smaller than the window).
    const QSize defaults = form.size();
    // Nine tenths in whole pixels, rounded down: 1005 becomes 904.
    const QSize least(defaults.width() * 9 / 10, defaults.height() * 9 / 10);
    form.show();
    for (bool minimum : {false, true}) {
      // Resized after show(), so that fitting the window to the screen does not override the size
      // under test.
      form.resize(minimum ? least : defaults);
      const QString size = minimum ? "-minimum" : "-default";
      for (int page = 0; page < pcMain->count(); ++page) {
        pcMain->setCurrentIndex(page);
        const QString name = "editor-fit-" + pcMain->widget(page)->objectName() + size;
        if (pcMain->widget(page)->objectName() == "tsDirectories") {
          for (int sel = 0; sel < pcSelection->count(); ++sel) {
            pcSelection->setCurrentIndex(sel);
            pcTools->setCurrentIndex(sel == 2 ? 1 : 0);
            // The check gets the window and not a picture of it, so it can look at the single
            // controls.
            CheckStyledWindow(form, name + "-" + pcSelection->widget(sel)->objectName(), dark);
          }
        } else if (pcMain->widget(page)->objectName() == "tsOptions") {
          auto* misc = form.findChild<TMiscOptionsPage*>();
          ASSERT_NE(misc, nullptr);
          for (int option = 0; option < misc->lbOptions->count(); ++option) {
            misc->lbOptions->setCurrentRow(option);
            CheckStyledWindow(form, name + "-" + QString::number(option), dark);
          }
        } else {
          CheckStyledWindow(form, name, dark);
          Control<QRadioButton>(&form, "rbZip")->click();
          CheckStyledWindow(form, name + "-zip", dark);
          // Without this the second pass, at the minimum size, would start in zip mode and its
          // plain view would be the wrong one.
          Control<QRadioButton>(&form, "rbSingle")->click();
        }
      }
    }
    form.close();
  }
  SelectDarkMode(false);
  SetMessagePresenter(nullptr);
}

// The options say what the suite does on Linux, on every page of the editor.
TEST(BackupFormLook, NoTextNamesAnotherSystemsFeature)
{
  TScriptedBoxes boxes;
  SetMessagePresenter(&boxes);
  TBackupForm form;
  form.show();
  auto* misc = form.findChild<TMiscOptionsPage*>();
  ASSERT_NE(misc, nullptr);
  QStringList found;
  for (int option = 0; option < misc->lbOptions->count(); ++option) {
    misc->lbOptions->setCurrentRow(option);
    // The whole form is searched again for each option, so a text outside the option page would
    // turn up every time; the list keeps it once.
    for (const QString& text : ForeignSystemTexts(form))
      if (!found.contains(text))
        found << text;
  }
  // Compared with an empty list instead of checking a count, so that a failure can print the texts
  // themselves.
  EXPECT_EQ(found, QStringList());
  form.close();
  SetMessagePresenter(nullptr);
}
