#include "scheduling/forms/AdvancedScheduleDlg.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ProgramState.h"
#include "scheduling/forms/UnitField.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/TimeSlotDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QCheckBox* NamedBox(const QString& text, const char* name, QWidget* parent)
{
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

void AddUnitRow(QGridLayout* grid, int row, const QString& caption, TUnitField* field)
{
  auto* label = new QLabel(caption);
  label->setBuddy(field->Edit);
  grid->addWidget(label, row, 0);
  auto* line = new QHBoxLayout;
  line->setSpacing(2);
  line->addWidget(field->Edit);
  line->addWidget(field->UpDown);
  line->addWidget(field->UnitBox);
  line->addStretch(1);
  grid->addLayout(line, row, 1);
}

// The same minute (a difference well below one second).
bool SameMinute(TDateTime a, TDateTime b)
{
  return std::fabs(std::floor(a * 1440.0 + 1e-6) - std::floor(b * 1440.0 + 1e-6)) < 0.5;
}

}  // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
  setObjectName(QStringLiteral("AdvancedScheduleDialog"));
  setWindowTitle(QStringLiteral("Advanced Schedule Options"));
  auto* gbTrigger = new QGroupBox(QStringLiteral("Schedule"), this);
  auto* gbSettings = new QGroupBox(QStringLiteral("Settings"), this);

  cbExpire = NamedBox(QStringLiteral("Expire:"), "cbExpire", gbTrigger);
  dpExpire = DatePicker(gbTrigger);
  dpExpire->setObjectName(QStringLiteral("dpExpire"));
  dtExpire = new QTimeEdit(gbTrigger);
  dtExpire->setObjectName(QStringLiteral("dtExpire"));
  dtExpire->setDisplayFormat(TnPickerTimeFormat);
  cbRepeat = NamedBox(QStringLiteral("Repeat task:"), "cbRepeat", gbTrigger);
  paRepeat = new QWidget(gbTrigger);
  paRepeat->setObjectName(QStringLiteral("paRepeat"));
  const QVector<TTimeUnit> repeatUnits{TTimeUnit::Hours, TTimeUnit::Minutes};
  Interval = new TUnitField(paRepeat, "edInterval", "udInterval", "cbRepUnit", repeatUnits, RepeatUnitChoice, 1);
  Duration = new TUnitField(paRepeat, "edDuration", "udDuration", "cbDurUnit", repeatUnits, RepeatUnitChoice, 0);
  cbStopAtEnd = NamedBox(QStringLiteral("Stop all running tasks at end of repetition duration"), "cbStopAtEnd", paRepeat);
  auto* repeatGrid = new QGridLayout(paRepeat);
  repeatGrid->setContentsMargins(20, 0, 0, 0);
  AddUnitRow(repeatGrid, 0, QStringLiteral("Every:"), Interval);
  AddUnitRow(repeatGrid, 1, QStringLiteral("for a duration of:"), Duration);
  repeatGrid->addWidget(cbStopAtEnd, 2, 0, 1, 2);

  auto* trigger = new QVBoxLayout(gbTrigger);
  auto* expire = new QHBoxLayout;
  expire->addWidget(cbExpire);
  expire->addWidget(dpExpire);
  expire->addWidget(dtExpire);
  expire->addStretch(1);
  trigger->addLayout(expire);
  trigger->addWidget(cbRepeat);
  trigger->addWidget(paRepeat);
  trigger->addStretch(1);

  cbLimit = NamedBox(QStringLiteral("Stop task if it runs longer than:"), "cbLimit", gbSettings);
  paLimit = new QWidget(gbSettings);
  paLimit->setObjectName(QStringLiteral("paLimit"));
  Limit = new TUnitField(paLimit, "edLimit", "udLimit", "cbLimitUnit",
                         {TTimeUnit::Days, TTimeUnit::Hours, TTimeUnit::Minutes}, LimitUnitChoice, 1);
  auto* limitRow = new QHBoxLayout(paLimit);
  limitRow->setContentsMargins(20, 0, 0, 0);
  limitRow->setSpacing(2);
  limitRow->addWidget(Limit->Edit);
  limitRow->addWidget(Limit->UpDown);
  limitRow->addWidget(Limit->UnitBox);
  limitRow->addStretch(1);
  cbReRun = NamedBox(QStringLiteral("Run task as soon as possible after a scheduled start is missed"), "cbReRun",
                     gbSettings);
  cbPower = NamedBox(QStringLiteral("Start the task only if the computer is on AC power"), "cbPower", gbSettings);
  cbOnBatteries = NamedBox(QStringLiteral("Stop if the computer switches to battery power"), "cbOnBatteries", gbSettings);
  cbWakeUp = NamedBox(QStringLiteral("Wake the computer to run this task"), "cbWakeUp", gbSettings);
  cbNetwork = NamedBox(QStringLiteral("Start the task only if a network connection is available"), "cbNetwork",
                       gbSettings);
  auto* settings = new QVBoxLayout(gbSettings);
  settings->addWidget(cbLimit);
  settings->addWidget(paLimit);
  settings->addWidget(cbReRun);
  settings->addWidget(cbPower);
  auto* battery = new QHBoxLayout;
  battery->setContentsMargins(20, 0, 0, 0);
  battery->addWidget(cbOnBatteries);
  settings->addLayout(battery);
  settings->addWidget(cbWakeUp);
  settings->addWidget(cbNetwork);
  settings->addStretch(1);

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  auto* columns = new QHBoxLayout;
  columns->addWidget(gbTrigger);
  columns->addWidget(gbSettings);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));

  connect(cbExpire, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::cbExpireClick);
  connect(cbRepeat, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::cbRepeatClick);
  connect(cbLimit, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::cbLimitClick);
  connect(cbPower, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::cbPowerClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  dpExpire->setDateTime(PickerValue(NowDateTime()));
  dtExpire->setTime(QTime(12, 0));
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

TDateTime TAdvancedScheduleDialog::ShownExpiry() const
{
  const QTime t = dtExpire->time();
  return WholeDays(dpExpire) + (t.hour() * 60 + t.minute()) / 1440.0;
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings& adv)
{
  cbExpire->setChecked(adv.UseEndDate);
  if (adv.UseEndDate) {
    dpExpire->setDateTime(PickerValue(adv.EndDate));
    dtExpire->setTime(QTime(0, 0).addSecs(int(std::lround((adv.EndDate - std::floor(adv.EndDate)) * 86400.0))));
  } else {
    dpExpire->setDateTime(PickerValue(NowDateTime() + (QDate::isLeapYear(QDate::currentDate().year()) ? 366 : 365)));
    dtExpire->setTime(QTime(12, 0));
  }
  const TDateTime shownAtStart = ShownExpiry();
  cbExpireClick();
  cbRepeat->setChecked(adv.RepeatTask);
  Interval->Show(MinutesToUnit(adv.MinutesInterval, false));
  Duration->Show(MinutesToUnit(adv.MinutesDuration, false));
  cbStopAtEnd->setChecked(adv.StopEndDuration);
  cbRepeatClick();
  cbLimit->setChecked(adv.UseLimit);
  Limit->Show(MinutesToUnit(adv.MinutesLimit, true));
  cbLimitClick();
  cbReRun->setChecked(adv.ReRun);
  cbPower->setChecked(adv.PowerOnly);
  cbOnBatteries->setEnabled(adv.PowerOnly);
  cbOnBatteries->setChecked(adv.PowerOnly && adv.StopBattery);
  cbWakeUp->setChecked(adv.WakeUp);
  cbNetwork->setChecked(adv.NetworkOnly);
  if (!KitDialogMayShow(windowTitle()) || exec() != QDialog::Accepted)
    return false;
  adv.UseEndDate = cbExpire->isChecked();
  // Pickers the user left alone keep the stored end to the second.
  const TDateTime shown = ShownExpiry();
  if (adv.UseEndDate && !(SameMinute(shown, shownAtStart) && SameMinute(adv.EndDate, shownAtStart)))
    adv.EndDate = shown;
  adv.RepeatTask = cbRepeat->isChecked();
  adv.MinutesInterval = int(Interval->Minutes());
  adv.MinutesDuration = int(Duration->Minutes());
  adv.StopEndDuration = cbStopAtEnd->isChecked();
  adv.UseLimit = cbLimit->isChecked();
  adv.MinutesLimit = int(Limit->Minutes());
  adv.ReRun = cbReRun->isChecked();
  adv.PowerOnly = cbPower->isChecked();
  adv.StopBattery = cbOnBatteries->isChecked();
  adv.WakeUp = cbWakeUp->isChecked();
  adv.NetworkOnly = cbNetwork->isChecked();
  return true;
}

void TAdvancedScheduleDialog::cbExpireClick()
{
  dpExpire->setEnabled(cbExpire->isChecked());
  dtExpire->setEnabled(cbExpire->isChecked());
}

void TAdvancedScheduleDialog::cbRepeatClick()
{
  paRepeat->setEnabled(cbRepeat->isChecked());
}

void TAdvancedScheduleDialog::cbLimitClick()
{
  Limit->SetEnabled(cbLimit->isChecked());
}

void TAdvancedScheduleDialog::cbPowerClick()
{
  cbOnBatteries->setEnabled(cbPower->isChecked());
  cbOnBatteries->setChecked(cbPower->isChecked());
}

void TAdvancedScheduleDialog::keyPressEvent(QKeyEvent* event)
{
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

bool EditAdvancedSettings(TAdvancedSettings& adv)
{
  TAdvancedScheduleDialog dialog;
  return dialog.Execute(adv);
}
