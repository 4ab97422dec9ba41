/*
 * Mirrors the entries of a string list at the tail of a menu, a second menu and an attached list.
 * A change takes the mirrored items off, edits the entries and appends the mirrors anew; the order
 * matters because a menu item is matched to its entry by position. The sizes noted when a menu or
 * list is attached mark where the mirrored part begins. Loading and assigning edit the entries
 * alone, so the mirrors follow only at a later rebuild.
 */
#include "foundation/HistoryList.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/SettingRows.h"

namespace {

const QString BlankEntry = QStringLiteral(" ");
// A lone blank would be trimmed away when the ini text is loaded and then skipped as empty, so a
// visible sign stands for it.
const QString StoredBlank = QStringLiteral("?");

}  // namespace

THistoryList::THistoryList() = default;

THistoryList::~THistoryList()
{
  RemoveMenuItems();
}

void THistoryList::SetMaxLen(int value)
{
  if (value < 1 || value > MaxMaxLen || value == FMaxLen)
    return;
  FMaxLen = value;
  if (Count() <= FMaxLen)
    return;
  BeginChange();
  while (Count() > FMaxLen)
    Delete(Count() - 1);
  EndChange();
}

void THistoryList::SetMenu(std::unique_ptr<THistoryMenu> menu)
{
  // The old items must go while the sizes still describe the old menu; the new size is taken
  // before anything is appended to it.
  RemoveMenuItems();
  FMenu = std::move(menu);
  FSeparatorCount = 0;
  FMenuSizeBefore = FMenu ? FMenu->Count() : 0;
  BuildMenuItems();
}

void THistoryList::SetStrList(TStringList* list)
{
  RemoveListEntries();
  FList = list;
  FListSizeBefore = FList ? FList->Count() : 0;
  AppendListEntries();
}

void THistoryList::SetShowHotKeys(bool value)
{
  if (value == FShowHotKeys)
    return;
  RemoveMenuItems();
  FShowHotKeys = value;
  BuildMenuItems();
}

void THistoryList::SetRadioMenu(bool value)
{
  if (value == FRadioMenu)
    return;
  RemoveMenuItems();
  FRadioMenu = value;
  BuildMenuItems();
}

void THistoryList::BeginChange()
{
  RemoveMenuItems();
  RemoveListEntries();
}

void THistoryList::EndChange()
{
  BuildMenuItems();
  AppendListEntries();
}

void THistoryList::AddString(const QString& s)
{
  AddStringObject(s, QVariant());
}

void THistoryList::AddStringObject(const QString& text, const QVariant& object)
{
  if (text.isEmpty())
    return;
  const QString s = text;  // text may be one of the entries deleted below
  BeginChange();
  const int old = IndexOf(s);
  if (old >= 0)
    Delete(old);
  Insert(0, s, object);
  // At most one entry was added, so one deletion restores the limit: with a limit of 15, a 16th
  // text drops index 15 and a repeated one drops nothing.
  if (Count() > FMaxLen)
    Delete(Count() - 1);
  EndChange();
}

void THistoryList::RemString(const QString& text)
{
  const QString s = text;
  BeginChange();
  const int i = IndexOf(s);
  if (i >= 0)
    Delete(i);
  EndChange();
}

void THistoryList::ClearAll()
{
  // No EndChange follows: in a menu with items of its own it would append a separator with nothing
  // below it.
  BeginChange();
  Clear();
}

bool THistoryList::SelectMenuItem(const QString& s)
{
  const int i = IndexOf(s);
  if (i < 0)
    return false;
  // Entry 2 after 5 own items and a separator is item 2 + 5 + 1 = 8.
  const int item = i + FMenuSizeBefore + FSeparatorCount;
  if (FMenu && item < FMenu->Count())
    FMenu->SetChecked(item, true);
  return true;
}

void THistoryList::RemoveMenuItems()
{
  // Forgotten on each call, so a second removal without a rebuild between them loses the check.
  FCheckedItem.clear();
  if (FMenu) {
    while (FMenu->Count() > FMenuSizeBefore) {
      const int last = FMenu->Count() - 1;
      // With 5 own items, a separator and 3 entries the count is 9, so the last item is entry 2;
      // the separator comes out as -1 and is passed over.
      const int entry = FMenu->Count() - FMenuSizeBefore - FSeparatorCount - 1;
      if (FMenu->Item(last).Checked && entry >= 0 && entry < Count())
        FCheckedItem = Strings(entry);
      FMenu->RemoveLast();
    }
  }
  if (FMenu2)
    while (FMenu2->Count() > 0)
      FMenu2->RemoveLast();
}

