/*
 * Gives combo boxes three styles and uses them as most-recently-used lists. The items are copied
 * into a TStringList, changed or saved there by the list functions, and written back by
 * SetComboItems; the style then follows the number of items. No style is stored anywhere:
 * ComboStyle derives it from the box being editable and from its use of the one shared
 * TSimpleComboStyle object. That object must therefore stay the only instance in use.
 */
#include "ui/ListControls.h"

#include "foundation/ListUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

// The name of the application's style, of the style below it when it is a proxy.
QString AppStyleName()
{
  const QStyle* style = QApplication::style();
  if (const auto* proxy = qobject_cast<const QProxyStyle*>(style); proxy && proxy->baseStyle())
    style = proxy->baseStyle();
  return style->name();
}

// The application's style for combo boxes without a drop-down button: the
// button takes no room, is not drawn and cannot be hit; the edit field
// takes its place.
class TSimpleComboStyle : public QProxyStyle {
public:
  // QProxyStyle takes ownership of its base style. A new instance is created by name, since
  // wrapping QApplication::style() itself would take that object away from the application.
  TSimpleComboStyle() : QProxyStyle(QStyleFactory::create(AppStyleName())) {}

  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* widget) const override
  {
    if (cc != CC_ComboBox)
      return QProxyStyle::subControlRect(cc, opt, sc, widget);
    if (sc == SC_ComboBoxArrow)
      return QRect();
    QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
    // The edit field grows over the side where the button would be. With the field ending at x =
    // 79 and the button covering 80 to 99, the right edge moves to 99; in a right-to-left layout
    // the button lies on the left and the left edge moves instead.
    if (sc == SC_ComboBoxEditField) {
      const QRect arrow = QProxyStyle::subControlRect(cc, opt, SC_ComboBoxArrow, widget);
      if (arrow.left() >= r.right())
        r.setRight(arrow.right());
      else if (arrow.right() <= r.left())
        r.setLeft(arrow.left());
    }
    return r;
  }
  // Drawn as an edit field. The base style is not asked to draw a combo box
  // without its button: it may cache that picture for every box of the size.
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* painter,
                          const QWidget* widget) const override
  {
    if (cc != CC_ComboBox) {
      QProxyStyle::drawComplexControl(cc, opt, painter, widget);
      return;
    }
    QStyleOptionFrame frame;
    // Copies only the part common to all options, such as rectangle, state and palette; the
    // frame's own fields are set below.
    frame.QStyleOption::operator=(*opt);
    frame.lineWidth = pixelMetric(PM_DefaultFrameWidth, opt, widget);
    frame.midLineWidth = 0;
    frame.state |= State_Sunken;
    drawPrimitive(PE_PanelLineEdit, &frame, painter, nullptr);
  }
  SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, const QPoint& pt,
                                   const QWidget* widget) const override
  {
    const SubControl sc = QProxyStyle::hitTestComplexControl(cc, opt, pt, widget);
    // The base style still finds its button at the old place, so a hit there is reported as one in
    // the edit field.
    return cc == CC_ComboBox && sc == SC_ComboBoxArrow ? SC_ComboBoxEditField : sc;
  }
};

QStyle* SimpleComboStyle()
{
  // setStyle does not take ownership, so the application object becomes the parent. When it is
  // destroyed the QPointer turns null, and a later call makes a new style.
  static QPointer<QStyle> style;
  if (!style) {
    style = new TSimpleComboStyle;
    style->setParent(qApp);
  }
  return style;
}

int HistoryCount(const QComboBox* combo, int count)
{
  return count < 0 ? combo->maxVisibleItems() : count;
}

void SetStyleByCount(QComboBox* combo)
{
  // An empty box or one with a single item has nothing to choose from and gets no button.
  SetComboStyle(combo, combo->count() > 1 ? TComboStyle::csDropDown : TComboStyle::csSimple);
}

}  // namespace

void SetComboStyle(QComboBox* combo, TComboStyle style)
{
  const bool simple = style == TComboStyle::csSimple;
  if (combo->isEditable() != (style != TComboStyle::csDropDownList)) {
    // Changing the editable state creates or removes the line edit, so the text is read first and
    // put back if there is an edit field afterwards.
    const QString text = combo->currentText();
    combo->setEditable(style != TComboStyle::csDropDownList);
    if (combo->isEditable())
      combo->setEditText(text);
  }
  // The style is touched only when it has to change. A null style returns the box to the
  // application's style, and a different style set on the box by others is left alone.
  if (simple && combo->style() != SimpleComboStyle())
    combo->setStyle(SimpleComboStyle());
  else if (!simple && combo->style() == SimpleComboStyle())
    combo->setStyle(nullptr);
}

TComboStyle ComboStyle(const QComboBox* combo)
{
  if (!combo->isEditable())
    return TComboStyle::csDropDownList;
  return combo->style() == SimpleComboStyle() ? TComboStyle::csSimple : TComboStyle::csDropDown;
}

TStringList ComboItems(const QComboBox* combo)
{
  TStringList items;
  for (int i = 0; i < combo->count(); ++i)
    items.Add(combo->itemText(i), combo->itemData(i));
  return items;
}

void SetComboItems(QComboBox* combo, const TStringList& items)
{
  // clear also empties the edit field, so what the user typed is saved and restored. The selected
  // item is not restored; the callers here select the first one.
  const QString text = combo->currentText();
  combo->clear();
  for (int i = 0; i < items.Count(); ++i)
    combo->addItem(items.Strings(i), items.Objects(i));
  if (combo->isEditable())
    combo->setEditText(text);
}

void LoadComboHistory(const QString& fileName, const QString& section, QComboBox* combo, int count,
                      bool swapQuotes)
{
  TStringList items = ComboItems(combo);
  LoadHistoryListFromFile(fileName, section, DefHistoryPrefix, items, HistoryCount(combo, count), swapQuotes);
  SetComboItems(combo, items);
  // This replaces the edit text that SetComboItems has just restored; with no items the typed text
  // stays.
  if (combo->count() > 0)
    combo->setCurrentIndex(0);
  SetStyleByCount(combo);
}

void SaveComboHistory(const QString& fileName, const QString& section, bool erase, QComboBox* combo, int count,
                      bool swapQuotes)
{
  SaveHistoryListToFile(fileName, section, DefHistoryPrefix, erase, ComboItems(combo), HistoryCount(combo, count),
                        swapQuotes);
}

void UpdateComboMru(QComboBox* combo, const QString& entry)
{
  TStringList items = ComboItems(combo);
  AddToMruList(items, entry, combo->maxVisibleItems());
  SetComboItems(combo, items);
  if (combo->count() > 0)
    combo->setCurrentIndex(0);
  // SetStyleByCount knows only the two editable styles and would turn a fixed list into an edit
  // field.
  if (ComboStyle(combo) != TComboStyle::csDropDownList)
    SetStyleByCount(combo);
}

void AddToComboHistory(QComboBox* combo, const QString& text)
{
  UpdateComboMru(combo, text);
}

void AddComboTextToHistory(QComboBox* combo)
{
  UpdateComboMru(combo, combo->currentText());
}

QString GetSelectedListItem(const QListWidget* listBox)
{
  const QList<QListWidgetItem*> selected = listBox->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

void AppendEditText(QLineEdit* edit, const QString& text)
{
  edit->setText(edit->text() + text);
  edit->setFocus();
  // Selection and caret are set after the focus, so that nothing the focus change does to them
  // remains.
  edit->deselect();
  edit->setCursorPosition(static_cast<int>(edit->text().size()));
}
