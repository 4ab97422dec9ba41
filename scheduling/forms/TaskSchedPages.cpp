// The schedule step of the scheduled-task wizard: the cycle, its page, and
// the schedule's values between the pages and the model
// (scheduling/SchedSchedule.h).
#include "foundation/DateTimeUtils.h"
#include "foundation/ProgramState.h"
#include "scheduling/forms/TaskSchedDlg.h"

#include "foundation/Translation.h"
#include "scheduling/forms/AdvancedScheduleDlg.h"
#include "scheduling/forms/UnitField.h"
#include "ui/CheckCombo.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/RadioGroup.h"
#include "ui/TimeSlotDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order is also the order of the entries in both delay lists; TUnitField uses a list index
// directly as an index into this vector.
const QVector<TTimeUnit> DelayUnits{TTimeUnit::Hours, TTimeUnit::Minutes, TTimeUnit::Seconds};

// Returns the widget it was given, so that creating, naming and storing it fit in one expression
// and the template keeps the widget's own type.
template <class W>
W* Named(W* widget, const char* name)
{
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* Heading(const QString& text, QWidget* page)
{
  return KitBoldLabel(text, page);
}

QPushButton* AdvancedButton(QWidget* page, const char* name)
{
  return Named(new QPushButton(QStringLiteral("Advanced settings ..."), page), name);
}

// The width is that of five digits in the current font plus 12 pixels, so it follows the font and
// not a fixed size.
TRangeEdit* SmallRange(QWidget* parent, const char* name, int minimum, int maximum)
{
  auto* edit = Named(new TRangeEdit(parent), name);
  edit->SetMinValue(minimum);
  edit->SetMaxValue(maximum);
  edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  return edit;
}

// The closing stretch takes the spare width and keeps the widgets together at the left.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  for (QWidget* w : widgets)
    row->addWidget(w);
  row->addStretch(1);
  return row;
}

QHBoxLayout* UnitRow(QCheckBox* box, TUnitField* field)
{
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  row->addWidget(box);
  row->addWidget(field->Edit);
  row->addWidget(field->UpDown);
  row->addWidget(field->UnitBox);
  row->addStretch(1);
  return row;
}

// A TDateTime counts days, so the time is added as a fraction of one: 06:00 is 21600 seconds, and
// 21600 / 86400 = 0.25.
TDateTime PickedStart(const QDateTimeEdit* date, const QTimeEdit* time)
{
  return WholeDays(date) + QTime(0, 0).secsTo(time->time()) / 86400.0;
}

// The reverse of PickedStart's fraction, rounded to the nearest second: 0.75 gives 64800 and so
// 18:00. A fraction of 0.999999 rounds up to 86400, which the remainder turns into 00:00 and not
// an invalid time.
QTime TimeOfDay(TDateTime value)
{
  return QTime(0, 0).addSecs(int(std::lround((value - std::floor(value)) * 86400.0)) % 86400);
}

}  // namespace

