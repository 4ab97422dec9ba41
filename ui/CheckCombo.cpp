/*
 * Implements a combo box with checkable items and a checkable group box. Each item's mark lives in
 * the model under a private role, and the closed control's text, hint and count are derived from
 * the marks. Changes only flag these as outdated through MarkChanged; Recalculate brings them up
 * to date when the text or count is next asked for, which painting does. That calculation can
 * itself check the default item, depending on the count left by the one before. Mouse and Space
 * reach the marks through the event filter.
 */
#include "CheckCombo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Holds 1 for checked and 0 for unchecked; an item without the value reads as 0.
constexpr int CheckStateRole = Qt::UserRole + 1;

// Draws each item with its check box and the long form of its text.
class TCheckItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    // Room for the check box and a little air, as a menu item has.
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // With a hint of 16 and a font height of 15 this is max(20, 21) = 21.
    return {hint.width(), qMax(hint.height() + 4, option.fontMetrics.height() + 6)};
  }

protected:
  // The base call must come first, as it fills in the text and features changed here. The box is
  // drawn from the private role, so the delegate only paints it; toggling is done in
  // TCheckComboBox::eventFilter.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = index.data(CheckStateRole).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
    option->text = " " + CheckItemLong(index.data(Qt::DisplayRole).toString());
  }
};

}  // namespace

// "Monday|Mo" gives "Monday"; a text without a bar is returned whole.
QString CheckItemLong(const QString& item)
{
  const int bar = item.indexOf('|');
  return bar < 0 ? item : item.left(bar);
}

// Splits at the first bar: "Monday|Mo" gives "Mo". Without a bar the short and long forms are the
// same.
QString CheckItemShort(const QString& item)
{
  const int bar = item.indexOf('|');
  return bar < 0 ? item : item.mid(bar + 1);
}

// Changes the caller's checked list when the default applies, so the caller has to store it back.
// For days from Monday with 0, 1, 2 and 4 checked and joinRuns on, Text is "Mo–We,Fr", the hint
// names all four days and CheckedCount is 4.
TCheckComboTexts CalcCheckComboTexts(const QStringList& items, QVector<bool>& checked, int defaultIndex,
                                     int lastCheckedCount, const QString& hintPrefix, bool joinRuns)
{
  // The previous count decides, not the present marks: the default item also joins items checked
  // since then.
  if (lastCheckedCount == 0 && defaultIndex >= 0 && defaultIndex < checked.size())
    checked[defaultIndex] = true;
  TCheckComboTexts texts;
  QStringList shown, longForms;
  const int n = int(qMin(items.size(), checked.size()));
  for (int i = 0; i < n; ++i) {
    if (!checked[i])
      continue;
    int last = i;
    while (joinRuns && last + 1 < n && checked[last + 1])
      ++last;
    // A run of two is not joined: only its first item is written now, and the next pass writes the
    // second.
    if (last - i < 2)
      last = i;
    shown << (last == i ? CheckItemShort(items[i])
                        : CheckItemShort(items[i]) + QChar(0x2013) + CheckItemShort(items[last]));
    // Also moves i to the end of the run, so the outer loop goes on after it.
    for (; i < last; ++i)
      longForms << CheckItemLong(items[i]);
    longForms << CheckItemLong(items[last]);
  }
  // Counted from the long forms, since a joined run is a single entry in shown.
  texts.CheckedCount = int(longForms.size());
  texts.Text = shown.join(',');
  texts.Hint = hintPrefix + longForms.join(',');
  return texts;
}

// ------------------------------------------------------------- TCheckComboBox

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent)
{
  setMaxVisibleItems(8);
  setItemDelegate(new TCheckItemDelegate(this));
  // Installed after the popup's own filters, so it sees the clicks first.
  view()->viewport()->installEventFilter(this);
  // Keys arrive at the view and mouse events at its viewport, so both are watched.
  view()->installEventFilter(this);
  // Choosing in the list never changes the combo box's own index.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Resetting to -1 emits the signal again; the test ends that second round.
    if (index != -1)
      setCurrentIndex(-1);
  });
}

