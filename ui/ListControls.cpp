#include "ui/ListControls.h"

#include "foundation/ListUtils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

const char* const SimpleStyleProperty = "tnSimpleStyle";
// The drop-down button takes no room and draws nothing.
const QString SimpleStyleSheet =
    QStringLiteral("QComboBox::drop-down { width: 0px; border: none; } QComboBox::down-arrow { image: none; }");

int HistoryCount(const QComboBox* combo, int count)
{
  return count < 0 ? combo->maxVisibleItems() : count;
}

void SetStyleByCount(QComboBox* combo)
{
  SetComboStyle(combo, combo->count() > 1 ? TComboStyle::csDropDown : TComboStyle::csSimple);
}

}  // namespace

void SetComboStyle(QComboBox* Combo, TComboStyle Style)
{
  const bool simple = Style == TComboStyle::csSimple;
  if (Combo->isEditable() != (Style != TComboStyle::csDropDownList)) {
    const QString text = Combo->currentText();
    Combo->setEditable(Style != TComboStyle::csDropDownList);
    if (Combo->isEditable())
      Combo->setEditText(text);
  }
  Combo->setProperty(SimpleStyleProperty, simple);
  if (simple)
    Combo->setStyleSheet(SimpleStyleSheet);
  else if (Combo->styleSheet() == SimpleStyleSheet)
    Combo->setStyleSheet(QString());
}

TComboStyle ComboStyle(const QComboBox* Combo)
{
  if (!Combo->isEditable())
    return TComboStyle::csDropDownList;
  return Combo->property(SimpleStyleProperty).toBool() ? TComboStyle::csSimple : TComboStyle::csDropDown;
}

TStringList ComboItems(const QComboBox* Combo)
{
  TStringList items;
  for (int i = 0; i < Combo->count(); ++i)
    items.Add(Combo->itemText(i), Combo->itemData(i));
  return items;
}

void SetComboItems(QComboBox* Combo, const TStringList& Items)
{
  const QString text = Combo->currentText();
  Combo->clear();
  for (int i = 0; i < Items.Count(); ++i)
    Combo->addItem(Items.Strings(i), Items.Objects(i));
  if (Combo->isEditable())
    Combo->setEditText(text);
}

void LoadComboHistory(const QString& FileName, const QString& Section, QComboBox* Combo, int Count,
                      bool SwapQuotes)
{
  TStringList items = ComboItems(Combo);
  LoadHistoryListFromFile(FileName, Section, DefHistoryPrefix, items, HistoryCount(Combo, Count), SwapQuotes);
  SetComboItems(Combo, items);
  if (Combo->count() > 0)
    Combo->setCurrentIndex(0);
  SetStyleByCount(Combo);
}

void SaveComboHistory(const QString& FileName, const QString& Section, bool Erase, QComboBox* Combo, int Count,
                      bool SwapQuotes)
{
  SaveHistoryListToFile(FileName, Section, DefHistoryPrefix, Erase, ComboItems(Combo), HistoryCount(Combo, Count),
                        SwapQuotes);
}

void UpdateComboMru(QComboBox* Combo, const QString& Entry)
{
  TStringList items = ComboItems(Combo);
  AddToMruList(items, Entry, Combo->maxVisibleItems());
  SetComboItems(Combo, items);
  if (Combo->count() > 0)
    Combo->setCurrentIndex(0);
  if (ComboStyle(Combo) != TComboStyle::csDropDownList)
    SetStyleByCount(Combo);
}

void AddToComboHistory(QComboBox* Combo, const QString& Text)
{
  UpdateComboMru(Combo, Text);
}

void AddComboTextToHistory(QComboBox* Combo)
{
  UpdateComboMru(Combo, Combo->currentText());
}

QString GetSelectedListItem(const QListWidget* ListBox)
{
  const QList<QListWidgetItem*> selected = ListBox->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

void AppendEditText(QLineEdit* Edit, const QString& Text)
{
  Edit->setText(Edit->text() + Text);
  Edit->setFocus();
  Edit->deselect();
  Edit->setCursorPosition(static_cast<int>(Edit->text().size()));
}