// Creates the widgets of the schedule step and connects them, but puts no schedule into them; that
// is the work of ShowSchedule. It has to run before the other methods here, since they use the
// widgets without testing the pointers.
void TTaskScheduleDialog::BuildSchedulePages()
{
  // The items stand in the order of TScheduleCycle: the item index is cast to that type and back
  // without a table, so a new or moved item needs the same change in the type and in CyclePage.
  rgCycle = Named(new TRadioGroup(QStringLiteral("Perform this task:"),
                                  {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                   QStringLiteral("One time only"), QStringLiteral("On logon"),
                                   QStringLiteral("On waking up the computer")},
                                  1, tsSchedule),
                  "rgCycle");
  cbEnabled = Named(new QCheckBox(QStringLiteral("Schedule enabled"), tsSchedule), "cbEnabled");
  laTrigger = Named(new QLabel(tsSchedule), "laTrigger");
  pcSteps = Named(new QStackedWidget(tsSchedule), "pcSteps");
  // Slot i of FDates and FTimes belongs to one page: 0 daily, 1 weekly, 2 monthly, 3 one time, 4
  // logon and waking up. TakeSchedule finds the pickers by this number, and a change in one slot
  // is copied to the others.
  const auto datePicker = [this](QWidget* page, const char* name, int i) {
    FDates[i] = Named(DatePicker(page), name);
    connect(FDates[i], &QDateTimeEdit::dateTimeChanged, this, [this, i] { SyncDates(FDates[i]); });
    return FDates[i];
  };
  const auto timePicker = [this](QWidget* page, const char* name, int i) {
    FTimes[i] = Named(new QTimeEdit(page), name);
    FTimes[i]->setDisplayFormat(TnPickerTimeFormat);
    connect(FTimes[i], &QTimeEdit::timeChanged, this, [this, i] { SyncTimes(FTimes[i]); });
    return FTimes[i];
  };
  const auto startRow = [](QGridLayout* grid, int row, QWidget* page, QWidget* date, QWidget* time) {
    grid->addWidget(new QLabel(QStringLiteral("Start:"), page), row, 0);
    grid->addLayout(Row({date, time}), row, 1);
  };

  // Daily.
  tsDaily = Named(new QWidget, "tsDaily");
  dpStartDaily = datePicker(tsDaily, "dpStartDaily", 0);
  tpStartDaily = timePicker(tsDaily, "tpStartDaily", 0);
  rbEveryDay = Named(new QRadioButton(QStringLiteral("Every day"), tsDaily), "rbEveryDay");
  rbSkipDays = Named(new QRadioButton(QStringLiteral("Every"), tsDaily), "rbSkipDays");
  // The range starts at 2 because an interval of one day is the choice "Every day". TakeSchedule
  // applies the same limits again.
  reDays = SmallRange(tsDaily, "reDays", 2, 99);
  udDays = Named(new TNumUpDown(tsDaily), "udDays");
  udDays->SetAssociate(reDays);
  laDays = new QLabel(QStringLiteral("days"), tsDaily);
  btAdvDaily = AdvancedButton(tsDaily, "btAdvDaily");
  {
    auto* grid = new QGridLayout(tsDaily);
    grid->addWidget(Heading(QStringLiteral("Settings for daily schedule:"), tsDaily), 0, 0, 1, 2);
    startRow(grid, 1, tsDaily, dpStartDaily, tpStartDaily);
    grid->addWidget(new QLabel(QStringLiteral("Perform this task:"), tsDaily), 2, 0);
    grid->addWidget(rbEveryDay, 2, 1);
    grid->addLayout(Row({rbSkipDays, reDays, udDays, laDays}), 3, 1);
    grid->addWidget(btAdvDaily, 5, 1, Qt::AlignRight);
    grid->setRowStretch(4, 1);
  }
  // Both radio buttons have the same parent, so Qt makes them exclusive and a change from one to
  // the other toggles rbEveryDay too. One connection therefore covers both directions.
  const auto everyDay = [this] {
    const bool skip = rbSkipDays->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(reDays), static_cast<QWidget*>(udDays), static_cast<QWidget*>(laDays)})
      w->setEnabled(skip);
  };
  connect(rbEveryDay, &QRadioButton::toggled, this, everyDay);

  // Weekly.
  tsWeekly = Named(new QWidget, "tsWeekly");
  dpStartWeekly = datePicker(tsWeekly, "dpStartWeekly", 1);
  tpStartWeekly = timePicker(tsWeekly, "tpStartWeekly", 1);
  reWeeks = SmallRange(tsWeekly, "reWeeks", 1, 99);
  udWeeks = Named(new TNumUpDown(tsWeekly), "udWeeks");
  udWeeks->SetAssociate(reWeeks);
  const char* dayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  auto* gbDays = new QGroupBox(QStringLiteral("On the following days of the week"), tsWeekly);
  auto* days = new QGridLayout(gbDays);
  // The index is the day's bit in the masks of ShowSchedule and TakeSchedule, Monday being 0. Four
  // boxes fit in a row: Friday, index 4, goes to row 1, column 0. The signal is clicked and not
  // toggled, so filling the boxes from a schedule does not start DayClick.
  for (int i = 0; i < 7; ++i) {
    cbDay[i] = new QCheckBox(QString::fromLatin1(dayNames[i]), gbDays);
    cbDay[i]->setObjectName(QStringLiteral("cb") + QString::fromLatin1(dayNames[i]));
    days->addWidget(cbDay[i], i / 4, i % 4);
    connect(cbDay[i], &QCheckBox::clicked, this, &TTaskScheduleDialog::DayClick);
  }
  btExtWeek = AdvancedButton(tsWeekly, "btExtWeek");
  {
    auto* grid = new QGridLayout(tsWeekly);
    grid->addWidget(Heading(QStringLiteral("Settings for weekly schedule:"), tsWeekly), 0, 0, 1, 2);
    startRow(grid, 1, tsWeekly, dpStartWeekly, tpStartWeekly);
    grid->addWidget(new QLabel(QStringLiteral("Every"), tsWeekly), 2, 0);
    grid->addLayout(Row({reWeeks, udWeeks, new QLabel(QStringLiteral("weeks"), tsWeekly)}), 2, 1);
    grid->addWidget(gbDays, 3, 0, 1, 2);
    grid->addWidget(btExtWeek, 5, 1, Qt::AlignRight);
    grid->setRowStretch(4, 1);
  }

  // Monthly.
  tsMonthly = Named(new QWidget, "tsMonthly");
  dpStartMonthly = datePicker(tsMonthly, "dpStartMonthly", 2);
  tpStartMonthly = timePicker(tsMonthly, "tpStartMonthly", 2);
  rbDayOfMonth = Named(new QRadioButton(QStringLiteral("Days:"), tsMonthly), "rbDayOfMonth");
  ccMonthDays = Named(new TCheckComboBox(tsMonthly), "ccMonthDays");
  // Day d becomes entry d - 1, and "Last" follows as entry 31, which makes 32 entries in all. The
  // selection is stored as one 32-bit number, so there is no room for another entry and the order
  // must stay.
  for (int d = 1; d <= 31; ++d)
    ccMonthDays->AddChecked(QString::number(d), false);
  ccMonthDays->AddChecked(QStringLiteral("Last"), false);
  ccMonthDays->setMaxVisibleItems(15);
  rbSpecialday = Named(new QRadioButton(QStringLiteral("On:"), tsMonthly), "rbSpecialday");
  ccMonthStart = Named(new TCheckComboBox(tsMonthly), "ccMonthStart");
  // The selection of this list goes to and from WeeksOfMonth without conversion, so the order of
  // the entries is part of the stored value.
  for (const char* w : {"First|1st", "Second|2nd", "Third|3rd", "Fourth|4th", "Last"})
    ccMonthStart->AddChecked(QString::fromLatin1(w), false);
  ccWeekdays = Named(new TCheckComboBox(tsMonthly), "ccWeekdays");
  // Monday comes first, as in the weekly boxes; the value passes through MondayFirstDays and
  // SundayFirstDays on its way from and to the model.
  for (const char* w : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr", "Saturday|Sa", "Sunday|Su"})
    ccWeekdays->AddChecked(QString::fromLatin1(w), false);
  const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto* gbMonths = new QGroupBox(QStringLiteral("of the following months:"), tsMonthly);
  auto* months = new QGridLayout(gbMonths);
  // The index is the month's bit in MonthsOfYear, January being bit 0. With six boxes in a row,
  // Aug, index 7, goes to row 1, column 1.
  for (int i = 0; i < 12; ++i) {
    cbMonth[i] = new QCheckBox(QString::fromLatin1(monthNames[i]), gbMonths);
    cbMonth[i]->setObjectName(QStringLiteral("cb") + QString::fromLatin1(monthNames[i]));
    months->addWidget(cbMonth[i], i / 6, i % 6);
    connect(cbMonth[i], &QCheckBox::clicked, this, &TTaskScheduleDialog::MonthClick);
  }
  btExtMon = AdvancedButton(tsMonthly, "btExtMon");
  {
    auto* grid = new QGridLayout(tsMonthly);
    grid->addWidget(Heading(QStringLiteral("Settings for monthly schedule:"), tsMonthly), 0, 0, 1, 2);
    startRow(grid, 1, tsMonthly, dpStartMonthly, tpStartMonthly);
    grid->addWidget(rbDayOfMonth, 2, 0);
    grid->addWidget(ccMonthDays, 2, 1);
    grid->addWidget(rbSpecialday, 3, 0);
    grid->addLayout(Row({ccMonthStart, ccWeekdays}), 3, 1);
    grid->addWidget(gbMonths, 4, 0, 1, 2);
    grid->addWidget(btExtMon, 6, 1, Qt::AlignRight);
    grid->setRowStretch(5, 1);
  }
  // The two choices exclude each other, so listening to one of them is enough to switch the lists
  // of both.
  connect(rbDayOfMonth, &QRadioButton::toggled, this, &TTaskScheduleDialog::DayOfMonthClick);

  // One time.
  tsOneTime = Named(new QWidget, "tsOneTime");
  dpOneTime = datePicker(tsOneTime, "dpOneTime", 3);
  tpOneTime = timePicker(tsOneTime, "tpOneTime", 3);
  cbRandom = Named(new QCheckBox(QStringLiteral("Delay task for up to (random delay):"), tsOneTime), "cbRandom");
  paRandom = Named(new QWidget(tsOneTime), "paRandom");
  // The field and its three widgets are children of paRandom and are deleted with it. The least
  // number is 1, because no delay is expressed by clearing cbRandom.
  Random = new TUnitField(paRandom, "reRandom", "udRandom", "cbRndUnit", DelayUnits, DelayUnitChoice, 1);
  {
    auto* pa = new QHBoxLayout(paRandom);
    pa->setContentsMargins(0, 0, 0, 0);
    pa->setSpacing(2);
    pa->addWidget(Random->Edit);
    pa->addWidget(Random->UpDown);
    pa->addWidget(Random->UnitBox);
    pa->addStretch(1);
  }
  btAdvOneTime = AdvancedButton(tsOneTime, "btAdvOneTime");
  {
    auto* grid = new QGridLayout(tsOneTime);
    grid->addWidget(Heading(QStringLiteral("Settings for one time trigger:"), tsOneTime), 0, 0, 1, 2);
    startRow(grid, 1, tsOneTime, dpOneTime, tpOneTime);
    grid->addWidget(cbRandom, 2, 0, 1, 2);
    grid->addWidget(paRandom, 3, 1);
    grid->addWidget(btAdvOneTime, 5, 1, Qt::AlignRight);
    grid->setRowStretch(4, 1);
  }
  // The handler sets the box again through SetRandomDelayState. That is harmless because
  // setChecked does not send clicked.
  connect(cbRandom, &QCheckBox::clicked, this, [this] { SetRandomDelayState(cbRandom->isChecked()); });

  // Logon and waking up.
  tsEvent = Named(new QWidget, "tsEvent");
  // The heading stays empty here, as this page serves two cycles; ShowSchedulePage writes the text
  // for the one chosen.
  laEvent = Named(KitBoldLabel(QString(), tsEvent), "laEvent");
  laUser = Named(new QLabel(tsEvent), "laUser");
  cbActivate = Named(new QCheckBox(QStringLiteral("Activate:"), tsEvent), "cbActivate");
  dpEventTime = datePicker(tsEvent, "dpEventTime", 4);
  tpEventTime = timePicker(tsEvent, "tpEventTime", 4);
  cbDelay = Named(new QCheckBox(QStringLiteral("Delay task for:"), tsEvent), "cbDelay");
  paDelay = Named(new QWidget(tsEvent), "paDelay");
  Delay = new TUnitField(paDelay, "reDelay", "udDelay", "cbDelUnit", DelayUnits, DelayUnitChoice, 1);
  {
    auto* pa = new QHBoxLayout(paDelay);
    pa->setContentsMargins(0, 0, 0, 0);
    pa->setSpacing(2);
    pa->addWidget(Delay->Edit);
    pa->addWidget(Delay->UpDown);
    pa->addWidget(Delay->UnitBox);
    pa->addStretch(1);
  }
  btEvAdv = AdvancedButton(tsEvent, "btEvAdv");
  btEventEdit = Named(new QToolButton(tsEvent), "btEventEdit");
  btEventEdit->setText(QStringLiteral("Event ..."));
  btEventEdit->setToolTip(QStringLiteral("User defined event"));
  btEventReset = Named(new QToolButton(tsEvent), "btEventReset");
  btEventReset->setText(QStringLiteral("Default"));
  btEventReset->setToolTip(QStringLiteral("Reset to default event"));
  laWakeNote = Named(new QLabel(QStringLiteral("Nothing on this system starts a task when the computer wakes up: "
                                               "the event is kept in the task, but the task runs only when it is "
                                               "started by hand."),
                                tsEvent),
                     "laWakeNote");
  laWakeNote->setWordWrap(true);
  {
    auto* grid = new QGridLayout(tsEvent);
    grid->addLayout(Row({laEvent, laUser}), 0, 0, 1, 2);
    grid->addWidget(cbActivate, 1, 0);
    grid->addLayout(Row({dpEventTime, tpEventTime}), 1, 1);
    grid->addWidget(cbDelay, 2, 0);
    grid->addWidget(paDelay, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btEventEdit);
    buttons->addWidget(btEventReset);
    buttons->addStretch(1);
    buttons->addWidget(btEvAdv);
    grid->addWidget(laWakeNote, 3, 0, 1, 2);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setRowStretch(4, 1);
  }
  connect(cbActivate, &QCheckBox::clicked, this, [this] { SetActivateState(cbActivate->isChecked()); });
  connect(cbDelay, &QCheckBox::clicked, this, [this] { SetDelayState(cbDelay->isChecked()); });
  connect(btEventEdit, &QToolButton::clicked, this, &TTaskScheduleDialog::btEventEditClick);
  connect(btEventReset, &QToolButton::clicked, this, &TTaskScheduleDialog::btEventResetClick);

  // The pages were created without a parent; addWidget gives them to the stack, which owns them
  // from then on. CyclePage looks pages up by pointer, so their position in the stack carries no
  // meaning.
  for (QWidget* page : {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent})
    pcSteps->addWidget(page);
  for (QPushButton* b : {btAdvDaily, btExtWeek, btExtMon, btAdvOneTime, btEvAdv})
    connect(b, &QPushButton::clicked, this, &TTaskScheduleDialog::btAdvancedClick);
  // Connected only now, when the pages and the event widgets that ShowSchedulePage touches exist.
  connect(rgCycle, &TRadioGroup::ItemChanged, this, &TTaskScheduleDialog::rgCycleClick);

  auto* top = new QHBoxLayout;
  top->addWidget(laTrigger, 1);
  top->addWidget(cbEnabled);
  auto* body = new QHBoxLayout;
  body->addWidget(rgCycle, 0, Qt::AlignTop);
  body->addWidget(pcSteps, 1);
  auto* layout = new QVBoxLayout(tsSchedule);
  layout->addLayout(top);
  layout->addLayout(body, 1);
  wut = DefaultWakeQuery;
}

