// The main window's side of a second start: the task it hands over.

#include "foundation/Interaction.h"
#include "main/forms/BuMainForm.h"

#include "foundation/MessageBoxes.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/forms/BackupPage.h"
#include "main/forms/TaskEditorAccess.h"
#include "main/forms/ToolsPage.h"

#include <QFileInfo>
#include <QTimer>

void TBuMainForm::BringToFront()
{
  if (isHidden()) {
    ShowFromTray();
    return;
  }
  showNormal();
  raise();
  activateWindow();
}

TInstanceReply TBuMainForm::ReceiveTaskFile(const TInstanceMessage& message)
{
  if (message.Request == TInstanceRequest::Show) {
    BringToFront();
    return {};
  }
  if (FBackupIsRunning || FTaskActive) {
    FPendingHandOver = message;
    return {true, _("The task opens in the running Tarnwick when its backup has ended.")};
  }
  if (FEditor->IsOpen()) {
    const QString why = _("The editor window is already opened for another task!");
    QTimer::singleShot(0, this, [why] { ErrorMessage(why); });
    return {false, why};
  }
  // A restore, verify or cleanup task opens in its dialog and then shows in its list.
  static const QString toolExts[] = {RestoreTaskExt, VerifyTaskExt, CleanupTaskExt};
  for (int i = 0; i < 3; ++i) {
    if (!message.FileName.endsWith(u'.' + toolExts[i], Qt::CaseInsensitive))
      continue;
    if (i == 1 && !VerifyDialog)
      return {false, _("Verification tasks cannot be opened in this version.")};
    BringToFront();
    const QString fileName = message.FileName;
    QTimer::singleShot(0, this, [this, fileName, i] {
      if (FToolsPage->Page(TToolKind(i))->OpenTask(fileName))
        ShowToolsPage(i);
    });
    return {};
  }
  BringToFront();
  if (message.Request == TInstanceRequest::Panel) {
    if (QFileInfo(message.FileName).isFile())
      AddBackupTask(message.FileName);
    ShowBackupPage();
    return {};
  }
  // The editor waits for its user: it opens after the answer.
  const QString fileName = message.FileName;
  QTimer::singleShot(0, this, [this, fileName] {
    // A quote in the name would end the quoted item early: such a file opens as it is.
    if (fileName.contains(u'"'))
      OpenTaskFile(fileName);
    else
      RunAutoTasks(u'"' + fileName + u'"', TAutoRunKind::Edit, TInteraction::iaPrompt);
  });
  return {};
}

void TBuMainForm::OpenTaskFile(const QString& fileName)
{
  ShowBackupPage();
  FBackupPage->EditTask(fileName, 0);
}

void TBuMainForm::TakePendingHandOver()
{
  if (FPendingHandOver.Request == TInstanceRequest::Show || FBackupIsRunning || FTaskActive || !isVisible())
    return;
  const TInstanceMessage message = std::exchange(FPendingHandOver, TInstanceMessage());
  ReceiveTaskFile(message);
}
