#pragma once
// TTimeSlotDialog lets the user choose the time slot of a run (started with
// the request to ask for it): all files, those since or before a day, within
// a period of days, changed today from a time of day, not older or older
// than a number of days; and which file time is tested.
//
// The rules that apply a slot to a file are in backup/FileSelection.h.
// Without windows (unattended runs) the dialog is not shown and answers
// Cancel. GUI thread only.

#include "foundation/TimePeriod.h"

#include <QDialog>
#include <QTime>

class QButtonGroup;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QRadioButton;
class TNumUpDown;
class TRangeEdit;

// The date picker of the suite's dialogs. It keeps clock readings as UTC,
// so that no local summer-time gap can move a chosen day.
QDateTimeEdit* DatePicker(QWidget* parent);
QDateTime PickerValue(TDateTime day);
TDateTime WholeDays(const QDateTimeEdit* picker);

class TTimeSlotDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTimeSlotDialog(QWidget* parent = nullptr);

  // True on OK with timeSlot set from the dialog; on Cancel only Mode
  // changes, to tmOff.
  bool Execute(TTimePeriod& timeSlot);

  QGroupBox* gbTimeSlot;
  QRadioButton* rbTmAll;
  QRadioButton* rbTmNewer;
  QRadioButton* rbTmOlder;
  QRadioButton* rbTmSpan;
  QRadioButton* rbTmToday;
  QRadioButton* rbTmPrevDays;
  QRadioButton* rbTmLastDays;
  QDateTimeEdit* FromDate;
  QDateTimeEdit* ToDate;
  QLabel* lbFrom;
  QLabel* lbTo;
  TRangeEdit* reDays;
  TNumUpDown* udDays;
  QLabel* lbDays;
  QGroupBox* rgTimeSelect;
  QButtonGroup* TimeSelectGroup;  // ids 0 Modified, 1 Created, 2 Both
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void UpdateControls();
  void FromDateChange();
  void ToDateChange();
  void done(int result) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void PutInRow(QWidget* control, int row, int column);
  TTimeMode SelectedMode() const;

  void KeepDayTime();

  QGridLayout* FGrid;
  QWidget* FDaysBox;
  QTime FDayTime{6, 0};  // FromDate shows it only as a time picker
};

// A dialog for one question.
bool SelectTimeSlot(TTimePeriod& timeSlot);