// Six cycles share five pages, as logon and waking up both use tsEvent. The bounds turn an index
// of -1, nothing chosen, into the daily page.
QWidget* TTaskScheduleDialog::CyclePage() const
{
  QWidget* pages[] = {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent, tsEvent};
  return pages[qBound(0, rgCycle->ItemIndex(), 5)];
}

// Brings the stack and the shared event page in line with the chosen cycle. The query buttons and
// the note appear for waking up only, the user's name for logon only. It changes no schedule
// values, so it can be called again at will.
void TTaskScheduleDialog::ShowSchedulePage()
{
  const auto cycle = TScheduleCycle(qMax(0, rgCycle->ItemIndex()));
  const bool wake = cycle == TScheduleCycle::WakeUp;
  laEvent->setText(wake ? _("On waking up the computer:") : _("On logon of:"));
  btEventEdit->setVisible(wake);
  btEventReset->setVisible(wake);
  laWakeNote->setVisible(wake);
  laUser->setVisible(cycle == TScheduleCycle::Logon);
  pcSteps->setCurrentWidget(CyclePage());
  btnNext->setText(_("Next"));
}

// While another step of the wizard is open, or the stack shows tsUser, a change of cycle must not
// switch the page under it. The choice stays in rgCycle, where ShowSchedulePage reads it the next
// time it runs.
void TTaskScheduleDialog::rgCycleClick()
{
  if (pcMain->currentWidget() == tsSchedule && pcSteps->currentWidget() != tsUser)
    ShowSchedulePage();
}

