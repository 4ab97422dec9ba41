/*
 * Checks that a task page reports only the user's edits: LoadControls of the test page marks a
 * change on purpose, which must stay silent during ShowTask, while the same call made afterwards
 * emits TaskChanged exactly once.
 */
#include "editor/pages/TaskPage.h"

#include "backup/BackupTask.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A page whose one control writes the task's comment as a user would.
class TNotePage : public TTaskPage {
public:
  using TTaskPage::TTaskPage;
  void UserTypes(const QString& text) {
    Task().TaskNote = text;
    MarkChanged();
  }

protected:
  void LoadControls() override { UserTypes(Task().TaskNote + QStringLiteral(" (shown)")); }
};

}  // namespace

TEST(TaskPageTest, OnlyTheUsersEditsMarkTheTaskChanged) {
  TBackupTask task;
  TNotePage page(task);
  QSignalSpy changed(&page, &TTaskPage::TaskChanged);

  page.ShowTask();
  EXPECT_EQ(changed.count(), 0);

  page.UserTypes(QStringLiteral("typed"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(task.TaskNote, QStringLiteral("typed"));
}
