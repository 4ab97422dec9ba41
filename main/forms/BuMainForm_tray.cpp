// The tray side of the main window: the icon with its clicks, tool tip and
// menu, the version and schedule notices, the backups started from the
// tray, and the closing of the window into the tray and back.
#include "backup/forms/ProgressWindow.h"
#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "foundation/Translation.h"
#include "main/AutoRuns.h"
#include "main/AutoTasks.h"
#include "main/InfoDialogRules.h"
#include "main/MainMenuCommands.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/InfoDialogs.h"
#include "main/forms/TrayIcons.h"
#include "main/forms/TrayMenu.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShowMessageDlg.h"
#include "ui/SystemTray.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>

namespace {

// Raises the modal dialog in place of the form when one is open, since the form cannot take input
// until that dialog closes. A hidden window stays hidden, so callers have to show it first.
void BringApplicationToFront(QWidget* form)
{
  QWidget* front = QApplication::activeModalWidget();
  if (!front)
    front = form;
  if (!front->isVisible())
    return;
  front->raise();
  front->activateWindow();
}

}  // namespace

// Creates the check box and tray menu that the other methods here use without a check, so it has
// to run before the settings are applied or the tray is used. It also fills three replaceable
// functions (cursor position, tray test, suspend) that the tray code calls instead of the system
// directly.
QWidget* TBuMainForm::BuildTitleArea(QWidget* parent)
{
  auto* area = new QWidget(parent);
  area->setObjectName(QStringLiteral("paTitle"));
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  cbSysTray = new QCheckBox(area);
  cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
  row->addWidget(cbSysTray);
  pmTaskbar = new TTrayMenu(*this);
  CursorPos = [] { return QCursor::pos(); };
  TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  SuspendAfterTrayRun = [this](TSuspendMode mode) {
    // ExecuteSuspend takes no argument, so the mode has to be in FSuspendMode before the call.
    FSuspendMode = mode;
    ExecuteSuspend();
  };
  return area;
}

bool TBuMainForm::KeepRunningInBackground() const
{
  return cbSysTray->isChecked();
}

void TBuMainForm::SetKeepRunningInBackground(bool on)
{
  cbSysTray->setChecked(on);
}

// Sets the check box, the field and the menu mark only. The icon itself is drawn with FIconStyle
// by InitTray, StopIconAnimate or SetTrayIconStyle.
void TBuMainForm::ApplyTraySettings(const TTraySettings& settings)
{
  cbSysTray->setChecked(settings.SysTray);
  FIconStyle = settings.IconStyle;
  pmTaskbar->CheckIconStyle(FIconStyle);
}

TTraySettings TBuMainForm::CurrentTraySettings() const
{
  return {KeepRunningInBackground(), FIconStyle};
}

// The title followed by the progress text. Each icon update here passes the whole tip, so a change
// of picture does not lose the progress of a run.
QString TBuMainForm::TrayTip() const
{
  return GetProgramTitle(3) + FProgressInfo;
}

void TBuMainForm::InitTray()
{
  AddTrayIcon(this, TaskBarId,
              [this](QSystemTrayIcon::ActivationReason reason) {
                // Only the plain and the context click lead to an action; a double or middle click
                // is ignored.
                if (reason == QSystemTrayIcon::Trigger)
                  TrayLeftClick();
                else if (reason == QSystemTrayIcon::Context)
                  TrayRightClick();
              },
              TrayStyleIcon(FIconStyle), QString(), QString(), TrayTip(), false);
}

void TBuMainForm::SetProgressInfo(const QString& action, const QString& name, int progress)
{
  FProgressInfo = ProgressInfoText(action, name, progress);
  ModifyTrayIcon(this, TaskBarId, QIcon(), TrayTip(), false);
}

void TBuMainForm::StartIconAnimate(QChar job)
{
  // Job and frame are stored before the first picture is drawn. That picture goes out at once, so
  // the icon changes without waiting for the first tick of tmAnimate.
  FIconJob = job;
  FIconFrame = 0;
  ModifyTrayIcon(this, TaskBarId, TrayAnimationIcon(FIconStyle, FIconJob, FIconFrame), TrayTip(), false);
  tmAnimate->start();
}

void TBuMainForm::StopIconAnimate()
{
  // The timer stops first, so that no later tick paints an animation frame over the still icon.
  tmAnimate->stop();
  ModifyTrayIcon(this, TaskBarId, TrayStyleIcon(FIconStyle), TrayTip(), false);
}

