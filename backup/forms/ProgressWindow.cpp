/*
 * Draws a run's progress and, at its end, its outcome in one window. ShowProgress takes over the
 * run's control object and starts the clocks; the reports that follow store values in FState and
 * FRemaining, and tmUpdate has UpdateView copy them to the widgets. A run ends with CloseProgress
 * or turns into the status view through OpenStatus, whose callback is answered in EndStatus.
 * FInStatus, FIsActive and FLockStatus together decide what a click, a key or a close request does
 * at a given moment. The position and width are read from a settings file and written back when
 * the window closes.
 */
#include "backup/forms/ProgressWindow.h"

#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"
#include "ui/PasswordDialogs.h"
#include "ui/ProgressBar.h"
#include "ui/SelectDialog.h"
#include "ui/StatusWindow.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Width before scaling; the constructor passes it through ScaleForForm and keeps the result in
// FDefWidth, to which ResetSize returns.
constexpr int DesignWidth = 571;
constexpr int RedrawMs = 100;

// The values index the pixmap table in SetButtonGlyph, so both must keep the same order: glPause
// is 4 and picks the fifth entry, SP_MediaPause.
enum TGlyph { glStop, glWarning, glOk, glContinue, glPause };

// Plain text format matters because these labels show file names and paths: a name containing
// "<b>" is shown as written instead of being read as markup.
QLabel* NewLabel(QWidget* parent, bool bold = false, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
  auto* label = new QLabel(parent);
  label->setAlignment(align);
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

// The range ends at 100, so callers pass percentages to SetPosition without converting them.
TNewProgressBar* NewBar(QWidget* parent)
{
  auto* bar = new TNewProgressBar(parent);
  bar->setFixedHeight(11);
  bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bar->SetMax(100);
  return bar;
}

// The run's colour for its outcome, made readable on the window's background
// (its dark blue and red were chosen for a light one).
QString StatusColorSheet(int color, const QColor& background)
{
  // The colour holds red in its lowest byte, then green, then blue, the reverse of the usual
  // RRGGBB notation: 0x0000FF gives QColor(255, 0, 0), red, and 0x800000 gives QColor(0, 0, 128),
  // dark blue.
  const QColor c(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return QStringLiteral("color: %1;").arg(ReadableColor(c, background).name());
}

}  // namespace

TProgressWindow::TProgressWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
  setObjectName(QStringLiteral("ProgressWindow"));
  // CustomizeWindowHint drops the default title bar buttons and no close hint is added, so the
  // user ends a run through Button, not through the title bar.
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  // A run that starts in the background must not take the keyboard from the window the user is
  // working in. OpenStatus activates the window explicitly when it needs an answer.
  setAttribute(Qt::WA_ShowWithoutActivating);
  FTitle = QApplication::applicationDisplayName();
  // BuildForm has to come first: the scaling, the size hint and ResetView below all use the
  // widgets and the layout it creates.
  BuildForm();
  FDefWidth = ScaleForForm(DesignWidth, this);
  resize(FDefWidth, sizeHint().height());
  FPos1 = FPos2 = QPoint(50, 50);
  ResetView();
}

// The pending callback is answered here, while the child widgets still exist; QWidget's own
// destructor deletes them later, and EndStatus reads the check box and the radio buttons.
TProgressWindow::~TProgressWindow()
{
  // A run waiting for its status view goes on to its end.
  EndStatus(true);
}