// Keeps one start date for all cycles: whichever page is edited, the others take over its value,
// so changing the cycle does not lose the date.
void TTaskScheduleDialog::SyncDates(const QDateTimeEdit* from)
{
  for (QDateTimeEdit* d : FDates)
    if (d != from && d->dateTime() != from->dateTime()) {
      // Without the block each picker set here would report a change and run SyncDates again for
      // the rest.
      const QSignalBlocker block(d);
      d->setDateTime(from->dateTime());
    }
}

// Does for the time pickers what SyncDates does for the dates, with the same blocking of signals.
void TTaskScheduleDialog::SyncTimes(const QTimeEdit* from)
{
  for (QTimeEdit* t : FTimes)
    if (t != from && t->time() != from->time()) {
      const QSignalBlocker block(t);
      t->setTime(from->time());
    }
}

// A weekly schedule needs a day. Clearing the last checked box, say Wednesday, checks Monday in
// its place; if Monday itself was the last one, it comes straight back. The setChecked call sends
// no clicked signal, so the slot does not call itself.
void TTaskScheduleDialog::DayClick()
{
  if (isVisible() && std::none_of(std::begin(cbDay), std::end(cbDay), [](QCheckBox* b) { return b->isChecked(); }))
    cbDay[0]->setChecked(true);
}

