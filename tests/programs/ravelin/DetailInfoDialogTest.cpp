/*
 * Drives the result box of a restore through ShowDetailInfo. The windowed tests arm AnswerModal
 * first, because the call returns only once the armed handler has closed the dialog. The handlers
 * check caption, text and list, and fold the details with real clicks. The last test turns window
 * messages off and expects the call to come back with no dialog on screen.
 */
#include "foundation/MessageBoxes.h"
#include "programs/ravelin/forms/DetailInfoDlg.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ravelin;

using DetailInfoDialog = TWindowedTest;

TEST_F(DetailInfoDialog, DetailsFoldOutAndBackAtTheButton)
{
  // Set inside the handler, so the test fails rather than passing with no check run when no dialog
  // comes up.
  bool answered = false;
  AnswerModal<TDetailInfoDialog>([&](TDetailInfoDialog& d) {
    answered = true;
    EXPECT_EQ(d.windowTitle(), "Information") << "an empty title keeps the caption";
    EXPECT_EQ(d.laInfo->text(), "1 files copied - 2 errors");
    EXPECT_FALSE(d.lbDetails->isVisible());
    EXPECT_EQ(d.height(), d.pnTop->height());
    QTest::mouseClick(d.btDetails, Qt::LeftButton);
    EXPECT_TRUE(d.ShowDetails());
    EXPECT_TRUE(d.lbDetails->isVisible());
    EXPECT_EQ(d.height(), d.pnTop->height() + ScaleForForm(94, &d));
    EXPECT_EQ(d.lbDetails->count(), 2);
    EXPECT_EQ(d.lbDetails->item(1)->text(), "   File not found");
    QTest::mouseClick(d.btDetails, Qt::LeftButton);
    EXPECT_FALSE(d.lbDetails->isVisible());
    EXPECT_EQ(d.height(), d.pnTop->height());
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  ShowDetailInfo(MainFormCenter, QString(), "1 files copied - 2 errors", TInfoIcon::iiError,
                 {"Error restoring file: /b/a.gz", "   File not found"});
  EXPECT_TRUE(answered);
}

TEST_F(DetailInfoDialog, AnEmptyListStillOffersTheButton)
{
  AnswerModal<TDetailInfoDialog>([](TDetailInfoDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Restore files from backup");
    EXPECT_TRUE(d.btDetails->isVisible());
    QTest::mouseClick(d.btDetails, Qt::LeftButton);
    EXPECT_TRUE(d.lbDetails->isVisible());
    EXPECT_EQ(d.lbDetails->count(), 0);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  ShowDetailInfo(MainFormCenter, "Restore files from backup", "No errors", TInfoIcon::iiInfo, {});
}

TEST(DetailInfoDialogUnattended, IsNotShown)
{
  UseWindowMessages(false);
  // A box shown by mistake would wait here for an answer that nobody gives; after three seconds
  // this reports it and closes it, so the run goes on.
  QTimer::singleShot(3000, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "shown without windows";
      d->reject();
    }
  });
  ShowDetailInfo(MainFormCenter, QString(), "3 errors", TInfoIcon::iiError, {"a", "b", "c"});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
