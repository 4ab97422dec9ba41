/*
 * Lets the user limit which files of the selected source entry are backed up, by name filter,
 * attributes, size and time. LoadControls copies the entry into the controls, and the handlers
 * write user input straight back into the task's entry, with no separate step to confirm the page.
 * EntryChanged then marks the change and announces the entry's index. Handlers that could run
 * while the controls are being filled check Loading() first. The copy buttons and the filter
 * dialog change the entry first and then call ShowTask, because the controls still hold the old
 * values.
 */
#include "editor/pages/FileLimitsPage.h"

#include "backup/BackupTask.h"
#include "backup/TaskEnums.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/dialogs/FilterDialog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumberUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Gives the four attributes the index used by the checkbox rows, with anything above 2 taken as
// System. The order must match the names array in the constructor. The result is a reference so
// that AttributeClick can write through it.
TAttrMode& AttributeAt(TAttributes& a, int index)
{
  switch (index) {
  case 0: return a.Archive;
  case 1: return a.ReadOnly;
  case 2: return a.Hidden;
  default: return a.System;
  }
}

// A value of 0 or less means no date was stored. Today is shown instead, because a date field
// cannot be empty.
QDate DateOf(TDateTime t)
{
  return t <= 0 ? QDate::currentDate() : LocalQtFromDateTime(t).date();
}

// Midnight of the day, cut to a whole number so that the stored limits carry no time of day.
TDateTime DayOf(const QDate& date)
{
  return std::floor(DateTimeFromQt(QDateTime(date, QTime(0, 0))));
}

QString SizeText(qint64 size)
{
  return FileSizeToStr(size, true);
}

}  // namespace

