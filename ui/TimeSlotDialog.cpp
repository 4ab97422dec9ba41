/*
 * Asks the user for a time slot and writes the answer into the caller's TTimePeriod. The
 * constructor builds the controls once; Execute presets them, runs the dialog and reads them back
 * after OK. Each click on a mode button runs UpdateControls, which hides the controls that depend
 * on the mode and places those of the chosen one. FromDate serves as a date picker and as a time
 * picker, and FDayTime holds the time of day while it shows dates.
 */
#include "ui/TimeSlotDialog.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramState.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Rows of the slot group, in screen order; the controls of a mode stand in its row.
enum TSlotRow { rowAll, rowNewer, rowOlder, rowSpan, rowToday, rowPrevDays, rowLastDays };
enum TSlotColumn { colButton, colLabel, colControl, colUnit };

// No separate flag records the role of the picker: its display format is the mark, so changing the
// format also changes how KeepDayTime and FromDateChange treat it.
bool TimePickerShown(const QDateTimeEdit* picker)
{
  return picker->displayFormat() == TnPickerTimeFormat;
}

}  // namespace

// The fraction of a TDateTime is the time of day, so floor leaves midnight: 45000.75 becomes day
// 45000.
QDateTime PickerValue(TDateTime day)
{
  return UtcQtFromDateTime(std::floor(day));
}

TDateTime WholeDays(const QDateTimeEdit* picker)
{
  return std::floor(DateTimeFromQt(picker->dateTime()));
}

QDateTimeEdit* DatePicker(QWidget* parent)
{
  auto* picker = new QDateTimeEdit(parent);
  picker->setTimeSpec(Qt::UTC);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(TnPickerDateFormat);
  picker->setToolTip(QStringLiteral("Select date"));
  return picker;
}

// Members are initialised in the order of their declaration: gbTimeSlot comes early because the
// buttons and pickers take it as parent, while reDays and udDays stay null until the body, since
// their parent FDaysBox is built last.
TTimeSlotDialog::TTimeSlotDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      gbTimeSlot(new QGroupBox(QStringLiteral("Time slot"), this)),
      rbTmAll(new QRadioButton(QStringLiteral("All"), gbTimeSlot)),
      rbTmNewer(new QRadioButton(QStringLiteral("All since"), gbTimeSlot)),
      rbTmOlder(new QRadioButton(QStringLiteral("All before"), gbTimeSlot)),
      rbTmSpan(new QRadioButton(QStringLiteral("Time period"), gbTimeSlot)),
      rbTmToday(new QRadioButton(QStringLiteral("Today from"), gbTimeSlot)),
      rbTmPrevDays(new QRadioButton(QStringLiteral("Older than"), gbTimeSlot)),
      rbTmLastDays(new QRadioButton(QStringLiteral("Not older than"), gbTimeSlot)),
      FromDate(DatePicker(gbTimeSlot)),
      ToDate(DatePicker(gbTimeSlot)),
      lbFrom(new QLabel(QStringLiteral("from:"), gbTimeSlot)),
      lbTo(new QLabel(QStringLiteral("to:"), gbTimeSlot)),
      reDays(nullptr),
      udDays(nullptr),
      lbDays(new QLabel(QStringLiteral("days"), gbTimeSlot)),
      rgTimeSelect(new QGroupBox(QStringLiteral("Timestamp"), this)),
      TimeSelectGroup(new QButtonGroup(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)),
      FGrid(new QGridLayout(gbTimeSlot)),
      FDaysBox(new QWidget(gbTimeSlot))
{
  setObjectName(QStringLiteral("TimeSlotDialog"));
  setWindowTitle(QStringLiteral("Select time slot for backup"));
  FromDate->setObjectName(QStringLiteral("FromDate"));
  ToDate->setObjectName(QStringLiteral("ToDate"));

  reDays = new TRangeEdit(FDaysBox);
  reDays->setObjectName(QStringLiteral("reDays"));
  reDays->setToolTip(QStringLiteral("Number of days"));
  reDays->SetMinValue(1);
  reDays->SetMaxValue(9999);
  reDays->SetValue(1);
  reDays->setGeometry(0, 0, 56, 24);
  udDays = new TNumUpDown(FDaysBox);
  udDays->SetAssociate(reDays);
  FDaysBox->setFixedSize(reDays->width() + udDays->width() + 2, 24);

  // The index is used as the grid row, so this order must match TSlotRow.
  const QRadioButton* rows[] = {rbTmAll, rbTmNewer, rbTmOlder, rbTmSpan, rbTmToday, rbTmPrevDays, rbTmLastDays};
  for (int row = 0; row < 7; ++row) {
    FGrid->addWidget(const_cast<QRadioButton*>(rows[row]), row, colButton);
    FGrid->setRowMinimumHeight(row, 26);
    // The clicked signal comes from a click and not from setChecked, so code that checks a button
    // itself has to call UpdateControls afterwards, as the end of the constructor and Execute do.
    connect(rows[row], &QRadioButton::clicked, this, &TTimeSlotDialog::UpdateControls);
  }
  FGrid->setColumnMinimumWidth(colControl, 130);
  FGrid->setColumnStretch(colUnit, 1);
  rbTmAll->setChecked(true);

  auto* refs = new QHBoxLayout(rgTimeSelect);
  int id = 0;
  for (const char* caption : {"Modified", "Created", "Both"}) {
    auto* rb = new QRadioButton(QString::fromUtf8(caption), rgTimeSelect);
    // The ids 0, 1 and 2 are cast to and from TTimeRef in Execute, so the order of the captions
    // carries meaning.
    TimeSelectGroup->addButton(rb, id++);
    refs->addWidget(rb);
  }
  TimeSelectGroup->button(0)->setChecked(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbTimeSlot);
  layout->addWidget(rgTimeSelect);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, &TTimeSlotDialog::FromDateChange);
  connect(ToDate, &QDateTimeEdit::dateTimeChanged, this, &TTimeSlotDialog::ToDateChange);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops, "default");
  UpdateControls();
}

