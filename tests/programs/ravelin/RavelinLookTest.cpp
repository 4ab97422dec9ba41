// The restore window and its result box drawn offscreen in the light and
// the dark style, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "RavelinWindowFixture.h"

#include "foundation/ProgramState.h"
#include "programs/ravelin/forms/DetailInfoDlg.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace ravelin;

TEST_F(TRavelinWindowTest, LookOfBothPagesAtDefaultAndMinimumSize)
{
  WriteIni(IniName(), {"Destination/History0=/home/anna/restored", "Config/Unpack=5"});
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    const auto form = Open({"/dir", "/path:" + Backup()});
    CheckStyledShot(form->grab().toImage(), "ravelin-directories", dark);
    QTest::mouseClick(form->rbSched, Qt::LeftButton, {}, QPoint(8, form->rbSched->height() / 2));
    CheckStyledShot(form->grab().toImage(), "ravelin-schedule", dark);
    QTest::mouseClick(form->rbDirs, Qt::LeftButton, {}, QPoint(8, form->rbDirs->height() / 2));
    QTest::mouseClick(form->bbZipMode, Qt::LeftButton);
    CheckStyledShot(form->grab().toImage(), "ravelin-zip", dark);
    form->resize(form->minimumSizeHint());
    QApplication::processEvents();
    CheckStyledShot(form->grab().toImage(), "ravelin-zip-minimum", dark);
    QTest::mouseClick(form->bbDirMode, Qt::LeftButton);
    CheckStyledShot(form->grab().toImage(), "ravelin-directories-minimum", dark);
    form->close();
  }
  SelectDarkMode(false);
}

TEST_F(TRavelinWindowTest, LookOfTheResultBoxFoldedAndOpen)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    for (bool open : {false, true})
      ShotWhileOpen<TDetailInfoDialog>(
          open ? "ravelin-result-details" : "ravelin-result", dark,
          [open](TDetailInfoDialog& d) {
            if (open)
              d.btDetails->click();
          },
          [] {
            ShowDetailInfo(MainFormCenter, "Restore files from backup", "3 files copied - 2 errors",
                           TInfoIcon::iiError,
                           {"Error restoring file: /backup/docs/report.pdf.gze", "   Decryption failed",
                            "Error restoring file: /backup/docs/plan.odt.gz", "   Destination file could not be created"});
          });
  }
  SelectDarkMode(false);
}
