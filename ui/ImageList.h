#pragma once
// Pictures of one size kept together, as a form keeps its icons and button
// glyphs: the icons of a message box, the states of a status list. Each
// picture is stretched to the list's size when it is added, and its
// transparency stays its mask. GUI thread only.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QVector>

class TImageList {
public:
  explicit TImageList(QSize size = QSize(16, 16)) : FSize(size) {}

  QSize Size() const { return FSize; }
  // A new size empties the list: pictures of the old size no longer fit.
  void SetSize(QSize size);
  // Adds the picture stretched to Size(); its index.
  int Add(const QPixmap& image);
  int Count() const { return static_cast<int>(FImages.size()); }
  // A null picture (icon) for an index outside the list.
  QPixmap Image(int index) const { return FImages.value(index); }
  QIcon Icon(int index) const;
  void Clear() { FImages.clear(); }

private:
  QSize FSize;
  QVector<QPixmap> FImages;
};
