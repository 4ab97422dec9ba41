/*
 * Shows a popup list and reports the chosen entry by a number stored with it. The list is filled
 * first, through Assign, AddList or Add, and then ShowList sizes the popup to its texts, places it
 * and gives the list the focus. A click or an activation ends in EntryClicked, which hides the
 * popup and emits selected. Because sorting may move entries, the number and not the row
 * identifies an entry.
 */
#include "ListSelectDlg.h"

#include "StyleUtils.h"
#include "WindowUtils.h"

#include <QFontMetrics>

#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int NumberRole = Qt::UserRole;

class TListSelectDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    // The height must be ItemHeight for each row, because ListPopupClientSize computes the popup's
    // height from it.
    return {QStyledItemDelegate::sizeHint(option, index).width(), TListSelectDialog::ItemHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const bool isSelected = option.state & QStyle::State_Selected;
    const QColor selectedBack(166, 202, 240);
    p->fillRect(option.rect, isSelected ? selectedBack : option.palette.color(QPalette::Base));
    // Black on the light selection; the list's own text colour elsewhere, so
    // that the dark style stays readable.
    p->setPen(isSelected || !IsStyled() ? QColor(Qt::black) : option.palette.color(QPalette::Text));
    // The text is indented by 18 percent of the row height, rounded down: 3 pixels for a row of
    // 20.
    const int offset = option.rect.height() * 18 / 100;
    p->drawText(option.rect.adjusted(offset, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.rect = option.rect;
      focus.palette = option.palette;
      DrawFocusRect(p, focus);
    }
  }

private:
  static void DrawFocusRect(QPainter* p, const QStyleOptionFocusRect& focus)
  {
    p->save();
    p->setPen(QPen(focus.palette.color(QPalette::Text), 1, Qt::DotLine));
    // A pen one pixel wide draws the right and bottom edges just outside the rectangle, so it is
    // made one pixel smaller to stay within the row.
    p->drawRect(focus.rect.adjusted(0, 0, -1, -1));
    p->restore();
  }
};

}  // namespace

QSize ListPopupClientSize(int widestText, int minWidth, int entryCount, int maxHeight)
{
  // A text has at least 11 pixels to spare. With minWidth 120, a text of 100 gives 111, which is
  // below 120, so the width is 120; a text of 109 gives 120, which is not below, so the width
  // becomes 131.
  const int width = widestText + 11 < minWidth ? minWidth : widestText + 22;
  const int h = entryCount * TListSelectDialog::ItemHeight;
  // A maxHeight of 0 means no limit.
  const int height = maxHeight != 0 && maxHeight < h ? maxHeight : h + 6;
  return {width, height};
}

TListSelectDialog::TListSelectDialog(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), lbSelect(new QListWidget(this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lbSelect);
  lbSelect->setItemDelegate(new TListSelectDelegate(lbSelect));
  lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
  lbSelect->setUniformItemSizes(true);
  lbSelect->setSortingEnabled(true);
  resize(304, 242);
  connect(lbSelect, &QListWidget::itemClicked, this, &TListSelectDialog::EntryClicked);
  // Activation covers the choice by keyboard, such as the Enter key.
  connect(lbSelect, &QListWidget::itemActivated, this, &TListSelectDialog::EntryClicked);
}

void TListSelectDialog::Clear()
{
  lbSelect->clear();
}

void TListSelectDialog::Assign(const QVector<TCodePageEntry>& items, int index)
{
  Clear();
  for (const TCodePageEntry& e : items)
    AddItem(e.Text, e.CodePage);
  // The entry at position index of the given list, wherever sorting put it.
  if (index >= 0 && index < items.size())
    for (int i = 0; i < lbSelect->count(); ++i)
      if (lbSelect->item(i)->data(NumberRole).toInt() == items[index].CodePage) {
        // If several entries share the code page, the first row with it becomes current. An index
        // outside items, such as -1, never gets here.
        lbSelect->setCurrentRow(i);
        break;
      }
}

void TListSelectDialog::AddList(const QStringList& items, const QString& prefix)
{
  // All these entries carry the number 0, so selected cannot tell them apart.
  for (const QString& s : items)
    AddItem(prefix + s, 0);
}

void TListSelectDialog::Add(const QString& item)
{
  // The number is the count before adding: after Clear, the third Add gets 2, wherever sorting
  // puts the entry.
  AddItem(item, lbSelect->count());
}

void TListSelectDialog::AddItem(const QString& item, int number)
{
  auto* entry = new QListWidgetItem(item);
  entry->setData(NumberRole, number);
  // The list takes ownership of the entry and, with sorting on, inserts it at its sorted place.
  lbSelect->addItem(entry);
}

QString TListSelectDialog::GetItem(int index) const
{
  // index is the row as shown, not the stored number; a row that does not exist gives an empty
  // string.
  const QListWidgetItem* entry = lbSelect->item(index);
  return entry ? entry->text() : QString();
}

int TListSelectDialog::Count() const
{
  return lbSelect->count();
}

bool TListSelectDialog::Sorted() const
{
  return lbSelect->isSortingEnabled();
}

void TListSelectDialog::SetSorted(bool sorted)
{
  lbSelect->setSortingEnabled(sorted);
}

void TListSelectDialog::ShowList(const QPoint& pos, int maxHeight)
{
  if (lbSelect->count() == 0)
    return;
  int widest = 0;
  const QFontMetrics metrics(lbSelect->font());
  for (int i = 0; i < lbSelect->count(); ++i)
    widest = qMax(widest, metrics.horizontalAdvance(lbSelect->item(i)->text()));
  resize(ListPopupClientSize(widest, FWidth, lbSelect->count(), maxHeight));
  SetFormPosition(this, pos, false);
  show();
  FitFormToWorkArea(this);
  // Scrolling depends on the height of the list, so it waits until the popup has its size.
  if (lbSelect->currentItem())
    lbSelect->scrollToItem(lbSelect->currentItem());
  lbSelect->setFocus();
}

void TListSelectDialog::EntryClicked()
{
  const QListWidgetItem* entry = lbSelect->currentItem();
  // Hidden before the signal, so that a receiver which opens a window of its own does not find the
  // popup still open.
  hide();
  if (entry)
    emit selected(entry->data(NumberRole).toInt());
}