void TBuMainForm::ResetProgressInfo()
{
  FProgressInfo.clear();
  ModifyTrayIcon(this, TaskBarId, QIcon(), TrayTip(), false);
}

// Called after a tray run and on the way into the tray, to build the start items again from the
// current FAutoTasks.
void TBuMainForm::BuildTaskMenu()
{
  pmTaskbar->SetStartItems(StartMenuModel(FAutoTasks));
}

// ---------------------------------------------------------------- clicks

TTrayClickState TBuMainForm::TrayClickState() const
{
  // Collects all facts a click depends on into one value; LeftClickAction and RightClickAction
  // decide from it, and DoTrayAction carries the decision out. FProgress may be null, which counts
  // as no run shown and not minimized.
  TTrayClickState s;
  s.RunShown = FProgress && FProgress->IsActive();
  s.QuietRun = IsQuietMode(FRunInteraction);
  s.ProgressMinimized = FProgress && FProgress->isMinimized();
  s.MainVisible = isVisible();
  // Other desktops do not tell which window is in front: a window of this
  // program that is active, or no active one at all (the panel took the
  // click), counts as in front.
  const QWidget* active = QApplication::activeWindow();
  s.MainOnTop = !isMinimized() && (!active || active == this);
  s.KeepInBackground = KeepRunningInBackground();
  s.ModalShowing = QApplication::activeModalWidget() != nullptr;
  s.BatchWithoutEnd = IsBatchWithoutEnd(FStartFlags);
  s.NoticeOpen = ShownInfoDialog() != nullptr;
  return s;
}

void TBuMainForm::TrayLeftClick()
{
  DoTrayAction(LeftClickAction(TrayClickState()));
}

void TBuMainForm::TrayRightClick()
{
  DoTrayAction(RightClickAction(TrayClickState()));
}

// Cases that end in break go on to bring the main window forward, those that return do not. The
// three progress cases need an existing FProgress and CloseNotice needs an open notice, so the
// click rules may choose them only then.
void TBuMainForm::DoTrayAction(TTrayClickAction action)
{
  switch (action) {
    case TTrayClickAction::None: return;
    case TTrayClickAction::ToggleProgress: FProgress->setVisible(!FProgress->isVisible()); return;
    case TTrayClickAction::RestoreApplication: FProgress->showNormal(); return;
    case TTrayClickAction::ShowProgress:
      FProgress->show();
      BringApplicationToFront(FProgress);
      return;
    case TTrayClickAction::CloseIntoTray: close(); return;
    case TTrayClickAction::BringToFront: break;
    // The reject ends the exec call that ShowInfoList is still waiting in, and that call then
    // answers mrCancel.
    case TTrayClickAction::CloseNotice: ShownInfoDialog()->reject(); break;
    case TTrayClickAction::OpenNotice: ShowScheduleInfo(); break;
    case TTrayClickAction::ShowStartFlags: InfoMessage(StartFlagsNotice(FStartFlags)); return;
    case TTrayClickAction::OpenMenu: pmTaskbar->popup(CursorPos()); return;
  }
  BringApplicationToFront(this);
}

void TBuMainForm::ShowScheduleInfo()
{
  if (ShownInfoDialog())
    return;
  const QPoint cursor = CursorPos();
  const QScreen* screen = ScreenNearest(cursor);
  // Without a screen a fixed area of 1024 by 768 still gives ScheduleNoticePlace something to work
  // with.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const TNoticePlace place = ScheduleNoticePlace(GetTaskbarPosition().Edge, work);
  const QString text = GetSchedulesAsText(FAutoTasks, Now());
  const TModalResult answer =
      ShowInfoList(GetProgramTitle(4), text, _("Control Panel"), place.Pos, place.BottomRight, true, false);
  // mrYes comes from the "Control Panel" button; closing the notice in another way leaves the main
  // window as it is.
  if (answer == TModalResult::mrYes)
    itTarnwickClick();
}

// ---------------------------------------------------------------- menu items