// Most connections use clicked, activated and editingFinished, which Qt sends for user actions but
// not when LoadControls sets a value. The dateChanged signals are different: they also follow
// setDate, which is why LoadControls blocks them.
TFileLimitsPage::TFileLimitsPage(TBackupTask& task, QWidget* parent) : TTaskPage(task, parent)
{
  auto* filter = new QGroupBox(_("Filter"), this);
  cbFilterMode = new QComboBox(filter);
  // The index of an item is cast to TFilterMode in ApplyFilter, so the order must stay that of the
  // enum.
  cbFilterMode->addItems({_("All files"), _("Only"), _("All except")});
  edFilter = new QLineEdit(filter);
  edFilter->setToolTip(_("Edit filename filter"));
  cbRegular = new QCheckBox(_("As regular expression"), filter);
  FilterBtn = new QPushButton(_("Settings"), filter);
  FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
  FilterBtn->setToolTip(_("Edit filename filter"));
  CopyBtn = new QPushButton(_("Copy"), filter);
  CopyBtn->setToolTip(_("Copy settings from previous directory entry"));
  // Two rows: the mask gets the width, the switches and buttons go below.
  auto* filterLayout = new QVBoxLayout(filter);
  filterLayout->setSpacing(2);
  auto* maskRow = new QHBoxLayout;
  maskRow->addWidget(cbFilterMode);
  maskRow->addWidget(edFilter, 1);
  auto* switchRow = new QHBoxLayout;
  switchRow->addWidget(cbRegular);
  switchRow->addStretch(1);
  switchRow->addWidget(FilterBtn);
  switchRow->addWidget(CopyBtn);
  filterLayout->addLayout(maskRow);
  filterLayout->addLayout(switchRow);

  auto* attributes = new QGroupBox(_("Attributes"), this);
  auto* grid = new QGridLayout(attributes);
  grid->addWidget(new QLabel(_("Only")), 0, 0);
  grid->addWidget(new QLabel(_("Not")), 0, 1);
  const QString names[] = {_("Archive"), _("Read only"), _("Hidden"), _("System")};
  for (int i = 0; i < 4; ++i) {
    cbOnly[i] = new QCheckBox(names[i], attributes);
    cbNot[i] = new QCheckBox(attributes);
    grid->addWidget(cbOnly[i], i + 1, 0);
    grid->addWidget(cbNot[i], i + 1, 1);
    // The row number is captured by value, because the loop variable no longer exists when the
    // click arrives.
    connect(cbOnly[i], &QCheckBox::clicked, this, [this, i] { AttributeClick(i, true); });
    connect(cbNot[i], &QCheckBox::clicked, this, [this, i] { AttributeClick(i, false); });
  }

  gbSize = new QGroupBox(_("File size"), this);
  rbSzAll = new QRadioButton(_("All"), gbSize);
  rbSzSmaller = new QRadioButton(_("Smaller than"), gbSize);
  rbSzLarger = new QRadioButton(_("Larger than"), gbSize);
  rbSzBetween = new QRadioButton(_("Between"), gbSize);
  edMin = new QLineEdit(gbSize);
  edMax = new QLineEdit(gbSize);
  auto* sizeLayout = new QFormLayout(gbSize);
  sizeLayout->addRow(rbSzAll);
  // The upper limit belongs to "Smaller than" and the lower one to "Larger than". "Between" has no
  // field of its own and uses both.
  sizeLayout->addRow(rbSzSmaller, edMax);
  sizeLayout->addRow(rbSzLarger, edMin);
  sizeLayout->addRow(rbSzBetween);
  // The position in this array is the number stored as TSizeMode. LoadControls repeats the array
  // to find the button for a stored mode, so both must keep the order of the enum.
  const QRadioButton* sizeButtons[] = {rbSzAll, rbSzSmaller, rbSzLarger, rbSzBetween};
  for (int mode = 0; mode < 4; ++mode)
    connect(sizeButtons[mode], &QRadioButton::clicked, this, [this, mode] { SizeModeClick(mode); });
  connect(edMin, &QLineEdit::editingFinished, this, [this] { SizeFieldExit(true); });
  connect(edMax, &QLineEdit::editingFinished, this, [this] { SizeFieldExit(false); });

  auto* slot = new QGroupBox(_("Time slot"), this);
  cbTimeSlot = new QComboBox(slot);
  // The index of an item is cast to TTimeMode, so new items must follow the order of the enum.
  cbTimeSlot->addItems({_("All"), _("All since"), _("All before"), _("Time period"), _("Today from"),
                        _("Not older than"), _("Older than"), _("Since last backup")});
  rgTimeSelect = new QGroupBox(_("Timestamp"), slot);
  rbModified = new QRadioButton(_("Modified"), rgTimeSelect);
  rbCreated = new QRadioButton(_("Created"), rgTimeSelect);
  rbBoth = new QRadioButton(_("Both"), rgTimeSelect);
  auto* refLayout = new QHBoxLayout(rgTimeSelect);
  for (QRadioButton* b : {rbModified, rbCreated, rbBoth}) {
    refLayout->addWidget(b);
    // A click here applies at once, while edited dates, times and days wait for the Apply button.
    // It also stores whatever those fields show at that moment.
    connect(b, &QRadioButton::clicked, this, &TFileLimitsPage::ApplyTimeSlot);
  }
  FromDate = new QDateEdit(slot);
  FromDate->setCalendarPopup(true);
  FromDate->setDisplayFormat(TnPickerDateFormat);
  ToDate = new QDateEdit(slot);
  ToDate->setCalendarPopup(true);
  ToDate->setDisplayFormat(TnPickerDateFormat);
  FromTime = new QTimeEdit(slot);
  FromTime->setDisplayFormat(TnPickerTimeFormat);
  edDays = new QSpinBox(slot);
  edDays->setRange(1, 9999);
  edDays->setSuffix(u' ' + _("days"));
  laSince = new QLabel(slot);
  bbApplyTimeslot = new QPushButton(_("Apply"), slot);
  bbApplyTimeslot->setToolTip(_("Apply settings"));
  CopyTimeBtn = new QPushButton(_("Copy"), slot);
  CopyTimeBtn->setToolTip(_("Copy settings from previous directory entry"));
  auto* slotLayout = new QVBoxLayout(slot);
  auto* slotRow = new QHBoxLayout;
  slotRow->addWidget(cbTimeSlot, 1);
  slotRow->addWidget(CopyTimeBtn);
  slotLayout->addLayout(slotRow);
  auto* values = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{FromDate, FromTime, ToDate, edDays, laSince, bbApplyTimeslot})
    values->addWidget(w);
  values->addStretch();
  slotLayout->addLayout(values);
  slotLayout->addWidget(rgTimeSelect);
  connect(cbTimeSlot, &QComboBox::activated, this, &TFileLimitsPage::cbTimeSlotCloseUp);
  connect(bbApplyTimeslot, &QPushButton::clicked, this, &TFileLimitsPage::ApplyTimeSlot);
  connect(CopyTimeBtn, &QPushButton::clicked, this, &TFileLimitsPage::CopyTimeFromPrevious);
  // This handler and the next keep the start from lying after the end by moving the other field
  // along: a start of 10 May with an end of 3 May moves the end to 10 May. The moved field's own
  // signal then finds equal dates, so the two do not call each other endlessly.
  connect(FromDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (d > ToDate->date())
      ToDate->setDate(d);
  });
  connect(ToDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (d < FromDate->date())
      FromDate->setDate(d);
  });

  connect(cbFilterMode, &QComboBox::activated, this, &TFileLimitsPage::ApplyFilter);
  connect(edFilter, &QLineEdit::editingFinished, this, &TFileLimitsPage::ApplyFilter);
  connect(cbRegular, &QCheckBox::clicked, this, &TFileLimitsPage::ApplyFilter);
  connect(CopyBtn, &QPushButton::clicked, this, &TFileLimitsPage::CopyFilterFromPrevious);
  connect(FilterBtn, &QPushButton::clicked, this, &TFileLimitsPage::EditFilterSettings);

  auto* lower = new QHBoxLayout;
  lower->addWidget(attributes);
  lower->addWidget(gbSize, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(filter);
  layout->addLayout(lower);
  layout->addWidget(slot);
  layout->addStretch();
}