void TProgressWindow::BuildForm()
{
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(10, 8, 10, 6);
  top->setSpacing(3);

  auto* destLine = new QHBoxLayout;
  laDesc = NewLabel(this, true);
  DestLabel = NewLabel(this);
  // The Ignored policy keeps a long path from widening the window. The label takes what the line
  // leaves over and SetDestinationLabel cuts the text to fit. The notice and status labels below
  // use the same policy.
  DestLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  destLine->addWidget(laDesc);
  destLine->addSpacing(10);
  destLine->addWidget(DestLabel, 1);
  top->addLayout(destLine);

  auto* fileLine = new QHBoxLayout;
  // Without spacing the item and its action read as one line of text.
  fileLine->setSpacing(0);
  FileLabel = NewLabel(this, true);
  ActionLabel = NewLabel(this, true);
  SpeedLabel = NewLabel(this, false, Qt::AlignRight | Qt::AlignVCenter);
  fileLine->addWidget(FileLabel);
  fileLine->addWidget(ActionLabel);
  fileLine->addStretch(1);
  fileLine->addWidget(SpeedLabel);
  top->addLayout(fileLine);

  auto* promptLine = new QHBoxLayout;
  NoticeLabel = NewLabel(this);
  NoticeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FilePercentLabel = NewLabel(this, false, Qt::AlignRight | Qt::AlignVCenter);
  promptLine->addWidget(NoticeLabel, 1);
  promptLine->addSpacing(10);
  promptLine->addWidget(FilePercentLabel);
  top->addLayout(promptLine);
  FileProgressBar = NewBar(this);
  FileProgressBar->setObjectName(QStringLiteral("FileProgressBar"));
  top->addWidget(FileProgressBar);
  top->addSpacing(6);

  auto* statusGrid = new QGridLayout;
  statusGrid->setHorizontalSpacing(10);
  statusGrid->setVerticalSpacing(2);
  TotalLabel = NewLabel(this, true);
  StatusLabel1 = NewLabel(this);
  StatusLabel2 = NewLabel(this);
  StatusLabel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusLabel2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cbRepeat = new QCheckBox(_("Repeat"), this);
  statusGrid->addWidget(TotalLabel, 0, 0, Qt::AlignTop);
  statusGrid->addWidget(StatusLabel1, 0, 1);
  statusGrid->addWidget(StatusLabel2, 1, 1);
  statusGrid->addWidget(cbRepeat, 1, 2, Qt::AlignRight);
  statusGrid->setColumnStretch(1, 1);
  top->addLayout(statusGrid);

  auto* totalLine = new QHBoxLayout;
  RemainingLabel = NewLabel(this);
  RemainingLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  TotalPercentLabel = NewLabel(this, false, Qt::AlignRight | Qt::AlignVCenter);
  totalLine->addWidget(RemainingLabel);
  totalLine->addStretch(1);
  totalLine->addWidget(TotalPercentLabel);
  top->addLayout(totalLine);
  TotalProgressBar = NewBar(this);
  TotalProgressBar->setObjectName(QStringLiteral("TotalProgressBar"));
  top->addWidget(TotalProgressBar);

  rgAction = new QGroupBox(_("Subsequent action"), this);
  auto* actions = new QHBoxLayout(rgAction);
  // The position in this list is the action's index in FSelAction, ActionIndex and
  // ActionIndexToModalResult. "None" must stay at 0, because OpenStatus takes an index above 0 as
  // an action chosen by the user.
  const QString items[] = {_("None"), _("Shutdown"), _("Logoff"), _("Standby"), _("Hibernate")};
  for (int i = 0; i < 5; ++i) {
    FActionItems[i] = new QRadioButton(items[i], rgAction);
    actions->addWidget(FActionItems[i]);
  }
  top->addWidget(rgAction);

  auto* buttons = new QGridLayout;
  VersionLabel = NewLabel(this);
  UserLabel = NewLabel(this);
  for (QLabel* l : {VersionLabel, UserLabel}) {
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    // Disabling a label is just a way to have the style draw it greyed.
    l->setEnabled(false);
  }
  auto* labels = new QVBoxLayout;
  labels->addStretch(1);
  labels->addWidget(VersionLabel);
  labels->addWidget(UserLabel);
  Button = new QPushButton(this);
  Button->setObjectName(QStringLiteral("Button"));
  Button->setMinimumSize(ScaleForForm(126, this), ScaleForForm(36, this));
  Button->setIconSize(QSize(20, 20));
  ViewLogBtn = new QPushButton(_("Log"), this);
  ViewLogBtn->setObjectName(QStringLiteral("ViewLog"));
  ViewLogBtn->setMinimumHeight(ScaleForForm(36, this));
  MinimizeBtn = new QToolButton(this);
  MinimizeBtn->setObjectName(QStringLiteral("MinimizeBtn"));
  // A drawn sign in the text colour: the title-bar glyph of a style is faint on dark backgrounds.
  MinimizeBtn->setText(QStringLiteral("\u2013"));
  QFont signFont = MinimizeBtn->font();
  signFont.setBold(true);
  MinimizeBtn->setFont(signFont);
  MinimizeBtn->setToolTip(_("Minimize"));
  PauseBtn = new QToolButton(this);
  PauseBtn->setObjectName(QStringLiteral("PauseBtn"));
  for (QToolButton* b : {MinimizeBtn, PauseBtn}) {
    b->setFixedSize(ScaleForForm(31, this), ScaleForForm(31, this));
    b->setIconSize(QSize(18, 18));
    // With TabFocus a mouse click on these buttons leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
  }
  auto* right = new QHBoxLayout;
  right->setSpacing(5);
  right->addStretch(1);
  right->addWidget(MinimizeBtn);
  right->addWidget(PauseBtn);
  right->addWidget(ViewLogBtn);
  buttons->addLayout(labels, 0, 0);
  buttons->addWidget(Button, 0, 1, Qt::AlignCenter);
  buttons->addLayout(right, 0, 2);
  // Equal stretch on both outer columns keeps Button near the middle, whatever the labels and the
  // small buttons need.
  buttons->setColumnStretch(0, 1);
  buttons->setColumnStretch(2, 1);
  top->addSpacing(4);
  top->addLayout(buttons);

  // Names for tests and style sheets.
  const std::pair<QWidget*, const char*> named[] = {
      {NoticeLabel, "NoticeLabel"},      {FilePercentLabel, "FilePercentLabel"}, {StatusLabel1, "StatusLabel1"},
      {StatusLabel2, "StatusLabel2"},      {TotalPercentLabel, "TotalPercentLabel"}, {RemainingLabel, "RemainingLabel"},
      {ActionLabel, "ActionLabel"},        {FileLabel, "FileLabel"},               {cbRepeat, "cbRepeat"},
      {rgAction, "rgAction"},              {DestLabel, "DestLabel"},               {laDesc, "laDesc"}};
  for (const auto& [widget, name] : named)
    widget->setObjectName(QString::fromLatin1(name));
  for (int i = 0; i < 5; ++i)
    FActionItems[i]->setObjectName(QStringLiteral("rgAction%1").arg(i));

  tmUpdate = new QTimer(this);
  tmUpdate->setInterval(RedrawMs);
  connect(tmUpdate, &QTimer::timeout, this, &TProgressWindow::TimerTick);
  tmWait = new QTimer(this);
  // One tick per second, since CountDown takes one off a count held in seconds.
  tmWait->setInterval(1000);
  connect(tmWait, &QTimer::timeout, this, &TProgressWindow::CountDown);
  connect(Button, &QPushButton::clicked, this, &TProgressWindow::ButtonClicked);
  connect(PauseBtn, &QToolButton::clicked, this, &TProgressWindow::PauseClicked);
  connect(MinimizeBtn, &QToolButton::clicked, this, &TProgressWindow::MinimizeClicked);
  connect(ViewLogBtn, &QPushButton::clicked, this, &TProgressWindow::ViewLogClicked);
}

