#pragma once
// TRadioGroup: a captioned group of radio buttons, one of which is chosen,
// laid out in columns; ItemIndex is the chosen button (-1 for none). The
// buttons are the group's children, named "<group name>_<index>" once the
// group has a name. GUI thread only.

#include <QGroupBox>
#include <QStringList>
#include <QVector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

  int ItemIndex() const;
  // An index outside the items leaves none chosen.
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const { return FButtons.value(index); }
  int Count() const { return int(FButtons.size()); }

signals:
  // A button chosen by the user or by SetItemIndex.
  void ItemChanged(int index);

private:
  QButtonGroup* FGroup;
  QVector<QRadioButton*> FButtons;
};
