// The mail-profile windows drawn offscreen in the light and the dark style,
// at their default and least size, every text whole (saved to
// $TN_SCREENSHOT_DIR for review).
#include "programs/quillon/forms/QuillonMain.h"

#include "tests/programs/quillon/ProfileTree.h"
#include "tests/support/EnvVar.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(QuillonLook, MainWindowAndProfileDialogInLightAndDarkAtDefaultAndMinimumSize)
{
  TTempDir dir;
  TProfileTree tree(dir);
  // Both variables are set before any form exists, so that paths derived from the home folder lead
  // into the temporary one.
  TEnvVar home("HOME", QFile::encodeName(dir.File("home"))), xdg("XDG_CONFIG_HOME", QByteArray());
  TQuillonSetup setup;
  setup.IniName = dir.File("Quillon.ini");
  setup.TbApp = tree.TbApp();
  setup.JobDir = dir.File("tasks/");
  setup.TnPath = "/usr/bin/true";
  setup.UserPath = dir.File("docs/");
  TQuillonSettings s;
  s.BackupDirectory = dir.File("backup/%date%");
  SaveQuillonSettings(setup.IniName, s, "6.0", nullptr);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Declared before the form and the dialog, so both are built in this run's language and
    // destroyed before the object goes.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TMainForm form(setup, TQuillonOptions(), nullptr, -1);
    ASSERT_TRUE(form.Start());
    for (int page = 0; page < form.pcOptions->count(); ++page) {
      form.pcOptions->setCurrentIndex(page);
      const QString name = "quillon-main-" + QString::number(page);
      CheckStyledWindow(form, name, dark);
      form.resize(form.minimumSizeHint());
      CheckStyledWindow(form, name + "-minimum", dark);
      // The window returns to its default size before the next page is shown. Otherwise that
      // page's first check would run at the minimum size of the one before.
      form.resize(form.sizeHint());
    }
    form.hide();  // no settings written

    TSelectProfileDialog dialog;
    TProfileList list;
    ASSERT_TRUE(ReadProfiles(tree.TbApp(), list));
    // An empty name means that no profile is chosen beforehand in the dialog.
    QString profile;
    dialog.Prepare(list, profile);
    dialog.show();
    CheckStyledWindow(dialog, "quillon-profiles", dark);
    dialog.resize(dialog.minimumSizeHint());
    CheckStyledWindow(dialog, "quillon-profiles-minimum", dark);
    dialog.hide();
  }
  // The style belongs to the application and not to the form, so a later test in the same process
  // would otherwise start with the mode of the last run.
  SelectDarkMode(false);
}

}  // namespace
}  // namespace quillon
