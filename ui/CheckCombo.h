#pragma once
// TCheckComboBox: a drop-down list whose items carry check boxes; the closed
// control shows the short forms of the checked items ("Mo,We") and the hint
// their long forms. TCheckGroupBox: a group box whose caption is a check
// box that enables and disables everything inside.

#include "StyleUtils.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVector>

#include <bitset>

// An item text may be "long|short".
QString CheckItemLong(const QString& item);
QString CheckItemShort(const QString& item);

struct TCheckComboTexts {
  QString Text;   // short forms of the checked items joined by "," (runs as "Mon–Fri" when joined)
  QString Hint;   // the hint prefix and the long forms joined by ","
  int CheckedCount = 0;
};
// The texts of the closed control. When nothing was checked at the last
// calculation (lastCheckedCount 0), a valid defaultIndex is checked first.
// With joinRuns, three or more checked items in a row show as "first–last".
TCheckComboTexts CalcCheckComboTexts(const QStringList& items, QVector<bool>& checked, int defaultIndex,
                                     int lastCheckedCount, const QString& hintPrefix, bool joinRuns = false);

using TSelected = std::bitset<256>;

class TCheckComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TCheckComboBox(QWidget* parent = nullptr);

  // Returns the index of the new item.
  int AddChecked(const QString& value, bool checked);
  void SetChecked(int index, bool checked);
  bool IsChecked(int index) const;
  void CheckAll(bool checked);
  QString GetLongString(int index) const;

  int DefaultIndex() const { return FDefaultIndex; }
  void SetDefaultIndex(int index);
  // Shown instead of the checked items when not empty.
  QString Caption() const { return FFixedText; }
  void SetCaption(const QString& text);
  QString HintPrefix() const { return FHintPrefix; }
  void SetHintPrefix(const QString& prefix);
  // Items in an order of their own (days of the week) may show runs as "Mon–Fri".
  bool JoinRuns() const { return FJoinRuns; }
  void SetJoinRuns(bool join);
  TColor ColorFocus() const { return FColorFocus; }
  void SetColorFocus(TColor c);
  TColor ColorNotFocus() const { return FColorNotFocus; }
  void SetColorNotFocus(TColor c);

  int CheckedCount();
  // One bit per item of the first 32.
  quint32 Selected();
  void SetSelected(quint32 mask);
  TSelected SelectedIndexes() const;
  void SetSelectedIndexes(const TSelected& set);
  // The text the closed control shows.
  QString DisplayText();

  void hidePopup() override;

signals:
  // An item's state was changed by SetChecked.
  void checkClicked(int index);
  void closeUp();

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QStringList ItemTexts() const;
  QVector<bool> States() const;
  void StoreState(int index, bool checked);
  void Recalculate();
  void MarkChanged();

  TColor FColorFocus = 0xF0CAA6;
  TColor FColorNotFocus = clInfoBk;
  int FDefaultIndex = -1;
  int FCheckedCount = 0;
  QString FFixedText;
  QString FHintPrefix;
  QString FText;
  bool FCalcText = true;
  bool FJoinRuns = false;
};

class TCheckGroupBox : public QGroupBox {
  Q_OBJECT
public:
  explicit TCheckGroupBox(QWidget* parent = nullptr);
  explicit TCheckGroupBox(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return title(); }
  void SetCaption(const QString& caption);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

signals:
  // The user clicked the caption's check box.
  void checkClicked();
};