// Keeps at least one month chosen, falling back to January.
void TTaskScheduleDialog::MonthClick()
{
  if (std::none_of(std::begin(cbMonth), std::end(cbMonth), [](QCheckBox* b) { return b->isChecked(); }))
    cbMonth[0]->setChecked(true);
}

// Enables the list of days or the two lists for week and weekday, never both. ShowSchedule also
// calls it directly.
void TTaskScheduleDialog::DayOfMonthClick()
{
  const bool days = rbDayOfMonth->isChecked();
  ccMonthDays->setEnabled(days);
  ccMonthStart->setEnabled(!days);
  ccWeekdays->setEnabled(!days);
}

// Box and field change together here, for a click as well as for a loaded schedule. The number in
// the field is left alone, so it is still there when the box is checked again.
void TTaskScheduleDialog::SetRandomDelayState(bool on)
{
  cbRandom->setChecked(on);
  Random->SetEnabled(on);
}

void TTaskScheduleDialog::SetDelayState(bool on)
{
  cbDelay->setChecked(on);
  Delay->SetEnabled(on);
}

// Only enables or disables the pickers. They go on following the other pages, and TakeSchedule
// reads the start from them even when the box is clear.
void TTaskScheduleDialog::SetActivateState(bool on)
{
  cbActivate->setChecked(on);
  dpEventTime->setEnabled(on);
  tpEventTime->setEnabled(on);
}