// ---------------------------------------------------------------- views

void TProgressWindow::ResetView()
{
  // Brings the values and texts back to the start of a run; ShowProgress, CloseProgress and
  // EndStatus share it. The pause state, the run clock and the visibility of the buttons are left
  // alone, so ShowProgress sets those itself.
  FState.Reset();
  FileProgressBar->SetPosition(0);
  TotalProgressBar->SetPosition(0);
  FileProgressBar->SetStyle(TNewProgressBarStyle::npsNormal);
  TotalLabel->setText(_("Total:"));
  for (QLabel* l : {StatusLabel1, StatusLabel2}) {
    // Removes the outcome colour that OpenStatus put on the status lines, which would otherwise
    // tint the next run's text.
    l->setStyleSheet(QString());
    l->clear();
  }
  StatusLabel2->setVisible(true);
  tmWait->stop();
  FCloseCount = 0;
  FileLabel->clear();
  ActionLabel->clear();
  SpeedLabel->clear();
  RemainingLabel->clear();
  // OpenStatus hides the notice line, so it has to be brought back for the next run.
  NoticeLabel->setVisible(true);
  NoticeLabel->clear();
  NoticeLabel->setToolTip(QString());
  Button->setText(_("Cancel"));
  Button->setDefault(false);
  SetButtonGlyph(Button, glStop);
  FRemaining.Reset();
  FRemainingText.clear();
  FDoneBytes = FDoneFiles = FItemSize = 0;
  FItemIsFile = false;
}

void TProgressWindow::ShowProgress(const TProgressStart& start)
{
  // The control object is borrowed, not owned: the window does not delete it, and it must outlive
  // the clicks that may still reach it.
  FControl = start.Control;
  FCloseWin = false;
  FInStatus = false;
  setWindowTitle(GetProgramTitle(0) + QStringLiteral(" => ") + start.Task);
  FTaskDesc = start.Task;
  FDestination = start.Destination;
  laDesc->setText(start.Description + u':');
  FState.SetSwapped(start.Swapped);
  FilePercentLabel->clear();
  TotalPercentLabel->clear();
  FStopped = false;
  FPaused = false;
  FIsBackup = start.Options.Contains(TProgressOption::poBackup);
  FIsAutoTask = start.Options.Contains(TProgressOption::poAutoTask);
  FSelAction = start.SelectedAction;
  const bool actions = start.Options.Contains(TProgressOption::poAction);
  rgAction->setVisible(actions);
  // The preset is limited to the five radio buttons: 7 selects the last one and -1 selects "None".
  // Without poAction "None" is checked, so a choice left from an earlier run cannot take effect at
  // the end of this one.
  FActionItems[actions ? qBound(0, FSelAction, 4) : 0]->setChecked(true);
  ViewLogBtn->setVisible(false);
  cbRepeat->setVisible(false);
  SetButtonGlyph(PauseBtn, glPause);
  PauseBtn->setToolTip(_("Pause"));
  PauseBtn->setVisible(start.Options.Contains(TProgressOption::poPause));
  MinimizeBtn->setVisible(start.Options.Contains(TProgressOption::poMinimize));
  ResetView();
  Button->setEnabled(true);
  // FPaused and FPausedMs are reset along with the clock, so RunElapsedMs starts from zero.
  FRunClock.start();
  FPausedMs = 0;
  tmUpdate->start();
  // A negative Wait marks a quiet run. The method then returns before the window is placed, but
  // tmUpdate is already running and TimerTick lets a quiet run through, so the texts and the
  // remaining time stay current.
  FQuiet = start.Wait < 0;
  ApplyHeightRule();
  SetDestinationLabel();
  if (FQuiet)
    return;
  UpdateView();
  // While this is set, CloseStatus does nothing, so a request to end a status view cannot disturb
  // a run in progress.
  FAutoUpdate = true;
  FIsActive = true;
  if (!isVisible())
    PlaceOnShow();
}

void TProgressWindow::CloseProgress()
{
  tmUpdate->stop();
  FAutoUpdate = false;
  // Must be cleared before close(): closeEvent refuses to close a window that is active and not in
  // the status view.
  FIsActive = false;
  if (isVisible())
    close();
  ResetView();
}

int TProgressWindow::ShowStatus(const TRunStatusView& view)
{
  // Only a view that is never shown can answer on the caller's thread; a
  // run reaches the window through TQueuedRunObserver, which opens it.
  int result = TStatusResult::NoAction;
  bool answered = false;
  OpenStatus(view, [&](int r) {
    result = r;
    answered = true;
  });
  // The callback refers to locals of this call, so a view still open must be ended before
  // returning. EndStatus runs the callback directly, and result then holds what the buttons show
  // at this moment.
  if (!answered)
    EndStatus(true);
  return result;
}

