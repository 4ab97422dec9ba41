// A restore task made by clicks in the dialog and saved there, run by the
// program from the command line (`tarnwick /restore task.rsj`, headless):
// the restored tree is the source tree, as rsync sees it.
#include "RestoreDialogFixture.h"

#include "tests/main/ProgramSandbox.h"

#include <QPushButton>

namespace {

TEST_F(RestoreDialogTest, ATaskSavedInTheDialogRestoresTheTreeFromTheCommandLine)
{
  MakeBackup(3, 2, 4);
  ShowNew();
  TypeInto(Dialog->cbSource, Dir.File("backup"));
  ClickMark(Dialog->rbtSelect);
  TypeInto(Dialog->cbDest, Dir.File("restored/here"));
  ClickMark(Dialog->OverwriteRG->Button(0));
  SaveName = Dir.File("tasks/from-dialog.rsj");
  QTest::mouseClick(Dialog->SaveAsBtn, Qt::LeftButton);
  QTest::mouseClick(Dialog->bbtBack, Qt::LeftButton);
  ASSERT_FALSE(Dialog->isVisible());

  TProgramSandbox box;
  const TProgramRun run = box.Run({"/restore", SaveName});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Dir.File("src"), Dir.File("restored/here")), QStringList());
  const QString log = QString::fromUtf8(ReadWholeFile(box.DefaultLog()));
  EXPECT_TRUE(log.contains("Restore task: from-dialog.rsj")) << log.toStdString();
  EXPECT_TRUE(log.contains("Status: OK (37 files restored)")) << log.toStdString();
}

}  // namespace
