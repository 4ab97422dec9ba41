#pragma once
// A number with its unit as the scheduler's dialogs show it: a range edit,
// its up-down and a list of units. Showing a stored value picks the unit
// that keeps it exact (scheduling/SchedSchedule.h); choosing a unit by hand
// sets the range, value and step of that unit; reading gives the number
// back in minutes or seconds. GUI thread only.

#include "scheduling/SchedSchedule.h"

#include <QObject>
#include <QVector>

#include <functional>

class QComboBox;
class QWidget;
class TNumUpDown;
class TRangeEdit;

class TUnitField : public QObject {
  Q_OBJECT
public:
  // The edit, up-down and list are made as children of parent and named
  // edName, udName and unitName; units: the list's entries in order.
  TUnitField(QWidget* parent, const char* edName, const char* udName, const char* unitName,
             const QVector<TTimeUnit>& units, std::function<TUnitChoice(TTimeUnit)> choice, qint64 minimum);

  TRangeEdit* Edit;
  TNumUpDown* UpDown;
  QComboBox* UnitBox;

  void Show(const TUnitValue& value);
  TTimeUnit Unit() const;
  // The edit's number, within its range.
  qint64 Value() const;
  qint64 Minutes() const { return UnitToMinutes(Unit(), Value()); }
  qint64 Seconds() const { return UnitToSeconds(Unit(), Value()); }
  void SetEnabled(bool enabled);

public slots:
  // The user chose the unit at index.
  void UnitCloseUp(int index);

private:
  void SetUnitHint();

  QVector<TTimeUnit> FUnits;
  std::function<TUnitChoice(TTimeUnit)> FChoice;
};