// Turns the window from progress to outcome. When the view stays open, the method returns with
// done pending and EndStatus calls it later; otherwise done is called before this method returns.
void TProgressWindow::OpenStatus(const TRunStatusView& view, std::function<void(int)> done)
{
  // A view still open from before gets its answer first; otherwise the assignment below would drop
  // its callback and its caller would wait for good.
  EndStatus(true);
  FStatusDone = std::move(done);
  FStatusMode = view.Mode;
  tmUpdate->stop();
  FIsActive = true;
  FAutoUpdate = false;
  // Releases a lock left over from the run. With a value of 1, ButtonClicked would ignore the
  // "Done" button.
  FLockStatus = 0;
  // Set before UpdateView runs, which then leaves the elapsed time as it is and clears the
  // remaining time.
  FInStatus = true;
  // A run that failed or was cancelled keeps the share it reached.
  if (view.Mode == TResultStatus::psOK || view.Mode == TResultStatus::psWarning)
    FState.SetFinalTotal(100);
  setWindowTitle(GetProgramTitle(0) + QStringLiteral(" => ") + FTaskDesc);

  FState.SetSourceType(TSourceSelection::ssNoSrc);
  FState.SetAction(TFileAction::acNone);
  FState.SetActionHint(view.Notice);
  NoticeLabel->setVisible(false);
  TotalLabel->setText(_("Status:"));
  FState.SetStatusLines(view.Status1, view.Status2);
  for (QLabel* l : {StatusLabel1, StatusLabel2})
    l->setStyleSheet(StatusColorSheet(view.Color, palette().color(QPalette::Window)));
  FRemainingText.clear();
  UpdateView();
  FState.RestartStatusRouting();
  FileProgressBar->SetPosition(0);
  FilePercentLabel->clear();

  const int glyph = view.Mode == TResultStatus::psCancel ? glStop : view.Mode == TResultStatus::psOK ? glOk : glWarning;
  if (FPlaySound)
    QApplication::beep();
  PauseBtn->setVisible(false);
  MinimizeBtn->setVisible(false);
  Button->setEnabled(true);
  Button->setText(_("Done"));
  Button->setDefault(true);
  Button->setFocus();
  SetButtonGlyph(Button, glyph);

  int wait = view.Wait;
  // An action the user picked during the run, with none preset, gets the automatic waiting time.
  // With "Shutdown" picked, SelectedAction 0, a wait of 0 and FAutoWaitTime 30, the view counts
  // down from 30 instead of staying open. The group counts as visible just when the window itself
  // is shown, and a cancelled run is left out.
  FSelAction = view.SelectedAction;
  if (view.Mode != TResultStatus::psCancel && wait >= 0 && rgAction->isVisible() && ActionIndex() > 0 &&
      FSelAction == 0)
    wait = FAutoWaitTime;
  // How the wait is read: above 0 the view is shown and counts down, unless WaitNoCountdownOnError
  // is set and the run failed; 0 shows it until the user answers; WaitNever does not show it;
  // another negative value shows it after a failure or cancellation. A warning does not count as
  // failed.
  const bool failed = view.Mode == TResultStatus::psCancel || view.Mode == TResultStatus::psError;
  bool shown = true;
  bool countdown = false;
  if (wait > 0) {
    countdown = !((wait & WaitNoCountdownOnError) && failed);
    // The low 12 bits are the seconds, so the countdown starts at 4095 at most; higher bits are
    // masked off and do not lengthen it.
    if (countdown)
      FCloseCount = wait & 0xFFF;
  } else if (wait == WaitNever) {
    shown = false;
  } else if (wait < 0) {
    shown = failed;
  }
  if (countdown) {
    Button->setText(_("Done") + QStringLiteral(" (") + QString::number(FCloseCount) + QStringLiteral(" s)"));
    tmWait->start();
  }
  FShowLog = false;
  cbRepeat->setChecked(false);

  // Tells EndStatus whether there is a shown view to close.
  FStatusShown = shown;
  if (shown) {
    // "Log" and "Repeat" need a user at the screen, so a view that counts down offers neither;
    // "Repeat" is also left out after a plain success.
    ViewLogBtn->setVisible(!countdown);
    cbRepeat->setVisible(!countdown && view.Mode != TResultStatus::psOK);
    ApplyHeightRule();
    if (!isVisible())
      PlaceOnShow();
    // The window takes the focus when it waits for an answer; one that closes by itself stays in
    // the background.
    if (!countdown) {
      raise();
      activateWindow();
    }
    // FCloseWin is cleared by ShowProgress. If it is already set here, the view is ended at once,
    // just like one that is not shown.
    if (!FCloseWin)
      return;
  }
  EndStatus(false);
}

void TProgressWindow::EndStatus(bool abandon)
{
  if (!FStatusDone)
    return;
  // The callback is taken out before anything else happens. close() below leads to closeEvent,
  // which calls EndStatus again; that inner call finds no callback and returns, so done is called
  // once.
  std::function<void(int)> done = std::exchange(FStatusDone, nullptr);
  if (FStatusShown) {
    FIsActive = false;
    tmWait->stop();
    if (isVisible() && !abandon)
      close();
  }
  // "Repeat" outranks a cancelled run, and that outranks the subsequent action. The log flag is
  // added to whichever code was chosen, so the receiver has to separate it: "Log" after a
  // cancelled run gives Cancelled + ShowLogFlag.
  int result;
  if (cbRepeat->isChecked())
    result = TStatusResult::Repeat;
  else if (FStatusMode == TResultStatus::psCancel)
    result = TStatusResult::Cancelled;
  else
    result = ActionIndexToModalResult(ActionIndex());
  if (FShowLog)
    result += TStatusResult::ShowLogFlag;
  FInStatus = false;
  FIsActive = false;
  if (!abandon)
    ResetView();
  // Called last, when the members already describe an idle window, because the callback may start
  // the next run or open another view.
  done(result);
}

void TProgressWindow::CloseStatus()
{
  if (FAutoUpdate)
    return;
  FCloseWin = true;
  EndStatus(false);
}

void TProgressWindow::StopRun()
{
  if (FControl && !FInStatus) {
    FStopped = true;
    // A held run is released through SetPausedState, not just through FControl, so that the pause
    // clock, the Pause button and Button are brought back in step before the cancel request goes
    // out.
    SetPausedState(false);
    // The argument true equals the answer "Cancel all" in ConfirmCancel.
    FControl->RequestCancel(true);
  }
  if (FInStatus) {
    FCloseWin = true;
    EndStatus(false);
  }
}

