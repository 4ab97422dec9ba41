/*
 * Keeps a number edit, its up-down and a list of units in step. Show loads a stored value, while a
 * unit picked by the user passes through FChoice, which supplies the new limit, number and step.
 * The list index doubles as the index into FUnits, so both must keep the same order.
 */
#include "scheduling/forms/UnitField.h"

#include "foundation/Translation.h"
#include "ui/NumberEdit.h"

#include <QComboBox>

TUnitField::TUnitField(QWidget* parent, const char* edName, const char* udName, const char* unitName,
                       const QVector<TTimeUnit>& units, std::function<TUnitChoice(TTimeUnit)> choice,
                       qint64 minimum)
    : QObject(parent), Edit(new TRangeEdit(parent)), UpDown(new TNumUpDown(parent)), UnitBox(new QComboBox(parent)),
      FUnits(units), FChoice(std::move(choice))
{
  Edit->setObjectName(QString::fromLatin1(edName));
  UpDown->setObjectName(QString::fromLatin1(udName));
  UnitBox->setObjectName(QString::fromLatin1(unitName));
  Edit->SetMinValue(minimum);
  Edit->setMaximumWidth(Edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
  UpDown->SetAssociate(Edit);
  for (TTimeUnit unit : FUnits)
    UnitBox->addItem(TimeUnitText(unit));
  // The activated signal comes only from the user, so setting the index in Show does not replace
  // the loaded number.
  connect(UnitBox, qOverload<int>(&QComboBox::activated), this, &TUnitField::UnitCloseUp);
}

// A unit that is not in the list selects the first entry. The limit is set before the number, so
// the former unit's limit cannot apply to it.
void TUnitField::Show(const TUnitValue& value)
{
  UnitBox->setCurrentIndex(qMax(0, int(FUnits.indexOf(value.Unit))));
  Edit->SetMaxValue(value.Maximum);
  Edit->SetValue(value.Value);
  SetUnitHint();
}

TTimeUnit TUnitField::Unit() const
{
  return FUnits.value(qMax(0, UnitBox->currentIndex()));
}

qint64 TUnitField::Value() const
{
  return qBound(Edit->MinValue(), Edit->Value(), Edit->MaxValue());
}

void TUnitField::SetEnabled(bool enabled)
{
  for (QWidget* w : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(UpDown), static_cast<QWidget*>(UnitBox)})
    w->setEnabled(enabled);
}

void TUnitField::UnitCloseUp(int index)
{
  const TUnitChoice c = FChoice(FUnits.value(qMax(0, index)));
  Edit->SetMaxValue(c.Maximum);
  Edit->SetValue(c.Value);
  UpDown->SetIncrement(c.Step);
  SetUnitHint();
}

void TUnitField::SetUnitHint()
{
  Edit->setToolTip(_("Number of ") + UnitBox->currentText());
}
