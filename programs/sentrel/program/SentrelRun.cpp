#include "programs/sentrel/program/SentrelRun.h"

#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "main/InstanceChannel.h"
#include "platform/InterruptSignals.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/CompanionStart.h"
#include "programs/sentrel/SentrelSettings.h"
#include "programs/sentrel/forms/SentrelMain.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

namespace sentrel {

namespace {

constexpr int HandOverTimeoutMs = 5000;

}  // namespace

QString SentrelSocketPath(QString* error)
{
  const QString dir = InstanceChannelDir(error);
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/sentrel");
}

int RunSentrel(int argc, char** argv)
{
  CatchInterrupts();
  if (!DisplayAvailable()) {
    std::fputs("sentrel: no display (DISPLAY, WAYLAND_DISPLAY): the watchdog needs one\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Sentrel"));
  // The window hides into the notification area; only its own close ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  InitBuConsts();
  QString iniDir, documents;
  GetIniAndDocumentsDirs(iniDir, documents);
  InitTranslation(GetIniPath(iniDir), SuiteCfgName, {RtlDomain, UnitsDomain}, {});
  InitDateTimeFormats();

  const QStringList args = ProgramArguments();
  QString channelError;
  const QString socket = SentrelSocketPath(&channelError);
  TInstanceServer server;
  if (socket.isEmpty())
    std::fprintf(stderr, "sentrel: %s\n", qPrintable(channelError));
  else if (!server.Listen(socket, &channelError)) {
    if (!channelError.isEmpty())
      std::fprintf(stderr, "sentrel: %s\n", qPrintable(channelError));
    else {
      // One runs already: it takes the request, and this start ends.
      const TInstanceMessage message{TInstanceRequest::Show,
                                     ReadSentrelCommandLine(args).Force ? ForceRequestName : QString()};
      QString error;
      if (SendToInstance(socket, message, HandOverTimeoutMs, &error))
        return 0;
      std::fprintf(stderr, "sentrel: the running watchdog did not take the request: %s\n", qPrintable(error));
      return 1;
    }
  }

  UseWindowMessages(true);
  TfrmSentrel form(args, TSentrelPaths{});
  SetMainForm(&form);
  QObject::connect(&server, &TInstanceServer::MessageReceived, &form, [&form](const TInstanceMessage& m) {
    if (m.FileName == ForceRequestName)
      form.ForceRequest(true);
    else
      form.ShowFromOutside();
  });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager&) {
    form.SaveSettings();
  });
  EndOnInterrupt(form, [&form] {
    form.SaveSettings();
    // Not quit(): that asks the windows to close, and the window in the
    // background (minimised where there is no tray) refuses.
    QCoreApplication::exit(0);
  });
  form.Start();
  // Interrupted while the start still showed a message: no loop to end yet.
  const int code = InterruptRequested() ? 0 : QApplication::exec();
  SetMainForm(nullptr);
  UseWindowMessages(false);
  return code;
}

}  // namespace sentrel
