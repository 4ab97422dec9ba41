#pragma once
// Keyboard letters for the items of a menu: each item without one gets the
// first letter of a word of its caption that no other item of the menu
// uses, else any free letter, whatever the language of the captions.
//
// GUI thread only.

class QAction;
class QMenu;

// Marks the captions of menu's items each time the menu opens (captions
// change with the language), and of its submenus when they open. Items
// that name files or tasks (MarkPlainItem) keep their text as it is.
void KeepMenuMnemonics(QMenu* menu);
// Marks the captions once.
void SetMenuMnemonics(QMenu* menu);
void MarkPlainItem(QAction* item);
