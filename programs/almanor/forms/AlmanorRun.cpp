/*
 * Turns the process arguments into either one run of a named schedule or the planner's window, and
 * returns the exit code of whichever ran. RunAlmanor settles which settings file counts, loads it
 * and fills one TPlannerSetup that serves both ways. The schedule planner is asked first;
 * RunWindow connects the scheduler and enters the event loop when CheckSchedule returns false.
 * TStartObserver carries the planner's questions and errors to message boxes or to standard error.
 */
#include "programs/almanor/forms/AlmanorRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "programs/almanor/AlmanorCommandLine.h"
#include "programs/almanor/forms/AlmanorMain.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/CompanionStart.h"
#include "programs/common/forms/WindowHelpers.h"
#include "scheduling/TaskScheduler.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace almanor {

namespace {

void PrintLine(const QString& text)
{
  // replace changes the string in place, so it works on a copy; a message of several lines comes
  // out as one line behind the prefix.
  std::fprintf(stderr, "almanor: %s\n", QString(text).replace(u'\n', u' ').toLocal8Bit().constData());
}

// Windows where there is a display; standard error for what a quiet run
// cannot show.
class TStartObserver : public TScheduleObserver {
public:
  explicit TStartObserver(bool windows) : FWindows(windows) {}
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    if (FWindows) {
      button = ShowMessageBox(MainFormCenter, question.Text, question.Delay, question.Type, question.DefaultButton,
                              TDefaultMonitor::dmActiveForm);
      return AnswerOfButton(button);
    }
    // Without a display a question is no.
    if (question.Type == TMsgDialogType::mdtConfirm) {
      button = TModalResult::mrNo;
      return TJobAnswer::Nobody;
    }
    // Nothing has to be decided here, so the text is printed and the base class supplies the
    // button and the answer.
    PrintLine(question.Text);
    return TJobObserver::Ask(question, button);
  }
  void LogLine(const QString& line, int level) override
  {
    // level is tested as a bit mask: lines without the Error bit are dropped, with windows too.
    if (level & TJobLevel::Error)
      PrintLine(line);
  }
  bool Unattended() const override { return !FWindows; }

private:
  bool FWindows;
};

QString SettingsFolder(const QString& appPath)
{
  const QString folder = AddPathDelimiter(GetIniPath(appPath));
  return QDir().mkpath(folder) ? folder : appPath;
}

int RunWindow(const TAlmanorOptions& options, TPlannerSetup setup, TAlmanorSettings settings)
{
  // Declared before the form, so it is destroyed after it: the form keeps only the raw pointer in
  // setup.Scheduler.
  std::unique_ptr<TTaskScheduler> scheduler;
  setup.SchedulerStatus = ConnectTaskScheduler(scheduler);
  setup.Scheduler = scheduler.get();
  ApplySuiteStyle(options.UseDarkMode, CfgFileName());
  THauptForm form(setup, std::move(settings));
  SetMainForm(&form);
  // The settings were moved into the form, so the position must be read back from there. It is
  // fitted to the work area with a single screen; with several it is used as stored.
  const QRect stored(QPoint(form.Settings().Left, form.Settings().Top), form.size());
  form.move(QGuiApplication::screens().size() == 1 ? FitRectToWorkArea(QGuiApplication::primaryScreen(), stored)
                                                   : stored.topLeft());
  form.show();
  const int code = QApplication::exec();
  // Cleared while the form still exists, so that no pointer to it outlives this function.
  SetMainForm(nullptr);
  UseWindowMessages(false);
  return code;
}

}  // namespace

int RunAlmanor(int argc, char** argv)
{
  const QStringList args = ProgramArguments(argc, argv);
  const TAlmanorOptions options = ReadAlmanorCommandLine(args);
  const bool display = DisplayAvailable();
  const TCompanionStart start = StartCompanionProgram(argc, argv, QStringLiteral("Almanor"), display);
  const QString& appPath = start.AppDataDir;
  const QString& userPath = start.Documents;

  QString iniName = SettingsFolder(appPath) + QStringLiteral("Almanor.ini");
  // This prepares the default file even when an alternative one replaces the name just below.
  if (!MigrateIniFile(iniName))
    CopyFromPreviousVersion(GetAppDataDir(), iniName);
  if (options.UseAltIni())
    iniName = AlternativeIniName(options.IniOption, appPath);
  const QString jobDir = AddPathDelimiter(userPath) + QStringLiteral("Tarnwick/");
  TAlmanorSettings settings = LoadAlmanorSettings(iniName, QPoint(100, 100), jobDir);

  TPlannerSetup setup;
  setup.IniName = iniName;
  setup.TnPath = GetMainProgramPath();
  setup.DefOptions = DefaultMainOptions(options.UseAltIni(), iniName);
  setup.Run.TnPath = setup.TnPath;
  // Taken after the alternative name is settled, so a run uses the same file as the window.
  setup.Run.IniName = iniName;
  // Nobody to ask without a display either.
  setup.Run.IsBatch = !display || IsBatchLogon(GetCurrentUserName());
  setup.Run.IntAct = options.IntAct;
  setup.Run.Wait = options.Wait;

  if (!display && options.SchedName.isEmpty()) {
    PrintLine(_("no display (DISPLAY, WAYLAND_DISPLAY) for the window; run a schedule with: almanor <schedule>"));
    return 2;
  }
  // IsBatch is already true without a display; a batch session that has one stays quiet as well.
  TStartObserver observer(display && !setup.Run.IsBatch);
  {
    // The block ends the planner before settings is moved into the window.
    TSchedulePlanner planner(settings, setup.Run, observer);
    int exitCode = 0;
    if (planner.CheckSchedule(options.SchedName, options.OtherOptions, setup.DefOptions, exitCode))
      return exitCode;
  }
  return RunWindow(options, setup, std::move(settings));
}

}  // namespace almanor