QStringList TCheckComboBox::ItemTexts() const
{
  QStringList texts;
  for (int i = 0; i < count(); ++i)
    texts << itemText(i);
  return texts;
}

QVector<bool> TCheckComboBox::States() const
{
  QVector<bool> states;
  for (int i = 0; i < count(); ++i)
    states << IsChecked(i);
  return states;
}

// Writes the mark only. Callers follow with MarkChanged, or the closed text stays outdated.
void TCheckComboBox::StoreState(int index, bool checked)
{
  setItemData(index, checked ? 1 : 0, CheckStateRole);
}

void TCheckComboBox::MarkChanged()
{
  FCalcText = true;
  update();
  view()->viewport()->update();
}

// Passes the count of the previous calculation and replaces it afterwards. A default item checked
// on the way is written back with StoreState, so no checkClicked is emitted and the texts are not
// flagged as outdated again.
void TCheckComboBox::Recalculate()
{
  if (!FCalcText)
    return;
  QVector<bool> states = States();
  const TCheckComboTexts texts =
      CalcCheckComboTexts(ItemTexts(), states, FDefaultIndex, FCheckedCount, FHintPrefix, FJoinRuns);
  for (int i = 0; i < states.size(); ++i)
    if (states[i] != IsChecked(i))
      StoreState(i, states[i]);
  FCheckedCount = texts.CheckedCount;
  FText = texts.Text;
  setToolTip(texts.Hint);
  FCalcText = false;
}

int TCheckComboBox::AddChecked(const QString& value, bool checked)
{
  addItem(value);
  const int index = count() - 1;
  StoreState(index, checked);
  MarkChanged();
  return index;
}

// Emits checkClicked even if the state stays the same. An invalid index is ignored without a
// signal, which the Space key relies on when no row is current.
void TCheckComboBox::SetChecked(int index, bool checked)
{
  if (index < 0 || index >= count())
    return;
  StoreState(index, checked);
  MarkChanged();
  emit checkClicked(index);
}

bool TCheckComboBox::IsChecked(int index) const
{
  return index >= 0 && index < count() && itemData(index, CheckStateRole).toInt() == 1;
}

// Emits no checkClicked, unlike SetChecked.
void TCheckComboBox::CheckAll(bool checked)
{
  for (int i = 0; i < count(); ++i)
    StoreState(i, checked);
  MarkChanged();
}

QString TCheckComboBox::GetLongString(int index) const
{
  return CheckItemLong(itemText(index));
}

// The old default loses its mark even if the user had set it. Zeroing the count makes the next
// calculation check the new default; an index out of range, such as -1, means none.
void TCheckComboBox::SetDefaultIndex(int index)
{
  if (index == FDefaultIndex)
    return;
  if (FDefaultIndex >= 0 && FDefaultIndex < count())
    StoreState(FDefaultIndex, false);
  FDefaultIndex = index;
  FCheckedCount = 0;
  MarkChanged();
}

// Covers only the displayed text; the count and the hint still follow the checked items.
void TCheckComboBox::SetCaption(const QString& text)
{
  if (text != FFixedText) {
    FFixedText = text;
    MarkChanged();
  }
}

void TCheckComboBox::SetJoinRuns(bool join)
{
  if (join != FJoinRuns) {
    FJoinRuns = join;
    MarkChanged();
  }
}

void TCheckComboBox::SetHintPrefix(const QString& prefix)
{
  if (prefix != FHintPrefix) {
    FHintPrefix = prefix;
    MarkChanged();
  }
}

// Used only while IsStyled() is false; otherwise the palette supplies the colours.
void TCheckComboBox::SetColorFocus(TColor c)
{
  FColorFocus = c;
  update();
}

void TCheckComboBox::SetColorNotFocus(TColor c)
{
  FColorNotFocus = c;
  update();
}

// May check the default item, as it runs a pending calculation.
int TCheckComboBox::CheckedCount()
{
  Recalculate();
  return FCheckedCount;
}