// To be called after the entry was altered, so that receivers of the signal read the new values.
// While loading, the signal is held back but MarkChanged still runs.
void TFileLimitsPage::EntryChanged()
{
  MarkChanged();
  if (!Loading())
    emit EntrySelectionChanged(EntryIndex());
}

// Shows the selected entry, or disables the page when there is none. The time mode, the size mode
// and the number of days are clamped to what the controls can show, but the entry itself is not
// written, so merely displaying it changes nothing.
void TFileLimitsPage::LoadControls()
{
  const TExtensionList* e = Entry();
  setEnabled(e != nullptr);
  if (e == nullptr)
    return;
  // Copying needs an entry before this one. An entry of chosen files is left out, since its filter
  // picks files in its own folder.
  const bool later = EntryIndex() > 0 && e->SubDirMode != TSubDirMode::sdmFiles;
  CopyBtn->setEnabled(later);
  CopyTimeBtn->setEnabled(later);
  FilterBtn->setText(e->SubDirMode == TSubDirMode::sdmFiles ? _("Files") : _("Settings"));
  cbFilterMode->setCurrentIndex(int(e->FFilter.Mode()));
  edFilter->setText(e->FFilter.Filter());
  cbRegular->setChecked(e->FFilter.Regular());

  const TTimePeriod& p = e->TmPeriod;
  {
    // The handlers that keep the dates in order must not run here. With Dat1 at 0, shown as today,
    // and an earlier Dat2, setting ToDate would pull FromDate back to that earlier day.
    const QSignalBlocker from(FromDate);
    const QSignalBlocker to(ToDate);
    FromDate->setDate(DateOf(p.Dat1));
    ToDate->setDate(DateOf(p.Dat2));
  }
  // The fraction of DayTime is the time of day, so 0.25 is shown as 06:00. fmod drops whole days,
  // and rounding keeps a tiny binary error from costing a millisecond.
  FromTime->setTime(QTime::fromMSecsSinceStartOfDay(int(std::lround(std::fmod(p.DayTime, 1.0) * MSecsPerDay))));
  edDays->setValue(std::clamp(p.Days, 1, 9999));
  cbTimeSlot->setCurrentIndex(std::clamp(int(p.Mode), 0, int(TTimeMode::tmUpdate)));
  (p.TmRef == TTimeRef::trCreate ? rbCreated : p.TmRef == TTimeRef::trBoth ? rbBoth : rbModified)->setChecked(true);
  // Must follow the choice in cbTimeSlot above, because the layout reads the mode from there.
  TimeSlotLayout();

  edMin->setText(SizeText(e->SizeLimits.MinSize));
  edMax->setText(SizeText(e->SizeLimits.MaxSize));
  QRadioButton* sizeButtons[] = {rbSzAll, rbSzSmaller, rbSzLarger, rbSzBetween};
  sizeButtons[std::clamp(int(e->SizeLimits.Mode), 0, 3)]->setChecked(true);
  // Checking a button from code sends no clicked signal, so SizeModeClick does not run and the
  // fields are enabled here.
  edMax->setEnabled(rbSzSmaller->isChecked() || rbSzBetween->isChecked());
  edMin->setEnabled(rbSzLarger->isChecked() || rbSzBetween->isChecked());

  // A copy, because AttributeAt needs a modifiable object and the entry is const here.
  TAttributes attributes = e->Attributes;
  for (int i = 0; i < 4; ++i) {
    const TAttrMode mode = AttributeAt(attributes, i);
    cbOnly[i]->setChecked(mode == TAttrMode::amInclude);
    cbNot[i]->setChecked(mode != TAttrMode::amIgnore && mode != TAttrMode::amInclude);
  }
}