// The five buttons lead here and share AdvSet, so the advanced settings stay the same when the
// cycle changes.
void TTaskScheduleDialog::btAdvancedClick()
{
  EditAdvancedSettings(AdvSet);
}

// Edits a copy of the query, so cancelling the input leaves wut as it was.
void TTaskScheduleDialog::btEventEditClick()
{
  const QString title = laEvent->text();
  if (!KitDialogMayShow(title))
    return;
  bool ok = false;
  QString text = wut;
  // Breaks the line between adjacent elements for easier reading only; the breaks are taken out
  // again before the text is stored.
  text.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
  text = QInputDialog::getMultiLineText(this, title, _("Query string to select the event:"), text, &ok);
  // Every line break goes, including those typed by the user, and no space takes its place; wut is
  // kept as a single line.
  if (ok)
    wut = text.remove(u'\r').remove(u'\n');
}

void TTaskScheduleDialog::btEventResetClick()
{
  wut = DefaultWakeQuery;
}

// Fills the form for a new task. ShowSchedule must come first: it leaves the delay numbers alone
// when there is no delay, and reDays when the interval is one day, so the lines after it replace
// what an earlier task may have left there.
void TTaskScheduleDialog::ResetSchedule(TDateTime start)
{
  TScheduleValues v = NewSchedule(start);
  ShowSchedule(v);
  // Show changes number and unit but not the enabled state, so the field offers 30 seconds while
  // its box stays as ShowSchedule set it.
  Random->Show(SecondsToUnit(30));
  Delay->Show(SecondsToUnit(30));
  reDays->SetValue(2);
  ActErr = 0;
  rbLoggedUser->setChecked(true);
  cbRunLevel->setChecked(false);
  UpdateAccount();
  edPwd->clear();
}