void TBuMainForm::itStartBackupClick(int tag)
{
  const QString selector = StartMenuSelector(tag, FAutoTasks.Count());
  if (selector.isEmpty() || FBackupIsRunning)
    return;
  const TModalResult answer = StartImmediate(CursorPos(), StartMenuTaskName(tag, FAutoTasks));
  // mrOk means backup only, mrYes standby afterwards and mrNo hibernation afterwards. Another
  // answer stops here, before FTaskActive is set, so the flag cannot stay on without a run.
  if (answer != TModalResult::mrOk && answer != TModalResult::mrYes && answer != TModalResult::mrNo)
    return;
  FTaskActive = true;
  // Both functions hold copies of selector and answer, so they stay valid after this method has
  // returned.
  StartSlotPass(
      [selector](TAutoRunner& runner) {
        runner.RunAutoTasks(selector, TAutoRunKind::OnRequest, TInteraction::iaDelay);
      },
      [this, answer] {
        FTaskActive = false;
        BuildTaskMenu();
        // The suspend follows whatever the run's result.
        if (answer == TModalResult::mrYes)
          SuspendAfterTrayRun(TSuspendMode::smStandby);
        else if (answer == TModalResult::mrNo)
          SuspendAfterTrayRun(TSuspendMode::smHibernate);
      });
}

void TBuMainForm::itTarnwickClick()
{
  if (isVisible())
    BringApplicationToFront(this);
  else
    ShowFromTray();
  ShowBackupPage();
}

void TBuMainForm::itResetProgramClick()
{
  if (!ConfirmMessageAt(CursorPos(), GetProgramTitle(3) + u'\n' + _("Reset program windows to default position?"),
                        TMsgDlgBtn::mbYes, TDefaultMonitor::dmPrimary))
    return;
  ResetWindowPlacement(ResetPosition | ResetSize);
  // Set before itTarnwickClick, because a hidden window is placed from FFormPos in ShowFromTray.
  FFormPos.xprim = FFormPos.xmult = FFormPos.yprim = FFormPos.ymult = 50;
  FFormPos.w = DefWidth;
  FFormPos.h = DefHeight;
  UpdateStartupShortcut();
  itTarnwickClick();
}

void TBuMainForm::SetTrayIconStyle(TTrayIconStyle style)
{
  FIconStyle = style;
  pmTaskbar->CheckIconStyle(style);
  ModifyTrayIcon(this, TaskBarId, TrayStyleIcon(style), TrayTip(), false);
  try {
    SaveTrayIconStyle(FSettings.IniName, style);
  } catch (const Exception&) {
    // The style is written again with the other settings when the window closes.
  }
}

void TBuMainForm::ShowLastRunLog()
{
  FLogViewer.EditorVisible = false;
  FLogViewer.ProtView(false, true);
}

void TBuMainForm::OpenTaskDialogFromTray(int kind)
{
  if (!NewToolTask)
    return;
  // The flag is up for the length of the call only.
  FTaskActive = true;
  NewToolTask(kind);
  FTaskActive = false;
}

// ---------------------------------------------------------------- into the tray and back

bool TBuMainForm::CloseIntoTray()
{
  // A pending end action ends the program whatever the check box says.
  if (FDownTask || FEndingProgram)
    return false;
  // Returns true when the window was put away instead of closed. A visible window takes the choice
  // from the check box; a hidden one keeps the FGoStandby set before. The flag is cleared below,
  // so it serves for one close.
  if (isVisible())
    FGoStandby = KeepRunningInBackground();
  if (!FGoStandby)
    return false;
  FGoStandby = false;
  if (!TrayAvailable()) {
    // Without a tray a hidden window could not be found again.
    showMinimized();
    return true;
  }
  // Otherwise Qt could end the program when a notice opened from the tray closes while the main
  // window is hidden. ShowFromTray turns the setting on again.
  QApplication::setQuitOnLastWindowClosed(false);
  hide();
  BuildTaskMenu();
  const QString title = TnSettings.ViewSettings.ShowNotifications ? QStringLiteral("Tarnwick") : QString();
  const QString text = _("will remain active to perform scheduled backups!");
  // A failed balloon is taken as a missing icon: the icon is added and the balloon tried once
  // more.
  if (!ShowTrayBalloon(this, TaskBarId, title, text, false)) {
    InitTray();
    ShowTrayBalloon(this, TaskBarId, title, text, false);
  }
  if (FAutoTasks.WaitActive())
    tmSchedule->start();
  else
    tmSchedule->stop();
  return true;
}

void TBuMainForm::ShowFromTray()
{
  QApplication::setQuitOnLastWindowClosed(true);
  // The position is restored before the window is shown, so it does not appear in one place and
  // jump to another.
  RestoreFormPosition(FFormPos, this);
  showNormal();
  BringApplicationToFront(this);
}
