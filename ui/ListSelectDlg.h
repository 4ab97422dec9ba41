#pragma once
// TListSelectDialog: a borderless pop-up list that opens at a point, lets
// the user click one entry and disappears again (also when the user clicks
// anywhere else). Each entry carries a number; the owner receives the
// number of the chosen entry through selected().

#include <QSize>
#include <QWidget>

class QListWidget;
#include <QStringList>
struct TCodePageEntry;

// The client size: at least minWidth, else the widest text + 22; entries of
// 17 pixels, limited to maxHeight when that is given and smaller.
QSize ListPopupClientSize(int widestText, int minWidth, int entryCount, int maxHeight);

class TListSelectDialog : public QWidget {
  Q_OBJECT
public:
  static constexpr int ItemHeight = 17;

  explicit TListSelectDialog(QWidget* parent = nullptr);

  void Clear();
  // Entries with their numbers; index >= 0 selects that entry.
  void Assign(const QVector<TCodePageEntry>& items, int index);
  // Appends prefix + each text with the number 0.
  void AddList(const QStringList& items, const QString& prefix);
  // Appends with its position at this time as its number.
  void Add(const QString& item);
  void AddItem(const QString& item, int number);
  QString GetItem(int index) const;
  int Count() const;

  int MinWidth() const { return FWidth; }
  void SetMinWidth(int width) { FWidth = width; }
  bool Sorted() const;
  void SetSorted(bool sorted);

  // Sizes and shows the pop-up at pos (not modal); an empty list never opens.
  void ShowList(const QPoint& pos, int maxHeight);
  QListWidget* List() const { return lbSelect; }

signals:
  void selected(int number);

private:
  void EntryClicked();

  QListWidget* lbSelect;
  int FWidth = 0;
};
