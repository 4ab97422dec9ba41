// Every page of the task editor drawn offscreen in the light and the dark
// style, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "editor/BackupForm.h"
#include "editor/pages/MiscOptionsPage.h"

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

TEST(BackupFormLook, EveryPageInLightAndDarkStyle)
{
  TScriptedBoxes boxes;
  SetMessagePresenter(&boxes);
  SetDarkStyle(SuiteDarkStyleName);
  TTempDir dir;
  dir.Write("Documents/letter.odt", "x");
  dir.Write("Pictures/2026/beach.jpg", "x");
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    TBackupForm form;
    form.AddDirEntry(dir.File("Documents"), TSubDirMode::sdmNormal);
    form.AddDirEntry(dir.File("Pictures"), TSubDirMode::sdmNormal);
    form.BuZiel->setEditText(dir.File("backup"));
    form.show();
    for (int page = 0; page < form.pcMain->count(); ++page) {
      form.pcMain->setCurrentIndex(page);
      const QString name = "editor-" + form.pcMain->widget(page)->objectName();
      if (form.pcMain->widget(page) == form.tsDirectories) {
        for (int sel = 0; sel < form.pcSelection->count(); ++sel) {
          form.pcSelection->setCurrentIndex(sel);
          form.pcTools->setCurrentIndex(sel == 2 ? 1 : 0);
          CheckStyledShot(form.grab().toImage(), name + "-" + form.pcSelection->widget(sel)->objectName(), dark);
        }
      } else if (form.pcMain->widget(page) == form.tsOptions) {
        CheckStyledShot(form.grab().toImage(), name, dark);
        for (int option = 0; option < form.lbOptions->count(); ++option) {
          form.lbOptions->setCurrentRow(option);
          CheckStyledShot(form.grab().toImage(), name + "-" + QString::number(option), dark);
        }
      } else {
        CheckStyledShot(form.grab().toImage(), name, dark);
        form.rbZip->click();
        CheckStyledShot(form.grab().toImage(), name + "-zip", dark);
        form.rbSingle->click();
      }
    }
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
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    TBackupForm form;
    form.AddDirEntry(dir.File("Documents"), TSubDirMode::sdmNormal);
    form.BuZiel->setEditText(dir.File("backup"));
    // The design size and the least the window allows on a screen that
    // holds it (the test screen is smaller than the window).
    const QSize defaults = form.size();
    const QSize least(defaults.width() * 9 / 10, defaults.height() * 9 / 10);
    form.show();
    for (bool minimum : {false, true}) {
      form.resize(minimum ? least : defaults);
      const QString size = minimum ? "-minimum" : "-default";
      for (int page = 0; page < form.pcMain->count(); ++page) {
        form.pcMain->setCurrentIndex(page);
        const QString name = "editor-fit-" + form.pcMain->widget(page)->objectName() + size;
        if (form.pcMain->widget(page) == form.tsDirectories) {
          for (int sel = 0; sel < form.pcSelection->count(); ++sel) {
            form.pcSelection->setCurrentIndex(sel);
            form.pcTools->setCurrentIndex(sel == 2 ? 1 : 0);
            CheckStyledWindow(form, name + "-" + form.pcSelection->widget(sel)->objectName(), dark);
          }
        } else if (form.pcMain->widget(page) == form.tsOptions) {
          auto* misc = form.findChild<TMiscOptionsPage*>();
          ASSERT_NE(misc, nullptr);
          for (int option = 0; option < misc->lbOptions->count(); ++option) {
            misc->lbOptions->setCurrentRow(option);
            CheckStyledWindow(form, name + "-" + QString::number(option), dark);
          }
        } else {
          CheckStyledWindow(form, name, dark);
          form.rbZip->click();
          CheckStyledWindow(form, name + "-zip", dark);
          form.rbSingle->click();
        }
      }
    }
    form.close();
  }
  SelectDarkMode(false);
  SetMessagePresenter(nullptr);
}
