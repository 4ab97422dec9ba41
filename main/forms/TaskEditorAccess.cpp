#include "main/forms/TaskEditorAccess.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Translation.h"

namespace {

void SayNotAvailable()
{
  InfoMessage(_("The task editor is not available yet.\r\nA task file can be added to the list with \"Open\"."));
}

}  // namespace

QString EditBackupTask(QWidget*, const QString&, int)
{
  SayNotAvailable();
  return QString();
}

QString NewBackupTask(QWidget*, const QString&)
{
  SayNotAvailable();
  return QString();
}

bool TaskEditorAvailable()
{
  return false;
}
