#pragma once
// TAdvancedScheduleDialog ("Advanced Schedule Options") edits the advanced
// settings of one schedule (TAdvancedSettings, scheduling/SchedSchedule.h):
// expiry, repetition, a run-time limit, a missed start, power and network
// conditions and waking the computer. Numbers are shown in the unit that
// keeps them exact, and an expiry the user leaves as it was keeps its
// seconds. The record changes only on OK; without windows (unattended
// runs) the dialog answers Cancel. GUI thread only.

#include "scheduling/SchedSchedule.h"

#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QPushButton;
class QTimeEdit;
class TUnitField;

class TAdvancedScheduleDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAdvancedScheduleDialog(QWidget* parent = nullptr);

  bool Execute(TAdvancedSettings& adv);

  QCheckBox* cbExpire;
  QDateTimeEdit* dpExpire;
  QTimeEdit* dtExpire;
  QCheckBox* cbRepeat;
  QWidget* paRepeat;
  TUnitField* Interval;  // edInterval, udInterval, cbRepUnit
  TUnitField* Duration;  // edDuration, udDuration, cbDurUnit
  QCheckBox* cbStopAtEnd;
  QCheckBox* cbLimit;
  QWidget* paLimit;
  TUnitField* Limit;     // edLimit, udLimit, cbLimitUnit
  QCheckBox* cbReRun;
  QCheckBox* cbPower;
  QCheckBox* cbOnBatteries;
  QCheckBox* cbWakeUp;
  QCheckBox* cbNetwork;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void cbExpireClick();
  void cbRepeatClick();
  void cbLimitClick();
  void cbPowerClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  TDateTime ShownExpiry() const;
};

// The dialog for one call; true on OK with adv changed.
bool EditAdvancedSettings(TAdvancedSettings& adv);