void TFileLimitsPage::EditFilterSettings()
{
  TExtensionList* e = Entry();
  if (e == nullptr)
    return;
  // The dialogs work on a copy, so the entry keeps its filter when they return false.
  TTextFilter filter = e->FFilter;
  const QPoint pos = FilterBtn->mapToGlobal(QPoint(0, FilterBtn->height()));
  // An entry of chosen files picks them in its folder; others edit the masks.
  const bool ok = e->SubDirMode == TSubDirMode::sdmFiles
                      ? SelectSingleFilesAt(pos, e->SPath, filter)
                      : EditFilterAt(pos, _("Filter for filenames"), _("Backup files"), true, true, filter);
  if (!ok)
    return;
  e->FFilter.Assign(filter);
  ShowTask();
  EntryChanged();
}

// Gathers all three filter controls in a copy and hands it to the entry only when the text is
// accepted and something differs. An empty field counts as the filter that matches everything.
void TFileLimitsPage::ApplyFilter()
{
  TExtensionList* e = Entry();
  if (e == nullptr || Loading())
    return;
  TTextFilter filter = e->FFilter;
  // Set before MatchAll and SetFilter are called, so that both work with the syntax now chosen.
  filter.SetRegular(cbRegular->isChecked());
  const QString text = edFilter->text().trimmed().isEmpty() ? filter.MatchAll() : edFilter->text().trimmed();
  try {
    filter.SetFilter(text);
  } catch (const EFilterError& error) {
    // The refused text stays in the field to be corrected, while the entry keeps its last valid
    // filter.
    ErrorMessage(QString::fromUtf8(error.what()));
    return;
  }
  filter.SetMode(TFilterMode(cbFilterMode->currentIndex()));
  // editingFinished also comes when the field merely loses the focus, and that must not count as a
  // change.
  if (filter.Mode() == e->FFilter.Mode() && filter.Filter() == e->FFilter.Filter() &&
      filter.Regular() == e->FFilter.Regular())
    return;
  e->FFilter.Assign(filter);
  EntryChanged();
}

void TFileLimitsPage::CopyFilterFromPrevious()
{
  TExtensionList* e = Entry();
  if (e == nullptr || EntryIndex() == 0)
    return;
  // Size limits and attributes are not taken over, and the time slot has its own copy button.
  e->FFilter.Assign(Task().Entries[EntryIndex() - 1].FFilter);
  ShowTask();
  EntryChanged();
}

// The argument only tells which box of the pair was clicked, and that box wins. If "Only" is
// ticked and the user ticks "Not", "Only" is cleared and amExclude is stored. With both boxes
// empty the attribute is ignored.
void TFileLimitsPage::AttributeClick(int index, bool only)
{
  TExtensionList* e = Entry();
  if (e == nullptr)
    return;
  // The two boxes of a pair exclude each other.
  if (only && cbOnly[index]->isChecked())
    cbNot[index]->setChecked(false);
  else if (!only && cbNot[index]->isChecked())
    cbOnly[index]->setChecked(false);
  const TAttrMode mode = cbOnly[index]->isChecked() ? TAttrMode::amInclude
                         : cbNot[index]->isChecked() ? TAttrMode::amExclude
                                                     : TAttrMode::amIgnore;
  TAttrMode& stored = AttributeAt(e->Attributes, index);
  if (stored == mode)
    return;
  stored = mode;
  EntryChanged();
}

// The value is written only once the text has been parsed and is not negative. On bad input it
// stays as it was and the text remains in the field.
bool TFileLimitsPage::ReadSize(QLineEdit* field, qint64& value)
{
  qint64 size = 0;
  if (!TryParseSizeText(field->text().trimmed(), &size, QChar()) || size < 0) {
    ErrorMessage(_("Invalid size value!"));
    if (field->isVisible())
      field->setFocus();
    return false;
  }
  value = size;
  // Shows the user how the text was understood, in the same format LoadControls uses.
  field->setText(SizeText(size));
  return true;
}

// Passes the entry's own MinSize by reference, so a valid text is stored at once. False can also
// mean that no entry is selected.
bool TFileLimitsPage::ReadMinSize()
{
  TExtensionList* e = Entry();
  return e != nullptr && ReadSize(edMin, e->SizeLimits.MinSize);
}

bool TFileLimitsPage::ReadMaxSize()
{
  TExtensionList* e = Entry();
  return e != nullptr && ReadSize(edMax, e->SizeLimits.MaxSize);
}

