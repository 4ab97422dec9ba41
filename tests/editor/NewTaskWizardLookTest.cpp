// The wizard's five pages, the selection preview and the shortcut dialog
// drawn offscreen in the light and the dark style, for a person to review
// (saved to $TN_SCREENSHOT_DIR).
#include "editor/DesktopIconDlg.h"
#include "editor/FilePreview.h"
#include "editor/NewTaskWizard.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

class EditorLook : public TWindowedTest {};

TEST_F(EditorLook, WizardPagesPreviewAndShortcutDialogInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  TTempDir dir;
  TPreviewList list;
  list.Lines = {{"*./", 2},
                {" Budget 2026.ods|2026-03-01 09:12:44|18.5 KiB", 0},
                {" notes.txt|2026-02-11 17:03:10|1.2 KiB", 0},
                {"#./cache", 0},
                {"*./photos", 1},
                {" IMG_0001.jpg|2025-12-24 18:30:00|3.1 MiB", 0},
                {"*./empty", 0}};
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TWizardServices services;
    services.GetFreeAutoTask = [] { return 0; };
    TWizardDialog wizard(services);
    TWizardAnswers answers;
    answers.TargetDir = "/media/anna/USB-Backup/Documents";
    // Execute arranges the pages; the shots are taken while it is open.
    AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
      const char* names[] = {"wizard-start", "wizard-destination", "wizard-directories", "wizard-method",
                             "wizard-schedule"};
      // The list given as parent takes the item in and owns it, so nothing here deletes it.
      new QListWidgetItem("/home/anna/Documents", w.lbDirs);
      new QListWidgetItem("/home/anna/Pictures", w.lbDirs);
      w.rbSchedule->click();
      for (int page = 0; page < 5; ++page) {
        w.ShowPage(page);
        // Lets pending layout and paint events run, so that the grab shows the page just chosen.
        QApplication::processEvents();
        CheckStyledShot(w.grab().toImage(), names[page], dark);
      }
      // Ends the modal loop; Execute would not return without it.
      w.reject();
    });
    wizard.Execute(answers);

    TShowFilePreview preview;
    preview.Prepare("Backup selection preview", "/home/anna", "Files to be backed up: 3 files totaling 3.1 MiB", 0,
                    list);
    preview.show();
    QApplication::processEvents();
    CheckStyledShot(preview.grab().toImage(), "selection-preview", dark);
    preview.hide();

    TDesktopIconDialog shortcut;
    shortcut.Prepare("Create Desktop shortcut to start backups", "\"/home/anna/Tarnwick/Daily.buj\"", "\"3: Daily\"",
                     "Tn-Bu-Daily", "Backup: Daily", "", 0);
    shortcut.show();
    QApplication::processEvents();
    CheckStyledShot(shortcut.grab().toImage(), "desktop-shortcut", dark);
    shortcut.hide();
  }
  // Back to light, so that the last run's mode does not carry over to later tests.
  SelectDarkMode(false);
}