// The counterpart of TakeSchedule. It fills the pages of all cycles, not just the current one;
// where the schedule has no value for a page, a usable default goes in, so that a later change of
// cycle does not start from an empty choice.
void TTaskScheduleDialog::ShowSchedule(const TScheduleValues& v)
{
  rgCycle->SetItemIndex(int(v.Cycle));
  cbEnabled->setChecked(v.Enabled);
  // Only slot 0 is set by hand. The explicit sync calls are needed because a picker that already
  // holds the value sends no signal, and the other slots might then keep different ones.
  FDates[0]->setDateTime(PickerValue(v.Start));
  FTimes[0]->setTime(TimeOfDay(v.Start));
  SyncDates(FDates[0]);
  SyncTimes(FTimes[0]);
  (v.DaysInterval > 1 ? rbSkipDays : rbEveryDay)->setChecked(true);
  // An interval of 1 lies below the edit's minimum of 2, so the edit keeps its former number and
  // is only disabled.
  if (v.DaysInterval > 1)
    reDays->SetValue(v.DaysInterval);
  for (QWidget* w : {static_cast<QWidget*>(reDays), static_cast<QWidget*>(udDays), static_cast<QWidget*>(laDays)})
    w->setEnabled(v.DaysInterval > 1);
  reWeeks->SetValue(v.WeeksInterval);
  // The flag counts for the monthly cycle alone; TakeSchedule may return it set together with
  // another cycle.
  const bool dow = v.Cycle == TScheduleCycle::Monthly && v.MonthlyDow;
  // The model's mask starts with Sunday at bit 0, so the 2 used outside the weekly cycle is
  // Monday. A stored 3, Sunday and Monday, becomes 1 + 64 = 65 in the order of the boxes.
  const int weekDays = MondayFirstDays(v.Cycle == TScheduleCycle::Weekly ? v.DaysOfWeek : 2);
  for (int i = 0; i < 7; ++i)
    cbDay[i]->setChecked((weekDays & (1 << i)) != 0);
  (dow ? rbSpecialday : rbDayOfMonth)->setChecked(true);
  // Called directly, since a radio button that was already checked sends no toggled signal and the
  // lists would keep their old state.
  DayOfMonthClick();
  // The lists that are not in use get 1, their first entry: day 1, the first week, Monday.
  ccMonthDays->SetSelected(dow ? 1 : v.DaysOfMonth);
  ccMonthStart->SetSelected(dow ? quint32(v.WeeksOfMonth) : 1);
  ccWeekdays->SetSelected(quint32(dow ? MondayFirstDays(v.DaysOfWeek) : 1));
  for (int i = 0; i < 12; ++i)
    cbMonth[i]->setChecked((v.MonthsOfYear & (1 << i)) != 0);
  // Zero seconds means no delay: the box is cleared and the field keeps the number it had.
  if (v.RandomDelay > 0)
    Random->Show(SecondsToUnit(v.RandomDelay));
  SetRandomDelayState(v.RandomDelay > 0);
  if (v.Delay > 0)
    Delay->Show(SecondsToUnit(v.Delay));
  SetDelayState(v.Delay > 0);
  SetActivateState(v.Activate);
  wut = v.Subscription;
  if (v.Cycle == TScheduleCycle::Logon)
    laUser->setText(v.LogonUser);
  AdvSet = v.Adv;
}

