// The check boxes that the task file's rows name: each stands once in the
// editor, shows its row's Boolean of the task opened, and a click changes
// what the editor saves.
#include "backup/TaskEnums.h"
#include "foundation/Preferences.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupTaskFile.h"
#include "backup/TaskFields.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ProgramState.h"

#include <QCheckBox>

namespace {

// Boxes whose click asks questions first (a password, deleting sources).
bool AsksOnClick(const QString& name)
{
  return name == u"cbEncrypt" || name == u"cbFixPwd" || name == u"cbSourceDelete";
}

class BackupFormBoxesTest : public BackupFormTest {
protected:
  // A task on src1 with every bound Boolean set to on, zipped and enciphered
  // so that the boxes of those layouts count.
  QString WriteTaskWithBoxesOn()
  {
    TBackupTask task;
    task.SetNewTaskDefaults(TnSettings);
    task.Destination = Dir.File("dst");
    task.DestMode = DestModes::OneZip;
    task.CryptPwd = QStringLiteral("secret");
    task.IgnoreJunctions = false;
    for (const TTaskField& row : TaskFields())
      if (!row.Control.isEmpty())
        task.*row.Flag = true;
    TExtensionList e;
    e.VPath = e.SPath = Dir.File("src1");
    task.Entries.Add(e);
    const QString file = Dir.File("tasks/on.buj");
    EXPECT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
    return file;
  }
};

}  // namespace

TEST_F(BackupFormBoxesTest, EachBoundBoxStandsOnceAndShowsItsBooleanOfTheOpenedTask)
{
  ASSERT_TRUE(Form.OpenTask(WriteTaskWithBoxesOn(), false));
  int bound = 0;
  for (const TTaskField& row : TaskFields()) {
    if (row.Control.isEmpty())
      continue;
    ++bound;
    const QList<QCheckBox*> boxes = Form.findChildren<QCheckBox*>(row.Control);
    ASSERT_EQ(boxes.size(), 1) << row.Control.toStdString();
    EXPECT_EQ(boxes[0]->isChecked(), Form.Task().*row.Flag) << row.Control.toStdString();
  }
  EXPECT_EQ(bound, 20);
}

TEST_F(BackupFormBoxesTest, AClickOnABoundBoxChangesTheSavedKey)
{
  const QString file = WriteTaskWithBoxesOn();
  ASSERT_TRUE(Form.OpenTask(file, false));
  QStringList clicked;
  for (const TTaskField& row : TaskFields()) {
    QCheckBox* box = row.Control.isEmpty() ? nullptr : Form.findChild<QCheckBox*>(row.Control);
    if (!box || AsksOnClick(row.Control) || !box->isEnabled() || row.Stored)
      continue;
    const bool before = Form.Task().*row.Flag;
    box->click();
    EXPECT_NE(Form.Task().*row.Flag, before) << row.Control.toStdString();
    EXPECT_EQ(box->isChecked(), Form.Task().*row.Flag) << row.Control.toStdString();
    clicked << row.Key;
  }
  EXPECT_GE(clicked.size(), 5);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
  ASSERT_TRUE(Form.SaveTask());

  const TUnicodeIniFile ini(file, TIniOpen::ForRead);
  for (const QString& key : clicked) {
    const TTaskField* row = FindTaskField(key);
    const bool shown = Form.Task().*row->Flag;
    EXPECT_EQ(ini.ReadBool(QStringLiteral("Global"), key, !shown), shown) << key.toStdString();
  }
}
