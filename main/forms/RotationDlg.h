#pragma once
// TScheduleDialog ("Alternating schedule"): the rotation schedule of one
// automatic-backup slot: its recurrence, steps per cycle, current step,
// backup mode, full-backup day and the start of the cycle. The controls
// follow the rules of main/RotationRules.h; the schedule changes only on
// "OK".
//
// GUI thread only.

#include "backup/TaskEnums.h"
#include "main/RotationRules.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TScheduleDialog : public QDialog {
  Q_OBJECT
public:
  explicit TScheduleDialog(QWidget* parent = nullptr);

  // Shows schedule as on the day today; on "OK" writes the controls back.
  bool Execute(TSchedule& schedule, TDateTime today);
  // The controls' state (tests and the handlers).
  const TRotationForm& Form() const { return FForm; }

  QButtonGroup* rgSched = nullptr;
  QButtonGroup* rgMode = nullptr;
  QSpinBox* reAktZyk = nullptr;
  QSpinBox* reZyklus = nullptr;
  QGroupBox* gbFull = nullptr;
  QComboBox* cbFull = nullptr;
  QGroupBox* gbStart = nullptr;
  QRadioButton* rbImmediate = nullptr;
  QRadioButton* rbSched = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildForm();
  // The controls from FForm, without their handlers.
  void ShowForm();
  void rgSchedClick(int recurrence);
  void reZyklusChange(int steps);
  void rgModeClick(int mode);
  void cbFullChange(int day);

  TRotationForm FForm;
  TDateTime FToday = 0;
  QGroupBox* FRecurrenceBox = nullptr;
  QGroupBox* FModeBox = nullptr;
};

// Runs the dialog on the slot's schedule; true on "OK".
bool EditSchedule(TSchedule& schedule, TDateTime today);
