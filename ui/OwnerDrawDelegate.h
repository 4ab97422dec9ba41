#pragma once
// The drawing of the items of an owner-drawn list or combo box: forms that
// draw their items themselves derive from it and paint; the item height is
// the one the form set (in pixels of its monitor), which
// ScaleComboItemHeights (ui/WindowUtils.h) follows when the monitor's
// resolution changes. GUI thread only.

#include <QStyledItemDelegate>

class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
  explicit TOwnerDrawDelegate(int itemHeight, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), FItemHeight(itemHeight)
  {
  }

  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int height) { FItemHeight = height; }

  // The style's width, the set height (the style's when none is set).
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (FItemHeight > 0)
      size.setHeight(FItemHeight);
    return size;
  }

private:
  int FItemHeight;
};