// ---------------------------------------------------------------- values

void TProgressWindow::SetDestination(const QString& dest)
{
  FDestination = dest;
  SetDestinationLabel();
}

void TProgressWindow::SetDestinationLabel()
{
  // The room from the label's left edge to the right edge of the file bar. With the bar at x 10,
  // 551 wide, and the label at x 130, that is 551 - 130 + 10 = 431 pixels. The minimum of 40
  // covers calls before the layout has real sizes.
  const int width = qMax(40, FileProgressBar->width() - DestLabel->x() + FileProgressBar->x());
  DestLabel->setText(ShortenText(FDestination, DestLabel->font(), width));
  DestLabel->setToolTip(DestLabel->text() == FDestination ? QString() : FDestination);
}

// An item's size is added to the done amounts when the next item arrives. After a file of 1000
// bytes, the call for the following one brings FDoneBytes to 1000 and FDoneFiles to 1. Items whose
// source is not ssFile, such as folders, add nothing.
void TProgressWindow::UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size)
{
  // The item before this one is done.
  if (FItemIsFile) {
    FDoneBytes += FItemSize;
    ++FDoneFiles;
  }
  FItemIsFile = source == TSourceSelection::ssFile;
  // A negative size counts as 0, so that it cannot lower the sum of bytes done.
  FItemSize = qMax<qint64>(0, size);
  FState.SetSourceType(source);
  FState.SetActionHint(hint);
  // A file without a hint is copied, whatever the folder's scan said; the
  // copy's own reports name packing or encryption.
  if (hint.isEmpty() && FItemIsFile && FState.Action() == TFileAction::acNone)
    FState.SetAction(TFileAction::acCopy);
  FState.SetStepAmount(size);
  // The percentage goes back to 0 before UpdateDoneAmounts multiplies it by the new item's size;
  // with the last file's 100 still in place, the new file would count as finished at once.
  FState.SetStepProgress(0);
  FState.SetPrompt(prompt);
  UpdateDoneAmounts();
}

void TProgressWindow::SetPrompt(const QString& prompt)
{
  FState.SetPrompt(prompt);
}

void TProgressWindow::SetAction(TFileAction action)
{
  FState.SetAction(action);
}

void TProgressWindow::SetStatus(int index, const QString& text)
{
  FState.WriteStatus(index, text);
}

void TProgressWindow::SetProgress(const TProgressValues& values)
{
  // A negative percentage means that this part is not reported, and the values it governs stay as
  // they are. The speed goes with the file percentage, and a file size of 0 or less keeps the
  // earlier one.
  if (values.FilePercent >= 0) {
    FState.SetStepProgress(values.FilePercent);
    if (values.FileSize > 0)
      FState.SetStepAmount(values.FileSize);
    FState.SetSpeed(values.Speed);
  }
  if (values.TotalPercent >= 0) {
    FState.SetTotalProgress(values.TotalPercent);
    FRemaining.Total(values.TotalPercent, RunElapsedMs());
  }
  UpdateDoneAmounts();
}

void TProgressWindow::Progress(const TJobProgress& progress)
{
  const int share = SharePercent(progress);
  // A negative share means there is no percentage to show, so the bar keeps its last value and the
  // estimate gets no new point.
  if (share < 0)
    return;
  FState.SetTotalProgress(share);
  FRemaining.Total(share, RunElapsedMs());
  UpdateDoneAmounts();
}

void TProgressWindow::UpdateDoneAmounts()
{
  // Multiplied before dividing, as these are integers: 2000 bytes at 25 percent give 50000 / 100 =
  // 500, while 25 / 100 taken first would give 0.
  const qint64 current = FItemIsFile ? FItemSize * FState.Values().Single / 100 : 0;
  FRemaining.Done(FDoneBytes + current, FDoneFiles);
}

void TProgressWindow::SetTotalAmount(const QString& text)
{
  FState.SetTotalAmount(text);
}

void TProgressWindow::SetLockStatus(int status)
{
  FLockStatus = status;
}

void TProgressWindow::SetContinuous(bool continuous)
{
  const auto style = continuous ? TNewProgressBarStyle::npsContinuous : TNewProgressBarStyle::npsNormal;
  if (FileProgressBar->Style() != style)
    FileProgressBar->SetStyle(style);
}

// The window has no place for log lines, so these reports end here.
void TProgressWindow::LogLine(const QString& line, int level)
{
  (void)line;
  (void)level;
}

qint64 TProgressWindow::RunElapsedMs() const
{
  if (!FRunClock.isValid())
    return 0;
  // Subtracts the finished pauses and the one now open. After 60000 ms with 10000 ms of earlier
  // pauses and 5000 ms in the current one, the result is 45000. During a pause the run clock and
  // the pause clock grow alike, so the value stands still.
  return FRunClock.elapsed() - FPausedMs - (FPaused && FPauseClock.isValid() ? FPauseClock.elapsed() : 0);
}

QString TProgressWindow::RemainingText() const
{
  return FRemainingText;
}

// ---------------------------------------------------------------- drawing

