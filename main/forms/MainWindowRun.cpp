#include "main/forms/MainWindowRun.h"

#include "foundation/InitProg.h"
#include "foundation/TaskNames.h"
#include "main/CommandLine.h"
#include "main/InstanceChannel.h"
#include "main/ProgramSettings.h"
#include "main/StartFlags.h"
#include "main/forms/BuMainForm.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>
#include <QFileInfo>

int RunMainWindow(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment&,
                  TInstanceServer* instance)
{
  UseWindowMessages(true);
  TBuMainForm form(cmd, settings);
  form.SetStartFlags(ReadStartOptions(ProgramArguments(), settings.SettingsFolder).Flags);
  if (instance)
    QObject::connect(instance, &TInstanceServer::MessageReceived, &form, [&form](const TInstanceMessage& message) {
      if (message.Request == TInstanceRequest::Panel &&
          QFileInfo(message.FileName).suffix().compare(BackupTaskExt, Qt::CaseInsensitive) == 0)
        form.AddBackupTask(message.FileName);
      form.showNormal();
      form.raise();
      form.activateWindow();
    });
  form.InitProgram();
  const int code = QApplication::exec();
  UseWindowMessages(false);
  return code;
}