// Reads the schedule back from the widgets. Fields that belong to other cycles are filled too,
// from pages the user may not have seen, so Cycle has to be looked at before they are used.
TScheduleValues TTaskScheduleDialog::TakeSchedule() const
{
  TScheduleValues v;
  v.Cycle = TScheduleCycle(qMax(0, rgCycle->ItemIndex()));
  v.MonthlyDow = rbSpecialday->isChecked();
  v.Enabled = cbEnabled->isChecked();
  // Waking up is cycle 5 but shares the pickers of slot 4 with logon.
  const int page = qMin(int(v.Cycle), 4);
  v.Start = PickedStart(FDates[page], FTimes[page]);
  // The first four cycles start by the calendar and are always active; only logon and waking up
  // depend on the box. The comparison relies on Logon following those four in the type.
  v.Activate = v.Cycle < TScheduleCycle::Logon || cbActivate->isChecked();
  // A number typed outside the range is pulled to its limit: 150 becomes 99, and 1 becomes 2.
  v.DaysInterval = rbEveryDay->isChecked() ? 1 : int(qBound(qint64(2), reDays->Value(), qint64(99)));
  v.WeeksInterval = int(qBound(qint64(1), reWeeks->Value(), qint64(99)));
  // Monday and Wednesday checked give 1 + 4 = 5, still with Monday as bit 0.
  int weekly = 0;
  for (int i = 0; i < 7; ++i)
    if (cbDay[i]->isChecked())
      weekly |= 1 << i;
  // rbSpecialday can stay checked on a page that is not shown, so the cycle is tested as well;
  // otherwise a weekly schedule would get its days from the monthly list.
  v.DaysOfWeek = v.MonthlyDow && v.Cycle == TScheduleCycle::Monthly
                     ? SundayFirstDays(int(const_cast<TCheckComboBox*>(ccWeekdays)->Selected()))
                     : SundayFirstDays(weekly);
  v.DaysOfMonth = const_cast<TCheckComboBox*>(ccMonthDays)->Selected();
  v.WeeksOfMonth = int(const_cast<TCheckComboBox*>(ccMonthStart)->Selected());
  v.MonthsOfYear = 0;
  for (int i = 0; i < 12; ++i)
    if (cbMonth[i]->isChecked())
      v.MonthsOfYear |= 1 << i;
  // A cleared box gives 0 whatever number the field holds, and ShowSchedule clears the box again
  // for that value.
  v.RandomDelay = cbRandom->isChecked() ? Random->Seconds() : 0;
  v.Delay = cbDelay->isChecked() ? Delay->Seconds() : 0;
  v.Subscription = wut;
  v.LogonUser = edUser->text();
  v.Adv = AdvSet;
  return v;
}
