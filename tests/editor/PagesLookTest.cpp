// Every option page of the editor drawn offscreen in the light and the dark
// style, over a task with real folders, for a person to review (saved to
// $TN_SCREENSHOT_DIR).
#include "backup/BackupTask.h"
#include "backup/TaskEnums.h"
#include "editor/pages/FileLimitsPage.h"
#include "editor/pages/MiscOptionsPage.h"
#include "editor/pages/SubDirPage.h"
#include "editor/pages/SyncPage.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>

namespace {

// Builds one sample task over real folders, shows it in the editor's option pages and hands a
// grabbed image of each page to the screenshot check, once for every gallery run. A run sets its
// own language and light or dark style and gets a newly built task, so nothing a page changes in
// its task reaches the next run. The folders lie in one temporary directory that outlasts all
// runs. A page gets ShowTask before its shot, and the pages that work on a single entry get their
// entry index before that.
TBackupTask GalleryTask(const TTempDir& dir)
{
  for (const char* d : {"Documents/letters/2024", "Documents/letters/2025", "Documents/taxes", "Documents/tmp",
                        "Documents/cache", "Documents/photos/holiday"})
    QDir().mkpath(dir.File(QStringLiteral("home/") + d));
  TBackupTask t;
  t.Destination = dir.File("backup");
  t.SyncMode = 2;
  t.Verify = true;
  t.MaskExprs = QStringList({"cache", "#^te?mp$"});
  t.TaskNote = QStringLiteral("Documents, every evening");
  TExtensionList e;
  e.SPath = e.VPath = dir.File("home/Documents");
  e.IsAvailable = true;
  e.SubDirList.Add(dir.File("home/Documents/letters/2024/"));
  e.FFilter.SetFilter("*.tmp|*.bak");
  e.FFilter.SetMode(TFilterMode::fmExclude);
  e.SizeLimits.Mode = TSizeMode::szSmaller;
  // 100 << 20 is 104857600 bytes, or 100 MiB.
  e.SizeLimits.MaxSize = 100 << 20;
  e.TmPeriod.Mode = TTimeMode::tmLastDays;
  e.TmPeriod.Days = 30;
  e.Attributes.Hidden = TAttrMode::amExclude;
  t.Entries.Add(e);
  return t;
}

// The size is fixed so that shots can be compared, and pending events are served before the grab
// so that layout and painting have caught up with it.
void Shot(QWidget& page, const QString& name, bool dark)
{
  page.resize(560, 420);
  page.show();
  QApplication::processEvents();
  CheckStyledShot(page.grab().toImage(), name, dark);
}

}  // namespace

TEST(PagesLook, EveryPageInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  TTempDir dir;
  for (const TGalleryRun& run : GalleryRuns()) {
    // Stays in place until the end of the loop body, so the pages below are built and drawn under
    // it.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TBackupTask task = GalleryTask(dir);
    {
      TSubDirPage page(task);
      page.SetEntryIndex(0);
      page.ShowTask();
      // The node itself is not needed; the call walks the tree down to the tagged folder before
      // the shot.
      page.FindNode(dir.File("home/Documents/letters/2024/"));
      Shot(page, "editor-subdirectories", dark);
    }
    {
      TFileLimitsPage page(task);
      page.SetEntryIndex(0);
      page.ShowTask();
      Shot(page, "editor-files", dark);
    }
    {
      TSyncPage page(task);
      page.ShowTask();
      Shot(page, "editor-synchronisation", dark);
    }
    {
      TMiscOptionsPage page(task);
      page.ShowTask();
      for (int topic : {TMiscOptionsPage::otDescription, TMiscOptionsPage::otLogSettings,
                        TMiscOptionsPage::otFileNames, TMiscOptionsPage::otPriority}) {
        page.ShowOptionsPage(topic);
        Shot(page, QStringLiteral("editor-misc-%1").arg(topic), dark);
      }
    }
  }
  SelectDarkMode(false);
}
