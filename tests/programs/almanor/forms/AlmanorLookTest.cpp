// The planner's window drawn offscreen in the light and the dark style, at
// its default and least size, every text whole (saved to
// $TN_SCREENSHOT_DIR for review).
#include "programs/almanor/forms/AlmanorMain.h"

#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <gtest/gtest.h>

namespace almanor {
namespace {

TEST(AlmanorLook, MainWindowInLightAndDarkAtDefaultAndMinimumSize)
{
  TTempDir dir;
  TPlannerSetup setup;
  setup.IniName = dir.File("Almanor.ini");
  setup.SchedulerStatus = -1;
  TAlmanorSettings s;
  TSchedTask weekly{"Weekly documents", "/home/anna/Documents/Tarnwick/documents.buj"};
  weekly.Active = true;
  TSchedTask numbered{"Photos rotation", "/home/anna/Documents/Tarnwick/photos.buj"};
  numbered.Cycles = 4;
  numbered.Steps = 10;
  numbered.FirstDay = 0;
  numbered.Diff = false;
  s.Schedules = {weekly, numbered};
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    THauptForm form(setup, s);
    form.show();
    CheckStyledWindow(form, "almanor-main", dark);
    form.resize(form.minimumSizeHint());
    CheckStyledWindow(form, "almanor-main-minimum", dark);
    form.hide();  // no settings written
  }
  SelectDarkMode(false);
}

}  // namespace
}  // namespace almanor