void TProgressWindow::UpdateView()
{
  const TUpdateStatus& v = FState.Values();
  if (!FInStatus)
    FState.SetElapsed(RunElapsedMs());
  FileLabel->setText(v.Subject);
  // A held run copies nothing: its headline says so rather than the last action.
  ActionLabel->setText(FPaused && !FInStatus ? _("Paused") : v.Action);
  StatusLabel1->setText(v.Status1);
  StatusLabel2->setText(v.Status2);
  SpeedLabel->setText(FInStatus ? v.Speed : FState.SpeedText());
  FileProgressBar->SetPosition(v.Single);
  FilePercentLabel->setText(FState.FilePercentText());
  // The total is limited for the bar alone; the percentage text next to it comes from FState.
  TotalProgressBar->SetPosition(qBound(0, v.Total, 100));
  TotalPercentLabel->setText(FState.TotalPercentText());
  if (!FInStatus) {
    const QString left = RemainingTimeText(FRemaining.RemainingMs(RunElapsedMs()));
    FRemainingText = left;
    RemainingLabel->setText(left.isEmpty() ? QString() : _("Remaining time:") + u' ' + left);
  } else {
    RemainingLabel->clear();
  }
  ShowPromptLine();
  // This runs on each redraw, so the conditions matter: raising the window while a question is
  // open could cover its message box, and raising it after the user minimised it would work
  // against them.
  if (isVisible() && FLockStatus == 0 && !FMinimized && FShowOnTop)
    raise();
}

void TProgressWindow::ShowPromptLine()
{
  const QString& prompt = FState.Values().Notice;
  const int width = qMax(40, NoticeLabel->width());
  const QFontMetrics fm(NoticeLabel->font());
  // Paths lose folders in the middle; a name without folders keeps its tail.
  QString shown = prompt.contains(u'/') ? ShortenText(prompt, NoticeLabel->font(), width) : prompt;
  if (fm.horizontalAdvance(shown) > width) {
    // A long name without folders: its tail is what tells files apart.
    shown = prompt;
    // Cuts three characters at a time from the front until the rest fits behind the dots, but
    // stops once nine or fewer remain: a name of 20 characters shrinks to 17, 14, 11 and at the
    // least 8. The limit keeps a very narrow label from emptying the name.
    while (shown.size() > 9 && fm.horizontalAdvance(QStringLiteral("...") + shown) >= width)
      shown.remove(0, 3);
    shown.prepend(QStringLiteral("..."));
  }
  NoticeLabel->setText(shown);
  NoticeLabel->setToolTip(shown.size() != prompt.size() ? prompt : QString());
}

void TProgressWindow::TimerTick()
{
  if (!isVisible() && !FQuiet)
    return;
  UpdateView();
  const QString caption = GetProgramTitle(0) + QStringLiteral(" => ") + FTaskDesc;
  // The taskbar button shows the progress while the window is in the background.
  setWindowTitle(isActiveWindow() ? caption
                                  : QString::number(FState.Values().Total) + QStringLiteral("% => ") +
                                        DestLabel->text());
}

// A count of 3 shows 2, 1 and 0 on successive ticks, and the view closes on the third. It ends
// through CloseStatus and so gives the same result as a click on "Done".
void TProgressWindow::CountDown()
{
  --FCloseCount;
  Button->setText(_("Done") + QStringLiteral(" (") + QString::number(qMax(0, FCloseCount)) + QStringLiteral(" s)"));
  if (FCloseCount <= 0) {
    tmWait->stop();
    CloseStatus();
  }
}

void TProgressWindow::SetButtonGlyph(QAbstractButton* button, int glyph)
{
  static const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_BrowserStop, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_DialogApplyButton, QStyle::SP_MediaPlay,
                                                   QStyle::SP_MediaPause};
  button->setIcon(style()->standardIcon(pixmaps[glyph]));
}

// Radio buttons with the same parent exclude each other, so the first checked one is the choice.
// Without a checked one the result is 0, "None".
int TProgressWindow::ActionIndex() const
{
  for (int i = 0; i < 5; ++i)
    if (FActionItems[i]->isChecked())
      return i;
  return 0;
}

// ---------------------------------------------------------------- buttons

void TProgressWindow::ButtonClicked()
{
  // One button serves several states, tested in this order: nothing while a question is open,
  // "Done" in the status view, the end of a program wait under lock 2, and otherwise the cancel
  // question. The status view needs no control object, so it is tested before FControl.
  if (FLockStatus == 1)
    return;
  if (FInStatus) {
    FCloseWin = true;
    EndStatus(false);
    return;
  }
  if (!FControl)
    return;
  if (FLockStatus == 2) {
    FControl->EndProgramWait();
    return;
  }
  // The run is held while the question is open. This goes straight to FControl and not through
  // SetPausedState, so the pause display does not change and the time spent on the question counts
  // as run time.
  FControl->SetPaused(true);
  tmUpdate->stop();
  bool all = false;
  if (ConfirmCancel(all)) {
    FStopped = true;
    // The hold is lifted before the cancel request, in the same order as in StopRun.
    FControl->SetPaused(false);
    FControl->RequestCancel(all);
  } else {
    FControl->SetPaused(false);
  }
  tmUpdate->start();
}

bool TProgressWindow::ConfirmCancel(bool& all)
{
  const QPoint at = mapToGlobal(Button->geometry().topRight());
  if (!FIsAutoTask)
    return ConfirmMessageAt(at - QPoint(0, 120), _("Do you really want to cancel the action?"), TMsgDlgBtn::mbNo,
                            TDefaultMonitor::dmActiveForm);
  // The result is the index of the button: 0 cancels the current task, 1 cancels the whole batch
  // as well, and anything else, such as "Continue", lets the run go on. A run without poAutoTask
  // is asked above with a plain yes or no and leaves all at the caller's false.
  const int choice =
      ChooseButtonAt(mapToGlobal(Button->geometry().bottomRight()), windowTitle(),
                     _("An automatic backup is running!\r\nDo you really want to cancel?"), TMsgDlgType::mtConfirmation,
                     false, {_("Only current"), _("Cancel all")}, QString(), 0, 0, _("Continue"));
  all = choice == 1;
  return choice == 0 || choice == 1;
}