void THistoryList::BuildMenuItems()
{
  if (!FMenu)
    return;
  if (FMenuSizeBefore > 0) {
    THistoryMenuItem separator;
    separator.Separator = true;
    FMenu->Append(separator);
    FSeparatorCount = 1;
  }
  for (int i = 0; i < Count(); ++i) {
    THistoryMenuItem item;
    item.Caption = MenuCaption(i, Strings(i), FShowHotKeys);
    item.Checked = FRadioMenu && Strings(i) == FCheckedItem;
    item.Radio = FRadioMenu;
    item.GroupIndex = MenuGroupIndex;
    FMenu->Append(item);
  }
  if (FMenu2) {
    while (FMenu2->Count() > 0)
      FMenu2->RemoveLast();
    for (int i = FMenuSizeBefore; i < FMenu->Count(); ++i)
      FMenu2->Append(FMenu->Item(i));
  }
}

void THistoryList::RemoveListEntries()
{
  if (!FList)
    return;
  while (FList->Count() > FListSizeBefore)
    FList->Delete(FList->Count() - 1);
}

void THistoryList::AppendListEntries()
{
  if (!FList)
    return;
  for (int i = 0; i < Count(); ++i)
    FList->Add(Strings(i), Objects(i));
}

void THistoryList::SaveToIni(TMemIniFile& iniFile, const QString& section, bool erase) const
{
  if (erase)
    iniFile.EraseSection(section);
  QStringList stored;
  for (int i = 0; i < Count(); ++i)
    stored << (Strings(i) == BlankEntry ? StoredBlank : Strings(i));
  WriteListTexts(TSettingSink(iniFile), section, DefHistoryPrefix, stored);
  DeleteListKeysFrom(iniFile, section, DefHistoryPrefix, Count());
}

void THistoryList::SaveToIni(const QString& iniName, const QString& section, bool erase) const
{
  TMemIniFile ini(iniName);
  SaveToIni(ini, section, erase);
  ini.UpdateFile();
}

void THistoryList::LoadFromIni(const TMemIniFile& iniFile, const QString& section)
{
  Clear();
  for (QString value : ReadListTexts(TIniSettingSource(iniFile), section, DefHistoryPrefix, FMaxLen)) {
    if (value == StoredBlank)
      value = BlankEntry;
    if (!value.isEmpty())
      Add(value);
  }
}

void THistoryList::LoadFromIni(const QString& iniName, const QString& section)
{
  try {
    const TMemIniFile ini(iniName);
    LoadFromIni(ini, section);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << e.Message();
    // The constructor may raise before the other overload clears the list, so the old entries are
    // dropped here.
    Clear();
  }
}

void THistoryList::AssignList(const QStringList& list)
{
  Clear();
  for (int i = 0; i < list.size() && i < FMaxLen; ++i)
    Add(list[i]);
}

void THistoryList::ItemClick(THistoryMenu* menu, int index)
{
  if (!menu || index < 0 || index >= menu->Count())
    return;
  menu->SetChecked(index, true);
  // The entry comes from the caption, not the index, since the same entry can stand at different
  // positions in the two menus.
  const int number = CaptionNumber(menu->Item(index).Caption);
  if (number < 1 || number > Count())
    return;
  if (OnAutoItemClick)
    OnAutoItemClick(FMenu.get(), QString(Strings(number - 1)));  // a copy: the handler may change the list
  else if (OnAutoItemClickIndex)
    OnAutoItemClickIndex(FMenu.get(), number - 1);
}

// Index 9 gives "A ..." and index 15 gives "10 ..."; without hot keys a first entry "R&D" becomes
// "1 R&&D".
QString THistoryList::MenuCaption(int index, const QString& entry, bool showHotKeys)
{
  QString caption = QString::number(index + 1, 16).toUpper() + u' ' + entry;
  if (!showHotKeys)
    caption.replace(u'&', QStringLiteral("&&"));
  return caption;
}

// "&A text" gives 10. Without a blank the whole caption is read: "Add" gives 0xADD, 2781, which
// ItemClick rejects as beyond the entry count.
int THistoryList::CaptionNumber(const QString& caption)
{
  QString number = caption.left(caption.indexOf(u' '));
  const qsizetype amp = number.indexOf(u'&');
  if (amp >= 0)
    number.remove(amp, 1);
  bool ok = false;
  const int n = number.toInt(&ok, 16);
  return ok ? n : 0;
}
