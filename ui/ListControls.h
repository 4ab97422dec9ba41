#pragma once
// Combo boxes as most-recently-used lists kept in ini files, and small list
// and edit helpers (the widget side of foundation/ListUtils.h).
//
// A combo box's items are its texts with their item data as objects. The
// "drop-down count" of a box is its maxVisibleItems. GUI thread only.

#include "foundation/StringList.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;

// The styles of a combo box: an edit field with a drop-down button, an edit
// field without one (its list stays reachable by the keyboard), or a fixed
// list without an edit field.
enum class TComboStyle { csDropDown, csSimple, csDropDownList };
void SetComboStyle(QComboBox* combo, TComboStyle style);
TComboStyle ComboStyle(const QComboBox* combo);

TStringList ComboItems(const QComboBox* combo);
void SetComboItems(QComboBox* combo, const TStringList& items);

// Loads the items from the section (keys "History0", ...; count < 0: the
// drop-down count), selects the first, and makes the box a drop-down box
// when it has more than one item, else a simple one.
void LoadComboHistory(const QString& fileName, const QString& section, QComboBox* combo, int count,
                      bool swapQuotes);
// Raises as SaveHistoryListToFile does.
void SaveComboHistory(const QString& fileName, const QString& section, bool erase, QComboBox* combo, int count,
                      bool swapQuotes);
// entry at the top of the items (at most the drop-down count), the first
// item selected; unless the box is a fixed list, a drop-down box when it
// has more than one item, else a simple one.
void UpdateComboMru(QComboBox* combo, const QString& entry);
void AddToComboHistory(QComboBox* combo, const QString& text);
void AddComboTextToHistory(QComboBox* combo);

// The text of the selected item; empty when none is selected.
QString GetSelectedListItem(const QListWidget* listBox);
// text appended, the edit focused, the caret at the end without selection.
void AppendEditText(QLineEdit* edit, const QString& text);