void TProgressWindow::PauseClicked()
{
  // Only a run in progress can be held.
  if (FLockStatus != 0 || FInStatus || !FIsActive || !FControl)
    return;
  SetPausedState(!FPaused);
}

void TProgressWindow::SetPausedState(bool paused)
{
  // StopRun calls this without checking the state first. Without this return, a repeated pause
  // would restart FPauseClock and lose the time already waited.
  if (paused == FPaused)
    return;
  FPaused = paused;
  if (paused) {
    FPauseClock.start();
  } else if (FPauseClock.isValid()) {
    // Moves the finished pause into the sum: pauses of 4 and 6 seconds leave FPausedMs at 10000.
    // The clock is then invalidated, so the same pause cannot be added twice.
    FPausedMs += FPauseClock.elapsed();
    FPauseClock.invalidate();
  }
  if (FControl)
    FControl->SetPaused(paused);
  PauseBtn->setToolTip(paused ? _("Continue") : _("Pause"));
  SetButtonGlyph(PauseBtn, paused ? glContinue : glPause);
  FileProgressBar->Pause(paused);
  Button->setEnabled(!paused);
  UpdateView();
}

void TProgressWindow::MinimizeClicked()
{
  if (FLockStatus != 0 || !FControl)
    return;
  // Set before the window is minimised, so that the next redraw does not raise it again;
  // changeEvent clears it when the window is restored.
  FMinimized = true;
  showMinimized();
}

void TProgressWindow::ViewLogClicked()
{
  // This just notes the wish. The log is not opened here: EndStatus adds ShowLogFlag to the
  // result, and the receiver of the callback acts on it.
  FShowLog = true;
  FCloseWin = true;
  EndStatus(false);
}

void TProgressWindow::ViewLog(const QString& logFile)
{
  if (FLogViewer)
    FLogViewer(logFile);
}

