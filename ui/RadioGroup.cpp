/*
 * Builds the buttons column by column and gives each its item index as group id, so the checked id
 * is the chosen index. Choices by mouse and by code both pass through the button group's toggle
 * signal to ItemChanged.
 */
#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this))
{
  auto* grid = new QGridLayout(this);
  // Rounds up: 5 items in 2 columns give 3 per column, so items 3 and 4 start the second one.
  const int perColumn = (int(items.size()) + std::max(columns, 1) - 1) / std::max(columns, 1);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    FGroup->addButton(button, i);
    FButtons.append(button);
    grid->addWidget(button, perColumn > 0 ? i % perColumn : 0, perColumn > 0 ? i / perColumn : i);
  }
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    for (int i = 0; i < FButtons.size(); ++i)
      FButtons[i]->setObjectName(name + u'_' + QString::number(i));
  });
  connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // A change toggles two buttons; the one switched off is not reported, nor is clearing the
    // choice.
    if (checked)
      emit ItemChanged(id);
  });
}

int TRadioGroup::ItemIndex() const
{
  return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
  if (QRadioButton* button = Button(index)) {
    button->setChecked(true);
    return;
  }
  // Without exclusivity for a moment, so the chosen button can be cleared.
  FGroup->setExclusive(false);
  for (QRadioButton* b : FButtons)
    b->setChecked(false);
  FGroup->setExclusive(true);
}

