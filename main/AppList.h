#pragma once
// The user's utility programs of the utilities menu: a caption and the
// program for each, kept in section "Utilities" of the program settings
// file as "Count" and "App00", "App01", ... with "caption|program". An
// entry without a caption or whose program does not exist is dropped when
// the list is read, so the next save writes the list without it.
//
// Main thread only.

#include <QString>
#include <QVector>

class TMemIniFile;

struct TAppDesc {
  QString Caption;
  QString AppPath;
  bool operator==(const TAppDesc&) const = default;
};

class TAppList {
public:
  int Count() const { return int(FItems.size()); }
  const TAppDesc& operator[](int index) const { return FItems[index]; }
  QString Caption(int index) const { return FItems.value(index).Caption; }
  QString App(int index) const { return FItems.value(index).AppPath; }
  void SetCaption(int index, const QString& caption) { FItems[index].Caption = caption; }
  void SetApp(int index, const QString& appPath) { FItems[index].AppPath = appPath; }

  // Appends an entry; its index.
  int AddApp(const QString& caption, const QString& appPath);
  void Delete(int index) { FItems.removeAt(index); }
  void Exchange(int a, int b) { FItems.swapItemsAt(a, b); }
  void Clear() { FItems.clear(); }

  // Appends the usable entries of section.
  void LoadFromIni(const TMemIniFile& ini, const QString& section);
  // The same from a file; false when it does not exist.
  bool LoadFromIni(const QString& fileName, const QString& section);
  // Count and one key per entry; keys of a longer list before stay unread.
  void SaveToIni(TMemIniFile& ini, const QString& section) const;
  void SaveToIni(const QString& fileName, const QString& section) const;

  bool operator==(const TAppList&) const = default;

private:
  QVector<TAppDesc> FItems;
};

inline const QString UtilitiesSection = QStringLiteral("Utilities");

// The object name of an entry's menu item ("miApp00"), and back (-1 for
// a name that is none).
QString AppItemName(int index);
int AppIndexOfItemName(const QString& name);

// The options of the file-comparison program chosen in the external
// programs dialog: its own for a program it knows, else none.
QString CompareOptionsFor(const QString& program);
