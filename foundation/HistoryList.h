#pragma once
// THistoryList: a most-recently-used list of texts, newest first, at most
// MaxLen entries (15 at first, 1 to 100), kept in an ini section as the keys
// "History0", "History1", ...; an entry of one blank is stored as "?".
//
// The list can show its entries as the last items of a menu (and copies of
// them in a second menu) and append them to another string list. The menus
// are seen through THistoryMenu; ui/HistoryMenu.h puts a QMenu behind it.
// Every change made through AddString, RemString and ClearAll removes the
// items and entries it added and adds them anew; the plain TStringList
// operations leave menus and the attached list alone.
//
// The list owns its menu adapters; the attached string list belongs to the
// caller, who keeps it alive while it is attached. GUI thread only when a
// menu is attached, else one thread at a time.

#include "foundation/StringList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TMemIniFile;

// One menu item as the list sees it.
struct THistoryMenuItem {
  QString Caption;
  bool Separator = false;
  bool Checked = false;
  bool Radio = false;
  int GroupIndex = 0;
};

class THistoryList;

// A menu whose items the list adds and removes.
class THistoryMenu {
public:
  virtual ~THistoryMenu() = default;
  virtual int Count() const = 0;
  virtual THistoryMenuItem Item(int index) const = 0;
  // A click on an appended item calls the owning list's ItemClick.
  virtual void Append(const THistoryMenuItem& item) = 0;
  virtual void RemoveLast() = 0;
  virtual void SetChecked(int index, bool checked) = 0;
};

using TListMenuEvent = std::function<void(THistoryMenu* sender, const QString& menuText)>;
using TListMenuEventIndex = std::function<void(THistoryMenu* sender, int index)>;

class THistoryList : public TStringList {
public:
  static constexpr int DefaultMaxLen = 15;
  static constexpr int MaxMaxLen = 100;
  static constexpr int MenuGroupIndex = 99;

  THistoryList();
  // Removes the items it added to its menus.
  ~THistoryList() override;
  THistoryList(const THistoryList&) = delete;
  THistoryList& operator=(const THistoryList&) = delete;

  int MaxLen() const { return FMaxLen; }
  // Ignored outside 1..100; entries beyond the new length are deleted.
  void SetMaxLen(int value);

  THistoryMenu* Menu() const { return FMenu.get(); }
  // Removes the items from the menu in use, takes the new one (nullptr: none)
  // and adds the entry items after the items it holds already.
  void SetMenu(std::unique_ptr<THistoryMenu> menu);
  THistoryMenu* Menu2() const { return FMenu2.get(); }
  // Filled with copies of the entry items at the next rebuild.
  void SetMenu2(std::unique_ptr<THistoryMenu> menu) { FMenu2 = std::move(menu); }
  TStringList* StrList() const { return FList; }
  // Removes the entries appended to the list in use, then appends all
  // entries to the new one (nullptr: none).
  void SetStrList(TStringList* list);

  bool ShowHotKeys() const { return FShowHotKeys; }
  void SetShowHotKeys(bool value);
  bool RadioMenu() const { return FRadioMenu; }
  void SetRadioMenu(bool value);
  TListMenuEvent OnAutoItemClick;
  TListMenuEventIndex OnAutoItemClickIndex;

  int SeparatorCount() const { return FSeparatorCount; }
  int MenuSizeBefore() const { return FMenuSizeBefore; }
  int ListSizeBefore() const { return FListSizeBefore; }
  const QString& CheckedItem() const { return FCheckedItem; }

  // s at the top (an equal entry in another case replaced); the last entry
  // dropped beyond MaxLen. Nothing for an empty s.
  void AddString(const QString& s);
  void AddStringObject(const QString& text, const QVariant& object);
  void RemString(const QString& text);
  // Entries, their menu items and the appended entries go; the menus stay
  // empty until the next change.
  void ClearAll();
  // Checks the menu item of the entry equal to s; false when there is none.
  bool SelectMenuItem(const QString& s);

  // The entries as "History<i>"; the keys beyond them are removed, and with
  // erase the whole section first. Writing to disk is the caller's.
  void SaveToIni(TMemIniFile& iniFile, const QString& section, bool erase) const;
  // The same into a file (its other content and its encoding kept); raises
  // EFOpenError or EWriteError, and the old file then stays as it was.
  void SaveToIni(const QString& iniName, const QString& section, bool erase) const;
  // The values of "History0" ... "History<MaxLen - 1>" that are not empty.
  void LoadFromIni(const TMemIniFile& iniFile, const QString& section);
  // A missing or unreadable file gives an empty list.
  void LoadFromIni(const QString& iniName, const QString& section);
  // The first MaxLen texts (duplicates kept); menus are not touched.
  void AssignList(const QStringList& list);

  // A click on item index of menu: checks it and reports the entry its
  // caption numbers to OnAutoItemClick (else OnAutoItemClickIndex).
  virtual void ItemClick(THistoryMenu* menu, int index);

  // "<number in hexadecimal> <entry>", "&" doubled unless it marks hot keys.
  static QString MenuCaption(int index, const QString& entry, bool showHotKeys);
  // The 1-based entry number of a caption; 0 when it has none.
  static int CaptionNumber(const QString& caption);

private:
  void RemoveMenuItems();
  void BuildMenuItems();
  void RemoveListEntries();
  void AppendListEntries();
  void BeginChange();
  void EndChange();

  std::unique_ptr<THistoryMenu> FMenu;
  std::unique_ptr<THistoryMenu> FMenu2;
  TStringList* FList = nullptr;
  int FSeparatorCount = 0;
  int FListSizeBefore = 0;
  int FMenuSizeBefore = 0;
  bool FShowHotKeys = true;
  bool FRadioMenu = false;
  QString FCheckedItem;
  int FMaxLen = DefaultMaxLen;
};
