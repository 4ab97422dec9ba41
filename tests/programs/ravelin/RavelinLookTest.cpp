// The restore window and its result box drawn offscreen in the light and
// the dark style, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "RavelinWindowFixture.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProgramState.h"
#include "programs/ravelin/forms/DetailInfoDlg.h"
#include "editor/FilePreview.h"
#include "editor/dialogs/InputDialogs.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace ravelin;

// Each gallery run opens a window of its own and takes it through four pages, first at the size it
// opens with and then at its minimum. The suffix keeps the two sets of pictures apart.
TEST_F(TRavelinWindowTest, LookOfEveryPageAtDefaultAndMinimumSize)
{
  // Written before the first Open(), so that the windows start with these settings.
  WriteIni(IniName(), {"Destination/History0=/home/anna/restored", "Config/Unpack=5"});
  // The archive has files at the top, in a folder and in a folder below that, so the zip page has
  // a tree of several levels to show.
  const TToolResult zipped = RunPython("import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                       "    for n in ['docs/report.odt', 'docs/plan.txt', 'docs/old/notes.txt', 'photo.jpg']:\n"
                                       "        z.writestr(n, 'x' * 1000)\n",
                                       {Backup() + "/Daily.zip"});
  ASSERT_EQ(zipped.ExitCode, 0) << zipped.Err.toStdString();
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    const auto form = Open({"/dir", "/path:" + Backup()});
    const QSize minimum = form->minimumSizeHint();
    // The list is built once, before the loop resizes the window, so its first entry remains the
    // opening size.
    for (const QSize& size : {form->size(), minimum}) {
      const QString suffix = size == minimum ? "-minimum" : "";
      form->resize(size);
      // A radio button takes clicks on its sign and text only. The point 8 pixels from the left
      // edge hits the sign, where the middle of a wide button with a short text might miss.
      const auto mode = [&](QRadioButton* rb) { QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(8, rb->height() / 2)); };
      mode(form->rbFiles);
      CheckStyledWindow(*form, "ravelin-files" + suffix, dark);
      mode(form->rbDirs);
      CheckStyledWindow(*form, "ravelin-directories" + suffix, dark);
      mode(form->rbSched);
      CheckStyledWindow(*form, "ravelin-schedule" + suffix, dark);
      // The zip view is reached from the directory page. The click on bbDirMode at the end of the
      // round leaves it again, so the second size starts from the plain directory view.
      mode(form->rbDirs);
      QTest::mouseClick(form->bbZipMode, Qt::LeftButton);
      form->edZipArchive->setEditText(Backup() + "/Daily.zip");
      QTest::mouseClick(form->btReload, Qt::LeftButton);
      CheckStyledWindow(*form, "ravelin-zip" + suffix, dark);
      QTest::mouseClick(form->bbDirMode, Qt::LeftButton);
    }
    form->close();
  }
  // The style is shared by the whole process and the last run may have been dark, so light is set
  // again for the tests that follow.
  SelectDarkMode(false);
}

TEST_F(TRavelinWindowTest, LookOfTheDialogsTheWindowOpens)
{
  QFile log(FHome.Config() + "Ravelin.log");
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.write("Ravelin - 64-bit (1.0.0.0)\n  ==> Start: 2026-12-18 01:00:00\nRestore: /backup/a.txt to /home/anna/\n"
            "  *** Decryption failed\n1 of 2 files restored (1 error)\n");
  log.close();
  // The temporary QFile creates an empty file and closes it at the end of the statement. The
  // backup folder then holds one file for the window to list.
  QFile(Backup() + "/a.txt").open(QIODevice::WriteOnly);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    const auto form = Open({"/dir", "/path:" + Backup()});
    // The last argument is the click that opens the dialog. The empty one before it is the place
    // for a step on the open dialog, which the result box test below uses.
    ShotWhileOpen<TTimeCompareDialog>("ravelin-tolerance", dark, {},
                                      [&] { QTest::mouseClick(form->btnTimeSettings, Qt::LeftButton); });
    ShotWhileOpen<TShowFilePreview>("ravelin-preview", dark, {},
                                    [&] { QTest::mouseClick(form->bbPreviewDir, Qt::LeftButton); });
    ShotWhileOpen<TShowMsgDialog>("ravelin-about", dark, {}, [&] { QTest::mouseClick(form->bbInfo, Qt::LeftButton); });
    QTest::mouseClick(form->btLog, Qt::LeftButton);
    // The log viewer is a shared object, fetched after the click and not passed in by
    // ShotWhileOpen(). Loading is finished before the picture is taken, and the viewer is closed
    // by hand so the next run starts without it.
    TShowTextDialog* viewer = SharedTextViewer();
    ASSERT_TRUE(viewer);
    viewer->FinishLoading();
    // The shared viewer's tool buttons carry single signs: a shot only.
    CheckStyledShot(viewer->grab().toImage(), "ravelin-log", dark);
    viewer->close();
    form->close();
  }
  SelectDarkMode(false);
}

TEST_F(TRavelinWindowTest, LookOfTheResultBoxFoldedAndOpen)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // The box is opened anew for each state. In the second round the button is clicked on the open
    // dialog before the shot, so the details are unfolded by the same way a user takes.
    for (bool open : {false, true})
      ShotWhileOpen<TDetailInfoDialog>(
          open ? "ravelin-result-details" : "ravelin-result", dark,
          [open](TDetailInfoDialog& d) {
            if (open)
              d.btDetails->click();
          },
          [] {
            // The details come in pairs, a line with the file and an indented one with the reason:
            // four lines for the two errors in the heading.
            ShowDetailInfo(MainFormCenter, "Restore files from backup", "3 files copied - 2 errors",
                           TInfoIcon::iiError,
                           {"Error restoring file: /backup/docs/report.pdf.gze", "   Decryption failed",
                            "Error restoring file: /backup/docs/plan.odt.gz", "   Destination file could not be created"});
          });
  }
  SelectDarkMode(false);
}

// The options say what the suite does on Linux.
TEST_F(TRavelinWindowTest, NoTextNamesAnotherSystemsFeature)
{
  const auto form = Open({"/dir", "/path:" + Backup()});
  // Comparing with an empty list, not just testing for emptiness, makes a failure print the texts
  // that were found.
  EXPECT_EQ(ForeignSystemTexts(*form), QStringList());
  form->close();
}
