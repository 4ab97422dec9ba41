/*
 * Brings up a companion program around its Qt application object and runs its window until the
 * main loop ends. StartCompanionProgram comes first, because the timer and the window of the later
 * calls need the application object held in its result.
 */
#include "programs/common/forms/CompanionStart.h"

#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "platform/InterruptSignals.h"
#include "programs/common/ProgramHelpers.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

QStringList ProgramArguments(int argc, char** argv)
{
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  return args;
}

TCompanionStart StartCompanionProgram(int& argc, char** argv, const QString& name, bool windows)
{
  TCompanionStart start;
  // Qt keeps references to argc and argv, so both must outlive App.
  start.App = windows ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(name);
  InitBuConsts();
  QString title, date;
  InitProgramInfo(name, QStringLiteral(TN_VERSION), GetCopyrightLine(), 3, title, date);
  GetIniAndDocumentsDirs(start.AppDataDir, start.Documents);
  // Needs AppDataDir, which the call above fills in.
  InitTranslation(GetIniPath(start.AppDataDir), SuiteCfgName, {RtlDomain, UnitsDomain}, {});
  InitDateTimeFormats();
  if (windows)
    UseWindowMessages(true);
  return start;
}

void EndOnInterrupt(QWidget& form, std::function<void()> atEnd)
{
  if (!atEnd)
    atEnd = [&form] { form.close(); };
  // As a child of form the timer dies with it, so no tick reaches a destroyed window.
  auto* poll = new QTimer(&form);
  // Asked again on every tick: an end asked inside a nested loop (a box, a
  // run's wait) does not end the main loop.
  QObject::connect(poll, &QTimer::timeout, &form, [atEnd = std::move(atEnd)] {
    if (!InterruptRequested())
      return;
    // Closes open boxes from the innermost outwards. One that refuses to close stops the loop,
    // which would otherwise spin forever.
    while (QWidget* modal = QApplication::activeModalWidget())
      if (!modal->close())
        break;
    atEnd();
  });
  poll->start(200);
}

int RunMainWindow(QWidget& form)
{
  SetMainForm(&form);
  EndOnInterrupt(form);
  form.show();
  const int code = QApplication::exec();
  SetMainForm(nullptr);
  UseWindowMessages(false);
  return code;
}
