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

// The application's style for combo boxes without a drop-down button: the
// button takes no room, is not drawn and cannot be hit; the edit field
// takes its place.
class TSimpleComboStyle : public QProxyStyle {
public:
  TSimpleComboStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* widget) const override
  {
    if (cc != CC_ComboBox)
      return QProxyStyle::subControlRect(cc, opt, sc, widget);
    if (sc == SC_ComboBoxArrow)
      return QRect();
    QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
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
    return cc == CC_ComboBox && sc == SC_ComboBoxArrow ? SC_ComboBoxEditField : sc;
  }
};

QStyle* SimpleComboStyle()
{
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
  SetComboStyle(combo, combo->count() > 1 ? TComboStyle::csDropDown : TComboStyle::csSimple);
}

}  // namespace

void SetComboStyle(QComboBox* Combo, TComboStyle Style)
{
  const bool simple = Style == TComboStyle::csSimple;
  if (Combo->isEditable() != (Style != TComboStyle::csDropDownList)) {
    const QString text = Combo->currentText();
    Combo->setEditable(Style != TComboStyle::csDropDownList);
    if (Combo->isEditable())
      Combo->setEditText(text);
  }
  if (simple && Combo->style() != SimpleComboStyle())
    Combo->setStyle(SimpleComboStyle());
  else if (!simple && Combo->style() == SimpleComboStyle())
    Combo->setStyle(nullptr);
}

TComboStyle ComboStyle(const QComboBox* Combo)
{
  if (!Combo->isEditable())
    return TComboStyle::csDropDownList;
  return Combo->style() == SimpleComboStyle() ? TComboStyle::csSimple : TComboStyle::csDropDown;
}

TStringList ComboItems(const QComboBox* Combo)
{
  TStringList items;
  for (int i = 0; i < Combo->count(); ++i)
    items.Add(Combo->itemText(i), Combo->itemData(i));
  return items;
}

void SetComboItems(QComboBox* Combo, const TStringList& Items)
{
  const QString text = Combo->currentText();
  Combo->clear();
  for (int i = 0; i < Items.Count(); ++i)
    Combo->addItem(Items.Strings(i), Items.Objects(i));
  if (Combo->isEditable())
    Combo->setEditText(text);
}

void LoadComboHistory(const QString& FileName, const QString& Section, QComboBox* Combo, int Count,
                      bool SwapQuotes)
{
  TStringList items = ComboItems(Combo);
  LoadHistoryListFromFile(FileName, Section, DefHistoryPrefix, items, HistoryCount(Combo, Count), SwapQuotes);
  SetComboItems(Combo, items);
  if (Combo->count() > 0)
    Combo->setCurrentIndex(0);
  SetStyleByCount(Combo);
}

void SaveComboHistory(const QString& FileName, const QString& Section, bool Erase, QComboBox* Combo, int Count,
                      bool SwapQuotes)
{
  SaveHistoryListToFile(FileName, Section, DefHistoryPrefix, Erase, ComboItems(Combo), HistoryCount(Combo, Count),
                        SwapQuotes);
}

void UpdateComboMru(QComboBox* Combo, const QString& Entry)
{
  TStringList items = ComboItems(Combo);
  AddToMruList(items, Entry, Combo->maxVisibleItems());
  SetComboItems(Combo, items);
  if (Combo->count() > 0)
    Combo->setCurrentIndex(0);
  if (ComboStyle(Combo) != TComboStyle::csDropDownList)
    SetStyleByCount(Combo);
}

void AddToComboHistory(QComboBox* Combo, const QString& Text)
{
  UpdateComboMru(Combo, Text);
}

void AddComboTextToHistory(QComboBox* Combo)
{
  UpdateComboMru(Combo, Combo->currentText());
}

QString GetSelectedListItem(const QListWidget* ListBox)
{
  const QList<QListWidgetItem*> selected = ListBox->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

void AppendEditText(QLineEdit* Edit, const QString& Text)
{
  Edit->setText(Edit->text() + Text);
  Edit->setFocus();
  Edit->deselect();
  Edit->setCursorPosition(static_cast<int>(Edit->text().size()));
}