bool TTimeSlotDialog::Execute(TTimePeriod& timeSlot)
{
  if (!KitDialogMayShow(windowTitle())) {
    timeSlot.Mode = TTimeMode::tmOff;
    return false;
  }
  {
    // Presetting is no choice of the user: the period is not reordered.
    const QSignalBlocker blockFrom(FromDate), blockTo(ToDate);
    // FromDate may still be a time picker from an earlier run. Left so, KeepDayTime in
    // UpdateControls would overwrite the FDayTime set below with the picker's time.
    FromDate->setDisplayFormat(TnPickerDateFormat);
    FromDate->setDateTime(PickerValue(timeSlot.Dat1));
    ToDate->setDateTime(PickerValue(timeSlot.Dat2));
  }
  // DayTime is a fraction of a day: 0.25 gives 360 minutes, hence 06:00. Rounding to whole minutes
  // absorbs the inexact fraction.
  FDayTime = QTime(0, 0).addSecs(qRound(timeSlot.DayTime * 1440) * 60);
  reDays->SetValue(timeSlot.Days);
  // Indexed by the number of the mode. Here rbTmLastDays stands before rbTmPrevDays, the reverse
  // of the rows on screen; a number outside 1 to 6 selects All.
  QRadioButton* byMode[] = {rbTmAll, rbTmNewer, rbTmOlder, rbTmSpan, rbTmToday, rbTmLastDays, rbTmPrevDays};
  const int mode = static_cast<int>(timeSlot.Mode);
  (mode >= 1 && mode <= 6 ? byMode[mode] : rbTmAll)->setChecked(true);
  QAbstractButton* ref = TimeSelectGroup->button(static_cast<int>(timeSlot.TmRef));
  (ref ? ref : TimeSelectGroup->button(0))->setChecked(true);
  UpdateControls();
  SetFormPosition(this, ScreenCenter, false);
  if (exec() != QDialog::Accepted) {
    timeSlot.Mode = TTimeMode::tmOff;
    return false;
  }
  // In the "Today from" mode the latest entry is still only in the picker, so it is fetched before
  // FDayTime is used.
  KeepDayTime();
  timeSlot.Dat1 = WholeDays(FromDate);
  timeSlot.Dat2 = WholeDays(ToDate);
  // The reverse of the preset: 06:30 is 390 minutes, and 390 / 1440 is about 0.271.
  timeSlot.DayTime = (FDayTime.hour() * 60 + FDayTime.minute()) / 1440.0;  // seconds dropped
  timeSlot.Days = static_cast<int>(qBound(qint64(1), reDays->Value(), qint64(9999)));
  timeSlot.Mode = SelectedMode();
  // checkedId is -1 when no button is checked; the lower bound turns that into 0.
  timeSlot.TmRef = static_cast<TTimeRef>(qMax(0, TimeSelectGroup->checkedId()));
  return true;
}