quint32 TCheckComboBox::Selected()
{
  quint32 mask = 0;
  // Stops at 32 because a wider shift of a 32-bit value is undefined. Items 0 and 2 give 5.
  for (int i = 0; i < qMin(count(), 32); ++i)
    if (IsChecked(i))
      mask |= 1u << i;
  MarkChanged();
  return mask;
}

// Sets the count by hand so that the default is judged by the new mask: 5 gives 2 and adds
// nothing, while 0 lets the next calculation check the default. Items from 32 on keep their marks.
void TCheckComboBox::SetSelected(quint32 mask)
{
  FCheckedCount = 0;
  for (int i = 0; i < qMin(count(), 32); ++i) {
    const bool on = (mask >> i) & 1u;
    StoreState(i, on);
    FCheckedCount += on ? 1 : 0;
  }
  MarkChanged();
}

TSelected TCheckComboBox::SelectedIndexes() const
{
  TSelected set;
  for (int i = 0; i < qMin(count(), 256); ++i)
    set[size_t(i)] = IsChecked(i);
  return set;
}

// Items from 256 on are neither compared nor changed.
void TCheckComboBox::SetSelectedIndexes(const TSelected& set)
{
  if (set == SelectedIndexes())
    return;
  for (int i = 0; i < qMin(count(), 256); ++i)
    StoreState(i, set[size_t(i)]);
  MarkChanged();
}

QString TCheckComboBox::DisplayText()
{
  Recalculate();
  return FFixedText.isEmpty() ? FText : FFixedText;
}

void TCheckComboBox::hidePopup()
{
  QComboBox::hidePopup();
  // Unchecking the last item is calculated with the old count 1, so the list may stand empty while
  // open. The count is then 0, and this second calculation checks the default.
  if (FCheckedCount == 0)
    MarkChanged();  // so that the default item takes effect
  emit closeUp();
}

void TCheckComboBox::paintEvent(QPaintEvent*)
{
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  const bool focused = hasFocus();
  QColor back, fore;
  // A disabled control keeps the background chosen here; only its text colour is replaced below.
  if (IsStyled()) {
    back = focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base);
    fore = focused ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
  } else {
    back = ColorToQColor(focused ? FColorFocus : FColorNotFocus);
    fore = palette().color(QPalette::Text);
  }
  if (!isEnabled())
    fore = palette().color(QPalette::Disabled, QPalette::Text);
  p.fillRect(field, back);
  p.setPen(fore);
  // Cut short with "…" where the field is too narrow: the hint holds the whole list.
  p.drawText(field, Qt::AlignVCenter | Qt::AlignLeft,
             fontMetrics().elidedText(" " + DisplayText(), Qt::ElideRight, field.width()));
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == view()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = view()->indexAt(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton && index.isValid())
        SetChecked(index.row(), !IsChecked(index.row()));
      // Passed on, so the list still moves its current row to the item clicked.
      return false;
    }
    if (event->type() == QEvent::MouseButtonRelease)
      return true;  // the list stays open while items are clicked
  } else if (watched == view() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space) {
      // The row is -1 when nothing is current, and SetChecked then does nothing.
      const int row = view()->currentIndex().row();
      SetChecked(row, !IsChecked(row));
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// ------------------------------------------------------------- TCheckGroupBox

TCheckGroupBox::TCheckGroupBox(QWidget* parent) : TCheckGroupBox(QString(), parent) {}

TCheckGroupBox::TCheckGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
  // A checkable group box enables its children exactly while it is checked.
  setCheckable(true);
  // setCheckable turns the box on by itself, so it is switched off to start with its children
  // disabled.
  setChecked(false);
  // QGroupBox::clicked comes from user action, not from setChecked, so SetChecked raises no
  // checkClicked.
  connect(this, &QGroupBox::clicked, this, [this] { emit checkClicked(); });
}

void TCheckGroupBox::SetCaption(const QString& caption)
{
  if (caption != title())
    setTitle(caption);
}
