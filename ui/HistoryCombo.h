#pragma once
// THistoryCombo: a combo box whose list is a history (THistoryList) that it
// loads from and saves to an ini section. Leaving the box adds its text to
// the history (AutoUpdate); with an empty history or ReadOnly set it shows
// no drop-down button.
//
// When IniFileName and IniSection are set, the owner calls Loaded() once
// they are (as a form does after reading its properties) and the box saves
// itself when it is destroyed; a failed save is logged, never raised.
// GUI thread only.

#include "foundation/HistoryList.h"

#include <QComboBox>

class QMenu;
class QPoint;
class TMemIniFile;

class THistoryCombo : public QComboBox {
  Q_OBJECT
public:
  explicit THistoryCombo(QWidget* parent = nullptr);
  ~THistoryCombo() override;

  bool AutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool value) { FAutoUpdate = value; }
  int MaxItems() const { return FHistoryList.MaxLen(); }
  void SetMaxItems(int value) { FHistoryList.SetMaxLen(value); }
  const QString& IniFileName() const { return FIniFileName; }
  void SetIniFileName(const QString& value) { FIniFileName = value; }
  const QString& IniSection() const { return FIniSection; }
  void SetIniSection(const QString& value) { FIniSection = value; }
  bool EraseSection() const { return FEraseSection; }
  void SetEraseSection(bool value) { FEraseSection = value; }
  THistoryList& HistoryList() { return FHistoryList; }
  bool Modified() const { return FModified; }
  bool ReadOnly() const { return FReadOnly; }
  // The text cannot be edited then; the items are refreshed.
  void SetReadOnly(bool value);

  // Loads the history from IniFileName and IniSection when both are set.
  void Loaded();
  // Stores the names; loads when the file exists and the section is named.
  void LoadFromIni(const QString& iniName, const QString& iniSection);
  void LoadFromIni(const TMemIniFile& iniFile, const QString& iniSection);
  void SaveToIni(TMemIniFile& iniFile, const QString& iniSection, bool erase) const;

  void AddItem(const QString& s);
  void AddItemObject(const QString& s, const QVariant& object);
  void DeleteItem(const QString& s);
  void AssignList(const QStringList& list);
  // The list becomes entries; the text being edited stays.
  void ReplaceEntries(const QStringList& entries);
  // The first entry that begins with text (without regard to case); -1 when none.
  int FindItem(const QString& text) const;
  // The items become the history; the style follows it.
  void UpdateList();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  QString FSaveText;
  bool FReadOnly = false;
  bool FModified = false;
  bool FAutoUpdate = true;
  QString FIniFileName;
  QString FIniSection;
  THistoryList FHistoryList;
  bool FEraseSection = false;
};

// Shows the history box's context menu ("Edit list ...", "Cancel") in menu at
// pos; true when the user picked "Edit list ...".
bool HistoryMenuPicksEdit(QMenu* menu, QComboBox* combo, const QPoint& pos);