TTimeMode TTimeSlotDialog::SelectedMode() const
{
  const std::pair<const QRadioButton*, TTimeMode> modes[] = {
      {rbTmNewer, TTimeMode::tmNewer},  {rbTmOlder, TTimeMode::tmOlder},       {rbTmSpan, TTimeMode::tmSpan},
      {rbTmToday, TTimeMode::tmToday},  {rbTmLastDays, TTimeMode::tmLastDays}, {rbTmPrevDays, TTimeMode::tmPrevDays}};
  for (const auto& [button, mode] : modes)
    if (button->isChecked())
      return mode;
  return TTimeMode::tmAll;
}

// Controls wander between rows, FromDate among three of them, so the old cell is given up before
// the new one is taken. The final show undoes the hiding done by UpdateControls.
void TTimeSlotDialog::PutInRow(QWidget* control, int row, int column)
{
  FGrid->removeWidget(control);
  FGrid->addWidget(control, row, column);
  control->show();
}

void TTimeSlotDialog::KeepDayTime()
{
  if (TimePickerShown(FromDate))
    FDayTime = FromDate->time();
}

void TTimeSlotDialog::UpdateControls()
{
  // A date picker drops the time of day: it is kept apart meanwhile.
  KeepDayTime();
  // Everything is hidden first, so each branch names only what it needs, and "All" needs no
  // branch.
  FDaysBox->hide();
  lbDays->hide();
  lbFrom->hide();
  lbTo->hide();
  FromDate->hide();
  ToDate->hide();
  FromDate->setDisplayFormat(TnPickerDateFormat);
  FromDate->setCalendarPopup(true);
  if (rbTmNewer->isChecked()) {
    PutInRow(FromDate, rowNewer, colControl);
  } else if (rbTmOlder->isChecked()) {
    PutInRow(ToDate, rowOlder, colControl);
  } else if (rbTmSpan->isChecked()) {
    PutInRow(lbFrom, rowSpan, colLabel);
    PutInRow(FromDate, rowSpan, colControl);
    // A period takes two rows: its end date borrows the row of "Today from", whose own control is
    // not shown in this mode.
    PutInRow(lbTo, rowToday, colLabel);
    PutInRow(ToDate, rowToday, colControl);
  } else if (rbTmToday->isChecked()) {
    FromDate->setCalendarPopup(false);
    FromDate->setDisplayFormat(TnPickerTimeFormat);
    FromDate->setTime(FDayTime);
    PutInRow(FromDate, rowToday, colControl);
  } else if (rbTmPrevDays->isChecked() || rbTmLastDays->isChecked()) {
    const int row = rbTmPrevDays->isChecked() ? rowPrevDays : rowLastDays;
    PutInRow(FDaysBox, row, colControl);
    PutInRow(lbDays, row, colUnit);
  }
}

// Moving the first day past the last one pulls the last one along. That change calls ToDateChange,
// which finds equal days and stops, so the two slots do not chase each other.
void TTimeSlotDialog::FromDateChange()
{
  // Only as a date picker: a time of day moves no day.
  if (!TimePickerShown(FromDate) && FromDate->date() > ToDate->date())
    ToDate->setDate(FromDate->date());
}

void TTimeSlotDialog::ToDateChange()
{
  if (FromDate->date() > ToDate->date())
    FromDate->setDate(ToDate->date());
}

// accept and reject both end here, so this one place can hold the dialog open: when LeaveField
// refuses the number, returning early skips QDialog::done. The visibility test limits this to the
// modes that use days.
void TTimeSlotDialog::done(int result)
{
  // The days must be valid before OK closes; after Cancel they no longer matter.
  if (result == QDialog::Accepted && FDaysBox->isVisible() && !reDays->LeaveField())
    return;
  if (result != QDialog::Accepted)
    reDays->SetValue(qBound(qint64(1), reDays->Value(), qint64(9999)));
  QDialog::done(result);
}

// The kit's hint key is tried first; an event it does not take goes on to QDialog, which handles
// Escape and Enter.
void TTimeSlotDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

bool SelectTimeSlot(TTimePeriod& timeSlot)
{
  TTimeSlotDialog dlg(MainForm());
  return dlg.Execute(timeSlot);
}
