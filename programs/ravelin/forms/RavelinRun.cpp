/*
 * Starts the restore program step by step, from signals and display check to translation and main
 * window, and returns its exit code.
 */
#include "programs/ravelin/forms/RavelinRun.h"

#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "platform/InterruptSignals.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/CompanionStart.h"
#include "programs/ravelin/forms/RestoreMain.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QApplication>

#include <cstdio>

namespace ravelin {

namespace {

}  // namespace

int RunRavelin(int argc, char** argv)
{
  CatchInterrupts();
  // Must come before QApplication, which aborts the process by itself when it finds no display.
  if (!DisplayAvailable()) {
    std::fputs("ravelin: no display (DISPLAY, WAYLAND_DISPLAY): the restore program needs one\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Ravelin"));
  InitBuConsts();
  // The translation follows the suite's language; this program takes no
  // language or settings options.
  QString iniDir, documents;
  GetIniAndDocumentsDirs(iniDir, documents);
  InitTranslation(GetIniPath(iniDir), SuiteCfgName, {RtlDomain, UnitsDomain}, {});
  InitDateTimeFormats();
  // From here on texts are translated, so this and the window come after InitTranslation.
  QGuiApplication::setApplicationDisplayName(_("Restore Tarnwick files"));
  UseWindowMessages(true);

  // Declared after app, so the window is destroyed before the application object.
  TMainForm form(ProgramArguments());
  return RunMainWindow(form);
}

}  // namespace ravelin
