/*
 * Keeps a combo box in step with a history list: the box's own methods change FHistoryList first,
 * then UpdateList rebuilds the items and the style from it. Focus events bracket an edit, deciding
 * whether the text counts as modified and, with FAutoUpdate, adding it to the history. The stored
 * ini names tell the destructor where to save.
 */
#include "ui/HistoryCombo.h"

#include "foundation/Exceptions.h"
#include "foundation/LogCategories.h"
#include "foundation/Translation.h"
#include "ui/ListControls.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>

namespace {

QString Folded(const QString& s)
{
  return QLocale().toLower(s);
}

}  // namespace

THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent)
{
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // the history decides what the list holds
  UpdateList();
}

// The history is saved only when both names are set. The exception is caught here because one
// leaving a destructor ends the program.
THistoryCombo::~THistoryCombo()
{
  if (FIniFileName.isEmpty() || FIniSection.isEmpty())
    return;
  try {
    FHistoryList.SaveToIni(FIniFileName, FIniSection, FEraseSection);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << e.Message();
  }
}

void THistoryCombo::SetReadOnly(bool value)
{
  if (value == FReadOnly)
    return;
  FReadOnly = value;
  UpdateList();
}

void THistoryCombo::Loaded()
{
  if (!FIniFileName.isEmpty() && !FIniSection.isEmpty()) {
    FHistoryList.LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
  }
}

void THistoryCombo::LoadFromIni(const QString& iniName, const QString& iniSection)
{
  // The names are kept even when the file does not exist yet, so the destructor can still save
  // there.
  FIniFileName = iniName;
  FIniSection = iniSection;
  if (QFileInfo::exists(iniName) && !iniSection.isEmpty()) {
    FHistoryList.LoadFromIni(iniName, iniSection);
    UpdateList();
  }
}

void THistoryCombo::LoadFromIni(const TMemIniFile& iniFile, const QString& iniSection)
{
  FHistoryList.LoadFromIni(iniFile, iniSection);
  UpdateList();
}

void THistoryCombo::SaveToIni(TMemIniFile& iniFile, const QString& iniSection, bool erase) const
{
  FHistoryList.SaveToIni(iniFile, iniSection, erase);
}

void THistoryCombo::AddItem(const QString& s)
{
  FHistoryList.AddString(s);
  UpdateList();
}

void THistoryCombo::AddItemObject(const QString& s, const QVariant& object)
{
  FHistoryList.AddStringObject(s, object);
  UpdateList();
}

void THistoryCombo::DeleteItem(const QString& s)
{
  FHistoryList.RemString(s);
  UpdateList();
}

void THistoryCombo::AssignList(const QStringList& list)
{
  FHistoryList.AssignList(list);
  UpdateList();
}

void THistoryCombo::ReplaceEntries(const QStringList& entries)
{
  // Taken before the rebuild and put back after it, so the user's typing does not depend on the
  // new items.
  const QString text = currentText();
  AssignList(entries);
  setEditText(text);
}

int THistoryCombo::FindItem(const QString& text) const
{
  // In ["Berlin", "Nancy"], "NA" gives 1. An empty text matches the first entry.
  const QString prefix = Folded(text);
  for (int i = 0; i < FHistoryList.Count(); ++i)
    if (Folded(FHistoryList.Strings(i)).startsWith(prefix))
      return i;
  return -1;
}

void THistoryCombo::UpdateList()
{
  SetComboItems(this, FHistoryList);
  SetComboStyle(this, FHistoryList.IsEmpty() || FReadOnly ? TComboStyle::csSimple : TComboStyle::csDropDown);
  if (lineEdit())
    lineEdit()->setReadOnly(FReadOnly);
}

void THistoryCombo::focusInEvent(QFocusEvent* event)
{
  // The reference text stays while a change is pending: entered with "a" and left with "b", the
  // box still compares with "a" next time, so going back to "A" clears FModified.
  if (!FModified)
    FSaveText = currentText();
  QComboBox::focusInEvent(event);
}

void THistoryCombo::focusOutEvent(QFocusEvent* event)
{
  QComboBox::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason)
    return;  // its own list opened: the box is not left
  FModified = Folded(currentText()) != Folded(FSaveText);
  if (FAutoUpdate) {
    FHistoryList.AddString(currentText());
    UpdateList();
  }
}

bool HistoryMenuPicksEdit(QMenu* menu, QComboBox* combo, const QPoint& pos)
{
  menu->clear();
  QAction* edit = menu->addAction(_("Edit list ..."));
  menu->addAction(_("Cancel"));
  // exec waits for the choice and returns null when the menu is dismissed, which then counts as
  // not picked.
  return menu->exec(combo->mapToGlobal(pos)) == edit;
}
