/*
 * Builds the schedule dialog in code and runs it on a working copy, FForm, so that a cancelled
 * edit leaves the caller's schedule alone. Execute derives FForm from the schedule, ShowForm
 * paints the controls from it, and the handlers change FForm through the rule functions and paint
 * again where other controls may follow. The rule functions need the day in FToday, so Execute
 * sets it before the first click can arrive. StoreRotationForm writes the result back once the
 * dialog was accepted.
 */
#include "main/forms/RotationDlg.h"

#include "backup/TaskEnums.h"
#include "foundation/DayNames.h"
#include "foundation/Translation.h"
#include "ui/DialogKit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString StartOnText(const QString& day)
{
  return _("On next ") + day;
}

}  // namespace

TScheduleDialog::TScheduleDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ScheduleDialog"));
  setWindowTitle(_("Alternating schedule"));
  BuildForm();
  SetupKitDialog(this, kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

void TScheduleDialog::BuildForm()
{
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;

  FRecurrenceBox = new QGroupBox(_("Recurrence"), this);
  auto* recurrence = new QGridLayout(FRecurrenceBox);
  rgSched = new QButtonGroup(this);
  const QStringList recurrences{_("None"), _("Daily"), _("Weekly"), _("1 per week")};
  // The position in the list is the button id, and so the recurrence number that rgSchedClick
  // receives and ShowForm looks up. The grid fills downwards: ids 0 and 1 in the left column, 2
  // and 3 in the right.
  for (int i = 0; i < recurrences.size(); ++i) {
    auto* rb = new QRadioButton(recurrences[i], FRecurrenceBox);
    rgSched->addButton(rb, i);
    recurrence->addWidget(rb, i % 2, i / 2);
  }
  top->addWidget(FRecurrenceBox, 1);

  auto* steps = new QGridLayout;
  reAktZyk = new QSpinBox(this);
  reAktZyk->setObjectName(QStringLiteral("reAktZyk"));
  reAktZyk->setToolTip(_("Number of current cycle"));
  reZyklus = new QSpinBox(this);
  reZyklus->setObjectName(QStringLiteral("reZyklus"));
  reZyklus->setToolTip(_("Number of recurrent cycles"));
  reZyklus->setRange(1, 31);
  reZyklus->setValue(7);
  steps->addWidget(new QLabel(_("Current step:"), this), 0, 0);
  steps->addWidget(reAktZyk, 0, 1);
  steps->addWidget(new QLabel(_("Steps per cycle:"), this), 1, 0);
  steps->addWidget(reZyklus, 1, 1);
  top->addLayout(steps);
  layout->addLayout(top);

  FModeBox = new QGroupBox(_("Backup mode"), this);
  auto* modes = new QVBoxLayout(FModeBox);
  rgMode = new QButtonGroup(this);
  const QStringList modeTexts{_("As defined in task"), _("1x As defined in task + Differential"),
                              _("1x As defined in task + Incremental"), _("2x As defined in task + Differential"),
                              _("2x As defined in task + Incremental")};
  // Ids 0 to 4 here are the range to which ShowForm limits the mode.
  for (int i = 0; i < modeTexts.size(); ++i) {
    auto* rb = new QRadioButton(modeTexts[i], FModeBox);
    rgMode->addButton(rb, i);
    modes->addWidget(rb);
  }
  layout->addWidget(FModeBox);

  auto* bottom = new QHBoxLayout;
  gbFull = new QGroupBox(_("Full backup on"), this);
  auto* full = new QVBoxLayout(gbFull);
  cbFull = new QComboBox(gbFull);
  cbFull->setObjectName(QStringLiteral("cbFull"));
  cbFull->setToolTip(_("Day of week"));
  // Day names count from 1, combo positions from 0: position 0 holds day 1. FForm.FullDay stores
  // the position.
  for (int day = 1; day <= 7; ++day)
    cbFull->addItem(GetLongDayName(day));
  full->addWidget(cbFull);
  full->addStretch(1);
  gbStart = new QGroupBox(_("Start backup cycle"), this);
  auto* start = new QVBoxLayout(gbStart);
  rbImmediate = new QRadioButton(_("Immediately"), gbStart);
  rbSched = new QRadioButton(gbStart);
  start->addWidget(rbImmediate);
  start->addWidget(rbSched);
  bottom->addWidget(gbFull, 1);
  bottom->addWidget(gbStart, 1);
  layout->addLayout(bottom);

  OKBtn = new QPushButton(_("OK"), this);
  CancelBtn = new QPushButton(_("Cancel"), this);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));

  // Connected last: filling cbFull already changes its index, and cbFullChange would then use
  // rbSched before it exists. The groups report idClicked for user clicks, not for setChecked, so
  // ShowForm need not block them.
  connect(rgSched, &QButtonGroup::idClicked, this, &TScheduleDialog::rgSchedClick);
  connect(rgMode, &QButtonGroup::idClicked, this, &TScheduleDialog::rgModeClick);
  connect(reZyklus, &QSpinBox::valueChanged, this, &TScheduleDialog::reZyklusChange);
  connect(reAktZyk, &QSpinBox::valueChanged, this, [this](int value) { FForm.Current = value; });
  connect(cbFull, &QComboBox::currentIndexChanged, this, &TScheduleDialog::cbFullChange);
  connect(rbImmediate, &QRadioButton::clicked, this, [this] { ChooseStart(FForm, true); });
  connect(rbSched, &QRadioButton::clicked, this, [this] { ChooseStart(FForm, false); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TScheduleDialog::ShowForm()
{
  // The spin boxes and the combo box signal changes made by code too. Unblocked, painting would
  // call the handlers, which change FForm and paint again.
  const QSignalBlocker blockSteps(reZyklus), blockCurrent(reAktZyk), blockDay(cbFull);
  const TRotationForm& f = FForm;
  rgSched->button(f.Recurrence)->setChecked(true);
  rgMode->button(qBound(0, f.Mode, 4))->setChecked(true);
  FModeBox->setEnabled(f.ModeEnabled);
  // The range goes first, because setValue cuts a value to the range in force.
  reZyklus->setRange(1, f.StepsMax);
  reZyklus->setValue(f.Steps);
  reZyklus->setEnabled(f.StepsEnabled);
  // A current step above the allowed maximum stays visible: with CurrentMax 7 and Current 9 the
  // range becomes 1 to 9.
  reAktZyk->setRange(1, qMax(f.CurrentMax, f.Current));
  reAktZyk->setValue(f.Current);
  reAktZyk->setEnabled(f.CurrentEnabled);
  cbFull->setCurrentIndex(f.FullDay);
  rbSched->setText(StartOnText(cbFull->currentText()));
  (f.StartImmediately ? rbImmediate : rbSched)->setChecked(true);
  // isVisibleTo also answers before the dialog is on screen, when Execute paints the first time.
  // The height is adjusted only on a change, so a size the user chose survives other repaints.
  if (gbFull->isVisibleTo(this) != f.FullVisible) {
    gbFull->setVisible(f.FullVisible);
    gbStart->setVisible(f.FullVisible);
    // No empty room where the full-backup day was.
    layout()->activate();
    resize(width(), sizeHint().height());
  }
}

bool TScheduleDialog::Execute(TSchedule& schedule, TDateTime today)
{
  FToday = today;
  FForm = RotationFormOf(schedule, today);
  ShowForm();
  // A dialog that may not be shown counts as cancelled.
  if (!KitDialogMayShow(windowTitle()) || exec() != QDialog::Accepted)
    return false;
  StoreRotationForm(FForm, schedule, today);
  return true;
}

void TScheduleDialog::rgSchedClick(int recurrence)
{
  ChangeRecurrence(FForm, recurrence, FToday);
  ShowForm();
}

void TScheduleDialog::reZyklusChange(int steps)
{
  ChangeSteps(FForm, steps, FToday);
  ShowForm();
}

void TScheduleDialog::rgModeClick(int mode)
{
  ChangeRotationMode(FForm, mode, FToday);
  ShowForm();
}

// Needs no ShowForm: of the controls, just the caption of rbSched repeats the day.
void TScheduleDialog::cbFullChange(int day)
{
  FForm.FullDay = day;
  rbSched->setText(StartOnText(cbFull->currentText()));
}

void TScheduleDialog::keyPressEvent(QKeyEvent* event)
{
  // The hint key is tried first; what it does not take goes to QDialog, which handles Enter and
  // Escape.
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

bool EditSchedule(TSchedule& schedule, TDateTime today)
{
  TScheduleDialog dialog;
  return dialog.Execute(schedule, today);
}