void TProgressWindow::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_F11) {
    if (FInStatus) {
      QString text = ActionLabel->text() + QStringLiteral(": ") + StatusLabel1->text();
      if (!StatusLabel2->text().trimmed().isEmpty())
        text += QStringLiteral("\r\n") + StatusLabel2->text();
      InfoMessage(text);
    } else {
      InfoMessage(_("Total progress") + QStringLiteral(": ") + TotalPercentLabel->text());
    }
    return;
  }
  // During the run Escape takes the same way as a click on Button, including its locks and the
  // cancel question.
  if (event->key() == Qt::Key_Escape && !FInStatus) {
    ButtonClicked();
    return;
  }
  // The finished run answers as a dialog does: Enter and Space press the
  // focused button or Done, Escape is Done.
  const int key = event->key();
  if (FInStatus && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    // The cast yields null for a focused check box, radio button or tool button, so with those
    // Enter presses "Done" instead of toggling something.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (key != Qt::Key_Escape && focused && focused->isVisible() && focused->isEnabled())
      focused->click();
    else
      Button->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- questions

TJobAnswer TProgressWindow::Ask(const TJobQuestion& question, TModalResult& button)
{
  // The earlier lock is put back afterwards rather than cleared: if the run was waiting for a
  // program with lock 2, a click on Button still ends that wait once the question is answered.
  const int lock = FLockStatus;
  FLockStatus = 1;
  button = ShowMessageBox(MainFormCenter, question.Text, question.Delay, question.Type, question.DefaultButton,
                          TDefaultMonitor::dmActiveForm);
  FLockStatus = lock;
  return AnswerOfButton(button);
}

TJobAnswer TProgressWindow::AskPassword(const TPasswordQuestion& question, QString& password)
{
  const int lock = FLockStatus;
  FLockStatus = 1;
  // A hidden window, as in a quiet run, has no useful place on the screen, so the dialog then goes
  // to the main form's centre.
  const QPoint at = isVisible() ? mapToGlobal(QPoint(40, 40)) : MainFormCenter;
  const bool ok = question.Confirm
                      ? InputNewPasswordAt(at, question.Title, password, true, false, question.MinLength)
                      : AskPasswordAt(at, question.Title, question.Prompt, password);
  FLockStatus = lock;
  return ok ? TJobAnswer::Ok : TJobAnswer::Cancel;
}

// ---------------------------------------------------------------- report mail

void TProgressWindow::ShowMailStatus(const QString& text)
{
  // The window is created with the first mail and kept afterwards; CloseMailStatus merely hides
  // it. Before that first call, SetMailProgress does nothing and MailCancelled answers false.
  if (!FMailStatus)
    FMailStatus = std::make_unique<TStatusWindow>();
  FMailStatus->ShowStatus(MainFormCenter, windowTitle(), text, true, -1);
}

void TProgressWindow::SetMailProgress(int percent)
{
  if (FMailStatus)
    FMailStatus->SetProgress(percent);
}

bool TProgressWindow::MailCancelled()
{
  return FMailStatus && FMailStatus->Stopped();
}

void TProgressWindow::CloseMailStatus()
{
  if (FMailStatus)
    FMailStatus->hide();
}

// ---------------------------------------------------------------- position

namespace {

// The window's places on one screen and on several, and its width.
struct TStatusPlaces {
  QPoint Single;
  QPoint Multi;
  int Width = 0;
};

using TStatusRow = TSettingRow<TStatusPlaces>;

// The place and the axis are template arguments, so each combination is a plain function that a
// settings row can hold: PlaceGet<&S::Multi, true> returns Multi.x(), the value stored as "Left2".
template <QPoint TStatusPlaces::*Place, bool X>
int PlaceGet(const TStatusPlaces& p)
{
  return X ? (p.*Place).x() : (p.*Place).y();
}

template <QPoint TStatusPlaces::*Place, bool X>
void PlaceSet(TStatusPlaces& p, int v)
{
  if (X)
    (p.*Place).setX(v);
  else
    (p.*Place).setY(v);
}

// A coordinate of a place; missing, it keeps the window's.
template <QPoint TStatusPlaces::*Place, bool X>
TStatusRow PlaceRow(const QString& key)
{
  return {.Key = key, .Kind = TRowKind::Number, .Get = PlaceGet<Place, X>, .Set = PlaceSet<Place, X>,
          .KeepsValue = true};
}

// In the order they are written; a missing width keeps the window's.
const std::vector<TStatusRow>& StatusRows()
{
  using S = TStatusPlaces;
  static const std::vector<TStatusRow> rows{
      PlaceRow<&S::Single, false>(QStringLiteral("Top")),
      PlaceRow<&S::Multi, false>(QStringLiteral("Top2")),
      PlaceRow<&S::Single, true>(QStringLiteral("Left")),
      PlaceRow<&S::Multi, true>(QStringLiteral("Left2")),
      SettingRows::Kept(SettingRows::Number<TStatusRow, &S::Width>(QStringLiteral("Width"), 0)),
  };
  return rows;
}

}  // namespace

void TProgressWindow::LoadFromIni(const QString& iniName)
{
  // Stored even when empty, because an empty name is also what keeps SaveToIni from writing.
  FIniName = iniName;
  if (iniName.isEmpty())
    return;
  TMemIniFile ini(iniName);
  const QString section = QStringLiteral("StatusWindow");
  // Filled with the present values first, so keys missing from the file change nothing.
  TStatusPlaces places{FPos1, FPos2, width()};
  ReadSettingRows(StatusRows(), TIniSettingSource(ini), section, places);
  FPos1 = places.Single;
  FPos2 = places.Multi;
  const int w = places.Width;
  // A width below half the present one is ignored, which also covers 0 and negative values: at 571
  // wide, 285 is accepted and 284 is not. Positions are taken as read here, since PlaceOnShow fits
  // them to the screen.
  if (w >= width() / 2)
    resize(w, height());
}

void TProgressWindow::SaveToIni()
{
  if (FIniName.isEmpty())
    return;
  TMemIniFile ini(FIniName);
  const QString section = QStringLiteral("StatusWindow");
  WriteSettingRows(StatusRows(), TSettingSink(ini), section, TStatusPlaces{FPos1, FPos2, width()});
  ini.UpdateFile();
}

void TProgressWindow::ResetPosition()
{
  // The move is needed besides the stored places: closeEvent records the window's actual position,
  // so without it the next close would bring the old place back.
  move(50, 50);
  FPos1 = FPos2 = QPoint(50, 50);
}

void TProgressWindow::ResetSize()
{
  resize(FDefWidth, height());
  ApplyHeightRule();
}

void TProgressWindow::WriteVersion(const QString& version, const QString& user)
{
  VersionLabel->setText(version);
  UserLabel->setText(user);
}

// The height follows from the widgets now visible and is fixed, leaving the width to the user. It
// has to be called again after rows are shown or hidden; activating the layout first makes the
// size hint take those changes into account.
void TProgressWindow::ApplyHeightRule()
{
  if (QLayout* l = layout())
    l->activate();
  setFixedHeight(sizeHint().height());
}

void TProgressWindow::PlaceOnShow()
{
  ApplyHeightRule();
  // One screen and several screens have separate places, so a position on a second monitor
  // survives a session without it. RememberPosition must use the same test.
  const bool single = QGuiApplication::screens().size() < 2;
  QPoint pos = single ? FPos1 : FPos2;
  QScreen* screen = single ? QGuiApplication::primaryScreen() : ScreenNearest(pos);
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize size = frameGeometry().size().expandedTo(QSize(width(), height()));
  // A parallel instance gets a tiled position computed from its number. Otherwise the stored place
  // is moved into the work area, which matters when the screen layout or resolution has changed
  // since it was saved.
  pos = FInstance >= 1 ? TiledPosition(FInstance, area, size) : KeepInWorkArea(pos, size, area);
  move(pos);
  FMinimized = false;
  show();
  UpdateView();
}

void TProgressWindow::RememberPosition()
{
  if (QGuiApplication::screens().size() < 2)
    FPos1 = pos();
  else
    FPos2 = pos();
}

void TProgressWindow::closeEvent(QCloseEvent* event)
{
  if (FIsActive && !FInStatus) {
    // The run goes on: closing the window is not how it stops.
    event->ignore();
    return;
  }
  setWindowTitle(GetProgramTitle(0));
  RememberPosition();
  // A parallel instance sits at its tiled place, and saving that would overwrite the position the
  // user chose for the main one.
  if (FInstance < 1)
    SaveToIni();
  FCloseWin = true;
  QWidget::closeEvent(event);
  // Closing the window in the status view gives the same answer as "Done". When EndStatus itself
  // caused the close, the callback is already taken and this call does nothing.
  EndStatus(false);
}

void TProgressWindow::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  // Both texts were cut to the old width, so they are cut anew from the full destination and
  // prompt.
  SetDestinationLabel();
  ShowPromptLine();
}

void TProgressWindow::changeEvent(QEvent* event)
{
  // Restoring the window, for example from the taskbar, clears the flag and lets UpdateView raise
  // it again.
  if (event->type() == QEvent::WindowStateChange && !isMinimized())
    FMinimized = false;
  QWidget::changeEvent(event);
}