void TFileLimitsPage::SizeModeClick(int mode)
{
  TExtensionList* e = Entry();
  // clicked also comes for a button that is already checked, so choosing the same mode again ends
  // here.
  if (e == nullptr || int(e->SizeLimits.Mode) == mode)
    return;
  e->SizeLimits.Mode = TSizeMode(mode);
  edMax->setEnabled(mode == 1 || mode == 3);
  edMin->setEnabled(mode == 2 || mode == 3);
  if (mode == 1)
    ReadMaxSize();
  else if (mode == 2)
    ReadMinSize();
  else if (mode == 3 && !ReadMaxSize())
    return;
  EntryChanged();
}

// Stores a size when its field is left, provided the current mode uses it. With "Larger than",
// edMin is read and edMax is ignored.
void TFileLimitsPage::SizeFieldExit(bool minimum)
{
  TExtensionList* e = Entry();
  if (e == nullptr || Loading())
    return;
  const TSizeMode mode = e->SizeLimits.Mode;
  const bool used = minimum ? (mode == TSizeMode::szLarger || mode == TSizeMode::szBetween)
                            : (mode == TSizeMode::szSmaller || mode == TSizeMode::szBetween);
  if (!used)
    return;
  // Remembered first, because the read functions overwrite the entry's value and the comparison
  // below needs the old one.
  const qint64 before = minimum ? e->SizeLimits.MinSize : e->SizeLimits.MaxSize;
  if ((minimum ? ReadMinSize() : ReadMaxSize()) &&
      before != (minimum ? e->SizeLimits.MinSize : e->SizeLimits.MaxSize))
    EntryChanged();
}

// Shows just the fields that the chosen mode uses. It reads the mode from the combo box and not
// from the entry, so cbTimeSlotCloseUp can call it before the new mode is stored.
void TFileLimitsPage::TimeSlotLayout()
{
  const TTimeMode mode = TTimeMode(cbTimeSlot->currentIndex());
  FromDate->setVisible(mode == TTimeMode::tmNewer || mode == TTimeMode::tmSpan);
  ToDate->setVisible(mode == TTimeMode::tmOlder || mode == TTimeMode::tmSpan);
  FromTime->setVisible(mode == TTimeMode::tmToday);
  edDays->setVisible(mode == TTimeMode::tmLastDays || mode == TTimeMode::tmPrevDays);
  laSince->setVisible(mode == TTimeMode::tmUpdate);
  const TDateTime last = Task().LastBackupTime;
  laSince->setText(last > 0 ? DateTimeToDisplayStr(last) : _("never"));
  // isVisibleTo asks whether a field would show once the page does. With isVisible, all four would
  // count as hidden while the page is not on screen, and the button would be hidden with them.
  bbApplyTimeslot->setVisible(FromDate->isVisibleTo(this) || ToDate->isVisibleTo(this) ||
                              FromTime->isVisibleTo(this) || edDays->isVisibleTo(this));
  rgTimeSelect->setVisible(mode != TTimeMode::tmAll);
}

void TFileLimitsPage::cbTimeSlotCloseUp(int index)
{
  TExtensionList* e = Entry();
  if (e == nullptr)
    return;
  TimeSlotLayout();
  if (int(e->TmPeriod.Mode) != index) {
    // Must be stored before the call below, since ApplyTimeSlot writes the rest of the period but
    // not the mode.
    e->TmPeriod.Mode = TTimeMode(index);
    ApplyTimeSlot();
  }
}

// Stores the fields that the current mode hides as well, so a Dat1 of 0, displayed as today,
// becomes today's date. Nothing is compared with the old values, so once past the check above the
// routine reports a change.
void TFileLimitsPage::ApplyTimeSlot()
{
  TExtensionList* e = Entry();
  if (e == nullptr || Loading())
    return;
  TTimePeriod& p = e->TmPeriod;
  p.TmRef = rbCreated->isChecked() ? TTimeRef::trCreate : rbBoth->isChecked() ? TTimeRef::trBoth : TTimeRef::trModify;
  p.Dat1 = DayOf(FromDate->date());
  p.Dat2 = DayOf(ToDate->date());
  // Kept as a fraction of a day, the form LoadControls reads back: 18:00 becomes 0.75.
  p.DayTime = FromTime->time().msecsSinceStartOfDay() / MSecsPerDay;
  p.Days = edDays->value();
  TimeSlotLayout();
  EntryChanged();
}

void TFileLimitsPage::CopyTimeFromPrevious()
{
  TExtensionList* e = Entry();
  if (e == nullptr || EntryIndex() == 0)
    return;
  // Takes the whole period with its mode, so after "Older than" with 30 days this entry has both
  // the choice and the number.
  e->TmPeriod = Task().Entries[EntryIndex() - 1].TmPeriod;
  ShowTask();
  EntryChanged();
}
